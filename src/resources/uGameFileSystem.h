// One file system over a whole game, as its engine sees it: every archive of the base folder, then of the mod
// folder, with pk3dirs and loose files where the engine has them, stacked in the engine's order (see
// TEngineProfile: archives by FS_PathCmp, a later one overriding an earlier one, loose files above or below
// the archives of their folder, the mod above the base).
//
// Mounting reads each archive's directory once (names and sizes, never contents) and closes it again, so the
// index costs memory per entry, not per byte, and mounting leaves no archive open. Reads open an archive when
// they first need it and keep the last few (MaxOpenArchives) open, so that reading many pictures of one
// archive does not read its directory each time; before each use the file on disk is compared with the one
// opened (device, inode, size, time), and one replaced since is opened again. Extraction reads the same
// way. An archive that cannot be opened or is not a ZIP is skipped with a warning naming it;
// the rest of the game mounts. Lookups and reads may come from several threads (the archives kept open are
// guarded by a lock); Mount and Clear must not run while another thread uses the file system.
//
// Paths inside the game are "/"-separated and relative ("models/mapobjects/a.md3"); "\" is accepted as a
// separator on the way in. Names are compared the engine's way: an archive entry ignoring ASCII case, a loose
// file (or a file in a pk3dir) with its exact case where the profile says the engine opens it so.
//
//   TGameFileSystem fs;
//   std::vector<std::string> warnings;
//   if (fs.Mount("/games/et", EngineProfile(TEngineProfileId::ETLegacy), "legacy", warnings)) {
//       TGameFile file;
//       std::vector<std::uint8_t> bytes;
//       std::string error;
//       if (fs.FindModel("models/players/hud/head.md3", file) && fs.ReadFile(file, bytes, error)) ...
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "resources/uEngineProfiles.h"

struct zip;

namespace tarvel {

enum class TGameSourceKind {
    Archive,       // a .pk3 file
    ArchiveFolder, // a .pk3dir folder
    LooseFolder,   // the loose files of a base or mod folder
};

// One layer of the stack.
struct TGameSource {
    TGameSourceKind Kind = TGameSourceKind::Archive;
    std::string Path;   // the archive file or the folder on disk ("/"-separated)
    std::string Folder; // the game folder it belongs to, as named on disk ("etmain", "legacy")
    // Its files are the file system's entries FirstEntry .. FirstEntry + EntryCount - 1, in the source's own
    // order (an archive's stored order; names sorted on disk).
    std::size_t FirstEntry = 0;
    std::size_t EntryCount = 0;
};

// One file of one source.
struct TGameFile {
    std::string Path;               // its path inside the game, as the archive stores it or the disk names it
    std::uint64_t Size = 0;         // uncompressed size (as the archive states it)
    std::uint32_t Source = 0;       // index into TGameFileSystem::Sources()
    std::int64_t ArchiveIndex = -1; // the entry's index in its .pk3; -1 for a file on disk
};

// One line of a folder listing.
struct TGameDirEntry {
    std::string Name;    // the file or folder name, without its folder
    bool Folder = false; // a sub-folder (File is then empty)
    TGameFile File;      // for a file: the copy the engine uses
};

class TGameFileSystem {
  public:
    // Files larger than this are not read into memory unless the caller allows more.
    static constexpr std::uint64_t DefaultReadLimit = 256ull << 20;
    // How many archives reads keep open.
    static constexpr std::size_t MaxOpenArchives = 4;

    TGameFileSystem() = default;
    ~TGameFileSystem();
    TGameFileSystem(const TGameFileSystem&) = delete;
    TGameFileSystem& operator=(const TGameFileSystem&) = delete;

    // Mounts the game in gameDir for profile: the base folder, then mod (a sub-folder name of gameDir; empty
    // for none). Whatever was mounted before is dropped. Returns false, with the reason as the last warning,
    // when the base folder is missing; a missing mod folder or an unreadable archive is a warning and the
    // rest mounts.
    bool Mount(const std::string& gameDir, const TEngineProfile& profile, const std::string& mod,
               std::vector<std::string>& warnings);
    // Mounts nothing for profile: a file system of no files that still answers by the profile's rules.
    void MountEmpty(const TEngineProfile& profile);
    // Mounts one archive (a .pk3 file) or one folder as a whole game of its own, for checking a mod's
    // files before they are installed: a folder is mounted as a base folder is (its archives and its
    // loose files). Returns false, with the reason as the last warning, when path is neither.
    bool MountSource(const std::string& path, const TEngineProfile& profile,
                     std::vector<std::string>& warnings);
    // Adds one archive or folder (as MountSource reads it) above everything mounted: the files being checked
    // override the game's. False, with a warning, when path is neither.
    bool AddOverlay(const std::string& path, std::vector<std::string>& warnings);
    // Drops the index and closes the archives kept open.
    void Clear();
    // Closes the archives kept open (the next read opens its archive again).
    void CloseArchives() const;

