// Commands of tarvel-cli beyond info and resave (conversions, posing, ...). Each registers itself from its
// own file: static const bool registered = RegisterCliCommand({...});
#pragma once

#include <string>
#include <vector>

namespace tarvel {

struct TCliCommand {
    const char* Name;
    const char*
        Usage; // one line for --help, e.g. "map2md3 IN.map OUT.md3   convert a map's brushes to an MD3"
    // Arguments after the command name; returns the exit code (0 ok, 1 file error, 2 usage error).
    int (*Run)(const std::vector<std::string>& args);
};

bool RegisterCliCommand(const TCliCommand& command);
const std::vector<TCliCommand>& CliCommands();

} // namespace tarvel
