#include "shell/CurrentModel.h"

#include "models/uMD3.h"
#include "render/uCamera.h"

namespace tarvel {

int TCurrentModel::FrameCount() const {
    switch (Kind) {
    case mkMD3:
        return MD3.Header.NumFrames;
    case mkMDM:
    case mkMDS:
        return 0; // the skeletal animation's frames come with the player models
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
    case mkNone:
        break;
    }
    return nullptr;
}

void TCurrentModel::FillScene(TViewScene& scene) const {
    scene.ModelKind = Kind;
    scene.MD3 = nullptr;
    switch (Kind) {
    case mkMD3:
        scene.MD3 = &MD3;
        break;
    case mkMDM:
    case mkMDS:
    case mkNone:
        break;
    }
}

void TCurrentModel::ClearSkeletal() {
    // The skeletal models come with the player models; nothing is held yet.
}

} // namespace tarvel
