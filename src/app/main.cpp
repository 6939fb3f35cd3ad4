// The tarvel program: its options, the application object, the run-long model objects, the main window and
// the message loop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>
#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include "shell/Platform.h"
#include "shell/QtDialogs.h"
#include "shell/SanitizerDefaults.h"
#include "shell/MainWindow.h"
#include "shell/TextConvert.h"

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

const char* const Usage =
    "Usage: tarvel [OPTION]... [FILE]...\n"
    "View and edit Quake 3 engine models: MD3, Enemy Territory player models (MDM with MDX), MDS, .map "
    "files\n"
    "and models in PK3 archives.\n"
    "\n"
    "Each FILE is opened as File > \"Load From File...\" opens it, by its extension (.md3, .mdm, .mdx, "
    ".mds,\n"
    ".map, .skin; a .pk3 shows its models to choose from). A player model is a mesh and an animation given\n"
    "together:  tarvel body.mdm anim.mdx\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             every argument after it is a file\n"
    "\n"
    "Qt's own options (-display, -platform, ...) are accepted as well.\n"
    "Batch work without a window: tarvel-cli --help\n";

// --help and --version, answered before any window system is needed. -1: go on.
int AnswerInfoOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0) break;
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::fputs("tarvel " TARVEL_VERSION "\n", stdout);
            return 0;
        }
    }
    return -1;
}

// The files of the command line (Qt has taken its own options out), as absolute paths. False for an option
// the program does not know.
bool FilesOfCommandLine(int argc, char** argv, std::vector<std::string>& files) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!optionsEnd && std::strcmp(a, "--") == 0) {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "tarvel: unknown option '%s'\nTry 'tarvel --help'.\n", a);
            return false;
        }
        files.push_back(ToUtf8(QFileInfo(QFile::decodeName(a)).absoluteFilePath()));
    }
    return true;
}

// The program's icon: the pictures in the icon theme folder beside the program's data folder (the build tree
// renders them into <build>/share/icons, an install puts them into <prefix>/share/icons), else the desktop's
// icon theme.
QIcon ProgramIcon(const std::string& exeDir) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Cleaned as text: in the build tree share/tarvel itself does not exist.
        const QString file =
            QDir::cleanPath(FromUtf8(exeDir) + QStringLiteral(TARVEL_DATA_FROM_BIN) +
                            QStringLiteral("/../icons/hicolor/%1x%1/apps/tarvel.png").arg(size));
        if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
    }
    return icon.isNull() ? QIcon::fromTheme(QStringLiteral("tarvel")) : icon;
}

} // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerInfoOptions(argc, argv); answered >= 0) return answered;

    InstallTerminationSignals();
    // Floating-point exceptions stay masked for the whole process: a division by zero or an invalid operation
    // yields an infinity or NaN.
    fedisableexcept(FE_ALL_EXCEPT);

    TQtDialogs dialogs;
    TTarvelApplication app(argc, argv, dialogs);
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvel"));

    TForm1Options options;
    if (!FilesOfCommandLine(argc, argv, options.Files)) return 2;
    options.ExeDir = ExeDirOfProgram();
    options.ProgramFileName = ProgramFileName();
    options.InstalledDataDir = options.ExeDir + TARVEL_DATA_FROM_BIN;
    QApplication::setWindowIcon(ProgramIcon(options.ExeDir));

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
    TForm1 form(objects, dialogs, options);
    if (form.HaltCode() != 0) return form.HaltCode();
    if (TQtDialogs::Ending()) {
        form.close(); // asked to end while starting: settings and work folder as on a normal close
        return 0;
    }
    form.show();
    return QApplication::exec();
}
