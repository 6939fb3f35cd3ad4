// Checks of the reasons the readers give for a refused file (LoadError() and the like): one line, no period
// at the end, naming what failed.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Success when reason is a one-line reason as the readers promise it (not empty, no line break, no period at
// the end) and contains part.
inline ::testing::AssertionResult IsLoadReason(const std::string& reason, const std::string& part = {}) {
    if (reason.empty()) return ::testing::AssertionFailure() << "no reason given";
    if (reason.find_first_of("\r\n") != std::string::npos)
        return ::testing::AssertionFailure() << "more than one line: " << reason;
    if (reason.back() == '.') return ::testing::AssertionFailure() << "ends with a period: " << reason;
    if (reason.find(part) == std::string::npos)
        return ::testing::AssertionFailure() << '"' << reason << "\" does not name \"" << part << '"';
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
