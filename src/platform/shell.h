#pragma once
// The desktop shell behind one interface; exactly one OS implementation is linked in.
#include <QString>
#include <QStringList>
#include <memory>

class QWindow;

namespace kelvora::platform {

class Shell {
  public:
    virtual ~Shell() = default;

    // Opening folders, files and addresses: false, with the reason in `error`, also when the
    // desktop reports that it could not open them; the desktop helper's own messages never
    // reach this process's console.
    // Shows a folder in the file manager (Explorer on Windows).
    [[nodiscard]] virtual bool open_folder(const QString& path, QString* error = nullptr) = 0;
    // Opens a local file (a printout) in the default web browser by its file address.
    [[nodiscard]] virtual bool open_in_browser(const QString& file_path,
                                               QString* error = nullptr) = 0;
    // Starts a new, independent process of this program's executable with the arguments this
    // process got (argv[1..]). The caller ends the current process afterwards.
    [[nodiscard]] virtual bool restart_self(QString* error = nullptr) = 0;
    // Keeps a top-level window above all others, or stops doing so.
    [[nodiscard]] virtual bool set_always_on_top(QWindow* window, bool on,
                                                 QString* error = nullptr) = 0;
    // Windows taskbar grouping; a no-op that succeeds where the concept does not exist.
    virtual bool set_app_user_model_id(const QString& id) = 0;
    // Hands a URI such as "ms-screenclip:" to the desktop; false where nothing handles it.
    [[nodiscard]] virtual bool open_uri(const QString& uri, QString* error = nullptr) {
        if (error) *error = QStringLiteral("nieobsługiwany adres: ") + uri;
        return false;
    }
};

// The implementation for this OS (X11/Linux or Win32), created on first use.
Shell& shell();
// Replaces what shell() returns (tests install a DummyShell); nullptr restores the native one.
void set_shell(std::unique_ptr<Shell> replacement);
[[nodiscard]] std::unique_ptr<Shell> make_native_shell();

// What a restart starts: the executable and the arguments of this process (argv[1..]).
struct LaunchCommand {
    QString program;
    QStringList arguments;
};
[[nodiscard]] LaunchCommand self_launch_command();

}  // namespace kelvora::platform
