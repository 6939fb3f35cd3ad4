// Whole-file reading and safe (replace-after-success) writing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// A file could not be opened or created. Commands let it reach the application's error display.
class EFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the whole file. Throws EFileError when it cannot be opened; false on a read error.
//
// With an ident, the file's first bytes are compared with it first: a file that does not start with it is not
// read beyond its first FilePrefixSize bytes (out holds those, and the result is true), so that a reader
// refuses it by its own header check without the program reading a large file of another kind.
bool ReadWholeFile(const std::string& fileName, std::vector<std::uint8_t>& out, std::string_view ident = {});

// A file opened for reading at given offsets, for readers that place large sections straight into their own
// storage instead of reading the whole file first.
class TFileReader {
  public:
    // Throws EFileError when the file cannot be opened or is not a regular file.
    explicit TFileReader(const std::string& fileName);
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // The size when opened.
    std::uint64_t Size() const { return Size_; }
    // Exactly n bytes from offset; false on a short read (the file ended or shrank) or an error.
    bool ReadAt(std::uint64_t offset, void* dst, std::uint64_t n);
    // Up to n bytes from offset, fewer where the file ends: the count read, or -1 on an error.
    std::int64_t ReadUpTo(std::uint64_t offset, void* dst, std::uint64_t n);

    // Pieces of memory filled one after another from one offset, in one system call per many pieces.
    struct TPiece {
        void* Data;
        std::size_t Size;
    };
    bool ReadAt(std::uint64_t offset, const std::vector<TPiece>& pieces);

  private:
    int Fd_ = -1;
    std::uint64_t Size_ = 0;
};

// How much of a file of another kind ReadWholeFile reads when an ident was given.
inline constexpr std::size_t FilePrefixSize = 4096;

// Bare file name (without its folder); "/" and "\" both separate.
std::string ExtractFileName(const std::string& path);
// Folder part including the trailing separator; empty when there is none.
std::string ExtractFilePath(const std::string& path);
// Extension including the dot ("" when none).
std::string ExtractFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Collects the bytes of a file and, on Commit, writes them to a temporary file in the target's folder
// and renames it over the target. The previous file is untouched unless everything was written.
class TSafeFileWriter {
  public:
    // Throws EFileError when the temporary file cannot be created. Without sync the file is not forced to the
    // disk before the rename (for scratch copies in a work folder, which a crash may lose; a reader still
    // never sees a partial file).
    explicit TSafeFileWriter(const std::string& fileName, bool sync = true);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    bool Write(const void* data, std::uint64_t n);
    template <typename T> bool WriteValue(const T& v) { return Write(&v, sizeof(T)); }
    std::uint64_t Position() const { return Written_; }
    // Flushes, syncs and renames; false (and the target untouched) on any error.
    bool Commit();
    // Flushes, syncs and closes the temporary file without renaming it; false on any error.
    bool Finish();

  private:
    friend bool CommitTogether(TSafeFileWriter& first, TSafeFileWriter& second);
    std::string Target_;
    std::string Temp_;
    int Fd_ = -1;
    bool Ok_ = true;
    bool Finished_ = false;
    bool Committed_ = false;
    bool Sync_ = true;
    std::uint64_t Written_ = 0;
    std::vector<std::uint8_t> Buffer_;
    bool Flush();
};

// Commits two files as one: both targets are replaced, or neither. The first target's previous file is kept
// aside until the second is in place, and put back when the second cannot be.
bool CommitTogether(TSafeFileWriter& first, TSafeFileWriter& second);

// Writes two files as one (see CommitTogether). Throws EFileError when a file cannot be created.
bool SaveBytesTogether(const std::string& firstFile, const std::vector<std::uint8_t>& first,
                       const std::string& secondFile, const std::vector<std::uint8_t>& second);

} // namespace tarvel
