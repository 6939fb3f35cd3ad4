// MDX animation reader: whole file, bones only, frames only (onto the bones just read), and a resave.
#include <cstdint>
#include <cstdlib>

#include "models/uMDX.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMDX m;
    if (m.LoadFromMemory({data, size})) {
        const auto bytes = m.SaveToMemory();
        TMDX again;
        if (!again.LoadFromMemory(bytes)) std::abort();
    }
    TMDX parts;
    parts.LoadBonesFromMemory({data, size});
    parts.LoadFramesFromMemory({data, size});
    TMDX framesFirst;
    framesFirst.LoadFramesFromMemory({data, size});
    framesFirst.LoadBonesFromMemory({data, size});
    return 0;
}
