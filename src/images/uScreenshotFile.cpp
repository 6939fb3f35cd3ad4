#include "images/uScreenshotFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "images/uImages.h"
#include "io/FileExists.h"

namespace tarvel {

namespace {

std::string ScreenshotName(std::uint32_t n) {
    return "screenshot" + std::to_string(n) + ".tga";
}

// Any entry, even a dangling link. A name that cannot be looked at counts as free: creating the file then
// fails with the reason.
bool EntryExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The whole buffer, resuming after interrupted or partial writes.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

std::array<std::uint8_t, 18> ScreenshotHeader(std::int32_t width, std::int32_t height) {
    return EncodeTGAHeader(width, height, 32, 3);
}

std::string FirstFreeScreenshotName(const std::string& folder) {
    for (std::uint32_t n = 0;; ++n) {
        const std::string name = ScreenshotName(n);
        if (!EntryExists(JoinPath(folder, name))) return name;
    }
}

bool SaveScreenshot(const std::string& folder, std::int32_t width, std::int32_t height,
                    const std::vector<std::uint8_t>& bgraPixels, std::string& fileName, std::string& error) {
    error.clear();
    int fd = -1;
    std::string path;
    // The first free name; should another program create it in between, the next one.
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        fileName = FirstFreeScreenshotName(folder);
        path = JoinPath(folder, fileName);
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::array<std::uint8_t, 18> header = ScreenshotHeader(width, height);
    bool ok =
        WriteAll(fd, header.data(), header.size()) && WriteAll(fd, bgraPixels.data(), bgraPixels.size());
    if (!ok) error = std::strerror(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) unlink(path.c_str());
    return ok;
}

} // namespace tarvel
