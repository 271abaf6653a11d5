/*
 * Attaches Polish hover hints to up to four buttons, creating one ToolTip for each widget that is
 * not null.
 */
#include "fixed_tooltips.h"

#include "tool_tip.h"

namespace kelvora {

// The new objects are not stored because each ToolTip makes its widget its parent and is deleted
// with it. Call this once per set of widgets: a second call would add a second hint to each.
void _init_tooltips(QWidget* ocr_selected, QWidget* last_ocr, QWidget* mini_mode,
                    QWidget* remove_images) {
    if (ocr_selected)
        new ToolTip(
            ocr_selected,
            QStringLiteral("Wyślij do analizy TYLKO obrazy zaznaczone 'ptaszkiem' w Galerii."));
    if (last_ocr)
        new ToolTip(last_ocr,
                    QStringLiteral("Przywróć okno pop-up z wynikami ostatniego skanowania.\n"
                                   "Przydatne, jeśli zamknąłeś je przez pomyłkę."));
    if (mini_mode)
        new ToolTip(
            mini_mode,
            QStringLiteral("Zminimalizuj program do małego paska.\nUłatwia robienie zrzutów "
                           "ekranu (Win+Shift+S) bez zasłaniania ekranu."));
    if (remove_images)
        new ToolTip(remove_images,
                    QStringLiteral("Usuń WSZYSTKIE zrzuty ekranu z galerii.\nUżyj tego przy "
                                   "rozpoczęciu pracy z nowym pacjentem."));
}

}  // namespace kelvora
