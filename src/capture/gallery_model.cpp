/*
 * Holds the gallery's items in order, with a selected flag and a covering for each, and builds
 * their previews and thumbnails. Positions shift as items come and go, so work that finishes later
 * finds its item by id through index_of. Changes to the list switch every remaining item on and
 * emit items_changed; flag and covering changes have signals of their own. A covering arrives in
 * two steps: set_covering_started stores the future, then set_covering stores the result.
 */
#include "gallery_model.h"

#include <algorithm>
#include <stdexcept>

namespace kelvora::capture {

// Text of white space alone gives an empty preview. The dots are added only when trimmed text is
// left over, so white space at the end never causes them.
QString text_preview(const QString& text) {
    // Only the head matters; trimming the whole of a huge text would copy it.
    QStringView view(text);
    qsizetype start = 0;
    while (start < view.size() && view[start].isSpace()) ++start;
    qsizetype end = view.size();
    while (end > start && view[end - 1].isSpace()) --end;
    view = view.mid(start, end - start);
    qsizetype pos = 0;
    int chars = 0;
    while (pos < view.size() && chars < TEXT_PREVIEW_CHARS) {
        // A surrogate pair takes two units but counts as one character, so the cut never splits
        // it; an unpaired surrogate counts as one.
        pos +=
            (view[pos].isHighSurrogate() && pos + 1 < view.size() && view[pos + 1].isLowSurrogate())
                ? 2
                : 1;
        ++chars;
    }
    QString out = view.left(pos).toString();
    if (pos < view.size()) out += QStringLiteral("...");
    return out;
}

QImage make_thumbnail(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    // Cut the centre square first, then scale it: scaling a 1 x 200000 strip to cover the tile
    // would ask for 100 x 20000000 pixels before the cut.
    const int side = std::min(image.width(), image.height());
    // An image of 300 x 200 has side 200 and is cut from (50, 0), losing 50 columns at the left
    // and 50 at the right.
    const QImage square =
        image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (square.isNull()) return {};
    QImage thumb =
        square.scaled(THUMB_SIZE, THUMB_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (thumb.isNull() || thumb.size() != QSize(THUMB_SIZE, THUMB_SIZE)) return {};
    return thumb;
}

int gallery_columns(int canvas_width) {
    const int width = canvas_width < 10 ? 250 : canvas_width;
    // The division drops a partial column, and the lower bound of 1 keeps a column on a canvas
    // narrower than one card.
    return std::max(1, width / CARD_WIDTH);
}

// ---------------------------------------------------------------------------------------------

GalleryItem::GalleryItem(QImage image) : content_(std::move(image)) {
    QImage thumb = make_thumbnail(std::get<QImage>(content_));
    if (!thumb.isNull()) thumb_ = std::move(thumb);
}

GalleryItem::GalleryItem(QString text) : content_(std::move(text)) {
    preview_ = text_preview(std::get<QString>(content_));
}

QImage GalleryItem::image() const {
    if (const auto* img = std::get_if<QImage>(&content_)) return *img;
    return {};
}

QString GalleryItem::text() const {
    if (const auto* t = std::get_if<QString>(&content_)) return *t;
    return {};
}

QString GalleryItem::size_label() const {
    if (is_text()) return QStringLiteral("TXT");
    const QImage& img = std::get<QImage>(content_);
    // A null image has width and height 0 and is labelled "?x?".
    auto num = [](int v) { return v > 0 ? QString::number(v) : QStringLiteral("?"); };
    return num(img.width()) + QLatin1Char('x') + num(img.height());
}

// ---------------------------------------------------------------------------------------------

GalleryModel::GalleryModel(QObject* parent) : QObject(parent) {}

// Emits no selection_changed, even for items the user had switched off; callers emit items_changed
// afterwards, and listeners must read the flags again then.
void GalleryModel::select_all_silently() {
    for (auto& e : entries_) e.selected = true;
}

GalleryModel::ItemId GalleryModel::add(GalleryItem item) {
    // Ids only count up, here and in replace, so the id of a removed or replaced item does not
    // come back for another one.
    const ItemId id = next_id_++;
    entries_.push_back(Entry{id, std::move(item), true, {}, nullptr});
    select_all_silently();
    emit items_changed();
    return id;
}

bool GalleryModel::remove(int index) {
    if (!in_range(index)) return false;
    entries_.erase(entries_.begin() + index);
    select_all_silently();
    emit items_changed();
    return true;
}

bool GalleryModel::replace(int index, GalleryItem item, CoveringPtr covering) {
    if (!in_range(index)) return false;
    Entry entry{next_id_++, std::move(item), true, {}, std::move(covering)};
    // This must precede items_changed: GalleryCoverer::refresh runs on that signal and starts a
    // job for an image whose future is not valid. Without a covering, pending stays empty and the
    // image can be covered anew.
    if (entry.covering) entry.pending = ready_covering(entry.covering);
    entries_[static_cast<size_t>(index)] = std::move(entry);
    select_all_silently();
    emit items_changed();
    return true;
}

void GalleryModel::clear() {
    if (entries_.empty()) return;
    entries_.clear();
    emit items_changed();
}

// The reference points into entries_, so a change to the list can leave it dangling. A bad index
// throws here and in id, while selected answers false.
const GalleryItem& GalleryModel::item(int index) const {
    if (!in_range(index)) throw std::out_of_range("gallery index");
    return entries_[static_cast<size_t>(index)].item;
}

GalleryModel::ItemId GalleryModel::id(int index) const {
    if (!in_range(index)) throw std::out_of_range("gallery index");
    return entries_[static_cast<size_t>(index)].id;
}

int GalleryModel::index_of(ItemId id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].id == id) return static_cast<int>(i);
    return -1;
}

