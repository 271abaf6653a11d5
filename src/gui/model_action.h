#pragma once
// One model action (a tab's "🚀 GENERUJ ..." button, the OCR run) and the one path every such
// action takes: the key gate; the agent, or one message when there is none; the inputs read on
// this thread (an error box when they cannot be read); the blue status line; the call on a
// worker; then, on this thread, the red status for an empty answer or the answer applied with
// the green status and a log line.
//
// A repeated press while the call runs starts nothing: the button shows "⏳" and the status line
// says why. Each call carries the patient session it was started for, and the action's own
// epoch that clearing the tab moves on; an answer arriving after either changed is dropped with
// a log line, and the buttons are free for the new patient at once (the context frees every
// action when a session ends).
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gui/app_context.h"

class QPushButton;

namespace kelvora::gui {

struct ActionTexts {
    QString working;   // blue, while the call runs: "Analiza historii choroby (AI)..."
    QString failed;    // red, for an empty answer: "Błąd analizy AI."
    QString done;      // green, once the answer is applied
    QString done_log;  // logged SUKCES after it; empty: no line
    // The error box when the inputs cannot be read: its title, and the text before the error.
    QString read_error_title = QStringLiteral("Błąd");
    QString read_error_prefix = QStringLiteral("Błąd odczytu danych: ");
};

// What a missing agent shows, the same for every action.
inline constexpr const char* NO_AGENT_TITLE = "Brak AI";
inline constexpr const char* NO_AGENT_TEXT =
    "Brak połączenia z AI.\nSprawdź klucz API i dostawcę w ustawieniach AI.";
// The status line of a press while the same action's call still runs.
inline constexpr const char* STILL_RUNNING_TEXT =
    "⏳ Poprzednie zapytanie jeszcze trwa: poczekaj na wynik lub naciśnij \"✖ ZATRZYMAJ\".";

// What came back from a model action's logic function. Those functions never throw: a failed
// call comes back as a text beginning "Błąd".
enum class Answer { Empty, Failure, Result };
[[nodiscard]] inline bool is_failure_text(std::string_view text) {
    return text.starts_with("Błąd");
}
[[nodiscard]] inline Answer answer_kind(std::string_view text) {
    if (text.empty()) return Answer::Empty;
    return is_failure_text(text) ? Answer::Failure : Answer::Result;
}

class ModelAction : public QObject {
    Q_OBJECT
  public:
    // `name` names the action in the log line of a dropped answer (usually its caption).
    ModelAction(AppContext& context, QString name, ActionTexts texts, QObject* parent);

    // A button that starts this action; it shows "⏳" while a call runs.
    void add_button(QPushButton* button);
    [[nodiscard]] const ActionTexts& texts() const { return texts_; }
    // For a working line that names what was read (set by read() before it returns).
    void set_working_text(QString text) { texts_.working = std::move(text); }
    // A call of this action runs for the patient session now on screen.
    [[nodiscard]] bool busy() const;
    // The tab was emptied: answers of calls started before are dropped, the buttons are free.
    void forget_calls();

    // The whole path. read() returns std::optional<Inputs> (nullopt: it has told the user why
    // nothing starts); work(agent, inputs) runs on the worker with its own copies; deliver(answer)
    // runs on this thread for an answer of the current session (usually through apply_answer).
    template <class Read, class Work, class Deliver>
    void run(Read read, Work work, Deliver deliver);

    // The answer's end of the path: red for an empty answer; else the green status, apply(),
    // and the log line.
    template <class Apply>
    void apply_answer(bool empty, Apply apply) {
        apply_answer(empty ? Answer::Empty : Answer::Result, apply);
    }
    // The same for an answer that may be the logic function's failure text ("Błąd …"): it is
    // applied, so the user reads what happened where the result would stand, but the status is
    // red, the log says BŁĄD and no success is claimed. `apply` decides what a failure may
    // replace.
    template <class Apply>
    void apply_answer(Answer answer, Apply apply, const QString& failure = {}) {
        if (answer == Answer::Empty) {
            ctx_.update_status(texts_.failed, gui::StatusColour::Red);
            return;
        }
        if (answer == Answer::Failure) {
            ctx_.update_status(texts_.failed, gui::StatusColour::Red);
            apply();
            ctx_.log(name_ + QStringLiteral(": ") +
                         (failure.isEmpty() ? QStringLiteral("model nie dał wyniku.") : failure),
                     gui::LogLevel::Blad);
            return;
        }
        ctx_.update_status(texts_.done, gui::StatusColour::Green);
        apply();
        if (!texts_.done_log.isEmpty()) ctx_.log(texts_.done_log, gui::LogLevel::Sukces);
    }

  private:
    struct Session {
        std::uint64_t patient = 0;
        std::uint64_t epoch = 0;
        bool operator==(const Session&) const = default;
    };
    [[nodiscard]] Session current() const { return {ctx_.patient_session(), epoch_}; }
    // The steps that need no template: each returns false when the path ends there.
    bool may_start();
    void report_read_failure(const std::exception& e);
    void ui_no_agent();
    std::uint64_t begin_call();
    void end_call(std::uint64_t call);
    // True for an answer of the current session; otherwise logs that it was dropped.
    bool still_current(const Session& session);
    void show_busy(bool busy);

    AppContext& ctx_;
    QString name_;
    ActionTexts texts_;
    std::vector<std::pair<QPointer<QPushButton>, QString>> buttons_;  // with their captions
    std::uint64_t epoch_ = 0;
    std::uint64_t calls_ = 0;
    std::uint64_t running_ = 0;  // the call the buttons show, 0 when none
    Session running_session_;
};

template <class Read, class Work, class Deliver>
void ModelAction::run(Read read, Work work, Deliver deliver) {
    if (!may_start()) return;
    AgentPtr agent = ctx_.agent();
    if (!agent) {
        ui_no_agent();
        return;
    }
    using Inputs = typename std::invoke_result_t<Read&>::value_type;
    std::optional<Inputs> inputs;
    try {
        inputs = read();
    } catch (const std::exception& e) {
        report_read_failure(e);
        return;
    }
    if (!inputs) return;
    ctx_.update_status(texts_.working, gui::StatusColour::Blue);
    const Session session = current();
    const std::uint64_t call = begin_call();
    using Answer = std::invoke_result_t<Work&, const AgentPtr&, Inputs&>;
    static_assert(!std::is_void_v<Answer>, "a model action hands back an answer");
    ctx_.run_in_background(
        this,
        [agent = std::move(agent), inputs = std::move(*inputs), work = std::move(work)]() mutable {
            return work(agent, inputs);
        },
        [this, session, deliver = std::move(deliver)](Answer answer) mutable {
            if (still_current(session)) deliver(std::move(answer));
        },
        [this, call] { end_call(call); });
}

}  // namespace kelvora::gui
