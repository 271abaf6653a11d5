/*
 * Edits one image or one text in its own window and hands the outcome to a callback. Mouse events
 * reach the popup in canvas coordinates, and a stroke is drawn twice: on the fitted display copy
 * for instant feedback and on the full-size working image. Both mappings use the scale and offsets
 * that refresh_canvas last computed, so strokes and boxes take effect only after a first fit.
 * Covering boxes are held in pixels of the unturned image and drawn over the display, not into the
 * working image. Saving compares the working image with the original to choose between the two
 * callbacks.
 */
#include "capture/editor_popup.h"

#include <QBitmap>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QTransform>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "capture/lanczos.h"
#include "gui/theme.h"
#include "gui/widgets/window_placement.h"

namespace kelvora::capture {

namespace {

const QColor CANVAS_BACKGROUND(0x40, 0x40, 0x40);
// A box that will be covered: dark enough to tell, light enough to read what it covers.
const QColor KEPT_FILL(0, 0, 0, 150);
// A solid edge in this colour marks a box that stays covered; the dashed TAKEN_EDGE marks one the
// user has taken away.
const QColor KEPT_EDGE(220, 53, 69);
const QColor TAKEN_EDGE(255, 193, 7);
// Farther than this from the press, in canvas pixels, a press on a box becomes a stroke.
constexpr double CLICK_SLACK = 4.0;

// A ring, the pointer over the canvas.
QCursor circle_cursor() {
    // A wide white ring under a thin black one keeps the pointer visible on dark and light
    // pictures alike. The hot spot (8, 8) is the middle pixel of the 17 by 17 pixmap.
    QPixmap ring(17, 17);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QRectF(2, 2, 13, 13));
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(QRectF(2, 2, 13, 13));
    // The painter ends before QCursor gets the pixmap, which should not be copied while it is
    // being painted on.
    p.end();
    return QCursor(ring, 8, 8);
}

// Formats QPainter cannot draw on are widened once, when the editor opens.
QImage paintable(const QImage& image) {
    // The same input gives the same output format each time. pixels_changed depends on that: it
    // converts the original again and compares, and images of different formats do not compare
    // equal.
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGB888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBX8888:
            return image.copy();
        default:
            // Transparency decides the target: an indexed image with a transparent palette entry
            // becomes ARGB32, one without becomes RGB32.
            return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                 : QImage::Format_RGB32);
    }
}

}  // namespace

// The drawing surface: shows the fitted picture and turns mouse events into the editor's calls.
class EditorCanvas : public QWidget {
  public:
    explicit EditorCanvas(UniversalEditorPopup* editor, QWidget* parent)
        : QWidget(parent), editor_(editor) {
        // Qt no longer clears the background before painting, so paintEvent has to fill the whole
        // widget itself; both of its branches do.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(circle_cursor());
        setMinimumSize(50, 50);
    }
    // The whole canvas as last shown, background bars included. refresh_canvas replaces it, and
    // paint_stroke draws straight into it between two fits.
    QImage display;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Sizes differ before the first fit or when refresh_canvas declined a tiny canvas; plain
        // background is then shown instead of a picture of the wrong size.
        if (display.size() == size())
            p.drawImage(0, 0, display);
        else
            p.fillRect(rect(), CANVAS_BACKGROUND);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // Scale and offsets depend on the widget's size. Without a new fit, mouse points would map
        // to the wrong image pixels. The first resize also brings about the first fit.
        editor_->refresh_canvas();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) editor_->on_mouse_down(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Moves report the buttons held down, not the one that caused the event, hence buttons()
        // here and button() in the press and release handlers.
        if (e->buttons() & Qt::LeftButton) editor_->on_mouse_drag(e->position());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) editor_->on_mouse_up();
    }

  private:
    UniversalEditorPopup* editor_;
};

