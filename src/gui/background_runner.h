#pragma once
// Runs model calls on worker threads and hands results back to the user-interface thread.
// Every task has its own cancelled mark: the stop button marks the tasks running at that moment,
// and a marked task's result or error is thrown away when it arrives.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "run_then_callback.h"

namespace kelvora::gui {

class BackgroundRunner : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void()> show_busy;               // busy pointer and progress strip on
        std::function<void()> restore_ui;              // busy pointer and progress strip off
        std::function<void(const QString&)> on_error;  // text of a failure not cancelled
        std::function<void()> on_cancelled;            // after the stop button marked tasks
    };

    explicit BackgroundRunner(QObject* parent = nullptr);
    ~BackgroundRunner() override;

    void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Runs target() on a new worker thread, then callback(result) on this object's thread after
    // the user interface has been restored, unless the task was stopped or `context` (an object
    // of this thread the callback belongs to) has been destroyed meanwhile; the user interface
    // is restored either way. An exception from the target goes to the error hook instead, under
    // the same rules. The target must own copies of everything it reads.
    //
    // `on_end`, when given, runs on this thread once the task has ended whichever way (handed
    // back, failed, stopped), before the callback or the error hook, unless `context` is gone.
    template <class Target, class Callback>
    void run_in_background(QObject* context, Target target, Callback callback,
                           std::function<void()> on_end = {}) {
        using R = std::invoke_result_t<Target&>;
        auto task = begin_task(context, std::move(on_end));
        QPointer<QObject> owner(context);
        auto fail = [this, task, owner](const QString& text) {
            if (finish_task(task, owner)) report_error(text);
        };
        if constexpr (std::is_void_v<R>) {
            run_then_callback(
                this, std::move(target),
                [this, task, owner, callback = std::move(callback)]() mutable {
                    if (finish_task(task, owner)) callback();
                },
                std::move(fail));
        } else {
            run_then_callback(
                this, std::move(target),
                [this, task, owner, callback = std::move(callback)](R result) mutable {
                    if (finish_task(task, owner)) callback(std::move(result));
                },
                std::move(fail));
        }
    }

    // The stop button: marks every running task and restores the user interface.
    // Returns false (and does nothing) when no task runs.
    bool cancel_background_task();

    [[nodiscard]] bool is_running() const { return _is_running; }
    [[nodiscard]] int tasks_in_flight() const { return static_cast<int>(tasks_.size()); }
    // True while a task started for `context` has neither been handed back nor stopped: an
    // action pressed again meanwhile can leave the first run alone.
    [[nodiscard]] bool has_task_for(const QObject* context) const;

    // Restores the user interface (also used by the error path).
    void _restore_ui_after_task();

  private:
    struct Task {
        std::atomic<bool> cancelled{false};
        const QObject* context = nullptr;  // compared only, never followed
        QPointer<QObject> owner;           // on_end runs only while it lives
        std::function<void()> on_end;
    };

    std::shared_ptr<Task> begin_task(QObject* context, std::function<void()> on_end);
    static void end_task(Task& task);
    // Books a completion on this thread; true when it is still to be handed on (neither stopped
    // nor left without its context).
    bool finish_task(const std::shared_ptr<Task>& task, const QPointer<QObject>& context);
    void report_error(const QString& text);

    Hooks hooks_;
    bool _is_running = false;
    bool busy_shown_ = false;
    std::vector<std::shared_ptr<Task>> tasks_;
};

}  // namespace kelvora::gui
