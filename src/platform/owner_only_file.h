#pragma once
// The one OS call behind private_files.cpp: a new file that only its owner may open.
#include <filesystem>
#include <string_view>

namespace kelvora::platform::detail {

struct OwnerOnlyWrite {
    enum class Step { Done, Create, Write };
    Step step = Step::Done;  // where it failed
    int error = 0;           // errno value of the failure (EEXIST: the name is taken)
};

// Creates path, failing when it exists (no following of a planted link), with read and write
// for the owner only (0600; on Windows not shared while open, inside the per-user temporary
// folder), writes all bytes and closes it. A failed write leaves the file for the caller to
// remove.
[[nodiscard]] OwnerOnlyWrite write_new_owner_only_file(const std::filesystem::path& path,
                                                       std::string_view bytes);

}  // namespace kelvora::platform::detail
