// The PK3 archive layer: masks, folders, case, backslashes, extraction, unsafe entries, errors.
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "resources/ZipMaker.h"
#include "resources/uPK3Archive.h"
#include "support/TestSupport.h"

using namespace tarvel;

using testsupport::TempDir;
using ziptest::MakeZip;
using ziptest::ReadText;
namespace fs = std::filesystem;

namespace {

// Collects the full paths of a whole FindFirst/FindNext walk. The order of the hits is kept, so
// callers can compare it with the archive order, and a mask without a hit gives an empty vector.
std::vector<std::string> FindAll(TPK3Archive& zip, const std::string& mask) {
    std::vector<std::string> out;
    TPK3Item item;
    for (bool ok = zip.FindFirst(mask, item); ok; ok = zip.FindNext(item))
        out.push_back(item.FullPath());
    return out;
}

// Entries in an order that splits one folder, with mixed case, a backslash name, a folder entry and hostile
// names.
void MakeSample(const std::string& path) {
    // The entry models/b/two.MD3 stands between two files of models/a, so a search that grouped
    // its hits by folder would fail the order checks. The hostile names also end in .md3: a *.md3
    // search would return them if the mask were the sole filter.
    MakeZip(path, {{"models/", ""},
                   {"models/a/one.md3", "one"},
                   {"models/b/two.MD3", "two"},
                   {"models/a/three.md3", "three"},
                   {"Models\\C\\four.md3", "four"},
                   {"root.md3", "root"},
                   {"scripts/x.shader", "x-new"},
                   {"scripts/sub/y.shader", "y"},
                   {"Scripts/Z.SHADER", "z"},
                   {"../evil.md3", "evil"},
                   {"models/../../evil2.md3", "evil2"},
                   {"/abs.md3", "abs"},
                   {"C:/drive.md3", "drive"}});
}

} // namespace

