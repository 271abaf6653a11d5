#pragma once
// Timers and the clock behind one interface, so that start-up steps, layout retries and the
// capture timings run without real waiting in tests.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvora::gui {

class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Runs fn on the UI thread after `ms` milliseconds, unless `context` is gone by then.
    virtual void single_shot(int ms, QObject* context, std::function<void()> fn) = 0;
    // The wall clock, for log lines and the times shown to the user.
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Milliseconds of a steady clock, for debounces and intervals.
    [[nodiscard]] virtual std::int64_t steady_ms() const = 0;
};

// Real timers of the event loop and the system clock.
class QtScheduler final : public Scheduler {
  public:
    void single_shot(int ms, QObject* context, std::function<void()> fn) override;
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::int64_t steady_ms() const override;
};

// Time that moves only when a test moves it: advance() runs every timer that falls due, in order
// of due time, then of scheduling; timers scheduled while advancing run in the same call when
// they fall due within it.
class ManualScheduler final : public Scheduler {
  public:
    explicit ManualScheduler(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0)))
        : start_(std::move(start)) {}

    void single_shot(int ms, QObject* context, std::function<void()> fn) override;
    [[nodiscard]] QDateTime now() const override { return start_.addMSecs(elapsed_); }
    [[nodiscard]] std::int64_t steady_ms() const override { return elapsed_; }

    // Moves the clock by `ms` and runs what fell due; returns how many timers ran.
    int advance(int ms);
    // Runs what is due now (zero-delay timers included) until nothing more is.
    int run_due() { return advance(0); }
    [[nodiscard]] int pending() const { return static_cast<int>(timers_.size()); }

  private:
    struct Timer {
        std::int64_t due;
        std::uint64_t order;
        QPointer<QObject> context;
        bool had_context;
        std::function<void()> fn;
    };
    QDateTime start_;
    std::int64_t elapsed_ = 0;
    std::uint64_t next_order_ = 0;
    std::vector<Timer> timers_;
};

// The program's scheduler: real timers unless a test gave another.
[[nodiscard]] std::shared_ptr<Scheduler> default_scheduler();

}  // namespace kelvora::gui
