#include "shell/Dialogs.h"

namespace tarvel {

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto p = text.find(sep, start);
        parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

} // namespace

std::vector<TFilterEntry> ParseDialogFilter(const std::string& filter) {
    std::vector<TFilterEntry> entries;
    if (filter.empty()) return entries;
    const std::vector<std::string> parts = Split(filter, '|');
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        TFilterEntry e;
        e.Text = parts[i];
        if (i + 1 < parts.size()) {
            for (std::string& p : Split(parts[i + 1], ';'))
                if (!p.empty()) e.Patterns.push_back(p);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace tarvel
