// The model check: each limit rule at its limit and one above on every profile where it applies, the rules
// that look at a model's content, and the references looked up in a folder mounted as a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "check/uCheckFiles.h"
#include "check/uModelCheck.h"
#include "models/uMD3.h"
#include "models/uMDC.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "resources/uGameFileSystem.h"
#include "support/MD3TestModels.h"
#include "support/SkeletalTestModels.h"
#include "resources/ZipMaker.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace {

// These references last for the whole run. The cases and loops below take their addresses, so one
// profile can be told from another by comparing pointers, as RealModelAtTheEdge does.
const TEngineProfile& ET = EngineProfile(TEngineProfileId::ET);
const TEngineProfile& ETL = EngineProfile(TEngineProfileId::ETLegacy);
const TEngineProfile& Q3 = EngineProfile(TEngineProfileId::Quake3);
const TEngineProfile& RTCW = EngineProfile(TEngineProfileId::RTCW);

// Tests count one rule by its exact key and ignore the other findings, so a made-up model may set
// off unrelated rules without failing a test.
std::size_t Count(const std::vector<TFinding>& findings, const std::string& rule) {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [&](const TFinding& f) { return f.Rule == rule; }));
}

// Returns a pointer into the vector passed, or null when the rule did not fire. It is valid only
// as long as that vector: a temporary lasts to the end of the full expression, so
// First(CheckMD3(...))->Frame works, but the pointer must not be kept.
const TFinding* First(const std::vector<TFinding>& findings, const std::string& rule) {
    for (const TFinding& f : findings)
        if (f.Rule == rule) return &f;
    return nullptr;
}

// An MD3 of one surface with the given counts, its bounds and radius holding its vertices.
TMD3 Surface(int verts, int triangles) {
    // The arguments are the numbers of frames, tags, surfaces, vertices per surface and triangles
    // per surface.
    TMD3 m = md3test::MakeModel(1, 0, 1, verts, triangles);
    TSurface& s = m.Header.Surfaces[0];
    // With each vertex at the origin, a frame without extent holds them all, however many there
    // are. Only the tests that move a vertex see frame.bounds.
    for (TMD3Vertex& v : s.Vertices)
        v = TMD3Vertex{0, 0, 0, 0};
    // The modulo keeps the indexes within a surface of fewer than three vertices: verts = 2 gives
    // 0, 1, 0 and verts = 1 gives 0, 0, 0.
    for (TMD3Triangle& t : s.Triangles)
        t = TMD3Triangle{{0, 1 % verts, 2 % verts}};
    m.Header.Frames[0] = TMD3Frame{};
    // The radius must not be 1, since that value sets off frame.radius-hack on ET.
    m.Header.Frames[0].Radius = 1.5f;
    return m;
}

// Checks a model that is already loaded. The path serves both as the file and as the name the
// rules see, so a test can set off path rules through it; the middle field, the archive entry,
// stays empty. The reference tests also pass a mounted folder and the text of a skin.
std::vector<TFinding> CheckMD3(const TEngineProfile& profile, const TMD3& model,
                               const std::string& path = "x.md3", const TGameFileSystem* files = nullptr,
                               const std::string* skin = nullptr) {
    TModelChecker checker(profile, files);
    std::vector<TFinding> out;
    checker.CheckMD3(model, false, {path, {}, path}, out, skin);
    return out;
}

std::vector<TFinding> CheckMDM(const TEngineProfile& profile, const TMDM& mesh) {
    TModelChecker checker(profile, nullptr);
    std::vector<TFinding> out;
    checker.CheckMDM(mesh, {"x.mdm", {}, "x.mdm"}, out);
    return out;
}

// Every frame gets one entry per bone and the header counts are set to match the vectors, so the
// bone count is the only thing that varies. Passing frames = 0 gives the animation without frames
// that mdx.frames looks for.
TMDX Bones(std::size_t count, std::size_t frames = 1) {
    TMDX mdx;
    mdx.Bones.resize(count);
    mdx.Frames.resize(frames);
    for (TMDXFrame& f : mdx.Frames)
        f.Bones.resize(count);
    mdx.Header.NumBones = static_cast<std::uint32_t>(count);
    mdx.Header.NumFrames = static_cast<std::uint32_t>(frames);
    return mdx;
}

