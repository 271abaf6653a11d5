#include "gui/printout.h"

#include "platform/shell.h"

namespace kelvora::gui {

PrintResult print_page(const std::string& page, templates::PageEncoding encoding,
                       const std::string& kind) {
    PrintResult result;
    try {
        const auto path = templates::write_temp_html(page, encoding, kind);
        result.path = QString::fromStdString(path.string());
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    QString error;
    if (!platform::shell().open_in_browser(result.path, &error)) {
        result.error = QStringLiteral("Nie udało się otworzyć przeglądarki: ") + error;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace kelvora::gui
