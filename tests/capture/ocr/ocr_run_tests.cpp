// The OCR run in the real main window with the program's own tabs (and two stand-ins for tabs
// this build lacks), a real agent and the loopback fake provider: what goes on the wire, what is
// stored, pasted and routed, personal data kept out, bad answers and races; and mini mode from
// the left pane. The routing window and the strip are photographed under Xvfb when
// KELVORA_SCREENSHOT_DIR is set.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <string>

#include "ai/local_data_agent.h"
#include "app/left_pane.h"
#include "app/main_window.h"
#include "app/patient_session.h"
#include "capture/gallery.h"
#include "capture/gallery_model.h"
#include "capture/mini_window.h"
#include "capture/ocr_routing_popup.h"
#include "capture/ocr_run.h"
#include "fake_provider.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "held_requests.h"
#include "platform/dummy_clipboard.h"
#include "platform/dummy_secret_protector.h"
#include "platform/dummy_shell.h"
#include "platform/shell.h"
#include "redaction/ocr.h"
#include "sent_parts.h"
#include "test_sync.h"
#include "test_window.h"
#include "workspaces/ipz/ipz_tab.h"

using namespace kelvora;
using capture::GalleryItem;

namespace {

// Stands in for a workspace this build does not have; `with_area` false: its source area is
// gone, as for a tab that is not available.
class StandInTab : public gui::WorkspaceTab {
  public:
    // With with_area false, area stays null and set_source_area() is not called, so the tab is
    // listed and gets a routing button but has nowhere to put text. Window registers the tab this
    // way, and the error dialog of the routing window is checked against it.
    StandInTab(QString id, bool with_area, gui::AppContext& c, QWidget* p)
        : WorkspaceTab(c, p), id_(std::move(id)) {
        auto* v = new QVBoxLayout(this);
        if (with_area) {
            area = new QPlainTextEdit(this);
            v->addWidget(area);
            set_source_area(area);
        }
    }
    QString tab_id() const override { return id_; }
    void empty_for_new_patient() override {}
    QString reset_failure_text() const override { return {}; }
    gui::ClearQuestion clear_question() const override { return {}; }
    void empty_tab() override {}

    QPlainTextEdit* area = nullptr;

  private:
    QString id_;
};

// Each entry is searched for letter by letter, so it must be spelled here as it is in the test
// input: one phone number has spaces, the other dashes. All are plain ASCII, so JSON escaping
// cannot hide one from a search in a raw request body.
const char* const PLANTED[] = {"Kowalski", "Nowak", "44051401458", "601 234 567", "501-222-333"};

// Builds an answer in two parts, the transcription and the record, split by a marker line. A
// caller that passes {} hands over a null Json, so the text after the marker is then the word null
// and not an empty object.
std::string answer_of(const std::string& transcription, const Json& record) {
    return transcription + "\n---JSON_DATA_START---\n" + record.dump();
}

QImage filled(int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img;
}

// Undoes the base64 and takes the dimensions through QImageReader::size(), without decoding the
// pixels. Bytes that are no image give an invalid QSize, so the comparison in the caller fails
// instead of passing by chance.
QSize decoded_size(const std::string& base64) {
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

// One complete program per instance: a temporary directory with a profile, a manual clock and the
// main window. Tests with a case table build a new one per case, so that gallery, session and
// panels start empty. Members are destroyed in reverse order, so w goes first, while the clock and
// the directory still exist; keep w declared last.
struct Window {
    QTemporaryDir dir;
    std::shared_ptr<gui::ManualScheduler> clock = std::make_shared<gui::ManualScheduler>();
    std::unique_ptr<app::AgentOrvoGUI> w;

    // ai_extra: more members of the profile's AI section (the image switches).
    explicit Window(bool with_key = true, const Json& ai_extra = Json::object()) {
        const config::AppPaths paths = config::AppPaths::under(dir.path() + "/Kelvora");
        // QFile does not create missing directories, so the profile folder has to exist before the
        // profile is opened for writing.
        QDir().mkpath(paths.profiles_dir);
        const QString profile = paths.profile_path("Lekarz");
        Json doc = Json::object();
        if (with_key)
            doc["ai_config"] = {{"active_ocr_provider", "gemini"},
                                {"active_report_provider", "gemini"},
                                {"gemini", {{"key", "g-key-12345"}}}};
        // Adds to the same section the key was written to, and a member of the same name would be
        // replaced. With no key and no extras the loop does not run and the profile has no
        // ai_config at all; with extras alone, operator[] creates the section.
        for (const auto& [key, value] : ai_extra.items()) doc["ai_config"][key] = value;
        QFile f(profile);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(doc.dump(4)));
        // Closing writes out the buffered bytes. f lives until the constructor ends, so without
        // this start() could read an empty or partial profile.
        f.close();

        // The program's own tabs, and one without a source area.
        app::MainWindowOptions o = test::window_options(paths, profile, clock);
        o.workspaces.push_back({"stand_in", " Bez pola ", "➡ Bez pola", "Bez pola",
                                [](gui::AppContext& c, QWidget* p) {
                                    // The tab is created with the parent it is given, so Qt's
                                    // parent ownership deletes it and nothing here keeps a
                                    // pointer.
                                    return new StandInTab("stand_in", false, c, p);
                                }});
        w = std::make_unique<app::AgentOrvoGUI>(std::move(o));
        // qFatal ends the process. A failed QVERIFY would only return from this constructor, and
        // the test would go on with a window that never started.
        if (!w->start()) qFatal("no start");
        clock->advance(500);  // the profile load builds the agent
    }

    app::AgentOrvoGUI& operator*() { return *w; }
    // Two ways in, easy to mix up: w->x reaches the main window, w.x reaches the helpers of this
    // struct. So w->show_tab() is the program's own call, while w.status() reads the label's text.
    app::AgentOrvoGUI* operator->() { return w.get(); }
    capture::GalleryModel& gallery() { return w->session().gallery(); }
    // Searches the live notebook order and returns null for an unknown id. The area helpers below
    // use the result without checking it, so the ids passed to them must belong to registered
    // tabs.
    gui::WorkspaceTab* tab(const QString& id) const {
        for (auto* t : w->tabs_in_notebook_order())
            if (t->tab_id() == id) return t;
        return nullptr;
    }
    // Null when the tab is missing or of another class, since qobject_cast passes a null pointer
    // through.
    workspaces::IpzTab* ipz() const { return qobject_cast<workspaces::IpzTab*>(tab("ipz")); }
    QString status() const { return w->status_bar()->text(); }
    QString log_text() const { return w->left_pane()->log_area_global->toPlainText(); }
    QString panel() const { return w->left_pane()->global_ocr_text->toPlainText(); }
    // Source area text of a tab, rich or plain.
    QString area_text(const QString& id) const {
        // The area is found by its source_area property and not by a member, so one helper serves
        // tabs of different classes. Rich editors are looked at before plain ones and the first
        // match wins. An empty result can mean an empty area or a tab that has none.
        gui::WorkspaceTab* t = tab(id);
        for (auto* r : t->findChildren<QTextEdit*>())
            if (r->property("source_area").toBool()) return r->toPlainText();
        for (auto* p : t->findChildren<QPlainTextEdit*>())
            if (p->property("source_area").toBool()) return p->toPlainText();
        return {};
    }
    // Unlike area_text() this does not stop at the first match: each marked editor of the tab gets
    // the text. In a tab without a marked editor nothing happens.
    void set_area_text(const QString& id, const QString& text) const {
        gui::WorkspaceTab* t = tab(id);
        for (auto* r : t->findChildren<QTextEdit*>())
            if (r->property("source_area").toBool()) r->setPlainText(text);
        for (auto* p : t->findChildren<QPlainTextEdit*>())
            if (p->property("source_area").toBool()) p->setPlainText(text);
    }
    void show_tab_and_fill_source(const QString& id, const QString& text) const {
        // QVERIFY returns from this helper only. After a failure the calling test runs on, with
        // the failure already recorded.
        QVERIFY(w->show_tab(id));
        set_area_text(id, text);
    }
    // Runs "🚀 OCR WYBRANE" and waits for the status line to leave "Analiza obrazów".
    bool run_and_wait() {
        // The status is emptied first because the line left by an earlier run would end the wait
        // at once, before the new run had done anything. True means that one of the three
        // conditions held, not that the run succeeded: a press that starts nothing also ends the
        // wait, as the runner is then idle. Callers therefore check the status or the requests
        // themselves.
        w->update_status("", "black");
        w->left_pane()->ocr_selected_button->click();
        return test::spin_until([&] {
            return status() == "OCR zakończony pomyślnie." || status().startsWith("Błąd") ||
                   !w->runner().is_running();
        });
    }
};

}  // namespace

