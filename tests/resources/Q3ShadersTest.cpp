/*
 * Checks how shader scripts are turned into texture stages and how the shader list keeps them.
 * Small scripts go through ParseShaderStages, and each resulting stage is flattened into one line
 * of text, so a table can state the expected outcome as strings. Further tests cover line
 * splitting and normalising, the indices and texture release of TShaders, and loading from disk.
 * Real shader files are then read twice, once by the parser and once by a simple brace counter,
 * and the stage counts of both must agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "io/FileIO.h"
#include "resources/TextureLoader.h"
#include "resources/uQ3Shaders.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

// Turns a blend factor into a short label for the expected strings. A factor that is not listed
// becomes "?" and its number, so it shows up in a failed comparison instead of passing for a known
// one.
std::string BlendName(std::int32_t f) {
    switch (f) {
    case ShaderBlend::Zero:
        return "0";
    case ShaderBlend::One:
        return "1";
    case ShaderBlend::SrcColor:
        return "SC";
    case ShaderBlend::OneMinusSrcColor:
        return "1-SC";
    case ShaderBlend::SrcAlpha:
        return "SA";
    case ShaderBlend::OneMinusSrcAlpha:
        return "1-SA";
    case ShaderBlend::DstColor:
        return "DC";
    case ShaderBlend::OneMinusDstColor:
        return "1-DC";
    default:
        return "?" + std::to_string(f);
    }
}

// One stage in a line: name, cull, blend pair, alpha function, then the flags that are set.
std::string Describe(const TShaderTexture& t) {
    std::ostringstream s;
    // The casts make cull and alpha function print as numbers; a stream would write a byte-sized
    // field as a character.
    s << "'" << t.Name << "' cull" << int(t.Cull) << " " << BlendName(t.BlendSrc) << ","
      << BlendName(t.BlendDst) << " a" << int(t.AlphaFunc);
    if (t.EnvironmentMap) s << " env";
    if (t.Clamp) s << " clamp";
    if (t.AnimMap) s << " anim";
    if (t.VideoMap) s << " video";
    if (t.Lightmap) s << " light";
    if (t.WhiteImage) s << " white";
    if (t.Sky) s << " sky";
    if (t.PolygonOffset) s << " poff";
    // Parsing alone must leave these fields at zero, since they concern a loaded texture. If one
    // is set, the extra words make the comparison with the expected line fail.
    if (t.GLTexture || t.HasAlpha || t.StageIndex || t.Width || t.Height) s << " texture-fields-set";
    return s.str();
}

// Runs the parser on a text and describes each stage in order. A shader that is not found and one
// without stages both give an empty vector.
std::vector<std::string> Parse(const std::string& text, const std::string& name, const std::string& alt) {
    std::vector<std::string> out;
    for (const TShaderTexture& t : ParseShaderStages(text, name, alt))
        out.push_back(Describe(t));
    return out;
}

// Name and Alt are the two names under which the shader may be found; an empty Stages list means
// that no stage is expected.
struct ShaderCase {
    const char* What;
    const char* Text;
    const char* Name;
    const char* Alt;
    std::vector<std::string> Stages;
};

// Expected lines read as Describe writes them: 'x' cull4 0,0 a0 is a stage without special
// settings, where 0,0 also stands for "no blendFunc given". Header settings such as cull or sky
// apply to the stages after them, and an alpha function set in one stage stays in force for the
// next. Several rows pin down odd but relied-upon results: in "animMap 10  x" the second blank
// yields an empty name, and "map a.tga blendfunc add" keeps the whole rest of the line as name
// while also setting the blend pair 1,1.
const std::vector<ShaderCase> Cases = {
    {"plain stage without blendFunc",
     "textures/a/b\n{\n{\nmap textures/a/b.tga\n}\n}\n",
     "textures/a/b",
     "",
     {"'textures/a/b.tga' cull4 0,0 a0"}},
    {"brace on the name line does not match", "textures/a/b {\n{\nmap x.tga\n}\n}\n", "textures/a/b", "", {}},
    {"name never found", "textures/a/c\n{\n{\nmap x.tga\n}\n}\n", "textures/a/b", "textures/a/b", {}},
    {"name without any brace after it", "textures/a/b\nmap x.tga\n", "textures/a/b", "", {}},
    {"lines between name and brace are skipped",
     "textures/a/b\ncull none\npolygonoffset\n{\n{\nmap x.tga\n}\n}\n",
     "textures/a/b",
     "",
     {"'x.tga' cull4 0,0 a0"}},
    {"cull none", "s\n{\ncull none\n{\nmap x\n}\n}", "s", "", {"'x' cull0 0,0 a0"}},
    {"cull disable", "s\n{\ncull disable\n{\nmap x\n}\n}", "s", "", {"'x' cull0 0,0 a0"}},
    {"cull twosided", "s\n{\ncull twosided\n{\nmap x\n}\n}", "s", "", {"'x' cull0 0,0 a0"}},
    {"cull front", "s\n{\ncull front\n{\nmap x\n}\n}", "s", "", {"'x' cull3 0,0 a0"}},
    {"cull back after front", "s\n{\ncull front\ncull back\n{\nmap x\n}\n}", "s", "", {"'x' cull4 0,0 a0"}},
    {"cull by substring in a path",
     "s\n{\nqer_editorimage textures/cull_front/x.tga\n{\nmap x\n}\n}",
     "s",
     "",
     {"'x' cull3 0,0 a0"}},
    {"implicitMap - uses the requested name",
     "textures/a/b.tga\n{\nimplicitMap -\n}\n",
     "textures/a/b.tga",
     "textures/a/b",
     {"'textures/a/b.tga' cull4 DC,0 a0"}},
    {"implicitMask -",
     "textures/a/b\n{\nimplicitMask -\n}\n",
     "textures/a/b",
     "textures/a/b",
     {"'textures/a/b' cull4 SA,1-SA a1"}},
    {"implicitMask with a path, then stages",
     "s\n{\nqer_editorimage x\nimplicitmask textures/m.tga\n{\nmap $lightmap\n}\n}",
     "s",
     "",
     {"'textures/m.tga' cull4 SA,1-SA a1", "'$lightmap' cull4 0,0 a1 light"}},
    {"qer_alphaFunc words", "s\n{\nqer_alphafunc greater 0.5\n{\nmap x\n}\n}", "s", "", {"'x' cull4 0,0 a1"}},
    {"qer_alphaFunc less", "s\n{\nqer_alphaFunc less 0.5\n{\nmap x\n}\n}", "s", "", {"'x' cull4 0,0 a2"}},
    {"qer_alphaFunc gequal", "s\n{\nqer_alphaFunc gequal 0.5\n{\nmap x\n}\n}", "s", "", {"'x' cull4 0,0 a3"}},
    {"sky and polygonOffset reach every stage",
     "s\n{\nsurfaceparm sky\npolygonOffset\n{\nmap a\n}\n{\nmap b\n}\n}",
     "s",
     "",
     {"'a' cull4 0,0 a0 sky poff", "'b' cull4 0,0 a0 sky poff"}},
    {"surfaceparm without sky",
     "s\n{\nsurfaceparm nolightmap\n{\nmap a\n}\n}",
     "s",
     "",
     {"'a' cull4 0,0 a0"}},
    {"$lightmap stage", "s\n{\n{\nmap $lightmap\n}\n}", "s", "", {"'$lightmap' cull4 0,0 a0 light"}},
    {"$whiteimage stage", "s\n{\n{\nmap $whiteimage\n}\n}", "s", "", {"'$whiteimage' cull4 0,0 a0 white"}},
    {"$lightmap stops the other rules of its line",
     "s\n{\n{\nmap $lightmap blendfunc add\n}\n}",
     "s",
     "",
     {"'$lightmap' cull4 0,0 a0 light"}},
    {"videoMap stage has no name",
     "s\n{\n{\nvideoMap video/intro.roq\n}\n}",
     "s",
     "",
     {"'' cull4 0,0 a0 video"}},
    {"stage without map", "s\n{\n{\nrgbgen identity\n}\n}", "s", "", {"'' cull4 0,0 a0"}},
    {"clampMap",
     "s\n{\n{\nclampmap textures/a/b.tga\n}\n}",
     "s",
     "",
     {"'textures/a/b.tga' cull4 0,0 a0 clamp"}},
    {"tcGen environment",
     "s\n{\n{\nmap e.tga\ntcGen environment\n}\n}",
     "s",
     "",
     {"'e.tga' cull4 0,0 a0 env"}},
    {"tcGen without environment",
     "s\n{\n{\nmap e.tga\ntcGen vector ( 1 0 0 ) ( 0 1 0 )\n}\n}",
     "s",
     "",
     {"'e.tga' cull4 0,0 a0"}},
    {"blendFunc GL_ONE GL_ONE",
     "s\n{\n{\nmap a\nblendFunc GL_ONE GL_ONE\n}\n}",
     "s",
     "",
     {"'a' cull4 1,1 a0"}},
    {"blendFunc with an unknown destination",
     "s\n{\n{\nmap a\nblendFunc gl_dst_color gl_one_minus_dst_alpha\n}\n}",
     "s",
     "",
     {"'a' cull4 DC,0 a0"}},
    {"blendfunc blend", "s\n{\n{\nmap a\nblendfunc blend\n}\n}", "s", "", {"'a' cull4 SA,1-SA a0"}},
    {"blendfunc add", "s\n{\n{\nmap a\nblendFunc add\n}\n}", "s", "", {"'a' cull4 1,1 a0"}},
    {"blendfunc filter", "s\n{\n{\nmap a\nblendFunc filter\n}\n}", "s", "", {"'a' cull4 DC,0 a0"}},
    {"blendFunc with one word", "s\n{\n{\nmap a\nblendFunc GL_ONE\n}\n}", "s", "", {"'a' cull4 DC,0 a0"}},
    {"blendFunc separated by a tab",
     "s\n{\n{\nmap a\nblendFunc GL_SRC_ALPHA\tGL_ONE_MINUS_SRC_COLOR\n}\n}",
     "s",
     "",
     {"'a' cull4 SA,1-SC a0"}},
    {"blendFunc explicit pairs",
     "s\n{\n{\nblendFunc GL_ZERO GL_SRC_COLOR\n}\n{\nblendFunc GL_ONE_MINUS_DST_COLOR GL_SRC_ALPHA\n}\n"
     "{\nblendFunc GL_ONE_MINUS_SRC_ALPHA GL_ZERO\n}\n}",
     "s",
     "",
     {"'' cull4 0,SC a0", "'' cull4 1-DC,SA a0", "'' cull4 1-SA,0 a0"}},
    {"alphaFunc carries over into later stages",
     "s\n{\n{\nmap a\n}\n{\nmap b\nalphaFunc GE128\n}\n{\nmap c\n}\n{\nmap d\nalphafunc gt0\n}\n"
     "{\nmap e\nalphafunc lt128\n}\n{\nmap f\nalphafunc ge129\n}\n}",
     "s",
     "",
     {"'a' cull4 0,0 a0", "'b' cull4 0,0 a3", "'c' cull4 0,0 a3", "'d' cull4 0,0 a1", "'e' cull4 0,0 a2",
      "'f' cull4 0,0 a2"}},
    {"animMap takes its first frame",
     "s\n{\n{\nanimMap 10 textures/a/1.tga textures/a/2.tga\n}\n}",
     "s",
     "",
     {"'textures/a/1.tga' cull4 0,0 a0 anim"}},
    {"animMap with one-digit frequency",
     "s\n{\n{\nanimmap 8 textures/a1.tga textures/a2.tga\n}\n}",
     "s",
     "",
     {"'textures/a1.tga' cull4 0,0 a0 anim"}},
    {"animMap with two spaces before the first frame",
     "s\n{\n{\nanimMap 10  textures/a/1.tga textures/a/2.tga\n}\n}",
     "s",
     "",
     {"'' cull4 0,0 a0 anim"}},
    {"animMap with a single frame",
     "s\n{\n{\nanimMap 5 textures/a/1.tga\n}\n}",
     "s",
     "",
     {"'textures/a/1.tga' cull4 0,0 a0 anim"}},
    {"animMap without any frame keeps the name",
     "s\n{\n{\nmap first.tga\nanimMap 5\n}\n}",
     "s",
     "",
     {"'first.tga' cull4 0,0 a0 anim"}},
    {"animMap separated by tabs takes the text after the first tab past the frequency",
     "s\n{\n{\nanimMap\t5\ta.tga\tb.tga\n}\n}",
     "s",
     "",
     {"'b.tga' cull4 0,0 a0 anim"}},
    {"a comment cuts a path", "s\n{\n{\nmap textures/a//b.tga\n}\n}", "s", "", {"'textures/a' cull4 0,0 a0"}},
    {"a commented name line still matches",
     "s // the shader\n{\n{\nmap a\n}\n}",
     "s",
     "",
     {"'a' cull4 0,0 a0"}},
    {"names are compared after lower-casing the file",
     "Textures/A/B\n{\n{\nMAP Textures/A/B.TGA\n}\n}",
     "textures/a/b",
     "",
     {"'textures/a/b.tga' cull4 0,0 a0"}},
    {"the alternative name matches",
     "textures/a/b\n{\n{\nmap a\n}\n}",
     "textures/a/b.tga",
     "textures/a/b",
     {"'a' cull4 0,0 a0"}},
    {"the alternative name matches with forward slashes",
     "textures/a/b\n{\n{\nmap a\n}\n}",
     "x",
     "textures\\a\\b",
     {"'a' cull4 0,0 a0"}},
    {"only the first definition is read",
     "s\n{\n{\nmap first\n}\n}\ns\n{\n{\nmap second\n}\n{\nmap third\n}\n}",
     "s",
     "",
     {"'first' cull4 0,0 a0"}},
    {"lines between stages are not examined",
     "s\n{\n{\nmap a\n}\nmap junk\nblendfunc add\n{\nmap b\n}\n}",
     "s",
     "",
     {"'a' cull4 0,0 a0", "'b' cull4 0,0 a0"}},
    {"a line with both braces opens the next stage",
     "s\n{\n{\nmap a\n}\n} {\nmap b\n}\n}",
     "s",
     "",
     {"'a' cull4 0,0 a0", "'b' cull4 0,0 a0"}},
    {"the stage's closing line is examined",
     "s\n{\n{\nmap a\nblendfunc add }\n}",
     "s",
     "",
     {"'a' cull4 1,1 a0"}},
    {"a second map line wins", "s\n{\n{\nclampmap a\nmap b\n}\n}", "s", "", {"'b' cull4 0,0 a0"}},
    {"keywords anywhere in the line",
     "s\n{\n{\nmap a.tga blendfunc add\n}\n}",
     "s",
     "",
     {"'a.tga blendfunc add' cull4 1,1 a0"}},
    {"the end of the file inside a stage keeps the stages before",
     "s\n{\n{\nmap a\n}\n{\nmap b\n",
     "s",
     "",
     {"'a' cull4 0,0 a0"}},
    {"the end of the file inside the header", "s\n{\nimplicitmap x\ncull none", "s", "", {}},
    {"CR LF line ends", "s\r\n{\r\n{\r\nmap a\r\n}\r\n}\r\n", "s", "", {"'a' cull4 0,0 a0"}},
    {"CR line ends", "s\r{\r{\rmap a\r}\r}\r", "s", "", {"'a' cull4 0,0 a0"}},
    {"mixed blanks and tabs around lines",
     "  s\t\n\t{\n\t\t{\n\t\tmap   a.tga  \t\n\t\t}\n\t}\n",
     "s",
     "",
     {"'a.tga' cull4 0,0 a0"}},
    {"an empty shader", "s\n{\n}\n", "s", "", {}},
};

// Runs the table; the trace adds the description of the case to a failure, as the compared strings
// alone would not tell which script produced them.
TEST(Q3Shaders, ParserCases) {
    for (const ShaderCase& c : Cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Parse(c.Text, c.Name, c.Alt), c.Stages);
    }
}

TEST(Q3Shaders, NormaliseAndSplit) {
    // Normalising cuts the comment, trims both ends and lowers the letters. In the case with the
    // \xC4 byte, the control character at the end is trimmed like a blank.
    EXPECT_EQ(NormaliseShaderLine("\t Map Textures/A.TGA // comment"), "map textures/a.tga");
    EXPECT_EQ(NormaliseShaderLine("//"), "");
    // Only ASCII letters change case; other bytes stay.
    EXPECT_EQ(NormaliseShaderLine("\xC4Z\x01"), "\xC4z");
    // CR LF counts as one line break, while a lone CR or a lone LF each end a line as well;
    // otherwise an empty line would appear between a and b.
    EXPECT_EQ(SplitShaderLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but the line break at the very end does not add another
    // one.
    EXPECT_EQ(SplitShaderLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitShaderLines("").empty());
}

class FakeTextures : public ITextureLoader {
  public:
    std::vector<std::uint32_t> Deleted;
    bool FindImageFile(std::string&) override { return false; }
    bool ImageSize(const std::string&, std::string&, std::int32_t&, std::int32_t&) override { return false; }
    std::uint32_t LoadTextureWithGamma(const std::string&, float) override { return 0; }
    bool TextureHasAlpha(std::uint32_t) override { return false; }
    void DeleteTexture(std::uint32_t t) override { Deleted.push_back(t); }
};

TEST(Q3Shaders, DatabaseOperations) {
    TShaders db;
    // Adding returns the index of the new entry, and the flags are stored unchanged. A plain
    // texture becomes a shader with a single stage, whose blend pair DC,0 differs from the 0,0 of
    // a parsed stage without blendFunc.
    EXPECT_EQ(db.AddTexture("models/a/b.jpg", 0x21), 0);
    ASSERT_EQ(db.Shaders.size(), 1u);
    EXPECT_EQ(db.Shaders[0].Flags, 0x21);
    ASSERT_EQ(db.Shaders[0].Stages.size(), 1u);
    EXPECT_EQ(Describe(db.Shaders[0].Stages[0]), "'models/a/b.jpg' cull4 DC,0 a0");

    const std::string text = "s\n{\n{\nmap a\n}\n{\nmap b\n}\n}\n";
    EXPECT_EQ(db.LoadShaderFromText(text, "s", "s", 7), 1);
    // A name that is not in the text still gets an entry and an index, with its flags but no
    // stages. Callers therefore recognise a failed search by the empty stage list, not by the
    // index.
    EXPECT_EQ(db.LoadShaderFromText(text, "missing", "missing", 8), 2);
    ASSERT_EQ(db.Shaders.size(), 3u);
    EXPECT_EQ(db.Shaders[1].Stages.size(), 2u);
    EXPECT_EQ(db.Shaders[2].Flags, 8);
    EXPECT_TRUE(db.Shaders[2].Stages.empty());
    // With three entries the valid indices run from 0 to 2; negative ones are rejected too.
    EXPECT_TRUE(db.ValidIndex(2));
    EXPECT_FALSE(db.ValidIndex(3));
    EXPECT_FALSE(db.ValidIndex(-1));

    // The handles are set by hand because parsing leaves them at 0. One is non-zero and one zero,
    // to see that both are passed on.
    db.Shaders[1].Stages[0].GLTexture = 11;
    db.Shaders[1].Stages[1].GLTexture = 0;
    FakeTextures tex;
    // Indices below and above the range are ignored, and entry 2 has no stages, so none of these
    // three calls may delete anything.
    db.ReleaseTextures(-1, tex);
    db.ReleaseTextures(3, tex);
    db.ReleaseTextures(2, tex);
    EXPECT_TRUE(tex.Deleted.empty());
    db.ReleaseTextures(1, tex);
    // Every stage is handed over; the texture manager ignores 0.
    EXPECT_EQ(tex.Deleted, (std::vector<std::uint32_t>{11, 0}));
    // Releasing empties the stages but keeps the entry, so the indices of the other shaders do not
    // shift.
    EXPECT_TRUE(db.Shaders[1].Stages.empty());
    EXPECT_EQ(db.Shaders.size(), 3u);

    // Clearing removes the entries themselves, and numbering starts again at 0.
    db.Clear();
    EXPECT_TRUE(db.Shaders.empty());
    EXPECT_EQ(db.AddTexture("x", 0), 0);
}

TEST(Q3Shaders, LoadShaderFromFile) {
    TempDir dir;
    const std::string file = dir.File("a.shader");
    // The bytes mix CR LF and LF line ends and use capitals. The shader is still found as "s", and
    // its map name X arrives as "x".
    WriteBytes(file, std::vector<std::uint8_t>{'S', '\r', '\n', '{', '\r', '\n', '{', '\n', 'm', 'a', 'p',
                                               ' ', 'X', '\n', '}', '\n', '}'});
    TShaders db;
    EXPECT_EQ(db.LoadShader(file, "s", "s", 3), 0);
    ASSERT_EQ(db.Shaders[0].Stages.size(), 1u);
    EXPECT_EQ(db.Shaders[0].Stages[0].Name, "x");
    // A missing file throws, unlike a missing shader name, which gives an entry without stages.
    EXPECT_THROW(db.LoadShader(dir.File("missing.shader"), "s", "s", 0), EFileError);
}

// Shader names and the number of stage blocks of each, found by counting braces (a reader independent of the
// one under test). Shaders whose header names an implicit stage get one more.
struct ShaderOutline {
    // The last line without braces seen before the opening brace, already normalised.
    std::string Name;
    std::size_t Stages = 0;
};

std::vector<ShaderOutline> Outline(const std::string& text) {
    std::vector<ShaderOutline> out;
    std::vector<std::string> lines = SplitShaderLines(text);
    // Normalising first removes comments, so braces inside them do not disturb the depth count,
    // and it gives the names the lower-case form used for the lookup.
    for (std::string& l : lines)
        l = NormaliseShaderLine(l);
    int depth = 0;
    std::string candidate;
    for (const std::string& l : lines) {
        if (l.empty()) continue;
        // Outside a shader each line without braces replaces the candidate, so the one nearest to
        // the opening brace becomes the name.
        if (depth == 0 && l.find_first_of("{}") == std::string::npos) {
            candidate = l;
            continue;
        }
        // The depth before a brace decides its meaning: at 0 it opens a shader, at 1 a stage, and
        // deeper ones are only counted. For "s", "{", "{", "}", "{", "}", "}" the depth runs 1, 2,
        // 1, 2, 1, 0 and the result is s with two stages.
        for (char c : l) {
            if (c == '{') {
                if (depth == 0)
                    out.push_back({candidate, 0});
                else if (depth == 1 && !out.empty())
                    ++out.back().Stages;
                ++depth;
            } else if (c == '}' && depth > 0) {
                --depth;
            }
        }
        // This comes after the braces of the line are counted, so depth 1 means the line leaves
        // the reader in the header and not inside a stage. An implicit map or mask there produces
        // a stage without a block of its own.
        if (depth == 1 && !out.empty() &&
            (l.find("implicitmap") != std::string::npos || l.find("implicitmask") != std::string::npos))
            ++out.back().Stages;
    }
    return out;
}

TEST(Q3Shaders, EveryShaderOfRealFilesLoads) {
    auto files = FilesWithExt(Fixture("shader"), ".shader");
    for (const auto& f : FilesWithExt(ExtraFixturesDir() + "/shader", ".shader"))
        files.push_back(f);
    // Guards against a test that passes because the fixture folders were empty or not found.
    ASSERT_GE(files.size(), 10u);
    std::size_t total = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const auto bytes = ReadBytes(file);
        const std::vector<ShaderOutline> outline = Outline(std::string(bytes.begin(), bytes.end()));
        EXPECT_FALSE(outline.empty());
        TShaders db;
        // Kept per file, since every file gets its own list and the same name in another file is a
        // first definition there.
        std::vector<std::string> seen;
        for (const ShaderOutline& o : outline) {
            SCOPED_TRACE(o.Name);
            // The file is read again for each shader, with the same name as main and alternative
            // name, so the lookup of every single name is exercised.
            const std::int32_t index = db.LoadShader(file, o.Name, o.Name, 0);
            // Has to stop the test on failure, because the index is used as a subscript below.
            ASSERT_TRUE(db.ValidIndex(index));
            // A later definition of the same name is never read.
            if (std::find(seen.begin(), seen.end(), o.Name) != seen.end()) continue;
            seen.push_back(o.Name);
            EXPECT_EQ(db.Shaders[static_cast<std::size_t>(index)].Stages.size(), o.Stages);
            ++total;
        }
    }
    // Only first definitions are counted here. The lower bound makes sure that the outline really
    // found shaders in quantity, so the comparisons above were not few or trivial.
    EXPECT_GT(total, 450u);
}

TEST(Q3Shaders, RealShaderFacts) {
    TShaders db;
    const std::string weapons = Fixture("shader/etl_models_weapons2.shader");
    const auto i =
        db.LoadShader(weapons, "models/weapons2/grenade/grenade_us", "models/weapons2/grenade/grenade_us", 0);
    const auto& s = db.Shaders[static_cast<std::size_t>(i)].Stages;
    // The exact count is asserted before s[0] and s[1] are touched.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(Describe(s[0]), "'textures/effects/envmap_slate.tga' cull4 0,0 a0 env");
    EXPECT_EQ(Describe(s[1]), "'models/weapons2/grenade/grenade_us.tga' cull4 1,1-SA a0");

    // An animMap with many frames: only the first is kept.
    const auto j =
        db.LoadShader(Fixture("shader/etl__unsorted.shader"), "bloodexplosion", "bloodexplosion", 0);
    // The reference is taken after the second load, which adds to db.Shaders; s from the first
    // load is not used beyond that point.
    const auto& b = db.Shaders[static_cast<std::size_t>(j)].Stages;
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0].Name, "models/weaphits/blood201.tga");
    EXPECT_TRUE(b[0].AnimMap);
}

} // namespace