UniversalEditorPopup::UniversalEditorPopup(QWidget* parent, const QString& title, int index,
                                           GalleryItem item, SaveCallback save_callback)
    : QDialog(parent),
      data_index_(index),
      original_data_(std::move(item)),
      save_callback_(std::move(save_callback)) {
    setWindowTitle(title);
    setModal(false);
    // The window deletes itself once closed, so a pointer to it must not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* toolbar = new QFrame(this);
    toolbar->setObjectName("editorToolbar");
    toolbar->setStyleSheet(QStringLiteral("#editorToolbar { background: %1; }")
                               .arg(gui::role_color(gui::Role::Secondary).name()));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(5, 5, 5, 5);
    v->addWidget(toolbar);

    // Three cases follow: a text, an image with pixels, and anything else, which gets a message
    // and a disabled save button.
    const bool image = !original_data_.is_text() && !original_data_.image().isNull();
    if (original_data_.is_text()) {
        auto* mode = new QLabel(QStringLiteral("Tryb edycji tekstu"), toolbar);
        mode->setStyleSheet(QStringLiteral("color: white;"));
        tools->addWidget(mode);
        text_area_ = new QPlainTextEdit(this);
        text_area_->setFont(gui::program_font(gui::FontFace::Mono, 12));
        text_area_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text_area_->setPlainText(original_data_.text());
        text_area_->document()->setDocumentMargin(5);
        // Saving an untouched text gives back the very text (the text area would turn line
        // ends and no-break spaces into its own).
        text_area_->document()->setModified(false);
        v->addWidget(text_area_, 1);
    } else if (image) {
        // The original item stays untouched beside this copy, since saving compares against it.
        working_data_ = paintable(original_data_.image());
        build_toolbar_for_image(tools);
        canvas_ = new EditorCanvas(this, this);
        v->addWidget(canvas_, 1);
    } else {
        auto* unknown = new QLabel(QStringLiteral("Nieznany format danych"), this);
        unknown->setAlignment(Qt::AlignCenter);
        v->addWidget(unknown, 1);
    }

    tools->addStretch();
    cancel_button_ = new QPushButton(QStringLiteral("✖ Anuluj"), toolbar);
    gui::style_button(cancel_button_, gui::Role::Danger, gui::Variant::Outline);
    save_button_ = new QPushButton(QStringLiteral("💾 ZAPISZ"), toolbar);
    gui::style_button(save_button_, gui::Role::Success);
    tools->addWidget(cancel_button_);
    tools->addWidget(save_button_);
    // Cancelling just closes: neither callback runs and the edits are dropped.
    connect(cancel_button_, &QPushButton::clicked, this, &QDialog::close);
    connect(save_button_, &QPushButton::clicked, this, &UniversalEditorPopup::save_and_close);
    // Only "Unknown format" has nothing to save.
    save_button_->setEnabled(image || original_data_.is_text());

    // Within the available area of its screen: the toolbar with "💾 ZAPISZ" stays in reach and
    // the picture is fitted to what is left.
    fit_to_screen(this, QSize(1200, 1000));
}

UniversalEditorPopup::~UniversalEditorPopup() = default;

void UniversalEditorPopup::build_toolbar_for_image(QHBoxLayout* tools) {
    // The layout is installed on the toolbar frame, so this is the frame, which then owns the
    // buttons made here.
    auto* parent = tools->parentWidget();
    auto* brush = new QPushButton(QStringLiteral("⬛ USUŃ"), parent);
    brush->setStyleSheet(QStringLiteral(
        "QPushButton { background: #212529; color: white; border: 1px solid #212529; padding: "
        "4px 10px; border-radius: 3px; }"));
    connect(brush, &QPushButton::clicked, this, &UniversalEditorPopup::set_tool);
    auto* size_label = new QLabel(QStringLiteral("Rozmiar:"), parent);
    size_label->setStyleSheet(QStringLiteral("color: white;"));
    brush_slider_ = new QSlider(Qt::Horizontal, parent);
    brush_slider_->setRange(MIN_BRUSH, MAX_BRUSH);
    // The value is set before the signal is connected, so update_brush_size does not run;
    // brush_size_ already starts at the same default.
    brush_slider_->setValue(DEFAULT_BRUSH);
    brush_slider_->setFixedWidth(150);
    connect(brush_slider_, &QSlider::valueChanged, this, &UniversalEditorPopup::update_brush_size);
    // Light buttons: coloured text on the toolbar's grey cannot be read.
    auto* rotate = new QPushButton(QStringLiteral("↻ Obróć"), parent);
    gui::style_button(rotate, gui::Role::Light);
    connect(rotate, &QPushButton::clicked, this, &UniversalEditorPopup::rotate_image);
    auto* undo = new QPushButton(QStringLiteral("↩ Cofnij"), parent);
    gui::style_button(undo, gui::Role::Light);
    connect(undo, &QPushButton::clicked, this, &UniversalEditorPopup::undo_action);
    tools->addWidget(brush);
    tools->addSpacing(10);
    tools->addWidget(size_label);
    tools->addWidget(brush_slider_);
    tools->addSpacing(10);
    tools->addWidget(rotate);
    tools->addWidget(undo);
    covering_hint_ = new QLabel(
        QStringLiteral(
            "🛡 Ramki zostaną zakryte przy wysyłce – kliknij ramkę, aby ją zdjąć"),
        parent);
    covering_hint_->setStyleSheet(QStringLiteral("color: white;"));
    covering_hint_->setAccessibleDescription(QStringLiteral(
        "Dane osobowe znalezione na obrazie są w ramkach i zostaną zakryte przy wysyłce. "
        "Kliknięcie ramki zdejmuje ją (to pole zostanie wysłane bez zakrycia), ponowne – "
        "przywraca; pędzel zakrywa dodatkowe miejsca."));
    // Hidden until refresh_canvas finds boxes to show, and hidden again by it when the picture is
    // turned.
    covering_hint_->hide();
    tools->addSpacing(10);
    tools->addWidget(covering_hint_);
}

