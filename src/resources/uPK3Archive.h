// Read-only access to PK3 (ZIP) archives: open, find entries by mask or path, extract them with their folder
// paths into a base folder, close. Built on libzip.
//
// Matching: ASCII case is ignored and "\" and "/" are alike. A mask is split at its last separator into a
// folder part and a file part; "*" matches any run of characters and "?" one character. A mask without folder
// matches files in every folder; a mask or name with a folder matches only files in that folder. Folder
// entries (names ending in "/") are never listed. Entries whose stored path is absolute ("/x", "\x", "C:x")
// or has a ".." component are neither listed nor extracted, so nothing is ever written outside the base
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/FileIO.h"

struct zip;

namespace tarvel {

// An archive could not be opened or read, or an entry could not be written. Reaches the command that used the
// archive like any other file error.
class EArchiveError : public EFileError {
  public:
    using EFileError::EFileError;
};

struct TPK3Item {
    std::string FileName;   // the entry's name without its folder
    std::string StoredPath; // its folder as stored, "/"-separated, with a trailing "/"; empty in the root
    std::uint64_t Size = 0; // uncompressed size as the archive states it
    std::int64_t Index = -1;
    std::string FullPath() const { return StoredPath + FileName; }
};

// True when the entry path (folder + name, either separator) matches the mask as described above.
bool PK3MaskMatches(const std::string& mask, const std::string& entryPath);
// True when an entry's stored path is absolute or contains a ".." component.
bool PK3UnsafePath(const std::string& entryPath);

class TPK3Archive {
  public:
    TPK3Archive() = default;
    ~TPK3Archive();
    TPK3Archive(const TPK3Archive&) = delete;
    TPK3Archive& operator=(const TPK3Archive&) = delete;

    // The archive to open (used by OpenArchive).
    std::string FileName;
    // The folder extracted entries are written below (created when missing).
    std::string BaseDir;

    // Opens FileName read-only (other programs may hold it open). Throws EArchiveError when the file is
    // missing or is not a readable ZIP archive. An archive already open is closed first.
    void OpenArchive();
    // Closes the archive; harmless when it is not open.
    void CloseArchive();
    bool Active() const { return Zip_ != nullptr; }

    // First entry matching the mask (or exact path), in archive order; false when none. Needs an open
    // archive.
    bool FindFirst(const std::string& mask, TPK3Item& item);
    // The next match of the last FindFirst; false at the end.
    bool FindNext(TPK3Item& item);
    // Exact entry path (either separator, any case): true and the item when present.
    bool FindEntry(const std::string& path, TPK3Item& item);

    // Writes every entry matching the mask below BaseDir with its stored folder path, replacing existing
    // files; returns the number of files written. A file is replaced only after its whole content was read
    // and checked, so a corrupt entry leaves no partial file. Throws EArchiveError, after trying all matching
    // entries, when an entry could not be read (corrupt, encrypted) or written.
    int ExtractFiles(const std::string& mask);
    // Writes one entry found by FindFirst/FindNext/FindEntry below BaseDir. Throws EArchiveError when it
    // cannot be read or written.
    void ExtractItem(const TPK3Item& item);

    // Every listable entry, in archive order (for tests and tools).
    std::vector<TPK3Item> Entries();

  private:
    ::zip* Zip_ = nullptr;
    std::string OpenName_;
    std::string Mask_;
    std::int64_t Next_ = 0;
    std::int64_t Count_ = 0;
    // Lower-cased "/"-separated path -> first entry index; built on the first exact lookup.
    std::unordered_map<std::string, std::int64_t> ByPath_;
    bool ByPathBuilt_ = false;

    // The listable entry at index (matching mask when one is given); false for folders and unsafe names.
    bool ItemAt(std::int64_t index, TPK3Item& item, const std::string* mask = nullptr) const;
    bool Scan(TPK3Item& item);
    bool ExtractOne(const TPK3Item& item, std::string& error);
    void RequireOpen() const;
};

// Closes the archive when the scope ends, also after an error.
class TPK3CloseGuard {
  public:
    explicit TPK3CloseGuard(TPK3Archive& zip) : Zip_(zip) {}
    ~TPK3CloseGuard() { Zip_.CloseArchive(); }
    TPK3CloseGuard(const TPK3CloseGuard&) = delete;
    TPK3CloseGuard& operator=(const TPK3CloseGuard&) = delete;

  private:
    TPK3Archive& Zip_;
};

} // namespace tarvel
