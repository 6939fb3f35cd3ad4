/*
 * Lays the archives and folders of a game over one another and answers which file a game path
 * leads to, then reads or extracts that file. Mounting appends sources from lowest to highest
 * priority, and each file becomes an entry chained under its lower-cased path, so a lookup starts
 * at the newest entry and walks down. The folder index is built from those chains once the sources
 * are in, and listings depend on it. Lookups hand out small TGameFile records that stay meaningful
 * only until the next mount or clear. Reading goes back to the disk or to a short list of archives
 * kept open, which a mutex guards.
 */
#include "resources/uGameFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unordered_set>
#include <zip.h>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "resources/uPK3Archive.h"

namespace tarvel {

namespace fs = std::filesystem;

namespace {

// The path as the engine takes it: "/" separators, one leading separator dropped. Empty when the engine
// refuses it (".." or "::" anywhere, as FS_FOpenFileRead checks).
std::string GamePath(const std::string& path) {
    std::string s = ToSlashes(path);
    if (!s.empty() && s[0] == '/') s.erase(0, 1);
    // The test is on the bare substring, so a name such as "textures/a..tga" is refused along with
    // real parent steps.
    if (s.find("..") != std::string::npos || s.find("::") != std::string::npos) return {};
    return s;
}

// Brings a folder to the form Children_ is keyed by: lower case, no leading "/", exactly one "/"
// added at the end when there is none. "/Textures/Base" becomes "textures/base/", and the root is
// the empty string.
std::string FolderKey(std::string folder) {
    folder = LowerCaseAscii(ToSlashes(folder));
    while (!folder.empty() && folder[0] == '/')
        folder.erase(0, 1);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Takes file and folder keys alike, since a trailing "/" is set aside first: "textures/base/x.tga"
// gives "textures/base/", that gives "textures/", and that gives the empty root key. The root is
// its own parent, so a loop going up has to stop at the empty key.
std::string ParentKey(const std::string& key) {
    const std::string trimmed = (!key.empty() && key.back() == '/') ? key.substr(0, key.size() - 1) : key;
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
}

// One trailing "/" is ignored, so "etmain/" and "etmain" both give "etmain".
std::string LastComponent(const std::string& path) {
    const std::string trimmed =
        (!path.empty() && path.back() == '/') ? path.substr(0, path.size() - 1) : path;
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    // The text belongs to err, so it is copied into a string before zip_error_fini releases it.
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

// Reads a whole file from disk, with limit as the largest size still accepted. The size is tested
// before the buffer is allocated, and a read that delivers fewer bytes than measured counts as a
// failure and empties the buffer.
bool ReadDiskFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                  std::string& error) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        error = "cannot read \"" + path + "\": " + ec.message();
        return false;
    }
    if (size > limit) {
        error = "\"" + path + "\" is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    if (!in ||
        (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))) {
        bytes.clear();
        error = "cannot read \"" + path + "\"";
        return false;
    }
    return true;
}

// What identifies the file at path now: false when it cannot be stat'ed.
bool FileIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode, std::uint64_t& size,
                  std::int64_t& modifiedNs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    device = static_cast<std::uint64_t>(st.st_dev);
    inode = static_cast<std::uint64_t>(st.st_ino);
    size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005; two
    // writes within the same second can then still be told apart where the file system records it.
    modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

// Open_ holds plain libzip handles, which clearing the vector alone would not close.
TGameFileSystem::~TGameFileSystem() {
    CloseArchives();
}

void TGameFileSystem::CloseArchives() const {
    std::lock_guard<std::mutex> lock(OpenLock_);
    // zip_discard closes without writing anything back, which fits archives opened for reading
    // only.
    for (TOpenArchive& a : Open_)
        zip_discard(a.Zip);
    Open_.clear();
}

