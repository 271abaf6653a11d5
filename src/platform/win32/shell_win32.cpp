/*
 * Carries out desktop requests with Win32 calls: opening folders, files and addresses, restarting
 * the program and keeping a window on top. The open methods check their input first and then share
 * shell_open(), so a missing folder or file gets its own message instead of a bare code. Failures
 * come back as false with a text in error, which may be null.
 */
#include <windows.h>
// (windows.h first)
#include <shellapi.h>
#include <shobjidl.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWindow>
#include <vector>

#include "platform/shell.h"

namespace kelvora::platform {

namespace {

void set_error(QString* error, const QString& text) {
    if (error) *error = text;
}

// Call it right after the failed function, since another Windows call may replace the error code.
// The system allocates the text; if it has none for the code, buffer stays null and the number is
// shown instead.
QString last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text =
        buffer ? QString::fromWCharArray(buffer).trimmed() : QStringLiteral("kod %1").arg(code);
    LocalFree(buffer);
    return text;
}

bool shell_open(const QString& target, QString* error) {
    const std::wstring wide = target.toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number dressed as a handle: above 32 means success, so 2 (file not
    // found) ends up as "kod 2".
    if (result <= 32) {
        set_error(error, QStringLiteral("ShellExecute: kod %1").arg(result));
        return false;
    }
    return true;
}

class Win32Shell : public Shell {
  public:
    bool open_folder(const QString& path, QString* error) override {
        // Insisting on a directory also keeps the "open" verb from launching a file passed by
        // mistake.
        if (!QFileInfo(path).isDir()) {
            set_error(error, QStringLiteral("folder nie istnieje: ") + path);
            return false;
        }
        return shell_open(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), error);
    }

    bool open_in_browser(const QString& file_path, QString* error) override {
        if (!QFileInfo(file_path).isFile()) {
            set_error(error, QStringLiteral("plik nie istnieje: ") + file_path);
            return false;
        }
        return shell_open(QUrl::fromLocalFile(QFileInfo(file_path).absoluteFilePath())
                              .toString(QUrl::FullyEncoded),
                          error);
    }

    bool restart_self(QString* error) override {
        wchar_t exe[MAX_PATH * 4];
        const DWORD n = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
        // A result equal to the buffer size means the path was cut off.
        if (n == 0 || n >= std::size(exe)) {
            set_error(error, last_error_text());
            return false;
        }
        // The original command line, unchanged: same program, same arguments.
        std::wstring line = GetCommandLineW();
        // CreateProcessW may write into its command line, so it gets a modifiable copy. The
        // iterators leave out the terminator, which is added by hand.
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(L'\0');
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe, buffer.data(), nullptr, nullptr, FALSE,
                            CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                            &si, &pi)) {
            set_error(error, last_error_text());
            return false;
        }
        // Closing the handles only gives up our references; the new process runs on.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }

    bool set_always_on_top(QWindow* window, bool on, QString* error) override {
        if (!window) {
            set_error(error, QStringLiteral("brak okna"));
            return false;
        }
        const HWND hwnd = reinterpret_cast<HWND>(window->winId());
        // The flags make Windows ignore the zero position and size, and the window is not
        // activated.
        if (!SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
            set_error(error, last_error_text());
            return false;
        }
        return true;
    }

    bool open_uri(const QString& uri, QString* error) override {
        const QUrl url(uri, QUrl::StrictMode);
        // A scheme is required: "ms-screenclip:" passes, while a bare "notes.txt" is refused
        // before it reaches the shell.
        if (!url.isValid() || url.scheme().isEmpty()) {
            set_error(error, QStringLiteral("nieprawidłowy adres: ") + uri);
            return false;
        }
        return shell_open(uri, error);
    }

    bool set_app_user_model_id(const QString& id) override {
        return SUCCEEDED(SetCurrentProcessExplicitAppUserModelID(id.toStdWString().c_str()));
    }
};

}  // namespace

// Splits the command line into separate arguments, where restart_self() reuses the raw line:
// app.exe --x "a b" gives "--x" and "a b". A part that cannot be read stays empty, so callers
// should check program before using it.
LaunchCommand self_launch_command() {
    LaunchCommand command;
    wchar_t exe[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, exe, static_cast<DWORD>(std::size(exe)));
    if (n > 0 && n < std::size(exe)) command.program = QString::fromWCharArray(exe, n);
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv) {
        for (int i = 1; i < argc; ++i) command.arguments << QString::fromWCharArray(argv[i]);
        LocalFree(argv);
    }
    return command;
}

std::unique_ptr<Shell> make_native_shell() { return std::make_unique<Win32Shell>(); }

}  // namespace kelvora::platform
