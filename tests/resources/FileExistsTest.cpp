// File lookups for Windows-made names: either separator, and a case-insensitive match per path component when
// the exact name is missing.
#include <gtest/gtest.h>

#include "io/FileExists.h"
#include "resources/ZipMaker.h"
#include "support/TestSupport.h"

using namespace tarvel;

TEST(FileExists, FallsBackToCaseInsensitiveComponents) {
    testsupport::TempDir tmp;
    ziptest::WriteText(tmp.File("Game/ETMain/Scripts/Models.Shader"), "x");
    ziptest::WriteText(tmp.File("exact/file.tga"), "x");
    const std::string root = tmp.Path();

    EXPECT_EQ(ResolveExistingFile(root + "/exact/file.tga"), root + "/exact/file.tga");
    // Two fallbacks are needed at once: the backslashes count as separators, and each component is
    // matched regardless of case. The result carries the spelling on disk, not the one asked for.
    EXPECT_EQ(ResolveExistingFile(root + "\\game\\etmain\\scripts\\models.shader"),
              root + "/Game/ETMain/Scripts/Models.Shader");
    EXPECT_TRUE(FileExists(root + "/GAME/etmain/SCRIPTS/models.SHADER"));
    EXPECT_FALSE(FileExists(root + "/game/etmain/scripts")); // a folder is no file
    EXPECT_TRUE(DirectoryExists(root + "/game/etmain/scripts/"));
    EXPECT_FALSE(DirectoryExists(root + "/game/etmain/scripts/models.shader"));
    EXPECT_FALSE(FileExists(root + "/game/etmain/scripts/other.shader"));
    EXPECT_FALSE(FileExists(""));
    // The trailing slash of the request is kept in the corrected path.
    EXPECT_EQ(ResolveExistingFolder(root + "/game/etmain/"), root + "/Game/ETMain/");
}

TEST(FileExists, PrefersTheExactNameAndSortsVariants) {
    testsupport::TempDir tmp;
    // These three names differ only in case, so the test needs a case-sensitive file system;
    // elsewhere the writes would all land in one file.
    ziptest::WriteText(tmp.File("d/a.TGA"), "1");
    ziptest::WriteText(tmp.File("d/A.tga"), "2");
    ziptest::WriteText(tmp.File("d/a.tga"), "3");
    // "A.tga" sorts before "a.tga" ('A' is 65, 'a' is 97), so taking the first variant without
    // trying the exact name would fail here.
    EXPECT_EQ(ResolveExistingFile(tmp.File("d/a.tga")), tmp.File("d/a.tga"));
    // Without an exact match the first variant in name order is taken, whatever order the folder lists.
    EXPECT_EQ(ResolveExistingFile(tmp.File("d/A.TGA")), tmp.File("d/A.tga"));
}

TEST(FileExists, ListsFilesByExtensionCaseInsensitively) {
    testsupport::TempDir tmp;
    ziptest::WriteText(tmp.File("Scripts/b.shader"), "");
    ziptest::WriteText(tmp.File("Scripts/A.SHADER"), "");
    ziptest::WriteText(tmp.File("Scripts/c.shader.bak"), "");
    // Creates a folder whose own name ends in ".shader"; the listing must leave it out.
    ziptest::WriteText(tmp.File("Scripts/dir.shader/x"), "");
    // The folder is asked for as "scripts" but stored as "Scripts". Bare file names come back,
    // sorted.
    EXPECT_EQ(ListFilesWithExt(tmp.File("scripts"), ".shader"),
              (std::vector<std::string>{"A.SHADER", "b.shader"}));
    EXPECT_TRUE(ListFilesWithExt(tmp.File("missing"), ".shader").empty());
}

TEST(FileExists, PathHelpers) {
    EXPECT_EQ(ToSlashes("a\\b/c"), "a/b/c");
    EXPECT_EQ(ToBackslashes("a\\b/c"), "a\\b\\c");
    EXPECT_EQ(JoinPath("a", "b"), "a/b");
    // A trailing "\" already separates, so no "/" is added.
    EXPECT_EQ(JoinPath("a\\", "b"), "a\\b");
    // An empty folder adds no separator; "/b" would be an absolute path.
    EXPECT_EQ(JoinPath("", "b"), "b");
    EXPECT_TRUE(SameTextAscii("Models/X", "models/x"));
    EXPECT_FALSE(SameTextAscii("a", "ab"));
}
