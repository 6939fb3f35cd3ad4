#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "io/FileIO.h"
#include "support/MD3TestModels.h"
#include "models/uMD3.h"
#include "models/uTagFile.h"
#include "support/LoadReasonCheck.h"
#include "support/TestSupport.h"

using namespace tarvel;

using md3test::MakeModel;

namespace {

TMD3Tag Tag(const std::string& name, float x) {
    TMD3Tag t;
    NameToArray(name, t.Name);
    t.Origin = TVector{x, 2.0f * x, 3.0f * x};
    t.Axis.Rows[0] = TVector{1, 0, 0};
    t.Axis.Rows[1] = TVector{0, 1, 0};
    t.Axis.Rows[2] = TVector{0, 0, 1};
    return t;
}

// A ".tag" file: the ident, 12 bytes, whole records, then extra bytes.
std::vector<std::uint8_t> TagBytes(const std::string& ident, const std::vector<TMD3Tag>& tags,
                                   std::size_t extra = 0) {
    std::vector<std::uint8_t> data(ident.begin(), ident.end());
    data.resize(data.size() + 12, 0);
    for (const TMD3Tag& t : tags) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&t);
        data.insert(data.end(), p, p + sizeof(TMD3Tag));
    }
    data.resize(data.size() + extra, 0x55);
    return data;
}

std::string NameAt(const TMD3& m, std::size_t i) {
    return ArrayToName(m.Header.Tags[i].Name);
}

TEST(TagFile, AddsTheWholeRecordsOnly) {
    const std::vector<TMD3Tag> two = {Tag("tag_a", 1), Tag("tag_b", 2)};
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    const struct {
        const char* What;
        std::vector<std::uint8_t> Bytes;
        int Added;
        const char* Reason; // the reason given when nothing is added
    } cases[] = {
        {"two records and 50 bytes", TagBytes("TAG3", two, 50), 2, ""},
        {"one record and 111 bytes", cut(TagBytes("TAG3", two), 16 + 112 + 111), 1, ""},
        {"header only", TagBytes("TAG3", {}), 0,
         "no tag record: 0 bytes after the header, a tag record takes 112"},
        {"15 bytes", cut(TagBytes("TAG3", {}), 15), 0,
         "header: 16 bytes at offset 0 run past the end of the file (15 bytes)"},
        {"3 bytes",
         {'T', 'A', 'G'},
         0,
         "header: 16 bytes at offset 0 run past the end of the file (3 bytes)"},
        {"nothing", {}, 0, "header: 16 bytes at offset 0 run past the end of the file (0 bytes)"},
        {"no record, 111 bytes", TagBytes("TAG3", {}, 111), 0,
         "no tag record: 111 bytes after the header, a tag record takes 112"},
        {"wrong ident", TagBytes("TAG4", two), 0,
         R"(not a tag file: ident "TAG4" at offset 0 (expected "TAG3"))"},
    };
    for (const auto& c : cases) {
        TMD3 m = MakeModel(1, 3, 1);
        const TMD3 before = m;
        std::string reason = "from before";
        EXPECT_EQ(LoadTagFileFromMemory(m, c.Bytes, reason), c.Added > 0) << c.What;
        EXPECT_EQ(reason, c.Reason) << c.What;
        ASSERT_EQ(m.Header.NumTags, 3 + c.Added) << c.What;
        ASSERT_EQ(m.Header.Tags.size(), static_cast<std::size_t>(3 + c.Added)) << c.What;
        EXPECT_EQ(std::memcmp(m.Header.Tags.data(), before.Header.Tags.data(), 3 * sizeof(TMD3Tag)), 0)
            << c.What;
        if (c.Added == 2) {
            EXPECT_EQ(NameAt(m, 3), "tag_a");
            EXPECT_EQ(NameAt(m, 4), "tag_b");
            EXPECT_EQ(m.Header.Tags[4].Origin.Z, 6.0f);
        }
    }
}

TEST(TagFile, EveryFrameOfAnAnimatedModelReceivesTheTags) {
    TMD3 m = MakeModel(3, 2, 1);
    const TMD3 before = m;
    ASSERT_TRUE(LoadTagFileFromMemory(m, TagBytes("TAG3", {Tag("tag_new", 4)})));
    ASSERT_EQ(m.Header.NumTags, 3);
    ASSERT_EQ(m.Header.Tags.size(), 9u);
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(std::memcmp(&m.Header.Tags[f * 3], &before.Header.Tags[f * 2], 2 * sizeof(TMD3Tag)), 0);
        EXPECT_EQ(NameAt(m, f * 3 + 2), "tag_new");
        EXPECT_EQ(m.Header.Tags[f * 3 + 2].Origin.X, 4.0f);
    }
    // The model stays consistent: it saves and reads back.
    TMD3 again;
    EXPECT_TRUE(again.LoadFromMemory(m.SaveToMemory()));
    EXPECT_EQ(again.Header.NumTags, 3);
}

TEST(TagFile, ATableThatDoesNotFitItsCountsIsMadeWhole) {
    // A tag table shorter than NumFrames x NumTags: the missing tags become zero records.
    TMD3 shortTable = MakeModel(2, 2, 1);
    shortTable.Header.Tags.resize(3);
    ASSERT_TRUE(LoadTagFileFromMemory(shortTable, TagBytes("TAG3", {Tag("t", 1)})));
    ASSERT_EQ(shortTable.Header.Tags.size(), 6u);
    EXPECT_EQ(NameAt(shortTable, 3), "tag_0");
    EXPECT_EQ(NameAt(shortTable, 4), "");
    EXPECT_EQ(NameAt(shortTable, 5), "t");

    // Negative counts are refused.
    TMD3 bad = MakeModel(1, 1, 1);
    bad.Header.NumTags = -1;
    std::string reason;
    EXPECT_FALSE(LoadTagFileFromMemory(bad, TagBytes("TAG3", {Tag("t", 1)}), reason));
    EXPECT_EQ(reason, "negative count in the model: NumTags = -1");
    EXPECT_EQ(bad.Header.Tags.size(), 1u);
}

TEST(TagFile, ReadsAFile) {
    testsupport::TempDir dir;
    const std::string path = dir.File("a.tag");
    testsupport::WriteBytes(path, TagBytes("TAG3", {Tag("tag_file", 1)}, 5));
    TMD3 m = MakeModel(1, 0, 1);
    ASSERT_TRUE(LoadTagFile(m, path));
    ASSERT_EQ(m.Header.NumTags, 1);
    EXPECT_EQ(NameAt(m, 0), "tag_file");
    EXPECT_THROW(LoadTagFile(m, dir.File("missing.tag")), EFileError);
    std::string reason;
    EXPECT_THROW(LoadTagFile(m, dir.File("missing.tag"), reason), EFileError);
    EXPECT_TRUE(testsupport::IsLoadReason(reason, "missing.tag"));
    testsupport::WriteBytes(path, TagBytes("TAG3", {}));
    EXPECT_FALSE(LoadTagFile(m, path, reason));
    EXPECT_TRUE(testsupport::IsLoadReason(reason, "no tag record"));
}

} // namespace
