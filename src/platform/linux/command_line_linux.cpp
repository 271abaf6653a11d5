#include "platform/command_line.h"

namespace kelvora::platform {

// Linux passes the bytes as given; the program treats them as UTF-8.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace kelvora::platform
