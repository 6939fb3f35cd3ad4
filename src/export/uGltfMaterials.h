// The materials of a glTF export, taken from the resource search as the view uses it: per surface the shader
// object it resolved to, the picture file of that shader's first stage with a texture, the stage's alpha
// test, blend and culling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/uGltfExport.h"
#include "models/ModelKind.h"
#include "resources/uEngineProfiles.h"

namespace tarvel {

class IModelSurfaces;
class TShaders;
struct TResolveResult;
struct TShaderObj;

// The material of one shader object; fileOfTexture names the picture file of a stage's texture (empty when
// it knows none). A null object gives a plain material.
TGltfMaterial MaterialOfShader(const std::string& name, const TShaderObj* object,
                               const std::function<std::string(std::uint32_t texture)>& fileOfTexture);

// One material per surface after a resolution: named after the shader the surface was found under (else its
// stored shader name, else its surface name).
std::vector<TGltfMaterial>
MaterialsOfResolution(const IModelSurfaces& surfaces, const TResolveResult& result, const TShaders& database,
                      const std::function<std::string(std::uint32_t)>& fileOfTexture);

// The materials of a model file on disk with a game folder (the folder holding etmain): the resolution runs
// in a work folder of its own, where pictures taken from archives stay until the object goes, so export while
// it lives.
class TGameMaterials {
  public:
    TGameMaterials();
    ~TGameMaterials();
    TGameMaterials(const TGameMaterials&) = delete;
    TGameMaterials& operator=(const TGameMaterials&) = delete;

    // One per surface; plain ones until Resolve found better.
    std::vector<TGltfMaterial> Materials;

    // With a skin file, its names replace the surfaces' own as in the view. False with message when the
    // folder is no game folder (no etmain/pak0.pk3), the skin cannot be read or the search fails; the
    // materials are then plain.
    bool Resolve(IModelSurfaces& surfaces, TModelKind kind, const std::string& modelFile,
                 const std::string& gameDir, std::string& message, const std::string& skinFile = {});
    // The materials as the game's engine draws them (uEngineResolve): the game in gameDir mounted for profile
    // and mod, each surface's shader (a skin line first, the skin a file on disk or in the game) and the
    // picture of its first stage that has one, copied into the work folder; a clampMap stage clamps. Blends,
    // alpha tests and culling are not read this way. lodSuffixCut: MD3 surface names as the engine matches
    // them to skin lines. False with message when the game cannot be mounted or the skin read; warnings get
    // what was skipped (damaged archives, unreadable scripts, pictures that could not be copied).
    bool ResolveInGame(IModelSurfaces& surfaces, bool lodSuffixCut, const std::string& gameDir,
                       const TEngineProfile& profile, const std::string& mod, std::string& message,
                       std::vector<std::string>& warnings, const std::string& skinFile = {});

  private:
    std::string WorkDir_;
};

} // namespace tarvel