// Part lines come first, then surface lines. SkinLines(1, 2) gives md3_part0 and md3_part1 with a
// model path, then s0 with a picture.
std::string SkinLines(int surfaces, int parts) {
    std::string s;
    for (int i = 0; i < parts; ++i)
        s += "md3_part" + std::to_string(i) + ",models/x.md3\n";
    for (int i = 0; i < surfaces; ++i)
        s += "s" + std::to_string(i) + ",textures/x.tga\n";
    return s;
}

// Goes through CheckBytes, which gets only the names and the raw bytes, so reading the text is
// tested along with the rules. CheckMD3 above starts from a loaded model instead.
std::vector<TFinding> CheckText(const TEngineProfile& profile, const std::string& path,
                                const std::string& text, const TGameFileSystem* files = nullptr) {
    TModelChecker checker(profile, files);
    std::vector<TFinding> out;
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    checker.CheckBytes({path, {}, path}, bytes, out);
    return out;
}

// One limit rule on one profile: the largest count the engine takes passes, one more fires (or, where the
// rule does not apply to the profile, nothing fires at all).
struct TLimitCase {
    const char* Rule;
    const TEngineProfile* Profile;
    int Limit; // 0: the rule never fires on this profile
    // Builds an input with the given count, checks it on the profile and returns the findings of
    // all rules; the test then picks out Rule.
    std::function<std::vector<TFinding>(const TEngineProfile&, int)> Check;
};

// One triangle is enough here, so the triangle limit stays far off while the vertex count grows.
std::vector<TFinding> MD3Verts(const TEngineProfile& p, int n) {
    return CheckMD3(p, Surface(n, 1));
}
// All n triangles share the same three vertices, which keeps the vertex count below every limit.
std::vector<TFinding> MD3Triangles(const TEngineProfile& p, int n) {
    return CheckMD3(p, Surface(3, n));
}
// MakeShaped takes the numbers of surfaces, tags, vertices and triangles. As with the MD3 pair,
// one count varies and the other stays small.
std::vector<TFinding> MDMVerts(const TEngineProfile& p, int n) {
    return CheckMDM(p, skeltest::MakeShaped(1, 0, static_cast<std::uint32_t>(n), 1));
}
std::vector<TFinding> MDMTriangles(const TEngineProfile& p, int n) {
    return CheckMDM(p, skeltest::MakeShaped(1, 0, 3, static_cast<std::uint32_t>(n)));
}
std::vector<TFinding> MDXBones(const TEngineProfile& p, int n) {
    TModelChecker checker(p, nullptr);
    std::vector<TFinding> out;
    checker.CheckMDX(Bones(static_cast<std::size_t>(n)), {"x.mdx", {}, "x.mdx"}, out);
    return out;
}
std::vector<TFinding> MDSBones(const TEngineProfile& p, int n) {
    TMDS mds;
    mds.Bones.resize(static_cast<std::size_t>(n));
    TModelChecker checker(p, nullptr);
    std::vector<TFinding> out;
    checker.CheckMDS(mds, {"x.mds", {}, "x.mds"}, out);
    return out;
}
// Only the stored NumVerts is set and no vertices are added, so the rule has to work from that
// count.
std::vector<TFinding> MDSVerts(const TEngineProfile& p, int n) {
    TMDS mds;
    mds.Surfaces.resize(1);
    NameToArray("body", mds.Surfaces[0].Name);
    mds.Surfaces[0].NumVerts = static_cast<std::uint32_t>(n);
    mds.Surfaces[0].MinLOD = 1;
    TModelChecker checker(p, nullptr);
    std::vector<TFinding> out;
    checker.CheckMDS(mds, {"x.mds", {}, "x.mds"}, out);
    return out;
}
std::vector<TFinding> SkinSurfaces(const TEngineProfile& p, int n) {
    return CheckText(p, "models/x/x_default.skin", SkinLines(n, 0));
}
// One surface line is kept, so the text is still a skin with a surface when the number of parts is
// 0.
std::vector<TFinding> SkinParts(const TEngineProfile& p, int n) {
    return CheckText(p, "models/x/x_default.skin", SkinLines(1, n));
}
// The fixed pieces take 7 + 4 = 11 characters, so n = 63 puts 52 letters between them. n must be
// at least 11, or the unsigned subtraction wraps round; the test passes 62 to 64.
std::vector<TFinding> PathLength(const TEngineProfile& p, int n) {
    // A path of n characters ending in ".md3".
    const std::string path = "models/" + std::string(static_cast<std::size_t>(n) - 11, 'a') + ".md3";
    return CheckMD3(p, Surface(3, 1), path);
}

