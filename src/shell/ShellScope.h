// Small helpers shared by the files of the main window.
#pragma once

#include <QApplication>

#include <utility>

namespace tarvel {

// Runs a function when the scope ends, also when an error leaves it.
template <typename F> class TFinally {
  public:
    explicit TFinally(F f) : F_(std::move(f)) {}
    ~TFinally() {
        try {
            F_();
        } catch (...) {
            // The error that left the scope is the one to report.
        }
    }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

  private:
    F F_;
};

// The hourglass cursor from Start until the object ends (or End is called).
class TBusyCursor {
  public:
    TBusyCursor() = default;
    ~TBusyCursor() { End(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
    void Start() {
        if (Active_) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Active_ = true;
    }
    void End() {
        if (!Active_) return;
        QApplication::restoreOverrideCursor();
        Active_ = false;
    }

  private:
    bool Active_ = false;
};

} // namespace tarvel
