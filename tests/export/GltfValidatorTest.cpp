// The glTF validator the export tests run (support/GltfValidator.h): a minimal valid file passes, broken ones
// fail with their error codes, and a .bin beside a .gltf is read and checked too.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/GltfValidator.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace

// The file's name holds a space and a single quote, which the command line must keep as they are.
TEST(GltfValidator, MinimalFileIsValid) {
    TempDir dir;
    const std::string file = dir.File("it's a scene.gltf");
    WriteText(file,
              R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{}]})");

    const TGltfValidation v = ValidateGltf(file);
    ASSERT_TRUE(v.Ran) << v.Output;
    EXPECT_TRUE(v.Valid) << v.Output;
    EXPECT_EQ(v.Errors, 0) << v.Output;
    EXPECT_EQ(v.Warnings, 0) << v.Output;
}

TEST(GltfValidator, BrokenFilesFailWithTheirCode) {
    struct TCase {
        const char* What;
        std::string Gltf;
        // Files beside the .gltf: name, contents.
        std::vector<std::pair<std::string, std::string>> Beside;
        const char* Code;
    };
    const std::vector<TCase> cases = {
        {"accessor on a missing buffer view",
         R"({"asset": {"version": "2.0"},
             "accessors": [{"bufferView": 3, "componentType": 5126, "count": 1, "type": "SCALAR"}]})",
         {},
         "UNRESOLVED_REFERENCE"},
        {"asset without a version", R"({"asset": {"generator": "Tarvel"}})", {}, "UNDEFINED_PROPERTY"},
        {"buffer file beside it shorter than its byte length",
         R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "mesh.bin", "byteLength": 8}]})",
         {{"mesh.bin", "four"}},
         "BUFFER_BYTE_LENGTH_MISMATCH"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        const std::string file = dir.File("broken.gltf");
        WriteText(file, c.Gltf);
        for (const auto& [name, text] : c.Beside)
            WriteText(dir.File(name), text);

        const TGltfValidation v = ValidateGltf(file);
        ASSERT_TRUE(v.Ran) << v.Output;
        EXPECT_FALSE(v.Valid) << v.Output;
        EXPECT_GT(v.Errors, 0) << v.Output;
        EXPECT_NE(v.Output.find(c.Code), std::string::npos) << v.Output;
    }
}
