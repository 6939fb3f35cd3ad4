// The window's helpers: number text, the settings file, the lock test, the trash, dialog filters.
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <unistd.h>

#include "ShellTestSupport.h"
#include "io/FileIO.h"
#include "shell/Dialogs.h"
#include "shell/IniFile.h"
#include "shell/NumberFormat.h"
#include "shell/Platform.h"

using namespace tarvel;

using namespace shelltest;
namespace fs = std::filesystem;

TEST(NumberFormat, FloatsUseFifteenSignificantDigitsAndAPoint) {
    struct TCase {
        double Value;
        const char* Text;
    };
    const TCase cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {static_cast<double>(2.7f), "2.70000004768372"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e15, "1E15"},
        {0.00001, "0.00001"},
        {0.0000015, "1.5E-6"},
        {-123.25, "-123.25"},
        {1000.0, "1000"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
    EXPECT_EQ(VectorToStr(1.0f, -0.5f, 0.0f), "1  -0.5  0");
    EXPECT_EQ(IntToHex8(1), "00000001");
    EXPECT_EQ(IntToHex8(0xDEADBEEFu), "DEADBEEF");
    EXPECT_EQ(FloatToShortStr(2.7f), "2.7");
    EXPECT_EQ(FloatToShortStr(1.0f), "1");
    EXPECT_EQ(FloatToFixed(100.0 / 255.0, 3), "0.392");
}

TEST(NumberFormat, ParsingAcceptsOnlyPointDecimalsAndWholeNumbers) {
    struct TCase {
        const char* Text;
        bool Ok;
        double Value;
    };
    const TCase floats[] = {{"2", true, 2.0},     {" 2.5 ", true, 2.5}, {"+3", true, 3.0},
                            {"-0.5", true, -0.5}, {"3e1", true, 30.0},  {".5", true, 0.5},
                            {"1,5", false, 0},    {"abc", false, 0},    {"", false, 0},
                            {"inf", false, 0},    {"nan", false, 0},    {"0x10", false, 0},
                            {"1.5.2", false, 0}};
    for (const TCase& c : floats) {
        double v = -99.0;
        EXPECT_EQ(TryStrToFloat(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    struct TIntCase {
        const char* Text;
        bool Ok;
        std::int32_t Value;
    };
    const TIntCase ints[] = {
        {"20", true, 20},  {"-5", true, -5}, {" 7 ", true, 7},         {"$14", true, 20}, {"0x14", true, 20},
        {"abc", false, 0}, {"", false, 0},   {"2147483648", false, 0}, {"1.5", false, 0}, {"--1", false, 0}};
    for (const TIntCase& c : ints) {
        std::int32_t v = -99;
        EXPECT_EQ(TryStrToInt32(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}

TEST(IniFile, ReadsTypedValuesKeepsOrderAndReplacesTheFileWhole) {
    testsupport::TempDir dir;
    const std::string path = dir.File("s.ini");
    WriteText(path, "; comment\n[A]\nb=abc\nt=2\nhex=$FF\nf=2,5\ng=0.25\ndup=1\ndup=2\n[B]\nx = y\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.ReadBool("A", "b", true)); // not a number: the default
    EXPECT_FALSE(ini.ReadBool("A", "b", false));
    EXPECT_TRUE(ini.ReadBool("A", "t", false)); // any number but 0
    EXPECT_EQ(ini.ReadInteger("A", "hex", 0), 255);
    EXPECT_EQ(ini.ReadFloat("A", "f", 1.0f), 1.0f);
    EXPECT_EQ(ini.ReadFloat("A", "g", 1.0f), 0.25f);
    EXPECT_EQ(ini.ReadString("a", "B", ""), "abc"); // names are not case-sensitive
    EXPECT_EQ(ini.ReadString("B", "x", ""), "y");
    const auto values = ini.ReadSectionValues("A");
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[5].second, "1");
    EXPECT_EQ(values[6].second, "2");

    ini.WriteBool("A", "t", false);
    ini.WriteString("C", "New", "v");
    ASSERT_TRUE(ini.UpdateFile());
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("; comment"), std::string::npos);
    EXPECT_NE(text.find("t=0\n"), std::string::npos);
    EXPECT_NE(text.find("[C]\nNew=v"), std::string::npos);
    EXPECT_LT(text.find("[B]"), text.find("[C]"));
    // Only the settings file itself is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1);
    // A folder that cannot hold the file: the error reaches the caller.
    TIniFile missing(dir.File("none/s.ini"));
    EXPECT_THROW(missing.UpdateFile(), EFileError);
}

TEST(Platform, OnlyAnotherHoldersLockCountsAsInUse) {
    testsupport::TempDir dir;
    const std::string file = dir.File("pak0.pk3");
    EXPECT_FALSE(IsFileLocked(file)); // missing
    WriteText(file, "PK");
    EXPECT_FALSE(IsFileLocked(file));

    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    EXPECT_TRUE(IsFileLocked(file));
    ::flock(fd, LOCK_UN);
    EXPECT_FALSE(IsFileLocked(file));
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    EXPECT_TRUE(IsFileLocked(file));
    ::close(fd);
    EXPECT_FALSE(IsFileLocked(file));

    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(IsFileLocked(file)); // read-only is not "in use"
}

TEST(Platform, EmptyFolderMovesEverythingToTheTrash) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("tmp");
    fs::create_directories(folder + "/models/sub");
    WriteText(folder + "/models/sub/a.md3", "x");
    WriteText(folder + "/.hidden", "x");
    EXPECT_TRUE(EmptyFolder(folder + "/"));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(EmptyFolder(dir.File("missing/")));
}

TEST(Platform, FolderPathsAndWritableFolders) {
    EXPECT_EQ(CleanFolderPath("/opt/tarvel/bin/../share/tarvel"), "/opt/tarvel/share/tarvel/");
    EXPECT_EQ(CleanFolderPath("/opt//tarvel/./bin/"), "/opt/tarvel/bin/");
    EXPECT_EQ(CleanFolderPath(""), "");

    testsupport::TempDir dir;
    EXPECT_TRUE(IsFolderWritable(dir.Path()));
    EXPECT_FALSE(IsFolderWritable(dir.File("missing")));
    EXPECT_FALSE(IsFolderWritable(""));
    // The administrator may write anywhere; for everyone else a folder without write permission is read-only.
    if (::geteuid() != 0) {
        const std::string locked = dir.File("locked");
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(IsFolderWritable(locked));
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST(Dialogs, FilterStringsSplitIntoTextAndPatterns) {
    const auto entries =
        ParseDialogFilter("All Supported Models|*.MD3;*.MDM;*.MDX|Quake 3 model  (.MD3)|*.MD3");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Text, "All Supported Models");
    EXPECT_EQ(entries[0].Patterns, (std::vector<std::string>{"*.MD3", "*.MDM", "*.MDX"}));
    EXPECT_EQ(entries[1].Text, "Quake 3 model  (.MD3)");
    EXPECT_TRUE(ParseDialogFilter("").empty());
}
