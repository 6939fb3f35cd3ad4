// The render tests need a display (DISPLAY, or the test run's virtual X server: support/DisplayWait.h) and a
// QGuiApplication for their windows.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "shell/SanitizerDefaults.h"
#include "support/DisplayWait.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    testsupport::UseTestRunDisplay();
    testsupport::WaitForDisplay();
#if defined(__SANITIZE_ADDRESS__)
    // Every test here draws: Mesa's llvmpipe leaves a few bytes of the sanitizer runtime allocated from its
    // generated code, which no suppression can name reliably (the runtime's frames are reported under either
    // sanitizer library). As in the shell tests that draw, leaks are not checked in this program; the core
    // tests check the code that does not draw.
    __lsan_disable();
#endif
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
