#pragma once
// Saving a small file whole or not at all: the new bytes go into a temporary copy of the
// program's own naming beside the file, every byte checked, synced, and only then renamed over
// it. No Qt: the configuration store and the key store both write through here.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::platform {

struct ReplaceResult {
    enum class Fault {
        None,
        Link,            // the path is a symbolic link (or another reparse point)
        ReadOnlyFolder,  // the owner took the write permission off the folder
        ReadOnlyFile,    // ... or off the file
        Create,          // the temporary copy could not be made
        Write,           // not every byte reached it (error ENOSPC: the disk is full)
        Rename,          // it could not take the file's place
        Exists,          // create_file_once: the file was there first
    };
    Fault fault = Fault::None;
    int error = 0;            // errno value of the failure (Windows' codes mapped to them)
    std::string system_text;  // the system's own words for it, when it gave any
    [[nodiscard]] bool ok() const { return fault == Fault::None; }
};

// Replaces (or creates) `path` with `bytes`, owner-only (0600). The old file stays as it was
// unless the new one is complete. A link in the path's place is never written through: the
// save is refused. Neither is a file or folder its owner made read-only written, even by root.
[[nodiscard]] ReplaceResult replace_file(const std::filesystem::path& path, std::string_view bytes);

// Creates `path` with `bytes` only if no file is there yet, the same way (owner-only, every byte
// checked, synced): of two processes creating it at once, one wins whole and the other gets
// Fault::Exists and leaves the winner's file as it is.
[[nodiscard]] ReplaceResult create_file_once(const std::filesystem::path& path,
                                             std::string_view bytes);

// The temporary copies: ".kelvora-zapis-<12 letters or digits>.tmp". Only names of exactly
// this form are ours to remove when a kill left one behind.
inline constexpr std::string_view SAVE_TEMP_PREFIX = ".kelvora-zapis-";
inline constexpr std::string_view SAVE_TEMP_SUFFIX = ".tmp";
[[nodiscard]] bool is_save_temp_name(std::string_view file_name);
[[nodiscard]] std::string new_save_temp_name();

namespace detail {
// A disk that takes only this many more bytes per file and then fails with ENOSPC, the way a
// full one does, so that the failure can be shown on any machine. nullopt: the real disk.
void set_disk_space_limit(std::optional<std::size_t> bytes);
[[nodiscard]] std::optional<std::size_t> disk_space_limit();
}  // namespace detail

}  // namespace kelvora::platform
