/*
 * Holds the steps of a model action that need no template: refusing a second start, numbering
 * calls, marking the buttons and dropping late answers. run() calls may_start, then begin_call;
 * when the work is over, still_current decides whether the answer is delivered and end_call frees
 * the buttons. Both compare what was stored at the start with the present state.
 */
#include "gui/model_action.h"

#include <QPushButton>

#include "gui/dialogs.h"

namespace kelvora::gui {

ModelAction::ModelAction(AppContext& context, QString name, ActionTexts texts, QObject* parent)
    : QObject(parent), ctx_(context), name_(std::move(name)), texts_(std::move(texts)) {
    ctx_.actions_.emplace_back(this);
}

void ModelAction::add_button(QPushButton* button) {
    if (button) buttons_.emplace_back(button, button->text());
}

// A change of patient or epoch makes this false even while running_ still holds the old call.
bool ModelAction::busy() const { return running_ != 0 && running_session_ == current(); }

void ModelAction::forget_calls() {
    ++epoch_;
    running_ = 0;
    show_busy(false);
}

bool ModelAction::may_start() {
    if (busy()) {
        ctx_.update_status(QString::fromUtf8(STILL_RUNNING_TEXT), gui::StatusColour::Blue);
        return false;
    }
    return ctx_._validate_api_key();
}

void ModelAction::report_read_failure(const std::exception& e) {
    ui::error(ctx_.window(), texts_.read_error_title,
              texts_.read_error_prefix + QString::fromUtf8(e.what()));
}

void ModelAction::ui_no_agent() {
    ui::error(ctx_.window(), QString::fromUtf8(NO_AGENT_TITLE), QString::fromUtf8(NO_AGENT_TEXT));
}

std::uint64_t ModelAction::begin_call() {
    // Numbers start at 1, leaving 0 for "none". If call 1 is forgotten and call 2 started,
    // end_call(1) finds 2 here and leaves the buttons marked.
    running_ = ++calls_;
    running_session_ = current();
    show_busy(true);
    return running_;
}

void ModelAction::end_call(std::uint64_t call) {
    // A call left behind by a new patient or a cleared tab no longer owns the buttons.
    if (call != running_) return;
    running_ = 0;
    show_busy(false);
}

bool ModelAction::still_current(const Session& session) {
    if (session == current()) return true;
    ctx_.log(QStringLiteral("Odrzucono spóźnioną odpowiedź AI (%1): od jej wysłania zmienił się "
                            "pacjent lub wyczyszczono zakładkę.")
                 .arg(name_),
             gui::LogLevel::Warn);
    ctx_.update_status(QStringLiteral("Odrzucono spóźnioną odpowiedź AI."),
                       gui::StatusColour::Black);
    return false;
}

void ModelAction::show_busy(bool busy) {
    for (auto& [button, caption] : buttons_) {
        // The QPointer turns null once its button is destroyed.
        if (!button) continue;
        button->setText(busy ? QStringLiteral("⏳ ") + caption : caption);
    }
}

}  // namespace kelvora::gui
