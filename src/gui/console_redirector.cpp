#include "console_redirector.h"

#include <cerrno>
#include <cstdio>

#include <QThread>

#include "core/log.h"
#include "log_format.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace kelvora::gui {

namespace {

#ifdef _WIN32
int sys_dup(int fd) { return _dup(fd); }
int sys_dup2(int a, int b) { return _dup2(a, b); }
int sys_close(int fd) { return _close(fd); }
int sys_read(int fd, char* buf, unsigned n) { return _read(fd, buf, n); }
int sys_write(int fd, const char* buf, unsigned n) { return _write(fd, buf, n); }
bool make_pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) == 0; }
#else
int sys_dup(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }
int sys_dup2(int a, int b) { return dup2(a, b); }
int sys_close(int fd) { return close(fd); }
ssize_t sys_read(int fd, char* buf, size_t n) { return read(fd, buf, n); }
ssize_t sys_write(int fd, const char* buf, size_t n) { return write(fd, buf, n); }
bool make_pipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }
#endif

void write_all(int fd, const char* data, size_t n) {
    while (n > 0 && fd >= 0) {
        const auto w = sys_write(fd, data, static_cast<unsigned>(n));
        if (w <= 0) return;  // the terminal went away: only the panel gets the text
        data += w;
        n -= static_cast<size_t>(w);
    }
}

// Keeps multi-byte UTF-8 characters whole across reads.
size_t complete_utf8_prefix(const std::string& s) {
    size_t n = s.size();
    size_t i = n;
    int back = 0;
    while (i > 0 && back < 4) {
        const auto c = static_cast<unsigned char>(s[i - 1]);
        if ((c & 0xC0) != 0x80) {
            int need = (c & 0x80) == 0 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            if ((c & 0xF8) == 0xF8) need = 1;  // not a lead byte: pass it on as is
            return (n - (i - 1)) >= static_cast<size_t>(need) ? n : i - 1;
        }
        --i;
        ++back;
    }
    return n;
}

}  // namespace

ConsoleRedirector::ConsoleRedirector(QObject* receiver, Sink sink)
    : receiver_(receiver), poster_(receiver), sink_(std::move(sink)) {}

ConsoleRedirector::~ConsoleRedirector() {
    detach();
    poster_.detach();
}

bool ConsoleRedirector::attach() {
    if (attached_) return true;
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    auto cleanup = [&] {
        for (auto& p : pipes)
            for (int& fd : p)
                if (fd >= 0) sys_close(fd), fd = -1;
        for (int& fd : saved_fd_)
            if (fd >= 0) sys_close(fd), fd = -1;
        for (int& fd : wake_fd_)
            if (fd >= 0) sys_close(fd), fd = -1;
    };
    if (!make_pipe(pipes[0]) || !make_pipe(pipes[1]) || !make_pipe(wake_fd_)) {
        cleanup();
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        saved_fd_[i] = sys_dup(i + 1);  // may be -1 without a console; echo is then skipped
    }
    if (sys_dup2(pipes[0][1], 1) < 0 || sys_dup2(pipes[1][1], 2) < 0) {
        for (int i = 0; i < 2; ++i)
            if (saved_fd_[i] >= 0) sys_dup2(saved_fd_[i], i + 1);
        cleanup();
        return false;
    }
    sys_close(pipes[0][1]);
    sys_close(pipes[1][1]);
    read_fd_[0] = pipes[0][0];
    read_fd_[1] = pipes[1][0];
    // A pipe makes stdio fully buffered; printed lines must show as they are printed. glibc
    // ignores a mode change without a buffer once the stream was used, so pass one that
    // lives as long as the process.
#ifdef _WIN32
    // The Windows C runtime treats _IOLBF as full buffering.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    static char stdout_buffer[BUFSIZ];
    std::setvbuf(stdout, stdout_buffer, _IOLBF, sizeof stdout_buffer);
#endif
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    attached_ = true;
    reader_ = std::thread([this] { reader_loop(); });
    previous_print_ =
        kelvora::log::set_print_sink([this](const std::string& line) { on_printed(line); });
    return true;
}

