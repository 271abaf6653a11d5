#pragma once
// Runs work on a worker thread and calls back on the thread of a context object, unless the
// context has been destroyed meanwhile: then the completion is dropped without touching it.
//
// The completion goes through the UI poster's handle for the context: a small drainer object, a
// child of the context, runs it, and once the drainer has gone (with its context) the handle
// drops what it is given. Workers are detached: one still running when the program closes neither
// delays it nor touches anything but its own copies and the handle.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

#include "ui_poster.h"

namespace kelvora::gui {

namespace detail {

// The text of the exception being handled (inside a catch block).
[[nodiscard]] QString current_exception_text();
// An exception nobody asked to hear about goes to standard error.
void report_unhandled(const QString& text);

// Stands for "no error callback".
struct NoErrorCallback {
    void operator()(const QString& text) const { report_unhandled(text); }
};

}  // namespace detail

// Runs target() on a new detached thread; then, on context's thread, callback(result) (or
// callback() for a void target). When target throws, on_error(text) runs there instead; without
// an error callback the text goes to standard error. Either completion is dropped when context
// has been destroyed before it could run. target must own copies of everything it reads.
// Callable only from context's thread, with a context that is not null.
template <class Target, class Callback, class ErrorCallback = detail::NoErrorCallback>
void run_then_callback(QObject* context, Target target, Callback callback,
                       ErrorCallback on_error = {}) {
    using R = std::invoke_result_t<Target&>;
    struct Job {
        UiPoster::Handle to_context;
        Target target;
        Callback callback;
        ErrorCallback on_error;

        void fail(QString text) {
            to_context.post([on_error = std::move(on_error), text = std::move(text)]() mutable {
                on_error(text);
            });
        }
        void run() {
            std::function<void()> completion;
            try {
                if constexpr (std::is_void_v<R>) {
                    target();
                    completion = [callback = std::move(callback)]() mutable { callback(); };
                } else {
                    auto result = std::make_shared<R>(target());
                    completion = [callback = std::move(callback), result]() mutable {
                        callback(std::move(*result));
                    };
                }
            } catch (...) {
                fail(detail::current_exception_text());
                return;
            }
            to_context.post(std::move(completion));
        }
    };
    auto job = std::make_shared<Job>(Job{UiPoster::for_receiver(context), std::move(target),
                                         std::move(callback), std::move(on_error)});
    try {
        std::thread([job] { job->run(); }).detach();
    } catch (...) {
        // No thread to be had: the failure still arrives later, the way results do.
        job->fail(detail::current_exception_text());
    }
}

}  // namespace kelvora::gui
