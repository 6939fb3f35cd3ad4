#include "cli/CliFormats.h"

#include <cstdio>

namespace tarvel {

namespace {
std::vector<TCliFormat>& Registry() {
    static std::vector<TCliFormat> formats;
    return formats;
}
} // namespace

bool RegisterCliFormat(const TCliFormat& format) {
    Registry().push_back(format);
    return true;
}

bool HasIdentOf(const std::vector<std::uint8_t>& head, TFileFormat format) {
    TFileFormat found{};
    return FormatOfIdent(head, found) && found == format;
}

const std::vector<TCliFormat>& CliFormats() {
    return Registry();
}

std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string Vec(float x, float y, float z) {
    return "(" + Num(static_cast<double>(x)) + ", " + Num(static_cast<double>(y)) + ", " +
           Num(static_cast<double>(z)) + ")";
}

} // namespace tarvel
