// The background runner's delivery and cancel rules, the log line format and the console mirror.
// GoogleTest rather than QtTest, so it also runs cleanly under ThreadSanitizer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QTime>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "gui/background_runner.h"
#include "gui/console_redirector.h"
#include "gui/log_format.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using kelvora::gui::BackgroundRunner;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "app_runner_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Runs the event loop until the condition holds (or a generous limit passes).
template <class Cond>
bool spin_until(Cond cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets posted calls that may be queued run.
void drain() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A one-shot gate a worker waits on, so a test decides when each task ends.
class Gate {
  public:
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

struct Recorder {
    int busy_on = 0;
    int restored = 0;
    int cancelled = 0;
    QStringList errors;
    BackgroundRunner::Hooks hooks() {
        return {[this] { ++busy_on; }, [this] { ++restored; },
                [this](const QString& e) { errors << e; }, [this] { ++cancelled; }};
    }
};

class RunnerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app(); }
};

TEST_F(RunnerTest, TwoTasksBothDeliverAndTheStripHidesWhenTheFirstEnds) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    auto g1 = std::make_shared<Gate>(), g2 = std::make_shared<Gate>();
    QStringList results;
    runner.run_in_background(
        [g1] {
            g1->wait();
            return QString("pierwszy");
        },
        [&](QString r) { results << r; });
    runner.run_in_background(
        [g2] {
            g2->wait();
            return QString("drugi");
        },
        [&](QString r) { results << r; });
    EXPECT_EQ(rec.busy_on, 1);
    EXPECT_TRUE(runner.is_running());
    g1->open();
    ASSERT_TRUE(spin_until([&] { return results.size() == 1; }));
    EXPECT_EQ(results.front(), "pierwszy");
    EXPECT_EQ(rec.restored, 1);
    EXPECT_FALSE(runner.is_running());
    g2->open();
    ASSERT_TRUE(spin_until([&] { return results.size() == 2; }));
    EXPECT_EQ(results.back(), "drugi");
    EXPECT_EQ(rec.restored, 1);  // already idle: nothing to restore twice
}

TEST_F(RunnerTest, StoppedTaskResultIsDroppedAndLeavesTheNextTaskAlone) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    auto g1 = std::make_shared<Gate>(), g2 = std::make_shared<Gate>();
    auto first_done = std::make_shared<std::atomic<bool>>(false);
    QStringList results;
    runner.run_in_background(
        [g1, first_done] {
            g1->wait();
            first_done->store(true);
            return QString("stary");
        },
        [&](QString r) { results << r; });
    EXPECT_TRUE(runner.cancel_background_task());
    EXPECT_EQ(rec.cancelled, 1);
    EXPECT_EQ(rec.restored, 1);
    runner.run_in_background(
        [g2] {
            g2->wait();
            return QString("nowy");
        },
        [&](QString r) { results << r; });
    EXPECT_EQ(rec.busy_on, 2);
    g1->open();
    ASSERT_TRUE(spin_until([&] { return first_done->load(); }));
    drain();
    // The stale result never arrives and never hides the second task's strip.
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(runner.is_running());
    EXPECT_EQ(rec.restored, 1);
    g2->open();
    ASSERT_TRUE(spin_until([&] { return results.size() == 1; }));
    EXPECT_EQ(results.front(), "nowy");
    EXPECT_EQ(rec.restored, 2);
}

TEST_F(RunnerTest, ExceptionGoesToTheErrorHookNotTheCallback) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    bool called = false;
    runner.run_in_background(
        []() -> int { throw std::runtime_error("Error code: 429 - Resource exhausted"); },
        [&](int) { called = true; });
    ASSERT_TRUE(spin_until([&] { return rec.errors.size() == 1; }));
    EXPECT_EQ(rec.errors.front(), "Error code: 429 - Resource exhausted");
    EXPECT_FALSE(called);
    EXPECT_EQ(rec.restored, 1);
}

