// The X11 parts against a private Xvfb: hot keys (lock-key variants, keys held by another
// client), synthetic chords, the active window, the always-on-top hint, the clipboard as other
// programs fill it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_hotkeys.h"
#include "platform/key_sender.h"
#include "platform/qt_clipboard.h"
#include "platform/shell.h"

extern char** environ;

namespace kelvora::platform {
namespace {

constexpr xcb_keysym_t XK_ALT_L = 0xffe9;
constexpr xcb_keysym_t XK_NUM_LOCK = 0xff7f;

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
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = 0;
        }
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

    static Xvfb* server;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    QByteArray old_display_;
};
Xvfb* X11Test::server = nullptr;

TEST_F(X11Test, FiresWithAndWithoutNumLock) {
    auto hotkeys = make_native_hotkeys();
    std::atomic<int> q{0}, s{0};
    QString error;
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'Q'}, [&] { ++q; }, &error))
        << error.toStdString();
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'S'}, [&] { ++s; }, &error))
        << error.toStdString();

    alt_tap('q');
    EXPECT_TRUE(wait_for(q, 1));
    tap(XK_NUM_LOCK);  // NumLock on: the grab must still match
    alt_tap('s');
    EXPECT_TRUE(wait_for(s, 1));
    tap(XK_NUM_LOCK);
    tap('q');  // without Alt: not ours
    alt_tap('q');
    EXPECT_TRUE(wait_for(q, 2));
    EXPECT_EQ(q.load(), 2);
    EXPECT_EQ(s.load(), 1);
}

TEST_F(X11Test, KeyHeldByAnotherProgramFailsWithoutHarm) {
    // "Another program" grabs Alt+X first.
    xcb_void_cookie_t c = xcb_grab_key_checked(conn, 1, root, XCB_MOD_MASK_1, code('x'),
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    ASSERT_EQ(xcb_request_check(conn, c), nullptr);

    auto hotkeys = make_native_hotkeys();
    std::atomic<int> x{0}, q{0};
    QString error;
    EXPECT_FALSE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'X'}, [&] { ++x; }, &error));
    EXPECT_EQ(error, QString("skrót zajęty przez inny program"));
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'Q'}, [&] { ++q; }, &error))
        << error.toStdString();
    alt_tap('q');
    EXPECT_TRUE(wait_for(q, 1));
    EXPECT_EQ(x.load(), 0);

    // Once released here, the keys can be taken by someone else again.
    hotkeys.reset();
    c = xcb_grab_key_checked(conn, 1, root, XCB_MOD_MASK_1, code('q'), XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC);
    EXPECT_EQ(xcb_request_check(conn, c), nullptr);
}

TEST_F(X11Test, SyntheticChordReachesTheGrab) {
    auto hotkeys = make_native_hotkeys();
    std::atomic<int> k{0};
    QString error;
    ASSERT_TRUE(hotkeys->register_hotkey(
        {HOTKEY_CTRL | HOTKEY_ALT, 'K'}, [&] { ++k; }, &error))
        << error.toStdString();
    auto sender = make_native_key_sender();
    ASSERT_TRUE(sender->send_chord({HOTKEY_CTRL | HOTKEY_ALT, 'K'}, &error)) << error.toStdString();
    EXPECT_TRUE(wait_for(k, 1));
    // The chord let go of its modifiers: a bare K afterwards is not the hot key.
    tap('k');
    ASSERT_TRUE(sender->release({HOTKEY_ALT, 'Q'}, &error)) << error.toStdString();
    ASSERT_TRUE(sender->send_chord({HOTKEY_CTRL | HOTKEY_ALT, 'K'}, &error));
    EXPECT_TRUE(wait_for(k, 2));
    EXPECT_EQ(k.load(), 2);
    EXPECT_FALSE(sender->send_chord({HOTKEY_CTRL, '!'}, &error));
}

std::vector<xcb_atom_t> net_wm_state(xcb_connection_t* conn, xcb_window_t window) {
    auto atom = [&](const char* name) {
        auto* r =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    auto* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, state, XCB_ATOM_ATOM, 0, 32), nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply) {
        auto* data = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    atoms.push_back(atom("_NET_WM_STATE_ABOVE"));  // last: the atom looked for
    return atoms;
}

