#pragma once
// The gallery of the current patient's items (images and texts) as values, and the model that
// keeps them in order with the one selection flag of each. Nothing here holds a pixmap: an item
// and everything the model hands out may be copied to, and destroyed on, any thread. The model
// itself lives on the user-interface thread.
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "capture/image_covering.h"

namespace kelvora::capture {

inline constexpr int THUMB_SIZE = 100;
inline constexpr int CARD_WIDTH = 130;
inline constexpr int TEXT_PREVIEW_CHARS = 40;

[[nodiscard]] QString text_preview(const QString& text);
// The cover-and-crop thumbnail of an image; a null image when it cannot be made.
[[nodiscard]] QImage make_thumbnail(const QImage& image);
// Columns of the tile grid for a canvas width (250 assumed before the canvas has a size).
[[nodiscard]] int gallery_columns(int canvas_width);

// An image or a text. Copies are cheap (QImage and QString share their data) and the item never
// changes after construction; its thumbnail and preview are made then, once, wherever the item
// is made, so a redraw only turns them into widgets.
class GalleryItem {
  public:
    explicit GalleryItem(QImage image);
    explicit GalleryItem(QString text);

    [[nodiscard]] bool is_text() const { return std::holds_alternative<QString>(content_); }
    // Null image for a text item, empty text for an image item.
    [[nodiscard]] QImage image() const;
    [[nodiscard]] QString text() const;

    // 100 x 100, scaled to cover and cut around the centre; nullopt for a text and for an image
    // whose thumbnail cannot be made.
    [[nodiscard]] const std::optional<QImage>& thumbnail() const { return thumb_; }
    // The first 40 characters of the trimmed text, "..." after them when it is longer.
    [[nodiscard]] const QString& preview() const { return preview_; }
    // "1920x1080"; "?" for a number that cannot be read; "TXT" for a text.
    [[nodiscard]] QString size_label() const;

  private:
    std::variant<QImage, QString> content_;
    std::optional<QImage> thumb_;
    QString preview_;
};

// A shared handle to an item, for callers that pass items around before they enter a model;
// harmless on any thread since an item holds no pixmap.
using GalleryItemPtr = std::shared_ptr<const GalleryItem>;

// The ordered items and one selection flag per item. Indices are positions (tiles and deletion
// use them); ids are stable for as long as an item stays in this model, so views can keep what
// they make per item.
//
// As the gallery has always done, every change of the list (add, remove, replace) turns every
// flag on again; otherwise flags change only through set_selected, set_all_selected and
// toggle_all, and keep through redraws and resizes of a view.
class GalleryModel : public QObject {
    Q_OBJECT
  public:
    using ItemId = quint64;

    explicit GalleryModel(QObject* parent = nullptr);

    // Appends the item; returns its id, unique within this model.
    ItemId add(GalleryItem item);
    // False, and nothing changes, for an index out of range.
    [[nodiscard]] bool remove(int index);
    // The item at index becomes a new one (new id) in the same place; false when out of range.
    // `covering`: a finished covering that still holds for the new item (the same pixels, say
    // after the editor saved only the boxes); otherwise the new item is covered anew.
    [[nodiscard]] bool replace(int index, GalleryItem item, CoveringPtr covering = nullptr);
    void clear();

    [[nodiscard]] int count() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    // Throws std::out_of_range for an index out of range.
    [[nodiscard]] const GalleryItem& item(int index) const;
    [[nodiscard]] ItemId id(int index) const;
    // Where the item with this id stands now; -1 when it is gone.
    [[nodiscard]] int index_of(ItemId id) const;

    // False for an index out of range.
    [[nodiscard]] bool selected(int index) const;
    // Out of range: nothing.
    void set_selected(int index, bool on);
    void set_all_selected(bool on);
    // "Zaznacz wszystkie": with no items nothing happens; if the first flag is on every flag
    // goes off, otherwise every flag goes on.
    void toggle_all();
    // Both false for an empty gallery.
    [[nodiscard]] bool all_selected() const;
    [[nodiscard]] bool any_selected() const;

    // Copies of the selected images and texts, in gallery order: what a worker is given. A
    // selected item that is not a text counts as an image, even a null one.
    [[nodiscard]] std::vector<QImage> selected_images() const;
    [[nodiscard]] std::vector<QString> selected_texts() const;

    // ---- the covering of each image, found on a worker (GalleryCoverer)
    // The finished covering of the item; nullptr while none is finished.
    [[nodiscard]] CoveringPtr covering(int index) const;
    // Ready once the covering is found; invalid while none was started.
    [[nodiscard]] CoveringFuture covering_future(int index) const;
    // A covering started for the item with this id; false when the item is gone.
    bool set_covering_started(ItemId id, CoveringFuture future);
    // The finished covering of the item with this id; false, and nothing changes, when the item
    // is gone (it was removed, replaced or the gallery emptied meanwhile).
    bool set_covering(ItemId id, CoveringPtr covering);
    // Whether tiles show the covered versions (the covering setting is on).
    [[nodiscard]] bool covering_shown() const { return covering_shown_; }
    void set_covering_shown(bool on);

  signals:
    // The list changed (and with it, possibly, every flag): views rebuild.
    void items_changed();
    // One flag of an unchanged list changed.
    void selection_changed(int index, bool on);
    // The item's covering finished (index), or tiles show or hide coverings (-1).
    void covering_changed(int index);

  private:
    struct Entry {
        ItemId id;
        GalleryItem item;
        bool selected = true;
        CoveringFuture pending;
        CoveringPtr covering;
    };
    [[nodiscard]] bool in_range(int index) const { return index >= 0 && index < count(); }
    void select_all_silently();

    std::vector<Entry> entries_;
    ItemId next_id_ = 1;
    bool covering_shown_ = false;
};

}  // namespace kelvora::capture
