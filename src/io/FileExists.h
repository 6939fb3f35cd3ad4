// "Does this file exist" for names written on Windows: "\" and "/" both separate folders, and when the exact
// name is missing the path is looked up again with every component compared without regard to ASCII case.
#pragma once

#include <string>
#include <vector>

namespace tarvel {

// The path with every "\" replaced by "/".
std::string ToSlashes(const std::string& path);
// The path with every "/" replaced by "\".
std::string ToBackslashes(const std::string& path);
// folder + name, with a "/" between them when folder does not already end in a separator; folder may be
// empty.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder with a trailing "/" (unless it is empty or already ends in "/" or "\").
std::string WithTrailingSeparator(const std::string& folder);

// The path of an existing entry (file or folder) for path: path itself (with "/" separators) when it exists,
// else the first entry, in name order, whose components match those of path case-insensitively; empty when
// none does.
std::string ResolveExistingPath(const std::string& path);
// As ResolveExistingPath, but only a regular file (or a link to one) counts.
std::string ResolveExistingFile(const std::string& path);
// As ResolveExistingPath, but only a folder counts.
std::string ResolveExistingFolder(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The names of the regular files in a folder (found with the case-insensitive fallback) whose names end with
// extension (compared case-insensitively, e.g. ".shader"), sorted case-insensitively; empty when the folder
// is missing.
std::vector<std::string> ListFilesWithExt(const std::string& folder, const std::string& extension);

// ASCII-only case conversion and comparison, as the game's file names need.
std::string LowerCaseAscii(std::string s);
bool SameTextAscii(const std::string& a, const std::string& b);
// Whether s ends with tail, ASCII case ignored (".pk3", ".MD3").
bool EndsWithNoCase(const std::string& s, const std::string& tail);

} // namespace tarvel