void ConsoleRedirector::on_printed(const std::string& line) {
    // The log's lock is held: lines from all threads pass here one at a time, in order.
    std::string bytes = line;
    bytes += '\n';
    write_all(saved_fd_[0], bytes.data(), bytes.size());
    QString text = filter_console_text(QString::fromStdString(bytes));
    if (text.isEmpty() || !sink_) return;
    if (QThread::currentThread() == receiver_->thread()) {
        sink_(text, false);
        return;
    }
    // The same queue that carries a worker's log entries to the window keeps them in order.
    QMetaObject::invokeMethod(
        receiver_, [sink = sink_, text] { sink(text, false); }, Qt::QueuedConnection);
}

void ConsoleRedirector::detach() {
    if (!attached_) return;
    // Printing goes back to standard output before the terminal's copy of it is closed.
    kelvora::log::set_print_sink(std::move(previous_print_));
    previous_print_ = {};
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < 2; ++i) {
        if (saved_fd_[i] >= 0) {
            sys_dup2(saved_fd_[i], i + 1);
        } else {
            // No console to go back to: the pipe's write end must still close, or the reader
            // never sees its end.
#ifdef _WIN32
            const int devnull = _open("NUL", _O_WRONLY | _O_BINARY);
#else
            const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
            if (devnull >= 0) {
                sys_dup2(devnull, i + 1);
                sys_close(devnull);
            } else {
                sys_close(i + 1);
            }
        }
    }
    const char stop = 'x';
    write_all(wake_fd_[1], &stop, 1);
    if (reader_.joinable()) reader_.join();
    for (int* group : {read_fd_, saved_fd_, wake_fd_})
        for (int i = 0; i < 2; ++i)
            if (group[i] >= 0) sys_close(group[i]), group[i] = -1;
    attached_ = false;
}

void ConsoleRedirector::reader_loop() {
    std::string pending[2];
    char buf[4096];
    auto deliver = [&](int i, bool final) {
        size_t n = final ? pending[i].size() : complete_utf8_prefix(pending[i]);
        if (!final) {
            // Blanks after the last line break may be the start of the next line's indent,
            // whose text has not been read yet: keep them until it has.
            size_t tail = n;
            while (tail > 0 && (pending[i][tail - 1] == ' ' || pending[i][tail - 1] == '\t'))
                --tail;
            if (tail < n && (tail == 0 || pending[i][tail - 1] == '\n')) n = tail;
        }
        if (n == 0) return;
        QString text = filter_console_text(QString::fromUtf8(pending[i].data(), qsizetype(n)));
        pending[i].erase(0, n);
        if (text.isEmpty()) return;
        const bool is_error = i == 1;
        poster_.post([sink = sink_, text, is_error] {
            if (sink) sink(text, is_error);
        });
    };
#ifdef _WIN32
    // Windows: no poll on pipes; read stdout here and stderr on a helper thread.
    std::thread err_reader([&] {
        char ebuf[4096];
        for (;;) {
            const int r = sys_read(read_fd_[1], ebuf, sizeof ebuf);
            if (r <= 0) return;
            write_all(saved_fd_[1], ebuf, size_t(r));
            // pending[1] is this thread's alone until it is joined.
            pending[1].append(ebuf, size_t(r));
            deliver(1, false);
        }
    });
    for (;;) {
        const int r = sys_read(read_fd_[0], buf, sizeof buf);
        if (r <= 0) break;
        write_all(saved_fd_[0], buf, size_t(r));
        pending[0].append(buf, size_t(r));
        deliver(0, false);
    }
    err_reader.join();
#else
    bool stopping = false;
    bool closed[2] = {false, false};
    for (;;) {
        pollfd fds[3] = {{closed[0] ? -1 : read_fd_[0], POLLIN, 0},
                         {closed[1] ? -1 : read_fd_[1], POLLIN, 0},
                         {wake_fd_[0], POLLIN, 0}};
        const int rc = poll(fds, stopping ? 2 : 3, stopping ? 0 : -1);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool got = false;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t r = sys_read(read_fd_[i], buf, sizeof buf);
            if (r <= 0) {
                if (r == 0 || errno != EINTR) closed[i] = true;  // no writer left
                continue;
            }
            got = true;
            write_all(saved_fd_[i], buf, size_t(r));
            pending[i].append(buf, size_t(r));
            deliver(i, false);
        }
        if (!stopping && (fds[2].revents & POLLIN))
            stopping = true;  // drain, then leave
        else if (stopping && !got)
            break;
    }
#endif
    deliver(0, true);
    deliver(1, true);
}

}  // namespace kelvora::gui
