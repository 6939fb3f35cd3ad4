#include "resources/uEngineProfiles.h"

#include <algorithm>
#include <cstring>

#include "io/FileExists.h"

namespace tarvel {

namespace {

// What all four engines share: MAX_QPATH 64 (q_shared.h; RE_RegisterModel refuses strlen(name) >= MAX_QPATH,
// md3Shader_t name[MAX_QPATH] in qfiles.h), the MD3 header limits of qfiles.h (MD3_MAX_VERTS 4096,
// MD3_MAX_TRIANGLES 8192, MD3_MAX_SURFACES 32, MD3_MAX_FRAMES 1024, MD3_MAX_TAGS 16, MD3_MAX_SHADERS 256) and
// tr_shader.c MAX_SHADER_FILES 4096. Each engine's row starts from these.
TModelLimits SharedLimits() {
    TModelLimits l;
    l.MaxQPath = 64;
    l.MaxShaderName = 64;
    l.MD3MaxVerts = 4096;
    l.MD3MaxTriangles = 8192;
    l.MD3MaxSurfaces = 32;
    l.MD3MaxFrames = 1024;
    l.MD3MaxTags = 16;
    l.MD3MaxShaders = 256;
    l.MaxShaderFiles = 4096;
    return l;
}

// ET 2.60b (id-Software/Enemy-Territory): src/qcommon/qfiles.h MD3_MAX_LODS 4, SHADER_MAX_VERTEXES 1025,
// SHADER_MAX_INDEXES 6 * 1025, MDM_MAX_VERTS 6000, MDM_MAX_TRIANGLES 8192, MDM_MAX_SURFACES 32, MDM_MAX_TAGS
// 128, MDX_MAX_BONES 128, MDS_MAX_BONES 128. src/renderer/tr_init.c R_Init sets tess.maxShaderVerts and
// maxShaderIndicies from them; src/renderer/tr_model.c R_LoadMDC, R_LoadMD3, R_LoadMDS and R_LoadMDM stop
// with ERR_DROP when numVerts > maxShaderVerts or numTriangles * 3 > maxShaderIndicies, and
// src/renderer/tr_surface.c RB_CheckOverflow when a surface drawn reaches them (1025 vertices, 6150 indexes).
TModelLimits ETLimits() {
    TModelLimits l = SharedLimits();
    l.MD3MaxLods = 4;
    l.SurfaceMaxVerts = 1024;
    l.SurfaceMaxTriangles = 2049;
    l.MDMMaxVerts = 6000;
    l.MDMMaxTriangles = 8192;
    l.MDMMaxSurfaces = 32;
    l.MDMMaxTags = 128;
    l.MDXMaxBones = 128;
    l.MDSMaxBones = 128;
    return l;
}

// ET: Legacy v2.85.0: src/qcommon/qfiles.h comments the MD3 header limits out as unused and raises
// SHADER_MAX_VERTEXES to 10000 (SHADER_MAX_INDEXES 6 * 10000); src/renderer/tr_model.c R_LoadMDC, R_LoadMD3,
// R_LoadMDS and R_LoadMDM stop with Ren_Drop when numVerts > SHADER_MAX_VERTEXES or numTriangles * 3 >
// SHADER_MAX_INDEXES, src/renderer/tr_surface.c RB_CheckOverflow at them. The rest as ET 2.60b.
TModelLimits ETLegacyLimits() {
    TModelLimits l = ETLimits();
    l.MD3MaxVerts = 0;
    l.MD3MaxTriangles = 0;
    l.MD3MaxSurfaces = 0;
    l.MD3MaxFrames = 0;
    l.MD3MaxTags = 0;
    l.MD3MaxShaders = 0;
    l.SurfaceMaxVerts = 9999;
    l.SurfaceMaxTriangles = 19999;
    return l;
}

// ioquake3: code/qcommon/qfiles.h MD3_MAX_LODS 3, SHADER_MAX_VERTEXES 1000, SHADER_MAX_INDEXES 6 * 1000;
// code/renderergl1/tr_model.c R_LoadMD3 (and R_LoadMDR) leave the model out when numVerts >=
// SHADER_MAX_VERTEXES or numTriangles * 3 >= SHADER_MAX_INDEXES. No MDC, MDS, MDM or MDX.
TModelLimits Quake3Limits() {
    TModelLimits l = SharedLimits();
    l.MD3MaxLods = 3;
    l.SurfaceMaxVerts = 999;
    l.SurfaceMaxTriangles = 1999;
    return l;
}

// RTCW multiplayer: src/qcommon/qfiles.h MD3_MAX_LODS 1, SHADER_MAX_VERTEXES 1000, MDS_MAX_BONES 128; no MDM
// or MDX. src/renderer/tr_model.c R_LoadMDC, R_LoadMD3 and R_LoadMDS stop with ERR_DROP when numVerts >
// SHADER_MAX_VERTEXES or numTriangles * 3 > SHADER_MAX_INDEXES, and src/renderer/tr_surface.c
// RB_CheckOverflow when a surface drawn reaches them.
TModelLimits RTCWLimits() {
    TModelLimits l = SharedLimits();
    l.MD3MaxLods = 1;
    l.SurfaceMaxVerts = 999;
    l.SurfaceMaxTriangles = 1999;
    l.MDSMaxBones = 128;
    return l;
}

// The duplicate-shader fact is the same code in all four engines: ScanAndLoadShaderFiles joins the files of
// FS_ListFiles("scripts", ".shader") from the last to the first, FS_ListFilteredFiles lists the search paths
// from the top (highest priority) down, each archive in its stored order, and FindShaderInShaderText (and the
// lookup tables built over the text) returns the first definition.

std::vector<TEngineProfile> MakeProfiles() {
    std::vector<TEngineProfile> rows;

    rows.push_back(TEngineProfile{
        TEngineProfileId::ET,
        "et",
        "Wolfenstein: Enemy Territory 2.60b",
        "ET 2.60b GPL source, id-Software/Enemy-Territory 40342a9e3690cb5b627a433d4d5cbf30e3c57698",
        "etmain",
        "pak0.pk3",
        "",
        "",
        "",
        1024,
        TLoosePlace::BelowArchives,
        false,
        true,
        {".tga", ".jpg", ".pcx", ".bmp"},
        TNameRule::TgaFallsBackToJpg,
        true,
        {".mdc", ".md3"},
        TNameRule::TableOrder,
        TShaderDuplicate::LowestSearchPathWins,
        ETLimits(),
        TProfileSources{
            "src/qcommon/qcommon.h BASEGAME \"etmain\"; src/qcommon/files.c FS_Startup (base, then fs_game)",
            "src/qcommon/files.c FS_AddGameDirectory (folder added first, then each pk3 above it in paksort/"
            "FS_PathCmp order, MAX_PAKFILES 1024; no pk3dir)",
            "src/qcommon/files.c FS_FOpenFileRead (FS_HashFileName + FS_FilenameCompare in archives, "
            "fopen on FS_BuildOSPath for folders)",
            "src/renderer/tr_image.c R_LoadImage (.tga then .jpg; .pcx, .bmp, .jpg as named), "
            "R_FindImageFile "
            "(upper-case extension retry when not _WIN32)",
            "src/renderer/tr_model.c RE_RegisterModel (last letter 'c' first: MDC, then '3': MD3)",
            "src/renderer/tr_shader.c ScanAndLoadShaderFiles, FindShaderInShaderText, "
            "BuildShaderChecksumLookup; src/qcommon/files.c FS_ListFilteredFiles",
            "src/qcommon/qfiles.h MD3_*, MDM_*, MDX_*, MDS_*, SHADER_MAX_VERTEXES 1025; "
            "src/renderer/tr_init.c "
            "R_Init tess.maxShaderVerts; src/renderer/tr_model.c R_LoadMDC, R_LoadMD3, R_LoadMDS, R_LoadMDM; "
            "src/renderer/tr_surface.c RB_CheckOverflow",
        },
    });

    rows.push_back(TEngineProfile{
        TEngineProfileId::ETLegacy,
        "etlegacy",
        "ET: Legacy",
        "ET: Legacy v2.85.0, etlegacy/etlegacy 489f1c4f142903aa9d1619f1c107d00b554d0dd6",
        "etmain",
        "pak0.pk3",
        "legacy",
        "",
        "",
        0,
        TLoosePlace::AboveArchives,
        true,
        true,
        {".png", ".tga", ".jpg", ".jpeg", ".pcx", ".bmp"},
        TNameRule::TableOrder,
        false,
        {".md3", ".mdc"},
        TNameRule::TableOrder,
        TShaderDuplicate::LowestSearchPathWins,
        ETLegacyLimits(),
        TProfileSources{
            "src/qcommon/qcommon.h BASEGAME \"etmain\", DEFAULT_MODGAME; src/qcommon/files.c FS_Startup, "
            "FS_AddBothGameDirectories (base, then fs_game)",
            "src/qcommon/files.c FS_AddGameDirectory (pk3 files and *.pk3dir folders merged in paksort/"
            "FS_PathCmp order, each above the last; the folder itself added last, above them)",
            "src/qcommon/files.c FS_FOpenFileReadDir (FS_HashFileName + FS_FilenameCompare in archives, "
            "Sys_FOpen on FS_BuildOSPath for folders)",
            "src/renderer/tr_image.c R_LoadImage (COM_StripExtension, then the loader table in order); "
            "src/renderercommon/tr_common.c imageLoaders[] (png, tga, jpg, jpeg, pcx, bmp)",
            "src/renderer/tr_model.c RE_RegisterModel (\"try MD3 first (changed order for 2.76)\", then MDC)",
            "src/renderer/tr_shader.c ScanAndLoadShaderFiles, FindShaderInShaderText, "
            "BuildShaderChecksumLookup; src/qcommon/files.c FS_ListFilteredFiles",
            "src/qcommon/qfiles.h (MD3 header limits unused), SHADER_MAX_VERTEXES 10000; "
            "src/renderer/tr_model.c R_LoadMDC, R_LoadMD3, R_LoadMDS, R_LoadMDM; src/renderer/tr_surface.c "
            "RB_CheckOverflow",
        },
    });

    rows.push_back(TEngineProfile{
        TEngineProfileId::Quake3,
        "q3",
        "Quake III Arena (ioquake3)",
        "ioquake3, ioquake/ioq3 5956299e80b29ef3891bcec8e99cd3e680f34b1a (2026-03-09)",
        "baseq3",
        "pak0.pk3",
        "",
        "",
        "",
        0,
        TLoosePlace::AboveArchives,
        true,
        true,
        {".tga", ".jpg", ".jpeg", ".png", ".pcx", ".bmp", ".pvr"},
        TNameRule::NamedFirst,
        false,
        {".iqm", ".mdr", ".md3"},
        TNameRule::NamedFirst,
        TShaderDuplicate::LowestSearchPathWins,
        Quake3Limits(),
        TProfileSources{
            "code/qcommon/q_shared.h BASEGAME \"baseq3\"; code/qcommon/files.c FS_Startup (base, then "
            "fs_game)",
            "code/qcommon/files.c FS_AddGameDirectory (pk3 files and *.pk3dir folders merged in paksort/"
            "FS_PathCmp order, each above the last; the folder itself added last, above them)",
            "code/qcommon/files.c FS_FOpenFileReadDir (FS_HashFileName + FS_FilenameCompare in archives, "
            "Sys_FOpen on FS_BuildOSPath for folders)",
            "code/renderergl1/tr_image.c imageLoaders[] and R_LoadImage (the named extension's loader first, "
            "then the others in table order)",
            "code/renderergl1/tr_model.c modelLoaders[] (iqm, mdr, md3) and RE_RegisterModel (named first); "
            "no MDC",
            "code/renderergl1/tr_shader.c ScanAndLoadShaderFiles, FindShaderInShaderText; "
            "code/qcommon/files.c FS_ListFilteredFiles",
            "code/qcommon/qfiles.h MD3_*, SHADER_MAX_VERTEXES 1000; code/renderergl1/tr_model.c R_LoadMD3, "
            "R_LoadMDR",
        },
    });

    rows.push_back(TEngineProfile{
        TEngineProfileId::RTCW,
        "rtcw",
        "Return to Castle Wolfenstein (multiplayer)",
        "RTCW MP GPL source, id-Software/RTCW-MP 937b209a3c14857bea09a692545c59ac1a241275",
        "main",
        "mp_pak0.pk3",
        "",
        "mp_",
        "sp_",
        1024,
        TLoosePlace::BelowArchives,
        false,
        true,
        {".tga", ".jpg", ".pcx", ".bmp"},
        TNameRule::TgaFallsBackToJpg,
        true,
        {".mdc", ".md3"},
        TNameRule::TableOrder,
        TShaderDuplicate::LowestSearchPathWins,
        RTCWLimits(),
        TProfileSources{
            "src/qcommon/qcommon.h BASEGAME \"main\"; mp_pak0.pk3 is the multiplayer data beside the shared "
            "pak0.pk3 (src/qcommon/files.c FS_AddGameDirectory)",
            "src/qcommon/files.c FS_AddGameDirectory (folder added first; \"mp_\" renamed \"zz\" for the "
            "paksort/FS_PathCmp sort so mp_pak* load above pak*; \"sp_\" archives skipped; MAX_PAKFILES "
            "1024)",
            "src/qcommon/files.c FS_FOpenFileRead (FS_HashFileName + FS_FilenameCompare in archives, "
            "fopen on FS_BuildOSPath for folders)",
            "src/renderer/tr_image.c R_LoadImage (.tga then .jpg; .pcx, .bmp, .jpg as named), "
            "R_FindImageFile "
            "(upper-case extension retry when not _WIN32)",
            "src/renderer/tr_model.c RE_RegisterModel (r_compressModels 0 by default in tr_init.c: MDC "
            "first, "
            "then MD3)",
            "src/renderer/tr_shader.c ScanAndLoadShaderFiles, FindShaderInShaderText, "
            "BuildShaderChecksumLookup; src/qcommon/files.c FS_ListFilteredFiles",
            "src/qcommon/qfiles.h MD3_*, MDS_*, SHADER_MAX_VERTEXES 1000; src/renderer/tr_model.c R_LoadMDC, "
            "R_LoadMD3, R_LoadMDS; src/renderer/tr_surface.c RB_CheckOverflow",
        },
    });
    return rows;
}

bool StartsWith(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return n > 0 && s.size() >= n && s.compare(0, n, prefix) == 0;
}

// The extension of the last path component with its dot ("" when none), as COM_GetExtension finds it.
std::string ExtensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return {};
    return name.substr(dot);
}

std::string WithoutExtension(const std::string& name) {
    return name.substr(0, name.size() - ExtensionOf(name).size());
}

std::vector<std::string> Candidates(TNameRule rule, const std::vector<std::string>& table,
                                    const std::string& name) {
    std::vector<std::string> out;
    const std::string ext = ExtensionOf(name);
    const auto named = std::find_if(table.begin(), table.end(), [&](const std::string& t) {
        return !ext.empty() && SameTextAscii(t, ext);
    });
    switch (rule) {
    case TNameRule::NamedFirst: {
        const bool known = named != table.end();
        const std::string stem = known ? WithoutExtension(name) : name;
        if (known) out.push_back(name);
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it != named) out.push_back(stem + *it);
        break;
    }
    case TNameRule::TableOrder: {
        const std::string stem = WithoutExtension(name);
        for (const std::string& t : table)
            out.push_back(stem + t);
        break;
    }
    case TNameRule::TgaFallsBackToJpg:
        if (named == table.end()) break;
        out.push_back(name);
        if (SameTextAscii(ext, ".tga")) out.push_back(WithoutExtension(name) + ".jpg");
        break;
    }
    return out;
}

} // namespace

