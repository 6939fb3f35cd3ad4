/*
 * Turns script text into lists of texture stages and keeps them in objects addressed by position.
 * The text is split into lines, each is normalised, and ParseShaderStages walks them with one
 * index, handing header lines and stage lines to two rule functions. Both write into a single
 * template stage that is copied to the result when a stage is complete, so whatever is not reset
 * in between carries over. Keywords are matched as lower-case substrings, so the rules depend on
 * normalised lines. The loaders append their object before parsing, so an index exists even when
 * nothing is found.
 */
#include "resources/uQ3Shaders.h"

#include <cstddef>

#include "io/FileIO.h"
#include "resources/TextureLoader.h"

namespace tarvel {

namespace {

constexpr std::size_t npos = std::string::npos;

bool Has(const std::string& s, const char* word) {
    return s.find(word) != npos;
}

// The cast keeps bytes above 127 positive; where char is signed they would compare as negative and
// be trimmed like blanks.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    // Both loops stop where the ends meet, so a line of nothing but blanks gives an empty string.
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The trimmed text after the first occurrence of keyword (which the caller knows is present).
std::string After(const std::string& line, const char* keyword) {
    const std::size_t p = line.find(keyword);
    return Trim(line.substr(p + std::char_traits<char>::length(keyword)));
}

// First space at or after from, or, when there is none, the first tab at or after from.
std::size_t FindSeparator(const std::string& s, std::size_t from) {
    if (from >= s.size()) return npos;
    std::size_t p = s.find(' ', from);
    if (p == npos) p = s.find('\t', from);
    return p;
}

// The first frame of an animMap line; mapPos is the 0-based position of the first "map". False when the line
// has no separator after the frequency.
bool AnimMapFirstFrame(const std::string& line, std::size_t mapPos, std::string& name) {
    // Skips "map", the blank after it and the first character of the frequency.
    std::size_t s = mapPos + 5;
    while (s < line.size() && line[s] == '\t')
        ++s;
    // In "animmap 10 a.tga b.tga" mapPos is 4, so s is 9, the second digit. The separator is at
    // 10, the frame starts at 11 and ends before 16, which gives "a.tga".
    const std::size_t sep = FindSeparator(line, s);
    if (sep == npos) return false;
    std::size_t start = sep + 1;
    while (start < line.size() && line[start] == '\t')
        ++start;
    // With a single frame no separator follows, and the name runs to the end of the line.
    const std::size_t end = FindSeparator(line, start);
    name = Trim(end == npos ? line.substr(start) : line.substr(start, end - start));
    return true;
}

// A word that is not listed leaves the factor as it was; ParseShaderStages sets it to 0 before
// each stage.
void SetBlendSource(const std::string& w, std::int32_t& f) {
    if (w == "gl_one")
        f = ShaderBlend::One;
    else if (w == "gl_zero")
        f = ShaderBlend::Zero;
    else if (w == "gl_dst_color")
        f = ShaderBlend::DstColor;
    else if (w == "gl_one_minus_dst_color")
        f = ShaderBlend::OneMinusDstColor;
    else if (w == "gl_src_alpha")
        f = ShaderBlend::SrcAlpha;
    else if (w == "gl_one_minus_src_alpha")
        f = ShaderBlend::OneMinusSrcAlpha;
}

// Takes the source colour factors where SetBlendSource takes the destination colour ones; an
// unlisted word changes nothing here either.
void SetBlendDest(const std::string& w, std::int32_t& f) {
    if (w == "gl_one")
        f = ShaderBlend::One;
    else if (w == "gl_zero")
        f = ShaderBlend::Zero;
    else if (w == "gl_src_color")
        f = ShaderBlend::SrcColor;
    else if (w == "gl_one_minus_src_color")
        f = ShaderBlend::OneMinusSrcColor;
    else if (w == "gl_src_alpha")
        f = ShaderBlend::SrcAlpha;
    else if (w == "gl_one_minus_src_alpha")
        f = ShaderBlend::OneMinusSrcAlpha;
}

// Header keywords; may replace the line by the argument of implicitMap/implicitMask.
void ApplyHeaderRules(std::string& line, const std::string& shaderName, TShaderTexture& t) {
    // A cull line with none of these words keeps the current value, which starts as Back.
    if (Has(line, "cull")) {
        if (Has(line, "disable") || Has(line, "none") || Has(line, "twosided"))
            t.Cull = ShaderCull::None;
        else if (Has(line, "front"))
            t.Cull = ShaderCull::Front;
        else if (Has(line, "back"))
            t.Cull = ShaderCull::Back;
    }
    if (Has(line, "polygonoffset")) t.PolygonOffset = true;
    // The number after the comparison word is not read: "gequal 0.3" and "gequal 0.5" both give
    // GE128.
    if (Has(line, "qer_alphafunc")) {
        const std::string arg = After(line, "qer_alphafunc");
        if (Has(arg, "less")) t.AlphaFunc = ShaderAlpha::LT128;
        if (Has(arg, "gequal")) t.AlphaFunc = ShaderAlpha::GE128;
        if (Has(arg, "greater")) t.AlphaFunc = ShaderAlpha::GT0;
    }
    if (Has(line, "implicitmap")) {
        std::string arg = After(line, "implicitmap");
        // A "-" stands for the shader's own name used as the texture path.
        if (arg == "-") arg = shaderName;
        // A name set in the header is what makes ParseShaderStages add a stage before the scripted
        // ones.
        t.Name = arg;
        t.BlendSrc = ShaderBlend::DstColor;
        t.BlendDst = ShaderBlend::Zero;
        // From here on, the remaining rules and the caller's brace test see the argument instead
        // of the whole line.
        line = arg;
    }
    if (Has(line, "implicitmask")) {
        std::string arg = After(line, "implicitmask");
        if (arg == "-") arg = shaderName;
        t.Name = arg;
        t.BlendSrc = ShaderBlend::SrcAlpha;
        t.BlendDst = ShaderBlend::OneMinusSrcAlpha;
        // Together with the alpha blend this drops fully transparent pixels.
        t.AlphaFunc = ShaderAlpha::GT0;
        line = arg;
    }
    if (Has(line, "surfaceparm") && Has(line, "sky")) t.Sky = true;
}

// Stage keywords; blendFunc replaces the line by its argument.
void ApplyStageRules(std::string& line, TShaderTexture& t) {
    const std::size_t p = line.find("map");
    if (p != npos) {
        // These flags are assigned, not just switched on, so a later map line in the same stage
        // replaces the kind set by an earlier one.
        t.Clamp = Has(line, "clampmap");
        t.VideoMap = Has(line, "videomap");
        t.AnimMap = Has(line, "animmap");
        t.Lightmap = Has(line, "$lightmap");
        t.WhiteImage = Has(line, "$whiteimage");
        if (t.AnimMap) {
            std::string frame;
            if (AnimMapFirstFrame(line, p, frame)) t.Name = frame;
        } else {
            if (t.Lightmap) t.Name = "$lightmap";
            if (t.WhiteImage) t.Name = "$whiteimage";
            // Leaves before the path is cut out below, which would overwrite the "$" names. A film
            // keeps the name the stage had, empty unless an earlier map line set it.
            if (t.VideoMap || t.Lightmap || t.WhiteImage) return;
            // In "clampmap textures/a.tga" p is 5, so the text from position 8 is taken and
            // trimmed to "textures/a.tga".
            t.Name = Trim(line.substr(p + 3));
        }
    }
    if (Has(line, "tcgen") && Has(line, "environment")) t.EnvironmentMap = true;
    if (Has(line, "alphafunc")) {
        // The argument is the whole rest of the line and must equal one of the three words;
        // otherwise the alpha function stays as it was.
        const std::string arg = After(line, "alphafunc");
        if (arg == "gt0")
            t.AlphaFunc = ShaderAlpha::GT0;
        else if (arg == "lt128")
            t.AlphaFunc = ShaderAlpha::LT128;
        else if (arg == "ge128")
            t.AlphaFunc = ShaderAlpha::GE128;
    }
    if (Has(line, "blendfunc")) {
        line = After(line, "blendfunc");
        // None of the gl_ factor words contains "add", "filter" or "blend", so the short forms can
        // be tested first by substring.
        if (Has(line, "add")) {
            t.BlendSrc = ShaderBlend::One;
            t.BlendDst = ShaderBlend::One;
        } else if (Has(line, "filter")) {
            t.BlendSrc = ShaderBlend::DstColor;
            t.BlendDst = ShaderBlend::Zero;
        } else if (Has(line, "blend")) {
            t.BlendSrc = ShaderBlend::SrcAlpha;
            t.BlendDst = ShaderBlend::OneMinusSrcAlpha;
        } else {
            // Used when there is no second word; a lone factor then ends up as (dst_color, zero),
            // the same as "filter". For "gl_one gl_zero" sep is 6 and the pair becomes 1 and 0.
            std::string src = "gl_dst_color";
            std::string dst = "gl_zero";
            const std::size_t sep = FindSeparator(line, 0);
            if (sep != npos) {
                src = Trim(line.substr(0, sep));
                dst = Trim(line.substr(sep));
            }
            SetBlendSource(src, t.BlendSrc);
            SetBlendDest(dst, t.BlendDst);
        }
    }
}

} // namespace

std::string NormaliseShaderLine(const std::string& line) {
    // Without a "//" find returns npos and substr keeps the whole line.
    std::string s = line.substr(0, line.find("//"));
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return Trim(s);
}

std::vector<std::string> SplitShaderLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise add an empty line. For "a\r\nb"
        // the break is at 1, i moves to 2, and the next line starts at 3.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A text that ends in a line break gets no extra empty line; empty lines in between are kept.
    if (start < n) lines.push_back(text.substr(start));
    return lines;
}

