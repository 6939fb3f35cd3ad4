// ".skin" files: any text gives records or none.
#include <cstdint>
#include <string>

#include "resources/uSkins.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TSkin skin;
    skin.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
    for (const TSkinRec& r : skin.Records)
        skin.Find(r.SurfaceName);
    return 0;
}
