#pragma once
// A private Xvfb for the X11 tests (one per test program, on a display number it picks
// itself) and a fixture with an xcb connection to it and a few key helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <string>

extern char** environ;

namespace kelvora::platform {

inline constexpr xcb_keysym_t XK_ALT_L = 0xffe9;

// One Xvfb for the whole suite, on a display number it chooses itself.
class Xvfb {
  public:
    Xvfb() {
        const QString binary = QStandardPaths::findExecutable("Xvfb");
        if (binary.isEmpty()) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string path = binary.toStdString();
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {path.c_str(), "-displayfd", fd.c_str(), "-nolisten",  "tcp",
                              "-noreset",   "-screen",    "0",        "640x480x24", nullptr};
        // Its chatter goes nowhere: a server outliving a crashed test must not hold the
        // test's output open (ctest would wait for it).
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid_ && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

class X11Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new Xvfb; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (server->display().empty()) GTEST_SKIP() << "Xvfb not available";
        old_display_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
        conn = xcb_connect(server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(conn));
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        symbols = xcb_key_symbols_alloc(conn);
    }
    void TearDown() override {
        if (symbols) xcb_key_symbols_free(symbols);
        if (conn) xcb_disconnect(conn);
        qputenv("DISPLAY", old_display_);
    }
    xcb_keycode_t code(xcb_keysym_t sym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, sym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    void tap(xcb_keysym_t sym) {
        xcb_test_fake_input(conn, XCB_KEY_PRESS, code(sym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, code(sym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(conn);
    }
    void alt_tap(xcb_keysym_t sym) {
        xcb_test_fake_input(conn, XCB_KEY_PRESS, code(XK_ALT_L), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        tap(sym);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, code(XK_ALT_L), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(conn);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));  // round trip
    }
    static bool wait_for(const std::atomic<int>& counter, int value) {
        // A generous bound for a loaded machine; this is no speed check.
        for (int i = 0; i < 400 && counter.load() < value; ++i) QThread::msleep(25);
        return counter.load() >= value;
    }

    inline static Xvfb* server = nullptr;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    QByteArray old_display_;
};

}  // namespace kelvora::platform
