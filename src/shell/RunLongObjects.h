// The objects that live for the whole run of the window, created before it: the model and its document, the
// OpenGL context, the shader database and the resource search.
#pragma once

#include "document/uModelDocument.h"
#include "lod/uCollapseMap.h"
#include "mapimport/uMap.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "models/uMS3D.h"
#include "render/uOpenGL.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"

namespace tarvel {

// The objects that live for the whole run, created before the window: the model, the OpenGL context (its
// window comes with the main window's first showing), the shader database and the resource search with its
// indexes, skin and ShaderList. Loads replace their content in place; they are never recreated.
struct TRunLongObjects {
    TMD3 CurrentMD3;
    TMDM CurrentMDM;
    TMDX CurrentMDX;
    // The ".aninc" animation list of the player model held.
    TANINC AnimationList;
    // The last MDS read (the model held is its conversion) and the last MilkShape model read.
    TMDS CurrentMDS;
    TMS3D CurrentMS3D;
    // Works out the level of detail of the player model held ("Calculate LOD").
    TCollapseMap CollapseMap;
    TOGL GLContext;
    TShaders Shaders;
    TResourceContext Resources;
    // The model the user has open, over the model objects above.
    TModelDocument Document{CurrentMD3, CurrentMDM, CurrentMDX, AnimationList, CurrentMDS};
};

} // namespace tarvel
