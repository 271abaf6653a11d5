// The background runner's delivery and cancel rules, the log line format and the console mirror.
// GoogleTest rather than QtTest, so it also runs cleanly under ThreadSanitizer.
#include <gtest/gtest.h>

#include "test_sync.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <QTime>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "gui/background_runner.h"
#include "gui/console_redirector.h"
#include "gui/log_format.h"
#include "gui/run_then_callback.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using kelvora::gui::BackgroundRunner;
using kelvora::gui::run_then_callback;

namespace {

// Created on the first call and never deleted, so it outlives every test. QCoreApplication keeps
// references to argc and argv, which is why they are static too.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "app_runner_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Lets posted calls that may be queued run.
void drain() {
    // At least 10 ms in five rounds, so that a completion posted a little late is also run. Tests
    // use it before they check that something did not arrive.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

using kelvora::test::Gate;
using kelvora::test::spin_until;

// Counts the hook calls of one runner. The hooks capture this, so the recorder must stay in place
// for as long as the runner can call them.
struct Recorder {
    int busy_on = 0;
    int restored = 0;
    int cancelled = 0;
    QStringList errors;
    BackgroundRunner::Hooks hooks() {
        // Filled by position: busy, restored, error, cancelled.
        return {[this] { ++busy_on; }, [this] { ++restored; },
                [this](const QString& e) { errors << e; }, [this] { ++cancelled; }};
    }
};

class RunnerTest : public ::testing::Test {
  protected:
    // Posted calls need an application object, so it has to exist before the first test starts a
    // task.
    static void SetUpTestSuite() { app(); }
    // GoogleTest builds a new fixture for each test, so no task of an earlier test shares this
    // context.
    QObject owner;  // the context the callbacks belong to
};

// Opens its gate when the last copy goes: held by a target, it tells that the worker has
// finished (queued or dropped its completion) and let go of its job.
struct Marker {
    // Shared, because the test waits on the gate after the Marker itself is gone: it keeps its own
    // copy of the pointer before it hands the Marker to the target.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    ~Marker() { gate->open(); }
};

TEST_F(RunnerTest, TwoTasksBothDeliverAndTheStripHidesWhenTheFirstEnds) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    // The gates hold both workers, so the test decides which one ends first.
    auto g1 = std::make_shared<Gate>(), g2 = std::make_shared<Gate>();
    QStringList results;
    runner.run_in_background(
        &owner,
        [g1] {
            g1->wait();
            return QString("pierwszy");
        },
        [&](QString r) { results << r; });
    runner.run_in_background(
        &owner,
        [g2] {
            g2->wait();
            return QString("drugi");
        },
        [&](QString r) { results << r; });
    // The second start finds the runner busy already and does not raise the busy hook again.
    EXPECT_EQ(rec.busy_on, 1);
    EXPECT_TRUE(runner.is_running());
    g1->open();
    ASSERT_TRUE(spin_until([&] { return results.size() == 1; }));
    EXPECT_EQ(results.front(), "pierwszy");
    EXPECT_EQ(rec.restored, 1);
    // is_running follows the busy strip and not the workers: it is false here although the second
    // task still waits at its gate.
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
    // Written on the worker and read here, hence atomic; shared, so the worker still has a valid
    // flag if a failed ASSERT leaves the test early.
    auto first_done = std::make_shared<std::atomic<bool>>(false);
    QStringList results;
    runner.run_in_background(
        &owner,
        [g1, first_done] {
            g1->wait();
            first_done->store(true);
            return QString("stary");
        },
        [&](QString r) { results << r; });
    // The stop takes effect at once and does not wait for the worker, which is still held at g1.
    // The UI is restored here, and not when the worker ends.
    EXPECT_TRUE(runner.cancel_background_task());
    EXPECT_EQ(rec.cancelled, 1);
    EXPECT_EQ(rec.restored, 1);
    runner.run_in_background(
        &owner,
        [g2] {
            g2->wait();
            return QString("nowy");
        },
        [&](QString r) { results << r; });
    // The stop left the runner idle, so this start raises the busy hook a second time.
    EXPECT_EQ(rec.busy_on, 2);
    g1->open();
    // The flag is set just before the target returns, so the stale completion can still be on its
    // way; the drain gives it time to turn up.
    ASSERT_TRUE(spin_until([&] { return first_done->load(); }));
    drain();
    // The stale result never arrives and never hides the second task's strip.
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(runner.is_running());
    // Still 1, from the stop: had the stale completion been counted, it would have restored the UI
    // under the running second task.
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
    // The return type has to be spelled out: a lambda that only throws would be deduced as void,
    // and the callback takes an int.
    runner.run_in_background(
        &owner, []() -> int { throw std::runtime_error("Error code: 429 - Resource exhausted"); },
        [&](int) { called = true; });
    ASSERT_TRUE(spin_until([&] { return rec.errors.size() == 1; }));
    // The hook gets the text of what() unchanged.
    EXPECT_EQ(rec.errors.front(), "Error code: 429 - Resource exhausted");
    EXPECT_FALSE(called);
    // An error ends the busy state just as a result does.
    EXPECT_EQ(rec.restored, 1);
}

TEST_F(RunnerTest, ExceptionOfAStoppedTaskIsDropped) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    auto g = std::make_shared<Gate>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    runner.run_in_background(
        &owner,
        [g, done]() -> int {
            g->wait();
            done->store(true);
            throw std::runtime_error("401");
        },
        [](int) {});
    // Stopped while the worker is held at the gate, so the exception is certain to come after the
    // stop.
    runner.cancel_background_task();
    g->open();
    ASSERT_TRUE(spin_until([&] { return done->load(); }));
    drain();
    EXPECT_TRUE(rec.errors.isEmpty());
}

