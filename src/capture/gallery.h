#pragma once
// The gallery of the current patient's items (images and texts) and its canvas of tiles.
// Thumbnails and text previews are made once per item and reused by every redraw.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QGridLayout;
class QLabel;

namespace kelvora::gui {
class ToggleSwitch;
}

namespace kelvora::capture {

inline constexpr int THUMB_SIZE = 100;
inline constexpr int CARD_WIDTH = 130;
inline constexpr int TEXT_PREVIEW_CHARS = 40;

class GalleryItem {
  public:
    explicit GalleryItem(QImage image) : content_(std::move(image)) {}
    explicit GalleryItem(QString text) : content_(std::move(text)) {}

    [[nodiscard]] bool is_text() const { return std::holds_alternative<QString>(content_); }
    // Null image for a text item, empty text for an image item.
    [[nodiscard]] QImage image() const;
    [[nodiscard]] QString text() const;

    // 100 x 100, scaled to cover and cut around the centre; nullopt when it cannot be made.
    [[nodiscard]] const std::optional<QPixmap>& thumbnail() const;
    // The first 40 characters of the trimmed text, "..." after them when it is longer.
    [[nodiscard]] const QString& preview() const;
    // "1920x1080"; "?" for a number that cannot be read; "TXT" for a text.
    [[nodiscard]] QString size_label() const;

  private:
    std::variant<QImage, QString> content_;
    mutable bool thumb_made_ = false;
    mutable std::optional<QPixmap> thumb_;
    mutable std::optional<QString> preview_;
};

using GalleryItemPtr = std::shared_ptr<const GalleryItem>;

[[nodiscard]] QString text_preview(const QString& text);
// The cover-and-crop thumbnail of an image; a null image when it cannot be made.
[[nodiscard]] QImage make_thumbnail(const QImage& image);
// Columns of the tile grid for a canvas width (250 assumed before the canvas has a size).
[[nodiscard]] int gallery_columns(int canvas_width);

// The scrollable canvas. It owns neither the items nor the selection: it shows the list it is
// given and reports clicks.
class GalleryView : public QScrollArea {
    Q_OBJECT
  public:
    explicit GalleryView(QWidget* parent = nullptr);

    // Destroys every tile and builds one per item, each selected.
    void rebuild(const std::vector<GalleryItemPtr>& items);
    void clear_tiles();
    [[nodiscard]] int tile_count() const { return static_cast<int>(tiles_.size()); }
    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] bool selected(int index) const;
    void set_selected(int index, bool on);
    // Tile widgets, for tests: the "✕" label and the content of a tile.
    [[nodiscard]] QLabel* delete_label(int index) const;
    [[nodiscard]] QWidget* content_widget(int index) const;
    [[nodiscard]] gui::ToggleSwitch* switch_of(int index) const;
    [[nodiscard]] QString bar_label_text(int index) const;

    std::function<void(int index)> on_open;             // click on the content
    std::function<void(int index)> on_delete;           // click on "✕"
    std::function<void(int index, bool on)> on_toggle;  // a switch changed

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Tile {
        QPointer<QWidget> card;
        QPointer<QWidget> content;
        QPointer<QLabel> del;
        QPointer<gui::ToggleSwitch> toggle;
        QPointer<QLabel> bar_label;
    };
    QWidget* build_tile(const GalleryItem& item, int index, Tile& tile);
    void place_tiles();
    [[nodiscard]] int canvas_width() const;

    QWidget* inner_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<Tile> tiles_;
    int columns_ = 1;
};

}  // namespace kelvora::capture
