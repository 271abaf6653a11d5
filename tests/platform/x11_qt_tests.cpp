// X11 through Qt against a private Xvfb: the always-on-top hint, the clipboard as other
// programs fill it. Not run under ThreadSanitizer: Qt's own xcb threads are not instrumented
// and show up there as races that are none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clipboard_probe.h"
#include "platform/qt_clipboard.h"
#include "platform/shell.h"
#include "x11_fixture.h"

namespace kelvora::platform {
namespace {

// Checks window hints and clipboard exchange by looking at them from outside Qt, through a
// separate xcb connection or a helper process. The on-top test reads the window's state list back
// from the server, with the wanted atom appended so that the caller can take it off the end and
// search the rest. The clipboard tests start a process that owns the selection, then poll while
// running Qt's events until the expected contents arrive. The platform variable must be set before
// the Qt application is built, and the application must be gone before the fixture restores
// DISPLAY.
std::vector<xcb_atom_t> net_wm_state(xcb_connection_t* conn, xcb_window_t window) {
    // The 0 asks the server to create the atom if it does not exist yet. A failed request yields
    // XCB_NONE, and the reply belongs to the caller, so it is freed here.
    auto atom = [&](const char* name) {
        auto* r =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    // The limit counts 4-byte units, so at most 32 atoms are read; the property itself is left in
    // place.
    auto* reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, state, XCB_ATOM_ATOM, 0, 32), nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply) {
        auto* data = static_cast<xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 8 bytes are two atoms. They are copied out because the reply is
        // freed below.
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    atoms.push_back(atom("_NET_WM_STATE_ABOVE"));  // last: the atom looked for
    return atoms;
}

TEST_F(X11Test, AlwaysOnTopReachesTheWindowManagerHint) {
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first.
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
    // The helper put the wanted atom last. It must be removed before the search, which would
    // otherwise always find it.
    const xcb_atom_t above = atoms.back();
    atoms.pop_back();
    EXPECT_NE(std::find(atoms.begin(), atoms.end(), above), atoms.end());
    EXPECT_TRUE(window.flags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(shell().set_always_on_top(&window, false, &error));
    EXPECT_FALSE(window.flags() & Qt::WindowStaysOnTopHint);
    // A null window must be refused with a false result, not dereferenced.
    EXPECT_FALSE(shell().set_always_on_top(nullptr, true, &error));
    qunsetenv("QT_QPA_PLATFORM");
}

// A program that serves the clipboard while it runs; ended (and waited for) on destruction.
class ClipboardOwner {
  public:
    // The arguments are taken by value so that argv can point into writable strings that live
    // until the spawn returns. The first one must be a path, since posix_spawn does not search
    // PATH.
    explicit ClipboardOwner(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // A failed spawn leaves 0, which the destructor tests: kill with pid 0 would signal this
        // test's whole process group.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ClipboardOwner() {
        if (pid_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Two copies would signal and wait for the same process.
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;
    // True means that the process was spawned, not that it owns the clipboard yet, so tests still
    // have to poll for the contents.
    bool started() const { return pid_ != 0; }

  private:
    pid_t pid_ = 0;
};

class X11ClipboardTest : public X11Test {
  protected:
    void SetUp() override {
        X11Test::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this check the application would be built with no usable display.
        if (IsSkipped() || HasFatalFailure()) return;
        xclip_ = QStandardPaths::findExecutable(QStringLiteral("xclip")).toStdString();
        if (xclip_.empty()) GTEST_SKIP() << "xclip not available";
        qputenv("QT_QPA_PLATFORM", "xcb");
        // DISPLAY and the platform name are both in place by now, and the clipboard made next
        // needs a living application.
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        clipboard_ = make_qt_clipboard();
    }
    void TearDown() override {
        // Taken down in reverse order: the clipboard before its application, and the application
        // before the base class restores DISPLAY. After a skipped SetUp both pointers are null,
        // and resetting them does nothing.
        clipboard_.reset();
        app_.reset();
        qunsetenv("QT_QPA_PLATFORM");
        X11Test::TearDown();
    }

    // xclip serves one target, the bytes of a file, until another program takes the clipboard.
    std::unique_ptr<ClipboardOwner> xclip(const char* target, const QByteArray& bytes) {
        // The counter gives each call its own file ("1", "2" and so on), so a later call does not
        // overwrite what an earlier xclip was given.
        const QString file = dir_.filePath(QString::number(++files_));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closing writes out buffered bytes before xclip opens the file.
        out.close();
        // With -quiet xclip stays in the foreground. Otherwise it would fork, and the owner object
        // would hold the id of a process that has already ended.
        return std::make_unique<ClipboardOwner>(std::vector<std::string>{
            xclip_, "-quiet", "-selection", "clipboard", "-t", target, "-i", file.toStdString()});
    }

    // Another program's contents reach Qt through X events; a generous bound for a loaded
    // machine, no speed check.
    template <class Condition>
    static bool eventually(Condition condition) {
        // Events are handled before each check, because the clipboard's state cannot change for Qt
        // without them. 400 rounds with 25 ms of sleep give at least 10 s.
        for (int i = 0; i < 400; ++i) {
            QCoreApplication::processEvents();
            if (condition()) return true;
            QThread::msleep(25);
        }
        return false;
    }

    // Qt keeps references to argc and argv for the application's lifetime, so they are members and
    // not locals of SetUp.
    int argc_ = 1;
    // 18 characters and the closing NUL.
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
    // Empty means that no text may be offered at all.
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
        // Scoped to one round, so the process is ended and waited for before the next case starts
        // its own.
        std::unique_ptr<ClipboardOwner> owner;
        if (c.through_qt) {
            // The helper program comes first, then one FORMAT=TEXT argument for each format it
            // offers.
            std::vector<std::string> args{KELVORA_CLIPBOARD_OWNER};
            args.insert(args.end(), c.formats.begin(), c.formats.end());
            owner = std::make_unique<ClipboardOwner>(args);
        } else {
            owner = xclip(c.formats[0].c_str(), QByteArray::fromStdString(c.formats[1]));
        }
        ASSERT_TRUE(owner->started()) << c.name;
        // Both answers are checked in the same round, so secrecy left from one owner and text from
        // another do not pass as a match unless both are as expected.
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
    // Lines end in CRLF as the uri-list format requires. The web address in the middle must be
    // dropped without disturbing the order, and %20 and %C5%82 must decode to a space and "ł".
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
    // Unequal sides and a single odd pixel off the diagonal expose swapped axes; the very
    // different red and blue values expose swapped channels. PNG is lossless, so exact colours can
    // be compared.
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    picture.setPixelColor(3, 2, QColor(10, 20, 250));
    const QString png = dir_.filePath(QStringLiteral("obraz.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto owner = xclip("image/png", file.readAll());
    ASSERT_TRUE(owner->started());
    // Fatal on failure, since everything below reads the image.
    ASSERT_TRUE(eventually([&] { return clipboard_->has_image(); }));
    const QImage read = clipboard_->image();
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), picture.size());
    EXPECT_EQ(read.pixelColor(3, 2), QColor(10, 20, 250));
    EXPECT_EQ(read.pixelColor(0, 0), QColor(200, 30, 40));
    // The same picture as the bytes it was sent in, for decoding elsewhere than on this thread.
    const QImage from_bytes = QImage::fromData(clipboard_->encoded_image(), "PNG");
    EXPECT_EQ(from_bytes.size(), picture.size());
    EXPECT_EQ(from_bytes.pixelColor(3, 2), QColor(10, 20, 250));
    EXPECT_FALSE(clipboard_->has_text());
    EXPECT_FALSE(clipboard_->is_secret());
}

// A program that took the clipboard and then hangs is told apart from one that answers, with a
// bounded wait, and without reading anything through Qt (which would wait seconds per format).
TEST_F(X11ClipboardTest, OwnerThatNeverAnswersIsTold) {
    auto intern = [&](const char* name) {
        auto* r =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    };
    // This test's own connection takes the clipboard and never reads its requests.
    const xcb_window_t silent = xcb_generate_id(conn);
    // An unmapped 1 by 1 input-only window is enough, because a selection owner just needs a
    // window id.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, silent, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(conn, silent, intern("CLIPBOARD"), XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));  // round trip
    // The free function and the clipboard's method must both give up on the silent owner.
    EXPECT_FALSE(clipboard_owner_answers(300));
    EXPECT_FALSE(clipboard_->owner_answers(300));

    auto owner = xclip("UTF8_STRING", "odpowiadam");
    ASSERT_TRUE(owner->started());
    // Polled because xclip may not have taken the clipboard yet, in which case the silent window
    // is still the one being asked.
    EXPECT_TRUE(eventually([&] { return clipboard_owner_answers(2000); }));
    EXPECT_TRUE(eventually([&] { return clipboard_->text() == "odpowiadam"; }));
    xcb_destroy_window(conn, silent);
    xcb_flush(conn);
}

// What set_text puts there is what another program pastes.
TEST_F(X11ClipboardTest, SetTextReachesOtherPrograms) {
    clipboard_->set_text(QStringLiteral("Łódź, wynik: 5 ≥ 4"));
    EXPECT_FALSE(clipboard_->is_secret());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, so what xclip pastes can be
    // read here.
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
    // A blocking read would deadlock: xclip waits for this process to supply the text, and that
    // happens in the event loop. The poll with a zero timeout takes what is there and returns to
    // the events.
    bool finished = eventually([&] {
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            char buffer[256];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            // Zero is the end of the pipe, reached once xclip has exited and this process has
            // closed its own write end. A read error stops the loop too, and the text comparison
            // then decides.
            if (n <= 0) return true;
            // A chunk may end in the middle of a UTF-8 character, so raw bytes are joined and
            // compared as a whole.
            pasted.append(buffer, static_cast<size_t>(n));
        }
        return false;
    });
    ::close(fds[0]);
    // An xclip still waiting for data would never exit by itself, and the wait below would hang.
    if (!finished) ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    EXPECT_TRUE(finished);
    EXPECT_EQ(pasted, "Łódź, wynik: 5 ≥ 4");
}

}  // namespace
}  // namespace kelvora::platform
