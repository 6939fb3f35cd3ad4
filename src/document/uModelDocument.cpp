#include "document/uModelDocument.h"

#include <algorithm>

#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"

namespace tarvel {

int TModelDocument::FrameCount() const {
    switch (Kind) {
    case mkMD3:
        return MD3.Header.NumFrames;
    case mkMDM:
    case mkMDS:
        // Only frames that are held can be posed.
        return static_cast<int>(std::min<std::size_t>(MDX.Header.NumFrames, MDX.Frames.size()));
    case mkNone:
        break;
    }
    return 0;
}

IModelSurfaces* TModelDocument::Surfaces() {
    switch (Kind) {
    case mkMD3:
        return &MD3Surfaces_;
    case mkMDM:
    case mkMDS:
        return &MDMSurfaces_;
    case mkNone:
        break;
    }
    return nullptr;
}

void TModelDocument::ClearSkeletal() {
    MDM.Clear();
    MDX.Clear();
    Animations.Frames.clear();
}

std::string TModelDocument::ModelFileFolder() const {
    const std::string* file = &MD3File;
    switch (Kind) {
    case mkMDM:
        file = &MDMFile;
        break;
    case mkMDS:
        file = &MDSFile;
        break;
    case mkMD3:
    case mkNone:
        break;
    }
    return file->empty() ? std::string() : ExtractFilePath(*file);
}

std::string TModelDocument::CaptionText() const {
    return Caption_ + std::string(static_cast<std::size_t>(Changes_), '*');
}

void TModelDocument::SetCaption(const std::string& caption) {
    Caption_ = caption;
    Changes_ = 0;
    Notify(dcCaption);
}

void TModelDocument::MarkChanged() {
    ++Changes_;
    Notify(dcCaption);
}

void TModelDocument::SetView(const TViewSwitches& view) {
    if (view == View_) return;
    View_ = view;
    Notify(dcView);
}

void TModelDocument::SetLOD(const TLODView& lod) {
    if (lod == LOD_) return;
    LOD_ = lod;
    Notify(dcLOD);
}

void TModelDocument::LODKeptChanged() {
    Notify(dcLOD);
}

void TModelDocument::SetPlaying(bool playing) {
    if (playing == Playing_) return;
    Playing_ = playing;
    Notify(dcPlayback);
}

void TModelDocument::SetShaderList(std::vector<std::string> files) {
    if (files == ShaderList_) return;
    ShaderList_ = std::move(files);
    Notify(dcShaderList);
}

int TModelDocument::Subscribe(TObserver observer) {
    Observers_.emplace_back(NextObserver_, std::move(observer));
    return NextObserver_++;
}

void TModelDocument::Unsubscribe(int id) {
    std::erase_if(Observers_, [id](const auto& o) { return o.first == id; });
}

void TModelDocument::Notify(unsigned changes) {
    // Over a copy: an observer may subscribe or unsubscribe while it is told.
    const auto observers = Observers_;
    for (const auto& o : observers)
        o.second(changes);
}

} // namespace tarvel
