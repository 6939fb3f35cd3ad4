// glTF export of fuzzed models, into memory: the input after its first 4 bytes is read as an MD3, and split
// at those 4 bytes (the MDM's length) into an MDM and an MDX for the player-model export.
#include <cstdint>
#include <cstdlib>
#include <tiny_gltf.h>

#include "FuzzSupport.h"
#include "export/uGltfExport.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t *mdm = nullptr, *mdx = nullptr;
    std::size_t mdmSize = 0, mdxSize = 0;
    if (!fuzzsupport::SplitInput(data, size, mdm, mdmSize, mdx, mdxSize)) return 0;

    TGltfOptions options;
    TGltfResult result;
    TMD3 md3;
    if (md3.LoadFromMemory({data + 4, size - 4})) {
        tinygltf::Model doc;
        if (BuildMD3Gltf(md3, options, doc, result) && GltfToGlb(doc).empty()) std::abort();
    }

    const auto yes = [](const std::string&) { return true; };
    TMDM mesh;
    TMDX anim;
    if (!mesh.LoadFromMemory({mdm, mdmSize}, yes)) return 0;
    if (!anim.LoadFromMemory({mdx, mdxSize})) return 0;
    // Animation entries inside, across and beyond the frames.
    const auto frames = static_cast<std::int32_t>(anim.Header.NumFrames);
    options.Animations = {{"all", 0, frames, 0, 15, 0, 0, 0},
                          {"tail", frames / 2, frames, 0, 0, 0, 0, 0},
                          {"beyond", frames + 1, 3, 0, 20, 0, 0, 0}};
    tinygltf::Model doc;
    // A document the build accepted is always written.
    if (BuildPlayerGltf(mesh, anim, options, doc, result) && GltfToGlb(doc).empty()) std::abort();
    return 0;
}
