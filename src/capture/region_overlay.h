#pragma once
// The snipping tool where the system has none: our own windows step aside, every screen is
// grabbed and shown frozen and dimmed, the user drags a rectangle, and the region goes onto the
// clipboard as an image, where the snip watch finds it as it would find the system tool's.
//
// One overlay window per screen, each showing that screen's own picture; a rectangle is dragged
// on one screen and comes out in that screen's real pixels (a high-DPI screen gives more pixels
// than its logical size).
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QScreen;
class QWidget;

namespace kelvora::platform {
class Clipboard;
}

namespace kelvora::capture {

struct RegionOverlayOptions {
    // Our own windows, hidden while the overlay shows, restored after.
    std::vector<QWidget*> hide_windows;
    // The region goes here as an image.
    platform::Clipboard* clipboard = nullptr;
    // After the windows are restored.
    std::function<void(bool taken)> on_finished;
};

// Grabs every screen and shows the frozen, dimmed picture; false with *error (Polish) when it
// cannot. While an overlay shows, another start joins it: its on_finished is called as well.
// When one of hide_windows is destroyed meanwhile (the program is closing), the overlay goes away
// and neither the clipboard nor on_finished is touched: their owner is gone.
[[nodiscard]] bool start_region_overlay(RegionOverlayOptions options, QString* error = nullptr);

class RegionOverlay;
// The overlay now showing; nullptr when none.
[[nodiscard]] RegionOverlay* active_region_overlay();

// The "W × H px" text shown beside a rectangle of real pixels.
[[nodiscard]] QString region_size_label(const QSize& pixels);

class ScreenShade;

// The running overlay. It deletes itself once finished.
class RegionOverlay : public QObject {
    Q_OBJECT
  public:
    ~RegionOverlay() override;

    // The overlay windows, one per screen still plugged in, in screen order.
    [[nodiscard]] std::vector<QWidget*> windows() const;
    // The rectangle being dragged, in real pixels of its screen's picture; empty when none.
    [[nodiscard]] QRect selection_pixels() const;
    // The size text now shown; empty while nothing is dragged.
    [[nodiscard]] QString size_label_text() const;
    // Every overlay window has drawn its frozen picture at least once.
    [[nodiscard]] bool painted() const;

    // Enter: takes the rectangle being dragged; false (nothing happens) when there is none.
    bool take();
    // Escape or a right click.
    void cancel();

  signals:
    // After the windows are restored and the clipboard is filled; the object is deleted later.
    void finished(bool taken);

  private:
    friend bool start_region_overlay(RegionOverlayOptions options, QString* error);
    friend class ScreenShade;
    struct Shot {
        QPointer<QScreen> screen;
        ScreenShade* shade = nullptr;
    };

    explicit RegionOverlay(RegionOverlayOptions options);
    [[nodiscard]] bool open(QString* error);
    // Every screen's picture, shown frozen; false when none could be taken.
    [[nodiscard]] bool grab_screens();
    void join(RegionOverlayOptions options);
    void restore_windows();
    void close_shades();
    // taken: the image goes to the clipboard; silent: the owner is gone, nothing is told.
    void finish(bool taken, const QImage& region, bool silent);
    void screen_removed(QScreen* screen);
    void drag_started(ScreenShade* shade);
    // The window that holds the keyboard: the first one left.
    [[nodiscard]] ScreenShade* keyboard_shade() const;

    std::vector<QPointer<QWidget>> hide_windows_;
    std::vector<QPointer<QWidget>> hidden_;
    platform::Clipboard* clipboard_ = nullptr;
    std::vector<std::function<void(bool)>> callbacks_;
    std::vector<Shot> shots_;
    bool done_ = false;
};

// How long the windows under ours get to repaint before the picture is taken.
inline constexpr int EXPOSE_WAIT_MS = 60;

}  // namespace kelvora::capture
