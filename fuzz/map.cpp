// ".map" reader and the conversion to MD3: a converted model must save and load again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mapimport/uMap.h"
#include "models/uMD3.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TLevelMap map;
    map.LoadFromText("fuzz.map", std::string_view(reinterpret_cast<const char*>(data), size));
    TMD3 model;
    TMapConvertResult result;
    if (map.ConvertToMD3(model, &result)) {
        TMD3 again;
        if (!again.LoadFromMemory(model.SaveToMemory())) std::abort();
    }
    return 0;
}
