// ".aninc" animation lists: any text gives entries or a conversion error, nothing else.
#include <cstdint>
#include <string_view>

#include "models/uMDX.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TANINC list;
    try {
        list.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EConvertError&) {
    }
    return 0;
}
