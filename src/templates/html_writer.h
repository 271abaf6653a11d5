#pragma once
// The bytes of a printout file and the address the browser opens it by. Creating the file
// itself (new, owner-only, in the temporary folder) is the platform layer's work
// (platform/private_files.h).
#include <filesystem>
#include <string>
#include <string_view>

#include "templates/pages.h"

namespace kelvora::templates {

enum class PageEncoding { Utf8, Windows1250 };

// UTF-8 to Windows-1250; characters the code page lacks (and broken UTF-8) are dropped.
std::string to_windows_1250(std::string_view utf8);

// The page as it goes into its file. Throws std::runtime_error (Polish) when the converter is
// missing.
[[nodiscard]] std::string encode_page(std::string_view page, PageEncoding encoding);

// "file://" address of a file's absolute path, percent-encoded, with forward slashes
// (file:///C:/... on Windows, file:///home/... elsewhere).
std::string file_url(const std::filesystem::path& path);

// The file bytes of the IPZ form filled with block C, today's date and the two boxes, in
// Windows-1250. Throws std::runtime_error("Blok C pusty.") for an empty block C.
[[nodiscard]] std::string ipz_form_bytes(std::string_view block_c, const DoctorFields& doctor,
                                         const PatientFields& patient);

}  // namespace kelvora::templates
