/*
 * Lets the user drag a rectangle over a frozen picture of the screens and puts that region on the
 * clipboard. start_region_overlay creates a RegionOverlay or joins the one already running; open
 * hides the given windows, and grab_screens then covers each captured screen with a ScreenShade.
 * The shades turn mouse and keys into drag_started, take and cancel on their owner. Once started,
 * a run ends through finish, which acts only once: it closes the shades and, unless silent,
 * restores the windows, fills the clipboard and reports to the callers.
 */
#include "capture/region_overlay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "platform/clipboard.h"

namespace kelvora::capture {

namespace {

// The running overlay, set only after open succeeded. finish clears it at once, because the object
// itself lives on until its deferred deletion.
QPointer<RegionOverlay> g_active;

// An alpha of 120 out of 255 leaves the picture about 53 % of its brightness: (255 - 120) / 255.
const QColor DIM(0, 0, 0, 120);
const QColor FRAME(0, 150, 255);

}  // namespace

QString region_size_label(const QSize& pixels) {
    return QStringLiteral("%1 × %2 px").arg(pixels.width()).arg(pixels.height());
}

RegionOverlay* active_region_overlay() { return g_active.data(); }

// One screen's frozen picture, full-screen over that screen, with the rectangle being dragged.
class ScreenShade : public QWidget {
  public:
    // The shade has no parent widget, so the overlay must delete it. Bypassing the window manager
    // also means that it gets no keyboard input by itself, which is why take_keyboard exists.
    ScreenShade(RegionOverlay* owner, QScreen* screen, QPixmap picture)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::Tool),
          owner_(owner),
          logical_(screen->geometry()),
          picture_(std::move(picture)) {
        setObjectName(QStringLiteral("regionOverlay"));
        // paintEvent covers the whole window with the picture, so erasing the background first
        // would only cause flicker.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::CrossCursor);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
        // The picture is in real pixels; drawn at this ratio it fills the logical screen 1:1.
        if (logical_.width() > 0)
            picture_.setDevicePixelRatio(static_cast<qreal>(picture_.width()) / logical_.width());
        setScreen(screen);
        setGeometry(logical_);
    }

    [[nodiscard]] bool painted() const { return painted_; }
    [[nodiscard]] bool dragging() const { return dragging_; }
    [[nodiscard]] const QPixmap& picture() const { return picture_; }

