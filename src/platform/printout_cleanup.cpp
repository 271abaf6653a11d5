/*
 * Finds and deletes printout files by two tests that must both hold: the exact name pattern and
 * the ownership check in detail::is_private_to_current_user. Both removal functions go through
 * is_own_printout just before deleting, one for a given list, the other for old files in a folder.
 * Failures are skipped and show up as a lower count.
 */
#include "platform/printout_cleanup.h"

#include <string>
#include <string_view>
#include <system_error>

#include "core/utf8_path.h"

namespace kelvora::platform {

bool has_printout_name(const std::filesystem::path& path) {
    const std::string name = path_to_utf8(path.filename());
    constexpr std::string_view PREFIX = "kelvora_", SUFFIX = ".html";
    constexpr std::size_t RANDOM = 12;
    // At least 8 + 2 + 12 + 5 = 27 characters, which keeps the substr arithmetic below from
    // wrapping around.
    if (name.size() < PREFIX.size() + 2 + RANDOM + SUFFIX.size()) return false;
    if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) return false;
    const std::string_view middle =
        std::string_view(name).substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    const std::string_view random = middle.substr(middle.size() - RANDOM);
    for (char c : random)
        if (!lower_or_digit(c)) return false;
    // Keeps its trailing underscore: "kelvora_ipz_0123456789ab.html" splits into kind "ipz_" and
    // random "0123456789ab". The kind itself needs at least one character.
    const std::string_view kind = middle.substr(0, middle.size() - RANDOM);
    if (kind.size() < 2 || kind.back() != '_') return false;
    for (char c : kind.substr(0, kind.size() - 1))
        if (!lower_or_digit(c) && c != '_') return false;
    return true;
}

bool is_own_printout(const std::filesystem::path& path) {
    return has_printout_name(path) && detail::is_private_to_current_user(path);
}

std::size_t remove_printouts(const std::vector<std::filesystem::path>& paths) {
    std::size_t removed = 0;
    for (const auto& path : paths) {
        std::error_code ec;
        if (is_own_printout(path) && std::filesystem::remove(path, ec)) ++removed;
    }
    return removed;
}

std::size_t remove_stale_printouts(std::chrono::seconds age, const std::filesystem::path& dir) {
    std::error_code ec;
    const std::filesystem::path folder =
        dir.empty() ? std::filesystem::temp_directory_path(ec) : dir;
    if (ec) return 0;
    const auto now = std::filesystem::file_time_type::clock::now();
    std::size_t removed = 0;
    std::filesystem::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened or read further ends the loop, and the count so far is
    // returned.
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!is_own_printout(path)) continue;
        std::error_code time_ec;
        const auto written = std::filesystem::last_write_time(path, time_ec);
        // A file exactly `age` old stays, as does one whose time cannot be read.
        if (time_ec || now - written <= age) continue;
        std::error_code remove_ec;
        if (std::filesystem::remove(path, remove_ec)) ++removed;
    }
    return removed;
}

}  // namespace kelvora::platform
