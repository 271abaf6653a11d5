#include "ai/console.h"

#include <iostream>
#include <mutex>

namespace kelvora::ai {
namespace {
std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void console_line(const std::string& line) {
    std::lock_guard lock(console_mutex());
    if (sink()) {
        sink()(line);
        return;
    }
    std::cout << line + "\n" << std::flush;
}

void set_console_sink(std::function<void(const std::string&)> s) {
    std::lock_guard lock(console_mutex());
    sink() = std::move(s);
}

}  // namespace kelvora::ai
