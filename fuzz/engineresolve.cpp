// The engine resolution's readers of shader scripts and skins: the input is a game's only shader script and
// a skin at once, read by each engine's rules; every surface the skin names and a few fixed names are
// resolved.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "resources/uEngineResolve.h"
#include "resources/uGameFileSystem.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TEngineProfile& profile = EngineProfiles()[size % EngineProfiles().size()];
    const std::string game = fuzzsupport::ScratchDir() + "game";
    std::filesystem::create_directories(game + "/" + profile.BaseFolder + "/scripts");
    fuzzsupport::WriteInput(std::string("game/") + profile.BaseFolder + "/scripts/input.shader", data, size);
    TGameFileSystem fs;
    std::vector<std::string> warnings;
    if (!fs.Mount(game, profile, "", warnings)) return 0;
    const TEngineResolver resolver(fs);
    const std::vector<TEngineSkinLine> skin = resolver.ParseSkin(text, warnings);
    std::vector<TEngineSurfaceInput> surfaces = {{"h_head_1", "models/x/head.tga", true},
                                                 {"body", "", false}};
    for (const TEngineSkinLine& line : skin) {
        surfaces.push_back({line.Surface, line.Shader, false});
        if (surfaces.size() > 64) break;
    }
    resolver.Resolve(surfaces, false, skin);
    resolver.Resolve(surfaces, true, skin);
    return 0;
}
