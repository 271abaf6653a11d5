/*
 * Sends lines and entries to replaceable sinks, or to standard output when none is set. One mutex
 * guards the shared Sinks and stays locked while a sink runs, so output from several threads does
 * not mix and a swap from another thread waits for a call in progress.
 */
#include "core/log.h"

#include <cstdio>
#include <mutex>

namespace kelvora::log {
namespace {
// Recursive: a sink that has no panel yet prints, which takes the lock again.
std::recursive_mutex& log_mutex() {
    static std::recursive_mutex m;
    return m;
}
Sinks& sinks() {
    static Sinks s;
    return s;
}
void write_stdout(std::string_view line) {
    // Text and newline are joined first, so a single fwrite covers the whole line.
    std::string bytes(line);
    bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}
}  // namespace

void print(std::string_view line) {
    std::lock_guard lock(log_mutex());
    if (sinks().print) {
        sinks().print(std::string(line));
        return;
    }
    write_stdout(line);
}

void entry(std::string_view level, std::string_view message) {
    std::lock_guard lock(log_mutex());
    if (sinks().entry) {
        sinks().entry(std::string(level), std::string(message));
        return;
    }
    std::string line = "[";
    line += level;
    line += "] ";
    line += message;
    // Goes through print, so an entry without its own sink still reaches the print sink.
    print(line);
}

Sinks set_sinks(Sinks s) {
    std::lock_guard lock(log_mutex());
    std::swap(sinks(), s);
    return s;
}

void set_entry_sink(std::function<void(const std::string&, const std::string&)> sink) {
    std::lock_guard lock(log_mutex());
    sinks().entry = std::move(sink);
}

std::function<void(const std::string&)> set_print_sink(
    std::function<void(const std::string&)> sink) {
    std::lock_guard lock(log_mutex());
    std::swap(sinks().print, sink);
    return sink;
}

}  // namespace kelvora::log
