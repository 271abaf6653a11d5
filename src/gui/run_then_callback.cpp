/*
 * Turns a caught exception into text and prints failures that have no error callback.
 */
#include "run_then_callback.h"

#include <cstdio>

namespace kelvora::gui::detail {

QString current_exception_text() {
    try {
        // Rethrows to recover the type; with no exception being handled this would terminate the
        // program.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("nieznany błąd");
    }
}

void report_unhandled(const QString& text) {
    std::fprintf(stderr, "Błąd zadania w tle: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

}  // namespace kelvora::gui::detail