    bool Mounted() const { return Profile_ != nullptr; }
    // The profile mounted with; nullptr before Mount.
    const TEngineProfile* Profile() const { return Profile_; }
    // Every source in mount order: a later source overrides an earlier one.
    const std::vector<TGameSource>& Sources() const { return Sources_; }
    // The number of distinct paths (ASCII case ignored) over all sources.
    std::size_t PathCount() const { return Heads_.size(); }
    // The number of files over all sources, overridden copies included.
    std::size_t FileCount() const { return Entries_.size(); }

    // The copy of path the engine opens: false when no source has it (or path leaves the game with "..").
    bool Find(const std::string& path, TGameFile& file) const;
    // Every copy of path, the one the engine opens first, then each one it hides, down to the lowest source.
    std::vector<TGameFile> AllSources(const std::string& path) const;
    // The merged contents of a folder ("" for the top, "models/" or "models"): its sub-folders and its files
    // with the copy the engine uses, sorted by name with ASCII case ignored, folders first.
    std::vector<TGameDirEntry> List(const std::string& folder) const;

    // Calls visit for every file the game uses (each path's copy that Find gives for the path as stored), in
    // mount order and each source's own order.
    void ForEachFile(const std::function<void(const TGameFile&)>& visit) const;

    // A picture by the name a shader or skin gives, tried with the profile's extensions and rule
    // (ImageCandidates): the first candidate any source has.
    bool FindImage(const std::string& name, TGameFile& file) const;
    // An MD3-family model by name, in the profile's MD3/MDC order (ModelCandidates).
    bool FindModel(const std::string& name, TGameFile& file) const;
    // The shader scripts the engine reads (scripts/*.shader, one copy per name: the one it opens), in the
    // order it joins their text. The first definition of a shader name in this order is the one the engine
    // uses. Beyond the profile's MaxShaderFiles, the files listed last (the lowest sources') are left out, as
    // the engine leaves them.
    std::vector<TGameFile> ShaderScripts() const;

    // Reads a file into bytes. False, with the reason in error, when its source cannot be read, the file is
    // larger than limit, or the archive no longer holds it as mounted.
    bool ReadFile(const TGameFile& file, std::vector<std::uint8_t>& bytes, std::string& error,
                  std::uint64_t limit = DefaultReadLimit) const;
    // Writes a file below toDir with its game path (toDir/models/x.md3), replacing an existing file only
    // after the whole content was read; the path written is returned. Paths that would leave toDir (absolute,
    // "..") are never mounted and are refused here as well. Files larger than DefaultReadLimit are refused.
    // The copies are for work folders: written whole and renamed into place, not forced to the disk.
    bool Extract(const TGameFile& file, const std::string& toDir, std::string& written,
                 std::string& error) const;

    // "etmain/pak0.pk3" or "etmain" (loose): the source of a file as the user knows it.
    std::string SourceLabel(const TGameFile& file) const;

  private:
    struct TEntry {
        std::string Path;
        std::uint64_t Size = 0;
        std::int64_t ArchiveIndex = -1;
        std::uint32_t Source = 0;
        std::uint32_t Below = NoEntry; // the copy of the same path this one hides
    };
    static constexpr std::uint32_t NoEntry = 0xFFFFFFFFu;

    // An archive kept open by reads, with what its file was when opened.
    struct TOpenArchive {
        std::uint32_t Source = 0;
        ::zip* Zip = nullptr;
        std::uint64_t Device = 0, Inode = 0, Size = 0;
        std::int64_t ModifiedNs = 0;
    };

    // Lower-cased path -> the entry on top of its stack.
    std::unordered_map<std::string, std::uint32_t> Heads_;
    // Lower-cased folder ("" or "models/") -> the lower-cased paths of its files and sub-folders ("/"-ended).
    std::unordered_map<std::string, std::vector<std::string>> Children_;
    std::vector<TEntry> Entries_;
    std::vector<TGameSource> Sources_;
    const TEngineProfile* Profile_ = nullptr;
    mutable std::mutex OpenLock_;
    mutable std::vector<TOpenArchive> Open_; // the most recently used last

    // The open archive of a source (opened or reopened as needed), or nullptr with the reason in error. Needs
    // OpenLock_.
    ::zip* OpenArchive(std::uint32_t source, std::string& error) const;

    void MountFolder(const std::string& folder, const std::string& label, std::vector<std::string>& warnings);
    void AddArchive(const std::string& path, const std::string& label, std::vector<std::string>& warnings);
    void AddDiskFolder(TGameSourceKind kind, const std::string& path, const std::string& label);
    void AddEntry(std::string path, std::uint64_t size, std::int64_t archiveIndex);
    void IndexFolders();
    bool Visible(const TEntry& entry, const std::string& wanted) const;
    TGameFile FileOf(std::uint32_t entry) const;
};

} // namespace tarvel