    // The dragged rectangle in logical points of this window.
    [[nodiscard]] QRect selection() const {
        if (!dragging_) return {};
        // Rounded outwards to whole points, then clipped, because a drag goes on delivering
        // positions after the pointer has left the window.
        return QRectF(start_, current_).normalized().toAlignedRect().intersected(rect());
    }
    // The same rectangle in pixels of the picture: corners scaled from the pointer's exact
    // (fractional) positions, so that a high-DPI screen gives its real pixels.
    [[nodiscard]] QRect selection_pixels() const {
        // With a picture of 2880 pixels over 1920 points the scale is 1.5: a drag from x 10.4 to
        // 20.6 gives 15.6 and 30.9, rounded to 16 and 31, so 15 pixels wide.
        if (!dragging_ || logical_.width() <= 0 || logical_.height() <= 0) return {};
        const double sx = static_cast<double>(picture_.width()) / logical_.width();
        const double sy = static_cast<double>(picture_.height()) / logical_.height();
        // The limit itself is allowed because the right and bottom edges are exclusive: a drag to
        // the border then includes the last pixel.
        auto px = [](double v, double scale, int limit) {
            return std::clamp(static_cast<int>(std::lround(v * scale)), 0, limit);
        };
        // Minimum and maximum make the result the same whichever way the user drags.
        const int x0 = px(std::min(start_.x(), current_.x()), sx, picture_.width());
        const int x1 = px(std::max(start_.x(), current_.x()), sx, picture_.width());
        const int y0 = px(std::min(start_.y(), current_.y()), sy, picture_.height());
        const int y1 = px(std::max(start_.y(), current_.y()), sy, picture_.height());
        return QRect(x0, y0, x1 - x0, y1 - y0);
    }
    // The keyboard comes to this window even while the focus was elsewhere. A grab can fail
    // while another program holds one (the hot key still pressed): the next pointer event tries
    // again.
    void take_keyboard() {
        // Activation is requested once, but the grab is repeated on each call until it succeeds.
        // There is no window handle before the native window exists.
        if (!activated_) {
            activated_ = true;
            activateWindow();
        }
        if (!grabbed_ && windowHandle()) grabbed_ = windowHandle()->setKeyboardGrabEnabled(true);
    }
    void release_keyboard() {
        if (grabbed_ && windowHandle()) windowHandle()->setKeyboardGrabEnabled(false);
        grabbed_ = false;
    }
    // start_ and current_ keep their old values, which are not read while dragging_ is false.
    void drop_drag() {
        dragging_ = false;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, picture_);
        const QRect sel = selection();
        if (sel.isEmpty()) {
            p.fillRect(rect(), DIM);
            draw_hint(p);
        } else {
            // Dimmed around the rectangle, the rectangle itself as it was.
            const QRegion around = QRegion(rect()).subtracted(QRegion(sel));
            for (const QRect& r : around) p.fillRect(r, DIM);
            p.setPen(QPen(FRAME, 1));
            // A one-pixel pen draws a 100-wide rectangle 101 pixels wide; shrinking it by one
            // keeps the frame inside the selection.
            p.drawRect(sel.adjusted(0, 0, -1, -1));
            draw_size(p, sel);
        }
        // Done on the first paint only. The call is queued, so it runs after painting, and it
        // tests the owner and the keyboard shade again because the overlay may have ended or lost
        // a screen by then.
        if (!painted_) {
            painted_ = true;
            // Keys reach the overlay wherever the focus was; the window is mapped by now.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (owner_ && owner_->keyboard_shade() == this) take_keyboard();
                },
                Qt::QueuedConnection);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!owner_) return;
        if (e->button() == Qt::RightButton) {
            owner_->cancel();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        // The shade holding the keyboard may be on another screen than the one pressed; each press
        // gives it another try at the grab.
        if (ScreenShade* keys = owner_->keyboard_shade()) keys->take_keyboard();
        // Drags on other screens are dropped first, so at most one shade is dragging. take and
        // RegionOverlay::selection_pixels stop at the first one they find and depend on this.
        owner_->drag_started(this);
        dragging_ = true;
        start_ = current_ = e->position();
        update();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        current_ = e->position();
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_ || e->button() != Qt::LeftButton || !owner_) return;
        // The release may come at a point for which no move event arrived.
        current_ = e->position();
        // A click without a drag selects nothing: the user may start again.
        if (selection_pixels().isEmpty()) {
            drop_drag();
            return;
        }
        owner_->take();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!owner_) return;
        switch (e->key()) {
            case Qt::Key_Escape:
                owner_->cancel();
                return;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Works while the button is still held down. Without a drag, take returns false
                // and the overlay stays open.
                owner_->take();
                return;
            default:
                QWidget::keyPressEvent(e);
        }
    }

  private:
    void draw_hint(QPainter& p) const {
        QFont f = font();
        f.setPointSize(14);
        p.setFont(f);
        const QString hint = QStringLiteral(
            "Zaznacz obszar myszą  •  Enter lub puszczenie przycisku: gotowe  •  Esc lub prawy "
            "przycisk: anuluj");
        const QRect box = p.fontMetrics().boundingRect(hint).adjusted(-12, -8, 12, 8);
        // Centred across the screen, 40 points from the top: a 700-point box on a 1920-point
        // screen starts at x 610.
        const QRect at(QPoint((width() - box.width()) / 2, 40), box.size());
        p.fillRect(at, QColor(0, 0, 0, 170));
        p.setPen(Qt::white);
        p.drawText(at, Qt::AlignCenter, hint);
    }
    void draw_size(QPainter& p, const QRect& sel) const {
        const QString text = region_size_label(selection_pixels().size());
        QFont f = font();
        f.setPointSize(10);
        p.setFont(f);
        const QRect box = p.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
        // Above the rectangle, or inside it at the top when there is no room above.
        QPoint at(sel.left(), sel.top() - box.height() - 4);
        // With the selection's top at 10 and a 20-point label, 10 - 20 - 4 = -14 is off the
        // screen, so the label moves to 14, inside the rectangle.
        if (at.y() < 0) at.setY(sel.top() + 4);
        // Keeps the label within the screen's width. The inner maximum holds the upper bound at 0
        // or more when the label is wider than the window, since std::clamp needs ordered bounds.
        at.setX(std::clamp(at.x(), 0, std::max(0, width() - box.width())));
        const QRect r(at, box.size());
        p.fillRect(r, QColor(0, 0, 0, 200));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    }

    // Becomes null when the overlay is destroyed; the event handlers test it before they call the
    // owner.
    QPointer<RegionOverlay> owner_;
    QRect logical_;
    QPixmap picture_;
    // Exact pointer positions in logical points, meaningful only while dragging_ is true.
    QPointF start_, current_;
    bool dragging_ = false;
    bool painted_ = false;
    bool grabbed_ = false;
    bool activated_ = false;
};

