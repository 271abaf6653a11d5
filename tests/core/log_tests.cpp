// The one log: sinks per scope, entries falling back to console lines, lines whole from many
// threads, and a sink that writes to the log again.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace kelvora {
namespace {

// Collects what the log hands out. The sinks point back to this object, so it has to outlive them;
// the tests declare it before the ScopedSinks, which is then destroyed first. The mutex lets sinks
// be called from several threads.
struct Captured {
    std::mutex mutex;
    std::vector<std::string> lines, entries;
    log::Sinks sinks(bool with_entries) {
        log::Sinks s;
        s.print = [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
        // Left empty, the entry sink makes the log fall back to print lines, which is what the
        // tests passing false rely on.
        if (with_entries)
            s.entry = [this](const std::string& level, const std::string& message) {
                std::lock_guard lock(mutex);
                entries.push_back(level + "|" + message);
            };
        return s;
    }
};

TEST(Log, EntryWithoutSinkBecomesAConsoleLine) {
    Captured c;
    log::ScopedSinks scope(c.sinks(false));
    log::entry("KONFIG", "Wczytywanie konfiguracji...");
    log::print("surowa linia");
    EXPECT_EQ(c.lines,
              (std::vector<std::string>{"[KONFIG] Wczytywanie konfiguracji...", "surowa linia"}));
}

TEST(Log, ScopesNestAndRestoreTheOuterSinks) {
    Captured outer, inner;
    log::ScopedSinks a(outer.sinks(true));
    {
        // While this inner scope lives, entries go to it alone and not to the outer one as well.
        // Its end puts the outer sinks back.
        log::ScopedSinks b(inner.sinks(true));
        log::entry("BŁĄD", "wewnątrz");
    }
    log::entry("INFO", "na zewnątrz");
    EXPECT_EQ(inner.entries, std::vector<std::string>{"BŁĄD|wewnątrz"});
    EXPECT_EQ(outer.entries, std::vector<std::string>{"INFO|na zewnątrz"});
}

TEST(Log, EntrySinkReplacedAloneKeepsThePrintSink) {
    Captured c;
    log::ScopedSinks scope(c.sinks(false));
    std::vector<std::string> panel;
    // Only the entry sink is exchanged, so print lines still reach c. The lambda refers to the
    // local panel, so it is taken out again before the test ends.
    log::set_entry_sink(
        [&](const std::string& l, const std::string& m) { panel.push_back(l + m); });
    log::entry("GUI", "x");
    log::print("y");
    // An empty function removes the sink, and entries become console lines again, as "[GUI] z"
    // shows.
    log::set_entry_sink({});
    log::entry("GUI", "z");
    EXPECT_EQ(panel, std::vector<std::string>{"GUIx"});
    EXPECT_EQ(c.lines, (std::vector<std::string>{"y", "[GUI] z"}));
}

// A window without its panel yet prints what it is given: the sink writes to the log again.
TEST(Log, SinkMayWriteToTheLogAgain) {
    Captured c;
    log::ScopedSinks scope(c.sinks(false));
    // This sink calls log::print from inside log::entry. If the log held an ordinary mutex while
    // calling a sink, the test would hang here.
    log::set_entry_sink([](const std::string& level, const std::string& message) {
        log::print("(" + level + ") " + message);
    });
    log::entry("WARN", "bez panelu");
    log::set_entry_sink({});
    EXPECT_EQ(c.lines, std::vector<std::string>{"(WARN) bez panelu"});
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
    Captured c;
    log::ScopedSinks scope(c.sinks(true));
    constexpr int THREADS = 8, LINES = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < LINES; ++i) {
                log::print("wątek " + std::to_string(t) + " linia " + std::to_string(i));
                log::entry("PROCES", std::to_string(t));
            }
        });
    // Joining first lets the checks below read the vectors without taking the lock.
    for (auto& th : threads) th.join();
    ASSERT_EQ(c.lines.size(), size_t(THREADS * LINES));
    const std::set<std::string> distinct(c.lines.begin(), c.lines.end());
    // Thread and line number make each of the 8 * 200 = 1600 texts unique, so 1600 distinct ones
    // mean that none was mixed with another or written twice. Entry texts repeat, which is why
    // only their number is checked.
    EXPECT_EQ(distinct.size(), c.lines.size());
    EXPECT_EQ(c.entries.size(), size_t(THREADS * LINES));
}

}  // namespace
}  // namespace kelvora
