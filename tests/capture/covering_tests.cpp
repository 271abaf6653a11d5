// The gallery's covering through the real pieces: an image entering the gallery is read by
// Tesseract on a worker and covered, its tile shows the covered thumbnail and the mark; results
// for items changed or gone are dropped; the editor shows the boxes, a click takes one away and
// the OCR run (against the loopback fake provider) then sends that word uncovered, from the
// covering found before, and a run started while the covering is still being found waits for
// it. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "ai/local_data_agent.h"
#include "capture/editor_popup.h"
#include "capture/gallery.h"
#include "capture/gallery_covering.h"
#include "capture/gallery_editors.h"
#include "capture/ocr_run.h"
#include "core/log.h"
#include "fake_provider.h"
#include "redaction/ocr.h"
#include "rendering.h"
#include "sent_parts.h"
#include "tab_test_context.h"
#include "test_sync.h"

namespace kelvora::capture {
namespace {

using kelvora::test::spin_until;
using kelvora::testing::Drawn;

const char* const PESEL = "85010112345";

// A records-program card with a planted name and PESEL, and a lab value that must stay.
Drawn card() {
    return kelvora::testing::draw_lines(
        {"Pacjent: Jan Kowalski", std::string("PESEL: ") + PESEL, "Glukoza 98 mg/dl"});
}

std::string read_back(const QImage& image) {
    return redaction::plain_text(redaction::recognise(image, {}).words);
}

bool has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The field whose boxes hold the word's drawn box, or -1.
int field_over(const ImageCovering& covering, const QRect& word) {
    for (size_t f = 0; f < covering.fields.size(); ++f)
        for (const CoverBox& b : covering.fields[f].boxes)
            if (b.rect.intersects(word)) return static_cast<int>(f);
    return -1;
}

class Covering : public ::testing::Test {
  protected:
    void SetUp() override {
        view.resize(400, 600);
        view.set_model(&model);
        view.show();
    }
    bool wait_idle() {
        return spin_until([&] { return coverer->running() == 0; });
    }

    GalleryModel model;
    GalleryView view;
    bool enabled = true;
    std::unique_ptr<GalleryCoverer> coverer =
        std::make_unique<GalleryCoverer>(model, [this] { return enabled; });
};

TEST_F(Covering, AnImageEnteringTheGalleryIsCoveredAndItsTileShowsTheMark) {
    const Drawn drawn = card();
    model.add(GalleryItem(QStringLiteral("notatka")));
    model.add(GalleryItem(drawn.image));
    // Nothing is read on this thread: the covering comes later, from a worker.
    EXPECT_FALSE(model.covering(1));
    EXPECT_TRUE(model.covering_future(1).valid());
    EXPECT_FALSE(model.covering_future(0).valid());
    ASSERT_TRUE(view.shield_label(1));
    EXPECT_TRUE(view.shield_label(1)->isHidden());
    EXPECT_EQ(view.shield_label(0), nullptr);

    ASSERT_TRUE(spin_until([&] { return model.covering(1) != nullptr; }));
    const CoveringPtr covering = model.covering(1);
    ASSERT_TRUE(covering->ok()) << covering->error;
    const QImage covered = covered_image(drawn.image, *covering);
    EXPECT_EQ(covered.size(), drawn.image.size());
    EXPECT_GE(field_over(*covering, kelvora::testing::box_of(drawn, PESEL)), 0);
    EXPECT_GE(field_over(*covering, kelvora::testing::box_of(drawn, "Kowalski")), 0);
    const std::string read = read_back(covered);
    EXPECT_FALSE(has(read, PESEL)) << read;
    EXPECT_FALSE(has(read, "Kowalski")) << read;
    EXPECT_TRUE(has(read, "Glukoza")) << read;

    // The tile: the covered thumbnail and the mark with the count, named for a screen reader.
    QLabel* shield = view.shield_label(1);
    const QString count = QString::number(covering->covered_fields());
    EXPECT_FALSE(shield->isHidden());
    EXPECT_EQ(shield->text(), QStringLiteral("🛡 ") + count);
    EXPECT_TRUE(shield->accessibleName().contains(count)) << shield->accessibleName().toStdString();
    EXPECT_TRUE(shield->accessibleDescription().contains(QStringLiteral("PESEL")))
        << shield->accessibleDescription().toStdString();
    auto* thumb = qobject_cast<QLabel*>(view.content_widget(1));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              covering->covered_thumb.convertToFormat(QImage::Format_RGB32));

