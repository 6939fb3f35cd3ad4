// The seeds of the png and pcx fuzz targets (fuzz/seeds/png, fuzz/seeds/pcx) are the files the test helper
// makes, and each of them decodes. TARVEL_WRITE_SEEDS=1 writes them anew after the helper changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "images/uImages.h"
#include "support/ImageTestFiles.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

TEST(ImageSeeds, AreTheHelpersFilesAndDecode) {
    const char* write = std::getenv("TARVEL_WRITE_SEEDS");
    const bool rewrite = write && std::string(write) == "1";
    struct Target {
        const char* Name;
        std::vector<std::pair<std::string, ImageBytes>> Files;
        bool (*Decode)(std::span<const std::uint8_t>, TImageData&);
    };
    for (const Target& t :
         {Target{"png", PNGSeedFiles(), DecodePNG}, Target{"pcx", PCXSeedFiles(), DecodePCX}}) {
        const std::filesystem::path dir =
            std::filesystem::path(TARVEL_SOURCE_DIR) / "fuzz" / "seeds" / t.Name;
        if (rewrite) std::filesystem::create_directories(dir);
        for (const auto& [name, bytes] : t.Files) {
            SCOPED_TRACE(name);
            TImageData im;
            EXPECT_TRUE(t.Decode(bytes, im));
            const std::string path = (dir / name).string();
            if (rewrite) WriteBytes(path, bytes);
            EXPECT_EQ(ReadBytes(path), bytes) << "run the test with TARVEL_WRITE_SEEDS=1";
        }
    }
}

} // namespace
