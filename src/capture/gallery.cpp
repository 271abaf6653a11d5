/*
 * Shows a model's items as a scrolling grid of tiles and reports clicks and dropped files as
 * signals. A change of items makes rebuild() replace the tiles, while selection and covering
 * changes update the tiles in place. Tiles are addressed by position and cached pixmaps by the
 * model's item id, so a pixmap can be reused after its item has moved. In the other direction, a
 * tile's switch writes to the model, and clicks pass through the event filter, which emits its
 * signals only after the mouse event is over.
 */
#include "gallery.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/theme.h"
#include "gui/toggle_switch.h"

namespace kelvora::capture {

GalleryView::GalleryView(QWidget* parent) : QScrollArea(parent) {
    // The inner frame follows the canvas; its height grows with the rows of tiles.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the viewport's width, and with it possibly the
    // number of columns, as rows are added.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    setFrameShape(QFrame::NoFrame);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    inner_ = new QWidget;
    // One sheet for every tile: parsing a sheet per widget would dominate a redraw.
    inner_->setStyleSheet(
        "#galleryCard { background: #f8f9fa; border: 1px solid #dee2e6; border-radius: 3px; }"
        "#galleryBar { background: #6c757d; }"
        "QLabel#tilePreview { color: gray; }"
        "QLabel#tileSize { color: white; }"
        "QLabel#tileDelete { color: #ffcccc; }"
        "QLabel#tileShield { color: white; }");
    grid_ = new QGridLayout(inner_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    setWidget(inner_);
    // Files dragged from a file manager or a mail program land here.
    setAcceptDrops(true);
    // The viewport covers the scroll area, so drags arrive there first; the scroll area then
    // passes them to the handlers below.
    viewport()->setAcceptDrops(true);
}

namespace {

// The local files a drag carries, in its order; empty when it carries none.
QStringList dropped_files(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    // Web addresses are skipped, so a mixed drag gives just its local files and a drag of web
    // links alone gives an empty list.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

}  // namespace

// Without a listener for files_dropped the drag is refused, so the user is not offered a drop that
// would do nothing.
bool GalleryView::takes_files() const {
    return isSignalConnected(QMetaMethod::fromSignal(&GalleryView::files_dropped));
}

void GalleryView::dragEnterEvent(QDragEnterEvent* event) {
    if (takes_files() && !dropped_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void GalleryView::dragMoveEvent(QDragMoveEvent* event) {
    // The same test as on entering, since Qt asks again while the pointer moves over the view.
    if (takes_files() && !dropped_files(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void GalleryView::dropEvent(QDropEvent* event) {
    const QStringList paths = dropped_files(event->mimeData());
    // Checked again at the drop itself, so files_dropped is not emitted with an empty list.
    if (!takes_files() || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // All files of one drop go out in a single signal, in the order of the drag.
    emit files_dropped(paths);
}

void GalleryView::set_model(GalleryModel* model) {
    // Setting the same model again keeps the tiles and pixmaps and avoids connecting its signals
    // twice.
    if (model_ == model) return;
    // Removes all connections from the old model to this view, so its later changes cannot touch
    // tiles that show the new one.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    // Ids belong to one model: what was made for the last one is of no use.
    thumbs_.clear();
    covered_thumbs_.clear();
    if (model_) {
        connect(model_, &GalleryModel::items_changed, this, &GalleryView::rebuild);
        connect(model_, &GalleryModel::selection_changed, this, &GalleryView::follow_selection);
        connect(model_, &GalleryModel::covering_changed, this, &GalleryView::follow_covering);
    }
    // Also needed for a null model: the old tiles are removed and the grid stays empty.
    rebuild();
}

// The viewport's width leaves out the scroll bar, so it is the room the tiles really have.
int GalleryView::canvas_width() const { return viewport()->width(); }

void GalleryView::clear_tiles() {
    for (auto& t : tiles_)
        if (t.card) {
            grid_->removeWidget(t.card);
            // Deletes at once, together with the card's children. That is why eventFilter queues
            // its signals: a rebuild run directly from a click would destroy the widget still
            // handling it.
            delete t.card.data();
        }
    tiles_.clear();
}

void GalleryView::rebuild() {
    // Painting is held back until the new tiles are placed, so the half-built grid does not
    // flicker on screen.
    inner_->setUpdatesEnabled(false);
    clear_tiles();
    const int n = model_ ? model_->count() : 0;
    // Only the pixmaps of items still in the model are carried over; the rest go with them.
    Thumbs kept;
    kept.reserve(static_cast<size_t>(n));
    // Sized before the loop because build_tile fills its entry by reference, and the vector must
    // not move its entries meanwhile.
    tiles_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const GalleryItem& item = model_->item(i);
        const QPixmap* thumb = thumbnail_for(item, model_->id(i), kept);
        build_tile(item, thumb, i, model_->selected(i), tiles_[static_cast<size_t>(i)])->show();
    }
    // After the swap thumbs_ holds just the current items, and the leftovers are freed with
    // `kept`. It has to come first: the clean-up below and show_covering both look ids up in
    // thumbs_. An item without a plain thumbnail loses its covered one here too, and show_covering
    // makes that again if it can.
    thumbs_.swap(kept);
    // Covered thumbnails of items gone go with them; the others are shown again.
    for (auto it = covered_thumbs_.begin(); it != covered_thumbs_.end();)
        it = thumbs_.count(it->first) ? std::next(it) : covered_thumbs_.erase(it);
    for (int i = 0; i < n; ++i) show_covering(i);
    columns_ = 0;  // force placement
    // Resetting columns_ to 0 is needed because place_tiles does nothing while the column count is
    // unchanged, and the new cards are not in the grid yet.
    place_tiles();
    inner_->setUpdatesEnabled(true);
}

// Moves a cached pixmap into `kept`, or converts the item's thumbnail on first sight; null means
// the item has none. Reuse goes by id alone, without comparing pictures. The entry in thumbs_ is
// left moved-from, so this belongs inside rebuild, before the swap.
const QPixmap* GalleryView::thumbnail_for(const GalleryItem& item, GalleryModel::ItemId id,
                                          Thumbs& kept) {
    if (auto it = thumbs_.find(id); it != thumbs_.end())
        return &kept.emplace(id, std::move(it->second)).first->second;
    if (const auto& image = item.thumbnail())
        return &kept.emplace(id, QPixmap::fromImage(*image)).first->second;
    return nullptr;
}

void GalleryView::follow_selection(int index, bool on) {
    // An index without a tile gives a null switch, and the change is ignored.
    if (auto* t = switch_of(index)) {
        // The model already holds the flag: the switch only shows it.
        const QSignalBlocker block(t);
        t->setChecked(on);
    }
}

void GalleryView::follow_covering(int index) {
    // A negative index stands for all tiles.
    if (index < 0) {
        for (int i = 0; i < tile_count(); ++i) show_covering(i);
    } else {
        show_covering(index);
    }
}

// Brings one tile's shield, texts for screen readers and picture into line with the model's
// covering. It sets the full state for the case at hand, so it can be called repeatedly.
void GalleryView::show_covering(int index) {
    // The index is checked against both tiles and model, as either is read below and the two
    // counts need not agree at the moment of a signal.
    if (!model_ || index < 0 || index >= tile_count() || index >= model_->count()) return;
    Tile& tile = tiles_[static_cast<size_t>(index)];
    // The content of a text tile is a plain frame, so the cast gives null and the tile is left
    // alone; an image tile's content is the label itself.
    auto* label = qobject_cast<QLabel*>(tile.content.data());
    if (!tile.shield || !label) return;
    const GalleryModel::ItemId id = model_->id(index);
    // Turning the display of coverings off in the model is treated like having none: the shield
    // goes and the plain picture returns.
    const CoveringPtr covering = model_->covering_shown() ? model_->covering(index) : nullptr;
    if (!covering) {
        tile.shield->hide();
        tile.shield->setAccessibleName({});
        tile.shield->setAccessibleDescription({});
        tile.shield->setToolTip({});
        label->setAccessibleDescription({});
        // Puts the plain thumbnail back. An image tile without one has no entry here and keeps its
        // question mark.
        if (auto it = thumbs_.find(id); it != thumbs_.end()) label->setPixmap(it->second);
        return;
    }
    if (covering->ok()) {
        const std::size_t n = covering->covered_fields();
        const QString summary = QString::fromStdString(covering->summary());
        // With three covered fields the shield reads "🛡 3"; the kinds of data are named just in
        // the tooltip and the accessible texts.
        tile.shield->setText(QStringLiteral("🛡 %1").arg(n));
        tile.shield->setAccessibleName(QStringLiteral("Zakryte dane osobowe: %1").arg(n));
        tile.shield->setAccessibleDescription(
            QStringLiteral("Obraz zostanie wysłany z zakrytymi danymi osobowymi: %1.")
                .arg(summary));
        tile.shield->setToolTip(QStringLiteral("Zakryto %1").arg(summary));
        label->setAccessibleDescription(
            QStringLiteral("Miniatura z zakrytymi danymi osobowymi (%1)").arg(summary));
        auto it = covered_thumbs_.find(id);
        if (it == covered_thumbs_.end() && !covering->covered_thumb.isNull())
            it = covered_thumbs_.emplace(id, QPixmap::fromImage(covering->covered_thumb)).first;
        if (it != covered_thumbs_.end()) label->setPixmap(it->second);
    } else {
        const QString reason = QString::fromStdString(covering->error);
        // The cross distinguishes a picture that could not be read from one in which nothing was
        // found, which shows "🛡 0".
        tile.shield->setText(QStringLiteral("🛡 ✕"));
        tile.shield->setAccessibleName(QStringLiteral("Danych osobowych nie zakryto"));
        tile.shield->setAccessibleDescription(
            QStringLiteral("Lokalny OCR nie odczytał obrazu (%1): obraz nie zostanie wysłany.")
                .arg(reason));
        tile.shield->setToolTip(tile.shield->accessibleDescription());
        label->setAccessibleDescription({});
    }
    // Shown last, once the text and descriptions fit the current covering.
    tile.shield->show();
}

// Puts the cards into the grid row by row, from the left. The column count is the divisor below,
// so it has to be at least 1.
void GalleryView::place_tiles() {
    // A width under 10 pixels, as before the first layout, is passed on as 0 rather than taken as
    // a real measure.
    const int cols = gallery_columns(canvas_width() < 10 ? 0 : canvas_width());
    // While the count stays the same, a resize needs no work here, which keeps dragging the
    // window's edge cheap.
    if (cols != columns_) {
        columns_ = cols;
        // Clears the stretch of the earlier arrangement; left in place, it would open a gap
        // between rows once tiles occupy that row.
        for (int row = 0; row < grid_->rowCount(); ++row) grid_->setRowStretch(row, 0);
        for (size_t i = 0; i < tiles_.size(); ++i) {
            if (!tiles_[i].card) continue;
            grid_->removeWidget(tiles_[i].card);
            // With three columns, tile 5 goes to row 5 / 3 = 1 and column 5 % 3 = 2.
            grid_->addWidget(tiles_[i].card, static_cast<int>(i) / cols, static_cast<int>(i) % cols,
                             Qt::AlignTop);
        }
        // The height the tiles leave goes below the last row, not between the rows.
        const int rows = (static_cast<int>(tiles_.size()) + cols - 1) / cols;
        // The row count is rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, numbered 0
        // to 2, so row 3 is the first empty one and takes the spare height. Without tiles it is
        // row 0.
        grid_->setRowStretch(rows, 1);
    }
}

void GalleryView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A resize only moves tiles between columns: selections stay as the user left them.
    place_tiles();
}

namespace {

QFont font_of(gui::FontFace face, int points, bool bold = false) {
    return gui::program_font(face, points, bold);
}

}  // namespace

// Builds one card under inner_, hidden until the caller shows it, and stores its parts in `tile`.
// The index is fixed in the widgets' properties and in the switch's handler, so tiles must be
// rebuilt when items change position.
QWidget* GalleryView::build_tile(const GalleryItem& item, const QPixmap* thumb, int index, bool on,
                                 Tile& tile) {
    auto* card = new QFrame(inner_);
    card->setObjectName("galleryCard");
    card->setFixedWidth(CARD_WIDTH - 8);
    // A tile is as tall as its thumbnail and bar: a canvas with few tiles must not stretch it.
    card->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(2);

    QWidget* content = nullptr;
    if (item.is_text()) {
        auto* box = new QFrame(card);
        box->setFixedSize(104, 104);
        box->setCursor(Qt::PointingHandCursor);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 10, 0, 0);
        bl->setSpacing(2);
        auto* icon = new QLabel(QStringLiteral("📝"), box);
        icon->setFont(font_of(gui::FontFace::Ui, 16));
        icon->setAlignment(Qt::AlignHCenter);
        icon->setCursor(Qt::PointingHandCursor);
        auto* preview = new QLabel(item.preview(), box);
        preview->setFont(font_of(gui::FontFace::Ui, 7));
        preview->setWordWrap(true);
        preview->setFixedWidth(90);
        // Room for the whole preview: a wrapped label is otherwise given the height of two
        // lines by the fixed-size box.
        preview->setFixedHeight(62);
        preview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        preview->setObjectName("tilePreview");
        // Plain text keeps a copied snippet of markup visible as typed; by default a label may
        // render it as rich text.
        preview->setTextFormat(Qt::PlainText);
        preview->setCursor(Qt::PointingHandCursor);
        bl->addWidget(icon);
        bl->addWidget(preview, 0, Qt::AlignHCenter);
        bl->addStretch();
        // A click goes to the innermost widget, so the icon and the preview each need the filter
        // and the index, as does the box around them.
        icon->installEventFilter(this);
        preview->installEventFilter(this);
        icon->setProperty("tileIndex", index);
        preview->setProperty("tileIndex", index);
        content = box;
    } else {
        auto* label = new QLabel(card);
        if (thumb) {
            label->setPixmap(*thumb);
            // The same fixed size with or without a picture keeps image tiles aligned, whatever
            // the thumbnail's proportions.
            label->setFixedSize(THUMB_SIZE, THUMB_SIZE);
        } else {
            label->setText(QStringLiteral("?"));
            label->setFont(font_of(gui::FontFace::Text, 20));
            label->setFixedSize(THUMB_SIZE, THUMB_SIZE);
        }
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        content = label;
    }
    content->setProperty("tileIndex", index);
    content->installEventFilter(this);
    v->addWidget(content, 0, Qt::AlignHCenter);

    auto* bar = new QFrame(card);
    bar->setFixedHeight(25);
    bar->setObjectName("galleryBar");
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(3, 0, 3, 0);
    h->setSpacing(3);
    auto* toggle = new gui::ToggleSwitch(QString(), bar);
    // Set before the signal is connected, so showing the stored state does not write it back to
    // the model.
    toggle->setChecked(on);
    // The handler reads model_ at the time of the click and does nothing without a model.
    QObject::connect(toggle, &gui::ToggleSwitch::toggled, this, [this, index](bool checked) {
        if (model_) model_->set_selected(index, checked);
    });
    auto* size = new QLabel(item.size_label(), bar);
    size->setFont(item.is_text() ? font_of(gui::FontFace::Text, 7, true)
                                 : font_of(gui::FontFace::Text, 6));
    size->setObjectName("tileSize");
    auto* del = new QLabel(QStringLiteral("✕"), bar);
    del->setFont(font_of(gui::FontFace::Text, 9, true));
    del->setObjectName("tileDelete");
    del->setCursor(Qt::PointingHandCursor);
    del->setProperty("tileIndex", index);
    // This property is what eventFilter tests; the object name of the same spelling serves the
    // style sheet.
    del->setProperty("tileDelete", true);
    del->installEventFilter(this);
    // Stays null for a text, which show_covering takes as a sign that there is nothing to mark.
    QLabel* shield = nullptr;
    if (!item.is_text()) {
        shield = new QLabel(bar);
        shield->setObjectName("tileShield");
        shield->setFont(font_of(gui::FontFace::Ui, 7, true));
        shield->setTextFormat(Qt::PlainText);
        // Hidden explicitly, so showing the card does not reveal it; show_covering decides.
        shield->hide();
    }
    h->addWidget(toggle);
    h->addWidget(size);
    h->addStretch();
    if (shield) h->addWidget(shield);
    h->addWidget(del);
    v->addWidget(bar);

    tile.card = card;
    tile.content = content;
    tile.del = del;
    tile.toggle = toggle;
    tile.bar_label = size;
    tile.shield = shield;
    return card;
}

bool GalleryView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // The release counts only inside the widget, so a user can cancel by dragging off before
        // letting go. For example, a left release on the ✕ of tile 2 leads to delete_requested(2).
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            const QVariant idx = watched->property("tileIndex");
            // Widgets without an index are not tiles, and their events go on to the base class.
            if (idx.isValid()) {
                const int index = idx.toInt();
                // The handler may rebuild the gallery and destroy this very widget: leave first.
                if (watched->property("tileDelete").toBool())
                    QMetaObject::invokeMethod(
                        this, [this, index] { emit delete_requested(index); },
                        Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(
                        this, [this, index] { emit open_requested(index); }, Qt::QueuedConnection);
                return true;
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

bool GalleryView::selected(int index) const {
    // The answer comes from the switch on screen, not from the model; an index without a tile
    // counts as not selected.
    if (index < 0 || index >= tile_count() || !tiles_[index].toggle) return false;
    return tiles_[index].toggle->isChecked();
}

// This and the accessors below give null, or an empty string, for an index out of range.
QLabel* GalleryView::delete_label(int index) const {
    return index >= 0 && index < tile_count() ? tiles_[index].del.data() : nullptr;
}
QWidget* GalleryView::content_widget(int index) const {
    return index >= 0 && index < tile_count() ? tiles_[index].content.data() : nullptr;
}
gui::ToggleSwitch* GalleryView::switch_of(int index) const {
    return index >= 0 && index < tile_count() ? tiles_[index].toggle.data() : nullptr;
}
QString GalleryView::bar_label_text(int index) const {
    return index >= 0 && index < tile_count() && tiles_[index].bar_label
               ? tiles_[index].bar_label->text()
               : QString();
}

QLabel* GalleryView::shield_label(int index) const {
    // Null for text tiles as well, which have no shield.
    return index >= 0 && index < tile_count() ? tiles_[index].shield.data() : nullptr;
}

// Tells whether a plain thumbnail is cached for the id; covered thumbnails are kept apart and do
// not count.
bool GalleryView::has_thumbnail(GalleryModel::ItemId id) const { return thumbs_.count(id) > 0; }

}  // namespace kelvora::capture