// A task counts as in flight for its own context only, until it is handed back, fails or is
// stopped; how it ended must not leave the context marked busy.
TEST_F(RunnerTest, TaskInFlightForItsContextUntilItEnds) {
    // The three ways a task can end, each tried with a new runner and gate so that nothing carries
    // over.
    enum class End { Result, Error, Stop };
    for (const End end : {End::Result, End::Error, End::Stop}) {
        SCOPED_TRACE(static_cast<int>(end));
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        QObject other;
        auto gate = std::make_shared<Gate>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        bool delivered = false;
        EXPECT_FALSE(runner.has_task_for(&owner));
        runner.run_in_background(
            &owner,
            [gate, done, end]() -> int {
                gate->wait();
                done->store(true);
                if (end == End::Error) throw std::runtime_error("błąd");
                return 1;
            },
            [&](int) { delivered = true; });
        // The gate is still closed, so the task cannot have ended between the start and these
        // checks.
        EXPECT_TRUE(runner.has_task_for(&owner));
        EXPECT_FALSE(runner.has_task_for(&other));
        EXPECT_FALSE(runner.has_task_for(nullptr));
        if (end == End::Stop) {
            EXPECT_TRUE(runner.cancel_background_task());
            // A stop frees the context at once, even though the worker has yet to pass the gate.
            EXPECT_FALSE(runner.has_task_for(&owner));
        }
        gate->open();
        // The target sets the flag in all three cases, the stopped one included. It says that the
        // worker got through, not that its completion was delivered, so the result and the error
        // are awaited separately below.
        ASSERT_TRUE(spin_until([&] { return done->load(); }));
        if (end == End::Result) {
            ASSERT_TRUE(spin_until([&] { return delivered; }));
        }
        if (end == End::Error) {
            ASSERT_TRUE(spin_until([&] { return rec.errors.size() == 1; }));
        }
        drain();
        EXPECT_FALSE(runner.has_task_for(&owner));
    }
}

TEST_F(RunnerTest, StopWhenIdleDoesNothing) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    // False tells the caller that there was nothing to stop, and then no hook is called either.
    EXPECT_FALSE(runner.cancel_background_task());
    EXPECT_EQ(rec.cancelled, 0);
    EXPECT_EQ(rec.restored, 0);
}

