/*
 * Creates the archives and text files the tests work on and reads files back. Both writers create
 * missing parent folders, replace an existing file and throw on failure, so a broken setup stops a
 * test early. ReadText does not throw and gives an empty string for a file it cannot open.
 */
#include "resources/ZipMaker.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <zip.h>

namespace ziptest {

void MakeZip(const std::string& path, const std::vector<TZipEntry>& entries) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create " + path);
    for (const TZipEntry& e : entries) {
        zip_int64_t idx = -1;
        if (!e.Name.empty() && e.Name.back() == '/') {
            idx = zip_dir_add(z, e.Name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // libzip does not copy this buffer and reads it only in zip_close, so the entries must
            // stay alive until then.
            zip_source_t* src = zip_source_buffer(z, e.Data.data(), e.Data.size(), 0);
            idx = src ? zip_file_add(z, e.Name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) : -1;
            // The archive takes over the source only when adding succeeds; otherwise it must be
            // freed here.
            if (idx < 0 && src) zip_source_free(src);
            if (idx >= 0 && e.Stored)
                zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
        }
        if (idx < 0) {
            zip_discard(z);
            throw std::runtime_error("cannot add " + e.Name);
        }
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace ziptest