TEST(ModelCheck, EachLimitFiresAboveItAndNotAtIt) {
    // MDM rows exist only for ET and ET: Legacy, because on the other two profiles the whole file
    // becomes one model.format-unsupported finding, which the next test covers.
    const TLimitCase cases[] = {
        {"md3.surface-vertices", &ET, 1024, MD3Verts},
        {"md3.surface-vertices", &ETL, 9999, MD3Verts},
        {"md3.surface-vertices", &Q3, 999, MD3Verts},
        {"md3.surface-vertices", &RTCW, 999, MD3Verts},
        {"md3.surface-triangles", &ET, 2049, MD3Triangles},
        {"md3.surface-triangles", &ETL, 19999, MD3Triangles},
        {"md3.surface-triangles", &Q3, 1999, MD3Triangles},
        {"md3.surface-triangles", &RTCW, 1999, MD3Triangles},
        // ET: Legacy loads up to 9999 vertices but its LOD buffer holds 6000.
        {"mdm.surface-vertices", &ET, 1024, MDMVerts},
        {"mdm.surface-vertices", &ETL, 6000, MDMVerts},
        {"mdm.surface-triangles", &ET, 2049, MDMTriangles},
        {"mdm.surface-triangles", &ETL, 19999, MDMTriangles},
        {"mdx.bones", &ET, 128, MDXBones},
        {"mdx.bones", &ETL, 128, MDXBones},
        {"mds.bones", &ET, 128, MDSBones},
        {"mds.bones", &ETL, 128, MDSBones},
        {"mds.bones", &RTCW, 128, MDSBones},
        {"mds.surface-vertices", &ET, 1024, MDSVerts},
        {"mds.surface-vertices", &RTCW, 999, MDSVerts},
        {"skin.surfaces", &ET, 32, SkinSurfaces},
        {"skin.surfaces", &ETL, 256, SkinSurfaces},
        {"skin.surfaces", &Q3, 256, SkinSurfaces},
        {"skin.surfaces", &RTCW, 32, SkinSurfaces},
        {"skin.md3-parts", &ET, 5, SkinParts},
        {"skin.md3-parts", &ETL, 7, SkinParts},
        {"skin.md3-parts", &Q3, 0, SkinParts},
        {"skin.md3-parts", &RTCW, 5, SkinParts},
        {"model.name-length", &ET, 63, PathLength},
        {"model.name-length", &Q3, 63, PathLength},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(std::string(c.Rule) + " on " + c.Profile->Key);
        // A limit of 0 has no edge to test, so counts around 10 stand in: skin.md3-parts on Quake
        // 3 is run with 9, 10 and 11 parts and must stay silent for each.
        const int limit = c.Limit > 0 ? c.Limit : 10;
        EXPECT_EQ(Count(c.Check(*c.Profile, limit - 1), c.Rule), 0u);
        EXPECT_EQ(Count(c.Check(*c.Profile, limit), c.Rule), 0u);
        const std::vector<TFinding> above = c.Check(*c.Profile, limit + 1);
        if (c.Limit == 0) {
            EXPECT_EQ(Count(above, c.Rule), 0u);
            continue;
        }
        // This has to be an ASSERT: the next line dereferences First, which is null when the rule
        // did not fire.
        ASSERT_EQ(Count(above, c.Rule), 1u);
        const TFinding& f = *First(above, c.Rule);
        // The expected severity is looked up for the profile, as it can differ between engines.
        // The check against None below keeps the test from passing when both sides agree that the
        // rule is off.
        EXPECT_EQ(f.Severity, RuleSeverity(CheckRule(c.Rule), *c.Profile));
        EXPECT_NE(f.Severity, TCheckSeverity::None);
        // The message must name the count that was found, not just the limit: for 1024 vertices on
        // ET it has to contain 1025.
        EXPECT_NE(f.Message.find(std::to_string(limit + 1)), std::string::npos) << f.Message;
    }
}

