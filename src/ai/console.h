#pragma once
// Console lines of the gateway: whole lines through the program's log, safe from several threads.
#include <string>

namespace kelvora::ai {

void console_line(const std::string& line);

}  // namespace kelvora::ai
