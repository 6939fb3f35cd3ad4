// The tarvel program: the application object, the run-long model objects, the main window and the message
// loop.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include "shell/Platform.h"
#include "shell/QtDialogs.h"
#include "shell/SanitizerDefaults.h"
#include "shell/MainWindow.h"

using namespace tarvel;

namespace {

// An error that escapes an event handler reaches the standard error box instead of ending the program.
class TTarvelApplication : public QApplication {
  public:
    TTarvelApplication(int& argc, char** argv, TDialogs& dialogs)
        : QApplication(argc, argv), Dialogs_(dialogs) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            Dialogs_.ShowError(e.what());
        } catch (...) {
            Dialogs_.ShowError("Unknown error");
        }
        return false;
    }

  private:
    TDialogs& Dialogs_;
};

// SIGTERM and SIGINT end the program as closing the window does (settings saved, work folder cleaned); an
// open dialog or message box is dismissed first. The signal only writes to a pipe; the message loop does the
// rest.
int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(SignalPipe[1], &c, 1);
    errno = saved;
}

void InstallTerminationSignals() {
    if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void EndOnRequest() {
    TQtDialogs::SetEnding();
    // Modal dialogs first (each one returns from its own loop), then the main window.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, [] { EndOnRequest(); });
        return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->close();
    QApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    InstallTerminationSignals();
    // Floating-point exceptions stay masked for the whole process: a division by zero or an invalid operation
    // yields an infinity or NaN.
    fedisableexcept(FE_ALL_EXCEPT);

    TQtDialogs dialogs;
    TTarvelApplication app(argc, argv, dialogs);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));

    QSocketNotifier* signalNotifier = nullptr;
    if (SignalPipe[0] >= 0) {
        signalNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, [] {
            char buf[16];
            while (::read(SignalPipe[0], buf, sizeof(buf)) > 0) {
            }
            EndOnRequest();
        });
    }

    TRunLongObjects objects;
    TForm1Options options;
    options.ExeDir = ExeDirOfProgram();
    options.ProgramFileName = ProgramFileName();
    TForm1 form(objects, dialogs, options);
    if (form.HaltCode() != 0) return form.HaltCode();
    if (TQtDialogs::Ending()) {
        form.close(); // asked to end while starting: settings and work folder as on a normal close
        return 0;
    }
    form.show();
    return QApplication::exec();
}
