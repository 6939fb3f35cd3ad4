#include "resources/uEngineResolve.h"

#include <algorithm>

#include "document/uModelFormats.h"
#include "io/FileExists.h"
#include "models/uMD3.h"
#include "models/uMDC.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "resources/uGameFileSystem.h"

namespace tarvel {

namespace {

constexpr std::size_t npos = std::string::npos;
// MAX_TOKEN_CHARS (q_shared.h): longer tokens are cut.
constexpr std::size_t MaxTokenChars = 1024;
// MAX_SHADER_STAGES (tr_local.h): ParseShader fails beyond it.
constexpr std::size_t MaxShaderStages = 8;
// MAX_IMAGE_ANIMATIONS (tr_local.h): animMap frames beyond it are read over.
constexpr std::size_t MaxAnimFrames = 8;
// MAX_PART_MODELS (ET: Legacy src/renderer/tr_local.h): RE_RegisterSkin stops at the model line after them.
constexpr std::size_t MaxPartModels = 7;

bool IsEt(const TEngineProfile& p) {
    return p.Id == TEngineProfileId::ET || p.Id == TEngineProfileId::ETLegacy;
}

// COM_FixPath (q_shared.c): every "\" made "/". ET 2.60b and ET: Legacy apply it to the joined shader text
// (ScanAndLoadShaderFiles) and to the name R_FindShader looks up.
void FixPath(std::string& s) {
    std::replace(s.begin(), s.end(), '\\', '/');
}

// A byte as the engine's plain char compares it: signed, so bytes from 0x80 count as blanks.
int SignedByte(char c) {
    return static_cast<signed char>(c);
}

// The engine's text reader over one joined buffer: COM_ParseExt, SkipRestOfLine and SkipBracedSection of
// q_shared.c / tr_shader.c (ioquake3 code/qcommon/q_shared.c; ET src/game/q_shared.c). The buffer holds no
// zero byte, so its end plays the part of the terminating zero; Pos == npos is the engine's NULL pointer.
class TParser {
  public:
    TParser(const std::string& text, std::size_t pos, std::size_t end) : Pos(pos), Text_(text), End_(end) {}

    std::size_t Pos;

    char At(std::size_t i) const { return i < End_ ? Text_[i] : '\0'; }

    // COM_ParseExt: blanks and // and /* */ comments skipped; without allowLineBreaks an empty token at a
    // line end; a quoted string or a word up to the next blank.
    std::string Parse(bool allowLineBreaks) {
        std::string token;
        if (Pos == npos) return token;
        bool newLines = false;
        std::size_t p = Pos;
        for (;;) {
            while (SignedByte(At(p)) <= ' ') {
                if (p >= End_) {
                    Pos = npos;
                    return token;
                }
                if (At(p) == '\n') newLines = true;
                ++p;
            }
            if (newLines && !allowLineBreaks) {
                Pos = p;
                return token;
            }
            if (At(p) == '/' && At(p + 1) == '/') {
                p += 2;
                while (p < End_ && At(p) != '\n')
                    ++p;
            } else if (At(p) == '/' && At(p + 1) == '*') {
                p += 2;
                while (p < End_ && (At(p) != '*' || At(p + 1) != '/'))
                    ++p;
                if (p < End_) p += 2;
            } else {
                break;
            }
        }
        if (At(p) == '"') {
            ++p;
            for (;;) {
                const char c = At(p);
                if (p < End_) ++p;
                if (c == '"' || c == '\0') {
                    Pos = p;
                    return token;
                }
                if (token.size() < MaxTokenChars - 1) token += c;
            }
        }
        do {
            if (token.size() < MaxTokenChars - 1) token += At(p);
            ++p;
        } while (SignedByte(At(p)) > 32);
        Pos = p;
        return token;
    }

    // SkipRestOfLine: past the next line feed, or to the end.
    void SkipRestOfLine() {
        if (Pos == npos) return;
        while (Pos < End_) {
            if (Text_[Pos++] == '\n') return;
        }
    }