TEST_F(RunnerTest, VoidTargetDelivers) {
    BackgroundRunner runner;
    bool called = false;
    // A target without a result is paired with a callback without parameters.
    runner.run_in_background(
        &owner, [] {}, [&] { called = true; });
    EXPECT_TRUE(spin_until([&] { return called; }));
}

TEST_F(RunnerTest, RunnerDestroyedWithATaskInFlightIsSafe) {
    auto g = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    bool delivered = false;
    {
        // The runner dies at the end of this block with its worker still at the gate. Its
        // destructor must not wait for the worker: the gate opens only afterwards, so waiting
        // would hang the test.
        BackgroundRunner runner;
        runner.run_in_background(
            &owner,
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
    // The worker finished normally, but its completion had no runner left to deliver it.
    EXPECT_FALSE(delivered);
}

TEST_F(RunnerTest, ThrowingCallbackLeavesLaterDeliveriesAndTheProgramAlone) {
    BackgroundRunner runner;
    Recorder rec;
    runner.set_hooks(rec.hooks());
    bool first = false, second = false;
    runner.run_in_background(
        &owner, [] { return 1; },
        [&](int) {
            // Set before the throw, so the wait below can see that the callback ran.
            first = true;
            throw std::runtime_error("zepsuty callback");
        });
    runner.run_in_background(
        &owner, [] { return 2; }, [&](int v) { second = v == 2; });
    // Most often both results then wait in one batch of posted calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(spin_until([&] { return first && second; }));
    // The throwing delivery is counted as finished too; otherwise the number would stay at 1 for
    // good.
    EXPECT_EQ(runner.tasks_in_flight(), 0);
    EXPECT_FALSE(runner.is_running());
}

// A completion whose context is destroyed first is dropped, result and error alike, and the
// strip still goes away: the runner's own bookkeeping does not depend on the context.
TEST_F(RunnerTest, CompletionOfADestroyedContextIsDroppedButTheUiIsRestored) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "error" : "result");
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        auto g = std::make_shared<Gate>();
        auto marker = std::make_shared<Marker>();
        // Copied before the Marker is moved into the target, as the pointer is empty after that.
        const auto worker_done = marker->gate;
        bool called = false;
        auto context = std::make_unique<QObject>();
        runner.run_in_background(
            context.get(),
            [g, marker = std::move(marker), throws]() -> int {
                g->wait();
                if (throws) throw std::runtime_error("401");
                return 1;
            },
            [&](int) { called = true; });
        // The worker is still held, so its completion is certain to find the context gone.
        context.reset();
        g->open();
        // Blocks without running events. Once it returns, the worker has let go of its job, and
        // what is left to happen is on this thread.
        worker_done->wait();
        // The restore hook still comes, although neither the callback nor the error hook may run.
        ASSERT_TRUE(spin_until([&] { return rec.restored == 1; }));
        drain();
        EXPECT_FALSE(called);
        EXPECT_TRUE(rec.errors.isEmpty());
        EXPECT_EQ(rec.busy_on, 1);
        EXPECT_EQ(rec.restored, 1);
        EXPECT_FALSE(runner.is_running());
        EXPECT_EQ(runner.tasks_in_flight(), 0);
    }
}

class RunThenCallbackTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app(); }
};

