// Commands of tarvel-cli beyond info and resave (conversions, posing, ...). One file per command.
#pragma once

#include <string>
#include <vector>

struct TCliCommand {
    const char* Name;
    const char* Usage; // one line for --help
    int (*Run)(const std::vector<std::string>& args);
};

const std::vector<TCliCommand>& CliCommands();
