#include "export/uGltfExport.h"

#include <cstdio>
#include <new>
#include <sstream>

#include "export/uGltfBuilder.h"

namespace tarvel {

namespace {

bool ValidOptions(const TGltfOptions& options, TGltfResult& result) {
    if (!(options.Scale >= 1e-6f && options.Scale <= 1e6f)) {
        result.Error = "The scale must be between 0.000001 and 1000000";
        return false;
    }
    if (!(options.FPS >= 0.001 && options.FPS <= 1000.0)) {
        result.Error = "The frame rate must be between 0.001 and 1000";
        return false;
    }
    return true;
}

// Runs a build; a document that met a value that is not a finite number, or grew too large, is refused.
template <typename TBuild> bool RunBuild(tinygltf::Model& out, TGltfResult& result, TBuild build) {
    try {
        if (!build()) {
            out = tinygltf::Model{};
            return false;
        }
    } catch (const std::bad_alloc&) {
        out = tinygltf::Model{};
        result.Error = "Not enough memory for the glTF file";
        return false;
    }
    return true;
}

} // namespace

bool BuildMD3Gltf(const TMD3& model, const TGltfOptions& options, tinygltf::Model& out, TGltfResult& result) {
    result = {};
    return ValidOptions(options, result) &&
           RunBuild(out, result, [&] { return gltf::BuildMD3(model, options, out, result); });
}

bool BuildPlayerGltf(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                     tinygltf::Model& out, TGltfResult& result) {
    result = {};
    return ValidOptions(options, result) &&
           RunBuild(out, result, [&] { return gltf::BuildPlayer(mesh, animation, options, out, result); });
}

bool ExportMD3ToGltf(const TMD3& model, const TGltfOptions& options, const std::string& fileName,
                     TGltfResult& result) {
    tinygltf::Model doc;
    if (!BuildMD3Gltf(model, options, doc, result)) return false;
    return SaveGltf(doc, fileName, result.Error);
}

bool ExportPlayerToGltf(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                        const std::string& fileName, TGltfResult& result) {
    tinygltf::Model doc;
    if (!BuildPlayerGltf(mesh, animation, options, doc, result)) return false;
    return SaveGltf(doc, fileName, result.Error);
}

std::string GltfStatusText(const std::string& fileName, const TGltfResult& result, bool skinned) {
    std::ostringstream s;
    s << "Exported to glTF: " << fileName << " (" << result.Frames
      << (result.Frames == 1 ? " frame, " : " frames, ") << result.Animations
      << (result.Animations == 1 ? " animation, " : " animations, ") << result.Textures
      << (result.Textures == 1 ? " texture)" : " textures)");
    if (skinned) {
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.3f", result.MaxSkinDistance);
        s << "; largest skinning distance " << distance << " units";
    }
    return s.str();
}

} // namespace tarvel
