// tarvel-cli "gltf": an MD3 (or an MDC, decompressed), a player model (MDM + MDX) or an MDS as glTF 2.0
// (.glb, or .gltf with a .bin).
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliGame.h"
#include "cli/CliSkeleton.h"
#include "export/uGltfExport.h"
#include "export/uGltfMaterials.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDC.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "resources/uModelSurfaces.h"

namespace tarvel {

namespace {

constexpr const char* Usage =
    "Usage: tarvel-cli gltf MODEL.md3 OUT.glb\n"
    "       tarvel-cli gltf MODEL.mdc OUT.glb\n"
    "       tarvel-cli gltf MESH.mdm ANIM.mdx OUT.glb\n"
    "       tarvel-cli gltf MODEL.mds OUT.glb\n"
    "  options: --game DIR (embed the textures the game folder gives), --skin FILE (with --game: the skin's\n"
    "           textures), --frames START END (inclusive),\n"
    "           --scale S (glTF units per game unit, default 1), --fps N (frames per second of an MD3, a\n"
    "           frame range and animation entries without a rate; default 20)\n"
    "  OUT.gltf writes the text form with OUT.bin beside it.\n"
    "  --engine et|etlegacy|q3|rtcw and --mod NAME (with --game): the engine and mod whose textures to\n"
    "  take; by default the ones the game folder looks like.\n";

bool ParsePositive(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(value) && value > 0.0;
}

void SayMaterials(const std::string& gameDir, bool ok, const std::string& message) {
    if (!gameDir.empty() && !ok)
        std::cerr << "tarvel-cli: warning: textures not searched: " << message << '\n';
}

// The animation list beside a file (same name, ".aninc"); empty when there is none or it cannot be read.
std::vector<TANINCFrame> AnimationsBeside(const std::string& file) {
    TANINC list;
    try {
        list.LoadFromFile(ChangeFileExt(file, ".aninc"));
    } catch (const std::exception& e) {
        std::cerr << "tarvel-cli: warning: animation list not used: " << e.what() << '\n';
        return {};
    }
    return list.Frames;
}

int Report(bool ok, const std::string& out, const TGltfResult& result, bool skinned) {
    if (!ok) {
        std::cerr << "tarvel-cli: " << result.Error << '\n';
        return 1;
    }
    std::cout << GltfStatusText(out, result, skinned) << '\n';
    return 0;
}

int RunGltf(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string gameDir, skinFile, engine, mod;
    bool modGiven = false;
    TGltfOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--game" && i + 1 < args.size()) {
            gameDir = args[++i];
        } else if (a == "--skin" && i + 1 < args.size()) {
            skinFile = args[++i];
        } else if (a == "--engine" && i + 1 < args.size()) {
            engine = args[++i];
        } else if (a == "--mod" && i + 1 < args.size()) {
            mod = args[++i];
            modGiven = true;
        } else if (a == "--frames" && i + 2 < args.size()) {
            if (!ParseFrameNumber(args[i + 1], options.Start) ||
                !ParseFrameNumber(args[i + 2], options.End)) {
                std::cerr << Usage;
                return 2;
            }
            options.FramesGiven = true;
            i += 2;
        } else if ((a == "--scale" || a == "--fps") && i + 1 < args.size()) {
            double v = 0.0;
            if (!ParsePositive(args[++i], v)) {
                std::cerr << "tarvel-cli: " << a << " needs a positive number\n" << Usage;
                return 2;
            }
            if (a == "--scale")
                options.Scale = static_cast<float>(v);
            else
                options.FPS = v;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::cerr << Usage;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() < 2 || files.size() > 3) {
        std::cerr << Usage;
        return 2;
    }
    if (!gameDir.empty() && gameDir.back() != '/') gameDir += '/';
    if (!skinFile.empty() && gameDir.empty()) {
        std::cerr << "tarvel-cli: --skin needs --game (skins are resolved through the game folder)\n";
        return 2;
    }
    if ((!engine.empty() || modGiven) && gameDir.empty()) {
        std::cerr << "tarvel-cli: --engine and --mod need --game\n";
        return 2;
    }
    const TEngineProfile* profile = nullptr;
    if (!EngineOption(engine, profile)) return 2;
    // An ET 2.60b folder without a mod keeps the view's search (the model's folder, the shader scripts, the
    // game archive); every other engine, and a mod, take the engine's own answer.
    bool engineAnswer = false;
    if (!gameDir.empty()) {
        std::string engineGameDir = gameDir, error;
        if (ResolveGameOptions(engineGameDir, profile, modGiven, mod, error) &&
            (profile->Id != TEngineProfileId::ET || !mod.empty())) {
            engineAnswer = true;
            gameDir = engineGameDir;
        }
    }
    const std::string& out = files.back();
    if (GltfFormatOf(out) == TGltfFormat::None) {
        std::cerr << "tarvel-cli: the output must be a .glb or .gltf file\n";
        return 2;
    }

