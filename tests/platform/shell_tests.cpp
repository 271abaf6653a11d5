// The Linux shell: application-data folder, xdg-open hand-off, restart of the own executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/app_paths.h"
#include "platform/shell.h"

namespace {

// A restarted copy of this test binary only reports its arguments and leaves.
const bool CHILD_REPORTED = [] {
    // This runs while the program's globals are set up, before the test runner starts. A restarted
    // copy inherits the variable and leaves here; without this exit it would run the suite and
    // restart itself again.
    const char* marker = std::getenv("KELVORA_RESTART_MARKER");
    if (!marker) return false;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the rename. The marker name then appears with its contents complete, which matters because
    // the waiting test checks for existence alone.
    std::ofstream(std::string(marker) + ".tmp", std::ios::binary) << args;
    std::rename((std::string(marker) + ".tmp").c_str(), marker);
    std::_Exit(0);
    return true;
}();

}  // namespace

namespace kelvora::platform {
namespace {

// Restores one environment variable when the scope ends, also when a failed assertion leaves the
// test early. It keeps the name's pointer, not a copy, so the name must outlive the guard; the
// literals used here do.
class EnvGuard {
  public:
    explicit EnvGuard(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
        old_ = qgetenv(name);
    }
    ~EnvGuard() {
        // An unset variable and an empty one both read as an empty value, so the flag taken at
        // construction decides between putting back and unsetting.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(AppPaths, FollowsXdgConfigHome) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    qputenv("HOME", "/home/anna");
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* expected;
    };
    // An absolute folder is used with or without its trailing slash, and no double slash results.
    // Unset, empty and relative values fall back to .config under HOME.
    const Case cases[] = {
        {"/tmp/cfg", "/tmp/cfg/Kelvora"},
        {"/tmp/cfg/", "/tmp/cfg/Kelvora"},
        {nullptr, "/home/anna/.config/Kelvora"},
        {"", "/home/anna/.config/Kelvora"},
        {"relative/dir", "/home/anna/.config/Kelvora"},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            qputenv("XDG_CONFIG_HOME", c.xdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(app_data_dir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

// Up to 600 sleeps of 50 ms make about 30 s. The last check gives the answer, so a file that
// appears during the final sleep still counts. Existence is the whole test: writers must move a
// finished file into place.
bool wait_for_file(const QString& path) {
    // A generous bound so a loaded machine does not fail the test; it is no speed check.
    for (int i = 0; i < 600 && !QFileInfo::exists(path); ++i) QThread::msleep(50);
    return QFileInfo::exists(path);
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The guards are members, so they record PATH and XDG_OPEN_LOG before SetUp changes them, and put
// them back after the test body has ended.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A stand-in xdg-open that writes down the arguments it got.
        const QString bin = dir.filePath("bin");
        QDir().mkpath(bin);
        // The quoted "$@" writes one line per argument, so an address split at a space would show
        // up as two lines. The mv makes the log appear under its final name only when it is
        // complete.
        write_opener(
            "printf '%s\\n' \"$@\" > \"$XDG_OPEN_LOG.tmp\"\n"
            "mv \"$XDG_OPEN_LOG.tmp\" \"$XDG_OPEN_LOG\"\n");
        // In front, the folder wins over an installed xdg-open; the old PATH stays behind it
        // because the script still needs mv.
        qputenv("PATH", (bin + ":" + qgetenv("PATH")).toUtf8());
        qputenv("XDG_OPEN_LOG", dir.filePath("opened.txt").toUtf8());
    }
    // Replaces the whole script, so a test can change the opener's behaviour between calls. SetUp
    // must have made the bin folder first.
    void write_opener(const QByteArray& body) {
        QFile script(dir.filePath("bin/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + body);
        script.close();
        // Without the execute bit the script could not be started as a program.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EnvGuard path_guard{"PATH"};
    EnvGuard log_guard{"XDG_OPEN_LOG"};
    QTemporaryDir dir;
};

TEST_F(ShellTest, OpensFoldersAndFilesByTheirFileAddress) {
    auto shell = make_native_shell();
    const QString folder = dir.filePath("-Dane pacjenta");  // a name that looks like an option
    QDir().mkpath(folder);
    QString error;
    ASSERT_TRUE(shell->open_folder(folder, &error)) << error.toStdString();
    ASSERT_TRUE(wait_for_file(dir.filePath("opened.txt")));
    EXPECT_EQ(read_all(dir.filePath("opened.txt")),
              "file://" + QUrl::toPercentEncoding(folder, "/") + "\n");

    // The first log has to go, or the next wait would return at once with the old address.
    QFile::remove(dir.filePath("opened.txt"));
    const QString page = dir.filePath("karta ż.html");
    // Creates an empty page; the temporary object closes it at once. The file has to exist, since
    // a missing target is refused.
    QFile(page).open(QIODevice::WriteOnly);
    ASSERT_TRUE(shell->open_in_browser(page, &error)) << error.toStdString();
    ASSERT_TRUE(wait_for_file(dir.filePath("opened.txt")));
    EXPECT_EQ(read_all(dir.filePath("opened.txt")),
              QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded).toUtf8() + "\n");
}

TEST_F(ShellTest, HandsUrisToTheDesktop) {
    auto shell = make_native_shell();
    QString error;
    EXPECT_FALSE(shell->open_uri("-x", &error));  // no scheme: never passed on as an option
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opened.txt")));
    ASSERT_TRUE(shell->open_uri("ms-screenclip:", &error)) << error.toStdString();
    ASSERT_TRUE(wait_for_file(dir.filePath("opened.txt")));
    EXPECT_EQ(read_all(dir.filePath("opened.txt")), "ms-screenclip:\n");
}

TEST_F(ShellTest, MissingTargetsAndMissingOpenerFail) {
    auto shell = make_native_shell();
    QString error;
    EXPECT_FALSE(shell->open_folder(dir.filePath("nie ma"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(shell->open_in_browser(dir.filePath("nie ma.html"), &error));

    // This folder is never created, so the search path holds no opener at all. The folder opened
    // below does exist, which leaves the missing opener as the cause of the failure.
    qputenv("PATH", dir.filePath("pusty").toUtf8());
    error.clear();
    EXPECT_FALSE(shell->open_folder(dir.path(), &error));
    EXPECT_TRUE(error.contains("xdg-open"));
}

// Standard output and error of this process, as the log panel would get them, while fn runs.
template <class Fn>
QByteArray console_output_of(Fn fn) {
    // Descriptors 1 and 2 are swapped, not just the C streams, so output of child processes that
    // inherit them is caught too.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("console").toLocal8Bit();
    // Text buffered earlier must go to the real console now, or it would be counted as output of
    // fn.
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    FILE* sink = std::fopen(path.constData(), "w");
    dup2(fileno(sink), 1);
    dup2(fileno(sink), 2);
    fn();
    // Flushed while the sink is still in place; after the switch back, buffered text from fn would
    // reach the real console and be missed.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    std::fclose(sink);
    return read_all(QString::fromLocal8Bit(path));
}

TEST_F(ShellTest, AFailingOpenerIsReportedWithItsReasonAndKeptOffTheConsole) {
    struct Case {
        int exit_code;
        bool opened;
        const char* reason_part;
    };
    // An empty reason is contained in any text, so the row for code 0 checks success alone. Code 3
    // has a wording of its own, and the others must name their number.
    const Case cases[] = {
        {0, true, ""},       {1, false, "kod 1"},
        {2, false, "kod 2"}, {3, false, "brak programu, który otworzy ten adres (xdg-open, kod 3)"},
        {4, false, "kod 4"}, {9, false, "xdg-open zakończył się kodem 9"},
    };
    auto shell = make_native_shell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit_code);
        // As xdg-open does on a desktop it does not know: English on both streams, then a code.
        write_opener(
            "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
            "echo \"gio: not supported\"\n"
            "exit " +
            QByteArray::number(c.exit_code) + "\n");
        QString error;
        bool opened = false;
        const QByteArray console =
            console_output_of([&] { opened = shell->open_folder(dir.path(), &error); });
        EXPECT_EQ(opened, c.opened);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason_part))) << error.toStdString();
        EXPECT_EQ(console, QByteArray());
    }
    // The script's shell kills itself, so it ends by a signal and has no exit code of its own to
    // report. That must count as a failure with a reason as well.
    write_opener("kill -9 $$\n");
    QString error;
    EXPECT_FALSE(shell->open_uri("ms-screenclip:", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Restart, StartsTheSameExecutableWithTheSameArguments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvGuard marker_guard("KELVORA_RESTART_MARKER");
    const QString marker = dir.filePath("child-args");
    // Must be set before the restart, because the child finds the marker through its inherited
    // environment.
    qputenv("KELVORA_RESTART_MARKER", marker.toUtf8());

    QString error;
    ASSERT_TRUE(make_native_shell()->restart_self(&error)) << error.toStdString();
    ASSERT_TRUE(wait_for_file(marker));

    QFile own("/proc/self/cmdline");
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    // The kernel ends each argument with a NUL, so splitting "a\0b\0" gives "a", "b" and an empty
    // last item. Both lists get that extra item, and the comparison still holds.
    const QList<QByteArray> mine = own.readAll().split('\0');
    const QList<QByteArray> child = read_all(marker).split('\0');
    EXPECT_EQ(child.mid(1), mine.mid(1));  // argv[0] may be spelt differently

    const LaunchCommand command = self_launch_command();
    // Canonical paths resolve symbolic links, so two spellings of the same executable compare
    // equal.
    EXPECT_EQ(QFileInfo(command.program).canonicalFilePath(),
              QFileInfo("/proc/self/exe").canonicalFilePath());
}

}  // namespace
}  // namespace kelvora::platform