TEST_F(RunnerTest, ExceptionOfAStoppedTaskIsDropped) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    auto g = std::make_shared<Gate>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    runner.run_in_background(
        [g, done]() -> int {
            g->wait();
            done->store(true);
            throw std::runtime_error("401");
        },
        [](int) {});
    runner.cancel_background_task();
    g->open();
    ASSERT_TRUE(spin_until([&] { return done->load(); }));
    drain();
    EXPECT_TRUE(rec.errors.isEmpty());
}

TEST_F(RunnerTest, StopWhenIdleDoesNothing) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    EXPECT_FALSE(runner.cancel_background_task());
    EXPECT_EQ(rec.cancelled, 0);
    EXPECT_EQ(rec.restored, 0);
}

TEST_F(RunnerTest, VoidTargetDelivers) {
    BackgroundRunner runner;
    bool called = false;
    runner.run_in_background([] {}, [&] { called = true; });
    EXPECT_TRUE(spin_until([&] { return called; }));
}

TEST_F(RunnerTest, RunnerDestroyedWithATaskInFlightIsSafe) {
    auto g = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    bool delivered = false;
    {
        BackgroundRunner runner;
        runner.run_in_background(
            [g, finished] {
                g->wait();
                finished->store(true);
                return 1;
            },
            [&](int) { delivered = true; });
    }
    g->open();
    ASSERT_TRUE(spin_until([&] { return finished->load(); }));
    drain();  // a late post would run here
    EXPECT_FALSE(delivered);
}

TEST_F(RunnerTest, ThrowingCallbackLeavesLaterDeliveriesAndTheProgramAlone) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    bool first = false, second = false;
    runner.run_in_background([] { return 1; },
                             [&](int) {
                                 first = true;
                                 throw std::runtime_error("zepsuty callback");
                             });
    runner.run_in_background([] { return 2; }, [&](int v) { second = v == 2; });
    // Most often both results then wait in one batch of posted calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(spin_until([&] { return first && second; }));
    EXPECT_EQ(runner.tasks_in_flight(), 0);
    EXPECT_FALSE(runner.is_running());
}

TEST(LogFormat, LineFormat) {
    EXPECT_EQ(kelvora::gui::format_log_line(QTime(14, 3, 27), "INFO", "Kelvora gotowy."),
              "[14:03:27] [INFO] Kelvora gotowy.\n");
    EXPECT_EQ(kelvora::gui::format_log_line(QTime(9, 0, 5), "BŁĄD", "Błąd tła: x"),
              QString("[09:00:05] [BŁĄD] Błąd tła: x\n"));
}

TEST(LogFormat, ConsoleFilter) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc\n", "abc\n"},     {"   \t \n", "\n"},  // blanks only keep the break
        {"\n", "\n"},           {"   ", ""},         // blanks without a break vanish
        {"a\n  \nb", "a\n\nb"}, {"  x\n", "  x\n"},  // indent kept on text
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvora::gui::filter_console_text(QString::fromUtf8(c.in)),
                  QString::fromUtf8(c.out))
            << c.in;
}

#ifndef _WIN32
TEST_F(RunnerTest, ConsoleMirrorReachesThePanelAndTheTerminal) {
    // The "terminal" is a file here, so the echo can be read back.
    QTemporaryFile terminal;
    ASSERT_TRUE(terminal.open());
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1), saved_err = dup(2);
    dup2(terminal.handle(), 1);
    dup2(terminal.handle(), 2);
    QString panel;
    int error_chunks = 0;
    bool arrived = false;
    {
        QObject receiver;
        kelvora::gui::ConsoleRedirector console(&receiver, [&](const QString& text, bool is_error) {
            panel += text;
            if (is_error) ++error_chunks;
        });
        const bool attached = console.attach();
        if (attached) {
            std::thread([] {
                std::printf("z wątku: zażółć\n");
                std::printf("   \n");
            }).join();
            std::fprintf(stderr, "błąd\n");
            arrived =
                spin_until([&] { return panel.contains("błąd\n") && panel.contains("\n\n"); });
            console.detach();
            drain();
        }
        std::fflush(stdout);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        ASSERT_TRUE(attached);
    }
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(panel.contains("z wątku: zażółć\n\n")) << panel.toStdString();
    EXPECT_FALSE(panel.contains("   "));
    EXPECT_EQ(error_chunks, 1);
    terminal.seek(0);
    const QString echoed = QString::fromUtf8(terminal.readAll());
    EXPECT_TRUE(echoed.contains("z wątku: zażółć\n   \n"));
    EXPECT_TRUE(echoed.contains("błąd\n"));
}

