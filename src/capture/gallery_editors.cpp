/*
 * Opens editors for gallery items and writes what they save back into the model. An editor's
 * callbacks share one id cell, while edited_ids_ holds a weak pointer to it at the editor's
 * position in editors_. A save finds the item by that id, replaces it and writes the new id into
 * the matching cells, so a later save still finds it. A covering reaches an editor when it opens
 * or, if unfinished then, through covering_changed.
 */
#include "capture/gallery_editors.h"

#include <exception>

#include "capture/editor_popup.h"
#include "core/log.h"

namespace kelvora::capture {

namespace {
void print(const QString& line) { kelvora::log::print(line.toStdString()); }
}  // namespace

GalleryEditors::GalleryEditors(GalleryModel& model, QWidget* window, QObject* parent)
    : QObject(parent), model_(model), window_(window) {
    connect(&model_, &GalleryModel::covering_changed, this, &GalleryEditors::follow_covering);
}

void GalleryEditors::give_covering(UniversalEditorPopup* editor,
                                   const std::shared_ptr<GalleryModel::ItemId>& edited, int index) {
    // Gives nothing while coverings are hidden or the item's covering is unfinished; in the latter
    // case follow_covering calls here again once the model announces the result.
    if (!model_.covering_shown()) return;
    CoveringPtr covering = model_.covering(index);
    if (!covering) return;
    QPointer<GalleryEditors> self(this);
    editor->show_covering(
        std::move(covering), [self, edited](int, GalleryItem result, CoveringPtr kept) {
            if (self) self->save_from_editor(*edited, std::move(result), std::move(kept));
        });
}

void GalleryEditors::follow_covering(int index) {
    // set_covering_shown announces its change with index -1, so that signal ends here, before
    // model_.id would throw.
    if (index < 0 || index >= model_.count()) return;
    const GalleryModel::ItemId id = model_.id(index);
    // Several editors can be open on one item, so the search does not stop at the first match. An
    // editor that already has a covering keeps it.
    for (size_t k = 0; k < editors_.size() && k < edited_ids_.size(); ++k) {
        auto edited = edited_ids_[k].lock();
        if (editors_[k] && edited && *edited == id && !editors_[k]->covering())
            give_covering(editors_[k], edited, index);
    }
}

void GalleryEditors::_open_editor_window(int index) {
    if (index < 0 || index >= model_.count()) {
        print(QStringLiteral("[GUI] Błąd: Indeks %1 nie istnieje.").arg(index));
        return;
    }
    try {
        const GalleryItem& item = model_.item(index);
        const QString title =
            QStringLiteral("Edycja elementu #%1%2")
                .arg(index + 1)
                .arg(item.is_text() ? QStringLiteral(" (Tekst)") : QStringLiteral(" (Obraz)"));
        // The callback may outlive this object inside an editor still open at shutdown.
        QPointer<GalleryEditors> self(this);
        auto edited = std::make_shared<GalleryModel::ItemId>(model_.id(index));

        auto* editor = new UniversalEditorPopup(
            window_, title, index, item, [self, edited](int, GalleryItem result) {
                if (self) self->save_from_editor(*edited, std::move(result));
            });
        // Editors and the ids they edit stand side by side; both go when the editor closes.
        for (size_t k = editors_.size(); k-- > 0;)
            if (editors_[k].isNull()) {
                // Walking from the back keeps the positions still to be visited valid: erasing
                // slot 1 of 3 moves only slot 2, already checked. The same slot leaves both lists,
                // or editors would be paired with the wrong ids.
                editors_.erase(editors_.begin() + static_cast<std::ptrdiff_t>(k));
                if (k < edited_ids_.size())
                    edited_ids_.erase(edited_ids_.begin() + static_cast<std::ptrdiff_t>(k));
            }
        editors_.emplace_back(editor);
        edited_ids_.push_back(edited);
        give_covering(editor, edited, index);
        editor->show();
        editor->raise();
        editor->activateWindow();
    } catch (const std::exception& e) {
        print(QStringLiteral("[GUI] Nie udało się otworzyć edytora: %1").arg(e.what()));
    }
}

// The id is taken by value because the loop below overwrites the shared cells; through a reference
// into a cell, the first update would change the value being compared and the item's other editors
// would keep the old id.
void GalleryEditors::save_from_editor(GalleryModel::ItemId id, GalleryItem item,
                                      CoveringPtr covering) {
    try {
        const int index = model_.index_of(id);
        if (index < 0 || !model_.replace(index, std::move(item), std::move(covering))) {
            print(QStringLiteral(
                "[GUI] Edytowanego elementu nie ma już w galerii – zmian nie zapisano."));
            return;
        }
        // replace keeps the position but gives the entry a new id, so the old one would no longer
        // be found.
        const GalleryModel::ItemId now = model_.id(index);
        for (const auto& weak : edited_ids_)
            if (auto tracked = weak.lock(); tracked && *tracked == id) *tracked = now;
        if (!(mini_window_open_ && mini_window_open_()))
            emit status_changed(QStringLiteral("💾 Zapisano element #%1").arg(index + 1),
                                QStringLiteral("green"));
    } catch (const std::exception& e) {
        print(QStringLiteral("[GUI] Błąd zapisu po edycji: %1").arg(e.what()));
    }
}

std::vector<UniversalEditorPopup*> GalleryEditors::open_editors() const {
    std::vector<UniversalEditorPopup*> out;
    for (const auto& e : editors_)
        if (e) out.push_back(e);
    return out;
}

}  // namespace kelvora::capture
