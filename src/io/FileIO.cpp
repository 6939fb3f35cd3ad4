#include "io/FileIO.h"

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tarvel {

namespace {

std::string ErrorText(const char* what, const std::string& name, int err) {
    return std::string(what) + " \"" + name + "\". " + std::strerror(err);
}

std::size_t LastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

} // namespace

TFileReader::TFileReader(const std::string& fileName) {
    Fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd_ < 0) throw EFileError(ErrorText("Cannot open file", fileName, errno));
    struct stat st {};
    if (::fstat(Fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno ? errno : EISDIR;
        ::close(Fd_);
        Fd_ = -1;
        throw EFileError(ErrorText("Cannot open file", fileName, err));
    }
    Size_ = static_cast<std::uint64_t>(st.st_size);
}

TFileReader::~TFileReader() {
    if (Fd_ >= 0) ::close(Fd_);
}

std::int64_t TFileReader::ReadUpTo(std::uint64_t offset, void* dst, std::uint64_t n) {
    auto* p = static_cast<std::uint8_t*>(dst);
    std::uint64_t done = 0;
    while (done < n) {
        if (offset + done > static_cast<std::uint64_t>(INT64_MAX)) return -1;
        const ssize_t got =
            ::pread(Fd_, p + done, static_cast<std::size_t>(std::min<std::uint64_t>(n - done, 1u << 30)),
                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break; // the end of the file
        done += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool TFileReader::ReadAt(std::uint64_t offset, void* dst, std::uint64_t n) {
    return ReadUpTo(offset, dst, n) == static_cast<std::int64_t>(n);
}

bool TFileReader::ReadAt(std::uint64_t offset, const std::vector<TPiece>& pieces) {
    constexpr std::size_t Batch = 1024; // the system's limit of pieces per call
    std::vector<iovec> iov;
    std::size_t next = 0;
    while (next < pieces.size() || !iov.empty()) {
        while (iov.size() < Batch && next < pieces.size()) {
            if (pieces[next].Size > 0) iov.push_back({pieces[next].Data, pieces[next].Size});
            ++next;
        }
        if (iov.empty()) break;
        if (offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
        const ssize_t got =
            ::preadv(Fd_, iov.data(), static_cast<int>(iov.size()), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        offset += static_cast<std::uint64_t>(got);
        // Drop what was filled; a piece filled in part goes on from where the call stopped.
        auto done = static_cast<std::size_t>(got);
        std::size_t i = 0;
        while (i < iov.size() && done >= iov[i].iov_len)
            done -= iov[i++].iov_len;
        if (i < iov.size() && done > 0) {
            iov[i].iov_base = static_cast<std::uint8_t*>(iov[i].iov_base) + done;
            iov[i].iov_len -= done;
        }
        iov.erase(iov.begin(), iov.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}

bool ReadWholeFile(const std::string& fileName, std::vector<std::uint8_t>& out, std::string_view ident) {
    out.clear();
    TFileReader file(fileName); // throws when the file cannot be opened
    auto size = static_cast<std::size_t>(file.Size());
    if (!ident.empty()) {
        char head[16] = {};
        const std::size_t want = std::min(ident.size(), sizeof head);
        if (file.ReadUpTo(0, head, want) != static_cast<std::int64_t>(want) ||
            std::string_view(head, want) != ident.substr(0, want))
            size = std::min(size, FilePrefixSize);
    }
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    // A file that shrank while it was read gives what it still holds.
    const std::int64_t got = file.ReadUpTo(0, out.data(), out.size());
    out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return got >= 0;
}

std::string ExtractFileName(const std::string& path) {
    const auto p = LastSeparator(path);
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFilePath(const std::string& path) {
    const auto p = LastSeparator(path);
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = ExtractFileName(path);
    const auto p = name.rfind('.');
    return p == std::string::npos ? std::string() : name.substr(p);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const std::string name = ExtractFileName(path);
    const auto p = name.rfind('.');
    const std::string folder = path.substr(0, path.size() - name.size());
    return folder + (p == std::string::npos ? name : name.substr(0, p)) + ext;
}

TSafeFileWriter::TSafeFileWriter(const std::string& fileName, bool sync) : Target_(fileName), Sync_(sync) {
    std::string folder = ExtractFilePath(fileName);
    Temp_ = folder + "." + ExtractFileName(fileName) + ".XXXXXX";
    std::vector<char> tmpl(Temp_.begin(), Temp_.end());
    tmpl.push_back('\0');
    Fd_ = ::mkstemp(tmpl.data());
    if (Fd_ < 0) throw EFileError(ErrorText("Cannot create file", fileName, errno));
    Temp_.assign(tmpl.data());
    // Keep the permissions an existing target had; new files get the usual rw-r--r-- less umask.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) {
        ::fchmod(Fd_, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(Fd_, 0666 & ~mask);
    }
    Buffer_.reserve(1 << 16);
}

TSafeFileWriter::~TSafeFileWriter() {
    if (Fd_ >= 0) ::close(Fd_);
    if (!Committed_) ::unlink(Temp_.c_str());
}

bool TSafeFileWriter::Flush() {
    std::size_t done = 0;
    while (Ok_ && done < Buffer_.size()) {
        const ssize_t n = ::write(Fd_, Buffer_.data() + done, Buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Ok_ = false;
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    Buffer_.clear();
    return Ok_;
}

bool TSafeFileWriter::Write(const void* data, std::uint64_t n) {
    if (!Ok_ || Fd_ < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (Buffer_.size() + n > (1u << 16) && !Flush()) return false;
    if (n >= (1u << 16)) {
        Buffer_.assign(p, p + n);
        if (!Flush()) return false;
    } else {
        Buffer_.insert(Buffer_.end(), p, p + n);
    }
    Written_ += n;
    return true;
}

bool TSafeFileWriter::Finish() {
    if (Finished_) return Ok_;
    if (Fd_ < 0) return false;
    Finished_ = true;
    Ok_ = Flush() && (!Sync_ || ::fsync(Fd_) == 0) && Ok_;
    Ok_ = (::close(Fd_) == 0) && Ok_;
    Fd_ = -1;
    return Ok_;
}

bool TSafeFileWriter::Commit() {
    if (Committed_ || !Finish()) return false;
    Committed_ = ::rename(Temp_.c_str(), Target_.c_str()) == 0;
    return Committed_;
}

bool CommitTogether(TSafeFileWriter& first, TSafeFileWriter& second) {
    if (first.Committed_ || second.Committed_ || !first.Finish() || !second.Finish()) return false;
    // The first target's previous file: linked under a second name, or moved aside where links are not
    // possible.
    const std::string backup = first.Temp_ + ".prev";
    bool previous = false;
    bool linked = false;
    if (::link(first.Target_.c_str(), backup.c_str()) == 0) {
        previous = linked = true;
    } else if (errno != ENOENT) {
        if (::rename(first.Target_.c_str(), backup.c_str()) != 0) return false;
        previous = true;
    }
    const auto restore = [&] {
        if (previous)
            ::rename(backup.c_str(), first.Target_.c_str());
        else
            ::unlink(first.Target_.c_str());
    };
    if (::rename(first.Temp_.c_str(), first.Target_.c_str()) != 0) {
        if (linked)
            ::unlink(backup.c_str());
        else if (previous)
            ::rename(backup.c_str(), first.Target_.c_str());
        return false;
    }
    first.Committed_ = true;
    if (::rename(second.Temp_.c_str(), second.Target_.c_str()) != 0) {
        restore();
        return false;
    }
    second.Committed_ = true;
    if (previous) ::unlink(backup.c_str());
    return true;
}

bool SaveBytesTogether(const std::string& firstFile, const std::vector<std::uint8_t>& first,
                       const std::string& secondFile, const std::vector<std::uint8_t>& second) {
    TSafeFileWriter a(firstFile);
    TSafeFileWriter b(secondFile);
    if (!a.Write(first.data(), first.size()) || !b.Write(second.data(), second.size())) return false;
    return CommitTogether(a, b);
}

} // namespace tarvel