    // SkipBracedSection (ioquake3's form with a starting depth): true when the braces closed.
    bool SkipBraced(int depth) {
        do {
            const std::string token = Parse(true);
            if (token.size() == 1) {
                if (token[0] == '{')
                    ++depth;
                else if (token[0] == '}')
                    --depth;
            }
        } while (depth != 0 && Pos != npos);
        return depth == 0;
    }

  private:
    const std::string& Text_;
    std::size_t End_;
};

// CommaParse of tr_image.c (every engine): like COM_ParseExt over line breaks, but a word also ends at ",".
std::string CommaParse(const std::string& text, std::size_t& pos) {
    std::string token;
    const std::size_t end = text.size();
    const auto at = [&](std::size_t i) { return i < end ? text[i] : '\0'; };
    for (;;) {
        while (SignedByte(at(pos)) <= ' ' && pos < end)
            ++pos;
        if (at(pos) == '/' && at(pos + 1) == '/') {
            pos += 2;
            while (pos < end && at(pos) != '\n')
                ++pos;
        } else if (at(pos) == '/' && at(pos + 1) == '*') {
            pos += 2;
            while (pos < end && (at(pos) != '*' || at(pos + 1) != '/'))
                ++pos;
            if (pos < end) pos += 2;
        } else {
            break;
        }
    }
    if (pos >= end) return token;
    if (at(pos) == '"') {
        ++pos;
        for (;;) {
            const char c = at(pos);
            if (pos < end) ++pos;
            if (c == '"' || c == '\0') return token;
            if (token.size() < MaxTokenChars - 1) token += c;
        }
    }
    do {
        if (token.size() < MaxTokenChars - 1) token += at(pos);
        ++pos;
    } while (SignedByte(at(pos)) > 32 && at(pos) != ',');
    return token;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && SameTextAscii(s.substr(0, n), prefix);
}

// Q_strncpyz into a MAX_QPATH buffer.
std::string CutToQPath(const TEngineProfile& profile, std::string s) {
    const std::size_t max =
        profile.Limits.MaxQPath > 0 ? static_cast<std::size_t>(profile.Limits.MaxQPath) : 64;
    if (s.size() >= max) s.resize(max - 1);
    return s;
}

} // namespace

std::string EngineStripExtension(const TEngineProfile& profile, const std::string& name) {
    std::string stripped = name;
    if (profile.Id == TEngineProfileId::ET || profile.Id == TEngineProfileId::RTCW) {
        // ET 2.60b and RTCW src/game/q_shared.c COM_StripExtension2: everything before the first ".".
        stripped = name.substr(0, name.find('.'));
    } else {
        // ioquake3 code/qcommon/q_shared.c and ET: Legacy src/qcommon/q_shared.c COM_StripExtension: the last
        // "." when no "/" follows it.
        const std::size_t dot = name.rfind('.');
        const std::size_t slash = name.rfind('/');
        if (dot != npos && (slash == npos || slash < dot)) stripped = name.substr(0, dot);
    }
    // ET 2.60b and ET: Legacy R_FindShader: COM_FixPath after the cut.
    if (IsEt(profile)) FixPath(stripped);
    return stripped;
}

TEngineResolver::TEngineResolver(const TGameFileSystem& fs)
    : Fs_(fs), Profile_(fs.Profile() ? *fs.Profile() : EngineProfile(TEngineProfileId::ET)) {
    if (fs.Mounted()) LoadScripts();
}

TEngineFileRef TEngineResolver::RefOf(const TGameFile& file) const {
    TEngineFileRef ref;
    ref.Found = true;
    const std::string label = Fs_.SourceLabel(file);
    ref.Source = label;
    ref.Path = file.Path;
    if (file.ArchiveIndex >= 0) {
        ref.Archive = label;
        ref.Entry = file.Path;
    } else {
        ref.File = label + "/" + file.Path;
    }
    return ref;
}

void TEngineResolver::LoadScripts() {
    // ScanAndLoadShaderFiles (tr_shader.c): every script's text, joined in the order the engine reads them.
    // ioquake3 and RTCW join with strcat, so a script's text ends at its first zero byte. ET 2.60b and ET:
    // Legacy copy each script and step on by its whole size: after a zero byte the joined text holds zeros
    // up to the next script, and the reading of the text ends there, at the scripts read after it too.
    const bool et = IsEt(Profile_);
    for (const TGameFile& file : Fs_.ShaderScripts()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!Fs_.ReadFile(file, bytes, error, MaxShaderText)) {
            Warnings_.push_back("shader script not read: " + Fs_.SourceLabel(file) + "/" + file.Path + ": " +
                                error);
            continue;
        }
        const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        std::string text(bytes.begin(), zero);
        if (Text_.size() + text.size() + 1 > MaxShaderText) {
            Warnings_.push_back("shader scripts beyond " + std::to_string(MaxShaderText >> 20) +
                                " MB of text left out, from " + file.Path);
            break;
        }
        if (Profile_.Id == TEngineProfileId::Quake3) {
            // ioquake3 code/renderergl1/tr_shader.c ScanAndLoadShaderFiles: a script where a name is not
            // followed by "{" or a brace is left open is left out whole.
            TParser check(text, 0, text.size());
            bool good = true;
            for (;;) {
                if (check.Parse(true).empty()) break;
                if (check.Parse(true) != "{" || !check.SkipBraced(1)) {
                    good = false;
                    break;
                }
            }
            if (!good) {
                Warnings_.push_back("shader script left out by the engine (unpaired braces): " +
                                    Fs_.SourceLabel(file) + "/" + file.Path);
                continue;
            }
        }
        if (et) FixPath(text);
        TScript script;
        script.Begin = Text_.size();
        Text_ += text;
        script.End = Text_.size();
        Text_ += '\n';
        script.Where = RefOf(file);
        Scripts_.push_back(std::move(script));
        if (et && zero != bytes.end()) {
            Warnings_.push_back("shader scripts after a zero byte not read by the engine: " +
                                Fs_.SourceLabel(file) + "/" + file.Path);
            break;
        }
    }

