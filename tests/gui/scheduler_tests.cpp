// Hand-moved time: timers run in due order, a zero delay waits for run_due, timers added while
// advancing run in the same call when due, and a timer whose context is gone never runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "gui/scheduler.h"

namespace kelvora::gui {
namespace {

struct Step {
    int advance;
    std::vector<std::string> ran;  // what ran by the end of this step
};

TEST(ManualScheduler, RunsTimersInDueOrder) {
    ManualScheduler clock;
    std::vector<std::string> ran;
    clock.single_shot(500, nullptr, [&] { ran.push_back("500"); });
    clock.single_shot(0, nullptr, [&] { ran.push_back("0"); });
    clock.single_shot(200, nullptr, [&] {
        ran.push_back("200");
        // Scheduled while advancing: due at 210, inside the same advance to 300.
        clock.single_shot(10, nullptr, [&] { ran.push_back("210"); });
    });
    clock.single_shot(200, nullptr, [&] { ran.push_back("200b"); });
    const std::vector<Step> steps = {
        {0, {"0"}},
        {199, {"0"}},
        {101, {"0", "200", "200b", "210"}},
        {200, {"0", "200", "200b", "210", "500"}},
    };
    for (const Step& s : steps) {
        clock.advance(s.advance);
        EXPECT_EQ(ran, s.ran) << "after advancing " << s.advance;
    }
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(clock.steady_ms(), 500);
}

TEST(ManualScheduler, DropsATimerWhoseContextIsGone) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    ManualScheduler clock;
    bool kept = false, dropped = false;
    QObject keeper;
    auto doomed = std::make_unique<QObject>();
    clock.single_shot(50, &keeper, [&] { kept = true; });
    clock.single_shot(50, doomed.get(), [&] { dropped = true; });
    doomed.reset();
    EXPECT_EQ(clock.advance(50), 1);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(dropped);
}

TEST(ManualScheduler, ClockMovesWithTheTimers) {
    const QDateTime start(QDate(2026, 3, 1), QTime(23, 59, 59));
    ManualScheduler clock(start);
    clock.advance(1500);
    EXPECT_EQ(clock.now(), start.addMSecs(1500));
    EXPECT_EQ(clock.now().time().toString("HH:mm:ss").toStdString(), "00:00:00");
}

}  // namespace
}  // namespace kelvora::gui
