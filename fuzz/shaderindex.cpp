// The shader-file indexes on an arbitrary script: the names it defines, the same names through
// IndexShaderFile for the ShaderList, the map archive and the game, the lookup of each name, and a resolution
// of a model whose surfaces name some of them, whose shader objects must equal what the reader gives for the
// whole script.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "io/FileIO.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"

using namespace tarvel;

namespace {

// Surfaces with fixed names and shader names; shader indexes kept in memory.
class TFuzzSurfaces : public IModelSurfaces {
  public:
    std::vector<std::string> Names, Shaders;
    std::vector<std::int32_t> Indexes;

    int SurfaceCount() const override { return static_cast<int>(Names.size()); }
    std::string SurfaceName(int s) const override { return Names[static_cast<std::size_t>(s)]; }
    bool HasShaderRecord(int) const override { return true; }
    std::string ShaderName(int s) const override { return Shaders[static_cast<std::size_t>(s)]; }
    void SetShaderName(int s, const std::string& name) override {
        Shaders[static_cast<std::size_t>(s)] = name;
    }
    std::int32_t ShaderIndex(int s) const override { return Indexes[static_cast<std::size_t>(s)]; }
    void SetShaderIndex(int s, std::int32_t index) override { Indexes[static_cast<std::size_t>(s)] = index; }
};

// The scratch folder as work folder: the script is written to scripts/ (the game archive's extracted
// scripts), and tmpmap/scripts points there too, so that one file serves all three indexes.
const std::string& WorkDir() {
    static const std::string dir = [] {
        const std::string d = fuzzsupport::ScratchDir();
        std::error_code ec;
        std::filesystem::create_directories(d + "scripts", ec);
        std::filesystem::create_directories(d + "tmpmap", ec);
        std::filesystem::create_directory_symlink(d + "scripts", d + "tmpmap/scripts", ec);
        return d;
    }();
    // The folder goes when the process ends normally.
    static const struct TRemove {
        ~TRemove() {
            std::error_code ec;
            std::filesystem::remove_all(fuzzsupport::ScratchDir(), ec);
        }
    } remove;
    return dir;
}

bool SameStages(const std::vector<TShaderTexture>& a, const std::vector<TShaderTexture>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const TShaderTexture& x = a[i];
        const TShaderTexture& y = b[i];
        if (x.Name != y.Name || x.Cull != y.Cull || x.EnvironmentMap != y.EnvironmentMap ||
            x.BlendSrc != y.BlendSrc || x.BlendDst != y.BlendDst || x.AlphaFunc != y.AlphaFunc ||
            x.Clamp != y.Clamp || x.Sky != y.Sky || x.AnimMap != y.AnimMap || x.VideoMap != y.VideoMap ||
            x.Lightmap != y.Lightmap || x.WhiteImage != y.WhiteImage || x.PolygonOffset != y.PolygonOffset)
            return false;
    }
    return true;
}

// A name the resolution looks up unchanged: lower case, no quote, no extension, within 64 characters.
bool PlainName(const std::string& n) {
    return n.size() <= 64 && n.find('"') == std::string::npos && ExtractFileExt(n).empty() &&
           std::none_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every step below is linear in the script; the first 16 KB of an input keep the runs fast.
    size = std::min<std::size_t>(size, 16384);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = ShaderNamesOfScript(text);
    for (const std::string& n : names) {
        if (n.empty() || static_cast<unsigned char>(n.front()) <= 32 ||
            static_cast<unsigned char>(n.back()) <= 32)
            std::abort();
        if (n.find_first_of("{}\r\n") != std::string::npos || n.find("//") != std::string::npos) std::abort();
    }

    const std::string dir = WorkDir();
    const std::string path = fuzzsupport::WriteInput("scripts/fuzz.shader", data, size);
    TResourceContext ctx;
    ctx.TempDir = dir; // GameDir stays empty: no archive is searched
    ctx.Indexes.ShaderListIndex.push_back(TETShader{0, path, {}});
    ctx.Indexes.MapIndex.push_back(TETShader{1, "fuzz.shader", {}});
    ctx.Indexes.GameIndex.push_back(TETShader{1, "fuzz.shader", {}});
    for (const std::uint8_t kind : {IndexKind::ShaderList, IndexKind::Map, IndexKind::Game}) {
        if (!IndexShaderFile(ctx, kind, 0)) std::abort();
        if (ctx.Indexes.IndexOf(kind)->front().ShaderNames != names) std::abort();
        if (IndexShaderFile(ctx, kind, 1) || IndexShaderFile(ctx, kind, -1)) std::abort();
    }
    if (ctx.Indexes.ShaderCount != static_cast<std::int32_t>(names.size())) std::abort();

    // Every name is found, first in the ShaderList, at its first position (or an earlier one under its "/"
    // form).
    std::vector<std::string> plain;
    for (std::size_t k = 0; k < names.size() && k < 32; ++k) {
        const std::string& n = names[k];
        std::int32_t flags = 0, entry = -1, pos = -1;
        if (!FindShader(ctx, n, false, flags, entry, pos)) std::abort();
        if (flags != (rfShaderFound | rfShaderList) || entry != 0 || pos < 0 ||
            static_cast<std::size_t>(pos) > k)
            std::abort();
        std::string slashed = n;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        const std::string& hit = names[static_cast<std::size_t>(pos)];
        if (hit != n && hit != slashed) std::abort();
        if (ShaderFileOf(ctx, flags, entry, false) != path) std::abort();
        if (PlainName(n) && plain.size() < 4) plain.push_back(n);
    }

    // A model whose surfaces name the plain shaders, plus one upper-cased name that the lookup cannot find.
    TFuzzSurfaces surfaces;
    for (const std::string& n : plain) {
        surfaces.Names.emplace_back();
        surfaces.Shaders.push_back(n);
    }
    if (!names.empty()) {
        surfaces.Names.push_back(names.front());
        surfaces.Shaders.push_back(names.front() + ".TGA");
    }
    surfaces.Indexes.assign(surfaces.Names.size(), -1);
    TShaders db;
    ctx.ModelKind = mkMD3;
    ctx.ModelSource = msGameArchive;
    ctx.Surfaces = &surfaces;
    ctx.Database = &db;
    ResolveResources(ctx);
    const TResolveResult& r = ctx.Result;
    if (r.Surfaces.size() != surfaces.Names.size()) std::abort();
    if (!surfaces.Names.empty() &&
        (r.ShaderNameFound.size() != surfaces.Names.size() || r.ShaderFile.size() != surfaces.Names.size()))
        std::abort();
    for (std::size_t s = 0; s < r.Surfaces.size(); ++s) {
        const std::int32_t o = r.Surfaces[s].ShaderIndex;
        if (o != -1 && !db.ValidIndex(o)) std::abort();
        if (s >= plain.size()) continue;
        // A plain name resolves to a shader object read from the ShaderList file.
        if (!db.ValidIndex(o) || surfaces.Indexes[s] != o) std::abort();
        if (r.Surfaces[s].ShaderFile != "SHADERLIST:\\\\fuzz.shader") std::abort();
        if (!SameStages(db.Shaders[static_cast<std::size_t>(o)].Stages,
                        ParseShaderStages(text, plain[s], plain[s])))
            std::abort();
    }
    return 0;
}
