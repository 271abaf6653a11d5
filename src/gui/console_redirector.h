#pragma once
// Mirrors the whole process's standard output and standard error into the log panel: fds 1 and
// 2 are pointed at pipes, a reader thread echoes every byte to the original terminal and posts
// the text to the user-interface thread.
// Lines of the program's own log (kelvora::log::print) do not take that detour: they go to the
// terminal and to the sink at once (from another thread: queued behind that thread's log
// entries), so the panel shows them in the order they happened among the log entries, which
// reach the panel directly too. The pipes carry only what other code writes.
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "ui_poster.h"

namespace kelvora::gui {

class ConsoleRedirector {
  public:
    // sink(text, is_error) runs on the receiver's thread.
    using Sink = std::function<void(const QString& text, bool is_error)>;

    ConsoleRedirector(QObject* receiver, Sink sink);
    // Puts fds 1 and 2 back and stops the reader.
    ~ConsoleRedirector();
    ConsoleRedirector(const ConsoleRedirector&) = delete;
    ConsoleRedirector& operator=(const ConsoleRedirector&) = delete;

    // False (and nothing redirected) when the pipes could not be set up.
    [[nodiscard]] bool attach();
    void detach();
    [[nodiscard]] bool attached() const { return attached_; }

  private:
    void reader_loop();
    // A line of kelvora::log::print, on the thread that printed it.
    void on_printed(const std::string& line);

    QObject* receiver_;
    std::function<void(const std::string&)> previous_print_;
    UiPoster poster_;
    Sink sink_;
    bool attached_ = false;
    int saved_fd_[2] = {-1, -1};  // original stdout, stderr
    int read_fd_[2] = {-1, -1};   // pipe read ends
    int wake_fd_[2] = {-1, -1};   // self-pipe to stop the reader
    std::thread reader_;
};

}  // namespace kelvora::gui
