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

// A ring, the pointer over the canvas.
QCursor circle_cursor() {
    QPixmap ring(17, 17);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QRectF(2, 2, 13, 13));
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(QRectF(2, 2, 13, 13));
    p.end();
    return QCursor(ring, 8, 8);
}

// Formats QPainter cannot draw on are widened once, when the editor opens.
QImage paintable(const QImage& image) {
    switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGB888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBX8888:
            return image.copy();
        default:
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
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(circle_cursor());
        setMinimumSize(50, 50);
    }
    QImage display;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (display.size() == size())
            p.drawImage(0, 0, display);
        else
            p.fillRect(rect(), CANVAS_BACKGROUND);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        editor_->refresh_canvas();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) editor_->on_mouse_down(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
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
}

void UniversalEditorPopup::set_tool() { brush_color_ = Qt::black; }

void UniversalEditorPopup::update_brush_size(int size) {
    brush_size_ = std::clamp(size, MIN_BRUSH, MAX_BRUSH);
}

void UniversalEditorPopup::push_history() {
    while (static_cast<int>(history_.size()) >= HISTORY_LIMIT) history_.pop_front();
    history_.push_back(working_data_);
}

void UniversalEditorPopup::rotate_image() {
    if (working_data_.isNull()) return;
    push_history();
    working_data_ = working_data_.transformed(QTransform().rotate(90));
    refresh_canvas();
}

void UniversalEditorPopup::undo_action() {
    if (history_.empty()) return;
    working_data_ = std::move(history_.back());
    history_.pop_back();
    refresh_canvas();
}

QImage UniversalEditorPopup::canvas_image() const { return canvas_ ? canvas_->display : QImage(); }
QWidget* UniversalEditorPopup::canvas() const { return canvas_; }

void UniversalEditorPopup::refresh_canvas() {
    if (!canvas_ || working_data_.isNull()) return;
    const int cw = canvas_->width();
    const int ch = canvas_->height();
    if (cw < 10 || ch < 10) return;
    const int iw = working_data_.width();
    const int ih = working_data_.height();
    display_scale_ = std::min(static_cast<double>(cw) / iw, static_cast<double>(ch) / ih);
    const int dw = std::max(1, static_cast<int>(std::floor(iw * display_scale_)));
    const int dh = std::max(1, static_cast<int>(std::floor(ih * display_scale_)));
    display_offset_x_ = (cw - dw) / 2;
    display_offset_y_ = (ch - dh) / 2;
    QImage display(cw, ch, QImage::Format_RGB32);
    display.fill(CANVAS_BACKGROUND);
    {
        QPainter p(&display);
        p.drawImage(display_offset_x_, display_offset_y_, lanczos_resize(working_data_, {dw, dh}));
    }
    canvas_->display = std::move(display);
    fitted_ = true;
    canvas_->update();
}

QPointF UniversalEditorPopup::to_image(QPointF p) const {
    return {(p.x() - display_offset_x_) / display_scale_,
            (p.y() - display_offset_y_) / display_scale_};
}

void UniversalEditorPopup::on_mouse_down(QPointF point) {
    if (working_data_.isNull()) return;
    push_history();
    drawing_ = true;
    last_point_ = point;
    paint_stroke(point);
}

void UniversalEditorPopup::on_mouse_drag(QPointF point) {
    if (!drawing_) return;
    paint_stroke(point);
    last_point_ = point;
}

void UniversalEditorPopup::on_mouse_up() {
    drawing_ = false;
    last_point_.reset();
    // The screen shows the edited image itself, not the strokes drawn over the last fit.
    refresh_canvas();
}

void UniversalEditorPopup::paint_stroke(QPointF point) {
    if (!fitted_ || display_scale_ <= 0 || !canvas_) return;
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
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(brush_color_, std::floor(static_cast<double>(brush_size_)), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, at);
    p.setPen(Qt::NoPen);
    p.setBrush(brush_color_);
    p.drawEllipse(at, brush_size_ / 2.0, brush_size_ / 2.0);
}

void UniversalEditorPopup::save_and_close() {
    std::optional<GalleryItem> result;
    if (text_area_) {
        result.emplace(text_area_->document()->isModified() ? text_area_->toPlainText()
                                                            : original_data_.text());
    } else if (!working_data_.isNull()) {
        result.emplace(working_data_);
    }
    if (result && save_callback_) save_callback_(data_index_, std::move(*result));
    close();
}

}  // namespace kelvora::capture
