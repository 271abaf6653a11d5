// The region overlay on a real X server (run under xvfb-run, also with QT_SCALE_FACTOR=2): the
// pointer and keys come from xdotool through the server, the picture under the overlay is a
// pattern whose every pixel is known, and one of our windows must stay out of the picture.
// Screenshots of the overlay go to KELVORA_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <memory>
#include <optional>

#include "capture/editor_popup.h"
#include "capture/region_overlay.h"
#include "gui/theme.h"
#include "platform/qt_clipboard.h"
#include "test_sync.h"

namespace kelvora::capture::test {
namespace {

using kelvora::test::spin_until;

// Every real pixel of the screen has its own colour, so a region's first pixel tells where it
// was cut and its size tells in which pixels.
QColor pattern(int x, int y) { return QColor(x % 256, y % 256, (x / 256) * 30 + (y / 256) * 5); }

// The other programs on the screen: the pattern, full-screen, drawn pixel for pixel.
class Desktop : public QWidget {
  public:
    Desktop()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::Tool) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpr = screen->devicePixelRatio();
        const QSize real = screen->geometry().size() * dpr;
        picture_ = QImage(real, QImage::Format_RGB32);
        for (int y = 0; y < real.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
            for (int x = 0; x < real.width(); ++x) line[x] = pattern(x, y).rgb();
        }
        picture_.setDevicePixelRatio(dpr);
        setGeometry(screen->geometry());
    }

    // Its picture is on the server: only then may a grab find it.
    [[nodiscard]] bool painted() const { return painted_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawImage(0, 0, picture_);
        painted_ = true;
    }

  private:
    QImage picture_;
    bool painted_ = false;
};

// Our own window, which must not be in the picture.
class OwnWindow : public QWidget {
  public:
    OwnWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::Tool) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::magenta);
        setPalette(p);
    }
};

// xdotool with these arguments, the event loop running meanwhile (the overlay answers it).
bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForStarted()) return false;
    const bool ended = spin_until([&] { return p.state() == QProcess::NotRunning; });
    // Events the server sent last still wait in the queue.
    QCoreApplication::processEvents();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The clipboard as another program reads it: a PNG through the X server.
QImage clipboard_from_outside() {
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
    if (!p.waitForStarted()) return {};
    QByteArray png;
    spin_until([&] {
        png += p.readAllStandardOutput();
        return p.state() == QProcess::NotRunning;
    });
    png += p.readAllStandardOutput();
    return QImage::fromData(png, "PNG");
}

void save_screenshot(const QString& name) {
    const QString dir = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name + ".png");
}

class RegionOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
        desktop = std::make_unique<Desktop>();
        desktop->show();
        own = std::make_unique<OwnWindow>();
        // Over the region dragged below, in logical points.
        const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
        own->setGeometry(QRect(QPoint(150, 80) / dpr, QSize(300, 200) / dpr));
        own->show();
        ASSERT_TRUE(spin_until([&] { return desktop->painted() && own->isVisible(); }));
        // A loaded server may still be drawing what was asked last.
        desktop->repaint();
        QCoreApplication::processEvents();
        clipboard = platform::make_qt_clipboard();
        clipboard->set_text(QStringLiteral("przed zrzutem"));
    }
    void TearDown() override {
        if (RegionOverlay* o = active_region_overlay()) o->cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts the overlay with our window to hide and waits until its picture is drawn.
    RegionOverlay* start() {
        RegionOverlayOptions o;
        // The second is not shown (a closed mini window): it must stay hidden afterwards.
        o.hide_windows = {own.get(), &never_shown};
        o.clipboard = clipboard.get();
        o.on_finished = [this](bool taken) {
            result = taken;
            own_visible_at_finish = own->isVisible();
            never_shown_visible_at_finish = never_shown.isVisible();
        };
        QString error;
        EXPECT_TRUE(start_region_overlay(std::move(o), &error)) << error.toStdString();
        RegionOverlay* overlay = active_region_overlay();
        EXPECT_TRUE(overlay);
        if (!overlay) return nullptr;
        EXPECT_FALSE(own->isVisible()) << "our window hides while the overlay shows";
        EXPECT_TRUE(spin_until([&] { return overlay->painted(); }));
        return overlay;
    }
    bool finished() const {
        // Only what was visible comes back.
        EXPECT_FALSE(never_shown_visible_at_finish);
        return result.has_value();
    }

    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<OwnWindow> own;
    OwnWindow never_shown;
    std::unique_ptr<platform::Clipboard> clipboard;
    std::optional<bool> result;
    bool own_visible_at_finish = false;
    bool never_shown_visible_at_finish = false;
};

