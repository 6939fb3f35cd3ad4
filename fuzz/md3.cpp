// MD3 reader and writer on arbitrary bytes: a model that loads must also save and load again.
#include <cstdint>
#include <cstdlib>

#include "models/uMD3.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMD3 m;
    if (m.LoadFromMemory({data, size})) {
        const auto bytes = m.SaveToMemory();
        TMD3 again;
        if (!again.LoadFromMemory(bytes)) std::abort(); // what we write, we read
    }
    return 0;
}