::zip* TGameFileSystem::OpenArchive(std::uint32_t source, std::string& error) const {
    // The caller must already hold OpenLock_, as ReadFile does; taking it here as well would lock
    // a std::mutex twice. The handle returned stays owned by Open_ and may be used only while that
    // lock is held, because a later call can discard it. Open_ runs from the least to the most
    // recently used archive.
    const std::string& path = Sources_[source].Path;
    TOpenArchive now;
    now.Source = source;
    // The identity is taken before the archive is opened. If the file is replaced between the two
    // steps, the old identity is what gets stored, so the next call sees a difference and opens
    // the file again.
    if (!FileIdentity(path, now.Device, now.Inode, now.Size, now.ModifiedNs)) {
        error = "cannot open \"" + path + "\": the file is gone";
        return nullptr;
    }
    for (auto it = Open_.begin(); it != Open_.end(); ++it) {
        if (it->Source != source) continue;
        // Copied first, because erasing invalidates the iterator. A matching handle is then put
        // back at the end, which marks it as the most recently used.
        const TOpenArchive kept = *it;
        Open_.erase(it);
        if (kept.Device == now.Device && kept.Inode == now.Inode && kept.Size == now.Size &&
            kept.ModifiedNs == now.ModifiedNs) {
            Open_.push_back(kept);
            return kept.Zip;
        }
        zip_discard(kept.Zip); // replaced or changed on disk since
        break;
    }
    int code = 0;
    now.Zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!now.Zip) {
        error = "cannot open \"" + path + "\": " + ZipErrorText(code);
        return nullptr;
    }
    // Room is made only after the new archive has opened, so a failed open does not cost another
    // archive its handle. The front is the one unused for longest.
    if (Open_.size() >= MaxOpenArchives) {
        zip_discard(Open_.front().Zip);
        Open_.erase(Open_.begin());
    }
    Open_.push_back(now);
    return now.Zip;
}

// Handles are kept by source number and numbering restarts at zero after this, so the archives are
// closed before the sources go. A TGameFile from before may afterwards point at a different
// source.
void TGameFileSystem::Clear() {
    CloseArchives();
    Heads_.clear();
    Children_.clear();
    Entries_.clear();
    Sources_.clear();
    Profile_ = nullptr;
}

// Mounts the profile's base folder and then, above it, the mod. Only a missing base folder makes
// it fail, and by then the earlier mount is already gone; a missing mod just adds a warning. The
// address of profile is kept, so it must outlive the mount.
bool TGameFileSystem::Mount(const std::string& gameDir, const TEngineProfile& profile, const std::string& mod,
                            std::vector<std::string>& warnings) {
    Clear();
    const std::string base =
        gameDir.empty() ? std::string() : ResolveExistingFolder(JoinPath(gameDir, profile.BaseFolder));
    if (base.empty()) {
        warnings.push_back("\"" + gameDir + "\" has no folder \"" + profile.BaseFolder + "\"");
        return false;
    }
    Profile_ = &profile;
    MountFolder(base, LastComponent(base), warnings);
    // A mod named like the base folder, in any case, is left out, since its files would otherwise
    // be mounted twice.
    if (!mod.empty() && !SameTextAscii(mod, profile.BaseFolder)) {
        // A mod is a folder of the game, never a way out of it.
        const bool plainName = mod.find_first_of("/\\") == std::string::npos && mod != "." && mod != "..";
        const std::string modDir = plainName ? ResolveExistingFolder(JoinPath(gameDir, mod)) : std::string();
        if (modDir.empty())
            warnings.push_back("The mod folder \"" + mod + "\" is missing from \"" + gameDir + "\"");
        else
            MountFolder(modDir, LastComponent(modDir), warnings);
    }
    IndexFolders();
    return true;
}

// Sets the rules without any source. AddOverlay needs a profile, so this is how to start a file
// system made of overlays alone.
void TGameFileSystem::MountEmpty(const TEngineProfile& profile) {
    Clear();
    Profile_ = &profile;
}

bool TGameFileSystem::MountSource(const std::string& path, const TEngineProfile& profile,
                                  std::vector<std::string>& warnings) {
    Clear();
    // Has to be set before AddOverlay, which refuses to work without a profile; it is taken back
    // when the source cannot be added.
    Profile_ = &profile;
    if (!AddOverlay(path, warnings)) {
        Profile_ = nullptr;
        return false;
    }
    return true;
}

