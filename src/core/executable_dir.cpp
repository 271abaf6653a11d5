/*
 * Keeps one process-wide folder path behind a mutex. Both accessors take the lock, and the getter
 * returns a copy, so callers hold no reference into the shared slot.
 */
#include "core/executable_dir.h"

#include <mutex>

namespace kelvora {
namespace {

std::mutex& dir_mutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& dir_slot() {
    static std::filesystem::path dir;
    return dir;
}

}  // namespace

void set_executable_dir(std::filesystem::path dir) {
    std::lock_guard lock(dir_mutex());
    dir_slot() = std::move(dir);
}

std::filesystem::path executable_dir() {
    std::lock_guard lock(dir_mutex());
    return dir_slot();
}

}  // namespace kelvora
