#include "cli/CliCommands.h"

namespace tarvel {

namespace {
std::vector<TCliCommand>& Registry() {
    static std::vector<TCliCommand> commands;
    return commands;
}
} // namespace

bool RegisterCliCommand(const TCliCommand& command) {
    Registry().push_back(command);
    return true;
}

const std::vector<TCliCommand>& CliCommands() {
    return Registry();
}

} // namespace tarvel