// Adds one archive or folder above everything mounted so far. On failure no source has been added
// and the folder index is left as it was.
bool TGameFileSystem::AddOverlay(const std::string& path, std::vector<std::string>& warnings) {
    if (Profile_ == nullptr) return false;
    std::error_code ec;
    const std::string label = LastComponent(ToSlashes(path));
    if (fs::is_directory(path, ec)) {
        MountFolder(path, label, warnings);
    } else if (fs::is_regular_file(path, ec)) {
        const std::size_t before = Sources_.size();
        AddArchive(path, label, warnings);
        // AddArchive reports a failure only as a warning, so an unchanged number of sources is the
        // sign that the archive was skipped.
        if (Sources_.size() == before) return false;
    } else {
        warnings.push_back("\"" + path + "\" is neither an archive nor a folder");
        return false;
    }
    // IndexFolders appends to whatever is there, so without this the earlier files and folders
    // would be listed twice.
    Children_.clear();
    IndexFolders();
    return true;
}

// The order of the calls here is the priority: a source added later hides the same path in those
// before it. The profile decides whether the loose files go in first, below the archives, or last,
// above them.
void TGameFileSystem::MountFolder(const std::string& folder, const std::string& label,
                                  std::vector<std::string>& warnings) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so that one item whose type cannot be read is passed over without
        // ending the listing.
        std::error_code kindError;
        const std::string name = it->path().filename().string();
        if ((EndsWithNoCase(name, ".pk3") && it->is_regular_file(kindError)) ||
            (Profile_->Pk3Dirs && EndsWithNoCase(name, ".pk3dir") && it->is_directory(kindError)))
            names.push_back(name);
    }
    // Names collected before the error are still mounted below.
    if (ec) warnings.push_back("Cannot list \"" + folder + "\": " + ec.message());

    if (Profile_->LooseFiles == TLoosePlace::BelowArchives)
        AddDiskFolder(TGameSourceKind::LooseFolder, folder, label);
    for (const std::string& name : OrderArchives(*Profile_, names)) {
        const std::string path = JoinPath(folder, name);
        if (EndsWithNoCase(name, ".pk3dir"))
            AddDiskFolder(TGameSourceKind::ArchiveFolder, path, label);
        else
            AddArchive(path, label, warnings);
    }
    if (Profile_->LooseFiles == TLoosePlace::AboveArchives)
        AddDiskFolder(TGameSourceKind::LooseFolder, folder, label);
}

// The archive's directory is read in full before anything is recorded, so an archive that fails to
// open leaves neither a source nor entries behind.
void TGameFileSystem::AddArchive(const std::string& path, const std::string& label,
                                 std::vector<std::string>& warnings) {
    TPK3Archive zip;
    zip.FileName = path;
    std::vector<TPK3Item> items;
    try {
        zip.OpenArchive();
        items = zip.Entries();
        zip.CloseArchive();
    } catch (const EArchiveError& e) {
        warnings.push_back("Skipped archive \"" + path + "\": " + e.what());
        return;
    }
    TGameSource source;
    source.Kind = TGameSourceKind::Archive;
    source.Path = path;
    source.Folder = label;
    // A source's entries lie side by side in Entries_, from FirstEntry for EntryCount items.
    // ShaderScripts relies on that, so no other source may be added until the count is set.
    source.FirstEntry = Entries_.size();
    Sources_.push_back(source);
    for (TPK3Item& item : items)
        AddEntry(item.FullPath(), item.Size, item.Index);
    Sources_.back().EntryCount = Entries_.size() - Sources_.back().FirstEntry;
}

