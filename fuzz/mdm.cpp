// MDM mesh reader (limit questions answered Yes) and its tags reader; what loads must save and load again.
#include <cstdint>
#include <cstdlib>

#include "models/uMDM.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto yes = [](const std::string&) { return true; };
    TMDM m;
    if (m.LoadFromMemory({data, size}, yes)) {
        const auto bytes = m.SaveToMemory();
        TMDM again;
        if (!again.LoadFromMemory(bytes, yes)) std::abort();
    }
    TMDM tags;
    tags.LoadTagsFromMemory({data, size}, yes);
    const auto no = [](const std::string&) { return false; };
    TMDM refused;
    refused.LoadFromMemory({data, size}, no);
    return 0;
}