    // A redraw keeps both; coverings hidden (the setting off) show the image as it is.
    model.set_selected(1, false);
    model.add(GalleryItem(QStringLiteral("druga notatka")));
    EXPECT_EQ(view.shield_label(1)->text(), QStringLiteral("🛡 ") + count);
    EXPECT_FALSE(view.shield_label(1)->isHidden());
    enabled = false;
    coverer->refresh();
    EXPECT_TRUE(view.shield_label(1)->isHidden());
    thumb = qobject_cast<QLabel*>(view.content_widget(1));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              model.item(1).thumbnail()->convertToFormat(QImage::Format_RGB32));
}

TEST_F(Covering, ResultsForItemsChangedOrGoneAreDropped) {
    struct Case {
        const char* name;
        void (*change)(GalleryModel&);
        int items_after;
    };
    const Case cases[] = {
        {"removed", [](GalleryModel& m) { (void)m.remove(0); }, 0},
        {"replaced", [](GalleryModel& m) { (void)m.replace(0, GalleryItem(card().image)); }, 1},
        {"patient reset", [](GalleryModel& m) { m.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.clear();
        std::vector<GalleryModel::ItemId> delivered;
        auto conn = QObject::connect(coverer.get(), &GalleryCoverer::covered,
                                     [&](GalleryModel::ItemId id) { delivered.push_back(id); });
        const GalleryModel::ItemId first = model.add(GalleryItem(card().image));
        c.change(model);
        ASSERT_TRUE(wait_idle());
        QObject::disconnect(conn);
        EXPECT_EQ(model.count(), c.items_after);
        for (GalleryModel::ItemId id : delivered) EXPECT_NE(id, first);
        if (c.items_after == 1) {
            // The new item got a covering of its own.
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0], model.id(0));
            ASSERT_TRUE(model.covering(0));
        }
    }
}

TEST_F(Covering, NothingIsReadWhileTheSettingIsOff) {
    enabled = false;
    coverer->refresh();
    model.add(GalleryItem(card().image));
    EXPECT_FALSE(model.covering_future(0).valid());
    EXPECT_EQ(coverer->running(), 0);
    // Turned on: the next look covers what came in meanwhile.
    enabled = true;
    coverer->refresh();
    ASSERT_TRUE(spin_until([&] { return model.covering(0) != nullptr; }));
    EXPECT_FALSE(view.shield_label(0)->isHidden());
}

// The OCR run of a small context against the fake provider, on the given model.
struct RunRig {
    explicit RunRig(GalleryModel& model)
        : server(Json{{"responses",
                       {{{"match", {{"kind", "generate"}}},
                         {"text", "Glukoza 98\n---JSON_DATA_START---\n{}"}}}}}) {
        server.start();
        setenv("KELVORA_GEMINI_BASE_URL", server.gemini_base_url().c_str(), 1);
        ctx.agent_ptr = std::make_shared<LocalDataAgent>(
            LocalDataAgent::FromDocument{},
            Json{{"ai_config",
                  {{"active_ocr_provider", "gemini"}, {"gemini", {{"key", "g-key-12345"}}}}}});
        run = std::make_unique<OcrRun>(ctx, model, writer, OcrRunHooks{});
    }
    // Presses "🚀 OCR WYBRANE" and waits for the end; the images sent, decoded.
    std::vector<QImage> press(std::vector<std::string>* console = nullptr) {
        server.clear_requests();
        ctx.statuses.clear();
        {
            log::ScopedSinks sinks({[&](const std::string& l) {
                                        if (console && l.rfind("[RODO] Obraz", 0) == 0)
                                            console->push_back(l);
                                    },
                                    {}});
            run->run_global_ocr_selected();
            EXPECT_TRUE(spin_until([&] {
                return ctx.status_texts().contains(QStringLiteral("OCR zakończony pomyślnie.")) ||
                       !ctx.runner_errors.empty();
            }));
        }
        std::vector<QImage> sent;
        for (const auto& r : server.requests())
            if (r.kind == "generate")
                for (QImage& image : testing::sent_parts(r.json()).images)
                    sent.push_back(std::move(image));
        return sent;
    }

    testing::FakeProvider server;
    test::TabTestContext ctx{QStringLiteral("ipz")};
    test::NullOcrResultWriter writer;
    std::unique_ptr<OcrRun> run;
};

