// The engine's own answer for a model's shaders and textures: for each surface, the shader name the renderer
// uses (a skin's line first), where the definition it parses was found, and each stage's picture and where
// that was found, following the rules of one engine (TEngineProfile) over a mounted game (TGameFileSystem).
//
// This is not the window's resolution (uResourceSearch, with its own order of folders and the ShaderList); it
// answers what the game would draw. The rules, each with the engine source it was read from (the releases of
// uEngineProfiles: ioquake/ioq3 for Quake 3, id-Software/Enemy-Territory, etlegacy/etlegacy,
// id-Software/RTCW-MP; paths below are inside those repositories):
//
// - Skins: RE_RegisterSkin (ioq3 code/renderergl1/tr_image.c; ET 2.60b, ET: Legacy and RTCW
//   src/renderer/tr_image.c, with CommaParse in the same file; for ET: Legacy the default renderer, opengl1):
//   the text is split by CommaParse into "surface,shader" pairs; surface names are lower-cased (Q_strlwr);
//   ET 2.60b skips a pair whose surface token starts with "tag_" in any case (Q_stricmpn), the others one
//   whose token contains "tag_" in lower case (strstr); ET 2.60b, ET: Legacy and RTCW read "md3_" lines as
//   attached models (ET 2.60b: starting with it, any case; ET: Legacy and RTCW: containing it, strstr; ET:
//   Legacy stops reading the skin at the model line after MAX_PART_MODELS, 7) and RTCW "playerscale" lines
//   as a number, none of them a surface (a skipped tag line's second word, as in the engine, starts the next
//   pair). ET: Legacy's renderer2 (src/renderer2/tr_skin.c) reads tag and model lines as ET 2.60b does;
//   Tarvel follows the default renderer. The first line of a surface name wins (R_AddMD3Surfaces in
//   tr_mesh.c, R_AddMDCSurfaces in tr_cmesh.c, R_MDM_AddAnimSurfaces in tr_animation_mdm.c,
//   R_AddAnimSurfaces in tr_animation_mds.c / RTCW tr_animation.c: the loop breaks at the first match, strcmp
//   of the skin's lower-cased name and the surface's). A surface the skin does not name is drawn with the
//   engine's default shader, not its own.
// - Surface names: R_LoadMD3 and R_LoadMDC (tr_model.c, all four engines) lower-case them and cut the last
//   two characters when the second-to-last is "_" (the "_1" LOD files carry); R_LoadMDS and R_LoadMDM keep
//   the name as stored, so a skin line (lower case) never names an MDS or MDM surface with an upper-case
//   letter.
// - Shader lookup: R_FindShader (tr_shader.c) strips the extension (COM_StripExtension2 in
//   src/game/q_shared.c: at the first "." in ET 2.60b and RTCW; COM_StripExtension in q_shared.c: at the
//   last "." when no "/" follows it in ioquake3 and ET: Legacy), ET 2.60b and ET: Legacy then make every "\"
//   a "/" (COM_FixPath), and looks the name up, ASCII case ignored, in the joined text of every shader
//   script (ScanAndLoadShaderFiles; the first definition in TGameFileSystem::ShaderScripts order wins).
//   ioquake3 (code/renderergl1/tr_shader.c ScanAndLoadShaderFiles) leaves out a script where a name is not
//   followed by "{" or a brace is left open; ET 2.60b, ET: Legacy and RTCW keep every script, so an open
//   brace swallows the scripts joined after it. ET 2.60b and ET: Legacy make every "\" in the joined text a
//   "/" (COM_FixPath), and their join ends at a script's first zero byte (each script is copied with strcpy
//   and the next one placed after its whole size, the gap left zero); ioquake3 and RTCW join with strcat, so
//   only the rest of that script is lost.
// - Stages: ParseShader / ParseStage (tr_shader.c): "map", "clampMap", "animMap" (up to 8 frames; more are
//   ignored), "videoMap" (a film, no picture); ET, ET: Legacy and RTCW also "mapComp" / "mapNoComp" (taken
//   or not by the player's texture compression; listed as found). "$whiteimage" is the engine's white
//   picture, "$lightmap" on a model (no lightmap) the white picture too. A picture that is not found makes
//   the parse fail and the engine draws its default shader.
// - ET and ET: Legacy header keywords "implicitMap", "implicitMask", "implicitBlend" (ParseShader in
//   src/renderer/tr_shader.c of both, alike: any keyword starting with "implicit", case ignored; its picture
//   the next word on the line, "-" when none) name the picture of the one stage the engine makes ("-" for the
//   shader's own name as asked for; ".tga" added by COM_DefaultExtension when no "." follows the last "/"),
//   as R_FindShader does after ParseShader succeeded. A stage picture that is not found fails ParseShader
//   first: the default shader.
// - Without a definition the engine makes an implicit shader of one stage: the picture named like the shader
//   (R_FindShader -> R_FindImageFile with the name as given), found by the profile's picture rules
//   (ImageCandidates). No picture either: the default shader.
//
// Work is capped: the shader scripts' joined text (MaxShaderText), the skin's size (MaxSkinBytes) and its
// lines (MaxSkinSurfaces), and surfaces (MaxSurfaces); a shader has at most the engine's 8 stages. Hostile
// text never reads out of bounds; beyond a cap, the rest is left out with a warning.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "models/ModelKind.h"
#include "resources/uEngineProfiles.h"

