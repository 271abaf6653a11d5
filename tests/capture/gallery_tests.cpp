// The gallery: item labels and thumbnails, the model's one selection with the view following it,
// the view's thumbnail pixmaps going with their items, and the copies a worker is given.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gallery_fixture.h"
#include "gui/toggle_switch.h"

using kelvora::capture::GalleryItem;
using kelvora::capture::GalleryModel;
using kelvora::capture::GalleryView;
using kelvora::capture::test::filled;
using kelvora::capture::test::Shown;
using kelvora::capture::test::spin_until;

namespace {

// Drives the gallery model, its items and its view through public calls and real Qt events, then
// compares what the model holds with what the tiles show. Plain tests cover labels and thumbnails
// without a window, while tests on Shown start with the model already attached to a visible view,
// so a change to the model has to travel by signal to the tiles. Tiles, labels and flags are read
// straight after a change; visibility, geometry and the switch to more columns are awaited on the
// event loop. Indices shift when an item is removed, whereas the ids returned by add() stay with
// their items.
QImage screenshot() { return filled(1920, 1080); }

// The shared pixmap data behind a pixmap: the same for copies of one pixmap only.
const void* identity(QPixmap pixmap) { return pixmap.data_ptr().constData(); }

// ---------------------------------------------------------------------------------------------
// Items

struct ColumnsCase {
    int width;
    int columns;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ColumnsCase.
void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.width << " px"; }

class GalleryColumns : public ::testing::TestWithParam<ColumnsCase> {};

// The expected values follow whole columns of 130 px with a minimum of one: 400 / 130 gives 3, 260
// / 130 gives 2, and 129 px, which holds no whole column, still gives 1.
TEST_P(GalleryColumns, follow_the_canvas_width) {
    EXPECT_EQ(kelvora::capture::gallery_columns(GetParam().width), GetParam().columns);
}

// 400 px, 129 px, 130 px, 260 px and a canvas not mapped yet (250 px assumed).
INSTANTIATE_TEST_SUITE_P(Widths, GalleryColumns,
                         ::testing::Values(ColumnsCase{400, 3}, ColumnsCase{129, 1},
                                           ColumnsCase{130, 1}, ColumnsCase{260, 2},
                                           ColumnsCase{1, 1}),
                         [](const ::testing::TestParamInfo<ColumnsCase>& info) {
                             // The result becomes part of the test's name, as in "400px", so it
                             // may hold only letters, digits and underscores, and two cases must
                             // not share a width.
                             return std::to_string(info.param.width) + "px";
                         });

TEST(GalleryItemLabels, preview_size_and_thumbnail) {
    // Forty characters is the longest preview shown whole; the forty-first is what brings in the
    // dots.
    const QString forty(40, 'a');
    EXPECT_EQ(kelvora::capture::text_preview(forty), forty);
    EXPECT_EQ(kelvora::capture::text_preview(forty + "b"), forty + "...");
    // Outer white space goes before the length is counted: 3 + 40 + 2 characters come back as the
    // bare 40, without dots.
    EXPECT_EQ(kelvora::capture::text_preview("  \n" + forty + "  "), forty);
    // Emoji count as one character each and are never cut in half.
    const QString emoji = QString("😀").repeated(41);
    // Each of these emoji takes two UTF-16 units in a QString, so 41 of them have a size() of 82.
    // The cut has to fall after 80 units; cutting at 40 units would leave only 20 emoji.
    EXPECT_EQ(kelvora::capture::text_preview(emoji), QString("😀").repeated(40) + "...");
    // The item's own preview follows the same rule: 43 characters trim to 41, which is one too
    // many and is cut to 40 plus the dots.
    EXPECT_EQ(GalleryItem("  " + forty + "b").preview(), forty + "...");

    EXPECT_EQ(GalleryItem(screenshot()).size_label(), "1920x1080");
    // A null image still makes an image item, not a text: its size is unknown, and below it yields
    // no thumbnail instead of an empty one.
    EXPECT_EQ(GalleryItem(QImage()).size_label(), "?x?");
    EXPECT_EQ(GalleryItem(QString("tekst")).size_label(), "TXT");
    EXPECT_FALSE(GalleryItem(QImage()).thumbnail().has_value());
    EXPECT_FALSE(GalleryItem(QString("tekst")).thumbnail().has_value());

    // Scaled to cover and cut around the centre: of three vertical bands only the middle stays.
    QImage bands = filled(300, 100, Qt::red);
    // Columns 0 to 99 stay red, 100 to 199 turn green and 200 to 299 turn blue. The height is
    // already 100, so covering the tile needs no scaling and the centred cut takes exactly the
    // green columns.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 300; ++x)
            bands.setPixel(x, y, x < 200 ? qRgb(0, 255, 0) : 0xff0000ff);
    const GalleryItem wide(bands);
    ASSERT_TRUE(wide.thumbnail().has_value());
    EXPECT_EQ(wide.thumbnail()->size(), QSize(100, 100));
    EXPECT_EQ(wide.thumbnail()->pixelColor(50, 50), QColor(0, 255, 0));
    // Here the cover does need scaling: a height of 300 shrinks to 100, the width of 1920 to 640,
    // and the cut then leaves 100 of those 640 columns.
    EXPECT_EQ(GalleryItem(filled(1920, 300)).thumbnail()->size(), QSize(100, 100));

    // A strip of one pixel by 200 000 (855 bytes as a PNG) once asked for a cover of
    // 100 x 20 000 000 pixels; every shape gives the tile size, coloured by its centre.
    for (const QSize size : {QSize(1, 200'000), QSize(200'000, 1), QSize(3, 65'000)}) {
        // The three widths differ, so the width alone tells which shape failed.
        SCOPED_TRACE(size.width());
        // Blue in the middle, red towards both ends.
        QImage strip = filled(size.width(), size.height(), Qt::blue);
        // Only pixels within 10 of the centre on both axes stay blue. For 1 x 200 000 that is rows
        // 99 990 to 100 010, 21 pixels, which is wider than the 1 px square at the centre that a
        // square tile shows of this strip. A cut taken off centre would come out red.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (std::abs(x - size.width() / 2) > 10 || std::abs(y - size.height() / 2) > 10)
                    strip.setPixel(x, y, qRgb(255, 0, 0));
        const GalleryItem item(strip);
        ASSERT_TRUE(item.thumbnail().has_value());
        EXPECT_EQ(item.thumbnail()->size(), QSize(100, 100));
        EXPECT_EQ(item.thumbnail()->pixelColor(50, 50), QColor(0, 0, 255));
    }
}

// ---------------------------------------------------------------------------------------------
// The one selection, with the view following it

struct SelectionCase {
    // Doubles as the suffix of the generated test name, so it must be unique and made of letters,
    // digits and underscores.
    const char* name;
    // Runs once, after SetUp() has added the three items. It gets the fixture's own model and
    // view, so a case can act from either side.
    std::function<void(GalleryModel&, GalleryView&)> act;
    std::vector<QString> labels;  // the tiles' bar labels afterwards
    std::vector<bool> flags;      // the flags afterwards, in the model and on the switches
};

// Prints the name alone; a std::function has no readable form for a failure message.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

// Shown already derives from testing::Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base and make its members ambiguous.
class GallerySelection : public Shown, public ::testing::WithParamInterface<SelectionCase> {
  protected:
    // The base runs first, so the items reach a view that is already attached and shown. The cases
    // rely on this order: index 0 is the screenshot, 1 the text and 2 the 640x480 image.
    void SetUp() override {
        Shown::SetUp();
        model.add(GalleryItem(screenshot()));
        model.add(GalleryItem(QString("x").repeated(41)));
        model.add(GalleryItem(filled(640, 480)));
    }
};

TEST_P(GallerySelection, model_and_switches_agree) {
    // No event loop runs between the action and the checks, unless the case itself waits, so the
    // view has to follow the model at once and not on a later redraw.
    GetParam().act(model, view);
    EXPECT_EQ(model.count(), static_cast<int>(GetParam().labels.size()));
    EXPECT_EQ(bar_labels(), GetParam().labels);
    EXPECT_EQ(model_flags(), GetParam().flags);
    EXPECT_EQ(switch_flags(), GetParam().flags);
}

// Bar labels in the form size_label() gives them; a text shows TXT whatever its length.
const QString HD = "1920x1080", TXT = "TXT", VGA = "640x480";

// Toggles through the switch, as a user would, so the model is written by way of the view. The
// index must have a tile, because the switch pointer is used unchecked.
void click(GalleryView& v, int index) { v.switch_of(index)->click(); }

// Every case starts with all flags on, so a first click on a switch turns that item off. The flags
// listed are compared twice, once with the model and once with the switches.
INSTANTIATE_TEST_SUITE_P(
    Cases, GallerySelection,
    ::testing::Values(
        SelectionCase{"new_items_are_selected",
                      [](GalleryModel&, GalleryView&) {},
                      {HD, TXT, VGA},
                      {true, true, true}},
        SelectionCase{"a_switch_writes_the_model",
                      [](GalleryModel&, GalleryView& v) { click(v, 1); },
                      {HD, TXT, VGA},
                      {true, false, true}},
        SelectionCase{"the_model_moves_the_switch",
                      [](GalleryModel& m, GalleryView&) { m.set_selected(2, false); },
                      {HD, TXT, VGA},
                      {true, true, false}},
        SelectionCase{"all_off",
                      [](GalleryModel& m, GalleryView&) { m.set_all_selected(false); },
                      {HD, TXT, VGA},
                      {false, false, false}},
        // "Zaznacz wszystkie" looks at the first flag only.
        SelectionCase{"toggle_all_with_the_first_off_turns_all_on",
                      [](GalleryModel& m, GalleryView& v) {
                          // Leaves off, off, on. The first flag is off, so toggle_all() turns
                          // everything on, even though the third was on already.
                          click(v, 0);
                          click(v, 1);
                          m.toggle_all();
                      },
                      {HD, TXT, VGA},
                      {true, true, true}},
        SelectionCase{"toggle_all_with_the_first_on_turns_all_off",
                      [](GalleryModel& m, GalleryView& v) {
                          // Leaves on, off, on. The first flag is on, so everything goes off; a
                          // rule that asked whether all were on would have turned everything on
                          // here.
                          click(v, 1);
                          m.toggle_all();
                      },
                      {HD, TXT, VGA},
                      {false, false, false}},
        SelectionCase{"toggle_all_twice_comes_back_on",
                      [](GalleryModel& m, GalleryView&) {
                          m.toggle_all();
                          m.toggle_all();
                      },
                      {HD, TXT, VGA},
                      {true, true, true}},
        SelectionCase{"an_addition_turns_every_flag_on",
                      [](GalleryModel& m, GalleryView&) {
                          // All three old items are off before the addition, which shows that
                          // add() resets the whole selection and not just the flag of the new
                          // item.
                          m.set_all_selected(false);
                          m.add(GalleryItem(QString("nowy")));
                      },
                      {HD, TXT, VGA, TXT},
                      {true, true, true, true}},
        SelectionCase{"a_deletion_renumbers_and_turns_every_flag_on",
                      [](GalleryModel& m, GalleryView& v) {
                          // Item 0 is off when item 1 is deleted. Renumbering alone would leave
                          // off, on; the expected on, on shows that a deletion resets the
                          // selection too.
                          click(v, 0);
                          EXPECT_TRUE(m.remove(1));
                      },
                      {HD, VGA},
                      {true, true}},
        SelectionCase{"a_stale_index_changes_nothing",
                      [](GalleryModel& m, GalleryView& v) {
                          // Item 0 is turned off first as a marker: a refused call that still
                          // reset the flags would turn it on again. Index 3 is the edge case, one
                          // past the last of three items. remove() and replace() report a bad
                          // index by returning false, while set_selected() just ignores it.
                          click(v, 0);
                          EXPECT_FALSE(m.remove(7));
                          EXPECT_FALSE(m.remove(-1));
                          EXPECT_FALSE(m.replace(3, GalleryItem(QString("t"))));
                          m.set_selected(5, false);
                      },
                      {HD, TXT, VGA},
                      {false, true, true}},
        SelectionCase{"a_replacement_keeps_the_place",
                      [](GalleryModel& m, GalleryView& v) {
                          // Item 2 is turned off before item 0 is replaced and is on again
                          // afterwards, so a replacement resets the flags of its neighbours as
                          // well. The count and the order stay the same.
                          click(v, 2);
                          EXPECT_TRUE(m.replace(0, GalleryItem(QString("po edycji"))));
                      },
                      {TXT, TXT, VGA},
                      {true, true, true}},
        SelectionCase{"a_redraw_keeps_the_flags",
                      [](GalleryModel&, GalleryView& v) {
                          // A rebuild is not a change of the list, so the flag turned off here
                          // must survive it, unlike after an addition, a deletion or a
                          // replacement.
                          click(v, 1);
                          v.rebuild();
                      },
                      {HD, TXT, VGA},
                      {true, false, true}},
        SelectionCase{"a_resize_keeps_the_flags",
                      [](GalleryModel&, GalleryView& v) {
                          click(v, 2);
                          // Five columns of 130 px need 650 px, which leaves 50 of the 700 for
                          // frame and scroll bar. The new column count is awaited, since the
                          // layout may follow the resize only once events are processed.
                          v.resize(700, 600);
                          EXPECT_TRUE(spin_until([&] { return v.columns() >= 5; }));
                      },
                      {HD, TXT, VGA},
                      {true, true, false}},
        SelectionCase{
            "clear_empties_the_view", [](GalleryModel& m, GalleryView&) { m.clear(); }, {}, {}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(Shown, signals_report_only_changes) {
    std::vector<std::pair<int, bool>> flags;
    int lists = 0;
    // Connected before the additions, so the list compared below also proves that add() sends no
    // selection_changed for the flags it turns on.
    QObject::connect(&model, &GalleryModel::selection_changed,
                     [&](int index, bool on) { flags.emplace_back(index, on); });
    QObject::connect(&model, &GalleryModel::items_changed, [&] { ++lists; });
    model.add(GalleryItem(QString("a")));
    model.add(GalleryItem(QString("b")));
    EXPECT_EQ(lists, 2);
    model.set_selected(1, true);  // already on
    view.switch_of(0)->click();
    // Item 1 is on already, so only item 0 is reported. Together with the click this gives exactly
    // (0, off) and (0, on).
    model.set_all_selected(true);
    EXPECT_EQ(flags, (std::vector<std::pair<int, bool>>{{0, false}, {0, true}}));
    EXPECT_TRUE(model.all_selected());
    model.set_selected(1, false);
    EXPECT_FALSE(model.all_selected());
    EXPECT_TRUE(model.any_selected());
    model.set_selected(0, false);
    EXPECT_FALSE(model.any_selected());
    model.clear();
    // Two additions and one effective clear() make the three list signals expected below.
    model.clear();  // already empty: no redraw
    EXPECT_EQ(lists, 3);
    // An empty gallery counts as not all selected, although no item in it is off.
    EXPECT_FALSE(model.all_selected());
    EXPECT_FALSE(model.any_selected());
    // item() throws on a bad index, unlike remove() and replace(), which return false. The cast to
    // void marks the result as deliberately dropped.
    EXPECT_THROW((void)model.item(0), std::out_of_range);
}

// ---------------------------------------------------------------------------------------------
// Tiles, clicks and thumbnails

TEST_F(Shown, tiles_on_screen_and_clicks_by_current_index) {
    std::vector<int> opened;
    QObject::connect(&view, &GalleryView::open_requested, [&](int i) { opened.push_back(i); });
    // The view only asks for a deletion; whoever receives the request removes the item from the
    // model. Without this connection the click on "✕" further down would change nothing.
    QObject::connect(&view, &GalleryView::delete_requested,
                     [&](int i) { EXPECT_TRUE(model.remove(i)); });
    model.add(GalleryItem(screenshot()));
    model.add(GalleryItem(QString("x").repeated(41)));
    model.add(GalleryItem(filled(640, 480)));
    EXPECT_EQ(view.tile_count(), 3);
    // The tiles are on screen, not only built: the canvas grew to hold their row.
    ASSERT_TRUE(spin_until([&] { return view.content_widget(2)->isVisible(); }));
    // Becoming visible is not enough: the canvas must also reach the 100 px of a thumbnail, or the
    // tiles would be squeezed or cut off.
    ASSERT_TRUE(spin_until([&] { return view.widget()->height() >= 100; }));
    EXPECT_EQ(view.columns(), kelvora::capture::gallery_columns(view.viewport()->width()));
    EXPECT_EQ(view.delete_label(0)->text(), "✕");
    // Index 3 is one past the last tile, and the lookup answers with a null pointer instead of
    // failing.
    EXPECT_EQ(view.delete_label(3), nullptr);

    QTest::mouseClick(view.content_widget(2), Qt::LeftButton);
    QTest::mouseClick(view.content_widget(1), Qt::LeftButton);  // a text tile opens too
    ASSERT_TRUE(spin_until([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<int>{2, 1}));

    // Deleting the second renumbers the third, whose "✕" then deletes it.
    model.add(GalleryItem(QString("nowy")));
    // The list goes from HD, TXT, VGA, TXT to HD, VGA, TXT, so the VGA image moves from index 2 to
    // 1.
    ASSERT_TRUE(model.remove(1));
    EXPECT_EQ(bar_labels(), (std::vector<QString>{HD, VGA, TXT}));
    // This "✕" belongs to the VGA image. Had its tile kept the old index 2, the click would have
    // deleted "nowy", which the check on item(1) would show.
    QTest::mouseClick(view.delete_label(1), Qt::LeftButton);
    ASSERT_TRUE(spin_until([&] { return model.count() == 2; }));
    EXPECT_EQ(model.item(1).text(), "nowy");
    EXPECT_EQ(view.tile_count(), 2);
}

// However few tiles there are, each keeps its own height, its bar at its foot; the canvas does
// not stretch them to fill its height.
TEST_F(Shown, tiles_keep_their_height_however_few) {
    // One image, one text, and four mixed tiles. At a view width of 400 px at most three columns
    // fit, so the fourth tile has to open a second row.
    const std::vector<std::vector<GalleryItem>> galleries = {
        {GalleryItem(screenshot())},
        {GalleryItem(QString("notatka"))},
        {GalleryItem(screenshot()), GalleryItem(QString("a")), GalleryItem(filled(640, 480)),
         GalleryItem(QString("b"))},
    };
    for (const auto& items : galleries) {
        model.clear();
        for (const auto& item : items) model.add(item);
        ASSERT_TRUE(spin_until([&] { return view.content_widget(0)->isVisible(); }));
        // Runs the layout requests still queued for any widget, so the heights and positions read
        // below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (int i = 0; i < view.tile_count(); ++i) {
            SCOPED_TRACE(std::to_string(items.size()) + " tiles, tile " + std::to_string(i));
            const QWidget* card = view.content_widget(i)->parentWidget();
            const QWidget* bar = view.switch_of(i)->parentWidget();
            EXPECT_EQ(card->height(), card->sizeHint().height());
            // bottom() is the last pixel row inside the bar, so a bar that ends flush with its
            // card already gives a difference of 1, not 0.
            EXPECT_LE(card->height() - bar->geometry().bottom(), 6);
        }
        // A second row starts where the first ends.
        const int cols = view.columns();
        if (view.tile_count() > cols) {
            int first_row_bottom = 0;
            for (int i = 0; i < cols; ++i)
                first_row_bottom = std::max(
                    first_row_bottom, view.content_widget(i)->parentWidget()->geometry().bottom());
            const QWidget* below = view.content_widget(cols)->parentWidget();
            // Cards that touch give 1 here, because bottom() still lies inside the upper card; the
            // limit of 2 therefore allows one pixel of gap. The first row is measured by its
            // tallest card.
            EXPECT_LE(below->y() - first_row_bottom, 2);
        }
    }
}

// Files dragged onto the gallery from another program: local files are taken in their order,
// anything else (a web address, a text) is refused, and nothing is taken without a receiver.
TEST_F(Shown, dropped_local_files_reach_the_receiver) {
    std::vector<QStringList> received;
    // Sends the enter event first and the drop only if that was accepted, as in a real drag. The
    // events keep a pointer to the mime data, so it has to live until both are delivered.
    auto drop = [&](const QList<QUrl>& urls, const QString& text = {}) {
        QMimeData mime;
        if (!urls.isEmpty()) mime.setUrls(urls);
        if (!text.isEmpty()) mime.setText(text);
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &dropped);
        return dropped.isAccepted();
    };
    // A mixed list: the web address in the middle must be left out without the two local files
    // being refused or changing places.
    const QList<QUrl> files = {QUrl::fromLocalFile("/tmp/skan ą.png"),
                               QUrl("https://example.org/x.pdf"),
                               QUrl::fromLocalFile("/tmp/wynik.pdf")};
    EXPECT_FALSE(drop(files));  // no receiver yet
    QObject::connect(&view, &GalleryView::files_dropped,
                     [&](const QStringList& paths) { received.push_back(paths); });
    EXPECT_TRUE(drop(files));
    EXPECT_FALSE(drop({QUrl("https://example.org/x.pdf")}));
    EXPECT_FALSE(drop({}, "zwykły tekst"));
    // Of the four drops only the second was accepted, so one delivery shows that the refused ones
    // sent nothing.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (QStringList{"/tmp/skan ą.png", "/tmp/wynik.pdf"}));
}

TEST_F(Shown, a_thumbnail_pixmap_is_made_once_and_goes_with_its_item) {
    // The ids are kept because indices shift below: c starts at index 2 and moves to 1, yet it is
    // still looked up by the same id.
    const auto a = model.add(GalleryItem(screenshot()));
    const auto b = model.add(GalleryItem(QString("tekst")));
    const auto c = model.add(GalleryItem(filled(640, 480)));
    const auto broken = model.add(GalleryItem(QImage()));
    EXPECT_TRUE(view.has_thumbnail(a));
    EXPECT_FALSE(view.has_thumbnail(b));
    EXPECT_TRUE(view.has_thumbnail(c));
    EXPECT_FALSE(view.has_thumbnail(broken));
    EXPECT_EQ(view.cached_thumbnails(), 2);
    // An image without a thumbnail shows "?" and stays selectable and deletable.
    auto* unknown = qobject_cast<QLabel*>(view.content_widget(3));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->text(), "?");
    ASSERT_NE(view.switch_of(3), nullptr);
    ASSERT_NE(view.delete_label(3), nullptr);

    // Redraws reuse the pixmap instead of making it again.
    // (A raster pixmap's cache key is its image's, so identity is what tells a kept pixmap from
    // one made again; holding `kept` keeps a remade one from taking its address.)
    QPixmap kept = tile_pixmap(2);
    EXPECT_EQ(tile_pixmap(2).size(), QSize(100, 100));
    view.rebuild();
    EXPECT_EQ(identity(tile_pixmap(2)), identity(kept));

    // The image c moves from tile 2 to tile 1 and must bring its pixmap along, so pixmaps have to
    // be found by id and not by position.
    ASSERT_TRUE(model.remove(0));
    EXPECT_FALSE(view.has_thumbnail(a));
    EXPECT_TRUE(view.has_thumbnail(c));
    EXPECT_EQ(identity(tile_pixmap(1)), identity(kept));
    EXPECT_EQ(view.cached_thumbnails(), 1);

    // A replacement gets a new id at the same index, so the pixmap kept for c goes and a new one
    // is made for the 50x50 image.
    ASSERT_TRUE(model.replace(1, GalleryItem(filled(50, 50))));
    EXPECT_FALSE(view.has_thumbnail(c));
    EXPECT_TRUE(view.has_thumbnail(model.id(1)));
    EXPECT_NE(identity(tile_pixmap(1)), identity(kept));

    model.clear();
    EXPECT_EQ(view.cached_thumbnails(), 0);
    EXPECT_EQ(view.tile_count(), 0);
}

TEST_F(Shown, another_model_or_none) {
    model.add(GalleryItem(filled(640, 480)));
    GalleryModel other;
    other.add(GalleryItem(QString("a")));
    other.add(GalleryItem(QString("b")));
    // The old model's image had a cached pixmap; the new model holds only texts, so the cache must
    // drop to 0.
    view.set_model(&other);
    EXPECT_EQ(view.tile_count(), 2);
    EXPECT_EQ(view.cached_thumbnails(), 0);
    // The first model no longer drives the view.
    model.add(GalleryItem(QString("c")));
    // Item 0 goes off in the first model only. The view must still show item 0 of the other model,
    // which is on.
    model.set_selected(0, false);
    EXPECT_EQ(view.tile_count(), 2);
    EXPECT_TRUE(view.selected(0));
    view.switch_of(1)->click();
    EXPECT_FALSE(other.selected(1));
    EXPECT_TRUE(model.selected(1));

    // A null model is allowed and leaves the view without tiles.
    view.set_model(nullptr);
    EXPECT_EQ(view.tile_count(), 0);
}

TEST(GalleryViewLifetime, outlives_its_model) {
    GalleryView view;
    // Held by pointer so that the model can be destroyed while the view still lives.
    auto model = std::make_unique<GalleryModel>();
    view.set_model(model.get());
    model->add(GalleryItem(filled(640, 480)));
    view.show();
    model.reset();
    EXPECT_EQ(view.model(), nullptr);
    // The tile is still there after the model has gone, since the switch is used here without a
    // check; the rebuild that follows is what must leave no tiles.
    view.switch_of(0)->click();  // nowhere to write: nothing happens
    view.rebuild();
    EXPECT_EQ(view.tile_count(), 0);
}

// ---------------------------------------------------------------------------------------------
// What a worker is given

TEST_F(Shown, selected_images_and_texts_are_copies_in_gallery_order) {
    model.add(GalleryItem(filled(10, 10, Qt::red)));
    model.add(GalleryItem(QString("pierwszy")));
    model.add(GalleryItem(filled(10, 10, Qt::green)));
    model.add(GalleryItem(QString("drugi")));
    model.add(GalleryItem(filled(20, 10, Qt::blue)));
    model.add(GalleryItem(QString("trzeci")));
    model.add(GalleryItem(QImage()));  // not a text: counts as an image
    // Turns off the green image and "drugi", one of each kind, so both lists have a gap to skip
    // while keeping gallery order.
    view.switch_of(2)->click();
    view.switch_of(3)->click();

    std::vector<QImage> images = model.selected_images();
    const std::vector<QString> texts = model.selected_texts();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(images[1].pixelColor(0, 0), QColor(Qt::blue));
    // A null image is handed over like any other, so whoever takes the list has to expect one.
    EXPECT_TRUE(images[2].isNull());
    EXPECT_EQ(texts, (std::vector<QString>{"pierwszy", "trzeci"}));

    // A copy changed by its holder leaves the gallery as it was, and outlives it.
    images[0].fill(Qt::black);
    // QImage shares its pixels between copies until one is written to; the fill above detached the
    // copy, so the gallery's image stays red.
    EXPECT_EQ(model.item(0).image().pixelColor(0, 0), QColor(Qt::red));
    model.clear();
    // Reads the last pixel of the 20x10 image, after the gallery has dropped its own copy.
    EXPECT_EQ(images[1].pixelColor(19, 9), QColor(Qt::blue));
    EXPECT_EQ(texts[1], "trzeci");
}

}  // namespace
