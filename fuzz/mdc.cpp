// MDC reader and writer on arbitrary bytes: a model that loads must compress and load again with the same
// shape, and save as an MD3 that the MD3 reader takes.
#include <cstdint>
#include <cstdlib>

#include "models/uMD3.h"
#include "models/uMDC.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMDC m;
    if (!m.LoadFromMemory({data, size})) return 0;
    const auto bytes = m.SaveToMemory();
    TMDC again;
    if (!again.LoadFromMemory(bytes)) std::abort(); // what we write, we read
    if (again.Model.Header.NumFrames != m.Model.Header.NumFrames ||
        again.Model.Header.NumSurfaces != m.Model.Header.NumSurfaces)
        std::abort();
    TMD3 md3;
    if (!md3.LoadFromMemory(m.Model.SaveToMemory())) std::abort();
    return 0;
}