RegionOverlay::RegionOverlay(RegionOverlayOptions options) : clipboard_(options.clipboard) {
    for (QWidget* w : options.hide_windows)
        if (w) hide_windows_.emplace_back(w);
    // Kept in a list because join can add the callbacks of later callers to the same run.
    if (options.on_finished) callbacks_.push_back(std::move(options.on_finished));
}

RegionOverlay::~RegionOverlay() {
    // After finish the shades are already null and this does nothing; it matters for an overlay
    // deleted without finish.
    for (auto& s : shots_) delete s.shade;
    if (g_active == this) g_active = nullptr;
}

// A later request adds only its callback; its windows and clipboard are not used, and the run goes
// on with those of the first.
void RegionOverlay::join(RegionOverlayOptions options) {
    if (options.on_finished) callbacks_.push_back(std::move(options.on_finished));
    for (auto& s : shots_)
        if (s.shade) s.shade->raise();
}

// True means that the shades are up or that the grab is scheduled. A grab that fails after the
// wait can no longer be reported through error; the callbacks then receive false. On false the
// caller still owns the object and must delete it.
bool RegionOverlay::open(QString* error) {
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return false;
    };
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return fail(QStringLiteral("Nie znaleziono ekranu do zrzutu."));

    // Our windows must not be in the picture: hidden, and the server told so before the grab.
    bool any_hidden = false;
    for (const auto& w : hide_windows_)
        if (w && w->isVisible()) {
            // Only windows that were visible are remembered, so restore_windows does not show one
            // that was hidden before.
            hidden_.push_back(w);
            w->hide();
            any_hidden = true;
        }

    // If one of these windows is destroyed the run ends silently: no window is shown again and no
    // callback is called.
    for (const auto& w : hide_windows_)
        if (w) connect(w, &QObject::destroyed, this, [this] { finish(false, {}, true); });
    connect(qApp, &QGuiApplication::screenRemoved, this, &RegionOverlay::screen_removed);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { finish(false, {}, false); });

    if (!any_hidden) {
        if (!grab_screens())
            return fail(QStringLiteral("Nie udało się przechwycić obrazu ekranu."));
        return true;
    }
    QGuiApplication::sync();
    // Without a compositor the windows under ours repaint only once their exposure reaches
    // them: the picture is taken a moment later, the event loop running meanwhile.
    QTimer::singleShot(EXPOSE_WAIT_MS, this, [this] {
        // The run may have ended during the wait, and then no shade may be created any more.
        if (done_ || grab_screens()) return;
        kelvora::log::print("[SNIP] Nie udało się przechwycić obrazu ekranu.");
        finish(false, {}, false);
    });
    return true;
}

bool RegionOverlay::grab_screens() {
    for (QScreen* screen : QGuiApplication::screens()) {
        QPixmap picture = screen->grabWindow(0);
        // A screen that gives no picture is left out; the grab fails only when no screen is left.
        if (picture.isNull() || screen->geometry().isEmpty()) continue;
        shots_.push_back({screen, new ScreenShade(this, screen, std::move(picture))});
    }
    if (shots_.empty()) return false;
    // Shown only after all pictures are taken, otherwise a shade could appear in the picture of a
    // later screen.
    for (auto& s : shots_) s.shade->show();
    return true;
}

std::vector<QWidget*> RegionOverlay::windows() const {
    std::vector<QWidget*> out;
    for (const auto& s : shots_)
        if (s.shade) out.push_back(s.shade);
    return out;
}

QRect RegionOverlay::selection_pixels() const {
    for (const auto& s : shots_)
        if (s.shade && s.shade->dragging()) return s.shade->selection_pixels();
    return {};
}

QString RegionOverlay::size_label_text() const {
    const QRect r = selection_pixels();
    return r.isEmpty() ? QString() : region_size_label(r.size());
}

bool RegionOverlay::painted() const {
    // Before the grab there are no shots, and all_of would be true for an empty list, hence the
    // first test. A shot without a shade does not hold the result back.
    return !shots_.empty() && std::all_of(shots_.begin(), shots_.end(), [](const Shot& s) {
        return !s.shade || s.shade->painted();
    });
}

