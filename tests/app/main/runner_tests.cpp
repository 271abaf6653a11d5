// The background runner's delivery and cancel rules, the log line format and the console mirror.
#include <QCoreApplication>
#include <QTemporaryFile>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/shell/background_runner.h"
#include "app/shell/console_redirector.h"
#include "app/shell/log_format.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using kelvora::app::BackgroundRunner;

namespace {

// A one-shot gate a worker waits on, so a test decides when each task ends.
class Gate {
  public:
    // The flag changes under the mutex, so a waiter that has just found it false cannot miss the
    // notification before it goes to sleep.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        // The predicate lets wait() return at once if open() came first, and sends the thread back
        // to sleep after a spurious wakeup.
        cv_.wait(lock, [this] { return open_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Counts the hook calls of one test. The hooks capture this, so a Recorder must not be moved or
// copied while they are in use.
struct Recorder {
    int busy_on = 0;
    int restored = 0;
    int cancelled = 0;
    QStringList errors;
    BackgroundRunner::Hooks hooks() {
        // Hooks is filled by position: busy, restored, error, cancelled. Three of these lambdas
        // take no arguments, so a changed member order would still compile and count the wrong
        // events.
        return {[this] { ++busy_on; }, [this] { ++restored; },
                [this](const QString& e) { errors << e; }, [this] { ++cancelled; }};
    }
};

}  // namespace

class RunnerTests : public QObject {
    Q_OBJECT
  private slots:
    void two_tasks_both_deliver_and_strip_hides_after_first() {
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        // Gates are shared with the workers, because a failed check returns from the test while a
        // worker may still be waiting on one.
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
        // The second start finds the runner already busy, so the busy hook is not called again.
        QCOMPARE(rec.busy_on, 1);
        QVERIFY(runner.is_running());
        // Only the first gate opens, which fixes the order of the results: the second task cannot
        // finish yet.
        g1->open();
        // QTRY_COMPARE runs the event loop while it polls, so a result posted to this thread can
        // arrive.
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.front(), QString("pierwszy"));
        QCOMPARE(rec.restored, 1);
        // The second worker is still blocked on g2, yet the runner reports idle: is_running()
        // follows the busy state, not the number of live tasks.
        QVERIFY(!runner.is_running());
        g2->open();
        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results.back(), QString("drugi"));
        QCOMPARE(rec.restored, 1);  // already idle: nothing to restore twice
    }

    void stopped_task_result_is_dropped_and_leaves_next_task_alone() {
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        auto g1 = std::make_shared<Gate>(), g2 = std::make_shared<Gate>();
        QStringList results;
        auto first_done = std::make_shared<std::atomic<bool>>(false);
        runner.run_in_background(
            [g1, first_done] {
                g1->wait();
                first_done->store(true);
                return QString("stary");
            },
            [&](QString r) { results << r; });
        // Cancelling takes effect before the call returns: both hooks are checked below without
        // running the event loop, while the worker still waits on its gate.
        QVERIFY(runner.cancel_background_task());
        QCOMPARE(rec.cancelled, 1);
        QCOMPARE(rec.restored, 1);
        runner.run_in_background(
            [g2] {
                g2->wait();
                return QString("nowy");
            },
            [&](QString r) { results << r; });
        // The cancel made the runner idle, so this start counts as a new busy period and the count
        // goes from 1 to 2.
        QCOMPARE(rec.busy_on, 2);
        g1->open();
        // The stale result never arrives and never hides the second task's strip.
        QTRY_VERIFY(first_done->load());
        // The flag is set before the task returns its string, so seeing it true does not prove the
        // result was posted. The pause gives a late delivery time to show up.
        QTest::qWait(20);
        QCoreApplication::processEvents();
        QCOMPARE(results.size(), 0);
        QVERIFY(runner.is_running());
        QCOMPARE(rec.restored, 1);
        g2->open();
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.front(), QString("nowy"));
        QCOMPARE(rec.restored, 2);
    }

    void exception_goes_to_error_hook_not_callback() {
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        bool called = false;
        // The body only throws, so without the explicit int return type the lambda would return
        // void and not match a callback that takes an int.
        runner.run_in_background(
            []() -> int { throw std::runtime_error("Error code: 429 - Resource exhausted"); },
            [&](int) { called = true; });
        QTRY_COMPARE(rec.errors.size(), 1);
        QCOMPARE(rec.errors.front(), QString("Error code: 429 - Resource exhausted"));
        QVERIFY(!called);
        // A failed task ends the busy state just as a successful one does.
        QCOMPARE(rec.restored, 1);
    }

    void exception_of_stopped_task_is_dropped() {
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        auto g = std::make_shared<Gate>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        runner.run_in_background(
            [g, done]() -> int {
                g->wait();
                // Set just before the throw, so the test knows the worker got past the gate; the
                // wait below covers the time the exception needs to travel.
                done->store(true);
                throw std::runtime_error("401");
            },
            [](int) {});
        runner.cancel_background_task();
        g->open();
        QTRY_VERIFY(done->load());
        QTest::qWait(20);
        QCoreApplication::processEvents();
        QCOMPARE(rec.errors.size(), 0);
    }

