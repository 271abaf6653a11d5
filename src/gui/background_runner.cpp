#include "background_runner.h"

#include <algorithm>
#include <thread>

namespace kelvora::gui {

BackgroundRunner::BackgroundRunner(QObject* parent) : QObject(parent), poster_(this) {}

BackgroundRunner::~BackgroundRunner() {
    // Workers still running keep only their task record and the poster handle; their late
    // results are dropped.
    poster_.detach();
    for (auto& t : tasks_) t->cancelled = true;
}

void BackgroundRunner::start(Work work) {
    auto task = std::make_shared<Task>();
    tasks_.push_back(task);
    _is_running = true;
    if (!busy_shown_) {
        busy_shown_ = true;
        if (hooks_.show_busy) hooks_.show_busy();
    }
    auto handle = poster_.handle();
    // Detached: a worker never delays the end of the program.
    try {
        std::thread([this, task, handle, work = std::move(work)]() mutable {
            std::function<void()> deliver;
            QString error;
            bool failed = false;
            try {
                deliver = work();
            } catch (const std::exception& e) {
                failed = true;
                error = QString::fromUtf8(e.what());
            } catch (...) {
                failed = true;
                error = QStringLiteral("nieznany błąd");
            }
            work = nullptr;
            if (task->cancelled) return;
            // `this` is only touched on the UI thread, and only while the poster is attached,
            // which the destructor ends first.
            if (failed)
                handle.post([this, task, error] { _handle_background_error(task, error); });
            else
                handle.post([this, task, deliver = std::move(deliver)] {
                    _finish_background_task(task, deliver);
                });
        }).detach();
    } catch (const std::exception& e) {
        _handle_background_error(task, QString::fromUtf8(e.what()));
    }
}

void BackgroundRunner::forget(const std::shared_ptr<Task>& task) {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
}

void BackgroundRunner::_restore_ui_after_task() {
    _is_running = false;
    if (busy_shown_) {
        busy_shown_ = false;
        if (hooks_.restore_ui) hooks_.restore_ui();
    }
}

void BackgroundRunner::_finish_background_task(const std::shared_ptr<Task>& task,
                                               const std::function<void()>& deliver) {
    forget(task);
    if (task->cancelled) return;
    _restore_ui_after_task();
    if (deliver) deliver();
}

void BackgroundRunner::_handle_background_error(const std::shared_ptr<Task>& task,
                                                const QString& text) {
    forget(task);
    if (task->cancelled) return;
    _restore_ui_after_task();
    if (hooks_.on_error) hooks_.on_error(text);
}

bool BackgroundRunner::cancel_background_task() {
    if (!_is_running) return false;
    for (auto& t : tasks_) t->cancelled = true;
    tasks_.clear();
    _restore_ui_after_task();
    if (hooks_.on_cancelled) hooks_.on_cancelled();
    return true;
}

}  // namespace kelvora::gui