// Records the files below a folder as one source, with paths relative to it. An error during the
// walk ends it, and the files found until then are kept.
void TGameFileSystem::AddDiskFolder(TGameSourceKind kind, const std::string& path, const std::string& label) {
    TGameSource source;
    source.Kind = kind;
    source.Path = ToSlashes(path);
    source.Folder = label;
    source.FirstEntry = Entries_.size();
    Sources_.push_back(source);

    std::vector<std::pair<std::string, std::uint64_t>> files;
    const fs::path root(path);
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        const std::string name = it->path().filename().string();
        // Only the top level of a loose folder is treated this way; a ".pk3" file deeper down is
        // listed like any other file.
        if (kind == TGameSourceKind::LooseFolder && it.depth() == 0) {
            // The folder's archives are layers of their own.
            if (EndsWithNoCase(name, ".pk3")) continue;
            if (Profile_->Pk3Dirs && EndsWithNoCase(name, ".pk3dir") && it->is_directory(kindError)) {
                // Without this the walk would go into the folder and list its files again under
                // "x.pk3dir/...", although MountFolder mounts it as a source with paths of its
                // own.
                it.disable_recursion_pending();
                continue;
            }
        }
        if (!it->is_regular_file(kindError)) continue;
        const std::string rel = ToSlashes(it->path().lexically_relative(root).string());
        if (rel.empty() || PK3UnsafePath(rel)) continue;
        const std::uint64_t size = it->file_size(kindError);
        // A size that cannot be read is stored as 0. That does not affect reading, since
        // ReadDiskFile measures the file anew.
        files.emplace_back(rel, kindError ? 0 : size);
    }
    // The disk gives no order of its own; name order keeps listings and shader order repeatable.
    std::sort(files.begin(), files.end());
    for (auto& f : files)
        AddEntry(std::move(f.first), f.second, -1);
    Sources_.back().EntryCount = Entries_.size() - Sources_.back().FirstEntry;
}

// Puts the entry on top of its path's chain and assigns it to the last source, which must
// therefore have been added already. If "Textures/A.tga" is entry 3 and "textures/a.tga" arrives
// as entry 9, the head for "textures/a.tga" moves from 3 to 9 and entry 9 points down to 3. Within
// one source, too, the later of two equal names ends up on top.
void TGameFileSystem::AddEntry(std::string path, std::uint64_t size, std::int64_t archiveIndex) {
    TEntry entry;
    entry.Size = size;
    entry.ArchiveIndex = archiveIndex;
    entry.Source = static_cast<std::uint32_t>(Sources_.size() - 1);
    const auto id = static_cast<std::uint32_t>(Entries_.size());
    auto [head, added] = Heads_.try_emplace(LowerCaseAscii(path), id);
    if (!added) {
        entry.Below = head->second;
        head->second = id;
    }
    entry.Path = std::move(path);
    Entries_.push_back(std::move(entry));
}

// Runs after all entries are in and needs Children_ empty. For "textures/base/x.tga" it puts the
// file under "textures/base/", that folder under "textures/", and that one under the empty root
// key. The climb stops at a folder seen before, because its own parents were registered with it.
void TGameFileSystem::IndexFolders() {
    std::unordered_set<std::string> folders;
    for (const auto& [key, id] : Heads_) {
        (void)id;
        std::string child = key;
        std::string parent = ParentKey(child);
        Children_[parent].push_back(child);
        // Register each folder on the way up once.
        while (!parent.empty() && folders.insert(parent).second) {
            child = parent;
            parent = ParentKey(child);
            Children_[parent].push_back(child);
        }
    }
}

// Tells whether a path spelled as wanted reaches this entry. The chains ignore case, so the exact
// spelling matters only for files on disk, and only when the profile asks for it; entries in
// archives match in any case.
bool TGameFileSystem::Visible(const TEntry& entry, const std::string& wanted) const {
    if (Sources_[entry.Source].Kind == TGameSourceKind::Archive || !Profile_->LooseFilesCaseSensitive)
        return true;
    return entry.Path == wanted;
}

