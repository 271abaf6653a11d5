#pragma once
// The one log of the program. Console lines go to standard output (the window mirrors that into
// its log panel); entries carry a level word and reach the window's log panel once the window
// listens. Every layer writes through here, from any thread.
#include <functional>
#include <string>
#include <string_view>

namespace kelvora::log {

// A whole line on standard output.
void print(std::string_view line);
// A log entry ("KONFIG", "BŁĄD", ...): to the entry sink when one is set, else printed as
// "[LEVEL] message".
void entry(std::string_view level, std::string_view message);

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
