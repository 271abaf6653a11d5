#pragma once
// New files in the temporary folder that only their owner may read: the printouts a browser
// opens after we return (the files are left in place for it). No Qt: the command-line
// calculator writes its IPZ forms through here too.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/record.h"
#include "templates/html_writer.h"
#include "templates/pages.h"

namespace kelvora::platform {

// Creates "<dir>/<name_prefix><random><suffix>" (dir: the system temporary folder when empty),
// owner-only (0600), and writes the bytes. Returns the file's resolved absolute path; throws
// std::runtime_error with a Polish message when it cannot be written.
[[nodiscard]] std::filesystem::path write_private_temp_file(std::string_view bytes,
                                                            std::string_view name_prefix,
                                                            std::string_view suffix,
                                                            const std::filesystem::path& dir = {});

// "kelvora_<kind>_<random>.html" holding the page in the given encoding; throws as above.
[[nodiscard]] std::filesystem::path write_temp_html(std::string_view page,
                                                    templates::PageEncoding encoding,
                                                    std::string_view kind,
                                                    const std::filesystem::path& dir = {});

// The printout service's call: the page in a new owner-only temporary .html file. Never
// throws: nullopt with the Polish reason in *error when the file cannot be written.
[[nodiscard]] std::optional<std::filesystem::path> write_printout(std::string_view page,
                                                                  templates::PageEncoding encoding,
                                                                  std::string_view kind,
                                                                  std::string* error = nullptr);

// The IPZ form (templates::ipz_form_bytes) in "kelvora_ipz_<random>.html". Throws
// std::runtime_error("Blok C pusty.") for an empty block C, writing nothing, or when writing
// fails.
[[nodiscard]] std::filesystem::path write_ipz_form(std::string_view block_c,
                                                   const templates::DoctorFields& doctor,
                                                   const templates::PatientFields& patient,
                                                   const std::filesystem::path& dir = {});

// The IPZ form of one kelvora-calc input line (templates::ipz_form_bytes_for_line) written into
// dir; returns the file's path. Both paths are UTF-8 text. Throws like ipz_form_bytes_for_line,
// or when writing fails.
[[nodiscard]] std::string write_ipz_form_for_line(const Json& line, const Json& pipeline_result,
                                                  const std::string& dir);

}  // namespace kelvora::platform