// Names are compared with whole lower-cased lines, so shaderName and altName must arrive in lower
// case. The first matching line wins.
std::vector<TShaderTexture> ParseShaderStages(const std::string& text, const std::string& shaderName,
                                              const std::string& altName) {
    std::vector<TShaderTexture> stages;
    std::vector<std::string> lines = SplitShaderLines(text);
    for (std::string& l : lines)
        l = NormaliseShaderLine(l);
    const std::size_t count = lines.size();

    // Script lines are not converted, so altName is tried both as given and with forward slashes.
    std::string altSlashed = altName;
    for (char& c : altSlashed)
        if (c == '\\') c = '/';

    std::size_t i = 0;
    while (i < count && lines[i] != shaderName && lines[i] != altName && lines[i] != altSlashed)
        ++i;
    if (i == count) return stages;
    ++i;
    // The search starts on the line after the name; other text on the line with the shader's
    // opening brace is not examined.
    while (i < count && !Has(lines[i], "{"))
        ++i;
    if (i == count) return stages;

    TShaderTexture t; // the template: Cull back, no alpha function, blend (dst_color, zero)
    t.BlendSrc = ShaderBlend::DstColor;
    t.BlendDst = ShaderBlend::Zero;

    // Header: up to and including the first line that opens a stage or ends the shader.
    std::string line;
    for (;;) {
        ++i;
        if (i >= count) return stages;
        line = lines[i];
        ApplyHeaderRules(line, shaderName, t);
        if (Has(line, "{") || Has(line, "}")) break;
    }
    // The implicit stage goes first, ahead of the stages in braces.
    if (!t.Name.empty()) stages.push_back(t);

    for (;;) {
        // Texture, kind and blend start afresh for each stage. Cull, Sky and PolygonOffset are
        // left alone, so the header's values reach every stage.
        t.Name.clear();
        t.EnvironmentMap = t.Clamp = t.AnimMap = t.VideoMap = t.Lightmap = t.WhiteImage = t.HasAlpha = false;
        t.BlendSrc = t.BlendDst = 0;
        t.GLTexture = 0;
        // The line now holds either the next stage's opening brace or the brace that ends the
        // shader.
        if (!Has(line, "{")) return stages;
        // The stage's lines, its closing line included; the opening line is not examined.
        for (;;) {
            ++i;
            // A text that ends inside a stage drops that stage and returns the completed ones.
            if (i >= count) return stages;
            line = lines[i];
            ApplyStageRules(line, t);
            if (Has(line, "}")) break;
        }
        stages.push_back(t);
        // Whatever stands between this stage and the next "{" or "}" is read over.
        for (;;) {
            ++i;
            if (i >= count) return stages;
            line = lines[i];
            if (Has(line, "{") || Has(line, "}")) break;
        }
    }
}

