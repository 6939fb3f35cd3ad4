/*
 * Holds the fixed table of check rules and the lookups on it. Each row joins an id with texts on
 * the problem, the test and the effect in the engine, a source reference, and four severities, one
 * per engine. Code that makes a finding names a rule by its id, gets the row from CheckRule and
 * passes it with an engine profile to RuleSeverity, which picks the column. The rows are constant,
 * so the lookups share no changing state and need no call order.
 */
#include "check/uCheckRules.h"

#include <cassert>
#include <cstdlib>

#include "io/FileExists.h"

namespace tarvel {

namespace {

// One-letter names keep the four severities of a row readable as a small grid. The columns stand
// in the order ET 2.60b, ET: Legacy, ioquake3, RTCW, as the rows with differing values show. N
// marks an engine that the rule does not concern: the mdm and mdx rows end in N, N because their
// effects are described for the two ET engines only.
constexpr TCheckSeverity N = TCheckSeverity::None;
// For something the engine does on its own that the modder may want to know. Only
// frame.radius-hack uses it, where three engines replace the frame's radius and bounds; ioquake3
// has N there.
constexpr TCheckSeverity I = TCheckSeverity::Info;
// For effects such as a default shader, a skin line never used or parts that vanish: the model
// still loads, but does not look as intended. One rule may be W for one engine and E for another,
// when the first copes with the excess and the second does not.
constexpr TCheckSeverity W = TCheckSeverity::Warning;
// For a file that is refused, a map that stops or memory that gets overwritten. In skin.surfaces,
// {E, W, W, E} says that ET 2.60b and RTCW write past their 32-entry table, while ET: Legacy and
// ioquake3 just leave out the lines beyond 256.
constexpr TCheckSeverity E = TCheckSeverity::Error;

// Paths below are inside the engines' repositories (the releases of uEngineProfiles): id-Software/Enemy-
// Territory (ET 2.60b), etlegacy/etlegacy (ET: Legacy, default renderer src/renderer), ioquake/ioq3
// (renderergl1), id-Software/RTCW-MP.
const TCheckRule Rules[] = {
    {"file.missing", "The file does not exist", "the path given", "nothing is checked", "", {E, E, E, E}},
    {"reader.refused",
     "The file is not a valid model",
     "the model readers' checks",
     "the engine's loader refuses or misreads the file",
     "",
     {E, E, E, E}},
    {"model.format-unsupported",
     "The engine has no loader for this kind of model",
     "the model's kind against the engine's loaders",
     "RE_RegisterModel finds no loader: the model is not drawn",
     "ioq3 code/renderergl1/tr_model.c RE_RegisterModel (MD3, MDR, IQM only); RTCW-MP "
     "src/renderer/tr_model.c "
     "RE_RegisterModel (MDC, MD3, MDS)",
     {E, E, E, E}},
    {"model.name-length",
     "A path is too long for the engine",
     "strlen(name) >= MAX_QPATH (64)",
     "RE_RegisterModel refuses the name (\"Model name exceeds MAX_QPATH\"); RE_RegisterSkin and R_FindShader "
     "refuse or cut theirs",
     "tr_model.c RE_RegisterModel, tr_image.c RE_RegisterSkin, tr_shader.c R_FindShader (all four engines)",
     {E, E, E, E}},
    {"shader.name-length",
     "A shader name fills its whole field",
     "a 64-byte shader name field without NUL",
     "the engine reads the name cut to 63 characters (Q_strncpyz) and looks up another shader",
     "tr_model.c R_LoadMD3 / R_LoadMDM (Q_strncpyz into shader names)",
     {W, W, W, W}},
    {"md3.surface-vertices",
     "An MD3 or MDC surface has more vertices than the renderer draws",
     "numVerts > SHADER_MAX_VERTEXES (ioquake3: >=) in the loader; numVerts >= SHADER_MAX_VERTEXES when "
     "drawn",
     "ioquake3 leaves the model out with a warning; ET 2.60b, ET: Legacy and RTCW stop the map (ERR_DROP), "
     "at the load or at the first draw",
     "tr_model.c R_LoadMD3, R_LoadMDC; tr_surface.c RB_CheckOverflow (all four engines); SHADER_MAX_VERTEXES "
     "in qfiles.h",
     {E, E, E, E}},
    {"md3.surface-triangles",
     "An MD3 or MDC surface has more triangles than the renderer draws",
     "numTriangles * 3 > SHADER_MAX_INDEXES (ioquake3: >=) in the loader; indexes >= SHADER_MAX_INDEXES when "
     "drawn",
     "ioquake3 leaves the model out with a warning; ET 2.60b, ET: Legacy and RTCW stop the map (ERR_DROP), "
     "at the load or at the first draw",
     "tr_model.c R_LoadMD3, R_LoadMDC; tr_surface.c RB_CheckOverflow (all four engines); SHADER_MAX_INDEXES "
     "in qfiles.h",
     {E, E, E, E}},
    {"md3.frames",
     "An MD3 has no frames",
     "numFrames < 1",
     "the engine leaves the model out",
     "tr_model.c R_LoadMD3 (\"has no frames\")",
     {E, E, E, E}},
    {"mdm.surface-vertices",
     "An MDM surface has more vertices than the engine takes",
     "numVerts >= SHADER_MAX_VERTEXES (the loader and the first draw); numVerts > MDM_MAX_VERTS (6000, the "
     "LOD buffer)",
     "ET 2.60b stops the map (ERR_DROP); ET: Legacy overruns its 6000-entry collapse buffers (memory "
     "corruption) and stops the map above 10000",
     "src/renderer/tr_model.c R_LoadMDM; src/renderer/tr_animation_mdm.c RB_MDM_SurfaceAnim (static "
     "collapse[MDM_MAX_VERTS], RB_CheckOverflow)",
     {E, E, N, N}},
    {"mdm.surface-triangles",
     "An MDM surface has more triangles than the engine takes",
     "numTriangles * 3 >= SHADER_MAX_INDEXES (the loader and the first draw)",
     "the engine stops the map (ERR_DROP)",
     "src/renderer/tr_model.c R_LoadMDM; tr_surface.c RB_CheckOverflow",
     {E, E, N, N}},
    {"mds.surface-vertices",
     "An MDS surface has more vertices than the engine takes",
     "numVerts >= SHADER_MAX_VERTEXES (the loader and the first draw)",
     "the engine stops the map (ERR_DROP)",
     "src/renderer/tr_model.c R_LoadMDS; tr_surface.c RB_CheckOverflow",
     {E, E, N, E}},
    {"mds.surface-triangles",
     "An MDS surface has more triangles than the engine takes",
     "numTriangles * 3 >= SHADER_MAX_INDEXES (the loader and the first draw)",
     "the engine stops the map (ERR_DROP)",
     "src/renderer/tr_model.c R_LoadMDS; tr_surface.c RB_CheckOverflow",
     {E, E, N, E}},
    {"mdx.bones",
     "An MDX has more bones than the engine's arrays hold",
     "numBones > MDX_MAX_BONES (128)",
     "the animation code writes past its 128-entry bone arrays (memory corruption)",
     "src/renderer/tr_animation_mdm.c R_CalcBones (static bones[MDX_MAX_BONES], memset/memcpy by numBones); "
     "tr_model.c R_LoadMDX (no check)",
     {E, E, N, N}},
    {"mdx.frames",
     "An MDX has no frames",
     "numFrames < 1 (R_LoadMDX checks only the version)",
     "every frame the game asks for is read past the file's data",
     "src/renderer/tr_animation_mdm.c R_CalcBones",
     {E, E, N, N}},
    {"mdm.bone-references",
     "A bone number the engine's bone arrays cannot hold",
     "a weight's, a surface's or a tag's bone number < 0 or >= MDX_MAX_BONES (128)",
     "the engine reads and writes its 128-entry bone arrays out of bounds (memory corruption)",
     "src/renderer/tr_animation_mdm.c R_CalcBone (no range check), RB_MDM_SurfaceAnim, R_MDM_GetBoneTag",
     {E, E, N, N}},
    {"mdm.weights",
     "A vertex without weights, or weights that do not add up to one",
     "numWeights == 0; the sum of the weights against 1",
     "no weight: the engine reads the next vertex's data as its bone (garbage, possibly out of bounds); a "
     "sum other than one scales the vertex toward or away from the origin",
     "src/renderer/tr_animation_mdm.c RB_MDM_SurfaceAnim",
     {E, E, N, N}},
    {"mds.bones",
     "An MDS has more bones than the engine's arrays hold",
     "numBones > MDS_MAX_BONES (128)",
     "the animation code writes past its 128-entry bone arrays (memory corruption)",
     "src/renderer/tr_animation_mds.c (RTCW tr_animation.c) R_CalcBones (static bones[MDS_MAX_BONES]); "
     "tr_model.c R_LoadMDS (no check)",
     {E, E, N, E}},
    {"lod.collapse-map",
     "A collapse map entry does not point to an earlier vertex",
     "collapseMap[j] >= j for a vertex j the reduced view drops",
     "the reduced surface takes an index the engine never set: wrong or broken triangles at a distance",
     "src/renderer/tr_animation_mdm.c RB_MDM_SurfaceAnim, tr_animation_mds.c RB_SurfaceAnim (collapse[j] = "
     "collapse[collapseMap[j]])",
     {W, W, N, W}},
    {"lod.minimum",
     "A surface's minimum LOD lets it vanish",
     "minLod <= 0 (the fewest vertices kept)",
     "at a distance the engine keeps no vertex of the surface: it disappears",
     "src/renderer/tr_animation_mdm.c RB_MDM_SurfaceAnim (render_count raised to minLod), tr_animation_mds.c",
     {W, W, N, W}},
    {"model.coordinates-range",
     "Coordinates the engine cannot use",
     "a position, bound, radius or tag value that is not a finite number, or an MD3 position at the edge of "
     "its 16-bit range",
     "not a number: the model is culled or drawn broken; at the edge: the position was probably clamped",
     "qfiles.h md3XyzNormal_t (short xyz, MD3_XYZ_SCALE)",
     {W, W, W, W}},
    {"frame.radius-hack",
     "The engine replaces this model's frame radius and bounds",
     "a frame radius of exactly 1, or a model path containing \"sherman\" or \"mg42\"",
     "the engine sets the radius to 256 and the bounds to +128 / -128 (culling and LOD then ignore the "
     "model's own)",
     "tr_model.c R_LoadMD3 (the radius hack; R_LoadMDC for the path names): ET 2.60b, ET: Legacy, RTCW",
     {I, I, N, I}},
    {"frame.bounds",
     "A frame's bounds or radius do not hold its vertices",
     "a vertex outside the frame's bounds, or farther from its origin than its radius",
     "the engine culls the model by the bounds and radius (R_CullModel) and picks LODs by the radius: parts "
     "of the model vanish while in view",
     "tr_mesh.c R_CullModel, R_ComputeLOD (all four engines)",
     {W, W, W, W}},
    {"tag.axes",
     "A tag's axis is not a rotation",
     "axis rows not of length 1 or not at right angles",
     "what is attached to the tag is drawn sheared or scaled (the axis is used as it is)",
     "tr_model.c R_LerpTag (each row normalised, skew kept); ET tr_animation_mdm.c R_MDM_GetBoneTag (MDM "
     "tags "
     "not normalised); cg_ents.c CG_PositionRotatedEntityOnTag",
     {W, W, W, W}},
    {"surface.name-suffix-collision",
     "Two surfaces get the same name in the engine",
     "the names lower-cased and cut before a trailing \"_X\" (name[len-2] == '_') are equal",
     "a skin can no longer tell the surfaces apart: both take the first line that names them",
     "tr_model.c R_LoadMD3, R_LoadMDC (Q_strlwr, the \"_1\" cut; all four engines)",
     {W, W, W, W}},
    {"skin.surface-case",
     "An MDM or MDS surface name has upper-case letters",
     "a surface name stored with upper-case letters; skin names are lower-cased",
     "no skin line can name the surface: it is drawn with the default shader",
     "tr_image.c RE_RegisterSkin (Q_strlwr), tr_animation_mdm.c R_MDM_AddAnimSurfaces (strcmp)",
     {W, W, N, W}},
    {"skin.unknown-surface",
     "A skin line names no surface of the model",
     "the skin's surface name against the model's surfaces as the engine names them",
     "the line is never used",
     "tr_mesh.c R_AddMD3Surfaces (the skin's lines searched by surface name)",
     {W, W, W, W}},
    {"skin.unnamed-surface",
     "A skin does not name a surface of the model",
     "each surface of the model against the skin's lines",
     "the engine draws the surface with its default shader",
     "tr_mesh.c R_AddMD3Surfaces, tr_animation_mdm.c R_MDM_AddAnimSurfaces (default shader when no line "
     "matches)",
     {W, W, W, W}},
    {"skin.md3-parts",
     "A skin has more attached-model lines than the engine holds",
     "md3_ lines against the engine's part-model table (ET 2.60b and RTCW 5, ET: Legacy MAX_PART_MODELS 7)",
     "ET 2.60b and RTCW write past their table (memory corruption); ET: Legacy stops reading the skin",
     "src/renderer/tr_image.c RE_RegisterSkin (skin->models[])",
     {E, W, N, E}},
    {"skin.surfaces",
     "A skin has more surface lines than the engine holds",
     "surface lines against the engine's table (ET 2.60b and RTCW surfaces[MD3_MAX_SURFACES] 32, unchecked; "
     "ET: Legacy and ioquake3 MAX_SKIN_SURFACES 256)",
     "ET 2.60b and RTCW write past their table (memory corruption); ET: Legacy and ioquake3 leave the lines "
     "beyond out",
     "tr_image.c RE_RegisterSkin",
     {E, W, W, E}},
    {"shader.not-found",
     "A surface's shader is neither defined nor a picture",
     "the shader name against the game's shader scripts and pictures (R_FindShader)",
     "the engine draws the default shader",
     "tr_shader.c R_FindShader (all four engines)",
     {W, W, W, W}},
    {"shader.invalid",
     "A shader definition the engine cannot parse",
     "ParseShader's checks",
     "the engine draws the default shader",
     "tr_shader.c ParseShader, ParseStage (all four engines)",
     {W, W, W, W}},
    {"shader.shadowed",
     "Another definition of a shader is the one the engine uses",
     "the script's shader names against the first definition in the engine's order of scripts",
     "the engine parses the other definition: changes to this one never show",
     "tr_shader.c ScanAndLoadShaderFiles, FindShaderInShaderText (all four engines)",
     {W, W, W, W}},
    {"texture.not-found",
     "A picture a shader names is not in the game",
     "the picture name against the game's files with the engine's extensions (R_FindImageFile)",
     "the shader fails to parse: the engine draws the default shader",
     "tr_image.c R_FindImageFile, R_LoadImage; tr_shader.c ParseStage",
     {W, W, W, W}},
    {"texture.format-unsupported",
     "A picture is there only in a format the engine does not read",
     "the picture's extension against the engine's loaders (ET 2.60b and RTCW: no PNG)",
     "the picture is never found: the engine draws the default shader",
     "tr_image.c R_LoadImage, R_FindImageFile",
     {W, W, W, W}},
    {"texture.tga-unsupported",
     "A TGA picture of a kind the engine does not decode",
     "the TGA image type (2, 3, 10), colour map and bits per pixel against LoadTGA",
     "ET 2.60b, ioquake3 and RTCW stop the map (ERR_DROP); ET: Legacy fails the picture (default shader)",
     "tr_image.c LoadTGA (ioquake3 and ET: Legacy renderercommon/tr_image_tga.c)",
     {E, W, E, E}},
    {"path.dot-in-directory",
     "A shader or picture name has a dot in a folder name",
     "COM_StripExtension2 cuts a name at its first \".\"",
     "the engine looks up the name cut at that dot: another shader, or none",
     "src/game/q_shared.c COM_StripExtension2, tr_shader.c R_FindShader (ET 2.60b, RTCW)",
     {W, N, N, W}},
    {"model.md3-mdc-shadowing",
     "An MD3 and an MDC of the same name: the engine loads the other one",
     "the model's name against the engine's order of model extensions (ET 2.60b, RTCW: .mdc first; ET: "
     "Legacy: .md3 first)",
     "the engine loads the other file: changes to this one never show",
     "tr_model.c RE_RegisterModel",
     {W, W, N, W}},
};

} // namespace

// The names are string literals, so the returned pointer stays valid for the whole run and must
// not be freed. ParseSeverity compares against these same names, so changing one here also changes
// what it accepts.
const char* SeverityName(TCheckSeverity severity) {
    // There is no default label, which lets a compiler that checks switches over enums point out a
    // severity added later without a name.
    switch (severity) {
    case TCheckSeverity::Error:
        return "error";
    case TCheckSeverity::Warning:
        return "warning";
    case TCheckSeverity::Info:
        return "info";
    case TCheckSeverity::None:
        // Leaves the switch for the shared return at the end, which also gives "none" for a value
        // outside the enum.
        break;
    }
    return "none";
}

// Turns a severity's name back into its value by trying SeverityName of each candidate. On false
// the output argument is left as it was, so a caller can set a default beforehand and must test
// the result to tell a bad text from a good one.
bool ParseSeverity(std::string_view text, TCheckSeverity& severity) {
    // None is left out of the list on purpose of the result: the text "none" is answered with
    // false, like an empty or unknown one.
    for (TCheckSeverity s : {TCheckSeverity::Error, TCheckSeverity::Warning, TCheckSeverity::Info})
        if (SameTextAscii(std::string(text), SeverityName(s))) {
            severity = s;
            return true;
        }
    return false;
}

// A view of the whole table in the order it is written, without a copy. The table has static
// storage, so the span and pointers into it stay valid after the call.
std::span<const TCheckRule> CheckRules() {
    return Rules;
}

// Looks for an exact id, upper and lower case being distinct, and returns null when there is none.
// Use this one for ids that may be wrong, such as text from outside the program; CheckRule is for
// ids written in the code.
const TCheckRule* FindCheckRule(std::string_view id) {
    // A linear scan that stops at the first match, so ids have to be unique: a second row with the
    // same id would never be found. The reference in the loop matters, because the address
    // returned must be that of the table's row and not of a local copy.
    for (const TCheckRule& rule : Rules)
        if (id == rule.Id) return &rule;
    return nullptr;
}

// For callers that rely on the rule being there, such as FileFinding with its literal ids. It
// returns a reference, so they need no null test; the price is that a misspelt id, or a row
// renamed in the table alone, ends the program when the finding is made.
const TCheckRule& CheckRule(std::string_view id) {
    const TCheckRule* rule = FindCheckRule(id);
    assert(rule != nullptr);
    // The assert above is gone in builds with NDEBUG; this test stays, so a null pointer is never
    // dereferenced below.
    if (rule == nullptr) std::abort();
    return *rule;
}

// Picks the severity by using the numeric value of the profile's Id as the column, so the engine
// ids must run from 0 in the same order as the columns of the table. For skin.md3-parts, {E, W, N,
// E}, an Id of 1 gives Warning and an Id of 2 gives None. The index is not range-checked: a new
// engine needs a severity in each row before its profile is used here, and reordering the ids
// would silently give engines each other's severities.
TCheckSeverity RuleSeverity(const TCheckRule& rule, const TEngineProfile& profile) {
    return rule.Severity[static_cast<std::size_t>(profile.Id)];
}

} // namespace tarvel
