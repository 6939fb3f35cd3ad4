// What installs Tarvel as a desktop program: the desktop entry (data/tarvel.desktop), the file types for
// shared-mime-info (data/tarvel.xml) and the icon's PNG sizes the build renders from data/icons/tarvel.svg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include "support/TestSupport.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path SourceDir = TARVEL_SOURCE_DIR;
const fs::path DesktopEntry = SourceDir / "data" / "tarvel.desktop";
const fs::path MimeTypesXml = SourceDir / "data" / "tarvel.xml";
// The system's own types: the database is compiled with them so that names other programs claim too (*.mdx)
// are part of the test.
const fs::path SystemTypesXml = "/usr/share/mime/packages/freedesktop.org.xml";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HaveProgram(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// The types of the desktop entry's MimeType key.
std::vector<std::string> DesktopMimeTypes() {
    std::istringstream lines(ReadText(DesktopEntry));
    std::vector<std::string> types;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("MimeType=", 0) != 0) continue;
        std::istringstream list(line.substr(9));
        for (std::string t; std::getline(list, t, ';');)
            if (!t.empty()) types.push_back(t);
    }
    return types;
}

// The type, glob and magic of each binary model format, as the readers in src/models check them.
struct TModelType {
    const char* Type;
    const char* Glob;
    const char* Magic;
};
const TModelType ModelTypes[] = {
    {"model/x-md3", "*.md3", "IDP3"},
    {"model/x-mdm", "*.mdm", "MDMW"},
    {"model/x-mdx", "*.mdx", "MDXW"},
    {"model/x-mds", "*.mds", "MDSW"},
    // The compressed MD3 of RTCW and ET.
    {"model/x-mdc", "*.mdc", "IDPC"},
};

TEST(DesktopEntry, PassesDesktopFileValidate) {
    ASSERT_TRUE(HaveProgram("desktop-file-validate"))
        << "desktop-file-validate is missing (package desktop-file-utils; scripts/setup.sh installs it)";
    std::string out;
    EXPECT_EQ(RunCommand("desktop-file-validate " + ShellQuoted(DesktopEntry.string()) + " 2>&1", &out), 0)
        << out;
    EXPECT_EQ(out, "") << "errors, warnings or hints";
}

// A MIME database compiled by update-mime-database from the system's types and Tarvel's, in a temporary
// share/mime folder.
class MimeDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(HaveProgram("update-mime-database"))
            << "update-mime-database is missing (package shared-mime-info; scripts/setup.sh installs it)";
        ASSERT_TRUE(fs::exists(SystemTypesXml)) << SystemTypesXml << " is missing (package shared-mime-info)";
        fs::create_directories(Packages());
        fs::create_directories(Home());
        fs::copy_file(SystemTypesXml, Packages() / SystemTypesXml.filename());
        fs::copy_file(MimeTypesXml, Packages() / "tarvel.xml");
        // With the folder on the search path the tool has nothing to say unless a file is wrong: errors in
        // a package file are reported but do not change its exit code.
        std::string out;
        const int code = RunCommand("PKGSYSTEM_ENABLE_FSYNC=0 XDG_DATA_HOME=" + ShellQuoted(Home().string()) +
                                        " XDG_DATA_DIRS=" + ShellQuoted(Share().string()) +
                                        " update-mime-database " + ShellQuoted(Mime().string()) + " 2>&1",
                                    &out);
        ASSERT_EQ(code, 0) << out;
        ASSERT_EQ(out, "");
    }

    fs::path Share() const { return fs::path(Dir_.Path()) / "share"; }
    fs::path Mime() const { return Share() / "mime"; }
    fs::path Packages() const { return Mime() / "packages"; }
    fs::path Home() const { return fs::path(Dir_.Path()) / "home"; }

    TempDir Dir_;
};

TEST_F(MimeDatabase, HoldsEveryTypeWithItsNamesAndMagic) {
    // globs2 lines read "weight:type:pattern".
    std::set<std::string> globs;
    std::istringstream globLines(ReadText(Mime() / "globs2"));
    for (std::string line; std::getline(globLines, line);) {
        const auto colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        globs.insert(line.substr(colon + 1));
    }
    for (const TModelType& t : ModelTypes)
        EXPECT_TRUE(globs.count(std::string(t.Type) + ":" + t.Glob)) << t.Type;
    // Quake maps are told by content: *.map also names source maps and linker maps.
    for (const std::string& g : globs)
        EXPECT_EQ(g.rfind("text/x-quake-map:", 0), std::string::npos) << g;
    EXPECT_TRUE(globs.count("application/x-pk3:*.pk3"));

    // The magic file has a section "[priority:type]" per type, its rules on the lines after it.
    const std::string magic = ReadText(Mime() / "magic");
    for (const TModelType& t : ModelTypes) {
        SCOPED_TRACE(t.Type);
        const auto section = magic.find(std::string(":") + t.Type + "]\n");
        ASSERT_NE(section, std::string::npos);
        const auto next = magic.find("\n[", section);
        const std::string rules =
            magic.substr(section, next == std::string::npos ? std::string::npos : next - section);
        EXPECT_NE(rules.find(t.Magic), std::string::npos);
    }

    // Every type the desktop entry offers to open is one the database knows, Tarvel's or a standard one.
    std::set<std::string> known;
    std::istringstream typeLines(ReadText(Mime() / "types"));
    for (std::string line; std::getline(typeLines, line);)
        known.insert(line);
    const std::vector<std::string> offered = DesktopMimeTypes();
    EXPECT_EQ(offered.size(), 7u);
    for (const std::string& t : offered)
        EXPECT_TRUE(known.count(t)) << t;
}

