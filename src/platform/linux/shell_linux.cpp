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

bool run_xdg_open(const QString& address, QString* error) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        set_error(error, QStringLiteral("nie znaleziono programu xdg-open"));
        return false;
    }
    if (!QProcess::startDetached(opener, {address})) {
        set_error(error, QStringLiteral("nie udało się uruchomić xdg-open"));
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