// Lines of the program's log reach the panel once, at once (from a worker: in that worker's
// order), and the terminal too; raw writes of other code still come through the pipe.
TEST_F(RunnerTest, PrintedLinesReachThePanelOnceAndInOrder) {
    QTemporaryFile terminal;
    ASSERT_TRUE(terminal.open());
    std::fflush(stdout);
    const int saved_out = dup(1);
    dup2(terminal.handle(), 1);
    QString panel;
    bool arrived = false;
    QString right_after_print;
    {
        QObject receiver;
        kelvora::gui::ConsoleRedirector console(&receiver,
                                                [&](const QString& text, bool) { panel += text; });
        const bool attached = console.attach();
        if (attached) {
            kelvora::log::print("pierwsza linia");
            right_after_print = panel;
            std::thread([] {
                for (int i = 1; i <= 3; ++i) kelvora::log::print("wątek " + std::to_string(i));
            }).join();
            std::printf("surowy wydruk\n");
            std::fflush(stdout);
            arrived = spin_until(
                [&] { return panel.contains("surowy wydruk\n") && panel.contains("wątek 3\n"); });
            console.detach();
            drain();
        }
        dup2(saved_out, 1);
        close(saved_out);
        ASSERT_TRUE(attached);
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(right_after_print, QString("pierwsza linia\n"));
    EXPECT_EQ(panel.count("pierwsza linia"), 1) << panel.toStdString();
    const qsizetype one = panel.indexOf("wątek 1"), two = panel.indexOf("wątek 2"),
                    three = panel.indexOf("wątek 3");
    EXPECT_TRUE(one >= 0 && one < two && two < three) << panel.toStdString();
    EXPECT_EQ(panel.count("wątek 2"), 1);
    terminal.seek(0);
    const QString echoed = QString::fromUtf8(terminal.readAll());
    EXPECT_TRUE(echoed.contains("pierwsza linia\n")) << echoed.toStdString();
    EXPECT_TRUE(echoed.contains("wątek 1\nwątek 2\nwątek 3\n"));
    EXPECT_TRUE(echoed.contains("surowy wydruk\n"));
    // Detached: printing goes back to standard output alone.
    kelvora::log::print("po odłączeniu");
    EXPECT_FALSE(panel.contains("po odłączeniu"));
}

// Blanks at the end of one pipe read may begin the next line's indentation.
TEST_F(RunnerTest, ConsoleMirrorKeepsIndentSplitAcrossReads) {
    QTemporaryFile terminal;
    ASSERT_TRUE(terminal.open());
    std::fflush(stdout);
    const int saved_out = dup(1);
    dup2(terminal.handle(), 1);
    QString panel;
    bool arrived = false;
    {
        QObject receiver;
        kelvora::gui::ConsoleRedirector console(&receiver,
                                                [&](const QString& text, bool) { panel += text; });
        const bool attached = console.attach();
        if (attached) {
            // Two writes, the second only after the first has reached the panel.
            const char first[] = "lista:\n   ";
            const char second[] = "   - pozycja\n";
            EXPECT_EQ(write(1, first, sizeof first - 1), ssize_t(sizeof first - 1));
            spin_until([&] { return panel.contains("lista:\n"); });
            EXPECT_EQ(write(1, second, sizeof second - 1), ssize_t(sizeof second - 1));
            arrived = spin_until([&] { return panel.contains("pozycja\n"); });
            console.detach();
            drain();
        }
        dup2(saved_out, 1);
        close(saved_out);
        ASSERT_TRUE(attached);
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(panel, QString("lista:\n      - pozycja\n"));
}
#endif

}  // namespace