TEST_F(X11Test, AlwaysOnTopReachesTheWindowManagerHint) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "app_platform_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    QWindow window;
    window.resize(100, 100);
    QString error;
    ASSERT_TRUE(shell().set_always_on_top(&window, true, &error)) << error.toStdString();
    window.show();
    app.processEvents();
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    auto atoms = net_wm_state(conn, static_cast<xcb_window_t>(window.winId()));
    const xcb_atom_t above = atoms.back();
    atoms.pop_back();
    EXPECT_NE(std::find(atoms.begin(), atoms.end(), above), atoms.end());
    EXPECT_TRUE(window.flags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(shell().set_always_on_top(&window, false, &error));
    EXPECT_FALSE(window.flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(shell().set_always_on_top(nullptr, true, &error));
    qunsetenv("QT_QPA_PLATFORM");
}

xcb_atom_t intern(xcb_connection_t* conn, const char* name) {
    auto* r =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

// With no window manager nobody sets _NET_ACTIVE_WINDOW: the test plays that part.
TEST_F(X11Test, ActiveWindowIsWhatTheRootWindowSays) {
    auto sender = make_native_key_sender();
    EXPECT_EQ(sender->active_window(), std::nullopt);  // the atom does not exist yet

    const xcb_atom_t net_active = intern(conn, "_NET_ACTIVE_WINDOW");
    EXPECT_EQ(sender->active_window(), std::nullopt);  // the atom exists, the property not

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    xcb_window_t windows[2];
    for (xcb_window_t& w : windows) {
        w = xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }
    const auto set_active = [&](xcb_window_t w) {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, net_active, XCB_ATOM_WINDOW, 32, 1,
                            &w);
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));  // round trip
    };
    for (xcb_window_t w : {windows[0], windows[1], windows[0]}) {
        set_active(w);
        EXPECT_EQ(sender->active_window(), std::optional<std::uint64_t>(w));
    }
    set_active(XCB_NONE);  // what a window manager says with nothing in front
    EXPECT_EQ(sender->active_window(), std::nullopt);
    set_active(windows[1]);
    xcb_delete_property(conn, root, net_active);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    EXPECT_EQ(sender->active_window(), std::nullopt);
}

