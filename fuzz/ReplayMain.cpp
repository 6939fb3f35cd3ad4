// Runs a fuzz harness over files: every file in a regressions folder, then the seed files that seeds.conf
// names for this harness (below tests/fixtures, and below $TARVEL_EXTRA_FIXTURES when set). Exit 0 when none
// crashed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Extensions listed for this harness in seeds.conf ("name: ext ext ...").
std::vector<std::string> SeedExtensions(const std::string& conf, const std::string& name) {
    std::ifstream in(conf);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        if (line.substr(0, colon) != name) continue;
        std::istringstream words(line.substr(colon + 1));
        std::vector<std::string> exts;
        std::string w;
        while (words >> w)
            exts.push_back("." + Lower(w));
        return exts;
    }
    return {};
}

void Collect(const fs::path& dir, const std::vector<std::string>& exts, std::vector<fs::path>& out) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         ++it) {
        if (!it->is_regular_file()) continue;
        const std::string ext = Lower(it->path().extension().string());
        if (exts.empty() || std::find(exts.begin(), exts.end(), ext) != exts.end()) out.push_back(it->path());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: replay REGRESSIONS_DIR SEEDS_CONF SOURCE_DIR\n";
        return 2;
    }
    const fs::path regressions = argv[1];
    const std::string name = regressions.filename().string();
    std::vector<fs::path> files;
    Collect(regressions, {}, files);
    const auto exts = SeedExtensions(argv[2], name);
    if (!exts.empty()) {
        Collect(fs::path(argv[3]) / "tests" / "fixtures", exts, files);
        if (const char* extra = std::getenv("TARVEL_EXTRA_FIXTURES"); extra && *extra)
            Collect(extra, exts, files);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::cout << name << ": " << files.size() << " inputs replayed without a crash\n";
    return 0;
}
