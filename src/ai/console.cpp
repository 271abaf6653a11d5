/*
 * Passes each line unchanged to the program's log.
 */
#include "ai/console.h"

#include "core/log.h"

namespace kelvora::ai {

void console_line(const std::string& line) { kelvora::log::print(line); }

}  // namespace kelvora::ai
