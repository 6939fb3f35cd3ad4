#include "io/FileExists.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace tarvel {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StatKind(const std::string& path, bool& isFile, bool& isDir) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    isFile = S_ISREG(st.st_mode);
    isDir = S_ISDIR(st.st_mode);
    return true;
}

bool Exists(const std::string& path) {
    bool f = false, d = false;
    return StatKind(path, f, d);
}

// Entries of a folder, sorted by name so that the choice among several case variants is stable.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SplitComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    parts.push_back(cur);
    return parts;
}

// Walks the components of a "/"-separated path, taking at each level the exact name when present and
// otherwise the first case-insensitive match. want: 0 any, 1 file, 2 folder (checked on the last component
// only).
std::string Resolve(const std::string& rawPath, int want) {
    if (rawPath.empty()) return {};
    const std::string path = ToSlashes(rawPath);
    auto kindOk = [want](const std::string& p) {
        bool f = false, d = false;
        if (!StatKind(p, f, d)) return false;
        return want == 0 || (want == 1 && f) || (want == 2 && d);
    };
    if (kindOk(path)) return path;

    const std::vector<std::string> parts = SplitComponents(path);
    std::string cur;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (i == 0 && part.empty()) {
            cur.assign(1, '/'); // absolute path
            continue;
        }
        if (part.empty()) {
            if (last) break; // trailing separator
            continue;        // doubled separator
        }
        const std::string prefix = cur.empty() ? std::string() : (cur.back() == '/' ? cur : cur + "/");
        if (part == "." || part == ".." || (last ? kindOk(prefix + part) : Exists(prefix + part))) {
            cur = prefix + part;
            continue;
        }
        std::string match;
        for (const std::string& n : FolderNames(prefix.empty() ? std::string(".") : prefix))
            if (SameTextAscii(n, part)) {
                // Among several variants prefer one of the wanted kind on the last component.
                if (!last || kindOk(prefix + n)) {
                    match = n;
                    break;
                }
                if (match.empty()) match = n;
            }
        if (match.empty()) return {};
        cur = prefix + match;
    }
    if (path.back() == '/' && !cur.empty() && cur.back() != '/') cur += '/';
    return kindOk(cur) ? cur : std::string();
}

} // namespace

std::string ToSlashes(const std::string& path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string ToBackslashes(const std::string& path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string WithTrailingSeparator(const std::string& folder) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
    return folder + "/";
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return WithTrailingSeparator(folder) + name;
}

std::string ResolveExistingPath(const std::string& path) {
    return Resolve(path, 0);
}
std::string ResolveExistingFile(const std::string& path) {
    return Resolve(path, 1);
}
std::string ResolveExistingFolder(const std::string& path) {
    return Resolve(path, 2);
}

bool FileExists(const std::string& path) {
    return !ResolveExistingFile(path).empty();
}
bool DirectoryExists(const std::string& path) {
    return !ResolveExistingFolder(path).empty();
}

std::vector<std::string> ListFilesWithExt(const std::string& folder, const std::string& extension) {
    std::vector<std::string> out;
    const std::string real = ResolveExistingFolder(folder);
    if (real.empty()) return out;
    const std::string prefix = WithTrailingSeparator(real);
    const std::string ext = LowerCaseAscii(extension);
    for (const std::string& n : FolderNames(real)) {
        if (n.size() < ext.size() || LowerCaseAscii(n.substr(n.size() - ext.size())) != ext) continue;
        bool f = false, d = false;
        if (StatKind(prefix + n, f, d) && f) out.push_back(n);
    }
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return LowerCaseAscii(a) < LowerCaseAscii(b);
    });
    return out;
}

std::string LowerCaseAscii(std::string s) {
    for (char& c : s)
        c = LowerAscii(c);
    return s;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && SameTextAscii(s.substr(s.size() - tail.size()), tail);
}

} // namespace tarvel
