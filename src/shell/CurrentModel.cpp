/*
 * Answers questions about the held model by switching on Kind, which has to match the objects that
 * are filled. mkMD3 uses MD3 alone, while mkMDM and mkMDS share the MDM and MDX pair; mkNone gives
 * 0 frames and null pointers.
 */
#include "shell/CurrentModel.h"

#include <algorithm>

#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "render/uCamera.h"

namespace tarvel {

// A header of 100 frames with 80 held gives 80 for the skeletal kinds.
int TCurrentModel::FrameCount() const {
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

IModelSurfaces* TCurrentModel::Surfaces() {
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

void TCurrentModel::FillScene(TViewScene& scene) const {
    scene.ModelKind = Kind;
    // Cleared first, so that a scene used before keeps no pointer from another kind.
    scene.MD3 = nullptr;
    scene.MDM = nullptr;
    scene.MDX = nullptr;
    switch (Kind) {
    case mkMD3:
        scene.MD3 = &MD3;
        break;
    case mkMDM:
    case mkMDS:
        scene.MDM = &MDM;
        scene.MDX = &MDX;
        break;
    case mkNone:
        break;
    }
}

void TCurrentModel::ClearSkeletal() {
    MDM.Clear();
    MDX.Clear();
    Animations.Frames.clear();
}

} // namespace tarvel
