#include "models/uTagFile.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/BinaryReader.h"
#include "io/FileIO.h"
#include "models/uMD3.h"

namespace tarvel {

namespace {

constexpr std::uint64_t TagFileHeaderSize = 16;
// A tag table beyond this many records (about 470 MB) is refused rather than allocated.
constexpr std::uint64_t MaxTagRecords = std::uint64_t{1} << 22;

} // namespace

bool LoadTagFile(TMD3& model, const std::string& fileName) {
    // A file with more records than a tag table may hold is refused before it is read.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(fileName, ec);
    if (!ec && size > TagFileHeaderSize + MaxTagRecords * sizeof(TMD3Tag)) return false;
    std::vector<std::uint8_t> data;
    if (!ReadWholeFile(fileName, data, "TAG3")) return false;
    return LoadTagFileFromMemory(model, data);
}

bool LoadTagFileFromMemory(TMD3& model, std::span<const std::uint8_t> data) {
    TBinaryReader r(data);
    char ident[4];
    if (!r.Read(ident) || std::memcmp(ident, "TAG3", 4) != 0) return false;
    if (data.size() < TagFileHeaderSize) return false;
    const std::uint64_t n = (data.size() - TagFileHeaderSize) / sizeof(TMD3Tag);
    if (n == 0 || n > MaxTagRecords) return false;

    THeader& h = model.Header;
    if (h.NumTags < 0 || h.NumFrames < 0) return false;
    const auto F = static_cast<std::uint64_t>(h.NumFrames);
    const auto T = static_cast<std::uint64_t>(h.NumTags);
    if (T + n > MaxTagRecords || F * (T + n) > MaxTagRecords) return false;
    std::vector<TMD3Tag> tags;
    if (!r.Seek(static_cast<std::int64_t>(TagFileHeaderSize)) || !r.ReadArray(tags, n)) return false;

    // Frame-major: frame f keeps its T tags and receives the n new ones after them.
    std::vector<TMD3Tag> table;
    table.reserve(static_cast<std::size_t>(F * (T + n)));
    for (std::uint64_t f = 0; f < F; ++f) {
        for (std::uint64_t t = 0; t < T; ++t) {
            const std::uint64_t i = f * T + t;
            table.push_back(i < h.Tags.size() ? h.Tags[static_cast<std::size_t>(i)] : TMD3Tag{});
        }
        table.insert(table.end(), tags.begin(), tags.end());
    }
    h.Tags = std::move(table);
    h.NumTags = static_cast<std::int32_t>(T + n);
    return true;
}

} // namespace tarvel