    // FindShaderInShaderText: a name, then its braced section skipped, over the whole joined text; the first
    // definition of a name is the one found.
    TParser p(Text_, 0, Text_.size());
    std::size_t script = 0;
    for (;;) {
        const std::string name = p.Parse(true);
        if (name.empty()) break;
        const std::size_t body = p.Pos == npos ? Text_.size() : p.Pos;
        while (script + 1 < Scripts_.size() && Scripts_[script + 1].Begin < body)
            ++script;
        Index_.push_back({LowerCaseAscii(name), TDefinition{body, script}});
        p.SkipBraced(0);
        if (p.Pos == npos) break;
    }
    std::stable_sort(Index_.begin(), Index_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Index_.erase(std::unique(Index_.begin(), Index_.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 Index_.end());
}

const TEngineResolver::TDefinition* TEngineResolver::FindDefinition(const std::string& strippedName) const {
    const std::string key = LowerCaseAscii(strippedName);
    const auto it = std::lower_bound(Index_.begin(), Index_.end(), key,
                                     [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (it == Index_.end() || it->first != key) return nullptr;
    return &it->second;
}

TEngineFileRef TEngineResolver::FindPicture(const std::string& name) const {
    TGameFile file;
    if (Fs_.FindImage(name, file)) return RefOf(file);
    if (Profile_.ImageUpperCaseRetry && name.size() >= 3) {
        // ET 2.60b and RTCW src/renderer/tr_image.c R_FindImageFile (not _WIN32): once more with the last
        // three letters in upper case.
        std::string upper = name;
        for (std::size_t i = upper.size() - 3; i < upper.size(); ++i)
            if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        if (upper != name && Fs_.FindImage(upper, file)) return RefOf(file);
    }
    return {};
}

std::vector<TEngineSkinLine> TEngineResolver::ParseSkin(const std::string& rawText,
                                                        std::vector<std::string>& warnings,
                                                        std::size_t* modelLines) const {
    // RE_RegisterSkin (ioquake3 code/renderergl1/tr_image.c; RTCW, ET 2.60b and ET: Legacy
    // src/renderer/tr_image.c).
    std::vector<TEngineSkinLine> lines;
    std::string text = rawText.substr(0, rawText.find('\0'));
    if (text.size() > MaxSkinBytes) {
        warnings.push_back("skin text beyond " + std::to_string(MaxSkinBytes >> 10) + " KB left out");
        text.resize(MaxSkinBytes);
    }
    const bool et = Profile_.Id == TEngineProfileId::ET;
    const bool etLegacy = Profile_.Id == TEngineProfileId::ETLegacy;
    const bool rtcw = Profile_.Id == TEngineProfileId::RTCW;
    std::size_t models = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::string token = CommaParse(text, pos);
        if (token.empty()) break;
        const std::string surface = LowerCaseAscii(CutToQPath(Profile_, token));
        if (pos < text.size() && text[pos] == ',') ++pos;
        // Tag lines: ET 2.60b reads a "tag_" prefix in any case (Q_stricmpn), the others "tag_" anywhere in
        // the token, in lower case (strstr).
        if (et ? StartsWithNoCase(token, "tag_") : token.find("tag_") != npos) continue;
        // Attached models ("md3_..., models/x.md3"): a prefix in any case in ET 2.60b, anywhere in lower case
        // in RTCW and ET: Legacy; ET: Legacy stops reading the skin at the model line after MAX_PART_MODELS.
        const bool model =
            (et && StartsWithNoCase(token, "md3_")) || ((rtcw || etLegacy) && token.find("md3_") != npos);
        if (model && etLegacy && models >= MaxPartModels) {
            warnings.push_back("skin lines after " + std::to_string(MaxPartModels) +
                               " model lines left out, as the engine does");
            ++models;
            break;
        }
        // Attached models and RTCW's player scale take the next token.
        if (model || (rtcw && token.find("playerscale") != npos)) {
            if (model) ++models;
            CommaParse(text, pos);
            continue;
        }
        const std::string shader = CommaParse(text, pos);
        if (lines.size() >= MaxSkinSurfaces) {
            warnings.push_back("skin lines beyond " + std::to_string(MaxSkinSurfaces) + " left out");
            break;
        }
        lines.push_back({surface, CutToQPath(Profile_, shader)});
    }
    if (modelLines != nullptr) *modelLines = models;
    return lines;
}

bool TEngineResolver::ParseDefinition(const std::string& shaderName, std::size_t body,
                                      TEngineSurface& out) const {
    // ParseShader and ParseStage (tr_shader.c). Keywords are compared ignoring ASCII case (Q_stricmp).
    TParser p(Text_, body, Text_.size());
    const auto fail = [&](const std::string& why) {
        out.DefaultShader = true;
        out.Note = why;
        return false;
    };
    if (p.Parse(true) != "{") return fail("the definition does not start with '{'");
    const bool et = IsEt(Profile_);
    const bool compKeywords = et || Profile_.Id == TEngineProfileId::RTCW;
    std::string implicitMap;
    std::size_t stages = 0;
    bool failed = false;
    for (;;) {
        std::string token = p.Parse(true);
        if (token.empty()) return fail("the definition has no closing '}'");
        if (token == "}") break;
        if (token == "{") {
            if (stages >= MaxShaderStages)
                return fail("more than " + std::to_string(MaxShaderStages) + " stages");
            ++stages;
            for (;;) {
                token = p.Parse(true);
                if (token.empty()) return fail("a stage has no closing '}'");
                if (token == "}") break;
                const std::string key = LowerCaseAscii(token);
                const bool map = key == "map" || key == "clampmap" ||
                                 (compKeywords && (key == "mapcomp" || key == "mapnocomp"));
                if (map) {
                    TEngineStage stage;
                    stage.Keyword = token;
                    stage.Texture = p.Parse(false);
                    if (stage.Texture.empty()) return fail("'" + token + "' has no picture name");
                    const std::string lower = LowerCaseAscii(stage.Texture);
                    if (lower == "$whiteimage" || lower == "$lightmap") {
                        // A model's shader has no lightmap (LIGHTMAP_NONE): both draw the white picture.
                        stage.Builtin = true;
                    } else {
                        stage.Found = FindPicture(stage.Texture);
                        if (!stage.Found.Found && !failed) {
                            failed = true;
                            out.DefaultShader = true;
                            out.Note = "picture not found: " + stage.Texture;
                        }
                    }
                    out.Stages.push_back(std::move(stage));
                } else if (key == "animmap") {
                    if (p.Parse(false).empty()) return fail("'animMap' has no frequency");
                    for (std::size_t frame = 0;; ++frame) {
                        std::string name = p.Parse(false);
                        if (name.empty()) break;
                        if (frame >= MaxAnimFrames) continue;
                        TEngineStage stage;
                        stage.Keyword = token;
                        stage.Texture = name;
                        stage.Found = FindPicture(name);
                        if (!stage.Found.Found && !failed) {
                            failed = true;
                            out.DefaultShader = true;
                            out.Note = "picture not found: " + name;
                        }
                        out.Stages.push_back(std::move(stage));
                    }
                } else if (key == "videomap") {
                    TEngineStage stage;
                    stage.Keyword = token;
                    stage.Texture = p.Parse(false);
                    out.Stages.push_back(std::move(stage));
                } else {
                    p.SkipRestOfLine();
                }
            }
            continue;
        }
        if (et && StartsWithNoCase(token, "implicit")) {
            // ET src/renderer/tr_shader.c ParseShader: implicitMap / implicitMask / implicitBlend.
            implicitMap = p.Parse(false);
            if (implicitMap.empty()) implicitMap = "-";
            continue;
        }
        p.SkipRestOfLine();
    }
    if (!implicitMap.empty() && !failed) {
        // ET R_FindShader: with an implicit mapping the parsed stages give way to one stage of that picture.
        // A stage whose picture is missing has already failed ParseShader: the default shader, as without it.
        out.Stages.clear();
        out.DefaultShader = false;
        out.Note.clear();
        TEngineStage stage;
        stage.Keyword = "implicitMap";
        stage.Texture = implicitMap == "-" ? shaderName : implicitMap;
        // COM_DefaultExtension(fileName, ".tga") in ET's R_FindShader: ".tga" when the name has no extension.
        const std::size_t dot = stage.Texture.rfind('.');
        if (dot == npos || (stage.Texture.rfind('/') != npos && stage.Texture.rfind('/') > dot))
            stage.Texture += ".tga";
        stage.Found = FindPicture(stage.Texture);
        if (!stage.Found.Found) {
            out.DefaultShader = true;
            out.Note = "picture not found: " + stage.Texture;
        }
        out.Stages.push_back(std::move(stage));
        return !out.DefaultShader;
    }
    return !failed;
}

void TEngineResolver::ResolveShader(const std::string& shader, TEngineSurface& out) const {
    // R_FindShader (tr_shader.c).
    out.Shader = shader;
    out.Stages.clear();
    out.HasDefinition = false;
    out.Definition = {};
    out.DefaultShader = false;
    out.Note.clear();
    if (shader.empty()) {
        out.DefaultShader = true;
        out.Note = "no shader name";
        return;
    }
    const std::string stripped = EngineStripExtension(Profile_, CutToQPath(Profile_, shader));
    if (const TDefinition* def = FindDefinition(stripped)) {
        out.HasDefinition = true;
        out.Definition = Scripts_[def->Script].Where;
        ParseDefinition(shader, def->Body, out);
        return;
    }
    // No definition: an implicit shader of the picture named like the shader.
    TEngineStage stage;
    stage.Keyword = "implicit";
    stage.Texture = shader;
    stage.Found = FindPicture(shader);
    if (!stage.Found.Found) {
        out.DefaultShader = true;
        out.Note = "no definition and no picture of that name";
    }
    out.Stages.push_back(std::move(stage));
}

std::vector<TEngineSurface> TEngineResolver::Resolve(const std::vector<TEngineSurfaceInput>& surfaces,
                                                     bool useSkin,
                                                     const std::vector<TEngineSkinLine>& skin) const {
    std::vector<TEngineSurface> result;
    const std::size_t count = std::min(surfaces.size(), MaxSurfaces);
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TEngineSurfaceInput& in = surfaces[i];
        TEngineSurface out;
        out.Name = in.Name;
        out.StoredShader = in.Shader;
        if (!useSkin) {
            ResolveShader(in.Shader, out);
            result.push_back(std::move(out));
            continue;
        }
        // R_AddMD3Surfaces (tr_mesh.c), R_MDM_AddAnimSurfaces (ET tr_animation_mdm.c), R_AddAnimSurfaces
        // (tr_animation.c): the default shader unless a skin line names the surface; the first one wins.
        const std::string name = EngineSurfaceName(in.Name, in.LodSuffixCut);
        const auto line = std::find_if(skin.begin(), skin.end(),
                                       [&](const TEngineSkinLine& l) { return l.Surface == name; });
        if (line == skin.end()) {
            out.Shader.clear();
            out.DefaultShader = true;
            out.Note = "the skin does not name this surface";
        } else {
            ResolveShader(line->Shader, out);
            out.FromSkin = true;
        }
        result.push_back(std::move(out));
    }
    return result;
}

bool ReadEngineSurfaces(std::span<const std::uint8_t> data, std::vector<TEngineSurfaceInput>& surfaces,
                        std::vector<bool>& shaderRecords, TModelKind& kind, std::string& error) {
    TFileFormat format{};
    const bool known = FormatOfIdent(data, format);
    const auto md3Surfaces = [&](const TMD3& md3) {
        for (const TSurface& s : md3.Header.Surfaces) {
            surfaces.push_back({ArrayToName(s.Name),
                                s.Shaders.empty() ? std::string() : ArrayToName(s.Shaders[0].Name), true});
            shaderRecords.push_back(!s.Shaders.empty());
        }
        kind = mkMD3;
    };
    if (known && format == TFileFormat::MD3) {
        TMD3 md3;
        if (!md3.LoadFromMemory(data)) return error = "not a readable MD3 model: " + md3.LoadError(), false;
        md3Surfaces(md3);
    } else if (known && format == TFileFormat::MDC) {
        TMDC mdc;
        if (!mdc.LoadFromMemory(data)) return error = "not a readable MDC model: " + mdc.LoadError(), false;
        md3Surfaces(mdc.Model);
    } else if (known && format == TFileFormat::MDM) {
        TMDM mdm;
        if (!mdm.LoadFromMemory(data)) return error = "not a readable MDM model: " + mdm.LoadError(), false;
        for (const TMDMSurface& s : mdm.Surfaces)
            surfaces.push_back({ArrayToName(s.Name), ArrayToName(s.Shader), false});
        shaderRecords.assign(surfaces.size(), true);
        kind = mkMDM;
    } else if (known && format == TFileFormat::MDS) {
        TMDS mds;
        if (!mds.LoadFromMemory(data)) return error = "not a readable MDS model: " + mds.LoadError(), false;
        for (const TMDSSurface& s : mds.Surfaces)
            surfaces.push_back({ArrayToName(s.Name), ArrayToName(s.Shader), false});
        shaderRecords.assign(surfaces.size(), true);
        kind = mkMDS;
    } else {
        error = "not an MD3, MDC, MDM or MDS model";
        return false;
    }
    return true;
}

} // namespace tarvel