void UniversalEditorPopup::set_tool() { brush_color_ = Qt::black; }

void UniversalEditorPopup::update_brush_size(int size) {
    // The slider already keeps to this range; the clamp covers direct calls. For example, 3
    // becomes 5 and 250 becomes 100.
    brush_size_ = std::clamp(size, MIN_BRUSH, MAX_BRUSH);
}

// Call this before changing the picture, once per undoable step. The image and its turn count go
// into two queues that must stay equally long, because undo_action takes the last entry of both.
void UniversalEditorPopup::push_history() {
    // Dropping at the limit makes room for the new entry: with 11 copies held, the oldest goes and
    // the count stays at 11.
    while (static_cast<int>(history_.size()) >= HISTORY_LIMIT) {
        history_.pop_front();
        turn_history_.pop_front();
    }
    // QImage shares its pixels until one side is written to, so the real copy is made by the next
    // stroke, not here.
    history_.push_back(working_data_);
    turn_history_.push_back(quarter_turns_);
}

void UniversalEditorPopup::rotate_image() {
    if (working_data_.isNull()) return;
    push_history();
    // Width and height swap: an 800 by 600 picture becomes 600 by 800, which is why a new fit must
    // follow.
    working_data_ = working_data_.transformed(QTransform().rotate(90));
    // Four turns give 0 again, so the covering boxes reappear once the picture is back upright.
    quarter_turns_ = (quarter_turns_ + 1) % 4;
    refresh_canvas();
}

void UniversalEditorPopup::undo_action() {
    if (history_.empty()) return;
    // The current picture is overwritten and not kept, so there is no redo. The turn count returns
    // with the image, so undoing a rotation can bring the boxes back.
    working_data_ = std::move(history_.back());
    history_.pop_back();
    quarter_turns_ = turn_history_.back();
    turn_history_.pop_back();
    refresh_canvas();
}

QImage UniversalEditorPopup::canvas_image() const { return canvas_ ? canvas_->display : QImage(); }
QWidget* UniversalEditorPopup::canvas() const { return canvas_; }

// Rebuilds the display from the working image and sets the scale and offsets used by to_image and
// box_on_canvas. Call it after a change to the picture, the canvas size or the boxes.
void UniversalEditorPopup::refresh_canvas() {
    if (!canvas_ || working_data_.isNull()) return;
    const int cw = canvas_->width();
    const int ch = canvas_->height();
    // A canvas this small keeps the previous fit and its mapping.
    if (cw < 10 || ch < 10) return;
    const int iw = working_data_.width();
    const int ih = working_data_.height();
    // The smaller ratio lets the whole picture fit. A 2000 by 1000 image on a 1000 by 800 canvas
    // gives min(0.5, 0.8) = 0.5, so it is drawn 1000 by 500 at offset (0, 150).
    display_scale_ = std::min(static_cast<double>(cw) / iw, static_cast<double>(ch) / ih);
    // Rounding down could leave a side of 0 for a very thin picture; 5000 by 2 at scale 0.2 would
    // be 0.4 high, so at least one pixel is kept.
    const int dw = std::max(1, static_cast<int>(std::floor(iw * display_scale_)));
    const int dh = std::max(1, static_cast<int>(std::floor(ih * display_scale_)));
    display_offset_x_ = (cw - dw) / 2;
    display_offset_y_ = (ch - dh) / 2;
    // Must be set before boxes_shown() is asked below, which answers false without a fit.
    fitted_ = true;
    QImage display(cw, ch, QImage::Format_RGB32);
    display.fill(CANVAS_BACKGROUND);
    {
        // The inner scope ends the painter before the display is moved into the canvas.
        QPainter p(&display);
        p.drawImage(display_offset_x_, display_offset_y_, lanczos_resize(working_data_, {dw, dh}));
        if (boxes_shown()) {
            p.setRenderHint(QPainter::Antialiasing, false);
            for (int f = 0; f < static_cast<int>(covering_->fields.size()); ++f) {
                const auto& boxes = covering_->fields[static_cast<size_t>(f)].boxes;
                for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
                    const QRectF r = box_on_canvas(f, b);
                    // A box taken away still gets its outline, so the user can see where to click
                    // to put it back.
                    if (boxes[static_cast<size_t>(b)].kept) {
                        p.fillRect(r, KEPT_FILL);
                        p.setPen(QPen(KEPT_EDGE, 2));
                    } else {
                        p.setPen(QPen(TAKEN_EDGE, 2, Qt::DashLine));
                    }
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r);
                }
            }
        }
    }
    canvas_->display = std::move(display);
    if (covering_hint_) covering_hint_->setVisible(boxes_shown());
    canvas_->update();
}

