/*
 * Points the process at a running X server and then polls until that server accepts a connection.
 * The environment is the only link between the two steps: the first may fill in DISPLAY from the
 * state file, the second lets libxcb read it, so they must run in that order.
 */
#include "support/DisplayWait.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

namespace {

// libxcb's entry points, taken from the library Qt's platform plugin loads anyway, so that the tests need
// no X development headers.
struct TXcb {
    using TConnect = void* (*)(const char*, int*);
    using THasError = int (*)(void*);
    using TDisconnect = void (*)(void*);
    void* Library = nullptr;
    TConnect Connect = nullptr;
    THasError HasError = nullptr;
    TDisconnect Disconnect = nullptr;

    TXcb() {
        Library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!Library) return;
        Connect = reinterpret_cast<TConnect>(::dlsym(Library, "xcb_connect"));
        HasError = reinterpret_cast<THasError>(::dlsym(Library, "xcb_connection_has_error"));
        Disconnect = reinterpret_cast<TDisconnect>(::dlsym(Library, "xcb_disconnect"));
    }
    ~TXcb() {
        if (Library) ::dlclose(Library);
    }
    // A copy would hold the same handle and dlclose it a second time.
    TXcb(const TXcb&) = delete;
    TXcb& operator=(const TXcb&) = delete;
    bool Usable() const { return Connect && HasError && Disconnect; }
};

} // namespace

void UseTestRunDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* file = std::getenv("TARVEL_TEST_DISPLAY_FILE");
    if ((display && *display) || !file || !*file) return;
    std::ifstream in(file);
    const std::string key = "DISPLAY=";
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 is a prefix test: "DISPLAY=:99" yields ":99", while a bare
        // "DISPLAY=" is passed over and the search goes on.
        if (line.rfind(key, 0) != 0 || line.size() == key.size()) continue;
        ::setenv("DISPLAY", line.c_str() + key.size(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 0);
        return;
    }
}

bool WaitForDisplay(int timeoutMs) {
    const TXcb xcb;
    if (!xcb.Usable()) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        void* c = xcb.Connect(nullptr, nullptr);
        const bool ok = c && xcb.HasError(c) == 0;
        // xcb_connect always returns a connection object, an erroneous one included; it must be freed.
        if (c) xcb.Disconnect(c);
        if (ok) return true;
        // Checked after the attempt, so even a timeout of 0 tries once; the steady clock keeps
        // changes of the system time out of the wait.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace testsupport
