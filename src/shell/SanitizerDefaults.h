// Sanitizer builds only: reports that come from the desktop's system libraries, not from this program.
// Include this header in exactly one file of a program (the one with main).
//  - libxkbcommon-x11 (the keyboard map Qt's X11 connection loads) reads a string with strndup beyond
//    its end, which the strict string checks of the test runs flag;
//  - libdbus keeps a buffer to the end of the process;
//  - Mesa's llvmpipe makes the UBSan runtime allocate a few bytes on its first draw that are never freed.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_suppressions();
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libubsan.so\n";
}
#endif
