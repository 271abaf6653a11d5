// The "Rozpoznania i leki" tab inside the real main window: controls and their captions, the
// seam hooks, the pull, paste, copy and print actions, and both model actions end to end through
// the real agent against the loopback fake provider, whose recorded requests must carry none of
// the personal data planted in the source.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>

#include "app/header_panel.h"
#include "app/layout_memory.h"
#include "app/left_pane.h"
#include "app/main_window.h"
#include "fake_provider.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "hover_hints.h"
#include "platform/dummy_clipboard.h"
#include "platform/dummy_secret_protector.h"
#include "platform/dummy_shell.h"
#include "platform/shell.h"
#include "real_window.h"
#include "test_sync.h"
#include "test_window.h"
#include "widget_helpers.h"
#include "workspaces/diagnoses/diagnoses_tab.h"
#include "workspaces/diagnoses/logika_diagnostyka.h"

using namespace kelvora;
using app::AgentOrvoGUI;
using workspaces::DiagnosesTab;

namespace {

// Env::profile writes this value both as the general api_key and as the Gemini key, so the tab
// finds a key and the model actions are not refused. Env(false) leaves both out.
constexpr const char* KEY = "g-key-diagnozy";

// Personal data a discharge letter carries; none of it may reach the provider.
const QString PLANTED_SOURCE = QStringLiteral(
    "Wypis ze szpitala. Pacjent: Jan Kowalski, PESEL 44051401359, tel. 601 234 567.\n"
    "Rozpoznanie: nadciśnienie tętnicze. Zalecenia: Bisoprolol 5 mg 1x1 rano.");
// The phone number is listed both with spaces, as the source has it, and run together, so a
// request that merely lost the spaces is caught as well. Tests look for these strings in the raw
// request body, not only in the prompt text.
const char* PLANTED[] = {"Kowalski", "44051401359", "601 234 567", "601234567"};

// The tab shown where the IPZ tab would be: it only hands out a verified record.
class VerifiedRecordTab : public gui::WorkspaceTab, public gui::RecordRole {
  public:
    // The record is fixed at construction and there is no setter, so a test that needs other
    // values has to build a new Env.
    VerifiedRecordTab(Record record, gui::AppContext& c, QWidget* p)
        : WorkspaceTab(c, p), record_(std::move(record)) {}
    QString tab_id() const override { return QStringLiteral("ipz"); }
    void empty_for_new_patient() override {}
    QString reset_failure_text() const override { return QStringLiteral("Błąd resetu IPZ: "); }
    gui::ClearQuestion clear_question() const override { return {}; }
    void empty_tab() override {}
    void accept_ocr_record(const Json&) override {}
    QString ocr_context() const override { return {}; }
    // Returns a copy of the stored record and is never empty. An Env without a verified record
    // does not register this tab at all, and that is how the tests get the case with no record.
    std::optional<Record> validated_data() const override { return record_; }

  private:
    Record record_;
};

// Only the diagnoses tab (and, when given, a verified record where the IPZ tab would be), shown.
struct Env : test::RealWindow {
    // Filled in once the window exists. It stays a plain pointer that Env does not delete, so it
    // must not be used after the Env is gone.
    DiagnosesTab* tab = nullptr;