bool GalleryModel::selected(int index) const {
    return in_range(index) && entries_[static_cast<size_t>(index)].selected;
}

void GalleryModel::set_selected(int index, bool on) {
    if (!in_range(index)) return;
    auto& e = entries_[static_cast<size_t>(index)];
    // Setting the flag it already has emits nothing, so a listener that writes the same value back
    // does not start another round.
    if (e.selected == on) return;
    e.selected = on;
    emit selection_changed(index, on);
}

void GalleryModel::set_all_selected(bool on) {
    for (int i = 0; i < count(); ++i) set_selected(i, on);
}

void GalleryModel::toggle_all() {
    if (entries_.empty()) return;
    // The first item decides for all: on, off, off becomes all off, and off, on, on becomes all
    // on.
    set_all_selected(!entries_.front().selected);
}

bool GalleryModel::all_selected() const {
    // all_of is true for an empty range, so the empty gallery is excluded explicitly.
    return !entries_.empty() &&
           std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.selected; });
}

bool GalleryModel::any_selected() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.selected; });
}

std::vector<QImage> GalleryModel::selected_images() const {
    std::vector<QImage> out;
    for (const auto& e : entries_)
        if (e.selected && !e.item.is_text()) out.push_back(e.item.image());
    return out;
}

std::vector<QString> GalleryModel::selected_texts() const {
    std::vector<QString> out;
    for (const auto& e : entries_)
        if (e.selected && e.item.is_text()) out.push_back(e.item.text());
    return out;
}

CoveringPtr GalleryModel::covering(int index) const {
    return in_range(index) ? entries_[static_cast<size_t>(index)].covering : nullptr;
}

CoveringFuture GalleryModel::covering_future(int index) const {
    return in_range(index) ? entries_[static_cast<size_t>(index)].pending : CoveringFuture();
}

// Emits nothing: covering still returns null for a new item at this point, and only the future
// shows that work has begun.
bool GalleryModel::set_covering_started(ItemId id, CoveringFuture future) {
    const int index = index_of(id);
    if (index < 0) return false;
    entries_[static_cast<size_t>(index)].pending = std::move(future);
    return true;
}

bool GalleryModel::set_covering(ItemId id, CoveringPtr covering) {
    const int index = index_of(id);
    if (index < 0) return false;
    auto& e = entries_[static_cast<size_t>(index)];
    e.covering = std::move(covering);
    // Reads e.covering because the parameter was moved from on the line above. The finished future
    // replaces the job's own, so covering_future and covering agree.
    e.pending = ready_covering(e.covering);
    emit covering_changed(index);
    return true;
}

void GalleryModel::set_covering_shown(bool on) {
    if (covering_shown_ == on) return;
    covering_shown_ = on;
    // The index -1 stands for no single item: the change concerns the whole gallery, so listeners
    // must check the index before using it.
    emit covering_changed(-1);
}

}  // namespace kelvora::capture
