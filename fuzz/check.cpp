// The model check over any input: the kind from the file's ident (MD3, MDC, MDM, MDX, MDS; other text is a
// skin or a shader script by its size), the engine from its size, references looked up in a small game of
// one script and one picture. Every rule must cope with whatever a reader accepts.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "check/uModelCheck.h"
#include "resources/uGameFileSystem.h"

using namespace tarvel;

namespace {

const TGameFileSystem& Game(const TEngineProfile& profile) {
    static TGameFileSystem games[4];
    TGameFileSystem& fs = games[static_cast<int>(profile.Id)];
    if (!fs.Mounted()) {
        const std::string root = fuzzsupport::ScratchDir() + "game" + profile.Key;
        std::filesystem::create_directories(root + "/scripts");
        std::filesystem::create_directories(root + "/textures");
        std::ofstream(root + "/scripts/a.shader") << "textures/a\n{\n {\n  map textures/a.tga\n }\n}\n";
        const unsigned char tga[18 + 4] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0, 1, 2, 3, 4};
        std::ofstream(root + "/textures/a.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga), sizeof tga);
        std::vector<std::string> warnings;
        fs.MountSource(root, profile, warnings);
    }
    return fs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TEngineProfile& profile = EngineProfiles()[size % EngineProfiles().size()];
    std::string name = (size & 4) ? "models/x/x_default.skin" : "scripts/x.shader";
    if (size >= 4) {
        static const std::pair<const char*, const char*> idents[] = {{"IDP3", "models/x/x.md3"},
                                                                     {"IDPC", "models/x/x.mdc"},
                                                                     {"MDMW", "models/x/x.mdm"},
                                                                     {"MDXW", "models/x/x.mdx"},
                                                                     {"MDSW", "models/x/x.mds"}};
        for (const auto& [ident, path] : idents)
            if (std::memcmp(data, ident, 4) == 0) name = path;
    }
    TModelChecker checker(profile, &Game(profile));
    std::vector<TFinding> out;
    checker.CheckBytes({name, {}, name}, {data, size}, out);
    for (const TFinding& f : out)
        if (f.Rule.empty() || f.Severity == TCheckSeverity::None || !FindCheckRule(f.Rule)) std::abort();
    return 0;
}
