#pragma once
// Runs model calls on worker threads and hands results back to the user-interface thread.
// Every task has its own cancelled mark: the stop button marks the tasks running at that moment,
// and a marked task's result or error is thrown away when it arrives.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "ui_poster.h"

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
    // the user interface has been restored, unless the task was stopped. An exception from the
    // target goes to the error hook instead. The target must own copies of everything it reads.
    template <class Target, class Callback>
    void run_in_background(Target target, Callback callback) {
        using R = std::invoke_result_t<Target&>;
        if constexpr (std::is_void_v<R>) {
            start([target = std::move(target),
                   callback = std::move(callback)]() mutable -> std::function<void()> {
                target();
                return [callback]() mutable { callback(); };
            });
        } else {
            start([target = std::move(target),
                   callback = std::move(callback)]() mutable -> std::function<void()> {
                auto result = std::make_shared<R>(target());
                return [callback, result]() mutable { callback(std::move(*result)); };
            });
        }
    }

    // As above; the callback is dropped when `context` is destroyed before the result arrives.
    template <class Target, class Callback>
    void run_in_background(QObject* context, Target target, Callback callback) {
        QPointer<QObject> guard(context);
        const bool guarded = context != nullptr;
        run_in_background(std::move(target), [guard, guarded, callback = std::move(callback)](
                                                 auto&&... result) mutable {
            if (guarded && !guard) return;
            callback(std::forward<decltype(result)>(result)...);
        });
    }

    // The stop button: marks every running task and restores the user interface.
    // Returns false (and does nothing) when no task runs.
    bool cancel_background_task();

    [[nodiscard]] bool is_running() const { return _is_running; }
    [[nodiscard]] int tasks_in_flight() const { return static_cast<int>(tasks_.size()); }

    // Restores the user interface (also used by the error path).
    void _restore_ui_after_task();

  private:
    struct Task {
        std::atomic<bool> cancelled{false};
    };
    using Work = std::function<std::function<void()>()>;

    void start(Work work);
    void _finish_background_task(const std::shared_ptr<Task>& task,
                                 const std::function<void()>& deliver);
    void _handle_background_error(const std::shared_ptr<Task>& task, const QString& text);
    void forget(const std::shared_ptr<Task>& task);

    Hooks hooks_;
    bool _is_running = false;
    bool busy_shown_ = false;
    std::vector<std::shared_ptr<Task>> tasks_;
    UiPoster poster_;
};

}  // namespace kelvora::gui
