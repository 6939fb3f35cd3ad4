// The render tests need a display (DISPLAY, or the test run's virtual X server: support/DisplayWait.h) and a
// QGuiApplication for their windows.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "shell/SanitizerDefaults.h"
#include "support/DisplayWait.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    testsupport::UseTestRunDisplay();
    testsupport::WaitForDisplay();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
