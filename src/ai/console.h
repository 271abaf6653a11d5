#pragma once
// Console lines of the gateway: whole lines on standard output, safe from several threads.
#include <functional>
#include <string>

namespace kelvora::ai {

void console_line(const std::string& line);

// Tests capture the lines instead of printing them; an empty function restores printing.
void set_console_sink(std::function<void(const std::string&)> sink);

}  // namespace kelvora::ai
