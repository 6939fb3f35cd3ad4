/*
 * Lists, finds and extracts the entries of a ZIP archive through libzip, opened read-only.
 * OpenArchive must succeed before the searches and extractions, which otherwise throw. Listing,
 * lookup and extraction by mask all take their entries from ItemAt, so folder entries and paths
 * that would leave the target folder are dropped in one place. FindFirst and FindNext share the
 * mask and the position Next_, so one search runs at a time per object. Extraction streams each
 * entry into a temporary file that replaces the target once complete.
 */
#include "resources/uPK3Archive.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "io/FileExists.h"

namespace tarvel {

namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*" and "?" wildcards, ASCII case ignored; greedy with one backtrack point, so linear in practice.
bool WildMatch(const std::string& pattern, const std::string& text) {
    // star is the last "*" seen and mark the text position it currently reaches. On a mismatch the
    // "*" swallows one more character and matching resumes behind it: "*.pk3" on "a.b.pk3" first
    // tries the "." at 1, fails at "b", and then succeeds from the "." at 3.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void SplitFolder(const std::string& slashed, std::string& folder, std::string& file) {
    const auto pos = slashed.rfind('/');
    if (pos == std::string::npos) {
        folder.clear();
        file = slashed;
    } else {
        folder = slashed.substr(0, pos + 1);
        file = slashed.substr(pos + 1);
    }
}

std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

// Writes data to a temporary file beside target and renames it over target when everything was written.
class TTempFile {
  public:
    explicit TTempFile(const std::string& target) : Target_(target) {
        // The temporary file shares the target's folder, so the rename stays within one file
        // system and replaces the target in one step.
        std::string tmpl = ExtractFilePath(target) + ".pk3x.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        Fd_ = ::mkstemp(buf.data());
        if (Fd_ >= 0) {
            Temp_.assign(buf.data());
            // mkstemp creates the file with mode 0600; the extracted file should get the usual
            // permissions instead, for example 0644 under a umask of 022.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(Fd_, 0666 & ~mask);
        } else {
            Error_ = std::strerror(errno);
        }
    }
    ~TTempFile() {
        if (Fd_ >= 0) {
            ::close(Fd_);
            ::unlink(Temp_.c_str());
        }
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    bool Ok() const { return Fd_ >= 0; }
    const std::string& Error() const { return Error_; }
    bool Write(const char* p, std::size_t n) {
        while (n > 0) {
            // write may take fewer bytes than asked or be interrupted by a signal, so the loop
            // goes on with what is left.
            const ssize_t w = ::write(Fd_, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                Error_ = std::strerror(errno);
                return false;
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool Commit() {
        const int fd = Fd_;
        // Cleared first, so that the destructor neither closes the descriptor again nor unlinks
        // the path after the rename. From here on, Commit itself removes the temporary file on
        // failure. A failed close also prevents the rename, since it can report a late write
        // error.
        Fd_ = -1;
        if (::close(fd) != 0 || ::rename(Temp_.c_str(), Target_.c_str()) != 0) {
            Error_ = std::strerror(errno);
            ::unlink(Temp_.c_str());
            return false;
        }
        return true;
    }

  private:
    std::string Target_;
    std::string Temp_;
    std::string Error_;
    int Fd_ = -1;
};

} // namespace

bool PK3UnsafePath(const std::string& entryPath) {
    const std::string s = ToSlashes(entryPath);
    if (s.empty()) return false;
    if (s[0] == '/') return true;
    if (s.size() >= 2 && s[1] == ':') return true; // drive letter
    std::size_t start = 0;
    while (start <= s.size()) {
        auto end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        // Compares whole components: "a/../b" is refused, while "a..b/c" passes.
        if (s.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

bool PK3MaskMatches(const std::string& mask, const std::string& entryPath) {
    std::string maskFolder, maskFile, folder, file;
    SplitFolder(ToSlashes(mask), maskFolder, maskFile);
    SplitFolder(ToSlashes(entryPath), folder, file);
    if (file.empty()) return false; // a folder entry
    if (!WildMatch(maskFile, file)) return false;
    return maskFolder.empty() || WildMatch(maskFolder, folder);
}

TPK3Archive::~TPK3Archive() {
    CloseArchive();
}

void TPK3Archive::OpenArchive() {
    // The previous archive is closed before the new one is tried, so a failed open leaves the
    // object closed.
    CloseArchive();
    const std::string real = ResolveExistingFile(FileName);
    if (real.empty())
        throw EArchiveError("Cannot open archive \"" + FileName + "\": the file does not exist");
    int code = 0;
    zip_t* z = zip_open(real.c_str(), ZIP_RDONLY, &code);
    if (!z) throw EArchiveError("Cannot open archive \"" + FileName + "\": " + ZipErrorText(code));
    const zip_int64_t n = zip_get_num_entries(z, 0);
    Zip_ = z;
    // Extraction errors use this copy, which still names the opened archive if FileName is changed
    // later.
    OpenName_ = FileName;
    Count_ = n < 0 ? 0 : n;
    Next_ = 0;
    // An empty mask matches no file, so FindNext without a FindFirst finds nothing.
    Mask_.clear();
}

void TPK3Archive::CloseArchive() {
    // zip_discard frees the handle without writing anything back.
    if (Zip_) zip_discard(Zip_);
    Zip_ = nullptr;
    Count_ = 0;
    Next_ = 0;
    // The map holds entry indexes of this one archive, which would point at the wrong entries in
    // the next.
    ByPath_.clear();
    ByPathBuilt_ = false;
}

void TPK3Archive::RequireOpen() const {
    if (!Zip_) throw EArchiveError("The archive \"" + FileName + "\" is not open");
}

bool TPK3Archive::ItemAt(std::int64_t index, TPK3Item& item, const std::string* mask) const {
    const char* raw = zip_get_name(Zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    if (!raw) return false;
    const std::string path = ToSlashes(raw);
    if (path.empty() || path.back() == '/' || PK3UnsafePath(path)) return false;
    if (mask && !PK3MaskMatches(*mask, path)) return false;
    SplitFolder(path, item.StoredPath, item.FileName);
    zip_stat_t st;
    zip_stat_init(&st);
    // A size the archive does not state is reported as 0, so 0 does not prove that an entry is
    // empty.
    item.Size =
        (zip_stat_index(Zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            ? st.size
            : 0;
    item.Index = index;
    return true;
}

bool TPK3Archive::Scan(TPK3Item& item) {
    for (; Next_ < Count_; ++Next_) {
        TPK3Item candidate;
        if (!ItemAt(Next_, candidate, &Mask_)) continue;
        // Steps past the hit before returning, as the loop's own increment is not reached;
        // otherwise FindNext would return the same entry again.
        ++Next_;
        item = candidate;
        return true;
    }
    return false;
}

bool TPK3Archive::FindFirst(const std::string& mask, TPK3Item& item) {
    RequireOpen();
    Mask_ = mask;
    Next_ = 0;
    return Scan(item);
}

bool TPK3Archive::FindNext(TPK3Item& item) {
    RequireOpen();
    return Scan(item);
}

bool TPK3Archive::FindEntry(const std::string& path, TPK3Item& item) {
    RequireOpen();
    if (!ByPathBuilt_) {
        ByPath_.reserve(static_cast<std::size_t>(Count_));
        for (std::int64_t i = 0; i < Count_; ++i) {
            TPK3Item it;
            // emplace keeps the index already there, so of several entries with the same path,
            // ASCII case ignored, the first stored one is found. The map is built at the first
            // lookup and serves until the archive is closed.
            if (ItemAt(i, it)) ByPath_.emplace(LowerCaseAscii(it.FullPath()), i);
        }
        ByPathBuilt_ = true;
    }
    const auto found = ByPath_.find(LowerCaseAscii(ToSlashes(path)));
    return found != ByPath_.end() && ItemAt(found->second, item);
}

std::vector<TPK3Item> TPK3Archive::Entries() {
    RequireOpen();
    std::vector<TPK3Item> out;
    for (std::int64_t i = 0; i < Count_; ++i) {
        TPK3Item it;
        if (ItemAt(i, it)) out.push_back(it);
    }
    return out;
}

bool TPK3Archive::ExtractOne(const TPK3Item& item, std::string& error) {
    const std::string base = WithTrailingSeparator(ToSlashes(BaseDir));
    const std::string target = base + item.FullPath();
    std::error_code ec;
    std::filesystem::create_directories(base + item.StoredPath, ec);
    if (ec) {
        error = "cannot create folder \"" + base + item.StoredPath + "\": " + ec.message();
        return false;
    }
    zip_file_t* f = zip_fopen_index(Zip_, static_cast<zip_uint64_t>(item.Index), 0);
    if (!f) {
        error = zip_strerror(Zip_);
        return false;
    }
    // Created after the entry was opened, so an entry that cannot be opened leaves no temporary
    // file. On a later failure the destructor removes it and an existing target keeps its old
    // content.
    TTempFile out(target);
    bool ok = out.Ok();
    if (!ok) error = "cannot create \"" + target + "\": " + out.Error();
    std::vector<char> buf(1 << 16);
    while (ok) {
        // Reading goes on until 0 is returned, because libzip reports a checksum mismatch at the
        // end of the data; stopping at the stated size could miss it.
        const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) {
            error = zip_file_strerror(f);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (!out.Write(buf.data(), static_cast<std::size_t>(n))) {
            error = "cannot write \"" + target + "\": " + out.Error();
            ok = false;
        }
    }
    zip_fclose(f);
    if (ok && !out.Commit()) {
        error = "cannot write \"" + target + "\": " + out.Error();
        ok = false;
    }
    return ok;
}

int TPK3Archive::ExtractFiles(const std::string& mask) {
    RequireOpen();
    int written = 0;
    std::string errors;
    // A failure does not stop the rest: the remaining matches are still extracted, and then the
    // first error is thrown in place of the count. Of two entries with the same path, the later
    // one overwrites the earlier on disk, and both are counted.
    for (std::int64_t i = 0; i < Count_; ++i) {
        TPK3Item item;
        if (!ItemAt(i, item, &mask)) continue;
        std::string error;
        if (ExtractOne(item, error)) {
            ++written;
        } else if (errors.empty()) {
            errors =
                "Cannot extract \"" + item.FullPath() + "\" from archive \"" + OpenName_ + "\": " + error;
        }
    }
    if (!errors.empty()) throw EArchiveError(errors);
    return written;
}

void TPK3Archive::ExtractItem(const TPK3Item& item) {
    // The item is read by its Index, so it must come from the archive that is open now.
    RequireOpen();
    std::string error;
    if (!ExtractOne(item, error))
        throw EArchiveError("Cannot extract \"" + item.FullPath() + "\" from archive \"" + OpenName_ +
                            "\": " + error);
}

} // namespace tarvel
