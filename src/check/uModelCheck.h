// Checking models, skins and shader files against one engine: the limits its loaders enforce, the names its
// loaders change, and the references (shaders, pictures, the model beside) it would not find. Each problem is
// a TFinding of a rule of uCheckRules, at the rule's severity for the profile.
//
// The references are looked up in a TGameFileSystem (the game, the archive or the folder being checked) by
// the engine's own rules (TEngineResolver); without one only the file's own content is checked.
//
//   TModelChecker checker(EngineProfile(TEngineProfileId::ET), &fs);
//   std::vector<TFinding> findings;
//   checker.CheckBytes({"models/x.md3", "", "models/x.md3"}, bytes, findings);
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/uCheckRules.h"

namespace tarvel {

class TGameFileSystem;
class TEngineResolver;
struct TEngineSurface;
struct TEngineSurfaceInput;
class TMD3;
class TMDM;
struct TMDMSurface;
struct TMDMSurfaceFields;
class TMDX;
class TMDS;

// One problem found.
struct TFinding {
    std::string Rule; // the rule's id
    TCheckSeverity Severity = TCheckSeverity::Error;
    std::string File;  // the file on disk (an archive for an entry)
    std::string Entry; // the path inside the archive; empty for a file on disk
    // Where in the model, each -1 (and empty) where it does not apply.
    int Surface = -1;
    std::string SurfaceName;
    int Frame = -1;
    int Tag = -1;
    std::string TagName;
    int Bone = -1;
    std::string BoneName;
    int Line = 0; // a line of a text file (skin, shader script), from 1; 0 when none
    std::string Message;
};

// What a checked file is: where it lies and its path inside the game ("models/x/y.md3"; empty when unknown),
// which the name-length and shadowing rules and the search for a skin's model use.
struct TCheckWhere {
    std::string File;
    std::string Entry;
    std::string GamePath;
};

// The kinds of file the check reads, by extension.
enum class TCheckKind : std::uint8_t { None, MD3, MDC, MDM, MDX, MDS, Skin, Shader };
// The kind of a file name (".md3", ".mdc", ".mdm", ".mdx", ".mds", ".skin", ".shader"; ASCII case ignored).
TCheckKind CheckKindOf(const std::string& name);

class TModelChecker {
  public:
    // Files larger than this are one reader.refused finding and are not read.
    static constexpr std::uint64_t MaxFileBytes = 256ull << 20;
    // The reader.refused message of such a file.
    static std::string TooLargeText();
    // A shader script's definitions beyond this count are not looked at.
    static constexpr std::size_t MaxScriptDefinitions = 100000;

    // files may be null (no reference rules); it must outlive the checker.
    TModelChecker(const TEngineProfile& profile, const TGameFileSystem* files);
    ~TModelChecker();
    TModelChecker(const TModelChecker&) = delete;
    TModelChecker& operator=(const TModelChecker&) = delete;

    const TEngineProfile& Profile() const { return Profile_; }

    // Checks the bytes of a file of a kind CheckKindOf gives for where.GamePath (or where.Entry, where.File).
    // A file of no known kind adds nothing.
    void CheckBytes(const TCheckWhere& where, std::span<const std::uint8_t> bytes,
                    std::vector<TFinding>& out);

    // The models as read. skinText (when not null) is the skin used with the model: its lines are checked
    // against the model's surfaces and give the shaders looked up.
    void CheckMD3(const TMD3& model, bool fromMDC, const TCheckWhere& where, std::vector<TFinding>& out,
                  const std::string* skinText = nullptr);
    void CheckMDM(const TMDM& mesh, const TCheckWhere& where, std::vector<TFinding>& out,
                  const std::string* skinText = nullptr);
    void CheckMDX(const TMDX& animation, const TCheckWhere& where, std::vector<TFinding>& out);
    void CheckMDS(const TMDS& model, const TCheckWhere& where, std::vector<TFinding>& out,
                  const std::string* skinText = nullptr);
    // A skin alone: its lines, and (found through the file system beside it by the engines' naming,
    // "head_default.skin" -> "head.md3") the model it belongs to.
    void CheckSkin(const std::string& text, const TCheckWhere& where, std::vector<TFinding>& out);
    // A shader script: the pictures of the shaders it defines.
    void CheckShaderScript(const std::string& text, const TCheckWhere& where, std::vector<TFinding>& out);

  private:
    const TEngineProfile& Profile_;
    const TGameFileSystem* Files_;
    std::unique_ptr<TEngineResolver> Resolver_;
    // Pictures already looked at, by the name asked for (lower case).
    // What is wrong with a picture: the rule it breaks (nullptr: nothing) and the words after its name.
    struct TPictureProblem {
        const char* Rule = nullptr;
        std::string Text;
    };
    std::unordered_map<std::string, TPictureProblem> PictureProblems_;

    void Add(std::vector<TFinding>& out, const char* rule, const TCheckWhere& where, std::string message,
             int surface = -1, const std::string& surfaceName = {}) const;
    void CheckGamePath(const TCheckWhere& where, std::vector<TFinding>& out) const;
    void CheckSurfaceLimits(const char* format, std::int64_t verts, std::int64_t triangles,
                            const TCheckWhere& where, int surface, const std::string& name,
                            std::vector<TFinding>& out) const;
    void CheckSkinnedSurface(const char* format, const TMDMSurfaceFields& surface,
                             const std::vector<std::uint32_t>& collapseMap, bool hasLOD,
                             const TCheckWhere& where, int index, std::vector<TFinding>& out) const;
    void CheckWeights(const TMDMSurface& surface, const TCheckWhere& where, int index,
                      const std::string& name, std::vector<TFinding>& out) const;
    void CheckSurfaces(const std::vector<TEngineSurfaceInput>& surfaces, const TCheckWhere& where,
                       std::vector<TFinding>& out, const std::string* skinText);
    // The findings of one shader as the engine resolved it (surface -1: a skin line or a script's own
    // definition, named by surfaceName when not empty).
    void ReportShader(const TEngineSurface& answer, const std::string& shader, const TCheckWhere& where,
                      int surface, const std::string& surfaceName, std::vector<TFinding>& out);
    void CheckPicture(const std::string& name, const std::string& shader, const TCheckWhere& where,
                      int surface, const std::string& surfaceName, std::vector<TFinding>& out);
    const TPictureProblem& PictureProblem(const std::string& name);
    bool ReadSkinModel(const TCheckWhere& skin, std::vector<TEngineSurfaceInput>& surfaces) const;
};

// What an engine's skin reader holds (RE_RegisterSkin): surface lines and attached-model lines, 0 for no
// limit, and what happens beyond.
struct TSkinLimits {
    std::size_t MaxSurfaces = 0;
    const char* SurfacesConsequence = "";
    std::size_t MaxPartModels = 0;
    const char* PartsConsequence = "";
};
TSkinLimits SkinLimitsOf(const TEngineProfile& profile);

// "surface 2 \"body\"", "tag 0 \"tag_head\"" as the messages name them.
std::string CheckPlace(const char* what, int index, const std::string& name);

} // namespace tarvel