// Path keeps the stored spelling, which ReadFile compares with the archive, and Source with
// ArchiveIndex tells it where the bytes are.
TGameFile TGameFileSystem::FileOf(std::uint32_t id) const {
    const TEntry& e = Entries_[id];
    TGameFile f;
    f.Path = e.Path;
    f.Size = e.Size;
    f.Source = e.Source;
    f.ArchiveIndex = e.ArchiveIndex;
    return f;
}

// Walks the chain from the top and takes the first entry this spelling can reach. Under
// case-sensitive rules a loose "textures/a.tga" is passed over for "Textures/A.tga", and an
// archive's entry further down can still answer. When nothing is found, file is left untouched.
bool TGameFileSystem::Find(const std::string& path, TGameFile& file) const {
    const std::string wanted = GamePath(path);
    if (wanted.empty()) return false;
    const auto head = Heads_.find(LowerCaseAscii(wanted));
    if (head == Heads_.end()) return false;
    for (std::uint32_t id = head->second; id != NoEntry; id = Entries_[id].Below) {
        if (Visible(Entries_[id], wanted)) {
            file = FileOf(id);
            return true;
        }
    }
    return false;
}

// Visits an entry only if Find would return it for its own spelling, so hidden copies are left
// out. Under case-sensitive rules two loose files "A.tga" and "a.tga" are both visited. The order
// is that of mounting, lowest source first.
void TGameFileSystem::ForEachFile(const std::function<void(const TGameFile&)>& visit) const {
    for (std::uint32_t id = 0; id < Entries_.size(); ++id) {
        const TEntry& entry = Entries_[id];
        const auto head = Heads_.find(LowerCaseAscii(entry.Path));
        if (head == Heads_.end()) continue;
        std::uint32_t used = head->second;
        while (used != NoEntry && !Visible(Entries_[used], entry.Path))
            used = Entries_[used].Below;
        if (used == id) visit(FileOf(id));
    }
}

// Follows the same chain as Find without stopping at the first match, so the first item is what
// Find returns and the rest are the copies it hides.
std::vector<TGameFile> TGameFileSystem::AllSources(const std::string& path) const {
    std::vector<TGameFile> out;
    const std::string wanted = GamePath(path);
    if (wanted.empty()) return out;
    const auto head = Heads_.find(LowerCaseAscii(wanted));
    if (head == Heads_.end()) return out;
    for (std::uint32_t id = head->second; id != NoEntry; id = Entries_[id].Below)
        if (Visible(Entries_[id], wanted)) out.push_back(FileOf(id));
    return out;
}

std::vector<TGameDirEntry> TGameFileSystem::List(const std::string& folder) const {
    std::vector<TGameDirEntry> out;
    const auto children = Children_.find(FolderKey(folder));
    if (children == Children_.end()) return out;
    for (const std::string& key : children->second) {
        TGameDirEntry line;
        if (key.back() == '/') {
            line.Folder = true;
            // The folder's name as a file below it spells it.
            std::string probe = key;
            // Keys are lower case, so the spelling has to come from a real path: the first child
            // is followed down until a file is reached. For the key "textures/base/", 14
            // characters long, a file "Textures/Base/x.tga" is cut to "Textures/Base/" and the
            // name shown is "Base".
            while (probe.back() == '/') {
                const auto inner = Children_.find(probe);
                if (inner == Children_.end() || inner->second.empty()) break;
                probe = inner->second.front();
            }
            const auto head = Heads_.find(probe);
            const std::string spelled = head != Heads_.end() ? Entries_[head->second].Path : key;
            line.Name = LastComponent(spelled.substr(0, std::min(spelled.size(), key.size())));
        } else {
            // One line stands for all spellings of a path, and the topmost entry gives its name
            // and size.
            const std::uint32_t top = Heads_.at(key);
            line.File = FileOf(top);
            line.Name = LastComponent(line.File.Path);
        }
        out.push_back(std::move(line));
    }
    // Children_ makes no promise of order, so folders are put first and names are then compared
    // without regard to case.
    std::sort(out.begin(), out.end(), [](const TGameDirEntry& a, const TGameDirEntry& b) {
        if (a.Folder != b.Folder) return a.Folder;
        return LowerCaseAscii(a.Name) < LowerCaseAscii(b.Name);
    });
    return out;
}