    // The setup lambda holds verified by reference, which works only while this constructor is
    // running. The inner factory therefore takes its own copy of the record. The verified tab is
    // pushed before the diagnoses tab, so it comes first in the workspace list.
    explicit Env(bool with_key = true, std::optional<Record> verified = std::nullopt)
        : RealWindow(
              QStringLiteral("P"), profile(with_key),
              [&verified](app::MainWindowOptions& o) {
                  o.workspaces.clear();
                  if (verified)
                      o.workspaces.push_back(gui::holding_record<VerifiedRecordTab>(
                          {"ipz", " IPZ ", "⭐ Wypełnij IPZ", "",
                           [r = *verified](gui::AppContext& c, QWidget* p) {
                               return new VerifiedRecordTab(r, c, p);
                           }}));
                  o.workspaces.push_back(workspaces::diagnoses_registration());
              },
              false) {
        tab = tab_as<DiagnosesTab>(QStringLiteral("diagnoses"));
        // A QVERIFY here would only leave the constructor and let the test go on with the wrong
        // tab in front. qFatal ends the run instead. Bringing the tab to the front matters for
        // calls such as clear_current_tab, which act on whichever tab is showing.
        if (!w->show_tab("diagnoses")) qFatal("no diagnoses tab");
    }
    // Without a key the profile is an empty object, so neither place where a key could be found
    // has one. With a key, Gemini is chosen for both reports and OCR, which is why the rules in
    // these tests match on the gemini api.
    static Json profile(bool with_key) {
        if (!with_key) return Json::object();
        return Json{{"api_key", KEY},
                    {"ai_config",
                     {{"active_report_provider", "gemini"},
                      {"active_ocr_provider", "gemini"},
                      {"gemini", {{"key", KEY}}}}}};
    }
    void set_patient(const QString& field, const QString& text) {
        w->header()->patient_fields().at(field)->setText(text);
    }
    void set_doctor(const QString& field, const QString& text) {
        w->header()->doc_fields().at(field)->setText(text);
    }
};

// The prompt text of a recorded Gemini request.
std::string prompt_of(const testing::RecordedRequest& r) {
    const testing::Json body = r.json();
    std::string text;
    // A body without contents gives an empty string, and a part without text adds nothing. The
    // texts of the parts are joined with no separator, so a search for a phrase also works across
    // a part boundary.
    if (body.contains("contents"))
        for (const auto& c : body["contents"])
            for (const auto& part : c.value("parts", testing::Json::array()))
                text += part.value("text", "");
    return text;
}

using kelvora::test::button;

// A string_view need not end in a zero byte, so the length is passed on explicitly. The cast is
// there because QString counts sizes in a signed type.
QString qsv(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The one server is a member and lives through all the tests, while each test builds its own Env
// and so its own window. What a test leaves on the server has to be undone by init or by the test
// itself.
class DiagnosesTabTests : public QObject {
    Q_OBJECT
    testing::FakeProvider server;

  private slots:
    // Qt Test calls this once, before the first test. The server is started before the providers
    // are pointed at it, and both steps come before any Env is built.
    void initTestCase() {
        server.start();
        server.point_providers_here();
    }
    // Qt Test calls this before each test and before each data row. Comparisons of the request
    // count with 0, 1 or 3 hold only because the recorded requests are dropped here, and the empty
    // script keeps one row's rules from answering the next.
    void init() {
        server.set_script(testing::Json::object());
        server.clear_requests();
    }

    void registered_with_notebook_caption_and_routing_row() {
        const gui::WorkspaceRegistration r = workspaces::diagnoses_registration();
        QCOMPARE(r.tab_id, QString("diagnoses"));
        QCOMPARE(r.caption, QString(" Rozpoznania i leki "));
        QCOMPARE(r.routing_caption, QString("➡ Rozpoznania i Leki"));
        QCOMPARE(r.log_name, QString("Leki/Rozpoznania"));
        Env env;
        QVERIFY(env.tab);
        // If the tab were not in the notebook, indexOf would give -1 and tabText an empty string,
        // so the comparison would fail cleanly. The spaces around the caption are part of the
        // expected text.
        QCOMPARE(env.w->notebook()->tabText(env.w->notebook()->indexOf(env.tab)),
                 QString(" Rozpoznania i leki "));
    }

    void every_control_with_its_caption() {
        Env env;
        DiagnosesTab* t = env.tab;
        const QStringList frames = {"1. Źródło (Wypis / Lista leków)", "Rozpoznania (ICD-10)",
                                    "Leki i Dawkowanie", "Raport Bezpieczeństwa (AI)"};
        QStringList titles;
        for (auto* g : t->findChildren<QGroupBox*>()) titles << g->title();
        // Only the presence of the four titles is required. Another group box in the tab would not
        // fail this check.
        for (const QString& f : frames) QVERIFY2(titles.contains(f), qPrintable(f));
        // Buttons of each frame, row by row from the top, each row left to right. Buttons of one
        // row may differ in height (an emoji font may be taller), so a row is the buttons whose
        // vertical extents overlap, not those at the same y.
        auto row = [](QWidget* frame) {
            QList<QPushButton*> bs = frame->findChildren<QPushButton*>();
            // Sorting by the top edge first lets one pass split the buttons into rows. y() is
            // relative to the parent widget, so this works only while the buttons of a frame share
            // one parent.
            std::sort(bs.begin(), bs.end(),
                      [](QPushButton* a, QPushButton* b) { return a->y() < b->y(); });
            QList<QList<QPushButton*>> rows;
            // The lowest bottom edge seen in the current row. With buttons at y 10 to 39, 12 to 37
            // and 50 to 79, the second starts above 39 and joins the first, while the third starts
            // below it and opens a new row. The -1 is never compared, since the empty list is
            // tested first.
            int row_bottom = -1;
            for (QPushButton* b : bs) {
                if (rows.isEmpty() || b->y() > row_bottom) {
                    rows.append(QList<QPushButton*>());
                    row_bottom = b->geometry().bottom();
                }
                rows.last().append(b);
                // The maximum keeps a short button from pulling the edge up. In a row of one tall
                // and two short buttons, the last one must still be measured against the tall one.
                row_bottom = std::max(row_bottom, b->geometry().bottom());
            }
            QStringList captions;
            for (auto& r : rows) {
                // Inside a row the order by y is only chance, because heights may differ, so the
                // row is sorted again from left to right before its captions are read.
                std::sort(r.begin(), r.end(),
                          [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
                for (auto* b : r) captions << b->text();
            }
            return captions;
        };
        t->resize(1200, 800);
        env.w->resize(1400, 900);
        env.w->show();
        // The layouts give the buttons their final places only once the window is shown. Reading
        // x, y and widths before this wait would compare positions that have not been settled.
        QVERIFY(QTest::qWaitForWindowExposed(env.w.get()));
        QCOMPARE(row(t->source_frame), QStringList({"📋 WKLEJ", "⬇ POBIERZ OCR", "🗑️",
                                                    "1. EKSTRAKCJA DANYCH (ICD + LEKI)",
                                                    "2. AUDYT KLINICZNY (BEZPIECZEŃSTWO)"}));
        QCOMPARE(row(t->icd_frame), QStringList({"📋 KOPIUJ", "🗑️"}));
        QCOMPARE(row(t->meds_frame), QStringList({"📋 KOPIUJ", "🗑️"}));
        QCOMPARE(row(t->audit_frame),
                 QStringList({"📋 KOPIUJ RAPORT", "📋 KOPIUJ ALL", "🖨️ DRUKUJ", "🗑️"}));
        // The two model buttons span the pane; the right column shares its height 1:1:2.
        QCOMPARE(t->extraction_button->width(), t->audit_button->width());
        QVERIFY(t->extraction_button->width() > t->source_frame->width() * 3 / 4);
        const QList<int> sizes = t->diag_right_v_pane->sizes();
        QCOMPARE(sizes.size(), 3);
        // Only the order of the sizes is checked, not the exact ratio, so rounding and minimum
        // heights may shift it a little without failing the test.
        QVERIFY(sizes[2] > sizes[0] && sizes[2] > sizes[1]);
        // Every input named by its caption.
        QCOMPARE(t->diagnoses_source_text->accessibleName(), QString("Tekst do analizy:"));
        QCOMPARE(t->diag_audit_text->accessibleName(), QString("Raport Bezpieczeństwa (AI)"));
        // Every hover hint told to screen readers.
        QVERIFY(!t->findChildren<ToolTip*>().isEmpty());
        QCOMPARE(test::hints_not_told(t), QStringList());
        // An auto-default button in a dialog can be pressed by Enter without having been chosen,
        // so the property has to be off on each button of the tab.
        for (auto* b : t->findChildren<QPushButton*>()) QVERIFY(!b->autoDefault());
        // Tab goes down the left pane, then down the right column.
        const QList<QWidget*> expected = {
            t->diagnoses_source_text, t->paste_button,      t->pull_ocr_button,
            t->clear_source_button,   t->extraction_button, t->audit_button,
            t->diag_icd_text,         t->copy_icd_button,   t->clear_icd_button,
            t->diag_meds_text,        t->copy_meds_button,  t->clear_meds_button,
            t->diag_audit_text,       t->copy_audit_button, t->copy_all_button,
            t->print_button,          t->clear_audit_button};
        QList<QWidget*> order;
        QWidget* w = t->diagnoses_source_text;
        // The focus chain is a ring that also holds widgets the test does not list, such as
        // containers, so those are skipped. The walk ends when all expected widgets have been met
        // or when it is back at the source text. What is fixed is the relative order, not that the
        // widgets are direct neighbours.
        do {
            if (expected.contains(w)) order << w;
            w = w->nextInFocusChain();
        } while (w != t->diagnoses_source_text && order.size() < expected.size());
        QCOMPARE(order, expected);
    }

    void seam_hooks() {
        Env env;
        DiagnosesTab* t = env.tab;
        QCOMPARE(t->reset_failure_text(), QString("Błąd resetu Leków: "));
        const std::vector<gui::SplitterSlot> remembered = t->splitter_slots();
        // Two of the three slots point at the same splitter and differ only in the handle, 0 and
        // 1. The keys are the names under which the positions stand in the saved settings, so
        // renaming one would lose the position a user has stored.
        QCOMPARE(remembered.size(), size_t(3));
        QCOMPARE(remembered[0].key, QString("diag_sash_pos"));
        QCOMPARE(remembered[0].pane.data(), t->diag_pane);
        QCOMPARE(remembered[1].key, QString("diag_sash1"));
        QCOMPARE(remembered[1].pane.data(), t->diag_right_v_pane);
        QCOMPARE(remembered[1].handle, 0);
        QCOMPARE(remembered[2].key, QString("diag_sash2"));
        QCOMPARE(remembered[2].pane.data(), t->diag_right_v_pane);
        QCOMPARE(remembered[2].handle, 1);
        // OCR routing appends to the source area.
        t->diagnoses_source_text->setPlainText("stary tekst");
        QVERIFY(t->append_ocr_text("nowy skan"));
        // Routed text is added after a blank line and the old text stays. This differs from the
        // pull button, which replaces the content of the source area.
        QCOMPARE(t->diagnoses_source_text->toPlainText(), QString("stary tekst\n\nnowy skan"));
    }

    // The three remembered splitters: restored when the tab is shown, written at save.
    void splitters_restored_and_saved() {
        Env env;
        env.w->resize(1400, 900);
        env.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.w.get()));
        // The window's timed work follows this clock, which the test moves by hand. It goes
        // forward 1500 before the restore and 10 after it, and only then are the positions read.
        env.clock->advance(1500);
        env.w->layout()._restore_sash_positions(
            Json{{"diag_sash_pos", 520}, {"diag_sash1", 150}, {"diag_sash2", 330}});
        env.clock->advance(10);
        DiagnosesTab* t = env.tab;
        // A missing position becomes -1, which matches none of the expected values, so the test
        // fails with a readable number instead of reading an empty optional.
        QCOMPARE(app::splitter_position(t->diag_pane, 0).value_or(-1), 520);
        QCOMPARE(app::splitter_position(t->diag_right_v_pane, 0).value_or(-1), 150);
        QCOMPARE(app::splitter_position(t->diag_right_v_pane, 1).value_or(-1), 330);
        // Only the lower handle moves, from 330 to 360. The file must then hold 360 next to the
        // untouched 520 and 150, which shows that the live positions are saved and not the JSON
        // that was restored.
        test::drag_splitter_handle(t->diag_right_v_pane, 1, 360);
        QVERIFY(env.w->profile().save_gui_config(true));
        QFile f(env.paths.profile_path("P"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The profile is read back from disk, not from the window's memory, so this also covers
        // the writing of the file.
        const Json saved = Json::parse(f.readAll().toStdString());
        QCOMPARE(saved["diag_sash_pos"].get<int>(), 520);
        QCOMPARE(saved["diag_sash1"].get<int>(), 150);
        QCOMPARE(saved["diag_sash2"].get<int>(), 360);
    }

    void clear_tab_asks_then_empties_all_four_areas() {
        // The first pass scripts no answer and the texts must stay, the second answers yes and
        // they must go. Each pass has its own window, so nothing carries over.
        for (bool yes : {false, true}) {
            Env env;
            DiagnosesTab* t = env.tab;
            for (auto* a : {t->diagnoses_source_text, t->diag_icd_text, t->diag_meds_text,
                            t->diag_audit_text})
                a->setPlainText("treść");
            // The responder takes the place of the real message boxes just by existing. It is
            // created after the Env and records in shown each dialog raised from then on, so the
            // test can check both how many there were and what they said.
            ui::ScriptedResponder answers;
            if (yes) answers.yes();
            env.w->clear_current_tab();
            QCOMPARE(answers.shown.size(), size_t(1));
            QCOMPARE(answers.shown[0].title, QString("Czyść Rozpoznania/Leki"));
            QCOMPARE(answers.shown[0].text,
                     QString("Wyczyścić wszystkie pola (źródło, listy i audyt)?"));
            QCOMPARE(answers.shown[0].default_answer, ui::DefaultAnswer::No);
            for (auto* a : {t->diagnoses_source_text, t->diag_icd_text, t->diag_meds_text,
                            t->diag_audit_text})
                QCOMPARE(a->toPlainText().isEmpty(), yes);
        }
        // A new patient empties them too.
        Env env;
        // Two of the four areas are filled here and checked after the reset. The yes has to be
        // queued before reset_all_data, because the question is asked and answered inside that
        // call.
        env.tab->diag_meds_text->setPlainText("Bisoprolol");
        env.tab->diagnoses_source_text->setPlainText("wypis");
        ui::ScriptedResponder answers;
        answers.yes();
        env.w->reset_all_data();
        QVERIFY(env.tab->diag_meds_text->toPlainText().isEmpty());
        QVERIFY(env.tab->diagnoses_source_text->toPlainText().isEmpty());
    }

    void pull_ocr_paste_and_trash() {
        Env env;
        DiagnosesTab* t = env.tab;
        ui::ScriptedResponder answers;
        t->diagnoses_source_text->setPlainText("wpisane ręcznie");
        // An empty panel changes nothing and says so, as in every tab.
        env.w->left_pane()->global_ocr_text->setPlainText("  \n ");
        QTest::mouseClick(t->pull_ocr_button, Qt::LeftButton);
        // A panel holding only spaces and line breaks counts as empty. The text typed by hand must
        // survive, since a successful pull would replace it.
        QCOMPARE(t->diagnoses_source_text->toPlainText(), QString("wpisane ręcznie"));
        QCOMPARE(answers.shown.size(), std::size_t(1));
        QCOMPARE(answers.shown.back().kind, ui::DialogKind::Info);
        QCOMPARE(answers.shown.back().title, QString("Pusto"));
        QCOMPARE(answers.shown.back().text, QString("Brak nowych danych w panelu OCR."));
        answers.shown.clear();
        env.w->left_pane()->global_ocr_text->setPlainText("\n== SKAN ==\nI10 Nadciśnienie\n\n");
        QTest::mouseClick(t->pull_ocr_button, Qt::LeftButton);
        // The pull replaces the earlier text and trims the outer line breaks, but keeps the one
        // between the two lines.
        QCOMPARE(t->diagnoses_source_text->toPlainText(), QString("== SKAN ==\nI10 Nadciśnienie"));
        // The paste goes in at the cursor.
        QTextCursor c = t->diagnoses_source_text->textCursor();
        // The first line, "== SKAN ==", is 10 characters long, so position 10 is its end, just
        // before the line break. The pasted text must therefore land on the first line and not at
        // the end of the document.
        c.setPosition(10);
        // textCursor returns a copy, so moving it changes nothing on screen until it is handed
        // back to the edit.
        t->diagnoses_source_text->setTextCursor(c);
        env.clipboard->set_text(" [schowek]");
        QTest::mouseClick(t->paste_button, Qt::LeftButton);
        QCOMPARE(t->diagnoses_source_text->toPlainText(),
                 QString("== SKAN == [schowek]\nI10 Nadciśnienie"));
        // Each 🗑️ empties its own area only.
        t->diag_icd_text->setPlainText("I10");
        t->diag_meds_text->setPlainText("Bisoprolol");
        t->diag_audit_text->setPlainText("raport");
        QTest::mouseClick(t->clear_meds_button, Qt::LeftButton);
        QVERIFY(t->diag_meds_text->toPlainText().isEmpty());
        QCOMPARE(t->diag_icd_text->toPlainText(), QString("I10"));
        QTest::mouseClick(t->clear_source_button, Qt::LeftButton);
        QVERIFY(t->diagnoses_source_text->toPlainText().isEmpty());
        QCOMPARE(t->diag_audit_text->toPlainText(), QString("raport"));
    }

    void copy_buttons_data() {
        QTest::addColumn<QString>("icd");
        QTest::addColumn<QString>("meds");
        QTest::addColumn<QString>("audit");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("clipboard");  // empty: a "Pusto" box, clipboard untouched
        // The diagnoses are empty and the report holds only white space, so neither gets a
        // heading. The medicines lose their leading spaces and the final line break.
        QTest::newRow("all, only medicines") << ""
                                             << "  Bisoprolol 5 mg - 1x1\n"
                                             << " \n"
                                             << "📋 KOPIUJ ALL"
                                             << "--- LEKI I DAWKOWANIE ---\nBisoprolol 5 mg - 1x1";
        // With all three present the order is diagnoses, medicines, report, with one blank line
        // between sections and none after the last.
        QTest::newRow("all three")
            << "I10\n"
            << "Bisoprolol"
            << "🛑 brak"
            << "📋 KOPIUJ ALL"
            << "--- ROZPOZNANIA (ICD-10) ---\nI10\n\n--- LEKI I DAWKOWANIE ---\nBisoprolol"
               "\n\n--- RAPORT BEZPIECZEŃSTWA ---\n🛑 brak";
        // A space, an empty string and a lone line break all count as nothing to copy, so no
        // headings without content reach the clipboard.
        QTest::newRow("all empty") << " "
                                   << ""
                                   << "\n"
                                   << "📋 KOPIUJ ALL"
                                   << "";
        // The button for the report alone does not trim: the leading space and the final line
        // break are expected on the clipboard. The diagnoses are filled in too, to show that they
        // are not copied along.
        QTest::newRow("report as it stands") << "I10"
                                             << ""
                                             << " raport\n"
                                             << "📋 KOPIUJ RAPORT"
                                             << " raport\n";
    }
    void copy_buttons() {
        QFETCH(QString, icd);
        QFETCH(QString, meds);
        QFETCH(QString, audit);
        QFETCH(QString, caption);
        QFETCH(QString, clipboard);
        Env env;
        env.tab->diag_icd_text->setPlainText(icd);
        env.tab->diag_meds_text->setPlainText(meds);
        env.tab->diag_audit_text->setPlainText(audit);
        // A known text is put on the clipboard first, so the refused case can show that the
        // clipboard was left alone and not emptied.
        env.clipboard->set_text("poprzednie");
        ui::ScriptedResponder answers;
        QTest::mouseClick(button(env.tab->audit_frame, caption), Qt::LeftButton);
        // An empty expected clipboard selects the refused case. It ends here, because the checks
        // below expect that no box was shown.
        if (clipboard.isEmpty()) {
            QCOMPARE(answers.shown.size(), size_t(1));
            QCOMPARE(answers.shown[0].kind, ui::DialogKind::Warn);
            QCOMPARE(answers.shown[0].title, QString("Pusto"));
            QCOMPARE(answers.shown[0].text, QString("Brak danych do skopiowania."));
            QCOMPARE(env.clipboard->text(), QString("poprzednie"));
            return;
        }
        QVERIFY(answers.shown.empty());
        QCOMPARE(env.clipboard->text(), clipboard);
        if (caption == "📋 KOPIUJ ALL")
            QVERIFY(env.log_text().contains("Skopiowano kompletną kartę diagnostyczną."));
    }

    void copy_of_one_list() {
        Env env;
        env.tab->diag_icd_text->setPlainText("I10 Nadciśnienie\nE11 Cukrzyca");
        QTest::mouseClick(env.tab->copy_icd_button, Qt::LeftButton);
        QCOMPARE(env.clipboard->text(), QString("I10 Nadciśnienie\nE11 Cukrzyca"));
        env.tab->diag_meds_text->setPlainText("Metformina 500 mg - 2x1");
        QTest::mouseClick(env.tab->copy_meds_button, Qt::LeftButton);
        QCOMPARE(env.clipboard->text(), QString("Metformina 500 mg - 2x1"));
    }

    void print_writes_the_card_and_opens_it() {
        auto shell = std::make_unique<platform::DummyShell>();
        // The platform layer owns the shell after the next line, and this pointer is kept only to
        // read the recorded calls. It is valid until Restore takes the shell out.
        platform::DummyShell* calls = shell.get();
        platform::set_shell(std::move(shell));
        // Declared before the Env, so it is destroyed after it. The window therefore closes while
        // the dummy shell is still in place, and the shell is removed even when a check returns
        // early.
        struct Restore {
            ~Restore() { platform::set_shell(nullptr); }
        } restore;
        Env env;
        calls->calls.clear();  // what the window asked for at start-up
        ui::ScriptedResponder answers;
        // Nothing to print.
        QTest::mouseClick(env.tab->print_button, Qt::LeftButton);
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(answers.shown[0].title, QString("Pusto"));
        QCOMPARE(answers.shown[0].text, QString("Brak danych do wydruku."));
        QVERIFY(calls->calls.isEmpty());

        env.set_patient("name", "Jan");
        env.set_patient("surname", "Kowalski");
        env.set_doctor("title", "lek.");
        env.set_doctor("name", "Anna");
        env.set_doctor("surname", "Nowak");
        env.set_doctor("npwz", "1234567");
        env.tab->diag_icd_text->setPlainText("N18.4 eGFR < 30");
        env.tab->diag_meds_text->setPlainText("Bisoprolol 5 mg - 1x1");
        QTest::mouseClick(env.tab->print_button, Qt::LeftButton);
        // The count is still the 1 from the refused attempt, so the successful print showed no box
        // of its own.
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(calls->calls.size(), 1);
        // The dummy shell records a call as a name, a colon and its argument. Cutting off the
        // prefix leaves the path of the page that was written.
        const QString path = calls->calls[0].mid(QString("open_in_browser:").size());
        QVERIFY(path.endsWith(".html"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        f.close();
        QVERIFY(page.contains("KARTA DIAGNOSTYCZNA I LEKI"));
        QVERIFY(page.contains("Jan Kowalski"));
        // No PESEL was entered, so the card must not print the label with nothing after it.
        QVERIFY(!page.contains("PESEL"));
        QVERIFY(page.contains("lek. Anna Nowak"));
        // The typed "<" must be escaped, or the browser could read what follows as markup. The
        // next check makes sure that no unescaped copy appears elsewhere on the page.
        QVERIFY(page.contains("eGFR &lt; 30"));
        QVERIFY(!page.contains("eGFR < 30"));
        QVERIFY(page.contains("ZALECANA FARMAKOTERAPIA"));
        // The closing quote in the pattern makes it match an attribute value that ends this way. A
        // style rule of the same name in the page would not count.
        QVERIFY(!page.contains("audit-section\""));  // the empty audit is left out
        QVERIFY(!page.contains("RAPORT BEZPIECZEŃSTWA (CDSS)"));
        // The page holds patient data, so the owner must be able to read it and other users must
        // not.
        QVERIFY(QFile::permissions(path) & QFile::ReadOwner);
        QVERIFY(!(QFile::permissions(path) & QFile::ReadOther));
        QVERIFY(env.log_text().contains("Wydruk karty diagnostycznej gotowy."));
        QFile::remove(path);

        // A browser that cannot be opened: "Błąd HTML" with the reason.
        calls->succeed = false;
        // The page is written before the browser is asked to open it, so a failed attempt can
        // leave a file as well. That is why the loop at the end removes the path of each recorded
        // call. Removing the first file a second time does no harm.
        QTest::mouseClick(env.tab->print_button, Qt::LeftButton);
        QCOMPARE(answers.shown.size(), size_t(2));
        QCOMPARE(answers.shown[1].kind, ui::DialogKind::Error);
        QCOMPARE(answers.shown[1].title, QString("Błąd HTML"));
        QVERIFY(answers.shown[1].text.contains("dummy failure"));
        for (const QString& c : calls->calls)
            QFile::remove(c.mid(QString("open_in_browser:").size()));
    }

    void model_actions_refused_before_any_call_data() {
        QTest::addColumn<bool>("with_key");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("audit");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // A source of spaces and a line break counts as empty, just like the empty string in the
        // next row.
        QTest::newRow("extraction, empty source") << true << " \n " << false << "Pusto"
                                                  << "Brak tekstu źródłowego.";
        QTest::newRow("audit, empty source") << true << "" << true << "Pusto"
                                             << "Brak tekstu źródłowego.";
        // The source is filled in here, so the missing key is the only reason left to refuse.
        QTest::newRow("no key")
            << false << "I10" << false << "Błąd"
            << "Brak klucza API! Wejdź w Ustawienia AI (⚙️) i wpisz klucz.";
    }
    void model_actions_refused_before_any_call() {
        QFETCH(bool, with_key);
        QFETCH(QString, source);
        QFETCH(bool, audit);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Env env(with_key);
        env.tab->diagnoses_source_text->setPlainText(source);
        ui::ScriptedResponder answers;
        QTest::mouseClick(audit ? env.tab->audit_button : env.tab->extraction_button,
                          Qt::LeftButton);
        QCOMPARE(answers.shown.size(), size_t(1));
        QCOMPARE(answers.shown[0].title, title);
        QCOMPARE(answers.shown[0].text, text);
        // Read straight after the click, without waiting. The refusal has to come before a task is
        // started, so both the task count and the request count must be zero at once.
        QCOMPARE(env.w->runner().tasks_in_flight(), 0);
        QCOMPARE(server.request_count(), size_t(0));
    }

    void extraction_end_to_end() {
        // The answer carries Markdown marks, "**" and "##", and the separator line between its two
        // halves. The checks below expect the marks to be gone and each half to be in its own
        // area.
        server.add_rule({{"match", {{"api", "gemini"}}},
                         {"text",
                          "**I10** Nadciśnienie tętnicze\n--- SEPARATOR ---\n"
                          "## Bisoprolol 5 mg - 1x1 rano"}});
        Env env;
        env.tab->diagnoses_source_text->setPlainText(PLANTED_SOURCE);
        ui::ScriptedResponder answers;
        QTest::mouseClick(env.tab->extraction_button, Qt::LeftButton);
        // The status is set during the click itself, before the answer can be handled by the event
        // loop. The final status comes later and so needs the waiting form of the check.
        QCOMPARE(env.status(), QString("Ekstrakcja danych klinicznych..."));
        QTRY_COMPARE(env.status(), QString("Ekstrakcja zakończona."));
        QCOMPARE(env.tab->diag_icd_text->toPlainText(), QString("I10 Nadciśnienie tętnicze"));
        QCOMPARE(env.tab->diag_meds_text->toPlainText(), QString("Bisoprolol 5 mg - 1x1 rano"));
        QVERIFY(env.log_text().contains("✅ Dane wyekstrahowane."));
        QVERIFY(answers.shown.empty());
        // Personal data is taken out of what is sent, not out of what the user sees, so the source
        // area must still show the full text.
        QCOMPARE(env.tab->diagnoses_source_text->toPlainText(), PLANTED_SOURCE);
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        const std::string prompt = prompt_of(requests[0]);
        QVERIFY(prompt.find("JESTEŚ ASYSTENTEM BIUROWYM MEDYCZNYM.") != std::string::npos);
        // The medicine and its dose must get through. Without this check, a scrubber that removed
        // everything would pass the search for planted data.
        QVERIFY(prompt.find("Bisoprolol 5 mg 1x1 rano") != std::string::npos);
        for (const char* p : PLANTED) QVERIFY2(requests[0].body.find(p) == std::string::npos, p);
    }

    void audit_end_to_end_data() {
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("age_box");
        QTest::addColumn<QStringList>("in_prompt");
        // With no record the age comes from the patient box, while sex, eGFR and risks have no
        // source and must be reported as unknown or absent instead of being left out.
        QTest::newRow("no verification tab, age from the patient box")
            << false << "67"
            << QStringList({"- Wiek: 67 lat", "- eGFR: Nieznany (Brak danych)", "- Płeć: Nieznana",
                            "- Inne ryzyka: Brak istotnych w wywiadzie"});
        // The box is free text: a PESEL typed there went out as the age, unscrubbed.
        QTest::newRow("a PESEL in the age box is not sent")
            << false << "44051401359"
            << QStringList({"- Wiek: Nieznany (Błąd danych)", "- Płeć: Nieznana"});
        // The box says 80 and the record 54, and the record wins. Its other fields fill the lines
        // that were unknown in the first row, with eGFR keeping its decimal as 45.5 and the true
        // flag for diabetes becoming a word.
        QTest::newRow("verified record wins over the box")
            << true << "80"
            << QStringList({"- Wiek: 54 lat", "- Płeć: K", "- eGFR: 45.5 ml/min",
                            "- Inne ryzyka: Cukrzyca"});
    }
    void audit_end_to_end() {
        QFETCH(bool, verified);
        QFETCH(QString, age_box);
        QFETCH(QStringList, in_prompt);
        server.add_rule({{"match", {{"api", "gemini"}}},
                         {"text", "## 🛑 ALERTY BEZPIECZEŃSTWA\n- **brak**\n"}});
        std::optional<Record> record;
        if (verified)
            record = Record{{"wiek", 54}, {"plec", "K"}, {"egfr", 45.5}, {"cukrzyca", true}};
        // When record is empty the Env registers only the diagnoses tab, so the audit has no
        // verified record to ask for.
        Env env(true, record);
        QVERIFY(env.w->show_tab("diagnoses"));
        env.set_patient("age", age_box);
        env.tab->diagnoses_source_text->setPlainText(PLANTED_SOURCE);
        env.tab->diag_icd_text->setPlainText("I10");
        QTest::mouseClick(env.tab->audit_button, Qt::LeftButton);
        QCOMPARE(env.status(), QString("Przeprowadzam Audyt Bezpieczeństwa..."));
        QTRY_COMPARE(env.status(), QString("Raport bezpieczeństwa gotowy."));
        QCOMPARE(env.tab->diag_audit_text->toPlainText(),
                 QString("🛑 ALERTY BEZPIECZEŃSTWA\n- brak"));
        // The audit writes only to its own area. The diagnoses typed before the click must be
        // unchanged, although the same answer text was at hand.
        QCOMPARE(env.tab->diag_icd_text->toPlainText(), QString("I10"));
        QVERIFY(env.log_text().contains("✅ Audyt zakończony."));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), size_t(1));
        const QString prompt = QString::fromStdString(prompt_of(requests[0]));
        for (const QString& line : in_prompt) QVERIFY2(prompt.contains(line), qPrintable(line));
        // The number typed into the age box in the second row is also on the planted list, so this
        // search covers that row's box as well as the source text.
        for (const char* p : PLANTED) QVERIFY2(requests[0].body.find(p) == std::string::npos, p);
    }

    // The logic turns a provider failure into text, so it shows in the areas, not as a box; the
    // status says it failed.
    void provider_error_shown_in_the_lists() {
        server.add_rule({{"match", {{"api", "gemini"}}},
                         {"status", 400},
                         {"error", "model przeciążony"},
                         {"code", "INVALID_ARGUMENT"}});
        Env env;
        env.tab->diagnoses_source_text->setPlainText("I10 Nadciśnienie");
        ui::ScriptedResponder answers;
        QTest::mouseClick(env.tab->extraction_button, Qt::LeftButton);
        QTRY_COMPARE(env.status(), QString("Błąd ekstrakcji."));
        QVERIFY(env.tab->diag_icd_text->toPlainText().startsWith("Błąd AI: "));
        // The error text has no separator, so it is handled like any answer without one: the whole
        // text goes to the diagnoses and this fixed message to the medicines.
        QCOMPARE(env.tab->diag_meds_text->toPlainText(),
                 QString("Nie udało się rozdzielić leków (AI nie wstawiło separatora)."));
        QVERIFY(answers.shown.empty());
    }

    void stop_button_discards_a_late_answer() {
        server.add_rule({{"match", {{"api", "gemini"}}},
                         {"delay_ms", 400},
                         {"text", "I10\n--- SEPARATOR ---\nlek"}});
        Env env;
        env.tab->diagnoses_source_text->setPlainText("I10 Nadciśnienie");
        env.tab->diag_icd_text->setPlainText("wcześniejsze");
        QTest::mouseClick(env.tab->extraction_button, Qt::LeftButton);
        // Waiting until the server has seen the request makes sure that the stop hits a call
        // already in flight. The 400 ms delay leaves time to press the button before the answer is
        // sent.
        QTRY_COMPARE(server.request_count(), size_t(1));
        QTest::mouseClick(env.w->stop_btn(), Qt::LeftButton);
        QCOMPARE(env.status(), QString("Anulowano przez użytkownika."));
        QTRY_COMPARE(env.w->runner().tasks_in_flight(), 0);
        // The task count can reach zero while a finished callback is still queued. Handling the
        // queue here gives a late answer its chance to overwrite the text, so the checks below
        // cannot pass merely because they ran too early.
        QCoreApplication::processEvents();
        QCOMPARE(env.tab->diag_icd_text->toPlainText(), QString("wcześniejsze"));
        QCOMPARE(env.status(), QString("Anulowano przez użytkownika."));
    }

    // An action pressed again while its call is in flight is ignored; the other action still
    // starts, and once both have ended the first one starts again.
    void action_pressed_again_while_in_flight_is_ignored_data() {
        QTest::addColumn<bool>("extraction_first");
        QTest::newRow("extraction twice, then the audit") << true;
        QTest::newRow("audit twice, then the extraction") << false;
    }
    void action_pressed_again_while_in_flight_is_ignored() {
        QFETCH(bool, extraction_first);
        test::Gate answer;
        // Atomic because the listener raises it outside the GUI thread while the test reads it
        // there.
        std::atomic<int> arrived{0};
        // Each request is counted first and then held until the gate opens. Once arrived is 1, the
        // call is certain to be in flight and cannot finish before the test allows it.
        server.set_request_listener([&](const testing::RecordedRequest&) {
            ++arrived;
            answer.wait();
        });
        // Also on an early return: the listener must not outlive the gate and counter it uses.
        struct Release {
            testing::FakeProvider& server;
            test::Gate& gate;
            ~Release() {
                // The gate is opened before the listener is removed, so that a request still
                // waiting in it can leave.
                gate.open();
                server.set_request_listener({});
            }
        } release{server, answer};
        server.add_rule(
            {{"match", {{"api", "gemini"}}}, {"text", "I10 Nadciśnienie\n--- SEPARATOR ---\nlek"}});
        Env env;
        env.tab->diagnoses_source_text->setPlainText("I10 Nadciśnienie, Bisoprolol 5 mg");
        QPushButton* first = extraction_first ? env.tab->extraction_button : env.tab->audit_button;
        QPushButton* other = extraction_first ? env.tab->audit_button : env.tab->extraction_button;

        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_COMPARE(arrived.load(), 1);
        QTest::mouseClick(first, Qt::LeftButton);
        // The second click on the same button must not add a task, while the click on the other
        // button below raises the count to 2. The block is therefore kept for each action and not
        // for the whole tab.
        QCOMPARE(env.w->runner().tasks_in_flight(), 1);
        QTest::mouseClick(other, Qt::LeftButton);
        QCOMPARE(env.w->runner().tasks_in_flight(), 2);
        answer.open();
        QTRY_COMPARE(env.w->runner().tasks_in_flight(), 0);
        // Three clicks gave two requests, so the repeated click was dropped and not queued for
        // later.
        QCOMPARE(server.request_count(), size_t(2));
        // One rule answers both actions. The extraction splits the text at the separator, while
        // the audit shows it whole, separator line included.
        QCOMPARE(env.tab->diag_icd_text->toPlainText(), QString("I10 Nadciśnienie"));
        QCOMPARE(env.tab->diag_audit_text->toPlainText(),
                 QString("I10 Nadciśnienie\n--- SEPARATOR ---\nlek"));

        // The gate is still open, so this call is answered without being held. It shows that the
        // block on the first action is lifted when its call ends.
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(env.w->runner().tasks_in_flight(), 1);
        QTRY_COMPARE(env.w->runner().tasks_in_flight(), 0);
        QCOMPARE(server.request_count(), size_t(3));
    }

    // Answers that are empty, 2 MB long or without the expected sections: the Part's result or
    // a Polish error text in the result areas, never a box, and the source stays as typed.
    void odd_answers_data() {
        QTest::addColumn<bool>("audit");
        QTest::addColumn<QString>("kind");
        QTest::newRow("extraction, empty") << false << "empty";
        QTest::newRow("extraction, 2 MB") << false << "huge";
        QTest::newRow("extraction, no separator") << false << "one section";
        QTest::newRow("audit, empty") << true << "empty";
        QTest::newRow("audit, 2 MB") << true << "huge";
    }
    void odd_answers() {
        QFETCH(bool, audit);
        QFETCH(QString, kind);
        QString diagnoses, medicines;
        // Each line carries the length of the text so far, which makes it unique: the first says
        // 0, and as it is 31 characters long with its line break, the second says 31. A lost,
        // doubled or swapped piece would therefore show up in the comparison.
        while (diagnoses.size() < 1'000'000)
            diagnoses += QString("I10 Nadciśnienie tętnicze nr %1\n").arg(diagnoses.size());
        while (medicines.size() < 1'000'000)
            medicines += QString("Bisoprolol 5 mg - 1x1, poz. %1\n").arg(medicines.size());
        // The result areas hold trimmed text. Without this the expected strings would be one line
        // break longer than what is shown.
        diagnoses = diagnoses.trimmed();
        medicines = medicines.trimmed();
        // For the audit the two halves are joined by a plain line break and expected back as one
        // text. For the extraction the separator stands between them, so that the split is tested
        // at full size.
        const QString huge = audit ? diagnoses + "\n" + medicines
                                   : diagnoses + "\n" +
                                         qsv(logika_diagnostyka::EXTRACTION_SEPARATOR) + "\n" +
                                         medicines;
        testing::Json rule{{"match", {{"api", "gemini"}}}};
        // This rule sets the whole response body instead of the text, because the case needs a
        // well-formed candidate that finished normally and still has no parts.
        if (kind == "empty")  // a candidate whose parts carry no text
            rule["body"] = testing::Json{
                {"candidates",
                 {{{"content", {{"parts", testing::Json::array()}}}, {"finishReason", "STOP"}}}}};
        else if (kind == "huge")
            rule["text"] = huge.toStdString();
        else
            rule["text"] = "I10 Nadciśnienie tętnicze\nBisoprolol 5 mg";
        server.add_rule(rule);
        Env env;
        const QString source = QStringLiteral("Wypis: I10, Bisoprolol 5 mg 1x1");
        env.tab->diagnoses_source_text->setPlainText(source);
        ui::ScriptedResponder answers;
        QTest::mouseClick(audit ? env.tab->audit_button : env.tab->extraction_button,
                          Qt::LeftButton);
        // The long timeout is for the 2 MB rows, where sending, cleaning and showing the text can
        // take longer than the usual five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(env.w->runner().tasks_in_flight(), 0, 60000);
        // A model that stopped early is a failure, said as one.
        const bool failed = kind == "empty";
        QCOMPARE(env.status(),
                 audit ? QString(failed ? "Błąd audytu." : "Raport bezpieczeństwa gotowy.")
                       : QString(failed ? "Błąd ekstrakcji." : "Ekstrakcja zakończona."));
        QVERIFY(answers.shown.empty());
        QCOMPARE(env.tab->diagnoses_source_text->toPlainText(), source);
        // The area that receives the start of the answer: the report for the audit, the diagnoses
        // for the extraction. An error text lands in the same place.
        QPlainTextEdit* first = audit ? env.tab->diag_audit_text : env.tab->diag_icd_text;
        const QString shown = first->toPlainText();
        if (kind == "empty") {
            QVERIFY2(shown.startsWith("Błąd AI: ") && shown.contains("nie zwróciło tekstu"),
                     qPrintable(shown.left(200)));
        } else if (kind == "huge") {
            // The sizes are compared first because a mismatch then prints two numbers. The
            // contents are compared with a plain == below, so that a failure does not print
            // megabytes of text.
            QCOMPARE(shown.size(), audit ? huge.size() : diagnoses.size());
            QVERIFY(shown == (audit ? huge : diagnoses));
            if (!audit) QVERIFY(env.tab->diag_meds_text->toPlainText() == medicines);
        } else {
            QCOMPARE(shown, QString("I10 Nadciśnienie tętnicze\nBisoprolol 5 mg"));
        }
        // Both the empty answer and the one without a separator leave the medicines area with the
        // fixed message, so that it does not look as if the patient takes nothing.
        if (!audit && kind != "huge")
            QCOMPARE(env.tab->diag_meds_text->toPlainText(),
                     qsv(logika_diagnostyka::NO_SEPARATOR_TEXT));
    }

    // Under Xvfb with KELVORA_SCREENSHOT_DIR set: the tab laid out at the window's size.
    void screenshot() {
        const QByteArray dir = qgetenv("KELVORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("KELVORA_SCREENSHOT_DIR not set");
        // The theme applies to the whole application and is not taken back. Qt Test runs the slots
        // in the order they are declared, so this one stands last and the layout checks above run
        // without the theme.
        gui::apply_theme(*qApp);
        Env env;
        env.tab->diagnoses_source_text->setPlainText(PLANTED_SOURCE);
        env.tab->diag_icd_text->setPlainText("I10 Nadciśnienie tętnicze\nE11 Cukrzyca typu 2");
        env.tab->diag_meds_text->setPlainText(
            "Bisoprolol 5 mg - 1x1 rano\nMetformina 500 mg - 2x1");
        env.tab->diag_audit_text->setPlainText(
            "🛑 ALERTY BEZPIECZEŃSTWA (Czerwone Flagi)\n- brak\n\n⚠️ OSTRZEŻENIA I BRAKI "
            "DANYCH\n- Brak wyniku eGFR uniemożliwia weryfikację dawkowania.\n\nℹ️ SUGESTIE "
            "OPTYMALIZACJI\n- Rozważyć flozynę.");
        env.w->resize(1400, 850);
        env.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.w.get()));
        // A real wait, not a step of the window's clock, so that layout and painting are finished
        // before the picture is taken.
        QTest::qWait(200);
        // save returns false when the folder does not exist or cannot be written, so a wrong path
        // fails the test instead of leaving no picture unnoticed.
        QVERIFY(env.w->grab().save(QString::fromLocal8Bit(dir) + "/diagnoses_tab.png"));
        // The second picture shows the window at the smallest size its layout asks for, where
        // cut-off captions would be seen first.
        env.w->resize(env.w->minimumSizeHint());
        QTest::qWait(200);
        QVERIFY(env.w->grab().save(QString::fromLocal8Bit(dir) + "/diagnoses_tab_min.png"));
    }
};

// Creates the application object and runs the slots. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(DiagnosesTabTests)
#include "diagnoses_in_window_tests.moc"
