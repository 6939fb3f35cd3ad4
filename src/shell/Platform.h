// File-system and process helpers of the window: the program's folder, folder and file tests, the lock test
// of the game archive and the emptying of the work folder into the trash.
#pragma once

#include <string>

#include "io/FileExists.h" // FileExists, DirectoryExists and the case-insensitive lookup (ResolveExistingFile)

namespace tarvel {

// Folder of the running program, with a trailing "/". Needs the QCoreApplication.
std::string ExeDirOfProgram();
// File name of the running program without its folder (e.g. "tarvel").
std::string ProgramFileName();
// The user's folders for Tarvel, with a trailing "/": settings (~/.config/tarvel/) and work files
// (~/.cache/tarvel/), as the desktop's base directory rules place them. Needs the QCoreApplication.
std::string UserConfigFolder();
std::string UserCacheFolder();
// The folder with "." and ".." steps taken out, with a trailing "/".
std::string CleanFolderPath(const std::string& path);
// True when the existing folder can be written by this process (files created and removed in it).
bool IsFolderWritable(const std::string& path);

std::string IncludeTrailingPathDelimiter(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// Removes an empty folder.
bool RemoveDir(const std::string& path);

// True only when another program holds a lock on the existing file (a lock test that would block). A file
// that merely cannot be opened for writing, such as a game installed read-only, is not locked.
bool IsFileLocked(const std::string& path);

// Moves every file and subfolder of folder into the desktop's trash, without asking. True when everything was
// moved; false otherwise (nothing is thrown).
bool EmptyFolder(const std::string& folder);

} // namespace tarvel