namespace tarvel {

class TGameFileSystem;
struct TGameFile;

// Where a file was found in the game: an archive entry, a file on disk (relative to the game folder, with
// "/"), or nowhere.
struct TEngineFileRef {
    bool Found = false;
    std::string Archive; // "etmain/pak0.pk3"; empty for a file on disk
    std::string Entry;   // the path inside the archive
    std::string File;    // "etmain/textures/x.tga", "etmain/x.pk3dir/textures/x.tga"; empty for an entry
    std::string Source;  // the source as the user knows it: "etmain/pak0.pk3", "etmain", "etmain/x.pk3dir"
    std::string Path;    // the path inside the game ("textures/x.tga")
};

// One stage of a resolved shader.
struct TEngineStage {
    std::string Keyword;  // "map", "clampMap", "animMap", "videoMap", "mapComp", "mapNoComp", "implicitMap",
                          // or "implicit" for the stage of an implicit shader
    std::string Texture;  // the picture name as the shader gives it ("textures/x.tga", "$whiteimage")
    bool Builtin = false; // an engine picture ("$whiteimage", "$lightmap"): nothing to find
    TEngineFileRef Found; // the picture file the engine opens; not found when Builtin or a film
};

// The engine's answer for one surface.
struct TEngineSurface {
    std::string Name;         // the surface name as the model stores it
    std::string StoredShader; // the shader name the model stores
    std::string Shader;       // the shader name the engine looks up (the skin's, when a skin names it)
    bool FromSkin = false;    // Shader comes from the skin
    bool HasDefinition = false;
    TEngineFileRef Definition; // the shader script: Archive + Entry, or File on disk
    std::vector<TEngineStage> Stages;
    // The engine draws its default shader: no shader name, a skin that does not name the surface, a
    // definition whose parse fails (a picture not found), or no definition and no picture.
    bool DefaultShader = false;
    std::string Note; // why DefaultShader, or other one-line remarks; empty when there is nothing to say
};

// One surface as the model file holds it.
struct TEngineSurfaceInput {
    std::string Name;
    std::string Shader; // MD3/MDC: the first shader record's name (empty without one); MDM/MDS: the field
    // MD3/MDC: the engine lower-cases the name and cuts a trailing "_N" (R_LoadMD3); false for MDM/MDS,
    // whose names the engine keeps as stored.
    bool LodSuffixCut = false;
};

// A skin file as the engine reads it.
struct TEngineSkinLine {
    std::string Surface; // lower case
    std::string Shader;  // as written
};

class TEngineResolver {
  public:
    static constexpr std::size_t MaxShaderText = 64u << 20;
    static constexpr std::size_t MaxSkinBytes = 1u << 20;
    static constexpr std::size_t MaxSkinSurfaces = 1024;
    static constexpr std::size_t MaxSurfaces = 4096;

    // Reads the game's shader scripts once (warnings: scripts that cannot be read, caps reached). fs must
    // outlive the resolver; over a file system not mounted nothing is found (and ET's rules apply).
    explicit TEngineResolver(const TGameFileSystem& fs);

    // The engine's skin lines of skin text (RE_RegisterSkin for the mounted profile); warnings for caps.
    // modelLines, when given, receives the number of attached-model ("md3_") lines read.
    std::vector<TEngineSkinLine> ParseSkin(const std::string& text, std::vector<std::string>& warnings,
                                           std::size_t* modelLines = nullptr) const;

    // One answer per surface (at most MaxSurfaces). With useSkin, the skin lines replace the surfaces'
    // shaders as the engine applies them (an empty skin still counts: every surface then draws the default
    // shader).
    std::vector<TEngineSurface> Resolve(const std::vector<TEngineSurfaceInput>& surfaces, bool useSkin,
                                        const std::vector<TEngineSkinLine>& skin) const;

    // The answer for one shader name as R_FindShader gives it.
    void ResolveShader(const std::string& shader, TEngineSurface& out) const;

    // Where the engine finds a picture name (the profile's candidates, then the upper-case retry).
    TEngineFileRef FindPicture(const std::string& name) const;

    const std::vector<std::string>& Warnings() const { return Warnings_; }
    const TEngineProfile& Profile() const { return Profile_; }

  private:
    struct TScript {
        std::size_t Begin = 0; // offset of its text in Text_
        std::size_t End = 0;
        TEngineFileRef Where;
    };
    struct TDefinition {
        std::size_t Body = 0; // offset just after the name
        std::size_t Script = 0;
    };

    const TGameFileSystem& Fs_;
    const TEngineProfile& Profile_;
    std::string Text_;
    std::vector<TScript> Scripts_;
    std::vector<std::pair<std::string, TDefinition>> Index_; // lower-cased name -> first definition, sorted
    std::vector<std::string> Warnings_;

    void LoadScripts();
    TEngineFileRef RefOf(const TGameFile& file) const;
    const TDefinition* FindDefinition(const std::string& strippedName) const;
    // Parses the definition at body into out's stages; false where the engine's parse would fail (reason in
    // out.Note).
    bool ParseDefinition(const std::string& shaderName, std::size_t body, TEngineSurface& out) const;
};

// The shader name R_FindShader looks up for name (COM_StripExtension by the profile's engine).
std::string EngineStripExtension(const TEngineProfile& profile, const std::string& name);

// The surfaces of a model file (MD3, MDC, MDM or MDS, told by its ident) as the engine reads them, whether
// each has a shader record, and the kind the window holds such a model as. False with the reader's reason.
bool ReadEngineSurfaces(std::span<const std::uint8_t> data, std::vector<TEngineSurfaceInput>& surfaces,
                        std::vector<bool>& shaderRecords, TModelKind& kind, std::string& error);

} // namespace tarvel
