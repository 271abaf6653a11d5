/*
 * Runs delayed calls either on Qt's event loop or on a clock moved by hand. The manual scheduler
 * keeps its timers in an unsorted list, and advance() picks the earliest one each round.
 */
#include "gui/scheduler.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace kelvora::gui {

void QtScheduler::single_shot(int ms, QObject* context, std::function<void()> fn) {
    if (context)
        QTimer::singleShot(ms, context, std::move(fn));
    else
        QTimer::singleShot(ms, std::move(fn));
}

QDateTime QtScheduler::now() const { return QDateTime::currentDateTime(); }

std::int64_t QtScheduler::steady_ms() const {
    // Started by the first call, so readings count from then and only their differences mean
    // anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

void ManualScheduler::single_shot(int ms, QObject* context, std::function<void()> fn) {
    timers_.push_back(
        {elapsed_ + std::max(ms, 0), next_order_++, context, context != nullptr, std::move(fn)});
}

// With a timer due at 50 that schedules another 30 ms later, advance(100) runs both, at 50 and 80,
// returns 2 and leaves the clock at 100. A negative ms counts as 0.
int ManualScheduler::advance(int ms) {
    const std::int64_t target = elapsed_ + std::max(ms, 0);
    int ran = 0;
    for (;;) {
        auto next =
            std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        if (next == timers_.end() || next->due > target) break;
        // Moved out and erased before it runs, because fn may schedule more timers and so
        // reallocate the vector.
        Timer timer = std::move(*next);
        timers_.erase(next);
        elapsed_ = std::max(elapsed_, timer.due);
        // The context died while waiting: the timer is dropped and not counted.
        if (timer.had_context && !timer.context) continue;
        timer.fn();
        ++ran;
    }
    elapsed_ = target;
    return ran;
}

std::shared_ptr<Scheduler> default_scheduler() {
    static const auto scheduler = std::make_shared<QtScheduler>();
    return scheduler;
}

}  // namespace kelvora::gui
