#pragma once
// New files in the temporary folder that only their owner may read: the printouts a browser
// opens after we return (the files are left in place for it). No Qt: the command-line
// calculator writes its IPZ forms through here too. Only bytes: the pages and their encoding
// are the templates' (templates::encode_page, templates::ipz_form_bytes).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvora::platform {

// Creates "<dir>/<name_prefix><random><suffix>" (dir: the system temporary folder when empty),
// owner-only (0600), and writes the bytes. Returns the file's resolved absolute path; throws
// std::runtime_error with a Polish message when it cannot be written.
[[nodiscard]] std::filesystem::path write_private_temp_file(std::string_view bytes,
                                                            std::string_view name_prefix,
                                                            std::string_view suffix,
                                                            const std::filesystem::path& dir = {});

// "kelvora_<kind>_<random>.html" holding the page's file bytes; throws as above.
[[nodiscard]] std::filesystem::path write_temp_html(std::string_view bytes, std::string_view kind,
                                                    const std::filesystem::path& dir = {});

// The printout service's call: the page's file bytes in a new owner-only temporary .html file.
// Never throws: nullopt with the Polish reason in *error when the file cannot be written.
[[nodiscard]] std::optional<std::filesystem::path> write_printout(std::string_view bytes,
                                                                  std::string_view kind,
                                                                  std::string* error = nullptr);

}  // namespace kelvora::platform