TEST(PK3Mask, MatchesLikeTheGameArchiveSearch) {
    // A mask without a folder is compared with the file name in whatever folder it lies; a mask
    // with a folder needs that exact folder. In the last row the first c after the b is followed
    // by "xc", so the matcher must go back and let the star swallow that c before the final one
    // can end the name.
    const struct {
        const char* Mask;
        const char* Entry;
        bool Match;
    } cases[] = {
        {"*.MD3", "models/a/b.md3", true}, // capitals in the mask, every folder
        {"*.md3", "b.md3", true},          // root folder
        {"*.md3", "models/a/b.md3x", false},
        {"*.md3", "models/", false}, // a folder entry is no file
        {"scripts\\*.shader", "scripts/a.shader", true},
        {"scripts/*.shader", "Scripts\\A.SHADER", true},
        {"scripts/*.shader", "models/scripts/a.shader",
         false}, // a folder in the mask matches that folder only
        {"scripts/*.shader", "scripts/sub/a.shader", false},
        {"models/a/b.md3", "MODELS\\A\\B.MD3", true}, // exact path, any case and separator
        {"models/a/b.md3", "models/b.md3", false},
        {"a?c.tga", "x/abc.tga", true},
        {"a?c.tga", "x/ac.tga", false},
        {"*", "x/y", true},
        {"*a*b*c", "xaxxbxxcxc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PK3MaskMatches(c.Mask, c.Entry), c.Match) << c.Mask << " / " << c.Entry;
}

TEST(PK3Mask, RecognisesPathsThatWouldLeaveTheBaseFolder) {
    // A ".." component is refused even where the path would end up inside the base: a\..\x
    // resolves to x and still counts as unsafe. A drive prefix counts with or without a slash
    // after it.
    for (const char* bad : {"../x", "a/../../x", "a\\..\\x", "/etc/x", "\\x", "C:/x", "c:x", ".."})
        EXPECT_TRUE(PK3UnsafePath(bad)) << bad;
    // Dots are harmless unless a whole component is exactly "..", so a..b, ..a and ... must pass,
    // as must a leading "./".
    for (const char* ok : {"x", "a/b/c.md3", "a..b/c", "..a/b", "a/.../b", "./a"})
        EXPECT_FALSE(PK3UnsafePath(ok)) << ok;
}

TEST(PK3Archive, FindsByMaskInArchiveOrderSkippingFoldersAndUnsafeNames) {
    TempDir tmp;
    const std::string pk3 = tmp.File("sample.pk3");
    MakeSample(pk3);
    TPK3Archive zip;
    zip.FileName = pk3;
    zip.OpenArchive();
    // Results use forward slashes but keep the stored letter case, which is why Models\C\four.md3
    // comes back as Models/C/four.md3. The four hostile .md3 entries are absent.
    EXPECT_EQ(FindAll(zip, "*.MD3"),
              (std::vector<std::string>{"models/a/one.md3", "models/b/two.MD3", "models/a/three.md3",
                                        "Models/C/four.md3", "root.md3"}));
    // scripts/sub/y.shader is left out because the folder in the mask does not cover its
    // subfolders.
    EXPECT_EQ(FindAll(zip, "scripts\\*.shader"),
              (std::vector<std::string>{"scripts/x.shader", "Scripts/Z.SHADER"}));
    EXPECT_EQ(FindAll(zip, "models\\c\\FOUR.md3"), (std::vector<std::string>{"Models/C/four.md3"}));
    EXPECT_TRUE(FindAll(zip, "*.txt").empty());

    TPK3Item item;
    ASSERT_TRUE(zip.FindFirst("*.md3", item));
    // The item splits its path into a bare file name and a folder part that keeps its closing
    // slash. Size is the length of the content, here the three letters of "one".
    EXPECT_EQ(item.FileName, "one.md3");
    EXPECT_EQ(item.StoredPath, "models/a/");
    EXPECT_EQ(item.Size, 3u);
    // The lookup ignores case, yet the item carries the spelling stored in the archive.
    ASSERT_TRUE(zip.FindEntry("MODELS/B/TWO.md3", item));
    EXPECT_EQ(item.FullPath(), "models/b/two.MD3");
    // An unsafe entry cannot be reached by its exact name either, and a folder prefix such as
    // models/b is not an entry.
    EXPECT_FALSE(zip.FindEntry("../evil.md3", item));
    EXPECT_FALSE(zip.FindEntry("models/b", item));
    zip.CloseArchive();
    EXPECT_FALSE(zip.Active());
    // Searching a closed archive throws instead of reporting "nothing found", so the two
    // situations cannot be confused.
    EXPECT_THROW(zip.FindFirst("*", item), EArchiveError);
}

TEST(PK3Archive, ExtractsWithFolderPathsReplacingFilesAndNeverEscapes) {
    TempDir tmp;
    const std::string pk3 = tmp.File("sample.pk3");
    MakeSample(pk3);
    // The base lies two levels below the temporary folder, so ../evil.md3 would land in out/,
    // still within the tree that is scanned further down.
    const std::string base = tmp.File("out/inner");
    // An older file is put in place first, so reading "x-new" later proves that extraction
    // overwrites it.
    ziptest::WriteText(base + "/scripts/x.shader", "x-old");

    TPK3Archive zip;
    zip.FileName = pk3;
    // The trailing slash is deliberate: the damaged-entry test sets BaseDir without one, and both
    // forms have to work.
    zip.BaseDir = base + "/";
    zip.OpenArchive();
    TPK3CloseGuard guard(zip);
    // The return value is the number of files written: x.shader and Z.SHADER. Their folders differ
    // in case and are both created as stored.
    EXPECT_EQ(zip.ExtractFiles("scripts\\*.shader"), 2);
    EXPECT_EQ(ReadText(base + "/scripts/x.shader"), "x-new");
    EXPECT_EQ(ReadText(base + "/Scripts/Z.SHADER"), "z");
    EXPECT_FALSE(fs::exists(base + "/scripts/sub/y.shader"));

    EXPECT_EQ(zip.ExtractFiles("*.md3"), 5);
    EXPECT_EQ(ReadText(base + "/models/a/three.md3"), "three");
    EXPECT_EQ(ReadText(base + "/Models/C/four.md3"), "four");
    EXPECT_EQ(ReadText(base + "/root.md3"), "root");
    // The hostile entries were written nowhere.
    std::vector<std::string> written;
    // The whole temporary tree is listed, not just the base, so that a file written beside or
    // above the base is noticed too.
    for (const auto& e : fs::recursive_directory_iterator(tmp.Path()))
        if (e.is_regular_file()) written.push_back(fs::relative(e.path(), tmp.Path()).string());
    for (const std::string& w : written) {
        EXPECT_EQ(w.find("evil"), std::string::npos) << w;
        EXPECT_EQ(w.find("abs"), std::string::npos) << w;
        EXPECT_EQ(w.find("drive"), std::string::npos) << w;
    }
    EXPECT_FALSE(fs::exists(tmp.File("out/evil.md3")));
    EXPECT_FALSE(fs::exists("/abs.md3"));
}

TEST(PK3Archive, MissingOrCorruptArchivesGiveClearErrors) {
    TempDir tmp;
    TPK3Archive zip;
    zip.FileName = tmp.File("missing.pk3");
    try {
        zip.OpenArchive();
        FAIL() << "no error for a missing archive";
    } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.pk3"), std::string::npos) << e.what();
    }
    // The file exists but holds 300 equal bytes, so opening it must fail on its content and not on
    // access. The same archive object is used again after the failed open before.
    ziptest::WriteText(tmp.File("junk.pk3"), std::string(300, 'x'));
    zip.FileName = tmp.File("junk.pk3");
    try {
        zip.OpenArchive();
        FAIL() << "no error for a file that is no ZIP archive";
    } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("junk.pk3"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Not a zip archive"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(zip.Active());

    // A truncated archive (central directory cut off).
    MakeSample(tmp.File("good.pk3"));
    auto bytes = testsupport::ReadBytes(tmp.File("good.pk3"));
    // A ZIP keeps its central directory at the end, so halving the file removes it while the first
    // local entries remain.
    bytes.resize(bytes.size() / 2);
    testsupport::WriteBytes(tmp.File("cut.pk3"), bytes);
    zip.FileName = tmp.File("cut.pk3");
    EXPECT_THROW(zip.OpenArchive(), EArchiveError);
}

TEST(PK3Archive, CorruptEntryIsNotExtractedButTheOthersAre) {
    TempDir tmp;
    const std::string pk3 = tmp.File("damaged.pk3");
    MakeZip(pk3,
            {{"textures/good.tga", "GOOD-CONTENT", true}, {"textures/bad.tga", "BAD-CONTENT-XYZ", true}});
    auto bytes = testsupport::ReadBytes(pk3);
    const std::string text(bytes.begin(), bytes.end());
    // The search works only if the content lies uncompressed in the archive; the assertion stops
    // the test if it does not.
    const auto pos = text.find("BAD-CONTENT-XYZ");
    ASSERT_NE(pos, std::string::npos);
    // Only one content byte changes and the length stays the same, so the archive still opens and
    // the damage shows up at extraction.
    bytes[pos] = 'b'; // the stored CRC no longer matches
    testsupport::WriteBytes(pk3, bytes);

    const std::string base = tmp.File("out");
    // This file must survive: a failed entry may not replace or truncate what was there before.
    ziptest::WriteText(base + "/textures/bad.tga", "previous");
    TPK3Archive zip;
    zip.FileName = pk3;
    zip.BaseDir = base;
    zip.OpenArchive();
    try {
        zip.ExtractFiles("textures/*.tga");
        FAIL() << "no error for a damaged entry";
    } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("textures/bad.tga"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadText(base + "/textures/good.tga"), "GOOD-CONTENT");
    EXPECT_EQ(ReadText(base + "/textures/bad.tga"), "previous");
    // Searching backwards from position 0 tests for a prefix, so names that merely contain .pk3x
    // further on would not count.
    for (const auto& e : fs::directory_iterator(base + "/textures"))
        EXPECT_EQ(e.path().filename().string().rfind(".pk3x", 0), std::string::npos) << "temporary file left";
}

TEST(PK3Archive, OpensWhileAnotherProgramHoldsTheFile) {
    TempDir tmp;
    const std::string pk3 = tmp.File("held.pk3");
    MakeSample(pk3);
    const int fd = ::open(pk3.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock belongs to the open file description, so a lock on this separate descriptor
    // conflicts with another flock attempt even inside one process. Opening the archive must
    // therefore not depend on getting such a lock.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    TPK3Archive zip;
    zip.FileName = pk3;
    EXPECT_NO_THROW(zip.OpenArchive());
    EXPECT_FALSE(FindAll(zip, "*.md3").empty());
    ::close(fd);
}

TEST(PK3Archive, ReadsARealMapArchive) {
    TPK3Archive zip;
    zip.FileName = testsupport::Fixture("pk3/oa_01-maps.pk3");
    zip.OpenArchive();
    const auto entries = zip.Entries();
    ASSERT_EQ(entries.size(), 4u); // the four folder entries are not listed
    EXPECT_EQ(FindAll(zip, "*.BSP"), (std::vector<std::string>{"maps/oa_ctf2.bsp"}));
    EXPECT_EQ(FindAll(zip, "textures\\clown\\*.*"),
              (std::vector<std::string>{"textures/clown/pipe.jpg", "textures/clown/red_banner.tga"}));
    TempDir tmp;
    zip.BaseDir = tmp.Path();
    EXPECT_EQ(zip.ExtractFiles("*.tga"), 2);
    EXPECT_EQ(fs::file_size(tmp.File("textures/clown/red_banner.tga")), 196652u);
    EXPECT_EQ(fs::file_size(tmp.File("levelshots/oa_ctf2.tga")), 49170u);
}

TEST(PK3Archive, DamagedArchivesNeverCrash) {
    TempDir tmp;
    const std::string good = tmp.File("good.pk3");
    MakeSample(good);
    const auto original = testsupport::ReadBytes(good);
    // The fixed seed makes the 200 rounds repeat exactly, so a failing round can be reproduced.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        auto bytes = original;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k)
            bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        // Every fifth round also cuts the file at a random length, which may be zero.
        if (round % 5 == 0) bytes.resize(rng() % bytes.size());
        const std::string path = tmp.File("damaged.pk3");
        testsupport::WriteBytes(path, bytes);
        TPK3Archive zip;
        zip.FileName = path;
        zip.BaseDir = tmp.File("out");
        // An EArchiveError is an accepted outcome at any step. Another exception type would leave
        // the handler and fail the test.
        try {
            zip.OpenArchive();
            TPK3Item item;
            for (bool ok = zip.FindFirst("*", item); ok; ok = zip.FindNext(item)) {
            }
            zip.FindEntry("models/a/one.md3", item);
            zip.ExtractFiles("*");
        } catch (const EArchiveError&) {
        }
    }
    // Nothing was ever written outside the extraction folder.
    for (const auto& e : fs::directory_iterator(tmp.Path()))
        EXPECT_TRUE(e.path().filename() == "good.pk3" || e.path().filename() == "damaged.pk3" ||
                    e.path().filename() == "out")
            << e.path();
}
