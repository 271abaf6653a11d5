#pragma once
// Mirrors the whole process's standard output and standard error into the log panel: fds 1 and
// 2 are pointed at pipes, a reader thread echoes every byte to the original terminal and posts
// the text to the user-interface thread.
#include <QString>
#include <atomic>
#include <functional>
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

    UiPoster poster_;
    Sink sink_;
    bool attached_ = false;
    int saved_fd_[2] = {-1, -1};  // original stdout, stderr
    int read_fd_[2] = {-1, -1};   // pipe read ends
    int wake_fd_[2] = {-1, -1};   // self-pipe to stop the reader
    std::thread reader_;
};

}  // namespace kelvora::gui
