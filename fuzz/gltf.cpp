// glTF export of fuzzed models, into memory: the input after its first 4 bytes is read as an MD3, and split
// at those 4 bytes (the MDM's length) into an MDM and an MDX for the player-model export.
#include <cstdint>
#include <cstring>
#include <tiny_gltf.h>

#include "export/uGltfExport.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t split;
    std::memcpy(&split, data, 4);
    data += 4;
    size -= 4;
    split = size ? split % static_cast<std::uint32_t>(size + 1) : 0;

    TGltfOptions options;
    TGltfResult result;
    TMD3 md3;
    if (md3.LoadFromMemory({data, size})) {
        tinygltf::Model doc;
        if (BuildMD3Gltf(md3, options, doc, result)) GltfToGlb(doc);
    }

    const auto yes = [](const std::string&) { return true; };
    TMDM mesh;
    TMDX anim;
    if (!mesh.LoadFromMemory({data, split}, yes)) return 0;
    if (!anim.LoadFromMemory({data + split, size - split})) return 0;
    // Animation entries inside, across and beyond the frames.
    const auto frames = static_cast<std::int32_t>(anim.Header.NumFrames);
    options.Animations = {{"all", 0, frames, 0, 15, 0, 0, 0},
                          {"tail", frames / 2, frames, 0, 0, 0, 0, 0},
                          {"beyond", frames + 1, 3, 0, 20, 0, 0, 0}};
    tinygltf::Model doc;
    if (BuildPlayerGltf(mesh, anim, options, doc, result)) GltfToGlb(doc);
    return 0;
}
