// A worker (the OCR run) outliving the items it was given. Run under ThreadSanitizer too; the
// images stay below the size Qt scales on its own pool threads, whose synchronisation an
// uninstrumented Qt hides from ThreadSanitizer.
#include <QLabel>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gallery_fixture.h"

using kelvora::capture::GalleryItem;
using kelvora::capture::test::filled;
using kelvora::capture::test::Shown;
using kelvora::capture::test::spin_until;

namespace {

using kelvora::test::Gate;

// Smooth scaling may round a channel by one.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// A worker (the OCR run) still holds what it was given when the user empties the gallery: the
// last references then go on the worker's thread, which must never own a pixmap. Everything it
// holds is a plain value; the pixmaps stay with the view, which keeps drawing meanwhile.
TEST_F(Shown, a_worker_holding_the_last_copies_after_clear) {
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& c : colors) model.add(GalleryItem(filled(320, 200, c)));
    model.add(GalleryItem(QString("notatka")));
    ASSERT_TRUE(spin_until([&] { return view.content_widget(3)->isVisible(); }));
    ASSERT_EQ(view.cached_thumbnails(), 3);

    struct Held {
        std::vector<QImage> images;
        std::vector<QString> texts;
        std::optional<GalleryItem> item;
    };
    auto held = std::make_unique<Held>(
        Held{model.selected_images(), model.selected_texts(), model.item(1)});
    Gate cleared;
    std::atomic<bool> done{false};
    std::vector<QColor> seen;
    QString seen_text, seen_label;
    QColor seen_thumb;
    std::thread worker([&, h = std::move(held)]() mutable {
        cleared.wait();
        for (const QImage& img : h->images) seen.push_back(img.pixelColor(160, 100));
        seen_text = h->texts.front();
        seen_label = h->item->size_label();
        seen_thumb = h->item->thumbnail()->pixelColor(50, 50);
        h.reset();  // the last references, on this thread
        done = true;
    });

    model.clear();
    EXPECT_EQ(view.tile_count(), 0);
    EXPECT_EQ(view.cached_thumbnails(), 0);
    cleared.open();
    // The user goes on while the worker lets go of the old items.
    for (int i = 0; i < 3; ++i) model.add(GalleryItem(filled(300, 200, Qt::yellow)));
    const bool finished = spin_until([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(finished);

    EXPECT_EQ(seen, (std::vector<QColor>{Qt::red, Qt::green, Qt::blue}));
    EXPECT_EQ(seen_text, "notatka");
    EXPECT_EQ(seen_label, "320x200");
    EXPECT_TRUE(near(seen_thumb, QColor(Qt::green))) << seen_thumb.name().toStdString();
    ASSERT_TRUE(spin_until([&] { return view.content_widget(2)->isVisible(); }));
    EXPECT_EQ(view.tile_count(), 3);
    EXPECT_EQ(view.cached_thumbnails(), 3);
    EXPECT_EQ(tile_pixmap(2).size(), QSize(100, 100));
}

}  // namespace