// Puts a variable of the environment back as it was.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : Name_(name) {
        if (const char* old = std::getenv(name)) Old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (Old_)
            ::setenv(Name_, Old_->c_str(), 1);
        else
            ::unsetenv(Name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* Name_;
    std::optional<std::string> Old_;
};

TEST_F(MimeDatabase, TellsFilesByNameAndContent) {
    // Qt reads the compiled database from the data folders of the environment when it is first asked, which
    // in this test program happens only here.
    const ScopedEnv dirs("XDG_DATA_DIRS", Share().string());
    const ScopedEnv home("XDG_DATA_HOME", Home().string());

    const auto bytes = [](const std::string& head, std::size_t size) {
        std::vector<std::uint8_t> b(size, 0);
        std::copy(head.begin(), head.end(), b.begin());
        return b;
    };
    std::vector<std::uint8_t> rom = bytes("", 512);
    const std::string sega = "SEGA 32X";
    std::copy(sega.begin(), sega.end(), rom.begin() + 256);
    const std::string map = "// entity 0\n{\n\"classname\" \"worldspawn\"\n}\n";
    const std::string sourceMap = "{\"version\":3,\"file\":\"app.js\",\"mappings\":\"AAAA\"}\n";

    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        const char* Type;   // nullptr: any type but Tarvel's
        const char* Parent; // a type it must inherit from, or nullptr
    };
    const Case cases[] = {
        {"head.md3", bytes("IDP3", 108), "model/x-md3", nullptr},
        {"body.mdm", bytes("MDMW", 108), "model/x-mdm", nullptr},
        {"body.mds", bytes("MDSW", 108), "model/x-mds", nullptr},
        {"skull.mdc", bytes("IDPC", 112), "model/x-mdc", nullptr},
        // *.mdx is a Genesis 32X ROM as well: the first four bytes decide, whatever the case of the name.
        {"body.mdx", bytes("MDXW", 108), "model/x-mdx", nullptr},
        {"BODY.MDX", bytes("MDXW", 108), "model/x-mdx", nullptr},
        {"game.mdx", rom, "application/x-genesis-32x-rom", nullptr},
        // Without a known name the magic alone.
        {"a", bytes("IDP3", 108), "model/x-md3", nullptr},
        {"b", bytes("MDMW", 108), "model/x-mdm", nullptr},
        {"c", bytes("MDXW", 108), "model/x-mdx", nullptr},
        {"d", bytes("MDSW", 108), "model/x-mds", nullptr},
        {"e", bytes("IDPC", 112), "model/x-mdc", nullptr},
        {"level.map", std::vector<std::uint8_t>(map.begin(), map.end()), "text/x-quake-map", "text/plain"},
        {"level", std::vector<std::uint8_t>(map.begin(), map.end()), "text/x-quake-map", "text/plain"},
        {"app.js.map", std::vector<std::uint8_t>(sourceMap.begin(), sourceMap.end()), nullptr, nullptr},
        {"pak0.pk3", bytes("PK\x03\x04", 64), "application/x-pk3", "application/zip"},
    };
    QMimeDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Dir_.File(c.Name);
        WriteBytes(path, c.Bytes);
        const QMimeType type = db.mimeTypeForFile(QString::fromStdString(path));
        if (c.Type)
            EXPECT_EQ(type.name().toStdString(), c.Type);
        else
            EXPECT_NE(type.name().toStdString(), "text/x-quake-map");
        if (c.Parent) {
            EXPECT_TRUE(type.inherits(QString::fromLatin1(c.Parent)));
        }
    }
}

#ifdef TARVEL_ICON_DIR
TEST(Icon, RenderedInEverySize) {
    for (const int size : {TARVEL_ICON_SIZES}) {
        const std::string edge = std::to_string(size);
        const fs::path path = fs::path(TARVEL_ICON_DIR) / (edge + "x" + edge) / "apps" / "tarvel.png";
        SCOPED_TRACE(path.string());
        const QImage image =
            QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width(), size);
        ASSERT_EQ(image.height(), size);
        // A rounded tile: the corners are clear, most of the square is opaque, and the gold model on it
        // (red well above blue) covers a good part.
        for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
        int opaque = 0, gold = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 255) ++opaque;
                if (qAlpha(p) == 255 && qRed(p) > qBlue(p) + 60) ++gold;
            }
        const int area = size * size;
        EXPECT_GT(opaque, area / 2);
        EXPECT_GT(gold, area / 5);
    }
}
#endif

} // namespace
