// The materials of the glTF document being built (internal to src/export): one material record per distinct
// TGltfMaterial, with its texture and sampler, and each picture file embedded once (JPEG as it is, TGA and
// BMP as PNG).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "export/uGltfBuilder.h"

namespace tarvel::gltf {

class TMaterials {
  public:
    TMaterials(TBuilder& b, TGltfResult& result) : B_(b), Result_(result) {}

    // The material record for m, made on first use; each embedded picture counts in the result's Textures.
    int MaterialFor(const TGltfMaterial& m);

  private:
    TBuilder& B_;
    TGltfResult& Result_;
    std::map<std::string, int> Materials_;
    struct TPicture {
        int Image = -1;
        bool Transparent = false;
    };
    std::map<std::string, TPicture> Pictures_;
    std::map<std::pair<int, bool>, int> Textures_;

    int TextureFor(const TGltfMaterial& m, bool& transparent);
    TPicture Embed(const std::string& file);
};

// The material the options give a surface, else a plain one named after its shader.
TGltfMaterial SurfaceMaterial(const TGltfOptions& options, std::size_t surface, const std::string& shader);

} // namespace tarvel::gltf
