#include "models/LoadReason.h"

#include <algorithm>
#include <cstring>

#include "io/BinaryReader.h"
#include "io/FileIO.h"

namespace tarvel {

bool Fail(std::string& reason, std::string text) {
    if (reason.empty()) reason = std::move(text);
    return false;
}

std::string QuotedBytes(const void* bytes, std::size_t size) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string s = "\"";
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = p[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += static_cast<char>(c);
        } else {
            s += "\\x";
            s += Hex[c >> 4];
            s += Hex[c & 0xF];
        }
    }
    return s + '"';
}

std::string QuotedName(const char* name, std::size_t size) {
    const void* z = std::memchr(name, 0, size);
    return QuotedBytes(name, z ? static_cast<std::size_t>(static_cast<const char*>(z) - name) : size);
}

std::string Numbered(std::string_view what, std::uint64_t index) {
    return std::string(what) + ' ' + std::to_string(index);
}

std::string HeaderReason(std::string_view kind, std::span<const std::uint8_t> data, std::string_view ident,
                         std::uint64_t headerSize) {
    const std::size_t n = std::min(data.size(), ident.size());
    if (n > 0 && std::memcmp(data.data(), ident.data(), n) != 0)
        return "not " + std::string(kind) + ": ident " + QuotedBytes(data.data(), n) +
               " at offset 0 (expected " + QuotedBytes(ident.data(), ident.size()) + ")";
    return SectionReason("header", 0, 1, headerSize, data.size());
}

std::string SectionReason(std::string_view section, std::int64_t offset, std::uint64_t count,
                          std::uint64_t size, std::uint64_t fileSize, bool atLeast) {
    std::string s(section);
    s += ": ";
    if (offset < 0) return s + "offset " + std::to_string(offset) + " is negative";
    const std::string least = atLeast ? "at least " : "";
    if (count == 1)
        s += least + std::to_string(size) + " bytes";
    else if (size == 1)
        s += std::to_string(count) + " bytes";
    else
        s += std::to_string(count) + " records of " + least + std::to_string(size) + " bytes";
    s += " at offset " + std::to_string(offset);
    const auto at = static_cast<std::uint64_t>(offset);
    const bool inside = at <= fileSize && (size == 0 || count <= (fileSize - at) / size);
    if (!inside) return s + " run past the end of the file (" + std::to_string(fileSize) + " bytes)";
    return s + " exceed the reading budget of " + std::to_string(TBudgetReader::BudgetFactor) +
           " times the file's " + std::to_string(fileSize) + " bytes (sections read over one another)";
}

std::string CountReason(std::string_view section, std::string_view field, std::uint64_t count,
                        std::uint64_t size, std::uint64_t fileSize) {
    return std::string(section) + ": " + std::string(field) + " = " + std::to_string(count) +
           " is more than the file can hold (" + std::to_string(fileSize) + " bytes, " +
           std::to_string(size) + " bytes each)";
}

std::string NegativeCountReason(std::string_view where, std::string_view field, std::int64_t value) {
    return "negative count in " + std::string(where) + ": " + std::string(field) + " = " +
           std::to_string(value);
}

std::string IndexReason(std::string_view section, std::string_view item, std::uint64_t itemIndex,
                        std::string_view verb, std::string_view target, std::int64_t value,
                        std::uint64_t count) {
    return std::string(section) + ": " + std::string(item) + ' ' + std::to_string(itemIndex) + ' ' +
           std::string(verb) + ' ' + std::string(target) + ' ' + std::to_string(value) + " of " +
           std::to_string(count);
}

std::string LimitReason(const std::string& question) {
    return "loading stopped at the limit question: " + question.substr(0, question.find_first_of("\r\n"));
}

bool ReadModelFile(const std::string& fileName, std::vector<std::uint8_t>& out, std::string_view ident,
                   std::string& reason) {
    reason.clear();
    try {
        if (ReadWholeFile(fileName, out, ident)) return true;
    } catch (const EFileError& e) {
        reason = e.what();
        throw;
    }
    reason = ReadErrorReason;
    return false;
}

} // namespace tarvel