TEST_F(RunThenCallbackTest, ResultErrorAndVoidArriveOnTheContextsThread) {
    QObject context;
    // The test's own thread, where the context was created and where both kinds of callback have
    // to run.
    QThread* const ui = QThread::currentThread();
    int result = 0;
    QString error;
    bool void_done = false;
    QThread *result_thread = nullptr, *error_thread = nullptr, *void_thread = nullptr;
    // Only the first task carries a Marker; the other two are simply awaited by their effects.
    auto marker = std::make_shared<Marker>();
    const auto worker_done = marker->gate;
    run_then_callback(
        &context, [marker = std::move(marker)] { return 42; },
        [&](int r) {
            result = r;
            result_thread = QThread::currentThread();
        },
        [&](const QString&) { ADD_FAILURE() << "error for a result"; });
    run_then_callback(
        &context, []() -> int { throw std::runtime_error("Error code: 429"); },
        [&](int) { ADD_FAILURE() << "result for an error"; },
        [&](const QString& e) {
            error = e;
            error_thread = QThread::currentThread();
        });
    run_then_callback(
        &context, [] {},
        [&] {
            void_done = true;
            void_thread = QThread::currentThread();
        });
    // The result still arrives after its worker has let go of everything.
    worker_done->wait();
    // The starting 0 doubles as "not arrived yet", which works because the target returns 42. The
    // variables need no lock, since the callbacks write them on this same thread.
    ASSERT_TRUE(spin_until([&] { return result && !error.isEmpty() && void_done; }));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(error, "Error code: 429");
    EXPECT_EQ(result_thread, ui);
    EXPECT_EQ(error_thread, ui);
    EXPECT_EQ(void_thread, ui);
}

