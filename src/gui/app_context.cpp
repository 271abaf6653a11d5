#include "gui/app_context.h"

namespace kelvora::gui {

QString AppContext::_get_patient_str() const {
    return QString::fromStdString(templates::_get_patient_str(patient()));
}

ScrubContext AppContext::patient_scrub() const {
    const templates::PatientFields p = patient();
    return ScrubContext::for_patient(p.name, p.surname, p.pesel);
}

}  // namespace kelvora::gui
