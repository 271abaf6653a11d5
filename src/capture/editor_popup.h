#pragma once
// UniversalEditorPopup: the window in which a gallery item is corrected before it goes to the
// model. An image gets a black brush (to cover personal data), rotation and an undo stack; a
// text gets a plain text area. Saving hands the result and the remembered index to the callback;
// the window is not modal, and several may be open at once.
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "capture/gallery_model.h"

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QLabel;

namespace kelvora::capture {

class EditorCanvas;

class UniversalEditorPopup : public QDialog {
    Q_OBJECT
  public:
    using SaveCallback = std::function<void(int index, GalleryItem item)>;
    // A save that kept the picture's pixels, with the covering as the user left its boxes.
    using CoveringSaveCallback =
        std::function<void(int index, GalleryItem item, CoveringPtr covering)>;

    static constexpr int MIN_BRUSH = 5;
    static constexpr int MAX_BRUSH = 100;
    static constexpr int DEFAULT_BRUSH = 20;
    // Copies kept for undo: one change more drops the oldest.
    static constexpr int HISTORY_LIMIT = 11;

    UniversalEditorPopup(QWidget* parent, const QString& title, int index, GalleryItem item,
                         SaveCallback save_callback);
    ~UniversalEditorPopup() override;

    // ---- toolbar actions
    // "⬛ USUŃ": the black brush, the only tool.
    void set_tool();
    // The slider: 5 to 100 image pixels.
    void update_brush_size(int size);
    // 90 degrees clockwise, the picture enlarged so that nothing is cut off.
    void rotate_image();
    // Back to the copy pushed before the last stroke or rotation; nothing with an empty stack.
    void undo_action();

    // ---- painting, in canvas coordinates
    void on_mouse_down(QPointF point);
    void on_mouse_drag(QPointF point);
    void on_mouse_up();
    void paint_stroke(QPointF point);
    // Fits the working image into the canvas (smaller or larger), centred, Lanczos-resampled.
    void refresh_canvas();

    // "💾 ZAPISZ": the result to the callback, then the window closes. With a covering shown
    // and the pixels unchanged, the result and the covering with the user's boxes go to
    // `on_save` instead; a picture painted on or turned is covered anew once saved.
    void save_and_close();

    // ---- the covering found for the image: its boxes over the picture; a click on a box takes
    // it away (it is then sent uncovered, the user's decision) or puts it back. Shown while the
    // picture is the right way up; ignored for a covering that did not read the image.
    void show_covering(CoveringPtr covering, CoveringSaveCallback on_save);
    [[nodiscard]] bool boxes_shown() const;
    // The covering with the user's choices so far; nullptr without one.
    [[nodiscard]] const ImageCovering* covering() const {
        return covering_ ? &*covering_ : nullptr;
    }
    // The field and box under a canvas point, if any.
    [[nodiscard]] std::optional<std::pair<int, int>> box_at(QPointF canvas_point) const;
    // Takes the box away, or puts it back.
    void toggle_box(int field, int box);
    // Where a box stands on the canvas (for tests and the pointer).
    [[nodiscard]] QRectF box_on_canvas(int field, int box) const;

    // ---- state, for the tests and the window's own use
    [[nodiscard]] int data_index() const { return data_index_; }
    [[nodiscard]] const GalleryItem& original_data() const { return original_data_; }
    [[nodiscard]] bool is_text() const { return original_data_.is_text(); }
    [[nodiscard]] const QImage& working_data() const { return working_data_; }
    [[nodiscard]] int brush_size() const { return brush_size_; }
    [[nodiscard]] QColor brush_color() const { return brush_color_; }
    [[nodiscard]] int history_size() const { return static_cast<int>(history_.size()); }
    [[nodiscard]] double display_scale() const { return display_scale_; }
    [[nodiscard]] int display_offset_x() const { return display_offset_x_; }
    [[nodiscard]] int display_offset_y() const { return display_offset_y_; }
    // What the canvas shows now: the fitted picture and the strokes drawn since the last fit.
    [[nodiscard]] QImage canvas_image() const;
    [[nodiscard]] QWidget* canvas() const;
    [[nodiscard]] QPlainTextEdit* text_area() const { return text_area_; }
    [[nodiscard]] QSlider* brush_slider() const { return brush_slider_; }
    [[nodiscard]] QPushButton* save_button() const { return save_button_; }
    [[nodiscard]] QPushButton* cancel_button() const { return cancel_button_; }
    // Says what a click on a box does; shown while boxes are.
    [[nodiscard]] QLabel* covering_hint() const { return covering_hint_; }

  private:
    friend class EditorCanvas;
    void build_toolbar_for_image(QHBoxLayout* tools);
    void push_history();
    [[nodiscard]] bool pixels_changed() const;
    [[nodiscard]] QPointF to_image(QPointF canvas_point) const;

    int data_index_;
    GalleryItem original_data_;
    SaveCallback save_callback_;
    QImage working_data_;
    int brush_size_ = DEFAULT_BRUSH;
    QColor brush_color_ = Qt::black;
    std::deque<QImage> history_;
    double display_scale_ = 0;
    int display_offset_x_ = 0;
    int display_offset_y_ = 0;
    bool fitted_ = false;
    bool drawing_ = false;
    std::optional<QPointF> last_point_;
    // The covering: as given, and with the user's choices; the picture's quarter turns since it
    // opened (boxes belong to the unturned picture) with their undo steps.
    CoveringPtr covering_given_;
    std::optional<ImageCovering> covering_;
    CoveringSaveCallback covering_save_;
    int quarter_turns_ = 0;
    std::deque<int> turn_history_;
    // A press on a box: a click toggles it, a drag paints from the press on.
    std::optional<std::pair<int, int>> pressed_box_;
    QPointF press_point_;

    EditorCanvas* canvas_ = nullptr;
    QPlainTextEdit* text_area_ = nullptr;
    QSlider* brush_slider_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QLabel* covering_hint_ = nullptr;
};

}  // namespace kelvora::capture