// The context goes away before the worker ends, or after it queued its completion but before
// the event loop ran it: either way neither callback runs.
TEST_F(RunThenCallbackTest, CompletionOfADestroyedContextIsDropped) {
    // Two flags crossed: result or error, and context destroyed before or after the worker has
    // finished.
    const struct {
        const char* name;
        bool throws;
        bool destroy_after_the_worker;
    } cases[] = {
        {"result, worker still running", false, false},
        {"error, worker still running", true, false},
        {"result already queued", false, true},
        {"error already queued", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = std::make_unique<QObject>();
        auto g = std::make_shared<Gate>();
        auto marker = std::make_shared<Marker>();
        const auto worker_done = marker->gate;
        int calls = 0;
        auto life = std::make_shared<int>(0);  // held by both callbacks
        // Once the local pointer is reset, the callbacks are the sole owners, so this expires
        // exactly when their last copies are destroyed.
        const std::weak_ptr<int> callbacks_alive = life;
        run_then_callback(
            context.get(),
            [g, marker = std::move(marker), throws = c.throws]() -> QString {
                g->wait();
                if (throws) throw std::runtime_error("401");
                return QStringLiteral("wynik");
            },
            [&calls, life](QString) { ++calls; }, [&calls, life](const QString&) { ++calls; });
        life.reset();
        // In the first two cases the context goes while the gate still holds the worker, before
        // there is any completion.
        if (!c.destroy_after_the_worker) context.reset();
        g->open();
        // Returns when the worker has dropped its job. As the event loop has not run, a completion
        // for a living context must still be in the queue.
        worker_done->wait();  // no events run meanwhile
        if (c.destroy_after_the_worker) {
            EXPECT_FALSE(callbacks_alive.expired());  // waiting in the queue
            context.reset();
        }
        drain();
        // One counter for both callbacks: zero means that neither the result nor the error got
        // through.
        EXPECT_EQ(calls, 0);
        // Dropping a completion destroys it: nothing of it is left to run later.
        EXPECT_TRUE(callbacks_alive.expired());
    }
}

TEST(LogFormat, LineFormat) {
    // Hours, minutes and seconds are padded to two digits, as 9:00:05 below shows, and the line
    // break is part of the result.
    EXPECT_EQ(kelvora::gui::format_log_line(QTime(14, 3, 27), "INFO", "Kelvora gotowy."),
              "[14:03:27] [INFO] Kelvora gotowy.\n");
    EXPECT_EQ(kelvora::gui::format_log_line(QTime(9, 0, 5), "BŁĄD", "Błąd tła: x"),
              QString("[09:00:05] [BŁĄD] Błąd tła: x\n"));
}

TEST(LogFormat, ConsoleFilter) {
    // The filter works line by line: in "a\n  \nb" the middle line is blank, so it loses its two
    // spaces but keeps its break, while "  x" keeps its indent because text follows.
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
    // Whatever stdio still buffers must go to the real output now; after dup2 it would land in the
    // file.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the real descriptors, needed to put them back at the end.
    const int saved_out = dup(1), saved_err = dup(2);
    // Both descriptors share one open file and so one write position: output and error text follow
    // each other instead of overwriting.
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
        // Attached after the redirection, so the console takes the file for the terminal and
        // echoes into it.
        const bool attached = console.attach();
        if (attached) {
            // Printed on another thread to show that the mirror covers the whole process and not
            // just the thread that attached it.
            std::thread([] {
                std::printf("z wątku: zażółć\n");
                std::printf("   \n");
            }).join();
            std::fprintf(stderr, "błąd\n");
            // The double break appears once the blank line has been reduced to its "\n" behind the
            // first line, so this waits for output and error text alike.
            arrived =
                spin_until([&] { return panel.contains("błąd\n") && panel.contains("\n\n"); });
            // Detached before the descriptors are put back; the drain then delivers pieces that
            // were already posted.
            console.detach();
            drain();
        }
        std::fflush(stdout);
        // Restored whether or not attaching worked, and before the ASSERT, which returns from the
        // test: its message must reach the real output.
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        ASSERT_TRUE(attached);
    }
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(panel.contains("z wątku: zażółć\n\n")) << panel.toStdString();
    // The three blanks are missing from the panel but kept in the echo, as checked below: the
    // filter applies to the panel alone.
    EXPECT_FALSE(panel.contains("   "));
    // One line on stderr arrives as one piece marked as an error; the printed lines are not
    // marked.
    EXPECT_EQ(error_chunks, 1);
    // The echo left the shared position at the end of the file, so reading has to start over.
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
            // Copied before any event can run: a line logged on this thread has to be in the panel
            // when print returns, not after a trip through the pipe.
            right_after_print = panel;
            std::thread([] {
                // Logged from a worker, these lines may arrive later, but their order among
                // themselves must hold.
                for (int i = 1; i <= 3; ++i) kelvora::log::print("wątek " + std::to_string(i));
            }).join();
            // Bypasses the program's log, so it can reach the panel only through the pipe. Its
            // place relative to the logged lines is not checked.
            std::printf("surowy wydruk\n");
            std::fflush(stdout);
            // Waits for both routes, since neither says anything about the progress of the other.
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
    // print also writes to the terminal. That copy must not come back through the pipe, or the
    // panel would show the line twice.
    EXPECT_EQ(panel.count("pierwsza linia"), 1) << panel.toStdString();
    const qsizetype one = panel.indexOf("wątek 1"), two = panel.indexOf("wątek 2"),
                    three = panel.indexOf("wątek 3");
    EXPECT_TRUE(one >= 0 && one < two && two < three) << panel.toStdString();
    EXPECT_EQ(panel.count("wątek 2"), 1);
    terminal.seek(0);
    const QString echoed = QString::fromUtf8(terminal.readAll());
    EXPECT_TRUE(echoed.contains("pierwsza linia\n")) << echoed.toStdString();
    // Here the three lines must also be adjacent, while in the panel only their order is checked.
    EXPECT_TRUE(echoed.contains("wątek 1\nwątek 2\nwątek 3\n"));
    EXPECT_TRUE(echoed.contains("surowy wydruk\n"));
    // Detached: printing goes back to standard output alone.
    kelvora::log::print("po odłączeniu");
    // The panel string outlives the console, so a line that still reached it after detaching would
    // show up here.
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
            // write goes past the stdio buffer, so the piece ends exactly after the three blanks.
            // sizeof counts the closing null character, hence the - 1.
            EXPECT_EQ(write(1, first, sizeof first - 1), ssize_t(sizeof first - 1));
            // Waits for the line alone: the three blanks after it are held back until it is known
            // what follows them.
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
    // Six blanks: three from the end of the first write and three from the start of the second.
    // Filtering each read by itself would drop the first three as a blank line.
    EXPECT_EQ(panel, QString("lista:\n      - pozycja\n"));
}
#endif

}  // namespace
