/*
 * Keeps the books for worker tasks: begin_task() registers one and shows the busy state, and
 * finish_task() decides whether its result may still be handed on. Stopping only sets the
 * cancelled mark; a late completion is then discarded.
 */
#include "background_runner.h"

#include <algorithm>

namespace kelvora::gui {

BackgroundRunner::BackgroundRunner(QObject* parent) : QObject(parent) {}

BackgroundRunner::~BackgroundRunner() {
    // Completions still on their way are dropped with this object (their guards are its
    // children); workers still running keep only their own copies.
    for (auto& t : tasks_) t->cancelled = true;
}

std::shared_ptr<BackgroundRunner::Task> BackgroundRunner::begin_task(QObject* context,
                                                                     std::function<void()> on_end) {
    auto task = std::make_shared<Task>();
    task->context = context;
    task->owner = context;
    task->on_end = std::move(on_end);
    tasks_.push_back(task);
    _is_running = true;
    if (!busy_shown_) {
        busy_shown_ = true;
        if (hooks_.show_busy) hooks_.show_busy();
    }
    return task;
}

void BackgroundRunner::_restore_ui_after_task() {
    _is_running = false;
    if (busy_shown_) {
        busy_shown_ = false;
        if (hooks_.restore_ui) hooks_.restore_ui();
    }
}

void BackgroundRunner::end_task(Task& task) {
    // Emptied before the call, so ending the same task again from inside on_end cannot run it
    // twice.
    auto on_end = std::move(task.on_end);
    task.on_end = nullptr;
    if (on_end && !task.owner.isNull()) on_end();
}

bool BackgroundRunner::finish_task(const std::shared_ptr<Task>& task,
                                   const QPointer<QObject>& context) {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
    // cancel_background_task() has already ended a stopped task and restored the interface; doing
    // so again could hide the busy state of a newer task.
    if (task->cancelled) return false;
    end_task(*task);
    // Restored even when the result has no one left to take it.
    _restore_ui_after_task();
    // Checked last, because on_end or the restore hook may have destroyed the context.
    return !context.isNull();
}

bool BackgroundRunner::has_task_for(const QObject* context) const {
    return context != nullptr &&
           std::any_of(tasks_.begin(), tasks_.end(),
                       [context](const auto& t) { return t->context == context; });
}

void BackgroundRunner::report_error(const QString& text) {
    if (hooks_.on_error) hooks_.on_error(text);
}

bool BackgroundRunner::cancel_background_task() {
    if (!_is_running) return false;
    for (auto& t : tasks_) t->cancelled = true;
    std::vector<std::shared_ptr<Task>> stopped;
    // on_end may start a new task: with the old ones in a local list, it lands in tasks_ unmarked
    // and does not disturb the loop below.
    stopped.swap(tasks_);
    _restore_ui_after_task();
    for (auto& t : stopped) end_task(*t);
    if (hooks_.on_cancelled) hooks_.on_cancelled();
    return true;
}

}  // namespace kelvora::gui
