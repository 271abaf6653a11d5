// The region overlay on two screens side by side (the offscreen platform configured by
// two_screens.json): one overlay window per screen, over that screen, and a rectangle dragged on
// the second screen is cut from the second screen's picture. (This platform's pictures hold no
// pixels of other windows; the screens' different sizes tell which picture was cut.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <optional>

#include "capture/region_overlay.h"
#include "platform/dummy_clipboard.h"
#include "test_sync.h"

namespace kelvora::capture::test {
namespace {

using kelvora::test::spin_until;

TEST(RegionOverlayScreens, OneWindowPerScreenAndTheRegionFromItsOwnScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() != 2) GTEST_SKIP() << "needs the two-screen offscreen configuration";
    platform::DummyClipboard clipboard;
    std::optional<bool> taken;
    RegionOverlayOptions o;
    o.clipboard = &clipboard;
    o.on_finished = [&](bool t) { taken = t; };
    ASSERT_TRUE(start_region_overlay(std::move(o)));
    RegionOverlay* overlay = active_region_overlay();
    ASSERT_TRUE(overlay);
    const std::vector<QWidget*> windows = overlay->windows();
    ASSERT_EQ(windows.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(windows[i]->screen(), screens[static_cast<int>(i)]) << i;
        EXPECT_EQ(windows[i]->geometry(), screens[static_cast<int>(i)]->geometry()) << i;
    }
    ASSERT_TRUE(spin_until([&] { return overlay->painted(); }));

    // A rectangle begun on the left screen and then one on the right: only the last counts.
    // Dragged past the right screen's corner, it ends there (640 x 480; the left one is larger).
    QTest::mousePress(windows[0], Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(windows[0], QPoint(50, 50));
    QTest::mousePress(windows[1], Qt::LeftButton, {}, QPoint(600, 400));
    QTest::mouseMove(windows[1], QPoint(700, 500));
    EXPECT_EQ(overlay->selection_pixels(), QRect(600, 400, 40, 80));
    EXPECT_EQ(overlay->size_label_text(), QString("40 × 80 px"));
    QTest::mouseRelease(windows[1], Qt::LeftButton, {}, QPoint(700, 500));
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(*taken);
    EXPECT_EQ(clipboard.contents_image.size(), QSize(40, 80));
    EXPECT_EQ(clipboard.image_sets, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace kelvora::capture::test
