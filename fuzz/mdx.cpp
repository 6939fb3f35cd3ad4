// MDX animation reader: whole file, bones only, frames only (onto the bones just read), and a resave; the
// reader that reads straight from the file must agree with the one over memory.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "models/uMDX.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMDX m;
    const bool read = m.LoadFromMemory({data, size});
    TMDX fromFile;
    if (fromFile.LoadFromFile(fuzzsupport::WriteInput("input.mdx", data, size)) != read) std::abort();
    if (read && (fromFile.SaveToMemory() != m.SaveToMemory())) std::abort();
    if (read) {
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