const std::vector<TEngineProfile>& EngineProfiles() {
    static const std::vector<TEngineProfile> rows = MakeProfiles();
    return rows;
}

const TEngineProfile& EngineProfile(TEngineProfileId id) {
    for (const TEngineProfile& p : EngineProfiles())
        if (p.Id == id) return p;
    return EngineProfiles().front();
}

const TEngineProfile* FindEngineProfile(const std::string& key) {
    for (const TEngineProfile& p : EngineProfiles())
        if (SameTextAscii(p.Key, key)) return &p;
    return nullptr;
}

int EnginePathCompare(const std::string& a, const std::string& b) {
    const auto fold = [](char ch) {
        int c = static_cast<signed char>(ch);
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c == '\\' || c == ':') c = '/';
        return c;
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int c1 = fold(a[i]), c2 = fold(b[i]);
        if (c1 != c2) return c1 < c2 ? -1 : 1;
    }
    // The shorter name ends with its NUL, which sorts before every other byte but the negative ones.
    if (a.size() == b.size()) return 0;
    const int next = a.size() > b.size() ? fold(a[n]) : fold(b[n]);
    const int sign = next > 0 ? 1 : -1;
    return a.size() > b.size() ? sign : -sign;
}

std::vector<std::string> OrderArchives(const TEngineProfile& profile, std::vector<std::string> names) {
    std::vector<std::string> kept;
    for (std::string& n : names) {
        const bool pk3 = EndsWithNoCase(n, ".pk3");
        const bool dir = profile.Pk3Dirs && EndsWithNoCase(n, ".pk3dir");
        if (!pk3 && !dir) continue;
        if (StartsWith(n, profile.SkipPrefix)) continue;
        kept.push_back(std::move(n));
    }
    // The engine overwrites the first two letters of such a name with "zz" for the sort.
    const auto sortKey = [&](const std::string& n) {
        return StartsWith(n, profile.SortLastPrefix) ? "zz" + n.substr(2) : n;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const std::string& x, const std::string& y) {
        return EnginePathCompare(sortKey(x), sortKey(y)) < 0;
    });
    if (profile.MaxArchivesPerFolder > 0 &&
        kept.size() > static_cast<std::size_t>(profile.MaxArchivesPerFolder))
        kept.resize(static_cast<std::size_t>(profile.MaxArchivesPerFolder));
    return kept;
}

