// Helpers shared by the tests: fixture paths, temporary folders, byte buffers.
#pragma once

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

// Runs a command line through the shell; returns its exit code and fills stdout.
int RunCommand(const std::string& cmd, std::string* out = nullptr);

} // namespace testsupport
