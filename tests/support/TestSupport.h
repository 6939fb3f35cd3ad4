// Helpers shared by the tests: fixture paths, temporary folders, byte buffers, the tolerance of normalised
// values.
#pragma once

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Path of a committed fixture (tests/fixtures/<rel>).
std::string Fixture(const std::string& rel);
// The folder of non-free real files named by TARVEL_EXTRA_FIXTURES, or empty when unset.
std::string ExtraFixturesDir();
// All files below dir whose extension (lower case, with dot) is ext.
std::vector<std::string> FilesWithExt(const std::string& dir, const std::string& ext);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& data);
// An uncompressed 24- or 32-bit TGA of w x h pixels given as red, green, blue, alpha, the bottom row first
// (alpha is dropped from a 24-bit file).
void WriteTGA(const std::string& path, int w, int h, bool alpha, const std::vector<std::uint8_t>& rgbaPixels);

// A fresh folder below the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string Path() const { return Path_.string(); }
    std::string File(const std::string& name) const { return (Path_ / name).string(); }

  private:
    std::filesystem::path Path_;
};

// VectorNormalize scales by the processor's reciprocal-square-root estimate without refinement. Its relative
// error may reach 1.5 * 2^-12 and its digits differ from one processor to another (a build with
// TARVEL_EXACT_RSQRT has none at all), so a value computed through it can be checked only to this bound:
// magnitude is the size of the value (or of the vector it belongs to), normalisations how many times the
// estimate's error enters it (a normalised component squared counts twice). A few float roundings are added.
inline constexpr float RsqrtRelativeError = 1.5f / 4096.0f;
constexpr float RsqrtTolerance(float magnitude, int normalisations = 1) {
    return magnitude * (static_cast<float>(normalisations) * RsqrtRelativeError + 8.0f * FLT_EPSILON);
}

// Runs a command line through the shell; returns its exit code and fills stdout.
int RunCommand(const std::string& cmd, std::string* out = nullptr);
// The text as one word for /bin/sh: inside single quotes, each ' written as '\''.
std::string ShellQuoted(const std::string& text);

} // namespace testsupport