// Qt Test calls the private slots in the order they are declared. One fake provider serves them
// all, so its script and its recorded requests are shared state: init() clears them before each
// test, but not between the cases of a loop inside one test.
class OcrRunTests : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeProvider> server;

    // Keeps only requests of the kind "generate", so that other traffic does not disturb the
    // counts. The result holds copies, which stay usable after the server's list is cleared.
    std::vector<testing::RecordedRequest> generate_requests() const {
        std::vector<testing::RecordedRequest> out;
        for (auto& r : server->requests())
            if (r.kind == "generate") out.push_back(r);
        return out;
    }

    // Installs a script with a single rule that matches by request kind, whatever the request
    // contains. The extra level of braces makes "responses" an array with one object in it. A
    // later call gives the next run a different answer, which the test with two runs relies on.
    void answer_with(const std::string& text) {
        server->set_script(
            Json{{"responses", {{{"match", {{"kind", "generate"}}}, {"text", text}}}}});
    }

  private slots:
    void initTestCase() {
        // The cast holds because QTEST_MAIN at the end creates a QApplication in a program that
        // uses Qt Widgets.
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        server = std::make_unique<testing::FakeProvider>();
        server->start();
        // The address is known only once the server has started, and both variables must be set
        // before the first Window builds its agent. They apply to the whole process, so all the
        // tests share them.
        setenv("KELVORA_GEMINI_BASE_URL", server->gemini_base_url().c_str(), 1);
        setenv("KELVORA_RETRY_BASE_MS", "1", 1);
        platform::set_shell(std::make_unique<platform::DummyShell>());
    }
    // Runs before each test function. The listener is removed as well, so that one set by an
    // earlier test cannot act on the requests of the next.
    void init() {
        server->set_script(Json::object());
        server->set_request_listener({});
        server->clear_requests();
    }
    void cleanupTestCase() {
        server.reset();
        platform::set_shell(nullptr);
    }

    // ---- what goes on the wire

    void two_screenshots_and_a_text_make_one_request() {
        Window w;
        answer_with(answer_of("Hb 13,5 g/dl", {{"wiek", 58}}));
        // The text is put between the images on purpose. It is second in the gallery but has to
        // become document number 1, because texts are numbered on their own. The images differ in
        // size, not just in colour, since size is what decoded_size() can tell apart.
        w.gallery().add(GalleryItem(filled(64, 48, Qt::red)));
        w.gallery().add(GalleryItem(QStringLiteral("Morfologia: Hb 13,5")));
        w.gallery().add(GalleryItem(filled(32, 80, Qt::blue)));
        w.ipz()->kbz_text_area()->setPlainText("  pali od 20 lat  ");
        QVERIFY(w.run_and_wait());
        QCOMPARE(w.status(), QString("OCR zakończony pomyślnie."));

        const auto requests = generate_requests();
        QCOMPARE(requests.size(), size_t(1));
        const Json parts = requests[0].json()["contents"][0]["parts"];
        // Three parts for three items, but not one each: the first part is the prompt, which holds
        // the text item, and the other two are the images.
        QCOMPARE(parts.size(), size_t(3));
        const std::string prompt = parts[0]["text"].get<std::string>();
        // The interview notes trimmed, a line break, then the documents under their numbers.
        QVERIFY2(prompt.find("--- KONTEKST ---\npali od 20 lat\n\n\n--- ZAŁĄCZONE DOKUMENTY "
                             "TEKSTOWE ---\n\n[DOKUMENT NR 1]\nMorfologia: Hb 13,5\n") !=
                     std::string::npos,
                 prompt.c_str());
        // The images in gallery order.
        QCOMPARE(decoded_size(parts[1]["inlineData"]["data"].get<std::string>()), QSize(64, 48));
        QCOMPARE(decoded_size(parts[2]["inlineData"]["data"].get<std::string>()), QSize(32, 80));
        QVERIFY(w.log_text().contains("[INFO] Wysyłam: 2 obrazów i 1 dokumentów tekstowych."));
        QVERIFY(w.log_text().contains("[PROCES] Wysyłanie obrazów do analizy..."));
    }

    void nothing_selected_asks_first() {
        struct Case {
            const char* name;
            int items;  // in the gallery, all deselected
            bool answer;
            int images_sent, texts_sent;  // -1: no request
            const char* dialog_title;
        };
        const Case cases[] = {
            {"yes sends everything", 3, true, 2, 1, "Brak zaznaczenia"},
            {"no sends nothing", 3, false, -1, -1, "Brak zaznaczenia"},
            {"empty gallery", 0, true, -1, -1, "Pusto"},
        };
        for (const Case& c : cases) {
            Window w;
            // init() does not run between cases, so the list is emptied here; otherwise the count
            // of one below would include the request of an earlier case.
            server->clear_requests();
            answer_with(answer_of("tekst", {}));
            if (c.items > 0) {
                w.gallery().add(GalleryItem(filled(10, 10, Qt::red)));
                w.gallery().add(GalleryItem(QStringLiteral("notatka")));
                w.gallery().add(GalleryItem(filled(12, 12, Qt::green)));
                // Items take part in a run as soon as they are added, as the test above shows, so
                // the state with nothing selected has to be made by hand.
                w.gallery().set_all_selected(false);
            }
            // The responder and its answer must be in place before the press, because the dialog
            // is dealt with inside click(): it is already recorded on the line after it.
            ui::ScriptedResponder dialogs;
            if (c.answer)
                dialogs.yes();
            else
                dialogs.no();
            w->left_pane()->ocr_selected_button->click();
            QVERIFY2(dialogs.last(), c.name);
            QCOMPARE(dialogs.last()->title, QString(c.dialog_title));
            if (c.items > 0) {
                QCOMPARE(dialogs.last()->kind, ui::DialogKind::AskYesNo);
                QCOMPARE(dialogs.last()->text,
                         QString("Czy przetworzyć WSZYSTKIE elementy z galerii?"));
            } else {
                QCOMPARE(dialogs.last()->kind, ui::DialogKind::Info);
                QCOMPARE(dialogs.last()->text, QString("Galeria jest pusta."));
            }
            // A refused run is checked straight after the click, with no waiting. Were a run
            // started by mistake, it would still be seen as running here, and the log would have
            // its line about sending.
            if (c.images_sent < 0) {
                QVERIFY2(!w->runner().is_running(), c.name);
                QVERIFY2(!w.log_text().contains("Wysyłam:"), c.name);
                continue;
            }
            QVERIFY(test::spin_until([&] { return !w->runner().is_running(); }));
            const auto requests = generate_requests();
            QCOMPARE(requests.size(), size_t(1));
            const Json parts = requests[0].json()["contents"][0]["parts"];
            // The prompt counts as one part, so accepting the question with two images and a note
            // in the gallery gives 1 + 2 = 3.
            QCOMPARE(int(parts.size()), 1 + c.images_sent);
            QVERIFY(parts[0]["text"].get<std::string>().find("[DOKUMENT NR 1]\nnotatka") !=
                    std::string::npos);
        }
    }

    void only_texts_send_no_image() {
        Window w;
        answer_with(answer_of("tekst", {}));
        w.gallery().add(GalleryItem(QStringLiteral("pierwszy")));
        w.gallery().add(GalleryItem(QStringLiteral("drugi")));
        QVERIFY(w.run_and_wait());
        const auto requests = generate_requests();
        QCOMPARE(requests.size(), size_t(1));
        const Json parts = requests[0].json()["contents"][0]["parts"];
        QCOMPARE(parts.size(), size_t(1));
        // Each document block starts and ends with a line break, which makes the blank line
        // between the two. The numbers follow gallery order.
        QVERIFY(parts[0]["text"].get<std::string>().find(
                    "\n[DOKUMENT NR 1]\npierwszy\n\n[DOKUMENT NR 2]\ndrugi\n") !=
                std::string::npos);
    }

    // ---- what the finished run leaves

    void the_result_is_stored_shown_and_pasted_into_the_open_tab() {
        struct Case {
            const char* shown;
            const char* before;  // the tab's source area before the run
            const char* after;
            const char* log;  // expected log line, empty: none about pasting
        };
        // The expected texts show the rule for joining. An empty area gets just the transcription,
        // and an area with text gets a blank line in between: "stary opis", two line breaks, "Hb
        // 13,5". An area holding only blanks counts as empty for the separator, but its blanks are
        // kept, so "  \n" becomes "  \nHb 13,5". The IPZ tab gets no paste, only a log line.
        const Case cases[] = {
            {"physio", "", "Hb 13,5", "[SUKCES] ✅ Dane wklejone do: Fizjoterapia"},
            {"physio", "stary opis", "stary opis\n\nHb 13,5",
             "[SUKCES] ✅ Dane wklejone do: Fizjoterapia"},
            {"passport", "  \n", "  \nHb 13,5", "[SUKCES] ✅ Dane wklejone do: Historia"},
            {"ocr", "notatki", "notatki\n\nHb 13,5", "[SUKCES] ✅ Dane wklejone do: Wizyta"},
            {"diagnoses", "", "Hb 13,5", "[SUKCES] ✅ Dane wklejone do: Leki/Rozpoznania"},
            {"education", "", "Hb 13,5", "[SUKCES] ✅ Dane wklejone do: Edukacja"},
            {"ipz", "", "", "[INFO] ℹ️ IPZ: Tekst trafił do Globalnego Logu."},
        };
        for (const Case& c : cases) {
            Window w;
            answer_with(answer_of("Hb 13,5", {{"wiek", 61}, {"plec", "Mężczyzna"}}));
            w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
            QVERIFY(w->show_tab(c.shown));
            // The IPZ tab is left out here and in the comparison after the run; its case rests on
            // the log line and on the other tabs staying untouched.
            if (QString(c.shown) != "ipz") w.set_area_text(c.shown, c.before);
            QVERIFY(!w->left_pane()->last_ocr_button->isEnabled());
            QVERIFY(w.run_and_wait());
            QCOMPARE(w.status(), QString("OCR zakończony pomyślnie."));
            if (QString(c.shown) != "ipz") QCOMPARE(w.area_text(c.shown), QString(c.after));
            QVERIFY2(w.log_text().contains(c.log), c.shown);
            // Only the open tab gets the text.
            for (const char* other : {"physio", "passport", "ocr", "diagnoses", "education"})
                if (QString(other) != c.shown) QVERIFY(!w.area_text(other).contains("Hb 13,5"));
            // The store, the verification panel, the panel block and the recall button.
            QCOMPARE(w->session().last_ocr().raw_text, QString("Hb 13,5"));
            // The stored text ends before the marker line: neither the marker nor the JSON may be
            // part of it.
            QCOMPARE(w->session().last_ocr_result(), QString("Hb 13,5"));
            QVERIFY(w->session().last_ocr().data == Json({{"wiek", 61}, {"plec", "Mężczyzna"}}));
            // The record holds the number 61 and the field shows it as plain text. Nothing was
            // typed or routed here, so the run itself must have filled the panel.
            QCOMPARE(w.ipz()->verify_field("wiek")->text(), QString("61"));
            // The whole panel can be compared, time included, because the clock moves only when
            // the test advances it. A block is a header line, the text and an empty line.
            QCOMPARE(w.panel(), QString("========== SKAN 08:00:00 ==========\nHb 13,5\n\n"));
            QVERIFY(w->left_pane()->global_ocr_text->isReadOnly());
            QVERIFY(w->left_pane()->last_ocr_button->isEnabled());
        }
    }

    void each_run_adds_a_block_and_the_gallery_reset_empties_the_panel() {
        Window w;
        answer_with(answer_of("pierwszy", {}));
        w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
        QVERIFY(w.run_and_wait());
        // Moves the clock by 61 s, so the seconds carry over into the minutes: 08:00:00 becomes
        // 08:01:01. The two headers then differ, which shows that each run takes its own time.
        w.clock->advance(61000);
        answer_with(answer_of("drugi", {{"wiek", 40}}));
        QVERIFY(w.run_and_wait());
        QCOMPARE(w.panel(), QString("========== SKAN 08:00:00 ==========\npierwszy\n\n"
                                    "========== SKAN 08:01:01 ==========\ndrugi\n\n"));
        // The reset goes further than the images: it also clears the panel and disables the recall
        // button.
        w->left_pane()->remove_images_button->click();
        QCOMPARE(w.panel(), QString());
        QVERIFY(!w->left_pane()->last_ocr_button->isEnabled());
        QVERIFY(w->left_pane()->global_ocr_text->isReadOnly());
        // The record stays for the IPZ tab.
        QVERIFY(w->session().last_ocr().data == Json({{"wiek", 40}}));
        // The reset emptied the gallery, so a run needs a new item. A finished run must make
        // recall available again.
        w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
        QVERIFY(w.run_and_wait());
        QVERIFY(w->left_pane()->last_ocr_button->isEnabled());
    }

    // ---- personal data

    void planted_personal_data_never_reach_the_request_nor_the_panel() {
        Window w;
        // Personal data comes in from three sides: from the provider's answer, in the text and in
        // the record, from a text item in the gallery, and from the interview notes. The first
        // must not be stored or shown, the other two must not be sent.
        const std::string transcription =
            "Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567. Hb 9,1 g/dl.";
        answer_with(answer_of(transcription, {{"imie_nazwisko", "Jan Kowalski"},
                                              {"pesel", "44051401458"},
                                              {"uwagi", "tel. 601 234 567"},
                                              {"wiek", 70}}));
        w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
        // An item that did not pass the capture's scrubber (edited by hand, say).
        w.gallery().add(GalleryItem(
            QStringLiteral("Skierowanie: Jan Kowalski, PESEL 44051401458, tel. 601 234 567")));
        w.ipz()->kbz_text_area()->setPlainText("Córka: Anna Nowak, tel. 501-222-333.");
        // With this tab open the run also pastes its text there, so the pasted copy can be
        // searched too.
        QVERIFY(w->show_tab("physio"));
        QVERIFY(w.run_and_wait());
        QCOMPARE(w.status(), QString("OCR zakończony pomyślnie."));
        const auto requests = generate_requests();
        QCOMPARE(requests.size(), size_t(1));
        // Shows that the document did go out. If the item had been dropped altogether, the
        // searches below would find nothing and prove nothing.
        QVERIFY(requests[0].body.find("[DOKUMENT NR 1]") != std::string::npos);
        const std::string stored = w->session().last_ocr().data.dump();
        for (const char* leak : PLANTED) {
            QVERIFY2(requests[0].body.find(leak) == std::string::npos, leak);
            QVERIFY2(!w.panel().contains(leak), leak);
            QVERIFY2(!w.area_text("physio").contains(leak), leak);
            QVERIFY2(!w->session().last_ocr().raw_text.contains(leak), leak);
            QVERIFY2(stored.find(leak) == std::string::npos, leak);
        }
        // The medical value has to survive the removal; an answer emptied as a whole would pass
        // the loop above as well.
        QVERIFY(w.panel().contains("Hb 9,1 g/dl."));
    }

    void images_leave_covered_and_text_only_sends_none() {
        // A records-program line drawn in whatever font is installed.
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the letters equally large at any screen resolution, so the text
        // recognition has the same amount of detail to work on.
        font.setPixelSize(16);
        const QString line =
            QStringLiteral("Pacjent: Jan Kowalski   PESEL: 44051401458   Glukoza 98");
        // The width follows the installed font: the text plus 40 pixels leaves 20 on each side, as
        // drawing starts at x = 20. A fixed width could cut off the end of the line with a wider
        // font, and with it the word looked for later.
        QImage screenshot(QFontMetrics(font).horizontalAdvance(line) + 40, 50,
                          QImage::Format_RGB32);
        screenshot.fill(Qt::white);
        {
            // The painter lives in its own block, so drawing has ended before the image is copied
            // into the gallery.
            QPainter painter(&screenshot);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(20, 32, line);
        }
        struct Case {
            const char* name;
            Json ai_extra;
            bool image_sent;
        };
        const std::vector<Case> cases = {
            {"covering by default", Json::object(), true},
            {"text only", Json{{"send_only_local_ocr_text", true}}, false},
        };
        for (const Case& c : cases) {
            // Clears what the previous case sent, so that the single request examined below
            // belongs to this one.
            server->clear_requests();
            Window w(true, c.ai_extra);
            answer_with(answer_of("Glukoza 98 mg/dl", {{"wiek", 41}}));
            w.gallery().add(GalleryItem(screenshot));
            // Pressed while the gallery's covering is still being found: the run waits for it.
            QVERIFY(!w.gallery().covering(0));
            QVERIFY2(w.run_and_wait(), c.name);
            // The tile then shows the mark.
            QVERIFY(test::spin_until([&] { return w.gallery().covering(0) != nullptr; }));
            QLabel* shield = w->left_pane()->gallery->shield_label(0);
            QVERIFY(shield && !shield->isHidden());
            QVERIFY2(shield->text().startsWith(QStringLiteral("🛡 ")),
                     qPrintable(shield->text()));
            const auto requests = generate_requests();
            QCOMPARE(requests.size(), size_t(1));
            // Every image of the request decoded and read: no planted identifier.
            const Json body = requests[0].json();
            const auto [sent_text, sent_images] = testing::sent_parts(body);
            std::string read;
            const int images = static_cast<int>(sent_images.size());
            for (const QImage& image : sent_images) {
                // The size has to be unchanged: identifiers are painted over in place, and the
                // image is neither cropped nor scaled.
                QCOMPARE(image.size(), screenshot.size());
                // The image is read back from the request itself, after JPEG encoding, so this
                // judges what the provider would see. In the text-only case there is no image and
                // read stays empty.
                read += redaction::plain_text(redaction::recognise(image, {}).words);
            }
            QVERIFY2(images == (c.image_sent ? 1 : 0), c.name);
            // The harmless word is looked for in image and text together, since the first case can
            // carry it in the picture while the second can carry it only as text. An image that
            // cannot be read at all would otherwise pass the search for leaks.
            QVERIFY2((read + sent_text).find("Glukoza") != std::string::npos, c.name);
            // Only these two of the planted values are drawn in the screenshot, so only they are
            // searched for.
            for (const char* leak : {"Kowalski", "44051401458"}) {
                QVERIFY2(read.find(leak) == std::string::npos, leak);
                QVERIFY2(sent_text.find(leak) == std::string::npos, leak);
            }
        }
    }

    // ---- bad input and races

    // An answer without data is a transcription like any other: it is shown and its empty record
    // goes into the verification panel.
    void answers_without_data_are_transcriptions() {
        struct Case {
            const char* name;
            Json rule;
            const char* panel_contains;
        };
        // The first answer has no marker at all, the second has one but its JSON breaks off before
        // the closing brace. Both have to end as a successful run with an empty record.
        const Case cases[] = {
            {"not JSON",
             {{"text", "Sama transkrypcja bez danych"}},
             "Sama transkrypcja bez danych"},
            {"broken JSON", {{"text", "Tekst\n---JSON_DATA_START---\n{\"wiek\": 5"}}, "Tekst"},
        };
        for (const Case& c : cases) {
            Window w;
            // The table is const, so the rule is copied before the match condition is added to it.
            Json rule = c.rule;
            rule["match"] = {{"kind", "generate"}};
            server->set_script(Json{{"responses", {rule}}});
            // A value to be overwritten: the field must be empty after the run. Had the empty
            // record been skipped, 99 would still stand there. After a failed run, in the next
            // test, the opposite is required.
            w.ipz()->verify_field("wiek")->setText("99");
            w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
            ui::ScriptedResponder dialogs;
            QVERIFY(w.run_and_wait());
            QCOMPARE(w.status(), QString("OCR zakończony pomyślnie."));
            QVERIFY2(w.panel().contains(c.panel_contains), c.name);
            // empty() is true for a null Json as well as for an object without members, so either
            // form of an empty record is accepted.
            QVERIFY(w->session().last_ocr().data.empty());
            QCOMPARE(w.ipz()->verify_field("wiek")->text(), QString());
            QVERIFY2(dialogs.shown.empty(), c.name);
        }
    }

    // A run that failed is no result: what the nurse typed into the verification panel, the last
    // result and the open tab stay as they were; the status line says so in red, and the error
    // stays in the OCR panel and the log.
    void a_failed_run_leaves_the_typed_values() {
        struct Case {
            const char* name;
            Json rule;
        };
        // The two failures are noticed at different points. The first is an HTTP error and the
        // rule matches each attempt, so trying again does not help. The second arrives with status
        // 200, so only its body shows that it is no answer.
        const Case cases[] = {
            {"provider error every time", {{"status", 500}, {"error", "awaria"}}},
            {"HTML page instead of an answer",
             {{"status", 200},
              {"body", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
              {"content_type", "text/html"}}},
        };
        for (const Case& c : cases) {
            Window w;
            Json rule = c.rule;
            rule["match"] = {{"kind", "generate"}};
            server->set_script(Json{{"responses", {rule}}});
            // The earlier result is put into the session directly, without a run. It holds 61
            // while the field gets 99, so the possible mistakes can be told apart: 61 would mean a
            // refill from the old record, an empty field a record wiped by the failure. Only 99
            // means it was left alone.
            w->session().set_last_ocr({"poprzedni skan", Json{{"wiek", 61}}});
            w.ipz()->verify_field("wiek")->setText("99");
            w.show_tab_and_fill_source("passport", "notatka pielęgniarki");
            w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
            ui::ScriptedResponder dialogs;
            QVERIFY(w.run_and_wait());
            QVERIFY2(w.status().startsWith("Błąd OCR"), qPrintable(w.status()));
            QVERIFY2(w->status_bar()->styleSheet().contains("red"), c.name);
            QCOMPARE(w.ipz()->verify_field("wiek")->text(), QString("99"));
            QCOMPARE(w->session().last_ocr().raw_text, QString("poprzedni skan"));
            QVERIFY(w->session().last_ocr().data == Json({{"wiek", 61}}));
            QCOMPARE(w.area_text("passport"), QString("notatka pielęgniarki"));
            QVERIFY2(w.panel().contains("[BŁĄD KRYTYCZNY OCR]:"), c.name);
            QVERIFY2(w.log_text().contains("[BŁĄD KRYTYCZNY OCR]:"), c.name);
            QVERIFY2(dialogs.shown.empty(), c.name);
        }
    }

    void gallery_changes_during_a_run_do_not_touch_what_is_sent() {
        Window w;
        answer_with(answer_of("wynik", {}));
        w.gallery().add(GalleryItem(filled(64, 48, Qt::red)));
        w.gallery().add(GalleryItem(filled(32, 80, Qt::blue)));
        w->left_pane()->ocr_selected_button->click();
        // While the worker encodes and sends: the items go, one comes back replaced, then all
        // are removed. The completion cannot arrive before the event loop runs again.
        QVERIFY(w.gallery().remove(0));
        // After the removal the blue image has moved up to index 0, and that one is replaced by a
        // text. The request must still hold both images, 64x48 and 32x80, so the run works from
        // what it took at the press and not from the live gallery.
        QVERIFY(w.gallery().replace(0, GalleryItem(QStringLiteral("inny"))));
        // The reset also empties the OCR panel, yet the answer that comes later is still written
        // there: clearing the gallery does not cancel the run.
        w->left_pane()->remove_images_button->click();
        QVERIFY(test::spin_until([&] { return w.status() == "OCR zakończony pomyślnie."; }));
        const Json parts = generate_requests().at(0).json()["contents"][0]["parts"];
        QCOMPARE(parts.size(), size_t(3));
        QCOMPARE(decoded_size(parts[1]["inlineData"]["data"].get<std::string>()), QSize(64, 48));
        QCOMPARE(decoded_size(parts[2]["inlineData"]["data"].get<std::string>()), QSize(32, 80));
        QVERIFY(w.panel().contains("wynik"));
    }

    // Two quick presses of "🚀 OCR WYBRANE" send one paid request: while it runs the button shows
    // "⏳" and another press only says why; afterwards the button is free again.
    void a_second_press_while_the_run_is_on_sends_nothing() {
        Window w;
        // Held requests keep the run open for as long as the test needs, so the presses fall
        // within it regardless of how fast the machine is.
        test::HeldRequests held(*server);
        answer_with(answer_of("odpowiedź jeden", {{"wiek", 11}}));
        w.gallery().add(GalleryItem(QStringLiteral("znacznik1")));
        QPushButton* run = w->left_pane()->ocr_selected_button;
        const QString caption = run->text();

        run->click();
        // This press comes before the event loop has run again and the third one after the request
        // has reached the server, so both an early and a late repeat are covered.
        run->click();
        QVERIFY(test::spin_until([&] { return held.arrived() == 1; }));
        run->click();
        QCOMPARE(w->runner().tasks_in_flight(), 1);
        QVERIFY(run->text().startsWith("⏳"));
        QCOMPARE(w.status(), QString::fromUtf8(gui::STILL_RUNNING_TEXT));
        held.let_go();
        QVERIFY(test::spin_until([&] { return w.status() == "OCR zakończony pomyślnie."; }));
        // Counted after the run has finished, when a request from one of the extra presses would
        // have had its chance to show.
        QCOMPARE(generate_requests().size(), size_t(1));
        QCOMPARE(run->text(), caption);
        QCOMPARE(w->session().last_ocr().raw_text, QString("odpowiedź jeden"));
        QCOMPARE(w.ipz()->verify_field("wiek")->text(), QString("11"));

        // One more press on the same window: the earlier request stays in the list, so a run that
        // really starts makes the count two.
        QVERIFY(w.run_and_wait());
        QCOMPARE(generate_requests().size(), size_t(2));
    }

    // An answer arriving after a logout belongs to the previous user's patient: it fills
    // nothing of the next user's window, and the log says it was dropped.
    void an_answer_after_a_logout_is_dropped() {
        Window w;
        test::HeldRequests held(*server);
        answer_with(answer_of("wynik poprzedniego", {{"wiek", 71}}));
        w.gallery().add(GalleryItem(QStringLiteral("dokument")));
        QPushButton* run = w->left_pane()->ocr_selected_button;
        const QString caption = run->text();
        run->click();
        // The logout has to fall between sending and answering, so the test first waits until the
        // request is at the server.
        QVERIFY(test::spin_until([&] { return held.arrived() == 1; }));

        ui::ScriptedResponder dialogs;
        w->perform_logout();  // the same profile is chosen again
        // The button is free again right after the logout, while the old answer is still held
        // back.
        QCOMPARE(run->text(), caption);
        held.let_go();
        // No success line can be waited for here, because the answer is to be thrown away. The
        // task count falls to zero even so, and the events processed next deliver anything still
        // queued before the checks that nothing was filled in.
        QVERIFY(test::spin_until([&] { return w->runner().tasks_in_flight() == 0; }));
        QCoreApplication::processEvents();
        QVERIFY(!w.panel().contains("wynik poprzedniego"));
        QVERIFY(w->session().last_ocr().raw_text.isEmpty());
        QVERIFY(w.ipz()->verify_field("wiek")->text().isEmpty());
        QVERIFY(w.log_text().contains("Odrzucono spóźnioną odpowiedź AI (🚀 OCR WYBRANE)"));
    }

    void without_a_key_nothing_starts() {
        Window w(false);
        w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
        ui::ScriptedResponder dialogs;
        w->left_pane()->ocr_selected_button->click();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->text,
                 QString("Brak klucza API! Wejdź w Ustawienia AI (⚙️) i wpisz klucz."));
        QVERIFY(!w->runner().is_running());
        // Counts requests of all kinds, not just the "generate" ones, so nothing at all may have
        // left the program.
        QCOMPARE(server->request_count(), size_t(0));
    }

    // ---- the routing window

    void recall_without_a_result_warns() {
        Window w;
        ui::ScriptedResponder dialogs;
        // Called directly because the recall button is disabled until there is a result, and
        // click() does nothing on a disabled button.
        w->ocr_run().open_last_popup();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->kind, ui::DialogKind::Warn);
        QCOMPARE(dialogs.last()->title, QString("Brak danych"));
        QCOMPARE(dialogs.last()->text, QString("Brak wyników w pamięci."));
        QVERIFY(w->findChildren<capture::OCRRoutingPopup*>().isEmpty());
    }

    void routing_window_lists_the_record_and_one_button_per_tab() {
        Window w;
        // Seven members go in and four rows are expected. A null, an empty string and the word
        // "null" are left out, while false is a value and appears as "False". Names lose their
        // underscores and turn to capitals, and 94.0 keeps its decimal. The rows follow the order
        // written here, not the alphabet.
        const Json record = {
            {"wiek", 58},    {"palenie_wywiad_nlp", false}, {"ldl", nullptr},   {"uwagi", ""},
            {"hdl", "null"}, {"obwod_pasa", 94.0},          {"tc", "230 mg/dl"}};
        answer_with(answer_of("Cały tekst\nLinia druga", record));
        w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
        QVERIFY(w.run_and_wait());
        // Dragging a tab changes the buttons' order.
        QTabBar* bar = w->notebook()->tabBar();
        // Moves the tab through the tab bar, as the mouse would. The first caption is checked
        // further down, so the window must read the order when it opens.
        bar->moveTab(w->notebook()->indexOf(w.tab("physio")), 0);

        w->left_pane()->last_ocr_button->click();
        auto popups = w->findChildren<capture::OCRRoutingPopup*>();
        QCOMPARE(popups.size(), qsizetype(1));
        capture::OCRRoutingPopup* p = popups[0];
        QCOMPARE(p->windowTitle(), QString("Centrum Danych OCR - Rozdzielnia"));
        QCOMPARE(p->size(), QSize(1200, 1000));
        QVERIFY(p->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!p->isModal());
        QCOMPARE(p->notebook()->tabText(0), QString(" 📝 Tekst Źródłowy (Selekcja) "));
        QCOMPARE(p->notebook()->tabText(1), QString(" 📊 Dane Liczbowe (JSON) "));
        QCOMPARE(p->text_area()->toPlainText(), QString("Cały tekst\nLinia druga"));

        QStringList rows;
        for (int i = 0; i < p->table()->topLevelItemCount(); ++i)
            rows << p->table()->topLevelItem(i)->text(0) + "=" +
                        p->table()->topLevelItem(i)->text(1);
        QCOMPARE(rows, QStringList({"WIEK=58", "PALENIE WYWIAD NLP=False", "OBWOD PASA=94.0",
                                    "TC=230 mg/dl"}));
        QCOMPARE(p->table()->headerItem()->text(0), QString("Parametr"));
        QCOMPARE(p->table()->headerItem()->text(1), QString("Wartość"));

        QStringList captions, variants;
        for (QPushButton* b : p->buttons()) {
            captions << b->text();
            variants << b->property("variant").toString();
        }
        // The expected captions come from the live notebook and the registrations, so a new tab
        // needs no change here. The tab without a source area is among them, and the cancel button
        // comes last.
        QStringList expected;
        for (auto* t : w->tabs_in_notebook_order())
            expected << w->registration(t->tab_id())->routing_caption;
        expected << "Anuluj";
        QCOMPARE(captions, expected);
        QCOMPARE(captions.front(), QString("➡ Fizjoterapia"));
        const qsizetype ipz_at = captions.indexOf("⭐ Wypełnij IPZ");
        QVERIFY(ipz_at >= 0);
        // The last button, which cancels, is left out. The first serves as the pattern the others
        // must match, and this works only because the move above put a tab other than IPZ in
        // front.
        for (qsizetype i = 0; i + 1 < variants.size(); ++i)
            QCOMPARE(variants[i], i == ipz_at ? variants[ipz_at] : variants[0]);
        QVERIFY(variants[ipz_at] != variants[0]);

        p->buttons().back()->click();  // "Anuluj"
        // The window is not only hidden but deleted, and that needs the event loop; hence a wait
        // and not a direct check.
        QVERIFY(test::spin_until(
            [&] { return w->findChildren<capture::OCRRoutingPopup*>().isEmpty(); }));
    }

    void routing_buttons_send_the_selection_or_the_whole_document() {
        struct Case {
            const char* name;
            const char* target;    // routing caption
            int sel_from, sel_to;  // selection in the text area (equal: none)
            bool edit_first;       // edits in the area are not sent as the whole document
            const char* appended;
        };
        // In "Alfa beta\nGamma" positions 5 to 15 cover "beta\nGamma", and 4 to 5 just the space
        // between the first two words. A selection of blanks counts as none, so the whole document
        // is sent. QTextCursor::selectedText() would give U+2029 for the line break, so the
        // fragment case also checks that a plain one arrives.
        const Case cases[] = {
            {"whole", "➡ Fizjoterapia", 0, 0, false, "\n--- CAŁY DOKUMENT ---\nAlfa beta\nGamma\n"},
            {"fragment", "➡ Historia Choroby", 5, 15, false, "\n--- FRAGMENT ---\nbeta\nGamma\n"},
            {"blanks only", "➡ Szybki OCR", 4, 5, false,
             "\n--- CAŁY DOKUMENT ---\nAlfa beta\nGamma\n"},
            {"edited", "➡ Rozpoznania i Leki", 0, 0, true,
             "\n--- CAŁY DOKUMENT ---\nAlfa beta\nGamma\n"},
        };
        for (const Case& c : cases) {
            Window w;
            answer_with(answer_of("Alfa beta\nGamma  ", {}));  // the transcription is trimmed
            w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
            // With the IPZ tab open the run pastes nowhere, and the later change of tab is sure to
            // come from the routing button, as no case routes to IPZ.
            QVERIFY(w->show_tab("ipz"));
            QVERIFY(w.run_and_wait());
            w->left_pane()->last_ocr_button->click();
            auto* p = w->findChild<capture::OCRRoutingPopup*>();
            QVERIFY(p);
            if (c.edit_first) p->text_area()->setPlainText("zmienione");
            // textCursor() returns a copy, so the selection takes effect only when the cursor is
            // set back. Replacing the text resets the cursor, which is why the edit comes before
            // this.
            QTextCursor cursor = p->text_area()->textCursor();
            cursor.setPosition(c.sel_from);
            cursor.setPosition(c.sel_to, QTextCursor::KeepAnchor);
            p->text_area()->setTextCursor(cursor);
            // The cases name captions, so the id is looked up through the registrations. A caption
            // that matches no tab would leave the id empty, and the helper below needs an existing
            // tab.
            QString id;
            for (auto* t : w->tabs_in_notebook_order())
                if (w->registration(t->tab_id())->routing_caption == c.target) id = t->tab_id();
            // Set after the run and just before the press, so that what is added can only come
            // from the button.
            w.set_area_text(id, "było");
            QPushButton* b = nullptr;
            for (QPushButton* x : p->buttons())
                if (x->text() == c.target) b = x;
            QVERIFY2(b, c.name);
            b->click();
            QCOMPARE(w.area_text(id), QString("było") + c.appended);
            QCOMPARE(w->current_tab_id(), id);
            QVERIFY2(test::spin_until(
                         [&] { return w->findChildren<capture::OCRRoutingPopup*>().isEmpty(); }),
                     c.name);
        }
    }

    void routing_the_record_fills_the_ipz_tab_and_a_missing_area_is_an_error() {
        Window w;
        answer_with(answer_of("tekst", {{"wiek", 47}}));
        w.gallery().add(GalleryItem(filled(20, 20, Qt::red)));
        QVERIFY(w.run_and_wait());
        // Replaces the 47 the run has filled in, so that finding 47 again proves the button did
        // it.
        w.ipz()->verify_field("wiek")->setText("1");
        QVERIFY(w->show_tab("physio"));

        // Two windows may be open at once.
        w->left_pane()->last_ocr_button->click();
        w->left_pane()->last_ocr_button->click();
        auto popups = w->findChildren<capture::OCRRoutingPopup*>();
        QCOMPARE(popups.size(), qsizetype(2));
        auto button_of = [](capture::OCRRoutingPopup* p, const QString& caption) {
            for (QPushButton* b : p->buttons())
                if (b->text() == caption) return b;
            // The cast gives both return statements the same type; a bare nullptr would keep the
            // compiler from deducing the lambda's return type.
            return static_cast<QPushButton*>(nullptr);
        };
        {
            ui::ScriptedResponder dialogs;
            button_of(popups[0], "➡ Bez pola")->click();
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->kind, ui::DialogKind::Error);
            QCOMPARE(dialogs.last()->title, QString("Błąd"));
            QCOMPARE(dialogs.last()->text,
                     QString("Docelowe pole nie jest dostępne (zakładka nieaktywna?)."));
            // After the error the window stays open, so another target can still be chosen.
            QVERIFY(popups[0]->isVisible());
        }
        button_of(popups[1], "⭐ Wypełnij IPZ")->click();
        QCOMPARE(w.ipz()->verify_field("wiek")->text(), QString("47"));
        QCOMPARE(w->current_tab_id(), QString("ipz"));
        // The second window closes on success while the first stays: each acts for itself.
        // Visibility is checked because it changes within the click, whereas the deletion needs
        // the event loop.
        QVERIFY(!popups[1]->isVisible());
        QVERIFY(popups[0]->isVisible());
        popups[0]->close();
    }

    // ---- mini mode from the left pane

    void mini_mode_counts_the_gallery_and_gives_the_window_back() {
        Window w;
        // The window must really be visible at the start, or the later check that mini mode hides
        // it would pass without proving anything.
        w->show();
        for (int i = 0; i < 3; ++i) w.gallery().add(GalleryItem(filled(10, 10, Qt::red)));
        w->left_pane()->mini_mode_button->click();
        w->left_pane()->mini_mode_button->click();  // a second press opens nothing more
        QCOMPARE(w->findChildren<capture::AgentOrvoMiniGUI*>().size(), qsizetype(1));
        capture::AgentOrvoMiniGUI* mini = w->mini_mode().mini_window();
        QVERIFY(mini && mini->isVisible());
        QVERIFY(w->mini_mode().mini_mode_active());
        QVERIFY(!w->isVisible());
        QVERIFY(w.log_text().contains("[INFO] Tryb Mini uruchomiony."));
        QCOMPARE(mini->count_badge->text(), QString("3"));
        // The badge has to follow changes of the gallery by itself: there is no refresh call
        // between adding the item and reading the number.
        w.gallery().add(GalleryItem(QStringLiteral("tekst")));
        QCOMPARE(mini->count_badge->text(), QString("4"));
        w->session().reset_collection();
        QCOMPARE(mini->count_badge->text(), QString("0"));

        w->mini_mode().close_mini_mode_safely();  // Alt+X
        QVERIFY(!w->mini_mode().mini_mode_active());
        QVERIFY(w->isVisible());
        QVERIFY(test::spin_until([&] { return w->mini_mode().mini_window() == nullptr; }));
        // A deferred delete is carried out only when its event is delivered. Sending these events
        // now makes sure that the search on the next line does not find an object that is merely
        // waiting to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w->findChildren<capture::AgentOrvoMiniGUI*>().isEmpty());
        w->mini_mode().close_mini_mode_safely();  // with mini mode off: nothing
        QVERIFY(w->isVisible());
        QVERIFY(w->findChildren<capture::AgentOrvoMiniGUI*>().isEmpty());
    }

    // ---- screenshots for review (Xvfb)

    void screenshots() {
        const QString out = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
        if (out.isEmpty()) QSKIP("KELVORA_SCREENSHOT_DIR not set");
        QDir().mkpath(out);
        Window w;
        w->show();
        answer_with(
            answer_of("WYNIKI BADAŃ LABORATORYJNYCH\nMorfologia: Hb 13,5 g/dl, WBC 6,2 tys/µl\n"
                      "Lipidogram: TC 230 mg/dl, HDL 48 mg/dl, LDL 150 mg/dl, TG 180 mg/dl\n"
                      "Glukoza na czczo 110 mg/dl (H)\nRR 145/90 mmHg, tętno 84/min",
                      {{"wiek", 58},
                       {"plec", "Kobieta"},
                       {"sbp", 145},
                       {"dbp", 90},
                       {"tc", 230},
                       {"hdl", 48},
                       {"ldl", 150},
                       {"glukoza", 110},
                       {"cukrzyca", false},
                       {"rozpoznania_icd10", "I10, E78"}}));
        w.gallery().add(GalleryItem(filled(1920, 1080, QColor("#dde6f0"))));
        QVERIFY(w.run_and_wait());
        w->left_pane()->last_ocr_button->click();
        auto* p = w->findChild<capture::OCRRoutingPopup*>();
        QVERIFY(p);
        // A window has to be on the screen before its picture means anything. The short wait after
        // it leaves time for layout and painting.
        QVERIFY(QTest::qWaitForWindowExposed(p));
        QTest::qWait(50);
        QVERIFY(p->grab().save(out + "/ocr_routing_text.png"));
        // Index 1 is the tab with the table, so the second picture shows the same window with the
        // record.
        p->notebook()->setCurrentIndex(1);
        QTest::qWait(50);
        QVERIFY(p->grab().save(out + "/ocr_routing_json.png"));
        // Every button shows its whole caption.
        for (QPushButton* b : p->buttons())
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()),
                     qPrintable(b->text()));
        p->close();

        w->left_pane()->mini_mode_button->click();
        capture::AgentOrvoMiniGUI* mini = w->mini_mode().mini_window();
        QVERIFY(mini);
        QVERIFY(QTest::qWaitForWindowExposed(mini));
        QTest::qWait(50);
        QVERIFY(mini->grab().save(out + "/mini_window.png"));
        for (QPushButton* b : {mini->snip_button, mini->ingest_button, mini->done_button})
            QVERIFY2(b->width() >= b->fontMetrics().horizontalAdvance(b->text()),
                     qPrintable(b->text()));
        // QRect::right() is the last column inside the rectangle, so a strict "less than" means
        // that the two do not share a single column.
        QVERIFY(mini->status_label->geometry().right() < mini->pin_button->geometry().left());
        mini->done_button->click();
    }
};

// Supplies main() with the application object and runs the slots. The moc output is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same translation
// unit.
QTEST_MAIN(OcrRunTests)
#include "ocr_run_tests.moc"