    void stop_when_idle_does_nothing() {
        BackgroundRunner runner;
        Recorder rec;
        runner.set_hooks(rec.hooks());
        QVERIFY(!runner.cancel_background_task());
        QCOMPARE(rec.cancelled, 0);
        QCOMPARE(rec.restored, 0);
    }

    void void_target_delivers() {
        BackgroundRunner runner;
        bool called = false;
        // No hooks are set here, so delivery must also work with the default ones, and a void task
        // calls its callback without arguments.
        runner.run_in_background([] {}, [&] { called = true; });
        QTRY_VERIFY(called);
    }

    void runner_destroyed_with_task_in_flight_is_safe() {
        auto g = std::make_shared<Gate>();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        {
            BackgroundRunner runner;
            runner.run_in_background(
                [g, finished] {
                    g->wait();
                    finished->store(true);
                    return 1;
                },
                [](int) { QFAIL("a result reached a destroyed runner"); });
        }
        // The gate opens only after the runner is gone, so a destructor that waited for its worker
        // would hang this test.
        g->open();
        QTRY_VERIFY(finished->load());
        QTest::qWait(50);  // a late post would run here
    }

    void log_line_format() {
        QCOMPARE(kelvora::app::format_log_line(QTime(14, 3, 27), "INFO", "Kelvora gotowy."),
                 QString("[14:03:27] [INFO] Kelvora gotowy.\n"));
        // Hours, minutes and seconds are padded to two digits, so 9:00:05 prints as 09:00:05;
        // letters outside ASCII pass through unchanged.
        QCOMPARE(kelvora::app::format_log_line(QTime(9, 0, 5), "BŁĄD", "Błąd tła: x"),
                 QString("[09:00:05] [BŁĄD] Błąd tła: x\n"));
    }

    // Qt Test pairs this with console_filter by the _data suffix and runs that test once per row.
    void console_filter_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain line") << "abc\n"
                                    << "abc\n";
        QTest::newRow("blanks only keep the break") << "   \t \n"
                                                    << "\n";
        QTest::newRow("a lone break") << "\n"
                                      << "\n";
        QTest::newRow("blanks without break vanish") << "   "
                                                     << "";
        // Filtering goes line by line: "a\n" stays, "  \n" shrinks to "\n", and the last "b" gains
        // no break.
        QTest::newRow("mixed") << "a\n  \nb"
                               << "a\n\nb";
        QTest::newRow("indent kept on text") << "  x\n"
                                             << "  x\n";
    }
    void console_filter() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(kelvora::app::filter_console_text(in), out);
    }

#ifndef _WIN32
    void console_mirror_reaches_panel_and_terminal() {
        // The "terminal" is a file here, so the echo can be read back.
        QTemporaryFile terminal;
        QVERIFY(terminal.open());
        // Text still buffered from earlier output must leave before the descriptors are swapped,
        // or it would land in the temporary file.
        std::fflush(stdout);
        std::fflush(stderr);
        // These duplicates keep the real streams open, so they can be put back after the test.
        const int saved_out = dup(1), saved_err = dup(2);
        dup2(terminal.handle(), 1);
        dup2(terminal.handle(), 2);
        QString panel;
        int error_chunks = 0;
        QObject receiver;
        {
            kelvora::app::ConsoleRedirector console(&receiver,
                                                    [&](const QString& text, bool is_error) {
                                                        panel += text;
                                                        if (is_error) ++error_chunks;
                                                    });
            QVERIFY(console.attach());
            std::thread([] {
                std::printf("z wątku: zażółć\n");
                std::printf("   \n");
            }).join();
            std::fprintf(stderr, "błąd\n");
            QTRY_VERIFY(panel.contains("błąd\n"));
            // The second break is what remains of the line of three blanks printed after the text.
            QTRY_VERIFY(panel.contains("zażółć\n\n"));
            console.detach();
            QCoreApplication::processEvents();
        }
        // Anything left in the buffer belongs to the temporary file, so it is flushed before
        // descriptor 1 points back to the real output.
        std::fflush(stdout);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        close(saved_out);
        close(saved_err);
        QVERIFY2(panel.contains("z wątku: zażółć\n\n"), qPrintable(panel));
        QVERIFY(!panel.contains("   "));
        QCOMPARE(error_chunks, 1);
        // The duplicated descriptors share one file offset, which the writes left at the end, so
        // reading must start from the beginning again.
        terminal.seek(0);
        const QString echoed = QString::fromUtf8(terminal.readAll());
        // The echo keeps the three blanks that the panel dropped: filtering applies to the panel's
        // copy only.
        QVERIFY(echoed.contains("z wątku: zażółć\n   \n"));
        QVERIFY(echoed.contains("błąd\n"));
    }
#endif
};

QTEST_GUILESS_MAIN(RunnerTests)
#include "runner_tests.moc"
