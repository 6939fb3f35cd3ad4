// tarvel-cli check: the text, JSON and SARIF reports of an archive, the exit codes, the severity filter, and
// references looked up in a game given with --game.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/uMD3.h"
#include "resources/EngineGame.h"
#include "support/MD3TestModels.h"
#include "support/SarifValidator.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

struct TRun {
    int Exit = 0;
    std::string Out, Err;
};

TRun Check(const std::string& args, const TempDir& tmp) {
    TRun r;
    const std::string err = tmp.File("stderr.txt");
    r.Exit = RunCommand(std::string(TARVEL_CLI_PATH) + " check " + args + " 2>" + ShellQuoted(err), &r.Out);
    r.Err = ziptest::ReadText(err);
    return r;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An MD3 of one surface of the given vertex count whose shader is the picture named.
std::string Model(int verts, const std::string& shader) {
    tarvel::TMD3 m = md3test::MakeModel(1, 0, 1, verts, 1);
    for (tarvel::TMD3Vertex& v : m.Header.Surfaces[0].Vertices)
        v = tarvel::TMD3Vertex{0, 0, 0, 0};
    m.Header.Frames[0] = tarvel::TMD3Frame{};
    m.Header.Frames[0].Radius = 1.0f + 0.5f;
    NameToArray("body", m.Header.Surfaces[0].Name);
    m.SetShaderName(0, shader);
    const std::vector<std::uint8_t> bytes = m.SaveToMemory();
    return {bytes.begin(), bytes.end()};
}

// A mod archive: a model over ET 2.60b's limit, one within it whose picture only the game has, a broken file.
std::string ModArchive(const TempDir& tmp) {
    const std::string pk3 = tmp.File("mod.pk3");
    ziptest::MakeZip(pk3, {{"models/big.md3", Model(1100, "textures/box/paint.jpg")},
                           {"models/small.md3", Model(10, "textures/box/paint.jpg")},
                           {"models/broken.mdc", "IDPC broken"},
                           {"readme.txt", "not checked"}});
    return pk3;
}

} // namespace

TEST(CliCheck, TextReportAndExitCodes) {
    TempDir tmp;
    const std::string pk3 = ModArchive(tmp);
    const TRun et = Check(ShellQuoted(pk3), tmp);
    EXPECT_EQ(et.Exit, 1) << et.Err;
    EXPECT_TRUE(Has(et.Out, pk3 + ":models/big.md3: error md3.surface-vertices: surface 0 \"body\" has 1100 "
                                  "vertices"))
        << et.Out;
    EXPECT_TRUE(Has(et.Out, pk3 + ":models/broken.mdc: error reader.refused: not a valid MDC: ")) << et.Out;
    // Without a game the archive is all there is: the picture is not found.
    EXPECT_TRUE(Has(et.Out, pk3 + ":models/small.md3: warning shader.not-found: ")) << et.Out;
    EXPECT_TRUE(
        Has(et.Out, "\n2 errors, 2 warnings, 0 infos in 3 files (Wolfenstein: Enemy Territory 2.60b)\n"))
        << et.Out;
    EXPECT_TRUE(Has(et.Err, "checking " + pk3 + ": 3 files")) << et.Err;

    // The filter hides what is printed, never the exit code.
    const TRun errorsOnly = Check(ShellQuoted(pk3) + " --min-severity error", tmp);
    EXPECT_EQ(errorsOnly.Exit, 1);
    EXPECT_FALSE(Has(errorsOnly.Out, "warning shader.not-found"));
    EXPECT_TRUE(Has(errorsOnly.Out, "2 errors, 2 warnings"));

    // ET: Legacy draws 1100 vertices; the broken file stays an error.
    const TRun etl = Check(ShellQuoted(pk3) + " --engine etlegacy", tmp);
    EXPECT_EQ(etl.Exit, 1);
    EXPECT_FALSE(Has(etl.Out, "md3.surface-vertices"));

    // A clean file exits 0; a path that does not exist is an error of its own.
    ziptest::WriteText(tmp.File("clean/models/ok.md3"), Model(10, "textures/ok.tga"));
    ziptest::WriteText(tmp.File("clean/textures/ok.jpg"), "jpeg");
    const TRun clean = Check(ShellQuoted(tmp.File("clean/models/ok.md3")), tmp);
    EXPECT_EQ(clean.Exit, 0) << clean.Out;
    EXPECT_TRUE(Has(clean.Out, "No problems found in 1 file (Wolfenstein: Enemy Territory 2.60b)"))
        << clean.Out;
    const TRun missing = Check(ShellQuoted(tmp.File("nowhere.md3")), tmp);
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_TRUE(Has(missing.Out, tmp.File("nowhere.md3") + ": error file.missing: ")) << missing.Out;

    for (const char* usage : {"", "--json --sarif x.md3", "--engine doom3 x.md3", "--min-severity loud x.md3",
                              "--mod m x.md3", "--frobnicate x.md3"})
        EXPECT_EQ(Check(usage, tmp).Exit, 2) << usage;
}

