// The one-line reasons the model readers give for a refused file (LoadError()): the first check that failed,
// with its section ("header", "frames", "surface 2 \"body\": triangles", ...) and the byte offset where it
// helps. The readers build them from these pieces so that every format words its failures alike; no reason
// ends with a period or holds a line break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

inline constexpr const char* OutOfMemoryReason = "not enough memory to hold the model";
inline constexpr const char* ReadErrorReason = "the file could not be read";

// Sets reason to text unless it already holds one (the first failure is the one reported); returns false so
// that a check can end with `return Fail(reason, ...)`.
bool Fail(std::string& reason, std::string text);

// Bytes of a file as quoted text: printable ASCII as it is, other bytes as \xNN.
std::string QuotedBytes(const void* bytes, std::size_t size);
// A fixed-size name cut at its first zero byte, quoted like QuotedBytes.
std::string QuotedName(const char* name, std::size_t size);
template <std::size_t N> std::string QuotedName(const char (&name)[N]) {
    return QuotedName(name, N);
}

// "surface 2", or with a name `surface 2 "body"`.
std::string Numbered(std::string_view what, std::uint64_t index);
template <std::size_t N>
std::string Numbered(std::string_view what, std::uint64_t index, const char (&name)[N]) {
    return Numbered(what, index) + ' ' + QuotedName(name, N);
}

// Why a header of headerSize bytes starting with ident could not be taken from data: `not an MD3 file: ident
// "ABCD" at offset 0 (expected "IDP3")` when the file's first bytes differ from the ident (kind is "an MD3
// file"), else the short read of the header.
std::string HeaderReason(std::string_view kind, std::span<const std::uint8_t> data, std::string_view ident,
                         std::uint64_t headerSize);

// Why count records of size bytes at offset could not be read from a file of fileSize bytes: `<section>:
// offset -100 is negative`, `<section>: 20 records of 56 bytes at offset 3000 run past the end of the file
// (4000 bytes)` ("108 bytes at offset ..." for a single record), or, when they lie inside the file, that they
// overrun the reading budget (sections read over one another). atLeast: size is the smallest a record can be.
std::string SectionReason(std::string_view section, std::int64_t offset, std::uint64_t count,
                          std::uint64_t size, std::uint64_t fileSize, bool atLeast = false);
// `header: NumSurfaces = 2147483647 is more than the file can hold (4000 bytes, 176 bytes each)`.
std::string CountReason(std::string_view section, std::string_view field, std::uint64_t count,
                        std::uint64_t size, std::uint64_t fileSize);
// `negative count in the header: NumFrames = -1`; where is "the header", "surface 2 \"body\"", ...
std::string NegativeCountReason(std::string_view where, std::string_view field, std::int64_t value);
// `surface 2 "body": triangle 5 refers to vertex 900 of 300`.
std::string IndexReason(std::string_view section, std::string_view item, std::uint64_t itemIndex,
                        std::string_view verb, std::string_view target, std::int64_t value,
                        std::uint64_t count);
// `loading stopped at the limit question: <the question's first line>`.
std::string LimitReason(const std::string& question);

// ReadWholeFile for a reader's LoadFromFile: reason is emptied, then receives the exception's text when the
// file cannot be opened (EFileError is passed on unchanged) or ReadErrorReason when reading fails.
bool ReadModelFile(const std::string& fileName, std::vector<std::uint8_t>& out, std::string_view ident,
                   std::string& reason);

} // namespace tarvel
