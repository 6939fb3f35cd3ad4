// Posing a fuzzed MDM with a fuzzed MDX: the input is split at its first 4 bytes (the MDM's length).
#include <cstdint>
#include <cstring>

#include "models/uPose.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::uint32_t split;
    std::memcpy(&split, data, 4);
    data += 4;
    size -= 4;
    split = size ? split % static_cast<std::uint32_t>(size + 1) : 0;
    const auto yes = [](const std::string&) { return true; };
    TMDM mesh;
    TMDX anim;
    if (!mesh.LoadFromMemory({data, split}, yes)) return 0;
    if (!anim.LoadFromMemory({data + split, size - split})) return 0;
    const std::uint32_t frames = anim.Header.NumFrames;
    for (std::uint32_t f : {0u, frames / 2, frames ? frames - 1 : 0u, frames, frames + 7})
        for (int s = -1; s <= static_cast<int>(mesh.Surfaces.size()); ++s)
            PoseFrame(mesh, anim, f, s);
    return 0;
}