void TShaders::Clear() {
    for (TShaderObj& s : Shaders)
        s.Stages.clear();
    Shaders.clear();
}

// The object itself stays in the list, so other indices keep their meaning. With its stages gone,
// a second call deletes nothing.
void TShaders::ReleaseTextures(std::int32_t index, ITextureLoader& textures) {
    if (!ValidIndex(index)) return;
    TShaderObj& s = Shaders[static_cast<std::size_t>(index)];
    if (s.Stages.empty()) return;
    // Stages whose texture was never created pass 0 here.
    for (const TShaderTexture& st : s.Stages)
        textures.DeleteTexture(st.GLTexture);
    s.Stages.clear();
}

std::int32_t TShaders::AddTexture(const std::string& textureName, std::int32_t flags) {
    TShaderObj obj;
    obj.Flags = flags;
    TShaderTexture st;
    st.Name = textureName;
    st.Cull = ShaderCull::Back;
    // Scripted stages start with 0 and 0 instead, meaning no blendFunc.
    st.BlendSrc = ShaderBlend::DstColor;
    st.BlendDst = ShaderBlend::Zero;
    obj.Stages.push_back(std::move(st));
    Shaders.push_back(std::move(obj));
    return static_cast<std::int32_t>(Shaders.size() - 1);
}

std::int32_t TShaders::LoadShaderFromText(const std::string& text, const std::string& shaderName,
                                          const std::string& altName, std::int32_t flags) {
    TShaderObj obj;
    obj.Flags = flags;
    Shaders.push_back(std::move(obj));
    const auto index = static_cast<std::int32_t>(Shaders.size() - 1);
    Shaders.back().Stages = ParseShaderStages(text, shaderName, altName);
    return index;
}

std::int32_t TShaders::LoadShader(const std::string& fileName, const std::string& shaderName,
                                  const std::string& altName, std::int32_t flags) {
    TShaderObj obj;
    obj.Flags = flags;
    // Appended before the file is read: if reading throws, the object without stages stays in the
    // list.
    Shaders.push_back(std::move(obj));
    const auto index = static_cast<std::int32_t>(Shaders.size() - 1);
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) return index;
    const std::string text(bytes.begin(), bytes.end());
    // Nothing was appended since, so back() is still the object at index.
    Shaders.back().Stages = ParseShaderStages(text, shaderName, altName);
    return index;
}

} // namespace tarvel
