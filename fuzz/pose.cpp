// Posing a fuzzed MDM with a fuzzed MDX: the input is split at its first 4 bytes (the MDM's length).
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "models/uPose.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t *mdm = nullptr, *mdx = nullptr;
    std::size_t mdmSize = 0, mdxSize = 0;
    if (!fuzzsupport::SplitInput(data, size, mdm, mdmSize, mdx, mdxSize)) return 0;
    const auto yes = [](const std::string&) { return true; };
    TMDM mesh;
    TMDX anim;
    if (!mesh.LoadFromMemory({mdm, mdmSize}, yes)) return 0;
    if (!anim.LoadFromMemory({mdx, mdxSize})) return 0;
    const std::uint32_t frames = anim.Header.NumFrames;
    TPose pose;
    for (std::uint32_t f : {0u, frames / 2, frames ? frames - 1 : 0u, frames, frames + 7})
        for (int s = -1; s <= static_cast<int>(mesh.Surfaces.size()); ++s)
            PoseFrame(mesh, anim, f, s, pose);
    return 0;
}
