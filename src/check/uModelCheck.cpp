/*
 * Checks one model, skin or shader script against the limits and lookup rules of an engine profile
 * and appends a finding for each broken rule that applies to it. CheckBytes picks the kind from
 * the file name, refuses what is too large or unloadable, parses the rest and hands it to the
 * check for that kind. The model checks test their own format first and then pass their surface
 * names and shaders to CheckSurfaces, which asks the resolver what the engine would draw and
 * reports through ReportShader and CheckPicture. Findings go through Add, which drops rules the
 * profile has no severity for. Without a mounted game there is no resolver, so the checks of
 * shaders and pictures are left out and the ones on the file's own data still run.
 */
#include "check/uModelCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "math/uCalc.h"
#include "models/uMD3.h"
#include "models/uMDC.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "resources/uEngineResolve.h"
#include "resources/uGameFileSystem.h"

namespace tarvel {

namespace {

constexpr std::size_t npos = std::string::npos;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Infinities and NaN both fail here. The callers ask this before they measure anything, because a
// comparison with NaN is false and a broken value would otherwise pass a "greater than" test
// unnoticed.
bool Finite(const TVector& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool Finite(const TAxis& axis) {
    return Finite(axis.Rows[0]) && Finite(axis.Rows[1]) && Finite(axis.Rows[2]);
}

// Whether an axis is a rotation as the engine uses it, within what the formats' floats and the tools that
// write them keep. MD3 tags (R_LerpTag) have each row normalised when drawn, so only rows at right angles
// and a right-handed frame count; MDM tags (R_MDM_GetBoneTag) are used as stored, so their rows' lengths
// count too.
bool IsRotation(const TAxis& axis, bool rowsNormalised) {
    // Holds the rows scaled to unit length, so the dot products below are plain cosines whichever
    // way rowsNormalised is set.
    TVector rows[3];
    for (int a = 0; a < 3; ++a) {
        const float length = VectorLength(axis.Rows[a]);
        // Written as a negated "greater than" so that a NaN length is refused too. A zero row has
        // no direction and would divide by zero below.
        if (!(length > 1e-6f)) return false;
        if (!rowsNormalised && std::fabs(length - 1.0f) > 0.01f) return false;
        rows[a] = VectorScale(axis.Rows[a], 1.0f / length);
    }
    // Compares rows 0-1, 1-2 and 2-0. A cosine of 0.05 is a little under 3 degrees away from a
    // right angle, so rounding in stored axes passes and a real shear does not.
    for (int a = 0; a < 3; ++a)
        if (std::fabs(VectorDot(rows[a], rows[(a + 1) % 3])) > 0.05f) return false;
    // A mirrored frame turns the attached model inside out.
    return VectorDot(VectorCross(rows[0], rows[1]), rows[2]) > 0.0f;
}

// Whether the profile's engine has a loader for a kind of model.
bool EngineReads(const TEngineProfile& profile, TCheckKind kind) {
    // A bone or vertex limit of 0 in the profile stands for "no loader", so a new profile must
    // fill these limits in for the formats it reads. MDC has no such limit and is looked up in the
    // extension list; MD3, skins and shader scripts are taken as readable everywhere.
    switch (kind) {
    case TCheckKind::MDC:
        return std::find(profile.ModelExtensions.begin(), profile.ModelExtensions.end(), ".mdc") !=
               profile.ModelExtensions.end();
    case TCheckKind::MDM:
        return profile.Limits.MDMMaxVerts > 0;
    case TCheckKind::MDX:
        return profile.Limits.MDXMaxBones > 0;
    case TCheckKind::MDS:
        return profile.Limits.MDSMaxBones > 0;
    default:
        return true;
    }
}

const char* KindName(TCheckKind kind) {
    switch (kind) {
    case TCheckKind::MD3:
        return "MD3";
    case TCheckKind::MDC:
        return "MDC";
    case TCheckKind::MDM:
        return "MDM";
    case TCheckKind::MDX:
        return "MDX";
    case TCheckKind::MDS:
        return "MDS";
    case TCheckKind::Skin:
        return "skin";
    case TCheckKind::Shader:
        return "shader script";
    case TCheckKind::None:
        break;
    }
    return "file";
}

// What the engine does with a surface beyond its renderer's limits.
std::string RefusalText(const TEngineProfile& profile) {
    return profile.Id == TEngineProfileId::Quake3 ? "the engine leaves the model out"
                                                  : "the engine stops the map (ERR_DROP)";
}

// "more than the 1024 vertices Wolfenstein: Enemy Territory 2.60b takes": the limit is the largest count
// the engine loads and draws (TModelLimits).
std::string LimitText(const TEngineProfile& profile, int limit, const char* what) {
    // Made to follow "has N vertices, " or "has N triangles, " in CheckSurfaceLimits; it is a part
    // of a sentence and not a message of its own.
    return "more than the " + std::to_string(limit) + " " + what + " " + profile.DisplayName + " takes";
}

// The text of a 64-byte name field fills it without a closing zero.
template <std::size_t N> bool Unterminated(const char (&name)[N]) {
    // The array size comes from the argument, so the search stays inside the field. In a 64-byte
    // field, 63 characters and a zero pass, while 64 characters without a zero are reported.
    return std::memchr(name, 0, N) == nullptr;
}

// The first line (from 1) of each surface name a skin text names: the word before the comma of each line,
// trimmed and lower-cased as the engine reads it.
std::unordered_map<std::string, int> SkinLines(const std::string& text) {
    std::unordered_map<std::string, int> lines;
    int line = 1;
    // The bound is "less than or equal" so that empty text and an empty last line still go through
    // the body once; the break at the end of the text is what ends the loop. The line number rises
    // with each turn, so blank lines count as well.
    for (std::size_t start = 0; start <= text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == npos) end = text.size();
        // The comma is looked for on this line only: a skin without commas stays one pass.
        const std::size_t stop =
            static_cast<std::size_t>(std::find(text.begin() + static_cast<std::ptrdiff_t>(start),
                                               text.begin() + static_cast<std::ptrdiff_t>(end), ',') -
                                     text.begin());
        // Trims blanks, tabs, carriage returns and quotes from both ends of the part before the
        // comma. The line `  "H_Head" , models/a.tga` gives the key h_head. A line without a comma
        // is taken whole, since stop is then the line's end.
        std::size_t a = start, b = stop;
        while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r' || text[a] == '"'))
            ++a;
        while (b > a &&
               (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r' || text[b - 1] == '"'))
            --b;
        if (b > a) lines.emplace(LowerCaseAscii(text.substr(a, b - a)), line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// The picture extensions people save in, beyond the engines' tables.
const char* const OtherPictureExtensions[] = {".tga", ".jpg", ".jpeg", ".png", ".pcx",
                                              ".bmp", ".dds", ".webp", ".ktx", ".gif"};

std::string Extensions(const TEngineProfile& profile) {
    std::string s;
    for (const std::string& e : profile.ImageExtensions)
        s += (s.empty() ? "" : ", ") + e;
    return s;
}

// Why an engine's TGA loader refuses a TGA header (LoadTGA: ioquake3 code/renderergl1/tr_image_tga.c, ET
// 2.60b, ET: Legacy and RTCW src/renderer/tr_image.c): only true-colour (2), grey (3) and their run-length
// forms (10, 11; 11 not in RTCW and ET 2.60b) without a colour map, 24 or 32 bits (8 for grey).
std::string TGAProblem(const TEngineProfile& profile, std::span<const std::uint8_t> bytes) {
    // Bytes up to offset 16 are read below, so the length test must come first. An empty result
    // means the header is one the engine loads; the pixel data behind it is not looked at.
    if (bytes.size() < 18) return "the file is too short for a TGA header";
    const int colourMap = bytes[1];
    const int type = bytes[2];
    const int bits = bytes[16];
    const bool grey11 = profile.Id == TEngineProfileId::Quake3 || profile.Id == TEngineProfileId::ETLegacy;
    // The type is judged before the colour map and the depth, so a file with several faults is
    // described by its type. A 16-bit type 2 picture gets past this test and the next and is named
    // for its depth.
    if (type != 2 && type != 10 && type != 3 && !(grey11 && type == 11))
        return "TGA image type " + std::to_string(type) + " (the engine reads types 2, 3, 10" +
               (grey11 ? ", 11" : "") + ")";
    if (colourMap != 0) return "a TGA with a colour map";
    if ((type == 2 || type == 10) && bits != 24 && bits != 32)
        return "a " + std::to_string(bits) + "-bit true-colour TGA (the engine reads 24 and 32 bits)";
    if ((type == 3 || type == 11) && bits != 8)
        return "a " + std::to_string(bits) + "-bit grey TGA (the engine reads 8 bits)";
    return {};
}

// A distance in model units with two decimals ("." whatever the locale).
std::string FormatUnits(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
    return buffer;
}

} // namespace

// These numbers feed CheckSkin, which tests a limit when it is above zero. Each limit is paired
// with the text of what happens beyond it, so the two must be changed together.
TSkinLimits SkinLimitsOf(const TEngineProfile& profile) {
    // RE_RegisterSkin (tr_image.c): ET 2.60b and RTCW keep skin_t.surfaces[MD3_MAX_SURFACES] and models[5]
    // and never check either; ET: Legacy and ioquake3 stop at MAX_SKIN_SURFACES (256) with a warning, ET:
    // Legacy at the model line after MAX_PART_MODELS (7). ioquake3 reads "md3_" lines as surfaces.
    TSkinLimits l;
    // Groups the two profiles whose skin reader stops at its limit; the others write on past the
    // table, which is why the consequence differs along with the number.
    const bool legacy = profile.Id == TEngineProfileId::ETLegacy || profile.Id == TEngineProfileId::Quake3;
    l.MaxSurfaces = legacy ? 256 : 32;
    l.SurfacesConsequence = legacy ? "the lines beyond are left out"
                                   : "the engine writes past its surface table (memory corruption)";
    if (profile.Id == TEngineProfileId::ETLegacy) {
        l.MaxPartModels = 7;
        l.PartsConsequence = "the engine stops reading the skin at the next model line";
    } else if (profile.Id != TEngineProfileId::Quake3) {
        l.MaxPartModels = 5;
        l.PartsConsequence = "the engine writes past its attached-model table (memory corruption)";
    }
    return l;
}

// Goes by the end of the name, in any case, and does not look at the content. None tells
// CheckBytes to pass over the file without a finding.
TCheckKind CheckKindOf(const std::string& name) {
    static const std::pair<const char*, TCheckKind> kinds[] = {
        {".md3", TCheckKind::MD3},      {".mdc", TCheckKind::MDC}, {".mdm", TCheckKind::MDM},
        {".mdx", TCheckKind::MDX},      {".mds", TCheckKind::MDS}, {".skin", TCheckKind::Skin},
        {".shader", TCheckKind::Shader}};
    for (const auto& [ext, kind] : kinds)
        if (EndsWithNoCase(name, ext)) return kind;
    return TCheckKind::None;
}

// The index counts from 0, as in the file, so the first surface reads `surface 0 "head"`. An empty
// name leaves just the number.
std::string CheckPlace(const char* what, int index, const std::string& name) {
    std::string s = std::string(what) + " " + std::to_string(index);
    if (!name.empty()) s += " " + Quoted(name);
    return s;
}

// Resolver_ is made only for a mounted file system, and a null Resolver_ is how the other methods
// know that there is no game to look in. The checker keeps the pointer it is given and reads
// through it later, so the file system must outlive the checker.
TModelChecker::TModelChecker(const TEngineProfile& profile, const TGameFileSystem* files)
    : Profile_(profile), Files_(files) {
    if (Files_ != nullptr && Files_->Mounted()) Resolver_ = std::make_unique<TEngineResolver>(*Files_);
}

// Defined here, where uEngineResolve.h is included, because deleting through the unique_ptr needs
// the complete resolver type.
TModelChecker::~TModelChecker() = default;

std::string TModelChecker::TooLargeText() {
    // The shift by 20 turns bytes into whole megabytes of 1024 * 1024 bytes, rounding down.
    return "the file is larger than " + std::to_string(MaxFileBytes >> 20) + " MB and was not read";
}

// The single gate for findings: a rule without a severity on this profile leaves out as it was. A
// caller that wants to fill in Frame, Tag or Line afterwards must therefore know that its own
// finding was added before it touches out.back(). The rule must be an id from the table, because
// CheckRule treats an unknown one as a programming error.
void TModelChecker::Add(std::vector<TFinding>& out, const char* rule, const TCheckWhere& where,
                        std::string message, int surface, const std::string& surfaceName) const {
    const TCheckSeverity severity = RuleSeverity(CheckRule(rule), Profile_);
    if (severity == TCheckSeverity::None) return;
    TFinding f;
    f.Rule = rule;
    f.Severity = severity;
    f.File = where.File;
    f.Entry = where.Entry;
    f.Surface = surface;
    f.SurfaceName = surfaceName;
    f.Message = std::move(message);
    out.push_back(std::move(f));
}

void TModelChecker::CheckBytes(const TCheckWhere& where, std::span<const std::uint8_t> bytes,
                               std::vector<TFinding>& out) {
    // The game path is preferred because it is the name the engine would ask for; the entry within
    // an archive and then the file on disk stand in when it is empty. Only the extension of the
    // chosen name matters here.
    const std::string& name =
        !where.GamePath.empty() ? where.GamePath : (!where.Entry.empty() ? where.Entry : where.File);
    const TCheckKind kind = CheckKindOf(name);
    if (kind == TCheckKind::None) return;
    // Comes before the format test and before any parsing, so an oversized file costs no more than
    // this comparison and gets one finding.
    if (bytes.size() > MaxFileBytes) {
        Add(out, "reader.refused", where, TooLargeText());
        return;
    }
    // Stops before parsing: once the engine has no loader for the format, findings about the
    // model's details would say nothing about the game.
    if (!EngineReads(Profile_, kind)) {
        Add(out, "model.format-unsupported", where,
            std::string(Profile_.DisplayName) + " has no loader for " + KindName(kind) + " models");
        return;
    }
    // Shared by the parsers below. It returns nothing, which lets a case report a failed load and
    // leave the function in one statement.
    const auto refused = [&](const std::string& reason) {
        Add(out, "reader.refused", where, std::string("not a valid ") + KindName(kind) + ": " + reason);
    };
    switch (kind) {
    case TCheckKind::MD3: {
        TMD3 model;
        if (!model.LoadFromMemory(bytes)) return refused(model.LoadError());
        return CheckMD3(model, false, where, out);
    }
    case TCheckKind::MDC: {
        // An MDC is loaded into the same structure as an MD3, so one check serves both. The flag
        // passed along keeps the differences apart: the loader test, the radius rule and the
        // lookup of a file of the same name.
        TMDC model;
        if (!model.LoadFromMemory(bytes)) return refused(model.LoadError());
        return CheckMD3(model.Model, true, where, out);
    }
    case TCheckKind::MDM: {
        TMDM mesh;
        if (!mesh.LoadFromMemory(bytes)) return refused(mesh.LoadError());
        return CheckMDM(mesh, where, out);
    }
    case TCheckKind::MDX: {
        TMDX animation;
        if (!animation.LoadFromMemory(bytes)) return refused(animation.LoadError());
        return CheckMDX(animation, where, out);
    }
    case TCheckKind::MDS: {
        TMDS model;
        if (!model.LoadFromMemory(bytes)) return refused(model.LoadError());
        return CheckMDS(model, where, out);
    }
    case TCheckKind::Skin:
        return CheckSkin(std::string(bytes.begin(), bytes.end()), where, out);
    case TCheckKind::Shader:
        return CheckShaderScript(std::string(bytes.begin(), bytes.end()), where, out);
    case TCheckKind::None:
        break;
    }
}

void TModelChecker::CheckGamePath(const TCheckWhere& where, std::vector<TFinding>& out) const {
    const int max = Profile_.Limits.MaxQPath;
    // The comparison is "greater than or equal" because the engine's buffer also holds the closing
    // zero: with a limit of 64, a path of 63 characters passes and one of 64 is reported. An empty
    // game path passes, and a limit of 0 turns the test off.
    if (max > 0 && static_cast<int>(where.GamePath.size()) >= max)
        Add(out, "model.name-length", where,
            "the path " + Quoted(where.GamePath) + " has " + std::to_string(where.GamePath.size()) +
                " characters; the engine takes names of at most " + std::to_string(max - 1) + " (MAX_QPATH " +
                std::to_string(max) + ")");
}

// Works from the header's limits to surfaces, frames, tags, names and lookup, and ends with
// CheckSurfaces. A null skinText means that no skin is being checked, which is different from an
// empty one. The counts in the header are not trusted to match the arrays: frames and tags are
// tested against the array sizes before they are read.
void TModelChecker::CheckMD3(const TMD3& model, bool fromMDC, const TCheckWhere& where,
                             std::vector<TFinding>& out, const std::string* skinText) {
    const THeader& h = model.Header;
    CheckGamePath(where, out);
    // CheckBytes has made this test already; it is repeated for a caller that hands over a parsed
    // model directly.
    if (fromMDC && !EngineReads(Profile_, TCheckKind::MDC)) {
        Add(out, "model.format-unsupported", where,
            std::string(Profile_.DisplayName) + " has no loader for MDC models");
        return;
    }
    if (h.NumFrames < 1) Add(out, "md3.frames", where, "the model has no frames: " + RefusalText(Profile_));

    // Gathered once for two later steps, the search for colliding names and CheckSurfaces. Its
    // order is that of the header, so an index into it is also the surface number in the findings.
    std::vector<TEngineSurfaceInput> surfaces;
    for (std::size_t i = 0; i < h.Surfaces.size(); ++i) {
        const TSurface& s = h.Surfaces[i];
        const std::string name = ArrayToName(s.Name);
        const int si = static_cast<int>(i);
        const std::string place = CheckPlace("surface", si, name);
        CheckSurfaceLimits("md3", s.NumVerts, s.NumTriangles, where, si, name, out);
        for (std::size_t k = 0; k < s.Shaders.size(); ++k)
            if (Unterminated(s.Shaders[k].Name))
                Add(out, "shader.name-length", where,
                    place + ": shader " + std::to_string(k) +
                        " fills all 64 bytes of its name; the engine reads it cut to 63 characters",
                    si, name);
        // MD3 positions are 16-bit numbers in units of 1/64, so the ends of the range are -32768 /
        // 64 = -512 and 32767 / 64, just under 512. A vertex sitting exactly there in any frame
        // marks the surface, and it is reported once however many vertices do.
        bool edge = false;
        for (const TMD3Vertex& v : s.Vertices)
            for (std::int16_t c : {v.X, v.Y, v.Z})
                edge = edge || c == 32767 || c == -32768;
        if (edge)
            Add(out, "model.coordinates-range", where,
                place + " has positions at the edge of the MD3's range (512 units from the origin): they "
                        "were probably clamped",
                si, name);
        // Only the first shader of a surface is handed on, and a surface without any gets an empty
        // name, which ReportShader later reports. The closing true says that the engine cuts the
        // level-of-detail suffix from MD3 surface names.
        surfaces.push_back({name, s.Shaders.empty() ? std::string() : ArrayToName(s.Shaders[0].Name), true});
    }

    // Frames: finite numbers, and bounds and radius that hold the vertices. ET 2.60b, ET: Legacy and RTCW
    // replace the radius and bounds of some models (R_LoadMD3): then only the bounds the engine keeps count.
    const bool hackedByName =
        RuleSeverity(CheckRule("frame.radius-hack"), Profile_) != TCheckSeverity::None &&
        (LowerCaseAscii(where.GamePath).find("sherman") != npos ||
         LowerCaseAscii(where.GamePath).find("mg42") != npos);
    if (hackedByName)
        Add(out, "frame.radius-hack", where,
            "the path names \"sherman\" or \"mg42\": the engine gives every frame a radius of 256 and "
            "replaces "
            "its bounds");
    bool radiusHackReported = false;
    // When the path alone triggers the replacement the loop does not run at all, since the stored
    // bounds of every frame are then thrown away by the engine.
    for (std::size_t f = 0; f < h.Frames.size() && !hackedByName; ++f) {
        const TMD3Frame& frame = h.Frames[f];
        const int fi = static_cast<int>(f);
        // Must come before the measurements: with a NaN in the bounds or radius each later
        // comparison would be false and the frame would look fine. The frame is skipped after the
        // finding.
        if (!Finite(frame.BoundsMin) || !Finite(frame.BoundsMax) || !Finite(frame.LocalOrigin) ||
            !std::isfinite(frame.Radius)) {
            Add(out, "model.coordinates-range", where,
                "frame " + std::to_string(f) + " has bounds, origin or radius that are not numbers");
            // Add may have dropped the finding, in which case the last entry belongs to something
            // else or the list is empty. Looking at the rule name keeps the frame number off a
            // finding about another matter.
            if (!out.empty() && out.back().Rule == "model.coordinates-range") out.back().Frame = fi;
            continue;
        }
        // "Hack for Bug using plugin generated model" (R_LoadMD3): a radius of exactly 1 becomes 256.
        if (frame.Radius == 1.0f && !fromMDC &&
            RuleSeverity(CheckRule("frame.radius-hack"), Profile_) != TCheckSeverity::None) {
            // One finding speaks for the whole model, but each frame with a radius of 1 is still
            // skipped below, because the engine does not use its bounds.
            if (!radiusHackReported) {
                Add(out, "frame.radius-hack", where,
                    "frame " + std::to_string(f) +
                        " has a radius of exactly 1: the engine gives it a radius of 256 and replaces its "
                        "bounds");
                out.back().Frame = fi;
                radiusHackReported = true;
            }
            continue;
        }
        // Both are the worst overshoot over all surfaces of this frame and start at 0, so vertices
        // well inside leave them at 0.
        float outside = 0.0f;
        float beyondRadius = 0.0f;
        for (const TSurface& s : h.Surfaces) {
            // The vertices of all frames lie one frame after another. A surface of 100 vertices
            // needs at least 300 entries before frame 2 can be read from offset 200; a shorter
            // array is passed over for this frame.
            if (s.NumVerts <= 0 || s.Vertices.size() < static_cast<std::size_t>(s.NumVerts) * (f + 1))
                continue;
            const TMD3Vertex* v = s.Vertices.data() + f * static_cast<std::size_t>(s.NumVerts);
            for (int k = 0; k < s.NumVerts; ++k) {
                const float p[3] = {v[k].X / 64.0f, v[k].Y / 64.0f, v[k].Z / 64.0f};
                const float lo[3] = {frame.BoundsMin.X, frame.BoundsMin.Y, frame.BoundsMin.Z};
                const float hi[3] = {frame.BoundsMax.X, frame.BoundsMax.Y, frame.BoundsMax.Z};
                const float o[3] = {frame.LocalOrigin.X, frame.LocalOrigin.Y, frame.LocalOrigin.Z};
                float d2 = 0.0f;
                for (int a = 0; a < 3; ++a) {
                    // Positive values are distances past the nearest side: with a lower bound of
                    // -10 and a position of -12.5, lo - p is 2.5. Positions within the box give
                    // negative numbers, which never beat the starting 0.
                    outside = std::max({outside, lo[a] - p[a], p[a] - hi[a]});
                    d2 += (p[a] - o[a]) * (p[a] - o[a]);
                }
                // The radius is measured from the frame's LocalOrigin and not from the model's
                // origin, so d2 is summed from the differences to o.
                beyondRadius = std::max(beyondRadius, std::sqrt(d2) - frame.Radius);
            }
        }
        // Bounds are stored as floats made from the 1/64 positions, and tools round them: a little slack
        // keeps what no culling would show quiet.
        const float slack = 0.1f + 0.005f * std::fabs(frame.Radius);
        if (outside > slack || beyondRadius > slack) {
            std::string what = outside > slack ? "vertices lie up to " + FormatUnits(outside) +
                                                     " units outside the frame's bounds"
                                               : std::string();
            if (beyondRadius > slack)
                what += std::string(what.empty() ? "" : ", ") + "vertices lie up to " +
                        FormatUnits(beyondRadius) + " units beyond the frame's radius";
            Add(out, "frame.bounds", where,
                "frame " + std::to_string(f) + ": " + what +
                    ": the engine culls the model while that part is in view");
            if (!out.empty() && out.back().Rule == "frame.bounds") out.back().Frame = fi;
        }
    }

    // Tags: every frame's axis a rotation, positions finite. One finding per tag.
    const int tags = h.NumTags;
    // Goes tag by tag with the frames inside, although the file stores them the other way round,
    // so that a tag which is wrong in many frames makes one finding with a count.
    for (int t = 0; t < tags; ++t) {
        int badFrame = -1;
        int badCount = 0;
        bool notNumber = false;
        for (int f = 0; f < h.NumFrames; ++f) {
            // Tags are stored frame by frame. With 3 tags, tag 1 of frame 2 is entry 2 * 3 + 1 =
            // 7. An array shorter than the header promises ends the search for this tag.
            const std::size_t at =
                static_cast<std::size_t>(f) * static_cast<std::size_t>(tags) + static_cast<std::size_t>(t);
            if (at >= h.Tags.size()) break;
            const TMD3Tag& tag = h.Tags[at];
            const bool finite = Finite(tag.Origin) && Finite(tag.Axis);
            if (!finite) notNumber = true;
            // Numbers that are not finite count as bad as well, and one such frame decides which
            // rule the tag is reported under below. badFrame keeps the first bad frame of either
            // sort.
            if (!finite || !IsRotation(tag.Axis, true)) {
                if (badFrame < 0) badFrame = f;
                ++badCount;
            }
        }
        // Also protects the line below: a bad frame was found, so the tag array holds at least one
        // complete step for this tag and entry t exists.
        if (badFrame < 0) continue;
        const std::string name = ArrayToName(h.Tags[static_cast<std::size_t>(t)].Name);
        const std::string place = CheckPlace("tag", t, name);
        if (notNumber)
            Add(out, "model.coordinates-range", where, place + " has values that are not numbers");
        else
            Add(out, "tag.axes", where,
                place + ": the axis is not a rotation in " + std::to_string(badCount) + " of " +
                    std::to_string(h.NumFrames) + " frames (first: frame " + std::to_string(badFrame) +
                    "): what is attached to it is drawn sheared or mirrored");
        out.back().Tag = t;
        out.back().TagName = name;
        out.back().Frame = badFrame;
    }

    // Surface names as the engine keeps them: two that become one cannot be told apart by a skin.
    std::unordered_map<std::string, std::size_t> firstOfName;
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const std::string engineName = EngineSurfaceName(surfaces[i].Name, true);
        // The first surface with a name keeps the entry and later ones are reported against it, so
        // three surfaces sharing one engine name give two findings, both naming the first.
        const auto [first, added] = firstOfName.emplace(engineName, i);
        if (added) continue;
        const std::size_t j = first->second;
        Add(out, "surface.name-suffix-collision", where,
            CheckPlace("surface", static_cast<int>(i), surfaces[i].Name) + " and " +
                CheckPlace("surface", static_cast<int>(j), surfaces[j].Name) + " both become " +
                Quoted(engineName) + " in the engine: a skin gives both the same shader",
            static_cast<int>(i), surfaces[i].Name);
    }

    // The engine's model lookup: the other of an MD3 and an MDC of the same name may be the one it loads.
    if (Files_ != nullptr && !where.GamePath.empty() &&
        EndsWithNoCase(where.GamePath, fromMDC ? ".mdc" : ".md3")) {
        TGameFile found;
        // The candidates come in the order in which the profile's engine tries them, so the first
        // one that exists is the file it loads. If that has this file's own extension nothing is
        // wrong; either way the search ends there.
        for (const std::string& c : ModelCandidates(Profile_, where.GamePath)) {
            if (!Files_->Find(c, found)) continue;
            if (!EndsWithNoCase(c, fromMDC ? ".mdc" : ".md3"))
                Add(out, "model.md3-mdc-shadowing", where,
                    Quoted(found.Path) + " (" + Files_->SourceLabel(found) + ") is loaded in place of this " +
                        (fromMDC ? "MDC" : "MD3"));
            break;
        }
    }
    CheckSurfaces(surfaces, where, out, skinText);
}

// Shared by the MD3, MDM and MDS checks; an MDC goes in as "md3". The rule id is put together from
// the format, "mdm" giving "mdm.surface-vertices", so a new format needs rows of both names in the
// rule table. A limit of 0 is not tested, and a count equal to the limit passes.
void TModelChecker::CheckSurfaceLimits(const char* format, std::int64_t verts, std::int64_t triangles,
                                       const TCheckWhere& where, int surface, const std::string& name,
                                       std::vector<TFinding>& out) const {
    const TModelLimits& limits = Profile_.Limits;
    const std::string place = CheckPlace("surface", surface, name);
    const std::string rule = format;
    if (limits.SurfaceMaxVerts > 0 && verts > limits.SurfaceMaxVerts)
        Add(out, (rule + ".surface-vertices").c_str(), where,
            place + " has " + std::to_string(verts) + " vertices, " +
                LimitText(Profile_, limits.SurfaceMaxVerts, "vertices") + ": " + RefusalText(Profile_),
            surface, name);
    else if (rule == "mdm" && limits.MDMMaxVerts > 0 && verts > limits.MDMMaxVerts)
        // ET: Legacy loads more than its LOD buffer holds (tr_animation_mdm.c collapse[MDM_MAX_VERTS]).
        Add(out, "mdm.surface-vertices", where,
            place + " has " + std::to_string(verts) + " vertices, more than the " +
                std::to_string(limits.MDMMaxVerts) + " entries of " + Profile_.DisplayName +
                "'s LOD buffers: the engine writes past them (memory corruption)",
            surface, name);
    if (limits.SurfaceMaxTriangles > 0 && triangles > limits.SurfaceMaxTriangles)
        Add(out, (rule + ".surface-triangles").c_str(), where,
            place + " has " + std::to_string(triangles) + " triangles, " +
                LimitText(Profile_, limits.SurfaceMaxTriangles, "triangles") + ": " + RefusalText(Profile_),
            surface, name);
}

// The checks that MDM and MDS surfaces have in common, made on the fields they share. The format
// goes on to CheckSurfaceLimits to pick the rule ids.
void TModelChecker::CheckSkinnedSurface(const char* format, const TMDMSurfaceFields& s,
                                        const std::vector<std::uint32_t>& collapseMap, bool hasLOD,
                                        const TCheckWhere& where, int surface,
                                        std::vector<TFinding>& out) const {
    const std::string name = ArrayToName(s.Name);
    const std::string place = CheckPlace("surface", surface, name);
    CheckSurfaceLimits(format, s.NumVerts, s.NumTriangles, where, surface, name, out);
    if (Unterminated(s.Shader))
        Add(out, "shader.name-length", where,
            place + ": the shader name fills all 64 bytes; the engine reads it cut to 63 characters", surface,
            name);
    // Skin lines are compared in lower case while the name of such a surface is used as it is
    // stored, so "Body" cannot be matched by the line "body".
    if (name != LowerCaseAscii(name))
        Add(out, "skin.surface-case", where,
            place + " has upper-case letters: no skin line can name it (skins are read in lower case)",
            surface, name);
    // The reduced view (RB_MDM_SurfaceAnim, RB_SurfaceAnim): at least minLod vertices are kept; each dropped
    // vertex j takes the index collapse[collapseMap[j]], which is set only for earlier vertices.
    if (s.MinLOD <= 0 && s.NumVerts > 0)
        Add(out, "lod.minimum", where,
            place + ": the minimum LOD is " + std::to_string(s.MinLOD) +
                ": at a distance the engine keeps no vertex and the surface disappears",
            surface, name);
    if (!hasLOD) return;
    // The map may be shorter or longer than the vertex count; only the part that both cover is
    // read.
    const std::size_t n = std::min<std::size_t>(collapseMap.size(), s.NumVerts);
    // Starts at 1 because vertex 0 has no earlier vertex to go to. The map 0, 0, 1, 3 fails at
    // vertex 3, which points to itself, and the first such entry is all that is reported.
    for (std::size_t j = 1; j < n; ++j)
        if (collapseMap[j] >= j) {
            Add(out, "lod.collapse-map", where,
                place + ": vertex " + std::to_string(j) + " collapses to vertex " +
                    std::to_string(collapseMap[j]) +
                    ", not an earlier one: the reduced surface draws wrong triangles",
                surface, name);
            return;
        }
}

// Checks the surfaces and their weights first, then the tags, and ends in CheckSurfaces for names
// and shaders. The surfaces are handed on with false, because the engine keeps an MDM's surface
// names uncut.
void TModelChecker::CheckMDM(const TMDM& mesh, const TCheckWhere& where, std::vector<TFinding>& out,
                             const std::string* skinText) {
    CheckGamePath(where, out);
    std::vector<TEngineSurfaceInput> surfaces;
    for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
        const TMDMSurface& s = mesh.Surfaces[i];
        const std::string name = ArrayToName(s.Name);
        const int si = static_cast<int>(i);
        CheckSkinnedSurface("mdm", s, s.CollapseMap, mesh.HasLOD(), where, si, out);
        CheckWeights(s, where, si, name, out);
        surfaces.push_back({name, ArrayToName(s.Shader), false});
    }
    for (std::size_t i = 0; i < mesh.Tags.size(); ++i) {
        const TMDMTag& tag = mesh.Tags[i];
        const std::string name = ArrayToName(tag.Name);
        const int maxBones = Profile_.Limits.MDXMaxBones;
        // The number is widened to 64 bits so that one test serves signed and unsigned fields: -1
        // stays negative, and a huge unsigned value stays huge instead of turning negative. A bone
        // limit of 0 switches the test off.
        const auto badBone = [&](std::int64_t b) { return maxBones > 0 && (b < 0 || b >= maxBones); };
        bool badRef = badBone(tag.BoneIndex);
        for (std::uint32_t b : tag.BoneRefs)
            badRef = badRef || badBone(b);
        if (badRef) {
            Add(out, "mdm.bone-references", where,
                CheckPlace("tag", static_cast<int>(i), name) +
                    " refers to a bone number outside the engine's " + std::to_string(maxBones) +
                    " bones (memory corruption)");
            out.back().Tag = static_cast<int>(i);
            out.back().TagName = name;
        }
        // Rows must also have a length within 0.01 of 1 here, hence the false. A tag may get this
        // finding in addition to the one about its bones, as they are separate faults.
        if (Finite(tag.Axis) && Finite(tag.Offset) && IsRotation(tag.Axis, false)) continue;
        Add(out, "tag.axes", where,
            CheckPlace("tag", static_cast<int>(i), name) +
                ": the axis is not a rotation: what is attached to it is drawn sheared or scaled");
        out.back().Tag = static_cast<int>(i);
        out.back().TagName = name;
    }
    CheckSurfaces(surfaces, where, out, skinText);
}

// Reads all vertices but keeps just the first of each fault, so a surface gives at most one
// finding on bones and one on weights.
void TModelChecker::CheckWeights(const TMDMSurface& s, const TCheckWhere& where, int surface,
                                 const std::string& name, std::vector<TFinding>& out) const {
    // RB_MDM_SurfaceAnim (ET tr_animation_mdm.c): a vertex's weights are summed as they are, its normal
    // takes the first weight's bone; bone numbers index the 128-entry arrays unchecked.
    const int maxBones = Profile_.Limits.MDXMaxBones;
    const auto badBone = [&](std::int64_t b) { return maxBones > 0 && (b < 0 || b >= maxBones); };
    // -1 stands for "not found", so vertex 0 can be recorded like any other.
    std::int64_t unweighted = -1, badSum = -1, badBoneAt = -1;
    float sum = 0.0f;
    for (std::size_t v = 0; v < s.Vertices.size(); ++v) {
        const TMDMVertex& vertex = s.Vertices[v];
        if (vertex.Weights.empty() && unweighted < 0) unweighted = static_cast<std::int64_t>(v);
        float total = 0.0f;
        for (const TMDMWeight& w : vertex.Weights) {
            total += w.Weight;
            if (badBone(w.BoneIndex) && badBoneAt < 0) badBoneAt = static_cast<std::int64_t>(v);
        }
        // The negated comparison also catches a NaN total. A sum of 0.995 passes and 0.9 is
        // reported. Vertices without weights are left to the separate case above, or their total
        // of 0 would count as a bad sum.
        if (!vertex.Weights.empty() && !(std::fabs(total - 1.0f) <= 0.01f) && badSum < 0) {
            badSum = static_cast<std::int64_t>(v);
            sum = total;
        }
    }
    // The surface's own bone list is tested too, since it can hold a bad number that no weight
    // uses. The 0 stored here is only a mark that something was found; the message names no
    // vertex.
    for (std::uint32_t b : s.BoneRefs)
        if (badBone(b) && badBoneAt < 0) badBoneAt = 0;
    const std::string place = CheckPlace("surface", surface, name);
    if (badBoneAt >= 0)
        Add(out, "mdm.bone-references", where,
            place + " refers to a bone number outside the engine's " + std::to_string(maxBones) +
                " bones (memory corruption)",
            surface, name);
    // A missing weight is reported in place of a bad sum when a surface has both, so the sum shows
    // up only once that is mended.
    if (unweighted >= 0)
        Add(out, "mdm.weights", where,
            place + ": vertex " + std::to_string(unweighted) +
                " has no weight: the engine reads the next vertex's data as its bone",
            surface, name);
    else if (badSum >= 0)
        Add(out, "mdm.weights", where,
            place + ": the weights of vertex " + std::to_string(badSum) + " add up to " + FormatUnits(sum) +
                ", not 1: the vertex is drawn scaled toward or away from the origin",
            surface, name);
}

// An animation file has no surfaces or shaders, so no skin or picture check follows. Of its frames
// only the first with broken numbers is reported, and the loop stops there.
void TModelChecker::CheckMDX(const TMDX& animation, const TCheckWhere& where, std::vector<TFinding>& out) {
    CheckGamePath(where, out);
    const int max = Profile_.Limits.MDXMaxBones;
    if (max > 0 && animation.Bones.size() > static_cast<std::size_t>(max))
        Add(out, "mdx.bones", where,
            "the animation has " + std::to_string(animation.Bones.size()) + " bones, more than the " +
                std::to_string(max) +
                " of the engine's bone arrays: it writes past them (memory corruption)");
    if (animation.Frames.empty())
        Add(out, "mdx.frames", where,
            "the animation has no frames: every frame the game asks for is read past "
            "its data");
    for (std::size_t f = 0; f < animation.Frames.size(); ++f) {
        const TMDXFrame& frame = animation.Frames[f];
        if (Finite(frame.BoundsMin) && Finite(frame.BoundsMax) && Finite(frame.LocalOrigin) &&
            std::isfinite(frame.Radius))
            continue;
        Add(out, "model.coordinates-range", where,
            "frame " + std::to_string(f) + " has bounds, origin or radius that are not numbers");
        out.back().Frame = static_cast<int>(f);
        break;
    }
}

void TModelChecker::CheckMDS(const TMDS& model, const TCheckWhere& where, std::vector<TFinding>& out,
                             const std::string* skinText) {
    CheckGamePath(where, out);
    const TModelLimits& limits = Profile_.Limits;
    if (limits.MDSMaxBones > 0 && model.Bones.size() > static_cast<std::size_t>(limits.MDSMaxBones))
        Add(out, "mds.bones", where,
            "the model has " + std::to_string(model.Bones.size()) + " bones, more than the " +
                std::to_string(limits.MDSMaxBones) +
                " of the engine's bone arrays: it writes past them (memory corruption)");
    std::vector<TEngineSurfaceInput> surfaces;
    for (std::size_t i = 0; i < model.Surfaces.size(); ++i) {
        const TMDSSurface& s = model.Surfaces[i];
        const std::string name = ArrayToName(s.Name);
        const int si = static_cast<int>(i);
        // Passes true where the MDM check asks the mesh, so the collapse map of an MDS surface is
        // always looked at.
        CheckSkinnedSurface("mds", s, s.CollapseMap, true, where, si, out);
        surfaces.push_back({name, ArrayToName(s.Shader), false});
    }
    CheckSurfaces(surfaces, where, out, skinText);
}

void TModelChecker::CheckSurfaces(const std::vector<TEngineSurfaceInput>& inputs, const TCheckWhere& where,
                                  std::vector<TFinding>& out, const std::string* skinText) {
    // What the engine would draw cannot be known without the game's files, so the checks of names
    // against the skin are left out here as well.
    if (!Resolver_) return;
    std::vector<std::string> warnings;
    std::vector<TEngineSkinLine> lines;
    if (skinText != nullptr) {
        lines = Resolver_->ParseSkin(*skinText, warnings);
        // Lines that name no surface.
        std::unordered_set<std::string> names;
        for (const TEngineSurfaceInput& s : inputs)
            names.insert(EngineSurfaceName(s.Name, s.LodSuffixCut));
        // Filled on the first unknown name, because finding the lines means reading the whole skin
        // text again and most skins may not need it.
        std::unordered_map<std::string, int> lineOf;
        for (const TEngineSkinLine& line : lines) {
            if (names.count(line.Surface) != 0) continue;
            Add(out, "skin.unknown-surface", where,
                "the skin names " + Quoted(line.Surface) + ", which the model has no surface of");
            if (lineOf.empty()) lineOf = SkinLines(*skinText);
            if (!out.empty() && out.back().Rule == "skin.unknown-surface") {
                const auto at = lineOf.find(line.Surface);
                out.back().Line = at == lineOf.end() ? 0 : at->second;
            }
        }
    }
    // The second argument tells a model without a skin from one whose skin is empty: with an empty
    // skin no surface is named, and each is reported below. The answers must come back in the
    // order of the inputs, because the loop uses the same index for both.
    const std::vector<TEngineSurface> answers = Resolver_->Resolve(inputs, skinText != nullptr, lines);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const TEngineSurface& a = answers[i];
        const int si = static_cast<int>(i);
        const std::string place = CheckPlace("surface", si, a.Name);
        if (skinText != nullptr && !a.FromSkin) {
            Add(out, "skin.unnamed-surface", where,
                place + ": the skin has no line for " +
                    Quoted(EngineSurfaceName(a.Name, inputs[i].LodSuffixCut)) +
                    ": the engine draws it with its default shader",
                si, a.Name);
            // Without a line in the skin there is no shader to follow up, and the missing line
            // already explains what is drawn.
            continue;
        }
        // A player mesh names no shader of its own: the game always draws it with a skin.
        if (a.Shader.empty() && !inputs[i].LodSuffixCut && skinText == nullptr) continue;
        ReportShader(a, a.Shader, where, si, a.Name, out);
    }
}

// Turns the resolver's answer for one shader into findings. Without a definition the name is
// treated as a picture; with one, the picture of each stage is checked and a parse failure is
// reported. Callers use it only when there is a resolver. A surface of -1 means that there is no
// surface number: the message then opens with the quoted name from the skin, or with nothing for a
// shader script.
void TModelChecker::ReportShader(const TEngineSurface& a, const std::string& shader, const TCheckWhere& where,
                                 int surface, const std::string& surfaceName, std::vector<TFinding>& out) {
    const std::string place = surface >= 0           ? CheckPlace("surface", surface, surfaceName) + ": "
                              : !surfaceName.empty() ? Quoted(surfaceName) + ": "
                                                     : std::string();
    if (shader.empty()) {
        Add(out, "shader.not-found", where, place + "no shader is named: the engine draws its default shader",
            surface, surfaceName);
        return;
    }
    // For "models/v1.2/body" the first dot is at 9 and a slash follows it. If the profile's engine
    // cuts the name at that dot, it looks for "models/v1". In "models/body.tga" no slash comes
    // after the dot, so that is an ordinary extension.
    const std::size_t dot = shader.find('.');
    if (dot != npos && shader.find_first_of("/\\", dot) != npos &&
        EngineStripExtension(Profile_, shader).size() == dot)
        Add(out, "path.dot-in-directory", where,
            place + "shader " + Quoted(shader) + " has a dot in a folder name: the engine looks up " +
                Quoted(shader.substr(0, dot)),
            surface, surfaceName);
    if (!a.HasDefinition) {
        // Not drawn as the default shader means that the resolver found a picture of that name.
        // The picture is still checked, since its TGA header may be one the engine cannot load.
        if (!a.DefaultShader) {
            CheckPicture(shader, shader, where, surface, surfaceName, out);
            return;
        }
        // A picture that is there but unusable is the more helpful answer, so its own rule is
        // reported. When the picture is simply missing the finding is about the shader, as neither
        // a script nor a file goes by that name.
        const TPictureProblem& problem = PictureProblem(shader);
        if (problem.Rule != nullptr && std::strcmp(problem.Rule, "texture.not-found") != 0)
            Add(out, problem.Rule, where,
                place + "shader " + Quoted(shader) + " has no definition and its picture " + problem.Text,
                surface, surfaceName);
        else
            Add(out, "shader.not-found", where,
                place + "shader " + Quoted(shader) +
                    " is neither defined in a shader script nor a picture: the engine draws its default "
                    "shader",
                surface, surfaceName);
        return;
    }
    bool pictureFailed = false;
    for (const TEngineStage& stage : a.Stages) {
        // Built-in images have no file to look for, and videomap names a film and not a picture.
        if (stage.Builtin || LowerCaseAscii(stage.Keyword) == "videomap") continue;
        CheckPicture(stage.Texture, shader, where, surface, surfaceName, out);
        // Remembers whether a missing picture already accounts for the default shader, so that the
        // definition is not blamed for a parse error as well.
        pictureFailed = pictureFailed || !stage.Found.Found;
    }
    if (a.DefaultShader && !pictureFailed)
        Add(out, "shader.invalid", where,
            place + "the definition of " + Quoted(shader) + " cannot be parsed (" + a.Note +
                "): the engine draws its default shader",
            surface, surfaceName);
}

void TModelChecker::CheckPicture(const std::string& name, const std::string& shader, const TCheckWhere& where,
                                 int surface, const std::string& surfaceName, std::vector<TFinding>& out) {
    // An empty Rule is the stored answer for a picture without a problem. The problem text is a
    // continuation that starts in lower case, so that it reads on after the picture's name.
    const TPictureProblem& problem = PictureProblem(name);
    if (problem.Rule == nullptr) return;
    const std::string place = surface >= 0           ? CheckPlace("surface", surface, surfaceName) + ": "
                              : !surfaceName.empty() ? Quoted(surfaceName) + ": "
                                                     : std::string();
    Add(out, problem.Rule, where,
        place + "shader " + Quoted(shader) + ": picture " + Quoted(name) + " " + problem.Text, surface,
        surfaceName);
}

// Looks a picture up once per name and keeps the answer, good or bad, for the life of the checker,
// so a texture shared by many surfaces is read a single time. The key is in lower case, and files
// that change afterwards are not noticed. It uses Resolver_ and Files_ without a test, so it must
// be called only when the game is mounted.
const TModelChecker::TPictureProblem& TModelChecker::PictureProblem(const std::string& name) {
    const std::string key = LowerCaseAscii(name);
    if (const auto it = PictureProblems_.find(key); it != PictureProblems_.end()) return it->second;
    TPictureProblem problem;
    TGameFile file;
    const TEngineFileRef ref = Resolver_->FindPicture(name);
    if (ref.Found) {
        // Only a TGA is opened, because its header decides whether the engine takes it. Other
        // kinds count as good once they are found.
        if (EndsWithNoCase(ref.Path, ".tga") && Files_->Find(ref.Path, file)) {
            std::vector<std::uint8_t> bytes;
            std::string error;
            if (!Files_->ReadFile(file, bytes, error)) {
                problem = {"texture.format-unsupported",
                           "cannot be read (" + error + "): the engine draws its default shader"};
            } else if (const std::string tga = TGAProblem(Profile_, bytes); !tga.empty()) {
                problem = {"texture.tga-unsupported", "(" + ref.Path + ") is " + tga +
                                                          (Profile_.Id == TEngineProfileId::ETLegacy
                                                               ? ": the engine fails to load it"
                                                               : ": the engine stops the map (ERR_DROP)")};
            }
        }
    } else {
        // Not found by the engine's rules: the same name in a kind the engine does not read?
        const std::string stem = ChangeFileExt(name, "");
        problem = {"texture.not-found", "not found in the game: the engine draws its default shader"};
        // Starts from the answer "not found" and replaces it if the name exists with another
        // extension. For a name with just a .png beside it, in a profile that reads .tga and .jpg,
        // the message names the .png. The first hit in the list's order is the one named.
        for (const char* ext : OtherPictureExtensions)
            if (Files_->Find(stem + ext, file)) {
                problem = {"texture.format-unsupported",
                           "is in the game only as " + Quoted(file.Path) + ", and " + Profile_.DisplayName +
                               " reads " + Extensions(Profile_) +
                               " pictures by that name: the engine draws its default shader"};
                break;
            }
    }
    return PictureProblems_.emplace(key, std::move(problem)).first->second;
}

// False means that no model was found or that the one found could not be read; CheckSkin then
// falls back to checking the skin line by line.
bool TModelChecker::ReadSkinModel(const TCheckWhere& skin, std::vector<TEngineSurfaceInput>& surfaces) const {
    // "models/players/x/head_default.skin" belongs to "head" beside it: the name cut at each "_" from the
    // last, then whole, tried as each kind of model the engine reads.
    if (Files_ == nullptr || skin.GamePath.empty()) return false;
    const std::string stem = ChangeFileExt(skin.GamePath, "");
    // Underscores in folder names must not be cut, so the cuts stay right of the last slash. An
    // underscore that opens the file name is not used either, as nothing would be left of the
    // name.
    const std::size_t nameStart = stem.rfind('/') == npos ? 0 : stem.rfind('/') + 1;
    std::vector<std::string> stems;
    // For "body_blue_1" this gives "body_blue" and then "body"; the whole name is added last. The
    // longest cut goes first, so a model with the more exact name wins.
    for (std::size_t cut = stem.rfind('_'); cut != npos && cut > nameStart; cut = stem.rfind('_', cut - 1))
        stems.push_back(stem.substr(0, cut));
    stems.push_back(stem);
    for (const std::string& s : stems)
        for (const char* ext : {".md3", ".mdm", ".mds"}) {
            TGameFile file;
            const bool md3 = std::strcmp(ext, ".md3") == 0;
            if (!(md3 ? Files_->FindModel(s + ext, file) : Files_->Find(s + ext, file))) continue;
            std::vector<std::uint8_t> bytes;
            std::vector<bool> records;
            TModelKind kind = mkNone;
            std::string error;
            // The first file that exists decides: if it cannot be read or parsed, no later stem or
            // extension is tried.
            return Files_->ReadFile(file, bytes, error, MaxFileBytes) &&
                   ReadEngineSurfaces(bytes, surfaces, records, kind, error);
        }
    return false;
}

// Tests the number of lines against the engine's tables first, which needs no game, and then the
// names and shaders, which do. If the model that the skin belongs to is found, CheckSurfaces
// compares the two; otherwise each line's shader is looked up on its own.
void TModelChecker::CheckSkin(const std::string& text, const TCheckWhere& where, std::vector<TFinding>& out) {
    CheckGamePath(where, out);
    // The skin is read by the profile's rules even without a game: a resolver over a file system of no
    // files.
    TGameFileSystem none;
    std::unique_ptr<TEngineResolver> own;
    const TEngineResolver* resolver = Resolver_.get();
    if (resolver == nullptr) {
        none.MountEmpty(Profile_);
        own = std::make_unique<TEngineResolver>(none);
        resolver = own.get();
    }
    std::vector<std::string> warnings;
    std::size_t models = 0;
    const std::vector<TEngineSkinLine> lines = resolver->ParseSkin(text, warnings, &models);
    const TSkinLimits limits = SkinLimitsOf(Profile_);
    if (limits.MaxSurfaces > 0 && lines.size() > limits.MaxSurfaces)
        Add(out, "skin.surfaces", where,
            "the skin has " +
                std::string(lines.size() >= TEngineResolver::MaxSkinSurfaces ? "at least " : "") +
                std::to_string(lines.size()) + " surface lines, more than the " +
                std::to_string(limits.MaxSurfaces) + " " + Profile_.DisplayName +
                " holds: " + limits.SurfacesConsequence);
    if (limits.MaxPartModels > 0 && models > limits.MaxPartModels)
        Add(out, "skin.md3-parts", where,
            "the skin has " + std::to_string(models) + " attached-model (md3_) lines, more than the " +
                std::to_string(limits.MaxPartModels) + " " + Profile_.DisplayName +
                " holds: " + limits.PartsConsequence);
    if (!Resolver_) return;
    std::vector<TEngineSurfaceInput> surfaces;
    if (ReadSkinModel(where, surfaces)) {
        CheckSurfaces(surfaces, where, out, &text);
        return;
    }
    // No model beside it: each line's shader as the engine finds it.
    std::unordered_map<std::string, int> lineOf;
    for (const TEngineSkinLine& line : lines) {
        TEngineSurface answer;
        Resolver_->ResolveShader(line.Shader, answer);
        // ReportShader may add no finding, one or several. Remembering the size lets the line
        // number be filled in for exactly the new ones.
        const std::size_t before = out.size();
        ReportShader(answer, line.Shader, where, -1, line.Surface, out);
        if (before == out.size()) continue;
        if (lineOf.empty()) lineOf = SkinLines(text);
        const auto at = lineOf.find(line.Surface);
        for (std::size_t k = before; k < out.size(); ++k)
            out[k].Line = at == lineOf.end() ? 0 : at->second;
    }
}

namespace {

// The definitions of a shader script as the engine's parser meets them: a name, then a brace block.
struct TScriptDefinition {
    std::string Name;
    int Line = 0;
};

// Reads just enough of the script to list its names and lines; what stands in the blocks is
// skipped. At most limit definitions are returned, which bounds the work CheckShaderScript does on
// a huge script.
std::vector<TScriptDefinition> ScriptDefinitions(const std::string& text, std::size_t limit) {
    std::vector<TScriptDefinition> defs;
    std::size_t p = 0;
    int line = 1;
    const std::size_t n = text.size();
    // The next token (a word, a quoted string or a brace), skipping spaces and comments.
    const auto next = [&](std::string& token, int& at) {
        token.clear();
        for (;;) {
            while (p < n && static_cast<unsigned char>(text[p]) <= ' ') {
                if (text[p] == '\n') ++line;
                ++p;
            }
            if (p + 1 < n && text[p] == '/' && text[p + 1] == '/') {
                while (p < n && text[p] != '\n')
                    ++p;
                continue;
            }
            if (p + 1 < n && text[p] == '/' && text[p + 1] == '*') {
                p += 2;
                // Newlines inside a block comment are counted, or the lines of all later
                // definitions would be too low. A comment that is never closed runs to the end of
                // the text, and the min keeps p from passing it.
                while (p < n && !(text[p] == '*' && p + 1 < n && text[p + 1] == '/')) {
                    if (text[p] == '\n') ++line;
                    ++p;
                }
                p = std::min(n, p + 2);
                continue;
            }
            break;
        }
        if (p >= n) return false;
        // Taken after blanks and comments have been skipped, so it is the line the token itself
        // starts on.
        at = line;
        if (text[p] == '"') {
            ++p;
            while (p < n && text[p] != '"') {
                if (text[p] == '\n') ++line;
                token += text[p++];
            }
            if (p < n) ++p;
            return true;
        }
        // A brace ends a word and is a token of its own even without blanks around it:
        // "textures/a{" gives "textures/a" and then "{".
        while (p<n&& static_cast<unsigned char>(text[p])> ' ') {
            token += text[p++];
            if (token == "{" || token == "}") break;
            if (p < n && (text[p] == '{' || text[p] == '}')) break;
        }
        return true;
    };
    std::string token;
    int at = 0;
    while (defs.size() < limit && next(token, at)) {
        if (token == "{" || token == "}") continue; // stray brace: the engine's parse skips it likewise
        TScriptDefinition def{token, at};
        std::string brace;
        int braceLine = 0;
        if (!next(brace, braceLine)) break;
        // Both tokens are dropped when no brace follows the name, and the search goes on with the
        // token after them.
        if (brace != "{") continue;
        // Stored before its block is skipped, so a definition whose closing brace is missing is
        // still listed.
        defs.push_back(std::move(def));
        int depth = 1;
        // Stages are blocks within the block, so the depth is counted: it goes 1, 2, 1 for a
        // single stage and reaches 0 at the brace that ends the definition.
        while (depth > 0 && next(token, at))
            depth += token == "{" ? 1 : token == "}" ? -1 : 0;
    }
    return defs;
}

} // namespace

// Asks the resolver for each name the script defines and judges the engine's own answer. If that
// answer comes from another file this definition is not used, and its stages are not checked.
// Without a game nothing can be compared, so the check ends at once.
void TModelChecker::CheckShaderScript(const std::string& text, const TCheckWhere& where,
                                      std::vector<TFinding>& out) {
    if (!Resolver_) return;
    for (const TScriptDefinition& def : ScriptDefinitions(text, MaxScriptDefinitions)) {
        TEngineSurface answer;
        Resolver_->ResolveShader(def.Name, answer);
        const std::size_t before = out.size();
        // The paths are compared without regard to case. With an empty game path there is nothing
        // to compare with, so the shader is reported as the engine finds it.
        if (answer.HasDefinition && !where.GamePath.empty() &&
            !SameTextAscii(answer.Definition.Path, where.GamePath)) {
            Add(out, "shader.shadowed", where,
                "shader " + Quoted(def.Name) + ": the engine uses its definition in " +
                    Quoted(answer.Definition.Path) + " (" + answer.Definition.Source +
                    ") instead of this one");
        } else {
            ReportShader(answer, def.Name, where, -1, {}, out);
        }
        // Findings made by ReportShader know nothing of the script, so the line of the definition
        // is put on whatever was added for this name.
        for (std::size_t k = before; k < out.size(); ++k)
            out[k].Line = def.Line;
    }
}

} // namespace tarvel
