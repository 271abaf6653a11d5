#pragma once
// Removing printouts: pages with a patient's name and PESEL must not outlive the session that
// printed them. Only files of our own naming, owned by this user and readable by nobody else,
// are ever removed, so a planted link or someone else's file in a shared folder stays.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace kelvora::platform {

// "kelvora_<kind>_<12 of 0-9 a-z>.html", the name write_temp_html gives.
[[nodiscard]] bool has_printout_name(const std::filesystem::path& path);

// A printout we may remove: our naming, a regular file (not a link), this user's own and closed
// to everyone else.
[[nodiscard]] bool is_own_printout(const std::filesystem::path& path);

// Removes those of `paths` that are still our printouts; returns how many went.
std::size_t remove_printouts(const std::vector<std::filesystem::path>& paths);

// Removes our printouts in `dir` (the system temporary folder when empty) last written more
// than `age` ago; returns how many went. Never throws.
std::size_t remove_stale_printouts(std::chrono::seconds age, const std::filesystem::path& dir = {});

namespace detail {
// This user's own regular file that no one else may read or write (never follows a link).
[[nodiscard]] bool is_private_to_current_user(const std::filesystem::path& path);
}  // namespace detail

}  // namespace kelvora::platform
