#pragma once
// Test helper: answers dialogs from a script and records every one that was shown (with the
// default answer of each question, so tests can check what Enter would have chosen).
// Installs itself on construction and restores real dialogs when destroyed.
#include <deque>
#include <vector>

#include "gui/dialogs.h"

namespace kelvora::ui {

class ScriptedResponder {
  public:
    ScriptedResponder() {
        set_responder([this](const DialogRequest& request) { return answer(request); });
    }
    ~ScriptedResponder() { set_responder({}); }
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    // Answers, used in order; when they run out every dialog is answered "No" / cancelled.
    ScriptedResponder& yes() { return push({true, {}, {}}); }
    ScriptedResponder& no() { return push({false, {}, {}}); }
    ScriptedResponder& text(const QString& answer) { return push({true, answer, {}}); }
    ScriptedResponder& cancel() { return push({false, {}, {}}); }
    ScriptedResponder& file(const QString& path) { return push({true, path, {path}}); }
    ScriptedResponder& files(const QStringList& paths) {
        return push({!paths.isEmpty(), paths.value(0), paths});
    }
    // Message boxes (warn/error/info) take no scripted answer unless ack_messages is false.
    bool ack_messages = true;

    std::vector<DialogRequest> shown;

    [[nodiscard]] const DialogRequest* last() const {
        return shown.empty() ? nullptr : &shown.back();
    }
    [[nodiscard]] std::size_t pending() const { return answers_.size(); }

  private:
    ScriptedResponder& push(DialogAnswer a) {
        answers_.push_back(std::move(a));
        return *this;
    }
    DialogAnswer answer(const DialogRequest& request) {
        shown.push_back(request);
        const bool message = request.kind == DialogKind::Warn ||
                             request.kind == DialogKind::Error || request.kind == DialogKind::Info;
        if (message && ack_messages) return {true, {}, {}};
        if (answers_.empty()) return {};
        DialogAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    std::deque<DialogAnswer> answers_;
};

}  // namespace kelvora::ui
