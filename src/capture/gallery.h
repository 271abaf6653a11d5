#pragma once
// The gallery canvas: one tile per item of a GalleryModel, in its order, with a switch bound to
// the item's flag in the model. Thumbnail pixmaps are made here, on the user-interface thread,
// once per item, and kept until the item leaves the model.
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

#include "capture/gallery_model.h"

class QGridLayout;
class QLabel;

namespace kelvora::gui {
class ToggleSwitch;
}

namespace kelvora::capture {

class GalleryView : public QScrollArea {
    Q_OBJECT
  public:
    explicit GalleryView(QWidget* parent = nullptr);

    // The model shown (not owned; nullptr shows nothing). The view rebuilds its tiles whenever
    // the list changes and moves a switch whenever a flag changes; a switch the user clicks
    // writes into the model.
    void set_model(GalleryModel* model);
    [[nodiscard]] GalleryModel* model() const { return model_.data(); }
    // Destroys every tile and builds one per item, each switch showing the item's flag.
    void rebuild();

    [[nodiscard]] int tile_count() const { return static_cast<int>(tiles_.size()); }
    [[nodiscard]] int columns() const { return columns_; }
    // The state of the tile's switch.
    [[nodiscard]] bool selected(int index) const;
    // Tile widgets, for tests: the "✕" label and the content of a tile.
    [[nodiscard]] QLabel* delete_label(int index) const;
    [[nodiscard]] QWidget* content_widget(int index) const;
    [[nodiscard]] gui::ToggleSwitch* switch_of(int index) const;
    [[nodiscard]] QString bar_label_text(int index) const;
    // The tile's covering mark ("🛡 4"); nullptr for a text. Hidden until the covering of the
    // image is finished, and while coverings are not shown.
    [[nodiscard]] QLabel* shield_label(int index) const;
    // Whether a thumbnail pixmap is kept for the item with this id, and how many are kept.
    [[nodiscard]] bool has_thumbnail(GalleryModel::ItemId id) const;
    [[nodiscard]] int cached_thumbnails() const { return static_cast<int>(thumbs_.size()); }

  signals:
    void open_requested(int index);    // click on the content
    void delete_requested(int index);  // click on "✕"
    // Files dropped onto the gallery (local paths, in the order given); the view accepts a
    // drag only while this is connected and the drag carries local files.
    void files_dropped(const QStringList& paths);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Someone takes dropped files (files_dropped is connected).
    [[nodiscard]] bool takes_files() const;

  private:
    struct Tile {
        QPointer<QWidget> card;
        QPointer<QWidget> content;
        QPointer<QLabel> del;
        QPointer<gui::ToggleSwitch> toggle;
        QPointer<QLabel> bar_label;
        QPointer<QLabel> shield;
    };
    using Thumbs = std::unordered_map<GalleryModel::ItemId, QPixmap>;
    QWidget* build_tile(const GalleryItem& item, const QPixmap* thumb, int index, bool on,
                        Tile& tile);
    // The item's pixmap, carried over from the last redraw or made now, stored in `kept`.
    const QPixmap* thumbnail_for(const GalleryItem& item, GalleryModel::ItemId id, Thumbs& kept);
    void clear_tiles();
    void follow_selection(int index, bool on);
    // Shows the item's covered thumbnail and mark, or its own thumbnail without a mark.
    void show_covering(int index);
    void follow_covering(int index);
    void place_tiles();
    [[nodiscard]] int canvas_width() const;

    QPointer<GalleryModel> model_;
    QWidget* inner_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<Tile> tiles_;
    Thumbs thumbs_;
    Thumbs covered_thumbs_;
    int columns_ = 1;
};

}  // namespace kelvora::capture