TEST(CoveringRun, ARunPressedWhileTheCoveringIsFoundWaitsAndSendsItCovered) {
    GalleryModel model;
    RunRig run(model);
    const Drawn drawn = card();
    model.add(GalleryItem(drawn.image));
    // Pressed at once: the gallery's covering cannot have reached the model yet.
    ASSERT_FALSE(model.covering(0));
    ASSERT_TRUE(model.covering_future(0).valid());
    std::vector<std::string> console;
    const std::vector<QImage> sent = run.press(&console);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), drawn.image.size());
    const std::string read = read_back(sent[0]);
    EXPECT_FALSE(has(read, PESEL)) << read;
    EXPECT_FALSE(has(read, "Kowalski")) << read;
    EXPECT_TRUE(has(read, "Glukoza")) << read;
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].rfind("[RODO] Obraz 1: zakryto ", 0), 0u) << console[0];
    EXPECT_TRUE(has(console[0], "PESEL")) << console[0];
}

TEST(CoveringRun, ABoxTakenAwayInTheEditorIsSentUncoveredUntilTheImageChanges) {
    GalleryModel model;
    RunRig run(model);
    GalleryEditors editors(model, nullptr);
    const Drawn drawn = card();
    model.add(GalleryItem(drawn.image));
    // Opened before the covering is found: the boxes come when it is.
    editors._open_editor_window(0);
    ASSERT_EQ(editors.open_editors().size(), 1u);
    UniversalEditorPopup* editor = editors.open_editors()[0];
    EXPECT_FALSE(editor->covering());
    ASSERT_TRUE(spin_until([&] { return editor->covering() != nullptr; }));
    editor->canvas()->setFixedSize(drawn.image.size() * 2);
    QCoreApplication::processEvents();
    editor->refresh_canvas();
    ASSERT_TRUE(editor->boxes_shown());
    EXPECT_FALSE(editor->covering_hint()->isHidden());
    const int pesel = field_over(*editor->covering(), kelvora::testing::box_of(drawn, PESEL));
    ASSERT_GE(pesel, 0);
    const QPointF on_box = editor->box_on_canvas(pesel, 0).center();
    // A drag that starts on a box paints; a click on it takes it away.
    editor->on_mouse_down(on_box);
    editor->on_mouse_drag(on_box + QPointF(30, 0));
    editor->on_mouse_up();
    EXPECT_EQ(editor->history_size(), 1);
    EXPECT_TRUE(editor->covering()->fields[static_cast<size_t>(pesel)].any_kept());
    editor->undo_action();
    editor->on_mouse_down(on_box);
    editor->on_mouse_up();
    for (const CoverBox& b : editor->covering()->fields[static_cast<size_t>(pesel)].boxes)
        if (b.rect.contains(on_box.toPoint() / 2)) {
            EXPECT_FALSE(b.kept);
        }
    EXPECT_EQ(editor->history_size(), 0);
    for (size_t b = 1; b < editor->covering()->fields[static_cast<size_t>(pesel)].boxes.size(); ++b)
        editor->toggle_box(pesel, static_cast<int>(b));
    editor->save_and_close();

    // The saved item keeps the covering with the user's choice: no new reading.
    ASSERT_EQ(model.count(), 1);
    const CoveringPtr kept = model.covering(0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(run.run->coverer().running(), 0);
    EXPECT_FALSE(kept->fields[static_cast<size_t>(pesel)].any_kept());

    std::vector<std::string> console;
    std::vector<QImage> sent = run.press(&console);
    ASSERT_EQ(sent.size(), 1u);
    std::string read = read_back(sent[0]);
    EXPECT_TRUE(has(read, PESEL)) << read;
    EXPECT_FALSE(has(read, "Kowalski")) << read;
    ASSERT_EQ(console.size(), 1u);
    EXPECT_FALSE(has(console[0], "PESEL")) << console[0];

    // The picture painted on: it is covered anew, the PESEL again with it.
    editors._open_editor_window(0);
    editor = editors.open_editors().back();
    editor->canvas()->setFixedSize(drawn.image.size());
    QCoreApplication::processEvents();
    editor->refresh_canvas();
    editor->on_mouse_down(QPointF(3, 3));
    editor->on_mouse_up();
    editor->save_and_close();
    ASSERT_TRUE(spin_until([&] { return model.covering(0) != nullptr; }));
    const int again = field_over(*model.covering(0), kelvora::testing::box_of(drawn, PESEL));
    ASSERT_GE(again, 0);
    EXPECT_TRUE(model.covering(0)->fields[static_cast<size_t>(again)].any_kept());
    sent = run.press();
    ASSERT_EQ(sent.size(), 1u);
    read = read_back(sent[0]);
    EXPECT_FALSE(has(read, PESEL)) << read;
}

}  // namespace
}  // namespace kelvora::capture
