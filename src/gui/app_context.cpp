/*
 * Builds the patient line and the scrubber's input from a fresh patient() snapshot on each call,
 * names the status colours, and on a session's end tells the surviving model actions to forget
 * their calls.
 */
#include "gui/app_context.h"

#include <algorithm>

#include "gui/model_action.h"

namespace kelvora::gui {

QString AppContext::_get_patient_str() const {
    return QString::fromStdString(templates::_get_patient_str(patient()));
}

ScrubContext AppContext::patient_scrub() const {
    const templates::PatientFields p = patient();
    return ScrubContext::for_patient(p.name, p.surname, p.pesel);
}

QString colour_name(StatusColour colour) {
    switch (colour) {
        case StatusColour::Blue:
            return QStringLiteral("blue");
        case StatusColour::Green:
            return QStringLiteral("green");
        case StatusColour::Red:
            return QStringLiteral("red");
        case StatusColour::Black:
            break;
    }
    return QStringLiteral("black");
}

void AppContext::end_patient_session() {
    // The count moves on before forget_calls() runs, so a session number taken earlier no longer
    // equals patient_session() by then.
    ++patient_session_;
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [](const QPointer<QObject>& a) { return a.isNull(); }),
                   actions_.end());
    for (const auto& action : actions_)
        if (auto* a = qobject_cast<ModelAction*>(action.data())) a->forget_calls();
}

}  // namespace kelvora::gui
