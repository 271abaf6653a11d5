// The image and text editor offscreen: strokes and the undo stack, rotation, the brush on a
// picture shown at half size, texts saved as they were, and saving into a gallery that changed
// while the editor was open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/editor_popup.h"
#include "capture/gallery_editors.h"
#include "core/log.h"
#include "gallery_fixture.h"
#include "gui/theme.h"

namespace kelvora::capture::test {
namespace {

// What the editor's save callback handed over. Until it runs, index stays -1 and item stays empty,
// which is how a test tells a save from a cancel.
struct Saved {
    int index = -1;
    std::optional<GalleryItem> item;
};

// An editor of an image whose canvas has a fixed size, so the fit is known.
class ImageEditor {
  public:
    // The save callback captures this, so the fixture must stay where it was built for as long as
    // the editor lives.
    ImageEditor(const QImage& image, QSize canvas) {
        editor = new UniversalEditorPopup(nullptr, QStringLiteral("Edycja elementu #1 (Obraz)"), 0,
                                          GalleryItem(image), [this](int i, GalleryItem item) {
                                              saved.index = i;
                                              saved.item.emplace(std::move(item));
                                          });
        // The order matters: the size is fixed first, showing the window and running the events
        // lets the layout apply it, and only then does refresh_canvas fit the image to the canvas.
        editor->canvas()->setFixedSize(canvas);
        editor->show();
        QCoreApplication::processEvents();
        editor->refresh_canvas();
    }
    // A saved editor deletes itself; the QPointer is null by then and the delete does nothing. An
    // editor still open is destroyed here.
    ~ImageEditor() { delete editor.data(); }
    // A press and release with no drag between them leaves one dot and one undo step. The point is
    // in canvas coordinates, which equal image pixels only at scale 1.0 with no offset.
    void stroke(QPointF at) {
        editor->on_mouse_down(at);
        editor->on_mouse_up();
    }
    QPointer<UniversalEditorPopup> editor;
    Saved saved;
};

QImage white(int w, int h) { return filled(w, h, Qt::white); }

// Half-way grey is the limit, so a soft stroke edge counts only where it is more than half black.
// The point must lie inside the image.
bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Dark pixels along a column, the width of a horizontal stroke.
int dark_run(const QImage& img, int x) {
    // Counts every dark pixel in the column, adjacent or not, so the result is a stroke width only
    // when a single stroke crosses column x.
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += dark(img, x, y) ? 1 : 0;
    return n;
}

// ---- strokes and undo

struct UndoCase {
    const char* name;
    int strokes;
    int undos;
    // Zero-based, in the order painted.
    std::vector<int> marks_left;  // strokes whose mark is still on the image
};

// The history holds eleven steps. A twelfth stroke pushes out the oldest one, so with twelve
// strokes the twelfth undo finds nothing and stroke 0 can no longer be reverted. Five undos after
// twelve strokes take away strokes 11 down to 7 and leave 0 to 6.
TEST(EditorUndo, EachUndoRevertsOneStrokeAndOnlyElevenAreKept) {
    const UndoCase cases[] = {
        {"two strokes, one undo", 2, 1, {0}},
        {"two strokes, two undos", 2, 2, {}},
        {"eleven strokes undone", 11, 11, {}},
        {"twelve strokes, twelve undos: the first stays", 12, 12, {0}},
        {"twelve strokes, eleven undos", 12, 11, {0}},
        {"twelve strokes, five undos", 12, 5, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage original = white(400, 300);
        ImageEditor e(original, QSize(400, 300));
        // The marks below are used both as canvas points and as image pixels, which holds only at
        // this scale.
        ASSERT_DOUBLE_EQ(e.editor->display_scale(), 1.0);
        // Strokes 30 px apart with a brush of 20: each mark is its own.
        auto mark = [](int i) { return QPoint(20 + i * 30, 150); };
        // The last of twelve marks lands at x = 20 + 11 * 30 = 350, still inside the 400 px width.
        for (int i = 0; i < c.strokes; ++i) e.stroke(mark(i));
        EXPECT_EQ(e.editor->history_size(), std::min(c.strokes, 11));
        for (int i = 0; i < c.undos; ++i) e.editor->undo_action();
        for (int i = 0; i < c.strokes; ++i) {
            const bool expected =
                std::find(c.marks_left.begin(), c.marks_left.end(), i) != c.marks_left.end();
            EXPECT_EQ(dark(e.editor->working_data(), mark(i).x(), mark(i).y()), expected)
                << "stroke " << i;
        }
        // The whole image is compared here, because a faint rim left by an undo would be too light
        // for dark() to notice.
        if (c.marks_left.empty()) {
            EXPECT_EQ(e.editor->working_data(), original);
        }
        // What the canvas shows follows the undo.
        EXPECT_EQ(dark(e.editor->canvas_image(), mark(0).x(), mark(0).y()), !c.marks_left.empty());
    }
}

// An undo on an empty history is harmless, both before the first stroke and after the only stroke
// has been reverted.
TEST(EditorUndo, UndoWithNothingToUndoChangesNothing) {
    ImageEditor e(white(200, 100), QSize(200, 100));
    e.editor->undo_action();
    EXPECT_EQ(e.editor->working_data(), white(200, 100));
    e.stroke(QPointF(50, 50));
    e.editor->undo_action();
    e.editor->undo_action();
    EXPECT_EQ(e.editor->working_data(), white(200, 100));
    EXPECT_EQ(e.editor->history_size(), 0);
}

// ---- rotation

TEST(EditorRotation, TurnsClockwiseWithoutCuttingAndUndoes) {
    // The sides differ, so a turn shows in the size, and the single red pixel tells a clockwise
    // turn from a counter-clockwise one.
    QImage img = white(800, 600);
    img.setPixelColor(0, 0, Qt::red);  // top left
    // The fit takes the tighter side: 400/800 = 0.5 against 400/600, so the scale is 0.5.
    ImageEditor e(img, QSize(400, 400));
    EXPECT_DOUBLE_EQ(e.editor->display_scale(), 0.5);

    e.editor->rotate_image();
    // Asserted, since the pixel read next exists only in an image 600 wide.
    ASSERT_EQ(e.editor->working_data().size(), QSize(600, 800));
    // Clockwise: the top-left corner goes to the top right.
    EXPECT_EQ(e.editor->working_data().pixelColor(599, 0), QColor(Qt::red));
    // Refitted to the new shape: 800 high into 400.
    EXPECT_DOUBLE_EQ(e.editor->display_scale(), 0.5);
    // At scale 0.5 the 600 px width takes 300 px of the 400 px canvas, and the remaining 100 px is
    // split into 50 on each side. The height fills the canvas, so there is no vertical offset.
    EXPECT_EQ(e.editor->display_offset_x(), (400 - 300) / 2);
    EXPECT_EQ(e.editor->display_offset_y(), 0);

    e.editor->rotate_image();
    EXPECT_EQ(e.editor->working_data().size(), QSize(800, 600));
    // The second turn carries the red pixel from the top right to the bottom right.
    EXPECT_EQ(e.editor->working_data().pixelColor(799, 599), QColor(Qt::red));

    // Each rotation is an undo step of its own, so two undos pass through the 600 x 800 state
    // before the original comes back pixel for pixel.
    e.editor->undo_action();
    EXPECT_EQ(e.editor->working_data().size(), QSize(600, 800));
    e.editor->undo_action();
    EXPECT_EQ(e.editor->working_data(), img);
}

// ---- the brush at half scale

// Contrast of a button's text on what lies behind it, as the user sees it: the most common
// colour of the button is its background, the one farthest from it in luminance its text.
double text_contrast(QPushButton* button) {
    QImage image(button->size(), QImage::Format_RGB32);
    // The parent is rendered, clipped to the button's area, so that a button with a transparent
    // background is measured against the toolbar behind it.
    button->parentWidget()->render(&image, QPoint(), QRegion(button->geometry()));
    // Relative luminance as used for WCAG contrast: each channel is made linear, then weighted by
    // how bright it looks, from 0 for black to 1 for white.
    auto luminance = [](QRgb rgb) {
        auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const QColor c(rgb);
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    std::map<QRgb, int> counts;
    // The outer 4 px are left out so that the border and rounded corners are taken for neither
    // background nor text.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x) ++counts[image.pixel(x, y)];
    QRgb background = 0;
    // Starting below zero lets the first colour win whatever its count.
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) most = n, background = rgb;
    const double lb = luminance(background);
    double best = 1.0;
    // Smoothed glyph edges are blends of text and background, so the largest ratio comes from the
    // solid text colour. Black on white gives 1.05 / 0.05 = 21; a button of one colour gives 1.
    for (const auto& [rgb, n] : counts) {
        const double l = luminance(rgb);
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

// The editor's toolbar buttons are read against the toolbar's grey: at least 4.5:1.
TEST(EditorToolbar, RotateAndUndoAreReadable) {
    ImageEditor e(white(40, 30), QSize(200, 150));
    // The application's style sheet is set on the editor itself, so the colours measured are the
    // ones it gives.
    e.editor->setStyleSheet(gui::style_sheet());
    QCoreApplication::processEvents();
    for (const char* text : {"↻ Obróć", "↩ Cofnij"}) {
        QPushButton* button = nullptr;
        for (auto* b : e.editor->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(text)) button = b;
        ASSERT_NE(button, nullptr) << text;
        // The style must be applied to the button before it is rendered, or the contrast would be
        // that of unstyled colours.
        button->ensurePolished();
        const double contrast = text_contrast(button);
        EXPECT_GE(contrast, 4.5) << text;
    }
}

TEST(EditorBrush, SizeIsInImagePixelsWhateverTheScale) {
    // Both sides shrink by half with no margin, so the canvas point (100, 200) is the image point
    // (200, 400).
    ImageEditor e(white(1200, 800), QSize(600, 400));
    ASSERT_DOUBLE_EQ(e.editor->display_scale(), 0.5);
    ASSERT_EQ(e.editor->brush_size(), 20);
    e.editor->on_mouse_down(QPointF(100, 200));
    // The columns measured below, 200 on the canvas and 400 in the image, are the same place: the
    // middle of this line, clear of its ends. The one-pixel tolerance allows for smoothed edges.
    e.editor->on_mouse_drag(QPointF(300, 200));
    // While drawing: 10 px on the screen, 20 px in the image.
    const int on_screen = dark_run(e.editor->canvas_image(), 200);
    EXPECT_GE(on_screen, 9);
    EXPECT_LE(on_screen, 11);
    const int in_image = dark_run(e.editor->working_data(), 400);
    EXPECT_GE(in_image, 19);
    EXPECT_LE(in_image, 21);
    // After the release the screen shows the image itself, still 10 px.
    e.editor->on_mouse_up();
    const int refitted = dark_run(e.editor->canvas_image(), 200);
    EXPECT_GE(refitted, 9);
    EXPECT_LE(refitted, 11);

    // The slider sets the size; it stays within 5 and 100.
    e.editor->brush_slider()->setValue(60);
    EXPECT_EQ(e.editor->brush_size(), 60);
    // Called directly, so the limits are checked apart from whatever range the slider has.
    e.editor->update_brush_size(500);
    EXPECT_EQ(e.editor->brush_size(), 100);
    e.editor->update_brush_size(1);
    EXPECT_EQ(e.editor->brush_size(), 5);
}

TEST(EditorBrush, SavingGivesTheEditedImageAndCancelGivesNothing) {
    {
        ImageEditor e(white(400, 300), QSize(400, 300));
        e.stroke(QPointF(100, 100));
        // Taken before the click, because saving closes the editor.
        const QImage edited = e.editor->working_data();
        e.editor->save_button()->click();
        ASSERT_TRUE(e.saved.item);
        EXPECT_EQ(e.saved.index, 0);
        EXPECT_FALSE(e.saved.item->is_text());
        EXPECT_EQ(e.saved.item->image(), edited);
        EXPECT_TRUE(dark(e.saved.item->image(), 100, 100));
        QCoreApplication::processEvents();
        // The window goes through a deferred delete, which processEvents does not carry out when
        // no event loop is running, so it is delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(e.editor.isNull()) << "the window closes and goes";
    }
    {
        ImageEditor e(white(400, 300), QSize(400, 300));
        e.stroke(QPointF(100, 100));
        // Cancelling drops the stroke without calling the save callback.
        e.editor->cancel_button()->click();
        EXPECT_FALSE(e.saved.item);
    }
}

// ---- text

TEST(EditorText, AnUntouchedTextIsSavedAsItWas) {
    // A text widget does not give all of these back unchanged: it turns "\r\n" into "\n" and a
    // no-break space into a plain one. An untouched text therefore has to come from the original
    // item and not from the widget.
    const QString texts[] = {
        QStringLiteral("Morfologia: Hb 13,2 g/dl"),
        QStringLiteral("ostatnia linia kończy się znakiem nowej linii\n"),
        QStringLiteral("wiersz 1\r\nwiersz 2\r\n"),
        QStringLiteral("spacja\u00a0niełamiąca i\ttabulator  "),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        Saved saved;
        auto* editor =
            new UniversalEditorPopup(nullptr, QStringLiteral("Edycja elementu #1 (Tekst)"), 3,
                                     GalleryItem(text), [&](int i, GalleryItem item) {
                                         saved.index = i;
                                         saved.item.emplace(std::move(item));
                                     });
        // Tells whether the editor is already gone after saving, so the delete at the end of the
        // loop cannot hit it twice.
        QPointer<UniversalEditorPopup> guard(editor);
        editor->show();
        ASSERT_TRUE(editor->text_area());
        EXPECT_EQ(editor->canvas(), nullptr);
        editor->save_and_close();
        ASSERT_TRUE(saved.item);
        // The index given at construction comes back unchanged.
        EXPECT_EQ(saved.index, 3);
        EXPECT_TRUE(saved.item->is_text());
        EXPECT_EQ(saved.item->text(), text);
        delete guard.data();
    }
}

TEST(EditorText, AnEditedTextIsSavedWithoutAnAddedLineBreak) {
    Saved saved;
    auto* editor = new UniversalEditorPopup(nullptr, QString(), 0, GalleryItem(QString("abc")),
                                            [&](int i, GalleryItem item) {
                                                saved.index = i;
                                                saved.item.emplace(std::move(item));
                                            });
    QPointer<UniversalEditorPopup> guard(editor);
    editor->show();
    // The cursor of a freshly opened text stands at its start, so the typed letter goes in front.
    // Typing also marks the document as modified, which makes the save take the widget's text.
    QTest::keyClicks(editor->text_area(), "x");
    editor->save_and_close();
    ASSERT_TRUE(saved.item);
    EXPECT_EQ(saved.item->text(), QString("xabc"));
    delete guard.data();
}

// ---- the main window's side: titles, several editors, saving into a changed gallery

class Editors : public ::testing::Test {
  protected:
    void SetUp() override {
        model.add(GalleryItem(filled(80, 60, Qt::red)));
        model.add(GalleryItem(QStringLiteral("notatka")));
        model.add(GalleryItem(filled(80, 60, Qt::blue)));
        // The sink in place before is kept for TearDown, because this one captures the fixture and
        // must not outlive it.
        previous_print = kelvora::log::set_print_sink(
            [this](const std::string& line) { printed.push_back(QString::fromStdString(line)); });
        editors.emplace(model, nullptr);
        QObject::connect(&*editors, &GalleryEditors::status_changed,
                         [this](const QString& message, const QString& color) {
                             statuses.push_back(message + "|" + color);
                         });
    }
    // The windows go first, while the GalleryEditors that opened them still exists.
    void TearDown() override {
        for (auto* e : editors->open_editors()) delete e;
        editors.reset();
        kelvora::log::set_print_sink(previous_print);
    }
    // Returns the window just opened, or null if the list did not grow, which means the index was
    // refused. Relies on a new window being last in the list.
    UniversalEditorPopup* open(int index) {
        const auto before = editors->open_editors().size();
        editors->_open_editor_window(index);
        const auto now = editors->open_editors();
        return now.size() > before ? now.back() : nullptr;
    }
    // The gallery as a list that can be compared at once: a text stands for itself, an image for
    // the colour name of its top-left pixel, such as "#ff0000" for red.
    std::vector<QString> items() const {
        std::vector<QString> out;
        for (int i = 0; i < model.count(); ++i) {
            const GalleryItem& it = model.item(i);
            out.push_back(it.is_text() ? it.text() : it.image().pixelColor(0, 0).name());
        }
        return out;
    }

    GalleryModel model;
    std::optional<GalleryEditors> editors;
    std::vector<QString> statuses;
    std::vector<QString> printed;
    std::function<void(const std::string&)> previous_print;
};

TEST_F(Editors, OpenWithTheItemsTitleAndSeveralAtOnce) {
    auto* first = open(0);
    auto* second = open(1);
    // A second window for an item already open is a new one, not the first brought back.
    auto* again = open(0);
    ASSERT_TRUE(first && second && again);
    EXPECT_EQ(first->windowTitle(), QString("Edycja elementu #1 (Obraz)"));
    EXPECT_EQ(second->windowTitle(), QString("Edycja elementu #2 (Tekst)"));
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(editors->open_editors().size(), 3u);
    // Saving one leaves the others open.
    second->save_and_close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editors->open_editors().size(), 2u);

    // With three items the valid indexes are 0 to 2. Anything outside opens no window and prints
    // an error.
    EXPECT_EQ(open(3), nullptr);
    EXPECT_EQ(open(-1), nullptr);
    EXPECT_EQ(printed, (std::vector<QString>{"[GUI] Błąd: Indeks 3 nie istnieje.",
                                             "[GUI] Błąd: Indeks -1 nie istnieje."}));
}

struct ChangeCase {
    const char* name;
    int edited;
    std::function<void(GalleryModel&)> change;  // while the editor is open
    std::vector<QString> after;                 // the gallery after saving
    std::vector<QString> statuses;
};

// The save finds its item by id and not by position. With item 0 removed, the text moves from
// index 1 to 0 and the status names element #1. If the id is gone, nothing is written and no
// status is sent.
TEST_F(Editors, SavingGoesToTheEditedItemWhereverItStandsNow) {
    const QString red = QColor(Qt::red).name(), blue = QColor(Qt::blue).name();
    const QString saved_text = QStringLiteral("poprawiona");
    const ChangeCase cases[] = {
        {"nothing changed",
         1,
         [](GalleryModel&) {},
         {red, saved_text, blue},
         {"💾 Zapisano element #2|green"}},
        {"the edited item deleted: no other item is overwritten",
         1,
         [](GalleryModel& m) { ASSERT_TRUE(m.remove(1)); },
         {red, blue},
         {}},
        {"an earlier item deleted: the edited one moved up",
         1,
         [](GalleryModel& m) { ASSERT_TRUE(m.remove(0)); },
         {saved_text, blue},
         {"💾 Zapisano element #1|green"}},
        {"an item added after it",
         1,
         [](GalleryModel& m) { m.add(GalleryItem(QStringLiteral("nowy"))); },
         {red, saved_text, blue, "nowy"},
         {"💾 Zapisano element #2|green"}},
        {"the gallery emptied", 0, [](GalleryModel& m) { m.clear(); }, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.clear();
        model.add(GalleryItem(filled(80, 60, Qt::red)));
        model.add(GalleryItem(QStringLiteral("notatka")));
        model.add(GalleryItem(filled(80, 60, Qt::blue)));
        statuses.clear();
        auto* editor = open(c.edited);
        ASSERT_TRUE(editor);
        // Read before the change, while the index still points at the edited item.
        const auto edited_id = model.id(c.edited);
        c.change(model);
        // Clears the selection, so that what is selected afterwards can only come from the save.
        model.set_all_selected(false);
        // What the editor saves is the text "poprawiona", whatever it edited.
        editors->save_from_editor(edited_id, GalleryItem(saved_text));
        delete editor;
        EXPECT_EQ(items(), c.after);
        EXPECT_EQ(statuses, c.statuses);
        // A save that found its item leaves the whole gallery selected, the items it did not touch
        // included.
        if (!c.statuses.empty()) {
            for (int i = 0; i < model.count(); ++i) EXPECT_TRUE(model.selected(i)) << i;
        }
    }
}

// The first save replaces the content but keeps the item's id, so the second window still finds
// it. The later save wins.
TEST_F(Editors, TwoEditorsOfOneItemBothSaveIntoIt) {
    auto* first = open(1);
    auto* second = open(1);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(model.remove(0));  // the item moves up while both are open
    first->text_area()->setPlainText(QStringLiteral("pierwsza"));
    // setPlainText clears the modified flag. Without setting it again the editor would take the
    // text for untouched and save the original.
    first->text_area()->document()->setModified(true);
    first->save_and_close();
    second->text_area()->setPlainText(QStringLiteral("druga"));
    second->text_area()->document()->setModified(true);
    second->save_and_close();
    EXPECT_EQ(items(), (std::vector<QString>{"druga", QColor(Qt::blue).name()}));
}

TEST_F(Editors, TheSavedTextReachesTheGalleryAndTheMiniWindowSilencesTheStatus) {
    auto* editor = open(1);
    ASSERT_TRUE(editor);
    editor->text_area()->setPlainText(QStringLiteral("zmieniony\ntekst"));
    editor->text_area()->document()->setModified(true);
    // Set after the window was opened, so the predicate is asked at saving. It holds back only the
    // status message; the text is still written to the gallery.
    editors->set_mini_window_open([] { return true; });
    editor->save_and_close();
    EXPECT_EQ(model.item(1).text(), QString("zmieniony\ntekst"));
    EXPECT_TRUE(statuses.empty());
}

}  // namespace
}  // namespace kelvora::capture::test
