#include "cli/CliFormats.h"

#include <cstdio>

const std::vector<TCliFormat>& CliFormats() {
    static const std::vector<TCliFormat> formats = {
        CliFormatMD3(),
    };
    return formats;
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
