#include "gallery.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/toggle_switch.h"

namespace kelvora::capture {

QImage GalleryItem::image() const {
    if (const auto* img = std::get_if<QImage>(&content_)) return *img;
    return {};
}

QString GalleryItem::text() const {
    if (const auto* t = std::get_if<QString>(&content_)) return *t;
    return {};
}

const std::optional<QPixmap>& GalleryItem::thumbnail() const {
    if (!thumb_made_) {
        thumb_made_ = true;
        if (const auto* img = std::get_if<QImage>(&content_)) {
            const QImage t = make_thumbnail(*img);
            if (!t.isNull()) thumb_ = QPixmap::fromImage(t);
        }
    }
    return thumb_;
}

const QString& GalleryItem::preview() const {
    if (!preview_) preview_ = text_preview(text());
    return *preview_;
}

QString GalleryItem::size_label() const {
    if (is_text()) return QStringLiteral("TXT");
    const QImage& img = std::get<QImage>(content_);
    auto num = [](int v) { return v > 0 ? QString::number(v) : QStringLiteral("?"); };
    return num(img.width()) + QLatin1Char('x') + num(img.height());
}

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
    const QImage scaled = image.scaled(THUMB_SIZE, THUMB_SIZE, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    if (scaled.isNull()) return {};
    const int x = (scaled.width() - THUMB_SIZE) / 2;
    const int y = (scaled.height() - THUMB_SIZE) / 2;
    return scaled.copy(x, y, THUMB_SIZE, THUMB_SIZE);
}

int gallery_columns(int canvas_width) {
    const int width = canvas_width < 10 ? 250 : canvas_width;
    return std::max(1, width / CARD_WIDTH);
}

GalleryView::GalleryView(QWidget* parent) : QScrollArea(parent) {
    // The inner frame follows the canvas; its height grows with the rows of tiles.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    setFrameShape(QFrame::NoFrame);
    inner_ = new QWidget;
    // One sheet for every tile: parsing a sheet per widget would dominate a redraw.
    inner_->setStyleSheet(
        "#galleryCard { background: #f8f9fa; border: 1px solid #dee2e6; border-radius: 3px; }"
        "#galleryBar { background: #6c757d; }"
        "QLabel#tilePreview { color: gray; }"
        "QLabel#tileSize { color: white; }"
        "QLabel#tileDelete { color: #ffcccc; }");
    grid_ = new QGridLayout(inner_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    setWidget(inner_);
}

int GalleryView::canvas_width() const { return viewport()->width(); }

void GalleryView::clear_tiles() {
    for (auto& t : tiles_)
        if (t.card) {
            grid_->removeWidget(t.card);
            delete t.card.data();
        }
    tiles_.clear();
}

void GalleryView::rebuild(const std::vector<GalleryItemPtr>& items) {
    inner_->setUpdatesEnabled(false);
    clear_tiles();
    tiles_.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        build_tile(*items[i], static_cast<int>(i), tiles_[i])->show();
    }
    columns_ = 0;  // force placement
    place_tiles();
    inner_->setUpdatesEnabled(true);
}

void GalleryView::place_tiles() {
    const int cols = gallery_columns(canvas_width() < 10 ? 0 : canvas_width());
    if (cols != columns_) {
        columns_ = cols;
        for (size_t i = 0; i < tiles_.size(); ++i) {
            if (!tiles_[i].card) continue;
            grid_->removeWidget(tiles_[i].card);
            grid_->addWidget(tiles_[i].card, static_cast<int>(i) / cols,
                             static_cast<int>(i) % cols);
        }
    }
}

void GalleryView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // A resize only moves tiles between columns: selections stay as the user left them.
    place_tiles();
}

namespace {

QFont font_of(const char* family, int points, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

}  // namespace

QWidget* GalleryView::build_tile(const GalleryItem& item, int index, Tile& tile) {
    auto* card = new QFrame(inner_);
    card->setObjectName("galleryCard");
    card->setFixedWidth(CARD_WIDTH - 8);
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
        icon->setFont(font_of("Segoe UI", 16));
        icon->setAlignment(Qt::AlignHCenter);
        icon->setCursor(Qt::PointingHandCursor);
        auto* preview = new QLabel(item.preview(), box);
        preview->setFont(font_of("Segoe UI", 7));
        preview->setWordWrap(true);
        preview->setFixedWidth(90);
        // Room for the whole preview: a wrapped label is otherwise given the height of two
        // lines by the fixed-size box.
        preview->setFixedHeight(62);
        preview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        preview->setObjectName("tilePreview");
        preview->setTextFormat(Qt::PlainText);
        preview->setCursor(Qt::PointingHandCursor);
        bl->addWidget(icon);
        bl->addWidget(preview, 0, Qt::AlignHCenter);
        bl->addStretch();
        icon->installEventFilter(this);
        preview->installEventFilter(this);
        icon->setProperty("tileIndex", index);
        preview->setProperty("tileIndex", index);
        content = box;
    } else {
        auto* label = new QLabel(card);
        if (const auto& thumb = item.thumbnail()) {
            label->setPixmap(*thumb);
            label->setFixedSize(THUMB_SIZE, THUMB_SIZE);
        } else {
            label->setText(QStringLiteral("?"));
            label->setFont(font_of("Arial", 20));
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
    toggle->setChecked(true);
    QObject::connect(toggle, &gui::ToggleSwitch::toggled, this, [this, index](bool on) {
        if (on_toggle) on_toggle(index, on);
    });
    auto* size = new QLabel(item.size_label(), bar);
    size->setFont(item.is_text() ? font_of("Arial", 7, true) : font_of("Arial", 6));
    size->setObjectName("tileSize");
    auto* del = new QLabel(QStringLiteral("✕"), bar);
    del->setFont(font_of("Arial", 9, true));
    del->setObjectName("tileDelete");
    del->setCursor(Qt::PointingHandCursor);
    del->setProperty("tileIndex", index);
    del->setProperty("tileDelete", true);
    del->installEventFilter(this);
    h->addWidget(toggle);
    h->addWidget(size);
    h->addStretch();
    h->addWidget(del);
    v->addWidget(bar);

    tile.card = card;
    tile.content = content;
    tile.del = del;
    tile.toggle = toggle;
    tile.bar_label = size;
    return card;
}

bool GalleryView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (me->button() == Qt::LeftButton && w && w->rect().contains(me->position().toPoint())) {
            const QVariant idx = watched->property("tileIndex");
            if (idx.isValid()) {
                const int index = idx.toInt();
                // The handler may rebuild the gallery and destroy this very widget: leave first.
                if (watched->property("tileDelete").toBool()) {
                    if (on_delete)
                        QMetaObject::invokeMethod(
                            this, [this, index] { on_delete(index); }, Qt::QueuedConnection);
                } else if (on_open) {
                    QMetaObject::invokeMethod(
                        this, [this, index] { on_open(index); }, Qt::QueuedConnection);
                }
                return true;
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

bool GalleryView::selected(int index) const {
    if (index < 0 || index >= tile_count() || !tiles_[index].toggle) return false;
    return tiles_[index].toggle->isChecked();
}

void GalleryView::set_selected(int index, bool on) {
    if (index < 0 || index >= tile_count() || !tiles_[index].toggle) return;
    tiles_[index].toggle->setChecked(on);
}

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

}  // namespace kelvora::capture
