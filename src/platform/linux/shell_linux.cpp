#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

#include "platform/shell.h"

namespace kelvora::platform {

namespace {

void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

// How long the UI waits for xdg-open to report. It hands the address to the desktop and ends
// at once; one still running past this (a desktop without a handler of its own may run the
// viewer in the foreground) is left to run and counts as a success.
constexpr int XDG_OPEN_WAIT_MS = 2000;

// xdg-open's documented exit codes, in the user's words.
QString xdg_open_failure(int code) {
    switch (code) {
        case 1:
            return QStringLiteral("xdg-open nie przyjął polecenia (kod 1)");
        case 2:
            return QStringLiteral("xdg-open nie znalazł pliku lub folderu (kod 2)");
        case 3:
            return QStringLiteral("brak programu, który otworzy ten adres (xdg-open, kod 3)");
        case 4:
            return QStringLiteral("program pulpitu nie otworzył adresu (xdg-open, kod 4)");
        default:
            return QStringLiteral("xdg-open zakończył się kodem %1").arg(code);
    }
}

bool run_xdg_open(const QString& address, QString* error) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        set_error(error, QStringLiteral("nie znaleziono programu xdg-open"));
        return false;
    }
    // The helper's own (English) messages stay out of this process's console, which the log
    // panel mirrors; the exit code says what went wrong. No pipes: a viewer started by the
    // helper keeps them and could be killed by writing to one once this side is gone.
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(opener, {address});
    if (!process->waitForStarted(XDG_OPEN_WAIT_MS)) {
        delete process;
        set_error(error, QStringLiteral("nie udało się uruchomić xdg-open"));
        return false;
    }
    if (!process->waitForFinished(XDG_OPEN_WAIT_MS)) {
        // Still running: it lives on and is reaped when it ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const int code = process->exitCode();
    delete process;
    if (crashed) {
        set_error(error, QStringLiteral("xdg-open przerwał pracę"));
        return false;
    }
    if (code != 0) {
        set_error(error, xdg_open_failure(code));
        return false;
    }
    return true;
}

// xdg-open gets a file:// address, so no path can be taken for one of its options.
bool xdg_open(const QString& path, QString* error) {
    return run_xdg_open(
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded),
        error);
}

class LinuxShell : public Shell {
  public:
    bool open_folder(const QString& path, QString* error) override {
        if (!QFileInfo(path).isDir()) {
            set_error(error, QStringLiteral("folder nie istnieje: ") + path);
            return false;
        }
        return xdg_open(path, error);
    }

    bool open_in_browser(const QString& file_path, QString* error) override {
        if (!QFileInfo(file_path).isFile()) {
            set_error(error, QStringLiteral("plik nie istnieje: ") + file_path);
            return false;
        }
        return xdg_open(file_path, error);
    }

    bool restart_self(QString* error) override {
        const LaunchCommand command = self_launch_command();
        if (command.program.isEmpty()) {
            set_error(error, QStringLiteral("nie można ustalić pliku programu"));
            return false;
        }
        if (!QProcess::startDetached(command.program, command.arguments)) {
            set_error(error, QStringLiteral("nie można uruchomić: ") + command.program);
            return false;
        }
        return true;
    }

    bool set_always_on_top(QWindow* window, bool on, QString* error) override {
        if (!window) {
            set_error(error, QStringLiteral("brak okna"));
            return false;
        }
        // The xcb plugin turns the flag into _NET_WM_STATE_ABOVE, also on a mapped window.
        window->setFlag(Qt::WindowStaysOnTopHint, on);
        return true;
    }

    bool set_app_user_model_id(const QString&) override { return true; }

    bool open_uri(const QString& uri, QString* error) override {
        const QUrl url(uri, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty()) {
            set_error(error, QStringLiteral("nieprawidłowy adres: ") + uri);
            return false;
        }
        return run_xdg_open(url.toString(QUrl::FullyEncoded), error);
    }
};

}  // namespace

LaunchCommand self_launch_command() {
    LaunchCommand command;
    // /proc keeps argv as the process got it, before Qt takes out its own options.
    command.program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QByteArray raw = cmdline.readAll();
        const QList<QByteArray> parts = raw.split('\0');
        // The last part is the empty text after the final terminator.
        for (qsizetype i = 1; i + 1 < parts.size(); ++i)
            command.arguments << QString::fromLocal8Bit(parts[i]);
    }
    return command;
}

std::unique_ptr<Shell> make_native_shell() { return std::make_unique<LinuxShell>(); }

}  // namespace kelvora::platform