// The inverse of the mapping in box_on_canvas. At scale 0.5 and offset (0, 150), canvas point
// (100, 250) is image point (200, 200). Points on the background bars give coordinates outside the
// image. The scale must not be 0; paint_stroke checks that first.
QPointF UniversalEditorPopup::to_image(QPointF p) const {
    return {(p.x() - display_offset_x_) / display_scale_,
            (p.y() - display_offset_y_) / display_scale_};
}

void UniversalEditorPopup::on_mouse_down(QPointF point) {
    if (working_data_.isNull()) return;
    // A press on a box changes nothing yet: a release toggles the box, while a longer drag turns
    // the press into a stroke.
    if (auto box = box_at(point)) {
        pressed_box_ = box;
        press_point_ = point;
        return;
    }
    // One history entry per press, taken before the first dot, so a single undo removes the whole
    // stroke.
    push_history();
    drawing_ = true;
    last_point_ = point;
    paint_stroke(point);
}

void UniversalEditorPopup::on_mouse_drag(QPointF point) {
    if (pressed_box_) {
        const QPointF moved = point - press_point_;
        // A shaky click still counts as one: a move of (3, 2) is about 3.6 pixels and is ignored,
        // (3, 3) is about 4.2 and starts a stroke.
        if (std::hypot(moved.x(), moved.y()) <= CLICK_SLACK) return;
        // Not a click after all: the stroke starts where the press was.
        pressed_box_.reset();
        push_history();
        drawing_ = true;
        last_point_ = press_point_;
        // Paints the dot at the press, then falls through to the code below, which joins it to the
        // current point.
        paint_stroke(press_point_);
    }
    // Ignores drags that no press on the canvas began.
    if (!drawing_) return;
    paint_stroke(point);
    last_point_ = point;
}

void UniversalEditorPopup::on_mouse_up() {
    if (pressed_box_) {
        // The indices are copied out before the reset, which empties the optional they come from.
        const auto [field, box] = *pressed_box_;
        pressed_box_.reset();
        toggle_box(field, box);
        return;
    }
    drawing_ = false;
    last_point_.reset();
    // The screen shows the edited image itself, not the strokes drawn over the last fit.
    refresh_canvas();
}

