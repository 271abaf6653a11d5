/*
 * Formats the current patient() snapshot with the templates' function and converts its UTF-8 to
 * QString.
 */
#include "gui/app_context.h"

namespace kelvora::gui {

QString AppContext::_get_patient_str() const {
    return QString::fromStdString(templates::_get_patient_str(patient()));
}

}  // namespace kelvora::gui
