/*
 * Runs the model checker over a list of paths and gathers findings, warnings and a file count in
 * one report. Each path gets its own file system, with the game mounted first when one is set, so
 * that the sources from firstSource on belong to the path itself. Folders and archives go through
 * CheckSources; a lone file is read directly, after GameRootOf has worked out its root and game
 * path. A path that cannot be read becomes a finding, and the loop goes on with the next one.
 */
#include "check/uCheckFiles.h"

#include <filesystem>
#include <system_error>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "resources/uGameFileSystem.h"

namespace tarvel {

namespace fs = std::filesystem;

namespace {

bool IsArchiveName(const std::string& path) {
    return EndsWithNoCase(path, ".pk3") || EndsWithNoCase(path, ".zip");
}

// The folder a lone file's game paths start from: the one above the last "models", "scripts", "textures",
// "maps", "gfx" or "sound" folder of its path; empty when there is none.
std::string GameRootOf(const std::string& file, std::string& gamePath) {
    const std::string path = ToSlashes(file);
    static const char* const tops[] = {"models", "scripts", "textures", "maps", "gfx", "sound"};
    std::size_t best = std::string::npos;
    // The last component is the file name and is not compared: the loop stops when no slash
    // follows. A later match replaces an earlier one, so "/g/models/a/textures/b.md3" gives the
    // root "/g/models/a" and the game path "textures/b.md3".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::size_t next = path.find('/', slash + 1);
        if (next == std::string::npos) break;
        const std::string component = LowerCaseAscii(path.substr(slash + 1, next - slash - 1));
        for (const char* top : tops)
            if (component == top) best = slash;
    }
    // A relative path that starts with such a folder has the current folder as its root.
    const std::size_t first = path.find('/');
    // The loop above skips whatever stands before the first slash, so "models/a.md3" is caught
    // here. For an absolute path that first component is empty and matches nothing.
    if (best == std::string::npos && first != std::string::npos) {
        const std::string component = LowerCaseAscii(path.substr(0, first));
        for (const char* top : tops)
            if (component == top) {
                gamePath = path;
                return ".";
            }
    }
    if (best == std::string::npos) {
        gamePath = fs::path(path).filename().string();
        return {};
    }
    gamePath = path.substr(best + 1);
    // A match right below "/" has best at 0, where the cut would give an empty string, and
    // CheckPaths takes that as no root.
    return best == 0 ? std::string("/") : path.substr(0, best);
}

// A finding about a whole file (one the checker never saw).
void FileFinding(TCheckReport& report, const TEngineProfile& profile, const char* rule,
                 const std::string& file, const std::string& entry, const std::string& message) {
    // The rule id must be in the rule table: CheckRule aborts the program on an unknown one. The
    // severity comes from the profile, so the same problem can weigh differently per engine.
    TFinding f;
    f.Rule = rule;
    f.Severity = RuleSeverity(CheckRule(rule), profile);
    f.File = file;
    f.Entry = entry;
    f.Message = message;
    report.Findings.push_back(std::move(f));
}

void Tell(const TCheckRun& run, const std::string& text) {
    if (run.Progress) run.Progress(text);
}

// Checks every file of a known kind that the sources from firstSource on hold.
void CheckSources(const std::string& path, const TGameFileSystem& files, std::size_t firstSource,
                  const TCheckRun& run, TCheckReport& report) {
    std::vector<TGameFile> list;
    // Sources below firstSource are the game's own: the checker can still look references up in
    // them, but their files are not checked.
    files.ForEachFile([&](const TGameFile& f) {
        if (f.Source >= firstSource && CheckKindOf(f.Path) != TCheckKind::None) list.push_back(f);
    });
    Tell(run, "checking " + path + ": " + std::to_string(list.size()) + " files");
    TModelChecker checker(*run.Profile, &files);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const TGameFile& f = list[i];
        const TGameSource& source = files.Sources()[f.Source];
        TCheckWhere where;
        if (source.Kind == TGameSourceKind::Archive) {
            where.File = source.Path;
            where.Entry = f.Path;
        } else {
            where.File = source.Path + "/" + f.Path;
        }
        where.GamePath = f.Path;
        std::string error;
        bytes.clear();
        // The listed size is tested first so that a huge file is not read at all, and ReadFile
        // gets the same limit. A file of exactly MaxFileBytes is still read.
        if (f.Size > TModelChecker::MaxFileBytes)
            FileFinding(report, *run.Profile, "reader.refused", where.File, where.Entry,
                        TModelChecker::TooLargeText());
        else if (!files.ReadFile(f, bytes, error, TModelChecker::MaxFileBytes))
            FileFinding(report, *run.Profile, "reader.refused", where.File, where.Entry,
                        "the file could not be read: " + error);
        else
            checker.CheckBytes(where, bytes, report.Findings);
        // Files refused above are counted too, so the total matches the number announced at the
        // start.
        ++report.FilesChecked;
        // Told after each 500 files but not at the end: 1200 files report at 500 and 1000, and
        // 1000 files only at 500.
        if ((i + 1) % 500 == 0 && i + 1 < list.size())
            Tell(run,
                 "checking " + path + ": " + std::to_string(i + 1) + " of " + std::to_string(list.size()));
    }
    // Drop the memory of the largest file before the next path.
    std::vector<std::uint8_t>().swap(bytes);
}

} // namespace

