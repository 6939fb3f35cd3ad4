#include "support/GltfValidator.h"

#include "support/TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace testsupport {

namespace {

bool ValidatorInstalled(const std::filesystem::path& script) {
    const std::filesystem::path package =
        script.parent_path() / "node_modules" / "gltf-validator" / "package.json";
    return std::filesystem::is_regular_file(script) && std::filesystem::is_regular_file(package) &&
           RunCommand("command -v node >/dev/null 2>&1") == 0;
}

// Reads the counts from the line "<file>: N errors, M warnings"; false when the output has no such line.
bool ReadSummary(const std::string& output, const std::string& file, int& errors, int& warnings) {
    std::istringstream lines(output);
    const std::string start = file + ": ";
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, start.size(), start) != 0) continue;
        const char* counts = line.c_str() + start.size();
        char rest = 0;
        if (std::sscanf(counts, "%d errors, %d warnings%c", &errors, &warnings, &rest) == 2) return true;
    }
    return false;
}

} // namespace

TGltfValidation ValidateGltf(const std::string& file) {
    TGltfValidation result;
    const std::filesystem::path script = TARVEL_GLTF_VALIDATOR;
    if (!ValidatorInstalled(script)) {
        result.Output = "gltf-validator is not installed: run scripts/setup.sh";
        return result;
    }
    const int code = RunCommand("node " + ShellQuoted(script.string()) + " " + ShellQuoted(file) + " 2>&1",
                                &result.Output);
    // 0: no error; 1: errors, or the file could not be read. Anything else: the script did not finish.
    if (code != 0 && code != 1) {
        result.Output += "\nthe validator ended with exit code " + std::to_string(code);
        return result;
    }
    result.Ran = true;
    const bool summary = ReadSummary(result.Output, file, result.Errors, result.Warnings);
    result.Valid = code == 0 && summary && result.Errors == 0;
    return result;
}

} // namespace testsupport