std::vector<std::string> ImageCandidates(const TEngineProfile& profile, const std::string& name) {
    std::vector<std::string> out = Candidates(profile.ImageRule, profile.ImageExtensions, name);
    if (profile.ImageUpperCaseRetry && name.size() >= 3) {
        std::string upper = name;
        for (std::size_t i = upper.size() - 3; i < upper.size(); ++i)
            if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        for (const std::string& c : Candidates(profile.ImageRule, profile.ImageExtensions, upper))
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

std::vector<std::string> ModelCandidates(const TEngineProfile& profile, const std::string& name) {
    const std::string ext = ExtensionOf(name);
    if (!SameTextAscii(ext, ".md3") && !SameTextAscii(ext, ".mdc")) return {name};
    return Candidates(profile.ModelRule, profile.ModelExtensions, name);
}

std::string EngineSurfaceName(const std::string& name, bool lodSuffixCut) {
    std::string s = name.substr(0, name.find('\0'));
    // R_LoadMDS and R_LoadMDM (tr_model.c) keep the name as stored.
    if (!lodSuffixCut) return s;
    // R_LoadMD3 / R_LoadMDC (tr_model.c): Q_strlwr, then "strip off a trailing _1 or _2".
    s = LowerCaseAscii(s);
    if (s.size() > 2 && s[s.size() - 2] == '_') s.resize(s.size() - 2);
    return s;
}

} // namespace tarvel
