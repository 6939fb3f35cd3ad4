// Packs files into a zip archive (a pk3) whose bytes depend on nothing but the files' names and contents:
// entries in the order given, each deflated, all with the same fixed time (2020-01-01 00:00) and plain
// read-write permissions, and no extra fields (no access or change times, no owner).
//
//   tarvel_demo_pack <archive> <folder> <relative paths...>
//
// Each path is read below the folder and stored under that relative path.
#include <zip.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2020-01-01 00:00:00 as an MS-DOS date and time.
constexpr zip_uint16_t FixedTime = 0;
constexpr zip_uint16_t FixedDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
// A regular file, rw-r--r--, in the upper half of the external attributes.
constexpr zip_uint32_t FileAttributes = 0100644u << 16;

std::vector<char> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Closes the archive unwritten unless it was written.
struct TArchive {
    zip_t* Zip = nullptr;
    ~TArchive() {
        if (Zip) zip_discard(Zip);
    }
};

void Check(bool ok, TArchive& archive, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + zip_strerror(archive.Zip));
}

void Pack(const fs::path& output, const fs::path& folder, const std::vector<std::string>& entries) {
    // The contents stay in memory until the archive is written.
    std::vector<std::vector<char>> contents;
    contents.reserve(entries.size());
    for (const std::string& entry : entries)
        contents.push_back(ReadAll(folder / entry));

    int code = 0;
    TArchive archive;
    archive.Zip = zip_open(output.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive.Zip) throw std::runtime_error("cannot create " + output.string());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        zip_source_t* source = zip_source_buffer(archive.Zip, contents[i].data(), contents[i].size(), 0);
        Check(source != nullptr, archive, entries[i]);
        const zip_int64_t index = zip_file_add(archive.Zip, entries[i].c_str(), source, 0);
        if (index < 0) zip_source_free(source);
        Check(index >= 0, archive, entries[i]);
        const auto at = static_cast<zip_uint64_t>(index);
        Check(zip_set_file_compression(archive.Zip, at, ZIP_CM_DEFLATE, 0) == 0, archive, entries[i]);
        Check(zip_file_set_dostime(archive.Zip, at, FixedTime, FixedDate, 0) == 0, archive, entries[i]);
        Check(zip_file_set_external_attributes(archive.Zip, at, 0, ZIP_OPSYS_UNIX, FileAttributes) == 0,
              archive, entries[i]);
    }
    Check(zip_close(archive.Zip) == 0, archive, "cannot write " + output.string());
    archive.Zip = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: tarvel_demo_pack ARCHIVE FOLDER [FILE...]\n";
        return 2;
    }
    try {
        Pack(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "pack_pk3: " << e.what() << '\n';
        return 1;
    }
}
