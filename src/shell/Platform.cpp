#include "shell/Platform.h"
#include "shell/TextConvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarvel {

std::string ExeDirOfProgram() {
    return IncludeTrailingPathDelimiter(ToUtf8(QCoreApplication::applicationDirPath()));
}

std::string ProgramFileName() {
    return ToUtf8(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

std::string UserConfigFolder() {
    // The base directory rules' config home; Tarvel's own folder below it is named in lower case, as
    // programs do there (the application name "Tarvel" stays the window's title).
    return IncludeTrailingPathDelimiter(ToUtf8(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tarvel")));
}

std::string UserCacheFolder() {
    return IncludeTrailingPathDelimiter(ToUtf8(
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tarvel")));
}

std::string CleanFolderPath(const std::string& path) {
    if (path.empty()) return path;
    return IncludeTrailingPathDelimiter(ToUtf8(QDir::cleanPath(FromUtf8(path))));
}

bool IsFolderWritable(const std::string& path) {
    // access() answers for this process's user and for a read-only file system alike.
    return !path.empty() && DirectoryExists(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path;
    return path + "/";
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    return QDir().mkpath(FromUtf8(path)) && DirectoryExists(path);
}

bool RemoveDir(const std::string& path) {
    return !path.empty() && QDir().rmdir(FromUtf8(path));
}

bool IsFileLocked(const std::string& path) {
    const std::string actual = ResolveExistingFile(path);
    if (actual.empty()) return false;
    const int fd = ::open(actual.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false; // not readable: no lock can be seen, and unreadable is not "in use"
    bool locked = false;
    // A record lock of another process (or of another open file description) on any part of the file.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0)
        locked = fl.l_type != F_UNLCK;
    else {
        fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &fl) == 0) locked = fl.l_type != F_UNLCK;
    }
    // A whole-file lock (flock) held by someone else.
    if (!locked) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            locked = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return locked;
}

bool EmptyFolder(const std::string& folder) {
    try {
        if (!DirectoryExists(folder)) return false;
        // The user's trash lives below the data folder ($XDG_DATA_HOME); when that folder is missing, Qt
        // cannot set up the trash and would put "files" and "info" into the current folder instead. Create
        // it, as the base directory rules ask, and trash nothing when that fails.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty() || !QDir().mkpath(data)) return false;
        const QDir dir(FromUtf8(folder));
        bool ok = true;
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries)
            if (!QFile::moveToTrash(e.absoluteFilePath())) ok = false;
        return ok;
    } catch (...) {
        return false;
    }
}

} // namespace tarvel
