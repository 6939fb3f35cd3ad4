// tarvel-cli map2md3: converts the world brushes of a ".map" file into an MD3 model, its surfaces split at
// an engine's limits.
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliGame.h"
#include "mapimport/uMap.h"
#include "models/uMD3.h"

namespace tarvel {

namespace {

// The limit messages separate their lines with CR LF; a terminal wants LF.
std::string TerminalText(std::string s) {
    for (std::size_t p; (p = s.find("\r\n")) != std::string::npos;)
        s.erase(p, 1);
    return s;
}

const char* const Usage =
    "Usage: tarvel-cli map2md3 IN.map OUT.md3 [--engine et|etlegacy|q3|rtcw]\n"
    "  A texture's polygons beyond the engine's per-surface limit of vertices or triangles become several\n"
    "  surfaces; without --engine, the lower limits of et and etlegacy.\n";

int Map2MD3(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string engine;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--engine" && i + 1 < args.size()) {
            engine = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << Usage;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) {
        std::cerr << Usage;
        return 2;
    }
    const TEngineProfile* profile = nullptr;
    if (!EngineOption(engine, profile)) return 2;
    const std::string& in = files[0];
    const std::string& out = files[1];
    TLevelMap map;
    if (!map.LoadFromFile(in)) {
        std::cerr << "tarvel-cli: no such map file: " << in << ": " << map.LoadError() << '\n';
        return 1;
    }
    TMD3 md3;
    TMapConvertResult result;
    if (!map.ConvertToMD3(md3, &result, profile ? &profile->Limits : nullptr)) {
        std::cerr << "tarvel-cli: " << TerminalText(result.Message) << '\n';
        return 1;
    }
    if (result.ClampedCoordinates > 0)
        std::cerr << "tarvel-cli: warning: " << result.ClampedCoordinates
                  << " vertex coordinates lie outside the MD3 range and were clamped\n";
    if (result.BrushesWithTooManySides > 0)
        std::cerr << "tarvel-cli: warning: " << result.BrushesWithTooManySides
                  << " brushes left out: more than " << MapMaxBrushSides << " faces\n";
    if (result.BrushesOverWorkLimit > 0)
        std::cerr << "tarvel-cli: warning: " << result.BrushesOverWorkLimit
                  << " brushes left out: the map's brushes need too many corner tests\n";
    if (!md3.SaveToFile(out)) {
        std::cerr << "tarvel-cli: could not write " << out << '\n';
        return 1;
    }
    std::int64_t verts = 0, tris = 0;
    for (const TSurface& s : md3.Header.Surfaces) {
        verts += s.NumVerts;
        tris += s.NumTriangles;
    }
    std::cout << out << ": " << md3.Header.NumSurfaces << " surfaces, " << verts << " vertices, " << tris
              << " triangles from " << map.FaceCount << " faces\n";
    const std::string split = MapSplitText(result);
    if (!split.empty()) std::cout << out << ": " << split << '\n';
    return 0;
}

const bool registered = RegisterCliCommand(
    {"map2md3",
     "map2md3 IN.map OUT.md3   convert a map's world brushes to an MD3 (--engine E: split surfaces at its "
     "limits)",
     Map2MD3});

} // namespace

} // namespace tarvel