TEST(ModelCheck, KindsAnEngineCannotLoadAreOneFinding) {
    const std::vector<std::uint8_t> mdm = skeltest::MakeMesh().SaveToMemory();
    for (const TEngineProfile* p : {&Q3, &RTCW}) {
        TModelChecker checker(*p, nullptr);
        std::vector<TFinding> out;
        checker.CheckBytes({"x.mdm", {}, "x.mdm"}, mdm, out);
        // The mesh itself is well formed, so exactly one finding shows that the checker stops at
        // the kind and adds nothing about the content.
        ASSERT_EQ(out.size(), 1u) << p->Key;
        EXPECT_EQ(out[0].Rule, "model.format-unsupported");
        EXPECT_EQ(out[0].Severity, TCheckSeverity::Error);
    }
    // A file the readers refuse: one finding with the reader's reason.
    const std::vector<std::uint8_t> junk = {'I', 'D', 'P', '3', 1, 2};
    TModelChecker checker(ET, nullptr);
    std::vector<TFinding> out;
    // Here the model lies in an archive, so the first field is the archive and the second the
    // entry, which the finding must carry on. The bytes start like an MD3 but end after six, well
    // inside the header.
    checker.CheckBytes({"a.pk3", "models/x.md3", "models/x.md3"}, junk, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Rule, "reader.refused");
    EXPECT_EQ(out[0].Entry, "models/x.md3");
    EXPECT_NE(out[0].Message.find("header"), std::string::npos) << out[0].Message;
}

