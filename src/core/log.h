#pragma once
// The one log of the program. Console lines go to standard output (the window mirrors that into
// its log panel); entries carry a level word and reach the window's log panel once the window
// listens. Every layer writes through here, from any thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::log {

// Every line is one line: control characters in it (a file name with a line break cannot
// forge a line of its own) are shown escaped ("\n", "\x1b", "\u0085"), a trailing line break
// is dropped. A flood of one line (the same line more than 50 times in a row) is cut: the
// rest shows as "Powyższy komunikat powtórzył się łącznie N razy." at 100, 1000... times and
// with the final count when another line comes (or flush_repeats).

// A whole line on standard output.
void print(std::string_view line);
// A log entry ("KONFIG", "BŁĄD", ...): to the entry sink when one is set, else printed as
// "[LEVEL] message".
void entry(std::string_view level, std::string_view message);
// Shows the final count of a line that is still repeating (at the end of a document, say).
void flush_repeats();
// The text as a log line shows it (see above).
[[nodiscard]] std::string escape_controls(std::string_view text);

struct Sinks {
    std::function<void(const std::string& line)> print;  // empty: standard output
    std::function<void(const std::string& level, const std::string& message)> entry;
};
// Replaces the sinks and returns the previous ones. A sink may write to the log again.
Sinks set_sinks(Sinks sinks);
// Replaces only the entry sink (the window's log panel), keeping the print sink.
void set_entry_sink(std::function<void(const std::string&, const std::string&)> sink);
// Replaces only the print sink (the console mirror), keeping the entry sink; returns the
// previous one. Once it returns, no line is still being written through the previous one.
std::function<void(const std::string& line)> set_print_sink(
    std::function<void(const std::string& line)> sink);

// A console for one job that may repeat itself many times (MuPDF's warnings about one damaged
// document, which come in alternating pairs and with changing object numbers): each kind of line
// (its text with every run of digits taken as one) shows the first time only. Later lines of a
// kind are counted; flush() (or the end of the object) shows each count once:
// "(Komunikat „<first line>” powtórzył się łącznie N razy.)". Past MAX_KINDS kinds the rest are
// only counted, and while the job runs the number hidden so far shows at 1000, 10 000...
// Safe from many threads.
class RepeatFold {
  public:
    static constexpr std::size_t MAX_KINDS = 50;
    explicit RepeatFold(std::function<void(const std::string& line)> sink);
    ~RepeatFold();
    RepeatFold(const RepeatFold&) = delete;
    RepeatFold& operator=(const RepeatFold&) = delete;
    void operator()(const std::string& line);
    void flush();

  private:
    struct Kind {
        std::string key, first;
        std::uint64_t count = 0;
    };
    std::mutex mutex_;
    std::function<void(const std::string&)> sink_;
    std::vector<Kind> kinds_;
    std::uint64_t hidden_ = 0;    // lines not shown, all kinds
    std::uint64_t overflow_ = 0;  // lines of kinds past MAX_KINDS
};

// Sinks for a scope (tests capture lines this way); the previous ones come back at its end.
class ScopedSinks {
  public:
    explicit ScopedSinks(Sinks sinks) : previous_(set_sinks(std::move(sinks))) {}
    ~ScopedSinks() { set_sinks(std::move(previous_)); }
    ScopedSinks(const ScopedSinks&) = delete;
    ScopedSinks& operator=(const ScopedSinks&) = delete;

  private:
    Sinks previous_;
};

}  // namespace kelvora::log
