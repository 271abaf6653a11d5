#pragma once
// Writing a filled page to a new temporary file that the browser then opens. The file is left
// in place (the browser reads it after we return) and only its owner may read it.
#include <filesystem>
#include <string>
#include <string_view>

#include "templates/pages.h"

namespace kelvora::templates {

enum class PageEncoding { Utf8, Windows1250 };

// UTF-8 to Windows-1250; characters the code page lacks (and broken UTF-8) are dropped.
std::string to_windows_1250(std::string_view utf8);

// Creates "<dir>/kelvora_<kind>_<random>.html" (dir: the system temporary folder when empty)
// with owner-only permissions and writes the page in the given encoding. Returns the file's
// resolved absolute path; throws std::runtime_error with a Polish message when it cannot be
// written.
[[nodiscard]] std::filesystem::path write_temp_html(std::string_view page, PageEncoding encoding,
                                                    std::string_view kind,
                                                    const std::filesystem::path& dir = {});

// "file://" address of a file's absolute path, percent-encoded, with forward slashes
// (file:///C:/... on Windows, file:///home/... elsewhere).
std::string file_url(const std::filesystem::path& path);

// The IPZ form filled with block C, today's date and the two boxes, written in Windows-1250.
// Throws std::runtime_error("Blok C pusty.") for an empty block C, or when writing fails.
[[nodiscard]] std::filesystem::path write_ipz_form(std::string_view block_c,
                                                   const DoctorFields& doctor,
                                                   const PatientFields& patient,
                                                   const std::filesystem::path& dir = {});

}  // namespace kelvora::templates
