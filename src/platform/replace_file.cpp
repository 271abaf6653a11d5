/*
 * Makes and recognises the names of temporary save files, and holds a process-wide disk space
 * limit. new_save_temp_name and is_save_temp_name share the prefix, suffix and random length, and
 * must change together or new files would no longer be recognised.
 */
#include "platform/replace_file.h"

#include <atomic>
#include <cstdint>
#include <random>

namespace kelvora::platform {

namespace {
constexpr std::size_t RANDOM_LENGTH = 12;
constexpr std::size_t NO_LIMIT = SIZE_MAX;
std::atomic<std::size_t> space_limit{NO_LIMIT};
}  // namespace

bool is_save_temp_name(std::string_view name) {
    // The exact length is checked first, so the substr calls below stay in range.
    if (name.size() != SAVE_TEMP_PREFIX.size() + RANDOM_LENGTH + SAVE_TEMP_SUFFIX.size())
        return false;
    if (name.substr(0, SAVE_TEMP_PREFIX.size()) != SAVE_TEMP_PREFIX) return false;
    if (name.substr(name.size() - SAVE_TEMP_SUFFIX.size()) != SAVE_TEMP_SUFFIX) return false;
    for (char c : name.substr(SAVE_TEMP_PREFIX.size(), RANDOM_LENGTH))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::string new_save_temp_name() {
    static constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device device;
    std::mt19937_64 engine((static_cast<uint64_t>(device()) << 32) ^ device());
    std::uniform_int_distribution<int> pick(0, 35);
    std::string name(SAVE_TEMP_PREFIX);
    for (std::size_t i = 0; i < RANDOM_LENGTH; ++i) name += DIGITS[pick(engine)];
    name += SAVE_TEMP_SUFFIX;
    return name;
}

namespace detail {
void set_disk_space_limit(std::optional<std::size_t> bytes) {
    // No limit is stored as SIZE_MAX; 0 is a real limit.
    space_limit = bytes.value_or(NO_LIMIT);
}
std::optional<std::size_t> disk_space_limit() {
    // Read once, so the comparison and the returned value agree even if another thread changes the
    // limit.
    const std::size_t limit = space_limit;
    if (limit == NO_LIMIT) return std::nullopt;
    return limit;
}
}  // namespace detail

}  // namespace kelvora::platform