// The order of the candidates outranks the order of the sources. If the profile tries "x.tga"
// before "x.jpg", an "x.tga" in the base folder is chosen over an "x.jpg" in the mod.
bool TGameFileSystem::FindImage(const std::string& name, TGameFile& file) const {
    if (!Profile_) return false;
    for (const std::string& candidate : ImageCandidates(*Profile_, name))
        if (Find(candidate, file)) return true;
    return false;
}

// Works like FindImage with the profile's model names: an earlier candidate in a low source beats
// a later one in a high source.
bool TGameFileSystem::FindModel(const std::string& name, TGameFile& file) const {
    if (!Profile_) return false;
    for (const std::string& candidate : ModelCandidates(*Profile_, name))
        if (Find(candidate, file)) return true;
    return false;
}

std::vector<TGameFile> TGameFileSystem::ShaderScripts() const {
    // The engine's listing: sources from the top down, each in its own order, one line per name.
    std::vector<TGameFile> listed;
    std::unordered_set<std::string> seen;
    for (std::size_t s = Sources_.size(); s-- > 0;) {
        const TGameSource& source = Sources_[s];
        for (std::size_t i = source.FirstEntry; i < source.FirstEntry + source.EntryCount; ++i) {
            const std::string& path = Entries_[i].Path;
            // "scripts/" is 8 characters long, so the name proper starts at offset 8; another "/"
            // from there on means a subfolder, whose files are not taken.
            if (path.size() <= 8 || !SameTextAscii(path.substr(0, 8), "scripts/")) continue;
            if (path.find('/', 8) != std::string::npos || !EndsWithNoCase(path, ".shader")) continue;
            // Sources are walked from the top, so a name keeps the place of its highest copy and
            // lower copies add no second line.
            if (!seen.insert(LowerCaseAscii(path)).second) continue;
            TGameFile file;
            // Find is asked instead of taking entry i, because one archive can hold the same name
            // twice and the later entry is then the one in use.
            if (Find(path, file)) listed.push_back(std::move(file));
        }
    }
    // The engine reads no more than MAX_SHADER_FILES of the listing, from its top.
    const int max = Profile_ ? Profile_->Limits.MaxShaderFiles : 0;
    // A limit of 0 or less means no cap. The cut has to come before the reversal: with a, b, c
    // listed and a limit of 2, a and b remain and are returned as b, a. Cutting afterwards would
    // drop a, the topmost.
    if (max > 0 && listed.size() > static_cast<std::size_t>(max))
        listed.resize(static_cast<std::size_t>(max));
    std::reverse(listed.begin(), listed.end());
    return listed;
}

