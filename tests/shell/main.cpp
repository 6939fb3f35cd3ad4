// The shell tests: one program; each test drives a real main window through scripted dialogs. Needs an X
// server (DISPLAY, or the test run's virtual X server: support/DisplayWait.h).
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/SanitizerDefaults.h"
#include "support/DisplayWait.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The work folder is emptied into the desktop trash: give this run a trash of its own.
    std::string data = (std::filesystem::temp_directory_path() / "tarvel-shell-tests-XXXXXX").string();
    const bool ownData = ::mkdtemp(data.data()) != nullptr;
    if (ownData) ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    testsupport::UseTestRunDisplay();
    testsupport::WaitForDisplay();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    const int rc = RUN_ALL_TESTS();
    if (ownData) {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    return rc;
}