TEST(CliCheck, JsonAndSarifReports) {
    TempDir tmp;
    const std::string pk3 = ModArchive(tmp);
    const TRun json = Check(ShellQuoted(pk3) + " --json --engine q3", tmp);
    EXPECT_EQ(json.Exit, 1);
    const nlohmann::json doc = nlohmann::json::parse(json.Out);
    ASSERT_TRUE(doc["findings"].is_array());
    const nlohmann::json* big = nullptr;
    for (const nlohmann::json& f : doc["findings"])
        if (f["rule"] == "md3.surface-vertices") big = &f;
    ASSERT_NE(big, nullptr) << json.Out;
    EXPECT_EQ((*big)["severity"], "error");
    EXPECT_EQ((*big)["file"], pk3);
    EXPECT_EQ((*big)["entry"], "models/big.md3");
    EXPECT_EQ((*big)["surface"], 0);
    EXPECT_EQ((*big)["surfaceName"], "body");
    // Quake 3 has no MDC loader: the broken MDC is one finding of that.
    EXPECT_EQ(doc["summary"]["engine"], "q3");
    EXPECT_EQ(doc["summary"]["files"], 3);
    EXPECT_EQ(doc["summary"]["errors"], 2);
    EXPECT_EQ(doc["findings"].size(), doc["summary"]["errors"].get<std::size_t>() +
                                          doc["summary"]["warnings"].get<std::size_t>() +
                                          doc["summary"]["infos"].get<std::size_t>());

    const std::string sarifFile = tmp.File("report.sarif");
    const TRun sarif = Check(ShellQuoted(pk3) + " --sarif --output " + ShellQuoted(sarifFile), tmp);
    EXPECT_EQ(sarif.Exit, 1);
    EXPECT_TRUE(sarif.Out.empty());
    const nlohmann::json log = nlohmann::json::parse(ziptest::ReadText(sarifFile));
    EXPECT_EQ(log["version"], "2.1.0");
    const nlohmann::json& results = log["runs"][0]["results"];
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0]["level"], "error");
    const TSarifValidation validation = ValidateSarif(sarifFile);
    ASSERT_TRUE(validation.Ran) << validation.Output;
    EXPECT_TRUE(validation.Valid) << validation.Output;
}

TEST(CliCheck, ReferencesAreLookedUpInTheGame) {
    // The game has textures/box/paint.jpg: with --game the small model is clean, the big one still too big.
    const enginegame::TGame game(tarvel::EngineProfile(tarvel::TEngineProfileId::ET));
    TempDir tmp;
    const std::string pk3 = ModArchive(tmp);
    const TRun run = Check(ShellQuoted(pk3) + " --game " + ShellQuoted(game.Dir.Path()), tmp);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_FALSE(Has(run.Out, "models/small.md3")) << run.Out;
    EXPECT_TRUE(Has(run.Out, "models/big.md3: error md3.surface-vertices")) << run.Out;
    // The engine is the game's unless named.
    EXPECT_TRUE(Has(run.Out, "(Wolfenstein: Enemy Territory 2.60b)")) << run.Out;
}
