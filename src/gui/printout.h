#pragma once
// The printout service: a filled page written to a new owner-only temporary file and opened in
// the default browser by its file address.
#include <string>

#include "gui/app_context.h"
#include "templates/html_writer.h"  // PageEncoding

namespace kelvora::gui {

[[nodiscard]] PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                                     const std::string& kind);

}  // namespace kelvora::gui