    // The textures the game folder (and the skin) give, found while the work folder lives.
    TGameMaterials materials;
    const auto findMaterials = [&](IModelSurfaces& surfaces, TModelKind kind) {
        if (gameDir.empty()) return;
        std::string message;
        if (engineAnswer) {
            std::vector<std::string> warnings;
            const bool ok = materials.ResolveInGame(surfaces, kind == mkMD3, gameDir, *profile, mod, message,
                                                    warnings, skinFile);
            for (const std::string& w : warnings)
                std::cerr << "tarvel-cli: warning: " << w << '\n';
            SayMaterials(gameDir, ok, message);
            options.Materials = materials.Materials;
            return;
        }
        SayMaterials(gameDir, materials.Resolve(surfaces, kind, files[0], gameDir, message, skinFile),
                     message);
        options.Materials = materials.Materials;
    };
    TGltfResult result;
    // A player model: its animation list is the one beside animationFile.
    const auto exportPlayer = [&](TMDM& mesh, const TMDX& animation, TModelKind kind,
                                  const std::string& animationFile) {
        if (!options.FramesGiven) options.Animations = AnimationsBeside(animationFile);
        TMDMSurfaces surfaces(mesh);
        findMaterials(surfaces, kind);
        return Report(ExportPlayerToGltf(mesh, animation, options, out, result), out, result, true);
    };
    if (files.size() == 3) {
        TMDM mesh;
        TMDX animation;
        if (!LoadMesh(mesh, files[0]) || !LoadAnimation(animation, files[1])) return 1;
        return exportPlayer(mesh, animation, mkMDM, files[1]);
    }
    if (SameTextAscii(ExtractFileExt(files[0]), ".mds")) {
        TMDS mds;
        if (!mds.LoadFromFile(files[0])) {
            std::cerr << "tarvel-cli: not a readable MDS model: " << files[0] << ": " << mds.LoadError()
                      << '\n';
            return 1;
        }
        TMDM mesh;
        TMDX animation;
        TMDSConvertResult converted;
        ConvertToMDMMDX(mds, mesh, animation, &converted);
        if (!converted.Warning.empty()) std::cerr << "tarvel-cli: warning: " << converted.Warning << '\n';
        return exportPlayer(mesh, animation, mkMDS, files[0]);
    }
    // An MDC is decompressed and exported as the MD3 it makes.
    TMDC mdc;
    if (SameTextAscii(ExtractFileExt(files[0]), ".mdc")) {
        if (!mdc.LoadFromFile(files[0])) {
            std::cerr << "tarvel-cli: not a readable MDC model: " << files[0] << ": " << mdc.LoadError()
                      << '\n';
            return 1;
        }
        TMD3Surfaces surfaces(mdc.Model);
        findMaterials(surfaces, mkMD3);
        return Report(ExportMD3ToGltf(mdc.Model, options, out, result), out, result, false);
    }
    TMD3 md3;
    if (!md3.LoadFromFile(files[0])) {
        std::cerr << "tarvel-cli: not a readable MD3 model: " << files[0] << ": " << md3.LoadError() << '\n';
        return 1;
    }
    TMD3Surfaces surfaces(md3);
    findMaterials(surfaces, mkMD3);
    return Report(ExportMD3ToGltf(md3, options, out, result), out, result, false);
}

const bool registered = RegisterCliCommand({"gltf",
                                            "gltf MODEL.md3|MESH.mdm ANIM.mdx|MODEL.mds OUT.glb  as glTF 2.0 "
                                            "(--game DIR, --skin FILE, --frames S E, --scale S, --fps N; "
                                            "--engine E, --mod M)",
                                            RunGltf});

} // namespace

} // namespace tarvel
