// The render tests need a display (run under xvfb-run) and a QGuiApplication for their windows.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "support/DisplayWait.h"

#if defined(__SANITIZE_ADDRESS__)
// Reports that come from system libraries, not from Tarvel:
// - libxkbcommon-x11 (called by Qt's xcb platform while the application starts) hands strndup a buffer
// without a
//   terminating zero, which strict_string_checks reports as an overflow;
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}
// - Mesa's llvmpipe, on its first draw, makes the UBSan runtime allocate 112 bytes that are never freed (two
//   blocks allocated inside libubsan itself; a plain Qt window drawing one triangle shows the same). Only
//   leaks whose allocation runs through libubsan are ignored.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libubsan.so\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no window system.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    testsupport::WaitForDisplay();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
