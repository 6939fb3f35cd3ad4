// A synthetic game for the engine resolution tests (core and tarvel-cli): two base archives and a mod that
// override a picture and a shader, a picture as PNG and TGA, shaders only some engines read alike, a skin,
// a model kept in the game, a damaged archive.
//
//   pak0.pk3  scripts/a.shader: models/box/metal (map textures/box/metal.tga, then $lightmap),
//                               models/box/paint (map textures/box/paint), models/box/glass (implicitMask -
//                               over a stage of metal.tga), models/box/v1.5/skin, models/box/lost (a picture
//                               nobody has), models/box/anim (animMap of a1, a2)
//             textures/box/metal.tga "pak0 metal", textures/box/paint.jpg, textures/box/pic.tga + .png,
//             models/box/glass.tga, models/box/v1.tga, models/box/plain.tga, textures/box/a1.tga, a2.tga,
//             models/box/box.mdc, models/box/box.md3 (the model given as a game path)
//   pak1.pk3  textures/box/metal.tga "pak1 metal" (wins over pak0), scripts/b.shader: a second
//             models/box/metal (map textures/box/shiny.tga; pak0's definition is the one the engine uses)
//   pak2.pk3  scripts/broken.shader: models/box/broken with a brace left open
//   pak3.pk3  no ZIP at all (a warning)
//   mod       z_mod.pk3: textures/box/metal.tga "mod metal", scripts/a.shader replacing pak0's whole with
//             models/box/paint (map textures/box/modpaint.tga)
#pragma once

#include <string>

#include "resources/ZipMaker.h"
#include "resources/uEngineProfiles.h"
#include "support/TestSupport.h"

namespace enginegame {

inline const char* ModName() {
    return "boxmod";
}

inline const char* BaseShaders() {
    return "// the box's shaders\n"
           "models/box/metal\n"
           "{\n"
           "\tcull none\n"
           "\t{\n"
           "\t\tmap textures/box/metal.tga\n"
           "\t\trgbGen identity\n"
           "\t}\n"
           "\t{\n"
           "\t\tmap $lightmap\n"
           "\t\tblendFunc filter\n"
           "\t}\n"
           "}\n"
           "models/box/paint\n"
           "{\n"
           "\t{ map textures/box/paint }\n"
           "}\n"
           "models/box/glass\n"
           "{\n"
           "\timplicitMask -\n"
           "\t{\n"
           "\t\tclampMap textures/box/metal.tga\n"
           "\t}\n"
           "}\n"
           "models/box/v1.5/skin\n"
           "{\n"
           "\t{\n"
           "\t\tmap $whiteimage\n"
           "\t}\n"
           "}\n"
           "/* a picture nobody has */\n"
           "models/box/lost\n"
           "{\n"
           "\t{\n"
           "\t\tmap textures/box/nowhere.tga\n"
           "\t}\n"
           "}\n"
           "models/box/anim\n"
           "{\n"
           "\t{\n"
           "\t\tanimMap 10 textures/box/a1.tga textures/box/a2.tga\n"
           "\t}\n"
           "}\n";
}

class TGame {
  public:
    explicit TGame(const tarvel::TEngineProfile& profile, const std::string& modelBytes = "not a model")
        : Profile(profile) {
        using ziptest::MakeZip;
        MakeZip(Base("pak0.pk3"), {{"scripts/a.shader", BaseShaders()},
                                   {"textures/box/metal.tga", "pak0 metal"},
                                   {"textures/box/paint.jpg", "paint jpg"},
                                   {"textures/box/pic.tga", "pic tga"},
                                   {"textures/box/pic.png", "pic png"},
                                   {"models/box/glass.tga", "glass"},
                                   {"models/box/v1.tga", "v1"},
                                   {"models/box/plain.tga", "plain"},
                                   {"textures/box/a1.tga", "a1"},
                                   {"textures/box/a2.tga", "a2"},
                                   {"models/box/box.md3", modelBytes},
                                   {"models/box/box.mdc", "not a model either"}});
        MakeZip(Base("pak1.pk3"),
                {{"textures/box/metal.tga", "pak1 metal"},
                 {"scripts/b.shader", "models/box/metal\n{\n{\nmap textures/box/shiny.tga\n}\n}\n"}});
        MakeZip(Base("pak2.pk3"), {{"scripts/broken.shader",
                                    "models/box/broken\n{\n\t{\n\t\tmap textures/box/metal.tga\n\t}\n"}});
        ziptest::WriteText(Base("pak3.pk3"), "this is not a zip archive");
        MakeZip(
            Dir.File(std::string(ModName()) + "/z_mod.pk3"),
            {{"textures/box/metal.tga", "mod metal"},
             {"scripts/a.shader", "models/box/paint\n{\n\t{\n\t\tmap textures/box/modpaint.tga\n\t}\n}\n"},
             {"textures/box/modpaint.tga", "mod paint"}});
        if (profile.Id == tarvel::TEngineProfileId::RTCW)
            MakeZip(Base("mp_pak0.pk3"), {{"readme.txt", "mp"}});
    }

    std::string Base(const std::string& rel) const {
        return Dir.File(std::string(Profile.BaseFolder) + "/" + rel);
    }
    std::string Label(const std::string& archive) const {
        return std::string(Profile.BaseFolder) + "/" + archive;
    }

    testsupport::TempDir Dir;
    const tarvel::TEngineProfile& Profile;
};

} // namespace enginegame
