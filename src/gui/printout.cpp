/*
 * Writes a filled page to disk, then asks the shell to open it in the browser; ok is set only when
 * both steps succeed.
 */
#include "gui/printout.h"

#include "platform/private_files.h"
#include "platform/shell.h"

namespace kelvora::gui {

PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                       const std::string& kind) {
    PrintResult result;
    std::string error;
    const auto path = platform::write_printout(page, encoding, kind, &error);
    if (!path) {
        result.error = QString::fromStdString(error);
        return result;
    }
    // Set before opening, so when the browser fails the caller still gets the path of the written
    // page along with the error.
    result.path = QString::fromStdString(path->string());
    QString open_error;
    if (!platform::shell().open_in_browser(result.path, &open_error)) {
        result.error = QStringLiteral("Nie udało się otworzyć przeglądarki: ") + open_error;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace kelvora::gui
