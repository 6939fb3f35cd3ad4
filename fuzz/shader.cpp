// The ".shader" reader: parse every shader name the text mentions and a few fixed ones.
#include <cstdint>
#include <string>

#include "resources/uQ3Shaders.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TShaders db;
    db.LoadShaderFromText(text, "textures/test/a", "models/x", 0);
    const auto lines = SplitShaderLines(text);
    int n = 0;
    for (const std::string& line : lines) {
        const std::string name = NormaliseShaderLine(line);
        if (name.empty() || name == "{" || name == "}") continue;
        db.LoadShaderFromText(text, name, name + ".tga", 0);
        if (++n > 20) break;
    }
    db.Clear();
    return 0;
}