TEST_F(RegionOverlayTest, DraggedRegionReachesTheClipboardInRealPixels) {
    RegionOverlay* overlay = start();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->windows().size(), 1u);
    save_screenshot("overlay_frozen");
    // The pointer in real pixels of the server, whatever Qt's scale. Qt hands the overlay whole
    // logical points, so the corners are multiples of 6: exact at scales 1, 1.5 and 2.
    ASSERT_TRUE(xdotool({"mousemove", "204", "102", "mousedown", "1", "mousemove", "400", "250",
                         "mousemove", "606", "402"}));
    ASSERT_TRUE(spin_until([&] { return overlay->size_label_text() == "402 × 300 px"; }))
        << overlay->size_label_text().toStdString();
    EXPECT_EQ(overlay->selection_pixels(), QRect(204, 102, 402, 300));
    QCoreApplication::processEvents();
    save_screenshot("overlay_dragging");
    EXPECT_FALSE(finished()) << "nothing is taken while the button is held";

    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(spin_until([&] { return finished(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(own_visible_at_finish) << "our window is back before the caller hears";
    EXPECT_EQ(active_region_overlay(), nullptr);

    const QImage inside = clipboard->image();
    ASSERT_EQ(inside.size(), QSize(402, 300));
    const QImage outside = clipboard_from_outside();
    ASSERT_EQ(outside.size(), QSize(402, 300));
    for (const QImage* img : {&inside, &outside})
        for (const QPoint p : {QPoint(0, 0), QPoint(401, 299), QPoint(123, 45), QPoint(401, 0)})
            EXPECT_EQ(img->pixelColor(p), pattern(204 + p.x(), 102 + p.y()))
                << "pixel " << p.x() << "," << p.y();
    EXPECT_FALSE(clipboard->has_text());
}

TEST_F(RegionOverlayTest, EnterTakesTheRectangleBeingDragged) {
    RegionOverlay* overlay = start();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(xdotool({"mousemove", "300", "300", "mousedown", "1", "mousemove", "320", "330",
                         "mousemove", "354", "342", "key", "Return"}));
    ASSERT_TRUE(spin_until([&] { return finished(); }));
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(*result);
    const QImage taken = clipboard->image();
    ASSERT_EQ(taken.size(), QSize(54, 42));
    EXPECT_EQ(taken.pixelColor(0, 0), pattern(300, 300));
}

struct CancelCase {
    const char* name;
    QStringList keys_and_clicks;
};

TEST_F(RegionOverlayTest, EscapeRightClickAndAPlainClickTakeNothing) {
    const CancelCase cases[] = {
        {"Escape", {"key", "Escape"}},
        {"right click", {"mousemove", "700", "500", "click", "3"}},
        // A click without a drag selects nothing; the Escape after it ends the overlay.
        {"click, then Escape", {"mousemove", "700", "500", "click", "1", "key", "Escape"}},
        {"Enter with nothing dragged, then Escape", {"key", "Return", "key", "Escape"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        result.reset();
        clipboard->set_text(QStringLiteral("przed zrzutem"));
        ASSERT_TRUE(start());
        ASSERT_TRUE(xdotool(c.keys_and_clicks));
        ASSERT_TRUE(spin_until([&] { return finished(); }));
        EXPECT_FALSE(*result);
        EXPECT_TRUE(own_visible_at_finish);
        EXPECT_EQ(active_region_overlay(), nullptr);
        EXPECT_FALSE(clipboard->has_image());
        EXPECT_EQ(clipboard->text(), QString("przed zrzutem"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RegionOverlayTest, ASecondStartJoinsTheOverlayShowing) {
    RegionOverlay* overlay = start();
    ASSERT_TRUE(overlay);
    int second_calls = 0;
    RegionOverlayOptions again;
    again.on_finished = [&](bool) { ++second_calls; };
    ASSERT_TRUE(start_region_overlay(std::move(again)));
    EXPECT_EQ(active_region_overlay(), overlay);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(spin_until([&] { return finished(); }));
    EXPECT_EQ(second_calls, 1);
}

// The program closing while the overlay shows: the overlay goes, and neither the clipboard nor
// the callback of the window that is gone is touched.
TEST_F(RegionOverlayTest, OurWindowDestroyedWhileTheOverlayShows) {
    ASSERT_TRUE(start());
    own.reset();
    EXPECT_EQ(active_region_overlay(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QString("regionOverlay"));
    EXPECT_FALSE(finished());
    EXPECT_EQ(clipboard->text(), QString("przed zrzutem"));
}

// The editor in both modes on the real server, kept for review.
TEST(EditorScreenshots, ImageAndTextMode) {
    if (qEnvironmentVariableIsEmpty("KELVORA_SCREENSHOT_DIR")) GTEST_SKIP() << "no screenshot dir";
    const QString dir = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
    QDir().mkpath(dir);
    gui::apply_theme(*qApp);
    // A scan-like page: a white sheet with dark lines of "text" and a header bar.
    QImage page(1240, 1754, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.fillRect(QRect(80, 80, 1080, 90), QColor(30, 60, 120));
        QFont f;
        f.setPixelSize(28);
        p.setFont(f);
        for (int i = 0; i < 30; ++i)
            p.drawText(100, 260 + i * 46,
                       QStringLiteral("Wynik badania %1: Hb 13,%2 g/dl, PESEL 00000000000")
                           .arg(i + 1)
                           .arg(i % 10));
    }
    auto* image_editor = new UniversalEditorPopup(
        nullptr, QStringLiteral("Edycja elementu #1 (Obraz)"), 0, GalleryItem(page), {});
    image_editor->show();
    ASSERT_TRUE(spin_until([&] { return image_editor->display_scale() > 0; }));
    // Two strokes over the personal number, one at the default brush, one wider.
    const auto at = [&](double x, double y) {
        return QPointF(image_editor->display_offset_x() + x * image_editor->display_scale(),
                       image_editor->display_offset_y() + y * image_editor->display_scale());
    };
    image_editor->on_mouse_down(at(760, 250));
    image_editor->on_mouse_drag(at(1100, 250));
    image_editor->on_mouse_up();
    image_editor->update_brush_size(60);
    image_editor->on_mouse_down(at(760, 340));
    image_editor->on_mouse_drag(at(1100, 340));
    image_editor->on_mouse_up();
    QCoreApplication::processEvents();
    EXPECT_TRUE(image_editor->grab().save(dir + "/editor_image.png"));
    delete image_editor;

    auto* text_editor = new UniversalEditorPopup(
        nullptr, QStringLiteral("Edycja elementu #2 (Tekst)"), 1,
        GalleryItem(
            QStringLiteral("--- TREŚĆ PLIKU: wypis.pdf ---\n\nRozpoznanie: nadciśnienie tętnicze "
                           "(I10).\nZalecenia: kontrola ciśnienia, dieta niskosodowa.\n")),
        {});
    text_editor->show();
    ASSERT_TRUE(spin_until([&] { return text_editor->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(text_editor->grab().save(dir + "/editor_text.png"));
    delete text_editor;
}

// Last: the application's event loop ends with the overlay open.
TEST_F(RegionOverlayTest, QuittingWithTheOverlayOpen) {
    ASSERT_TRUE(start());
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
    EXPECT_EQ(active_region_overlay(), nullptr);
    ASSERT_TRUE(finished());
    EXPECT_FALSE(*result);
    EXPECT_TRUE(own_visible_at_finish);
}

}  // namespace
}  // namespace kelvora::capture::test
