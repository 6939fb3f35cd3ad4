/*
 * Gives the tests their files, scratch folders and child processes. WriteTGA builds its bytes in
 * memory and hands them to WriteBytes. ReadBytes and WriteBytes throw when a file cannot be opened
 * or written, so a test stops there instead of judging wrong data. ShellQuoted prepares single
 * arguments for the command line that RunCommand passes to the shell.
 */
#include "support/TestSupport.h"

#include "images/uImages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace testsupport {

std::string Fixture(const std::string& rel) {
    return std::string(TARVEL_FIXTURES_DIR) + "/" + rel;
}

std::string ExtraFixturesDir() {
    const char* v = std::getenv("TARVEL_EXTRA_FIXTURES");
    if (!v || !*v || !fs::is_directory(v)) return {};
    return v;
}

std::vector<std::string> FilesWithExt(const std::string& dir, const std::string& ext) {
    std::vector<std::string> out;
    if (dir.empty() || !fs::is_directory(dir)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string x = e.path().extension().string();
        // std::tolower takes an int that must fit an unsigned char; a negative char from a
        // non-ASCII name would be undefined behaviour.
        std::transform(x.begin(), x.end(), x.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (x == ext) out.push_back(e.path().string());
    }
    // Directory iteration has no fixed order; sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteTGA(const std::string& path, int w, int h, bool alpha,
              const std::vector<std::uint8_t>& rgbaPixels) {
    const auto header = tarvel::EncodeTGAHeader(w, h, alpha ? 32 : 24, alpha ? 8 : 0);
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // Incomplete trailing pixels are dropped: 10 bytes give two pixels.
    for (std::size_t i = 0; i + 3 < rgbaPixels.size(); i += 4) {
        out.insert(out.end(), {rgbaPixels[i + 2], rgbaPixels[i + 1], rgbaPixels[i]});
        if (alpha) out.push_back(rgbaPixels[i + 3]);
    }
    WriteBytes(path, out);
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("tarvel-test-" + std::to_string(rd()));
        // create_directory returns false when the name already exists, and the loop then draws
        // another number.
        if (fs::create_directory(p)) {
            Path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away its folder's write permission, which would block the removal. The
    // error code keeps the destructor from throwing.
    fs::permissions(Path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Path_, ec);
}

std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        // it's becomes 'it'\''s': close the quotes, add an escaped quote, open them again.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int RunCommand(const std::string& cmd, std::string* out) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    std::string text;
    std::size_t n;
    // Read to the end before pclose, so that a child with much output is not cut off.
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        text.append(buf.data(), n);
    const int status = ::pclose(p);
    if (out) *out = text;
    // A child ended by a signal has no exit code and gives -1, as a failed popen does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