TEST(ModelCheck, MD3ContentRules) {
    // Surface names that become one in the engine (lower case, "_X" cut), as in a real model.
    TMD3 m = Surface(3, 1);
    m.Header.Surfaces.push_back(m.Header.Surfaces[0]);
    // The header count has to follow the vector whenever a surface is added by hand.
    m.Header.NumSurfaces = 2;
    NameToArray("Light_R", m.Header.Surfaces[0].Name);
    NameToArray("light_l", m.Header.Surfaces[1].Name);
    EXPECT_EQ(Count(CheckMD3(ET, m), "surface.name-suffix-collision"), 1u);
    // Only a single character after the underscore is cut. "light_rr" keeps its name while
    // "light_l" becomes "light", so the two no longer meet.
    NameToArray("light_rr", m.Header.Surfaces[0].Name);
    EXPECT_EQ(Count(CheckMD3(ET, m), "surface.name-suffix-collision"), 0u);

    // Bounds and radius that leave vertices out; the radius hack of ET and RTCW replaces a radius of 1.
    TMD3 b = Surface(3, 1);
    // MD3 positions are stored in 64ths of a unit, hence the factor.
    b.Header.Surfaces[0].Vertices[1].X = 64 * 40; // 40 units out
    EXPECT_EQ(Count(CheckMD3(Q3, b), "frame.bounds"), 1u);
    // The box and the radius now reach exactly to the vertex at 40, and touching the edge counts
    // as inside.
    b.Header.Frames[0].BoundsMax = TVector{40.0f, 0.0f, 0.0f};
    b.Header.Frames[0].Radius = 40.0f;
    EXPECT_EQ(Count(CheckMD3(Q3, b), "frame.bounds"), 0u);
    // The radius is too small again for the vertex at 40. Quake 3 reports the bounds, while ET
    // reports only the hack, because it does not use the stored 1.
    b.Header.Frames[0].Radius = 1.0f;
    EXPECT_EQ(Count(CheckMD3(Q3, b), "frame.bounds"), 1u);
    EXPECT_EQ(Count(CheckMD3(ET, b), "frame.bounds"), 0u);
    EXPECT_EQ(Count(CheckMD3(ET, b), "frame.radius-hack"), 1u);
    EXPECT_EQ(Count(CheckMD3(Q3, b), "frame.radius-hack"), 0u);
    // This model has a radius of 1.5, so it is the path that sets off the rule here.
    EXPECT_EQ(Count(CheckMD3(ET, Surface(3, 1), "models/mapobjects/mg42/mg42.md3"), "frame.radius-hack"), 1u);

    // Positions at the edge of the 16-bit range.
    TMD3 c = Surface(3, 1);
    // The largest value a signed 16-bit number holds, just under 512 units.
    c.Header.Surfaces[0].Vertices[0].Z = 32767;
    EXPECT_EQ(Count(CheckMD3(ET, c), "model.coordinates-range"), 1u);

    // Tags: rows the engine normalises may have any length; a skewed or mirrored axis fires.
    TMD3 t = md3test::MakeModel(2, 1, 1);
    // The rows have lengths 2, 3 and 1 but stand at right angles to each other, which is all the
    // rule asks of an MD3 tag.
    for (TMD3Tag& tag : t.Header.Tags)
        tag.Axis = TAxis{{{2, 0, 0}, {0, 3, 0}, {0, 0, 1}}};
    EXPECT_EQ(Count(CheckMD3(ET, t), "tag.axes"), 0u);
    // The first two rows now have a dot product of 0.3 instead of 0. With one tag per frame,
    // Tags[1] belongs to frame 1, which is the frame expected below.
    t.Header.Tags[1].Axis = TAxis{{{1, 0, 0}, {0.3f, 1, 0}, {0, 0, 1}}};
    EXPECT_EQ(Count(CheckMD3(ET, t), "tag.axes"), 1u);
    EXPECT_EQ(First(CheckMD3(ET, t), "tag.axes")->Frame, 1);
    // The rows are of unit length and at right angles, but turning the third one round makes the
    // determinant -1, a mirrored axis.
    t.Header.Tags[1].Axis = TAxis{{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    EXPECT_EQ(Count(CheckMD3(ET, t), "tag.axes"), 1u);

    // A shader name that fills its field.
    TMD3 s = Surface(3, 1);
    // Filling the whole array leaves no room for the terminating zero.
    std::fill(std::begin(s.Header.Surfaces[0].Shaders[0].Name),
              std::end(s.Header.Surfaces[0].Shaders[0].Name), 'a');
    EXPECT_EQ(Count(CheckMD3(ET, s), "shader.name-length"), 1u);

    // Many surfaces of one engine name: each collision once, without comparing every pair.
    TMD3 many = md3test::MakeModel(1, 0, 30000, 3, 1);
    for (TSurface& surface : many.Header.Surfaces)
        NameToArray("part_1", surface.Name);
    // The first surface takes the name and each of the other 29,999 collides with it once.
    // Reporting pairs would give about 450 million findings.
    EXPECT_EQ(Count(CheckMD3(ET, many), "surface.name-suffix-collision"), 29999u);

    // No frames.
    TMD3 nf = Surface(3, 1);
    nf.Header.Frames.clear();
    nf.Header.NumFrames = 0;
    EXPECT_EQ(Count(CheckMD3(RTCW, nf), "md3.frames"), 1u);
}

TEST(ModelCheck, SkeletalContentRules) {
    TMDM mesh = skeltest::MakeShaped(1, 1, 4, 2);
    TMDMSurface& s = mesh.Surfaces[0];
    NameToArray("body", s.Name);
    s.MinLOD = 2;
    // Each vertex collapses to the one before it and vertex 0 to itself, so a map of four entries
    // reads 0, 0, 1, 2.
    for (std::size_t j = 0; j < s.CollapseMap.size(); ++j)
        s.CollapseMap[j] = j == 0 ? 0 : static_cast<std::uint32_t>(j - 1);
    mesh.Tags[0].Axis = TAxis{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The same six rules are first shown to be silent on this mesh, so that the findings on the
    // copy below can only come from the changes made to it.
    for (const char* rule : {"lod.minimum", "lod.collapse-map", "mdm.weights", "mdm.bone-references",
                             "tag.axes", "skin.surface-case"})
        EXPECT_EQ(Count(CheckMDM(ET, mesh), rule), 0u) << rule;

    TMDM bad = mesh;
    bad.Surfaces[0].MinLOD = 0;
    // Vertex 2 now collapses to a later vertex, which breaks the order set up above.
    bad.Surfaces[0].CollapseMap[2] = 3;
    // The missing weights and the bad bone index go on different vertices, so each rule has its
    // own cause and fires once.
    bad.Surfaces[0].Vertices[1].Weights.clear();
    bad.Surfaces[0].Vertices[2].Weights[0].BoneIndex = 200;
    bad.Tags[0].Axis = TAxis{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; // MDM tags are used as stored: scaled
    NameToArray("U_Body", bad.Surfaces[0].Name);
    const std::vector<TFinding> found = CheckMDM(ET, bad);
    for (const char* rule : {"lod.minimum", "lod.collapse-map", "mdm.weights", "mdm.bone-references",
                             "tag.axes", "skin.surface-case"})
        EXPECT_EQ(Count(found, rule), 1u) << rule;
    EXPECT_EQ(First(found, "mdm.bone-references")->Severity, TCheckSeverity::Error);

    // Weights that do not add up to one.
    TMDM sum = mesh;
    sum.Surfaces[0].Vertices[0].Weights[0].Weight = 0.5f;
    // The message gives the sum that was found, with two decimals.
    EXPECT_NE(First(CheckMDM(ET, sum), "mdm.weights")->Message.find("0.50"), std::string::npos);

    // An animation without frames.
    TModelChecker checker(ETL, nullptr);
    std::vector<TFinding> out;
    checker.CheckMDX(Bones(53, 0), {"x.mdx", {}, "x.mdx"}, out);
    EXPECT_EQ(Count(out, "mdx.frames"), 1u);
}

// A folder mounted as a game: scripts, pictures and models written below it.
class CheckReferences : public ::testing::Test {
  protected:
    testsupport::TempDir Dir;

    // The folders are made first because a file stream does not create them. The stream is a
    // temporary, so the file is closed and complete when the statement ends, before anything
    // mounts the folder.
    void Write(const std::string& rel, const std::string& text) {
        const std::string path = Dir.File(rel);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void WriteFile(const std::string& rel, const std::vector<std::uint8_t>& bytes) {
        const std::string path = Dir.File(rel);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testsupport::WriteBytes(path, bytes);
    }
    void WriteTGAFile(const std::string& rel, std::uint8_t type) {
        // An 18-byte TGA header and 2 x 2 pixels of 4 bytes. Byte 2 is the image type (2 true
        // colour, 1 colour-mapped), bytes 12 and 14 the low bytes of width and height, byte 16 the
        // bits per pixel.
        std::vector<std::uint8_t> header(18 + 4 * 4, 0);
        header[2] = type;
        header[12] = 2;
        header[14] = 2;
        header[16] = 32;
        const std::string path = Dir.File(rel);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testsupport::WriteBytes(path, header);
    }
    // Mounts the folder anew on each call, so files must be written before it and each profile
    // gets its own mount. EXPECT is used because a gtest ASSERT cannot return from a function that
    // returns a value.
    std::vector<TFinding> Check(const TEngineProfile& profile, const TMD3& model, const std::string& path,
                                const std::string* skin = nullptr) {
        TGameFileSystem fs;
        std::vector<std::string> warnings;
        EXPECT_TRUE(fs.MountSource(Dir.Path(), profile, warnings));
        return CheckMD3(profile, model, path, &fs, skin);
    }
    // Makes one surface per shader name, in order, so the Surface number of a finding is the
    // position in the list passed. The names s0, s1 and so on are what the skin tests refer to.
    static TMD3 Shaded(const std::vector<std::string>& shaders) {
        TMD3 m = Surface(3, 1);
        m.Header.Surfaces.resize(shaders.size(), m.Header.Surfaces[0]);
        m.Header.NumSurfaces = static_cast<std::int32_t>(shaders.size());
        for (std::size_t i = 0; i < shaders.size(); ++i) {
            NameToArray("s" + std::to_string(i), m.Header.Surfaces[i].Name);
            NameToArray(shaders[i], m.Header.Surfaces[i].Shaders[0].Name);
        }
        return m;
    }
};

TEST_F(CheckReferences, ShadersAndPicturesAsTheEngineFindsThem) {
    WriteTGAFile("textures/ok.tga", 2);
    WriteTGAFile("textures/mapped.tga", 1);
    // The content is no real picture; the file only has to exist under this name.
    Write("textures/only.png", "png");
    Write("scripts/a.shader", "textures/good\n{\n {\n  map textures/ok.tga\n }\n}\n"
                              "textures/lost\n{\n {\n  map textures/gone.tga\n }\n}\n");
    // By index: 0 has a script with its picture, 1 a script whose picture is gone, 2 a picture
    // without a script, 3 nothing at all, 4 a picture present only as PNG, 5 a colour-mapped TGA.
    const TMD3 m = Shaded({"textures/good", "textures/lost", "textures/ok.tga", "textures/nothing",
                           "textures/only.tga", "textures/mapped.tga"});
    const std::vector<TFinding> et = Check(ET, m, "models/x.md3");
    EXPECT_EQ(Count(et, "texture.not-found"), 1u);
    EXPECT_EQ(First(et, "texture.not-found")->Surface, 1);
    EXPECT_EQ(Count(et, "shader.not-found"), 1u);
    EXPECT_EQ(First(et, "shader.not-found")->Surface, 3);
    // ET 2.60b reads no PNG: the picture is there but never found.
    EXPECT_EQ(Count(et, "texture.format-unsupported"), 1u);
    EXPECT_EQ(First(et, "texture.format-unsupported")->Surface, 4);
    // A colour-mapped TGA stops the map in ET 2.60b; ET: Legacy only fails the picture.
    ASSERT_EQ(Count(et, "texture.tga-unsupported"), 1u);
    EXPECT_EQ(First(et, "texture.tga-unsupported")->Severity, TCheckSeverity::Error);
    const std::vector<TFinding> etl = Check(ETL, m, "models/x.md3");
    EXPECT_EQ(Count(etl, "texture.format-unsupported"), 0u);
    EXPECT_EQ(First(etl, "texture.tga-unsupported")->Severity, TCheckSeverity::Warning);
}

TEST_F(CheckReferences, SkinsAgainstTheModelTheyDress) {
    WriteTGAFile("textures/ok.tga", 2);
    const TMD3 m = Shaded({"textures/ok.tga", "textures/ok.tga"});
    const std::string skin = "s0,textures/ok.tga\nghost,textures/ok.tga\n";
    const std::vector<TFinding> found = Check(ET, m, "models/x.md3", &skin);
    ASSERT_EQ(Count(found, "skin.unknown-surface"), 1u);
    EXPECT_EQ(First(found, "skin.unknown-surface")->Line, 2);
    ASSERT_EQ(Count(found, "skin.unnamed-surface"), 1u);
    EXPECT_EQ(First(found, "skin.unnamed-surface")->Surface, 1);

    // A skin checked alone finds its model beside it by name.
    TMD3 head = Shaded({"textures/ok.tga"});
    const std::vector<std::uint8_t> headBytes = head.SaveToMemory();
    WriteFile("models/p/head.md3", headBytes);
    Write("models/p/head_red.skin", "s0,textures/ok.tga\nhat,textures/ok.tga\n");
    TGameFileSystem fs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(fs.MountSource(Dir.Path(), ET, warnings));
    // The model is found as head.md3, the skin's name up to the underscore. Its only surface is
    // s0, so "hat" is unknown and no surface is left unnamed.
    const std::vector<TFinding> alone =
        CheckText(ET, "models/p/head_red.skin", "s0,textures/ok.tga\nhat,textures/ok.tga\n", &fs);
    EXPECT_EQ(Count(alone, "skin.unknown-surface"), 1u);
    EXPECT_EQ(Count(alone, "skin.unnamed-surface"), 0u);
}

TEST_F(CheckReferences, TheOtherOfAnMD3AndAnMDCIsLoaded) {
    const TMD3 m = Surface(3, 1);
    WriteFile("models/x.md3", TMD3(m).SaveToMemory());
    WriteFile("models/x.mdc", MD3ToMDCBytes(m));
    // ET 2.60b and RTCW try the MDC first, ET: Legacy the MD3.
    EXPECT_EQ(Count(Check(ET, m, "models/x.md3"), "model.md3-mdc-shadowing"), 1u);
    EXPECT_EQ(Count(Check(RTCW, m, "models/x.md3"), "model.md3-mdc-shadowing"), 1u);
    EXPECT_EQ(Count(Check(ETL, m, "models/x.md3"), "model.md3-mdc-shadowing"), 0u);
}

TEST_F(CheckReferences, ScriptsTheEngineReadsAnotherDefinitionOf) {
    // Two scripts of one folder define the same name: the engine joins them in the reverse of their listing,
    // so the one listed later (b) is read first and its definition wins.
    WriteTGAFile("textures/ok.tga", 2);
    const std::string a = "textures/one\n{\n {\n  map textures/ok.tga\n }\n}\n";
    const std::string b = "// the same name again\ntextures/one\n{\n {\n  map textures/missing.tga\n }\n}\n"
                          "textures/two\n{\n {\n  map textures/missing.tga\n }\n}\n";
    Write("scripts/a.shader", a);
    Write("scripts/b.shader", b);
    TGameFileSystem fs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(fs.MountSource(Dir.Path(), ET, warnings));
    const std::vector<TFinding> shadowed = CheckText(ET, "scripts/a.shader", a, &fs);
    ASSERT_EQ(Count(shadowed, "shader.shadowed"), 1u);
    EXPECT_EQ(First(shadowed, "shader.shadowed")->Line, 1);
    const std::vector<TFinding> used = CheckText(ET, "scripts/b.shader", b, &fs);
    EXPECT_EQ(Count(used, "shader.shadowed"), 0u);
    ASSERT_EQ(Count(used, "texture.not-found"), 2u);
    EXPECT_EQ(First(used, "texture.not-found")->Line, 2);
    EXPECT_EQ(used.back().Line, 8);
}

TEST_F(CheckReferences, PathsArchivesAndFoldersAreCheckedFileByFile) {
    // 1100 vertices are above ET's 1024, so this file loads but breaks a limit, while the three
    // bytes of junk.md3 do not load at all.
    WriteFile("mod/models/big.md3", Surface(1100, 1).SaveToMemory());
    WriteFile("mod/models/junk.md3", {1, 2, 3});
    Write("mod/readme.txt", "not checked");
    TCheckRun run;
    run.Profile = &ET;
    TCheckReport report;
    CheckPaths({Dir.File("mod"), Dir.File("absent.md3")}, run, report);
    // Only the two models count as checked: the text file is passed over and the absent path gives
    // a finding without being counted.
    EXPECT_EQ(report.FilesChecked, 2u);
    EXPECT_EQ(Count(report.Findings, "md3.surface-vertices"), 1u);
    EXPECT_EQ(Count(report.Findings, "reader.refused"), 1u);
    ASSERT_EQ(Count(report.Findings, "file.missing"), 1u);
    EXPECT_EQ(First(report.Findings, "file.missing")->File, Dir.File("absent.md3"));
    EXPECT_EQ(First(report.Findings, "md3.surface-vertices")->File, Dir.File("mod") + "/models/big.md3");
}

TEST(ModelCheck, RealModelAtTheEdge) {
    // The shared v_mp34.md3 has a surface of 1008 vertices: drawn by ET 2.60b and ET: Legacy, refused by
    // Quake 3 and RTCW.
    const std::vector<std::uint8_t> bytes = testsupport::ReadBytes(testsupport::Fixture("md3/v_mp34.md3"));
    for (const TEngineProfile* p : {&ET, &ETL, &Q3, &RTCW}) {
        TModelChecker checker(*p, nullptr);
        std::vector<TFinding> out;
        // The third field is the path in the game, which here differs from the file's own name.
        checker.CheckBytes({"v_mp34.md3", {}, "models/weapons2/mp34/v_mp34.md3"}, bytes, out);
        // 1008 lies above the limit of 999 on Quake 3 and RTCW but below 1024 on ET and 9999 on
        // ET: Legacy.
        const bool refused = p == &Q3 || p == &RTCW;
        ASSERT_EQ(Count(out, "md3.surface-vertices"), refused ? 1u : 0u) << p->Key;
        if (refused) {
            EXPECT_NE(First(out, "md3.surface-vertices")->Message.find("1008"), std::string::npos);
        }
    }
}

} // namespace

TEST(ModelCheckArchives, HostileArchivesStayWithinTheReadersBounds) {
    testsupport::TempDir dir;
    // 100,000 entries (a few of them models), a path that leaves the archive, and an entry whose directory
    // claims 2 GB.
    std::vector<ziptest::TZipEntry> entries;
    // Every 10,000th entry from 0 to 90,000 is named as a model, which makes ten.
    for (int i = 0; i < 100000; ++i)
        entries.push_back({"e/" + std::to_string(i) + (i % 10000 == 0 ? ".md3" : ".txt"), "x"});
    entries.push_back({"../../evil.md3", "x"});
    entries.push_back({"models/claims.md3", "IDP3 small", true});
    const std::string pk3 = dir.File("hostile.pk3");
    ziptest::MakeZip(pk3, entries);
    std::vector<std::uint8_t> bytes = testsupport::ReadBytes(pk3);
    // Patch the central directory's uncompressed size of the last entry (offset 24 of its record).
    const std::uint8_t central[4] = {0x50, 0x4b, 0x01, 0x02};
    // The entries' records stand in the order they were added, so the last signature in the file
    // belongs to models/claims.md3.
    const auto last = std::find_end(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
    ASSERT_NE(last, bytes.end());
    const std::size_t at = static_cast<std::size_t>(last - bytes.begin()) + 24;
    // Little-endian 0x7FFFFFFF, which is 2,147,483,647 bytes, one short of 2 GB.
    bytes[at] = 0xFF;
    bytes[at + 1] = 0xFF;
    bytes[at + 2] = 0xFF;
    bytes[at + 3] = 0x7F;
    testsupport::WriteBytes(pk3, bytes);

    TCheckRun run;
    run.Profile = &ET;
    TCheckReport report;
    CheckPaths({pk3}, run, report);
    // The ten numbered models and models/claims.md3. The entry whose path leaves the archive is
    // not counted, and the loop below makes sure no finding names it.
    EXPECT_EQ(report.FilesChecked, 11u);
    EXPECT_EQ(Count(report.Findings, "reader.refused"), 11u);
    for (const TFinding& f : report.Findings)
        EXPECT_EQ(f.Entry.find(".."), std::string::npos) << f.Entry;
    const auto claims = std::find_if(report.Findings.begin(), report.Findings.end(),
                                     [](const TFinding& f) { return f.Entry == "models/claims.md3"; });
    ASSERT_NE(claims, report.Findings.end());
    // The entry has to be refused for the size it claims, not because its few bytes are no valid
    // MD3.
    EXPECT_NE(claims->Message.find("larger than"), std::string::npos) << claims->Message;
}
