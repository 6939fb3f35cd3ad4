// The model the window holds, without widgets: its kind and source, the folders and archive it came from, the
// run-long model objects, and what the animation controls, the resource search and the view take from it.
// This is the one place that switches on the model kind; a new kind is added here first.
#pragma once

#include <cstdint>
#include <string>

#include "models/ModelKind.h"
#include "resources/uModelSurfaces.h"

namespace tarvel {

class TANINC;
class TMD3;
class TMDM;
class TMDX;
struct TViewScene;

class TCurrentModel {
  public:
    TCurrentModel(TMD3& md3, TMDM& mdm, TMDX& mdx, TANINC& animations)
        : MD3(md3), MDM(mdm), MDX(mdx), Animations(animations) {}

    TModelKind Kind = mkNone;
    TModelSource Source = msNone;
    // Folder of a model loaded from disk, with a trailing "/"; empty after a load from an archive.
    std::string ModelDir;
    // The archive folder of the entry an archive model came from, and the map archive of a model from one.
    std::string ArchiveFolder;
    std::string MapArchive;

    TMD3& MD3;
    // A player model: the mesh, its animation and the animation's named ranges.
    TMDM& MDM;
    TMDX& MDX;
    TANINC& Animations;

    // Frames the animation controls run over.
    int FrameCount() const;
    // The surfaces as the resource search sees them; null while no model is held.
    IModelSurfaces* Surfaces();
    // The models a frame of the view is drawn from.
    void FillScene(TViewScene& scene) const;
    // The skeletal models emptied (a load of another model, Clear).
    void ClearSkeletal();

  private:
    TMD3Surfaces MD3Surfaces_{MD3};
    TMDMSurfaces MDMSurfaces_{MDM};
};

} // namespace tarvel