// The first remaining shade receives the keys for all screens; since take searches every shot,
// Enter there also completes a drag on another screen.
ScreenShade* RegionOverlay::keyboard_shade() const {
    for (const auto& s : shots_)
        if (s.shade) return s.shade;
    return nullptr;
}

void RegionOverlay::drag_started(ScreenShade* shade) {
    // One rectangle at a time, on the screen where the last press was.
    for (auto& s : shots_)
        if (s.shade && s.shade != shade && s.shade->dragging()) s.shade->drop_drag();
}

bool RegionOverlay::take() {
    if (done_) return false;
    for (auto& s : shots_) {
        if (!s.shade || !s.shade->dragging()) continue;
        const QRect r = s.shade->selection_pixels();
        // An empty rectangle leaves the overlay open.
        if (r.isEmpty()) return false;
        // The region is cut from the picture, in picture pixels, before finish closes the shade
        // that holds it.
        const QImage region =
            s.shade->picture().copy(r).toImage().convertToFormat(QImage::Format_RGB32);
        finish(true, region, false);
        return true;
    }
    return false;
}

void RegionOverlay::cancel() { finish(false, {}, false); }

void RegionOverlay::close_shades() {
    for (auto& s : shots_)
        if (s.shade) {
            // The grab is given back before the window is hidden, so the keyboard does not stay
            // with a shade on its way out.
            s.shade->release_keyboard();
            s.shade->hide();
            // May be inside one of its own event handlers.
            s.shade->deleteLater();
            s.shade = nullptr;
        }
}

void RegionOverlay::restore_windows() {
    for (const auto& w : hidden_)
        if (w) w->show();
    hidden_.clear();
}

void RegionOverlay::finish(bool taken, const QImage& region, bool silent) {
    if (done_) return;
    // Set before anything else: hiding shades, showing windows or a callback may lead back here,
    // and the second call must do nothing.
    done_ = true;
    if (g_active == this) g_active = nullptr;
    // From here on, a quitting program, a removed screen or a destroyed window no longer reaches
    // this object.
    disconnect(qApp, nullptr, this, nullptr);
    for (const auto& w : hide_windows_)
        if (w) disconnect(w, nullptr, this, nullptr);
    close_shades();
    // Deferred because the call often comes from a shade's event handler, and the members are
    // still needed below.
    deleteLater();
    if (silent) return;
    restore_windows();
    // The clipboard is filled before the signal and the callbacks, so they already find the
    // picture there.
    if (taken && clipboard_) clipboard_->set_image(region);
    const auto callbacks = std::move(callbacks_);
    emit finished(taken);
    for (const auto& cb : callbacks) cb(taken);
}

void RegionOverlay::screen_removed(QScreen* screen) {
    for (auto it = shots_.begin(); it != shots_.end(); ++it) {
        // An entry whose own screen pointer is already null is taken as well.
        if (it->screen != screen && it->screen) continue;
        if (it->shade) {
            it->shade->hide();
            it->shade->deleteLater();
        }
        // Erasing invalidates the iterator, so the loop has to end here.
        shots_.erase(it);
        break;
    }
    // If the removed shade had the keyboard, the next one takes it over. A shade not yet painted
    // does so itself after its first paint.
    if (ScreenShade* keys = keyboard_shade(); keys && keys->painted()) keys->take_keyboard();
    if (std::none_of(shots_.begin(), shots_.end(), [](const Shot& s) { return s.shade; })) {
        kelvora::log::print("[SNIP] Ekran odłączony, zrzut anulowany.");
        cancel();
    }
}

// Also returns true when the request merely joined a running overlay. The overlay consists of
// widgets, so a plain QCoreApplication or QGuiApplication is not enough.
bool start_region_overlay(RegionOverlayOptions options, QString* error) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (error) *error = QStringLiteral("Zrzut ekranu wymaga uruchomionego programu.");
        return false;
    }
    if (g_active) {
        g_active->join(std::move(options));
        return true;
    }
    auto* overlay = new RegionOverlay(std::move(options));
    if (!overlay->open(error)) {
        // Direct deletion is possible because finish has not run. open fails only when it has
        // hidden no window, so there is none to restore.
        delete overlay;
        return false;
    }
    g_active = overlay;
    return true;
}

}  // namespace kelvora::capture