TCheckCounts CountFindings(const std::vector<TFinding>& findings) {
    TCheckCounts c;
    // A finding of severity None enters no count, so the three sums can be less than the number of
    // findings.
    for (const TFinding& f : findings) {
        if (f.Severity == TCheckSeverity::Error) ++c.Errors;
        if (f.Severity == TCheckSeverity::Warning) ++c.Warnings;
        if (f.Severity == TCheckSeverity::Info) ++c.Infos;
    }
    return c;
}

void CheckPaths(const std::vector<std::string>& paths, const TCheckRun& run, TCheckReport& report) {
    const TEngineProfile& profile = *run.Profile;
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        // A status query that fails for another reason than absence is also reported as
        // file.missing.
        if (ec || !fs::exists(status)) {
            FileFinding(report, profile, "file.missing", path, {}, "no such file or folder");
            continue;
        }
        TGameFileSystem files;
        std::vector<std::string> warnings;
        bool mounted = false;
        if (!run.GameDir.empty()) {
            // Must come before the path's own sources are added, as their position after the
            // game's is what tells them apart. If the mount fails, the path is checked against its
            // own files alone.
            mounted = files.Mount(run.GameDir, profile, run.Mod, warnings);
            if (!mounted) report.Warnings.push_back("the game could not be read: " + warnings.back());
        }
        const std::size_t firstSource = files.Sources().size();
        const bool folder = fs::is_directory(status);
        if (folder || IsArchiveName(path)) {
            std::vector<std::string> sourceWarnings;
            const bool ok = mounted ? files.AddOverlay(path, sourceWarnings)
                                    : files.MountSource(path, profile, sourceWarnings);
            // An archive that added no source is refused even when the call succeeded; a folder
            // may add none and is still walked.
            if (!ok || (!folder && files.Sources().size() == firstSource)) {
                FileFinding(report, profile, "reader.refused", path, {},
                            "not a readable archive" +
                                (sourceWarnings.empty() ? std::string() : ": " + sourceWarnings.back()));
                continue;
            }
            // A folder's archives that cannot be read are findings of their own.
            for (const std::string& w : sourceWarnings)
                report.Warnings.push_back(w);
            CheckSources(path, files, firstSource, run, report);
            continue;
        }
        // A lone file.
        std::string gamePath;
        const std::string root = GameRootOf(path, gamePath);
        bool withFiles = mounted;
        // The file system's root is never walked: a file right below it looks nowhere else.
        if (!root.empty() && root != "/") {
            std::vector<std::string> rootWarnings;
            // With a game mounted, lookups stay on even if the overlay fails; without one they
            // depend on this mount. The rootWarnings are not passed on to the report, since the
            // user asked only about the file.
            withFiles = mounted ? files.AddOverlay(root, rootWarnings) || mounted
                                : files.MountSource(root, profile, rootWarnings);
        }
        TCheckWhere where{path, {}, gamePath};
        // The kind is judged from the game path, not from the contents. An unknown kind gives a
        // warning instead of a finding and does not count as checked.
        if (CheckKindOf(gamePath) == TCheckKind::None) {
            report.Warnings.push_back(path + ": not a model, skin or shader script; not checked");
            continue;
        }
        std::vector<std::uint8_t> bytes;
        const std::uintmax_t size = fs::file_size(path, ec);
        // When the size cannot be had, this test is skipped and the read below decides.
        if (!ec && size > TModelChecker::MaxFileBytes) {
            FileFinding(report, profile, "reader.refused", path, {}, TModelChecker::TooLargeText());
            continue;
        }
        // ReadWholeFile can fail by returning false or by throwing; both end as reader.refused so
        // that the remaining paths are still checked.
        try {
            if (!ReadWholeFile(path, bytes)) {
                FileFinding(report, profile, "reader.refused", path, {}, "the file could not be read");
                continue;
            }
        } catch (const EFileError& e) {
            FileFinding(report, profile, "reader.refused", path, {}, e.what());
            continue;
        }
        // A null file system leaves the checker without files to look references up in: there is
        // no game, and no usable root for the file.
        TModelChecker checker(profile, withFiles ? &files : nullptr);
        checker.CheckBytes(where, bytes, report.Findings);
        ++report.FilesChecked;
    }
}

} // namespace tarvel
