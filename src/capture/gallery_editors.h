#pragma once
// The main window's side of the editor: opening UniversalEditorPopup for a gallery tile and
// putting what it saves back into the gallery.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "capture/gallery_model.h"

class QWidget;

namespace kelvora::capture {

class UniversalEditorPopup;

class GalleryEditors : public QObject {
    Q_OBJECT
  public:
    // The editors belong to `window` (not owned); the model and the window outlive this object.
    GalleryEditors(GalleryModel& model, QWidget* window, QObject* parent = nullptr);

    // Whether the mini window is open: then nothing is said on the status line. Unset: never.
    void set_mini_window_open(std::function<bool()> is_open) {
        mini_window_open_ = std::move(is_open);
    }

    // A click on a tile: an editor for the item at `index`, beside those already open.
    void _open_editor_window(int index);
    // The editors' save callback: the result replaces the edited item wherever it stands now
    // (items before it may have gone or come while editing); an item deleted meanwhile takes
    // nothing, so no other item is overwritten.
    // `covering`: the item's covering with the user's boxes, kept for the saved item (its pixels
    // are those the covering was found on); nullptr: the saved item is covered anew.
    void save_from_editor(GalleryModel::ItemId id, GalleryItem item,
                          CoveringPtr covering = nullptr);

    // The editors now open, oldest first.
    [[nodiscard]] std::vector<UniversalEditorPopup*> open_editors() const;

  signals:
    // For the window's status line (text, colour name).
    void status_changed(const QString& message, const QString& color);

  private:
    // An open editor of the item that was just covered gets its boxes.
    void follow_covering(int index);
    void give_covering(UniversalEditorPopup* editor,
                       const std::shared_ptr<GalleryModel::ItemId>& id, int index);

    GalleryModel& model_;
    QPointer<QWidget> window_;
    std::function<bool()> mini_window_open_;
    std::vector<QPointer<UniversalEditorPopup>> editors_;
    // The item each open editor edits; a save gives the item a new id, which the other editors
    // of the same item then follow.
    std::vector<std::weak_ptr<GalleryModel::ItemId>> edited_ids_;
};

}  // namespace kelvora::capture