// Draws a dot at the point and a line from last_point_ to it, so quick mouse moves leave no gaps.
// The callers keep last_point_ up to date and push the history; without a last point just the dot
// is drawn.
void UniversalEditorPopup::paint_stroke(QPointF point) {
    if (!fitted_ || display_scale_ <= 0 || !canvas_) return;
    // The brush size is in image pixels, so its canvas radius follows the scale: size 20 at scale
    // 0.5 gives a radius of 5.
    const double r = brush_size_ * display_scale_ / 2;
    // Immediate feedback on the canvas.
    {
        QPainter p(&canvas_->display);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(brush_color_);
        p.drawEllipse(point, r, r);
        if (last_point_) {
            p.setPen(QPen(brush_color_, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(*last_point_, point);
        }
    }
    canvas_->update();
    // The image itself, in its own pixels, without smoothing: covered is covered.
    const QPointF at = to_image(point);
    const QPointF from = last_point_ ? to_image(*last_point_) : at;
    QPainter p(&working_data_);
    // Without antialiasing a pixel is either fully black or unchanged; smoothed edges would leave
    // a trace of what lies beneath.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(brush_color_, std::floor(static_cast<double>(brush_size_)), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, at);
    p.setPen(Qt::NoPen);
    p.setBrush(brush_color_);
    p.drawEllipse(at, brush_size_ / 2.0, brush_size_ / 2.0);
}

void UniversalEditorPopup::show_covering(CoveringPtr covering, CoveringSaveCallback on_save) {
    if (!covering || is_text()) return;
    // The given covering stays unchanged for comparison on saving, while covering_ is a private
    // copy whose boxes the user can toggle.
    covering_given_ = covering;
    covering_ = *covering;
    covering_save_ = std::move(on_save);
    // A pending press holds indices into the previous covering and could name another box in the
    // new one.
    pressed_box_.reset();
    refresh_canvas();
}

bool UniversalEditorPopup::boxes_shown() const {
    // Box rectangles belong to the unturned picture, so after a rotation they would mark the wrong
    // places; the last two conditions ensure that a usable mapping exists.
    return covering_ && covering_->ok() && quarter_turns_ == 0 && !working_data_.isNull() &&
           fitted_ && display_scale_ > 0;
}

QRectF UniversalEditorPopup::box_on_canvas(int field, int box) const {
    if (!covering_ || field < 0 || field >= static_cast<int>(covering_->fields.size())) return {};
    const auto& boxes = covering_->fields[static_cast<size_t>(field)].boxes;
    if (box < 0 || box >= static_cast<int>(boxes.size())) return {};
    const QRect r = boxes[static_cast<size_t>(box)].rect;
    // With scale 0.5 and offset (0, 150), a 60 by 40 box at (200, 100) stands at (100, 200) and
    // measures 30 by 20. Indices out of range give an empty rectangle, which contains no point.
    return {display_offset_x_ + r.x() * display_scale_, display_offset_y_ + r.y() * display_scale_,
            r.width() * display_scale_, r.height() * display_scale_};
}

// Searches against the drawing order of refresh_canvas, so that where boxes overlap the visible
// one is hit. Boxes taken away are found too, so a click can restore them.
std::optional<std::pair<int, int>> UniversalEditorPopup::box_at(QPointF canvas_point) const {
    if (!boxes_shown()) return std::nullopt;
    // The last drawn is on top.
    for (int f = static_cast<int>(covering_->fields.size()) - 1; f >= 0; --f) {
        const auto& boxes = covering_->fields[static_cast<size_t>(f)].boxes;
        for (int b = static_cast<int>(boxes.size()) - 1; b >= 0; --b)
            if (box_on_canvas(f, b).contains(canvas_point)) return std::make_pair(f, b);
    }
    return std::nullopt;
}

void UniversalEditorPopup::toggle_box(int field, int box) {
    if (!covering_ || field < 0 || field >= static_cast<int>(covering_->fields.size())) return;
    auto& boxes = covering_->fields[static_cast<size_t>(field)].boxes;
    if (box < 0 || box >= static_cast<int>(boxes.size())) return;
    // Changes the popup's own copy alone; covering_given_ keeps the flags as they came, for
    // save_and_close to compare.
    boxes[static_cast<size_t>(box)].kept = !boxes[static_cast<size_t>(box)].kept;
    refresh_canvas();
}

bool UniversalEditorPopup::pixels_changed() const {
    // The turn count is tested first and spares a full pixel comparison. Since pixels are compared
    // rather than the history, a stroke that was undone counts as no change.
    return quarter_turns_ != 0 || working_data_ != paintable(original_data_.image());
}

void UniversalEditorPopup::save_and_close() {
    std::optional<GalleryItem> result;
    if (text_area_) {
        result.emplace(text_area_->document()->isModified() ? text_area_->toPlainText()
                                                            : original_data_.text());
    } else if (!working_data_.isNull() && covering_ && covering_->ok() && covering_save_ &&
               !pixels_changed()) {
        // Only the boxes may have changed: the covering holds, made again for the boxes kept.
        bool same = true;
        // The given covering can be indexed with the same numbers because covering_ is a copy of
        // it in which just the kept flags are toggled.
        for (size_t f = 0; f < covering_->fields.size(); ++f)
            for (size_t b = 0; b < covering_->fields[f].boxes.size(); ++b)
                same = same && covering_->fields[f].boxes[b].kept ==
                                   covering_given_->fields[f].boxes[b].kept;
        // With no box changed, the very covering that was given is passed on; otherwise a new one
        // is made from the original image.
        CoveringPtr kept = same ? covering_given_
                                : std::make_shared<const ImageCovering>(
                                      covered_again(*covering_, original_data_.image()));
        covering_save_(data_index_, GalleryItem(working_data_), std::move(kept));
        close();
        return;
    } else if (!working_data_.isNull()) {
        // Reached by images without a usable covering or covering callback, and by those painted
        // on or turned; they go through the ordinary callback with no covering attached.
        result.emplace(working_data_);
    }
    // The result is empty for an unknown format, in which case the window just closes.
    if (result && save_callback_) save_callback_(data_index_, std::move(*result));
    close();
}

}  // namespace kelvora::capture
