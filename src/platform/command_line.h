#pragma once
// The program's arguments as UTF-8 text. On Windows argv is in the ANSI code page, which cannot
// hold every letter of a path; the wide command line can. No Qt: the tools use it.
#include <string>
#include <vector>

namespace kelvora::platform {

// argv[0] .. argv[argc - 1]; on Windows read again from the wide command line.
[[nodiscard]] std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace kelvora::platform