// A program that serves the clipboard while it runs; ended (and waited for) on destruction.
class ClipboardOwner {
  public:
    explicit ClipboardOwner(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ClipboardOwner() {
        if (pid_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;
    bool started() const { return pid_ != 0; }

  private:
    pid_t pid_ = 0;
};

class X11ClipboardTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        xclip_ = QStandardPaths::findExecutable(QStringLiteral("xclip")).toStdString();
        if (xclip_.empty()) GTEST_SKIP() << "xclip not available";
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        clipboard_ = make_qt_clipboard();
    }
    void TearDown() override {
        clipboard_.reset();
        app_.reset();
        qunsetenv("QT_QPA_PLATFORM");
        X11Test::TearDown();
    }

    // xclip serves one target, the bytes of a file, until another program takes the clipboard.
    std::unique_ptr<ClipboardOwner> xclip(const char* target, const QByteArray& bytes) {
        const QString file = dir_.filePath(QString::number(++files_));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        return std::make_unique<ClipboardOwner>(std::vector<std::string>{
            xclip_, "-quiet", "-selection", "clipboard", "-t", target, "-i", file.toStdString()});
    }

    // Another program's contents reach Qt through X events; a generous bound for a loaded
    // machine, no speed check.
    template <class Condition>
    static bool eventually(Condition condition) {
        for (int i = 0; i < 400; ++i) {
            QCoreApplication::processEvents();
            if (condition()) return true;
            QThread::msleep(25);
        }
        return false;
    }

    int argc_ = 1;
    char name_[19] = "app_platform_tests";
    char* argv_[2] = {name_, nullptr};
    std::string xclip_;
    std::unique_ptr<QGuiApplication> app_;
    std::unique_ptr<Clipboard> clipboard_;
    QTemporaryDir dir_;
    int files_ = 0;
};

struct SecrecyCase {
    const char* name;
    bool through_qt;  // a Qt program offering text and marker together, as password managers do
    std::vector<std::string> formats;  // through_qt: FORMAT=TEXT; otherwise one target and data
    bool secret;
    QString text;
};

TEST_F(X11ClipboardTest, SecrecyMarkerOfOtherProgramsIsSeen) {
    // Consecutive cases differ in what they expect, so a stale answer cannot pass for the next.
    const SecrecyCase cases[] = {
        {"password entry",
         true,
         {"text/plain=hasło-123", "x-kde-passwordManagerHint=secret"},
         true,
         QStringLiteral("hasło-123")},
        {"marker not saying secret",
         true,
         {"text/plain=jawne", "x-kde-passwordManagerHint=no"},
         false,
         QStringLiteral("jawne")},
        {"marker alone", false, {"x-kde-passwordManagerHint", "secret"}, true, QString()},
        {"plain text",
         false,
         {"UTF8_STRING", "zażółć gęślą"},
         false,
         QStringLiteral("zażółć gęślą")},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ClipboardOwner> owner;
        if (c.through_qt) {
            std::vector<std::string> args{KELVORA_CLIPBOARD_OWNER};
            args.insert(args.end(), c.formats.begin(), c.formats.end());
            owner = std::make_unique<ClipboardOwner>(args);
        } else {
            owner = xclip(c.formats[0].c_str(), QByteArray::fromStdString(c.formats[1]));
        }
        ASSERT_TRUE(owner->started()) << c.name;
        EXPECT_TRUE(eventually([&] {
            return clipboard_->is_secret() == c.secret && clipboard_->text() == c.text;
        })) << c.name
            << ": secret " << clipboard_->is_secret() << ", text "
            << clipboard_->text().toStdString();
        EXPECT_EQ(clipboard_->has_text(), !c.text.isEmpty()) << c.name;
        EXPECT_TRUE(clipboard_->file_list().isEmpty()) << c.name;
    }
}

TEST_F(X11ClipboardTest, CopiedFilesAreLocalPathsInOrder) {
    auto owner = xclip("text/uri-list",
                       "file:///tmp/kelvora%20wyniki%C5%82.pdf\r\n"
                       "https://example.org/not-a-file\r\n"
                       "file:///tmp/skan.png\r\n");
    ASSERT_TRUE(owner->started());
    const QStringList expected{QStringLiteral("/tmp/kelvora wynikił.pdf"),
                               QStringLiteral("/tmp/skan.png")};
    EXPECT_TRUE(eventually([&] { return clipboard_->file_list() == expected; }))
        << clipboard_->file_list().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(clipboard_->is_secret());
    EXPECT_FALSE(clipboard_->has_image());
}

TEST_F(X11ClipboardTest, CopiedImageIsRead) {
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    picture.setPixelColor(3, 2, QColor(10, 20, 250));
    const QString png = dir_.filePath(QStringLiteral("obraz.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto owner = xclip("image/png", file.readAll());
    ASSERT_TRUE(owner->started());
    ASSERT_TRUE(eventually([&] { return clipboard_->has_image(); }));
    const QImage read = clipboard_->image();
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), picture.size());
    EXPECT_EQ(read.pixelColor(3, 2), QColor(10, 20, 250));
    EXPECT_EQ(read.pixelColor(0, 0), QColor(200, 30, 40));
    EXPECT_FALSE(clipboard_->has_text());
    EXPECT_FALSE(clipboard_->is_secret());
}

// What set_text puts there is what another program pastes.
TEST_F(X11ClipboardTest, SetTextReachesOtherPrograms) {
    clipboard_->set_text(QStringLiteral("Łódź, wynik: 5 ≥ 4"));
    EXPECT_FALSE(clipboard_->is_secret());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args{xclip_, "-selection", "clipboard", "-o"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // This process answers xclip's request from its event loop, so events run while reading.
    std::string pasted;
    bool finished = eventually([&] {
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            char buffer[256];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) return true;
            pasted.append(buffer, static_cast<size_t>(n));
        }
        return false;
    });
    ::close(fds[0]);
    if (!finished) ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(pasted, "Łódź, wynik: 5 ≥ 4");
}

TEST(X11WithoutServer, FailsWithAReason) {
    const QByteArray old = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987654");
    auto hotkeys = make_native_hotkeys();
    QString error;
    EXPECT_FALSE(hotkeys->register_hotkey(
        {HOTKEY_ALT, 'Q'}, [] {}, &error));
    EXPECT_FALSE(error.isEmpty());
    qputenv("DISPLAY", old);
}

TEST(X11WithoutServer, KnowsNoActiveWindow) {
    const QByteArray old = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":987654");
    EXPECT_EQ(make_native_key_sender()->active_window(), std::nullopt);
    qputenv("DISPLAY", old);
}

}  // namespace
}  // namespace kelvora::platform