// Returns the whole content or, on failure, an empty buffer and a reason. A file on disk is read
// as it is now, whereas an archive entry must still match the name and size recorded at mounting.
bool TGameFileSystem::ReadFile(const TGameFile& file, std::vector<std::uint8_t>& bytes, std::string& error,
                               std::uint64_t limit) const {
    bytes.clear();
    if (file.Source >= Sources_.size()) {
        error = "\"" + file.Path + "\" belongs to no mounted source";
        return false;
    }
    const TGameSource& source = Sources_[file.Source];
    if (source.Kind != TGameSourceKind::Archive)
        return ReadDiskFile(JoinPath(source.Path, file.Path), limit, bytes, error);

    const std::string where = "\"" + file.Path + "\" in \"" + source.Path + "\"";
    if (file.Size > limit) {
        error = where + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    // Held until the function returns, since another thread's OpenArchive could otherwise discard
    // the handle in the middle of a read.
    std::lock_guard<std::mutex> lock(OpenLock_);
    zip_t* z = OpenArchive(file.Source, error);
    if (!z) return false;
    bool ok = false;
    const char* stored = zip_get_name(z, static_cast<zip_uint64_t>(file.ArchiveIndex), ZIP_FL_ENC_GUESS);
    zip_stat_t st;
    zip_stat_init(&st);
    // An index means something only in the archive it came from. After a replacement the same
    // number may belong to another entry, so name and size are compared before any data is read.
    if (!stored || ToSlashes(stored) != file.Path ||
        zip_stat_index(z, static_cast<zip_uint64_t>(file.ArchiveIndex), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || st.size != file.Size) {
        error = where + " has changed since the game was mounted";
    } else if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(file.ArchiveIndex), 0)) {
        // The buffer grows with the bytes really read, so a size the archive only claims allocates nothing.
        constexpr std::uint64_t chunk = 1u << 20;
        std::uint64_t got = 0;
        ok = true;
        while (got < file.Size) {
            // An entry of 2.5 MiB is asked for in steps of 1, 1 and 0.5 MiB. A read may return
            // less than asked, so the next step continues from got.
            const std::uint64_t want = std::min(chunk, file.Size - got);
            bytes.resize(static_cast<std::size_t>(got + want));
            const zip_int64_t n = zip_fread(f, bytes.data() + got, want);
            if (n <= 0) {
                error = where + ": " + (n < 0 ? std::string(zip_file_strerror(f)) : "the entry ends early");
                ok = false;
                break;
            }
            got += static_cast<std::uint64_t>(n);
            // Cuts off the part of the step that was not filled, which keeps the buffer's length
            // equal to got.
            bytes.resize(static_cast<std::size_t>(got));
        }
        // The checksum is tested when the stream ends, so read one byte past the stated size.
        std::uint8_t extra = 0;
        if (ok) {
            const zip_int64_t n = zip_fread(f, &extra, 1);
            // Zero is the only good answer here: a negative value is a read or checksum error, a
            // positive one means data beyond the stated size. An empty entry skips the loop above
            // but is still tested here.
            if (n != 0) {
                error = where + ": " + (n < 0 ? std::string(zip_file_strerror(f)) : "more data than stated");
                ok = false;
            }
        }
        // The error texts above were copied into error before this, as they belong to f.
        zip_fclose(f);
    } else {
        error = where + ": " + zip_strerror(z);
    }
    if (!ok) bytes.clear();
    return ok;
}

// Writes the file below toDir under its game path, creating the folders in between. written names
// the result and stays empty unless everything succeeded.
bool TGameFileSystem::Extract(const TGameFile& file, const std::string& toDir, std::string& written,
                              std::string& error) const {
    written.clear();
    // The path can come from an archive's own directory and is appended to toDir, so it is tested
    // before the target is built.
    if (file.Source >= Sources_.size() || file.Path.empty() || PK3UnsafePath(file.Path)) {
        error = "\"" + file.Path + "\" belongs to no mounted source";
        return false;
    }
    const std::string target = WithTrailingSeparator(ToSlashes(toDir)) + file.Path;
    // Archive entries are read through the archives kept open, so extracting many files of one archive reads
    // its directory once; the whole content is read (and checked) before the target is replaced.
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(file, bytes, error)) return false;
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (ec) {
        error = "cannot create the folder of \"" + target + "\": " + ec.message();
        return false;
    }
    // The writer can fail by return value or by throwing EFileError; both end as false with a
    // reason, so callers need no handler for it.
    try {
        TSafeFileWriter out(target, false); // extraction writes scratch copies
        if (!out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
            error = "cannot write \"" + target + "\"";
            return false;
        }
    } catch (const EFileError& e) {
        error = e.what();
        return false;
    }
    written = target;
    return true;
}

// Loose files are labelled by their folder alone, as "etmain", while archives and archive folders
// add their own name, as "etmain/pak0.pk3". A source number out of range gives an empty label.
std::string TGameFileSystem::SourceLabel(const TGameFile& file) const {
    if (file.Source >= Sources_.size()) return {};
    const TGameSource& source = Sources_[file.Source];
    if (source.Kind == TGameSourceKind::LooseFolder) return source.Folder;
    return source.Folder + "/" + LastComponent(source.Path);
}

} // namespace tarvel
