#pragma once
// The printout service: a filled page written to a new owner-only temporary file and opened in
// the default browser by its file address.
#include <cstddef>
#include <string>

#include "gui/app_context.h"
#include "templates/html_writer.h"  // PageEncoding

namespace kelvora::gui {

[[nodiscard]] PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                                     const std::string& kind);

// Removes the printouts print_page wrote in this run and that are still ours (at logout and at
// exit: they hold the patient's name and PESEL); returns how many went.
std::size_t remove_printouts_of_this_run();

}  // namespace kelvora::gui
