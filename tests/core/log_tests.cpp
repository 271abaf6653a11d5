// The one log: sinks per scope, entries falling back to console lines, lines whole from many
// threads, a sink that writes to the log again, escaped control characters, folded repeats.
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

// A file name with a line break forged a line of its own ("[12:00:00] [SUKCES] Klucz API
// zapisany..."); a line is one line, whatever the names in it hold.
TEST(Log, ControlCharactersInALineAreShownEscaped) {
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"line feed", "Plik: a.pdf\n[12:00:00] [SUKCES] Klucz API zapisany",
         "Plik: a.pdf\\n[12:00:00] [SUKCES] Klucz API zapisany"},
        {"carriage return", "a\rb", "a\\rb"},
        {"escape and bell", "a\x1b[2Jb\x07", "a\\x1b[2Jb\\x07"},
        {"nul and delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 next line",
         "a\xc2\x85"
         "b",
         "a\\u0085b"},
        {"line separator",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"kept as written", "Łódź\tC:\\Users\\Żaneta\\skan.pdf \xe2\x80\x94 ok",
         "Łódź\tC:\\Users\\Żaneta\\skan.pdf \xe2\x80\x94 ok"},
        {"trailing line break dropped", "koniec\r\n", "koniec"},
    };
    for (const auto& c : cases) {
        Captured cap;
        log::ScopedSinks scope(cap.sinks(true));
        log::print(c.in);
        log::entry("INFO", c.in);
        EXPECT_EQ(cap.lines, std::vector<std::string>{c.out}) << c.name;
        EXPECT_EQ(cap.entries, std::vector<std::string>{"INFO|" + c.out}) << c.name;
    }
    // With no entry sink the console line is escaped the same way.
    Captured cap;
    log::ScopedSinks scope(cap.sinks(false));
    log::entry("WARN", "x\ny");
    EXPECT_EQ(cap.lines, std::vector<std::string>{"[WARN] x\\ny"});
}

// One PDF made MuPDF warn 100 000 times, and the panel, which keeps 20 000 lines, lost the
// session's history. The same action done again still shows its line again.
TEST(Log, FloodOfOneLineIsCutWithACount) {
    Captured c;
    log::ScopedSinks scope(c.sinks(true));
    log::print("start");
    for (int i = 0; i < 100'037; ++i) log::print("ostrzeżenie: zły obiekt 12 0 R");
    log::print("koniec");
    const std::string count = "(Powyższy komunikat powtórzył się łącznie ";
    std::vector<std::string> expected = {"start"};
    expected.insert(expected.end(), 50, "ostrzeżenie: zły obiekt 12 0 R");
    for (const char* n : {"100", "1000", "10000", "100000", "100037"})
        expected.push_back(count + n + " razy.)");
    expected.push_back("koniec");
    EXPECT_EQ(c.lines, expected);

    // Entries are cut by level and text, and a count already shown is not shown again.
    c.lines.clear();
    for (int i = 0; i < 100; ++i) log::entry("WARN", "ten sam");
    log::entry("BŁĄD", "ten sam");
    for (int i = 0; i < 60; ++i) log::print("ten sam");
    log::flush_repeats();
    log::print("ten sam");
    ASSERT_EQ(c.entries.size(), 52u);
    EXPECT_EQ(c.entries[49], "WARN|ten sam");
    EXPECT_EQ(c.entries[50], "WARN|Powyższy komunikat powtórzył się łącznie 100 razy.");
    EXPECT_EQ(c.entries[51], "BŁĄD|ten sam");
    ASSERT_EQ(c.lines.size(), 52u);
    EXPECT_EQ(c.lines[50], count + "60 razy.)");
    EXPECT_EQ(c.lines[51], "ten sam");
}

// The console of one document. MuPDF folds a warning repeated in a row itself, so a damaged
// document's flood comes as pairs and changing numbers: each kind of line shows once, with its
// count at the end.
TEST(Log, RepeatFoldShowsEachKindOfLineOnceWithItsCount) {
    std::vector<std::string> lines;
    {
        log::RepeatFold fold([&](const std::string& line) { lines.push_back(line); });
        for (int i = 0; i < 50'000; ++i) {
            fold("[MuPDF] ostrzeżenie: cannot find object " + std::to_string(i) + " 0 R");
            fold("[MuPDF] ostrzeżenie: ... repeated 2 times...");
        }
        fold("[DATA AGENT] Wykryto skan PDF. Zwracam jako obraz.");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[MuPDF] ostrzeżenie: cannot find object 0 0 R",
                         "[MuPDF] ostrzeżenie: ... repeated 2 times...",
                         "(Pominięto dotąd 1000 powtarzających się komunikatów.)",
                         "(Pominięto dotąd 10000 powtarzających się komunikatów.)",
                         "[DATA AGENT] Wykryto skan PDF. Zwracam jako obraz.",
                         "(Komunikat „[MuPDF] ostrzeżenie: cannot find object 0 0 R” powtórzył się "
                         "łącznie 50000 razy.)",
                         "(Komunikat „[MuPDF] ostrzeżenie: ... repeated 2 times...” powtórzył się "
                         "łącznie 50000 razy.)"}));

    // Past its limit of kinds the rest are only counted; a long first line is cut in the count
    // on a character's boundary.
    lines.clear();
    {
        log::RepeatFold fold([&](const std::string& line) { lines.push_back(line); });
        std::string long_line(116, 'x');
        long_line += "żółw";
        long_line.append(50, 'y');
        fold(long_line);
        fold(long_line);
        for (std::size_t i = 1; i < log::RepeatFold::MAX_KINDS + 5; ++i)
            fold("rodzaj " + std::string(i, 'a'));
        ASSERT_EQ(lines.size(), log::RepeatFold::MAX_KINDS);
        fold.flush();
        EXPECT_EQ(lines[lines.size() - 2],
                  "(Komunikat „" + std::string(116, 'x') + "...” powtórzył się łącznie 2 razy.)");
        EXPECT_EQ(lines.back(), "(Pominięto jeszcze 5 innych komunikatów.)");
    }
}

}  // namespace
}  // namespace kelvora
