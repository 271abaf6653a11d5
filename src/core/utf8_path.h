#pragma once
// Text inside the program is UTF-8, but on Windows std::filesystem reads and writes narrow
// strings in the ANSI code page: a folder named "Łódź" would turn into other letters. Every
// conversion between a path and its text goes through these two.
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvora {

[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view utf8);
// With the system's separators; path_to_utf8(p.generic_path()) gives forward slashes.
[[nodiscard]] std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace kelvora
