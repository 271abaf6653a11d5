// The " Szybki OCR / Wizyta " tab through the dialogs seam: the visit type manager and its save
// into the profile, the two model actions end to end through a real agent against the loopback
// fake provider (with the privacy check of every recorded request), the stop button and the
// seam hooks (the tab inside the real main window: tests/app/tabs).
#include <stdlib.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <deque>
#include <memory>

#include "ai/local_data_agent.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "layout_check.h"
#include "platform/dummy_secret_protector.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "visit_tab_context.h"
#include "workspaces/visit/logika_ocr_wizyta.h"
#include "workspaces/visit/quick_ocr_tab.h"
#include "workspaces/visit/visit_template_manager.h"

using namespace kelvora;
using workspaces::QuickOcrTab;
using workspaces::VisitTemplateManager;

namespace {

// The name, PESEL and phone number must not reach the provider, while the haemoglobin result must:
// tests search the sent prompt for it word for word.
const QString SCRATCH = QStringLiteral(
    "Wypis ze szpitala. Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567.\n"
    "Hemoglobina 9,1 g/dl (L). Rozpoznanie: niedokrwistość.");
// A second person with the phone number written with dashes instead of spaces, followed by a
// symptom that has to come through the scrubbing.
const QString CONTEXT =
    QStringLiteral("Córka (kontakt): Anna Nowak, tel. 501-222-333. Osłabienie.");

// Two parts around the split marker, each under its own heading. The tab is expected to drop the
// headings and the "Wnioski:" label before showing the parts.
const std::string DUAL_ANSWER =
    "CZĘŚĆ 1 (GÓRA): STRESZCZENIE FAKTÓW\n- A\n--- PODZIAŁ ANALIZY ---\n"
    "CZĘŚĆ 2 (DÓŁ): NOTATKA\nWnioski: pacjent stabilny";

}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for its
// namesake. One fake provider serves all of them, while every test builds its own context and tab.
// The context is declared before the tab, so it is destroyed after it.
class VisitTabTests : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeProvider> server;

    // QVERIFY2 returns from this helper and not from the calling test, so a leak marks the test as
    // failed while the caller's remaining lines still run.
    void check_no_personal_data_sent() {
        const QString leak = test::planted_leak(*server);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

  private slots:
    void initTestCase() {
        // The cast holds because QTEST_MAIN creates a QApplication for a widget test before this
        // slot runs.
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        server = test::start_fake_provider();
    }
    // Tests count requests from zero and read the first one recorded, so requests left by the
    // previous test would mislead them.
    void init() { test::reset_fake_provider(*server); }
    void cleanupTestCase() { server.reset(); }

    // ---- the visit type manager

    void manager_edits_a_copy_and_saves_it_into_the_profile() {
        test::VisitTabContext ctx;
        QuickOcrTab tab(ctx);
        const QStringList defaults = test::qlist(ctx.lists[gui::TemplateList::Visit]);
        QCOMPARE(test::combo_items(tab.visit_type_combo), defaults);
        QCOMPARE(tab.visit_type_combo->currentText(), defaults.front());
        // Text that is in no list; saving the manager refills the combo box and must leave this in
        // place.
        tab.visit_type_combo->setEditText("Mój typ wpisany");

        tab.manager_button->click();
        VisitTemplateManager* m = tab.visit_manager();
        QVERIFY(m);
        // Position and size are read below, and a window system may settle them only when the
        // window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(m));
        QCOMPARE(m->windowTitle(), QString("Typy Wizyt i Badań - Konfiguracja"));
        QCOMPARE(m->size(), QSize(500, 500));
        // Works out to x = 100 + 350 = 450 and y = 80 + 200 = 280.
        QCOMPARE(m->pos(), QPoint(100 + (1200 - 500) / 2, 80 + (800 - 400) / 2));
        QCOMPARE(m->windowModality(), Qt::ApplicationModal);
        QCOMPARE(test::list_items(m->list), defaults);

        struct AddCase {
            QString typed;
            bool added;
        };
        // The rows build on one another: the last is a duplicate only because the one before it
        // was added, so their order matters.
        const AddCase adds[] = {
            {"AUTO: Analiza Kliniczna", false},  // duplicate
            {"   ", false},                      // blank
            {"", false},
            {"  Nowy typ  ", true},  // stored trimmed
            {"Nowy typ", false},     // now a duplicate
        };
        QStringList expected = defaults;
        // After every attempt the whole list is compared, so an entry added in error or in the
        // wrong place shows at once. The field is emptied on success and keeps its text, spaces
        // included, when the attempt is ignored.
        for (const AddCase& c : adds) {
            m->entry->setText(c.typed);
            m->add_button->click();
            if (c.added) expected << c.typed.trimmed();
            QCOMPARE(test::list_items(m->list), expected);
            QCOMPARE(m->entry->text(), c.added ? QString() : c.typed);  // ignored text stays
        }
        // Enter in the entry adds, and presses no button of the window.
        m->entry->clear();
        QTest::keyClicks(m->entry, "USG jamy brzusznej");
        QTest::keyClick(m->entry, Qt::Key_Return);
        expected << "USG jamy brzusznej";
        QCOMPARE(test::list_items(m->list), expected);
        // Saving closes the window, so its still being visible shows that Return did not set off
        // the save button.
        QVERIFY(m->isVisible());

        // Delete: nothing without a selection, then the selected row only.
        m->list->clearSelection();
        m->delete_button->click();
        QCOMPARE(test::list_items(m->list), expected);
        // Row 1 and not row 0, to tell deleting the selected row from deleting the first one.
        m->list->setCurrentRow(1);
        m->delete_button->click();
        expected.removeAt(1);
        QCOMPARE(test::list_items(m->list), expected);

        // Double-click copies the row into the entry for editing.
        const QRect row_rect = m->list->visualItemRect(m->list->item(0));
        // The view emits a double-click only over the row pressed last, as a real one is.
        QTest::mousePress(m->list->viewport(), Qt::LeftButton, {}, row_rect.center());
        QTest::mouseDClick(m->list->viewport(), Qt::LeftButton, {}, row_rect.center());
        QCOMPARE(m->entry->text(), expected.front());

        // Nothing changed outside the window yet.
        QCOMPARE(test::qlist(ctx.lists[gui::TemplateList::Visit]), defaults);
        QCOMPARE(ctx.saves, 0);

        m->save_button->click();
        QCOMPARE(test::qlist(ctx.lists[gui::TemplateList::Visit]), expected);
        QCOMPARE(test::qlist(ctx.saved_list), expected);  // saved after the list was set
        QCOMPARE(ctx.saves, 1);
        QVERIFY(!ctx.last_save_silent);  // the save confirms with its own message
        QCOMPARE(test::combo_items(tab.visit_type_combo), expected);
        QCOMPARE(tab.visit_type_combo->currentText(), QString("Mój typ wpisany"));
        // The window goes away through the event loop, so this polls instead of checking once. The
        // pointer m must not be used after the save, as its window may already be gone.
        QTRY_VERIFY(!tab.visit_manager());
    }

    void manager_closed_by_its_frame_discards_the_changes() {
        test::VisitTabContext ctx;
        QuickOcrTab tab(ctx);
        const QStringList before = test::combo_items(tab.visit_type_combo);
        tab.open_visit_manager();
        QVERIFY(tab.visit_manager());
        tab.visit_manager()->entry->setText("Typ do porzucenia");
        // The new type reaches the window's list only; closing without a save has to leave the
        // combo box, the profile and the save counter untouched.
        tab.visit_manager()->add_template();
        tab.visit_manager()->close();
        QTRY_VERIFY(!tab.visit_manager());
        QCOMPARE(test::combo_items(tab.visit_type_combo), before);
        QCOMPARE(test::qlist(ctx.lists[gui::TemplateList::Visit]), before);
        QCOMPARE(ctx.saves, 0);
    }

    // ---- the model actions

    void empty_input_warns_and_sends_nothing() {
        test::VisitTabContext ctx;
        // An agent is present, so the zero requests counted at the end are due to the empty input
        // and the closed gate, not to a missing agent.
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        ui::ScriptedResponder dialogs;
        tab.visit_note_text->setPlainText("stare fakty");
        tab.visit_patient_text->setPlainText("stare wnioski");
        // Blanks and line breaks alone count as no input. The context box is blank too, because
        // either box on its own is enough for an analysis.
        tab.quick_ocr_result_text->setPlainText("  \n ");
        tab.visit_context_text->setPlainText(" ");

        tab.analyse_button->click();
        // The key gate is asked even when there turns out to be nothing to analyse.
        QCOMPARE(ctx.gate_calls, 1);
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->title, QString("Pusto"));
        QCOMPARE(dialogs.last()->text, QString("Brak danych do analizy."));

        tab.correction_button->click();
        // The responder collects boxes over the whole test, so two in total means one for each
        // press. The correction has its own wording, as it works on the scratchpad alone.
        QCOMPARE(dialogs.shown.size(), std::size_t(2));
        QCOMPARE(dialogs.last()->text, QString("Brak tekstu OCR."));
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("stare fakty"));
        QCOMPARE(tab.visit_patient_text->toPlainText(), QString("stare wnioski"));

        // A refused key gate has shown its own message: nothing more here.
        ctx.gate_open = false;
        tab.quick_ocr_result_text->setPlainText("tekst");
        tab.analyse_button->click();
        // Still two: neither the warning nor a status may be added when the gate says no.
        QCOMPARE(dialogs.shown.size(), std::size_t(2));
        QVERIFY(ctx.statuses.empty());
        QCOMPARE(server->request_count(), std::size_t(0));
    }

    void dual_analysis_end_to_end_with_a_typed_visit_type() {
        server->set_script(Json{
            {"responses", Json::array({{{"match", {{"api", "gemini"}}}, {"text", DUAL_ANSWER}}})}});
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText(SCRATCH);
        tab.visit_context_text->setPlainText(CONTEXT);
        // Not in the list: used as typed, and it selects the pathology task.
        tab.visit_type_combo->setEditText("Moje TYLKO ODCHYLENIA");

        tab.analyse_button->click();
        // The first status is set before click() returns; the answer can arrive only later, once
        // the event loop runs.
        QCOMPARE(ctx.statuses.front(),
                 std::make_pair(QString("Analizuję dokumentację (Tryb Dual)..."), QString("blue")));
        // spin_until keeps events flowing while it waits, which the worker needs to deliver its
        // result to this thread. The second status marks the end of the run.
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QCOMPARE(ctx.statuses.back(),
                 std::make_pair(QString("Analiza zakończona."), QString("green")));
        // From the scripted answer the first box keeps just "- A". The second loses its heading
        // and the "Wnioski:" label, and its first letter is raised: "pacjent stabilny" becomes
        // "Pacjent stabilny".
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("- A"));
        QCOMPARE(tab.visit_patient_text->toPlainText(), QString("Pacjent stabilny"));
        QVERIFY(test::logged(ctx, "✅ Dokumentacja przeanalizowana.", "SUKCES"));

        const auto requests = server->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const std::string prompt = test::prompt_of(requests.front());
        // rfind with position 0 asks whether the prompt begins with the pathology text, which
        // shows which task the typed visit type selected.
        QVERIFY(prompt.rfind(std::string(logika_ocr_wizyta::PATHOLOGY_PROMPT), 0) == 0);
        QVERIFY(prompt.find("Hemoglobina 9,1 g/dl (L)") != std::string::npos);
        QVERIFY(prompt.find("KONTEKST:\n") != std::string::npos);
        QVERIFY(prompt.find("Osłabienie.") != std::string::npos);
        QCOMPARE(test::temperature_of(requests.front()), 0.3);
        check_no_personal_data_sent();
    }

    void context_alone_is_analysed() {
        // This answer has no split marker, so all of it belongs in the facts box and the other box
        // gets the fixed notice.
        server->set_script(Json{{"default_text", "Same fakty"}});
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        tab.visit_context_text->setPlainText("Ból w klatce od tygodnia.");
        tab.analyse_button->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("Same fakty"));
        QCOMPARE(tab.visit_patient_text->toPlainText(),
                 QString::fromUtf8(logika_ocr_wizyta::NO_SYNTHESIS_TEXT.data(),
                                   logika_ocr_wizyta::NO_SYNTHESIS_TEXT.size()));
        // The OCR section is sent with its label even when empty: label, empty text, blank line,
        // then the context label.
        QVERIFY(test::prompt_of(server->requests().front()).find("OCR:\n\n\nKONTEKST:\n") !=
                std::string::npos);
    }

    void provider_error_lands_in_the_facts_box() {
        server->set_script(Json{{"responses", Json::array({{{"match", {{"api", "gemini"}}},
                                                            {"status", 400},
                                                            {"error", "model niedostępny"}}})}});
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText(SCRATCH);
        tab.analyse_button->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        // The failure travels as the text of the answer. Having no split marker, it lands in the
        // facts box like any undivided answer, with the provider's own message inside it.
        QVERIFY(tab.visit_note_text->toPlainText().startsWith("Błąd AI: "));
        QVERIFY(tab.visit_note_text->toPlainText().contains("model niedostępny"));
        QCOMPARE(tab.visit_patient_text->toPlainText(),
                 QString("AI nie wygenerowało oddzielnych wniosków."));
        // The error was turned into text before it reached the runner, so the runner must have
        // none to report.
        QVERIFY(ctx.runner_errors.empty());
    }

    void correction_end_to_end_through_the_runner() {
        server->set_script(Json{{"responses", Json::array({{{"match", {{"api", "gemini"}}},
                                                            {"text", "Poprawiony **tekst**"}}})}});
        // The listener waits on this gate inside the provider, which holds the answer back for as
        // long as the busy state is being examined.
        test::Gate answer;
        // Atomic because it is raised on the provider's side while this thread polls it.
        std::atomic<int> arrived{0};
        server->set_request_listener([&](const testing::RecordedRequest&) {
            ++arrived;
            answer.wait();
        });
        // A failing QVERIFY returns from the test at once; this opens the gate on that path as
        // well, so the listener is not left waiting.
        const test::OpenAtExit release{answer};
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText("  " + SCRATCH + "\n");
        tab.visit_note_text->setPlainText("stare fakty");
        tab.visit_patient_text->setPlainText("stare wnioski");

        tab.correction_button->click();
        // Checked straight after the click: the old result gives way to a progress text and the
        // second box is emptied before any answer exists.
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("Korekta w toku..."));
        QCOMPARE(tab.visit_patient_text->toPlainText(), QString());
        // Once the request has arrived and is held at the gate, the task is certain to be under
        // way, so the checks that follow do not depend on timing.
        QVERIFY(test::spin_until([&] { return arrived.load() == 1; }));
        // Through the key gate and the runner: the progress strip and the stop button reach it.
        QCOMPARE(ctx.gate_calls, 1);
        QVERIFY(ctx.runner_for_tests().is_running());
        QVERIFY(tab.correction_button->text().startsWith("⏳"));
        answer.open();
        // The progress text is replaced whatever the outcome, so waiting for it to vanish also
        // ends on an error, which the next comparison then shows.
        QVERIFY(test::spin_until(
            [&] { return tab.visit_note_text->toPlainText() != "Korekta w toku..."; }));
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("Poprawiony tekst"));
        QVERIFY(test::logged(ctx, "✅ Korekta wykonana.", "SUKCES"));

        const auto r = server->requests().front();
        QVERIFY(test::prompt_of(r).rfind(std::string(logika_ocr_wizyta::CORRECTION_PROMPT), 0) ==
                0);
        QVERIFY(test::prompt_of(r).find("Hemoglobina 9,1 g/dl (L)") != std::string::npos);
        // The correction runs at 0.1 and the analysis at 0.3; a mix-up of the two calls would show
        // here.
        QCOMPARE(test::temperature_of(r), 0.1);
        check_no_personal_data_sent();
        // The listener refers to locals of this function, so it must be taken off the shared
        // server before they go out of scope.
        server->set_request_listener({});
    }

    void stop_button_discards_a_late_answer() {
        server->set_script(Json{{"default_text", DUAL_ANSWER}});
        test::Gate answer;
        std::atomic<int> arrived{0};
        server->set_request_listener([&](const testing::RecordedRequest&) {
            ++arrived;
            answer.wait();
        });
        const test::OpenAtExit release{answer};
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText(SCRATCH);
        tab.visit_note_text->setPlainText("poprzednie fakty");

        tab.analyse_button->click();
        // Cancelling earlier could stop the task before it sent anything, and there would be no
        // late answer to discard.
        QVERIFY(test::spin_until([&] { return arrived.load() == 1; }));
        QVERIFY(ctx.runner_for_tests().cancel_background_task());
        // Opened after the cancellation, so the answer is bound to arrive late.
        answer.open();
        // The worker lets go of its agent once it has handed its result on.
        QVERIFY(test::spin_until([&] { return ctx.agent_ptr.use_count() == 1; }));
        // A result already posted to this thread would still be waiting in the queue. Delivering
        // it now gives a late answer its chance to write into the boxes; without this the checks
        // below could pass too early.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("poprzednie fakty"));
        QCOMPARE(tab.visit_patient_text->toPlainText(), QString());
        // The one status is the starting one, so a cancelled run must not be announced as finished
        // or failed.
        QCOMPARE(ctx.statuses.size(), std::size_t(1));
        QVERIFY(!test::logged(ctx, "✅ Dokumentacja przeanalizowana.", "SUKCES"));
        server->set_request_listener({});
    }

    void without_an_agent() {
        test::VisitTabContext ctx;  // the gate says yes but no agent exists
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText("tekst");
        tab.visit_note_text->setPlainText("fakty");
        // Both actions: one box, nothing started, the boxes as they were.
        for (QPushButton* action : {tab.analyse_button, tab.correction_button}) {
            // A fresh responder for each button, so last() cannot return the box shown for the
            // previous one.
            ui::ScriptedResponder answers;
            action->click();
            QVERIFY(answers.last());
            QCOMPARE(answers.last()->text, QString::fromUtf8(gui::NO_AGENT_TEXT));
            QVERIFY(!ctx.runner_for_tests().is_running());
        }
        QVERIFY(ctx.statuses.empty());
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("fakty"));
    }

    // An empty answer (the provider sends no text) and a 2 MB one, to each model action: a
    // clear Polish message or the whole answer in the result boxes; the scratchpad and the
    // context the user typed stay as they were.
    void empty_and_huge_answers_data() {
        // The two flags give four combinations: which action is pressed and whether the answer is
        // empty or very long.
        QTest::addColumn<bool>("correction");
        QTest::addColumn<bool>("huge");
        QTest::newRow("correction, empty answer") << true << false;
        QTest::newRow("correction, 2 MB answer") << true << true;
        QTest::newRow("analysis, empty answer") << false << false;
        QTest::newRow("analysis, 2 MB answer") << false << true;
    }
    void empty_and_huge_answers() {
        QFETCH(bool, correction);
        QFETCH(bool, huge);
        QString facts, synthesis;
        // Each line carries the length reached so far, 0 in the first and 25 in the second, so the
        // lines differ and a lost or repeated stretch would be noticed. In the empty rows neither
        // loop runs and both texts stay empty.
        while (huge && facts.size() < 1'000'000)
            facts += QString("- Hemoglobina %1 g/dl (L)\n").arg(facts.size());
        while (huge && synthesis.size() < 1'000'000)
            synthesis += QString("Pacjent stabilny, kontrola %1.\n").arg(synthesis.size());
        // The boxes receive trimmed text, so the line break after the last generated line has to
        // go from the expected value as well.
        facts = facts.trimmed();
        synthesis = synthesis.trimmed();
        // A correction answer is one piece, so it is the facts alone; the analysis answer joins
        // both halves with the marker on a line of its own.
        const QString answer = correction
                                   ? facts
                                   : facts + "\n" +
                                         QString::fromUtf8(logika_ocr_wizyta::SPLIT_MARKER.data(),
                                                           logika_ocr_wizyta::SPLIT_MARKER.size()) +
                                         "\n" + synthesis;
        Json rule{{"match", {{"api", "gemini"}}}};
        if (huge)
            rule["text"] = answer.toStdString();
        else  // a candidate whose parts carry no text, as a model that stopped early sends
            rule["body"] =
                Json{{"candidates",
                      {{{"content", {{"parts", Json::array()}}}, {"finishReason", "STOP"}}}}};
        server->set_script(Json{{"responses", Json::array({rule})}});
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText(SCRATCH);
        tab.visit_context_text->setPlainText(CONTEXT);

        // A model that stopped early is a failure: said in red, never as done.
        (correction ? tab.correction_button : tab.analyse_button)->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        // The expected ending depends on both flags: green with the action's own wording for the
        // long answer, red for the empty one.
        const std::pair<QString, QString> done =
            huge ? std::pair<QString, QString>(
                       correction ? "Korekta gotowa." : "Analiza zakończona.", "green")
                 : std::pair<QString, QString>(correction ? "Błąd korekty." : "Błąd analizy.",
                                               "red");
        QCOMPARE(ctx.statuses.back(), done);
        if (huge && correction) QVERIFY(test::logged(ctx, "✅ Korekta wykonana.", "SUKCES"));
        const QString note = tab.visit_note_text->toPlainText();
        if (huge) {
            // The length is compared first, as it gives a short, readable failure. The texts are
            // then compared inside QVERIFY, because QCOMPARE would try to print a million
            // characters.
            QCOMPARE(note.size(), facts.size());
            QVERIFY(note == facts);
            if (!correction) QVERIFY(tab.visit_patient_text->toPlainText() == synthesis);
        } else {
            // left(200) keeps the failure output short for the same reason.
            QVERIFY2(note.startsWith("Błąd AI: ") && note.contains("nie zwróciło tekstu"),
                     qPrintable(note.left(200)));
            if (!correction)
                QCOMPARE(tab.visit_patient_text->toPlainText(),
                         QString::fromUtf8(logika_ocr_wizyta::NO_SYNTHESIS_TEXT.data(),
                                           logika_ocr_wizyta::NO_SYNTHESIS_TEXT.size()));
        }
        QCOMPARE(tab.quick_ocr_result_text->toPlainText(), SCRATCH);
        QCOMPARE(tab.visit_context_text->toPlainText(), CONTEXT);
        QVERIFY(ctx.runner_errors.empty());
    }

    void a_second_press_while_the_first_runs_starts_nothing_data() {
        QTest::addColumn<bool>("correction");
        QTest::newRow("analysis") << false;
        QTest::newRow("correction") << true;
    }

    void a_second_press_while_the_first_runs_starts_nothing() {
        // The first answer is held back; a press meanwhile (on a new scratchpad) sends nothing and
        // says why, and the boxes end with the first press's answer; the other action stays free.
        QFETCH(bool, correction);
        // For "pierwsze" this gives "Fakty pierwsze" and, in the analysis, the marker followed by
        // "Wnioski pierwsze", so the boxes show which request they were filled from.
        const auto answer_for = [&](const std::string& which) {
            const std::string facts = "Fakty " + which;
            return correction ? facts
                              : facts + "\n" + std::string(logika_ocr_wizyta::SPLIT_MARKER) +
                                    "\nWnioski " + which;
        };
        // Rules are matched on the scratchpad text in the request. The first answer is delayed by
        // 1.5 seconds so that the second press falls within the run; a second request, if one were
        // sent, would bring back its own distinct answer.
        server->set_script(
            Json{{"responses", Json::array({{{"match", {{"body_contains", "Badanie pierwsze"}}},
                                             {"delay_ms", 1500},
                                             {"text", answer_for("pierwsze")}},
                                            {{"match", {{"body_contains", "Badanie drugie"}}},
                                             {"text", answer_for("drugie")}}})}});
        test::VisitTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        QuickOcrTab tab(ctx);
        QPushButton* button = correction ? tab.correction_button : tab.analyse_button;
        QPushButton* other = correction ? tab.analyse_button : tab.correction_button;

        tab.quick_ocr_result_text->setPlainText("Badanie pierwsze: hemoglobina 9,1 g/dl");
        button->click();
        // The first request must have left with the first text before the scratchpad is
        // overwritten.
        QVERIFY(test::spin_until([&] { return server->request_count() == 1; }));
        tab.quick_ocr_result_text->setPlainText("Badanie drugie: hemoglobina 12,0 g/dl");
        button->click();
        QCOMPARE(ctx.statuses.back(),
                 std::make_pair(QString::fromUtf8(gui::STILL_RUNNING_TEXT), QString("blue")));
        QCOMPARE(ctx.runner_for_tests().tasks_in_flight(), 1);
        // The hourglass belongs to the pressed button; the other action must not look busy.
        QVERIFY(!other->text().startsWith("⏳"));
        // Every worker lets go of the agent once it has handed its result on.
        QVERIFY(test::spin_until([&] { return ctx.runner_for_tests().tasks_in_flight() == 0; }));
        QVERIFY(test::spin_until([&] { return ctx.agent_ptr.use_count() == 1; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Counted again after the runner is idle and the queue is drained, so a press that had
        // merely been queued would be caught too.
        QCOMPARE(server->request_count(), std::size_t(1));
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("Fakty pierwsze"));
        if (!correction)
            QCOMPARE(tab.visit_patient_text->toPlainText(), QString("Wnioski pierwsze"));
    }

    void analysis_result_both_empty_is_an_error() {
        test::VisitTabContext ctx;
        QuickOcrTab tab(ctx);
        tab.visit_note_text->setPlainText("zostaje");
        // Calls the result handler directly, so no agent or server is involved. Two empty halves
        // count as a failure and must not wipe an earlier result.
        tab._on_quick_ocr_done({"", ""});
        QCOMPARE(ctx.statuses.back(), std::make_pair(QString("Błąd analizy."), QString("red")));
        QCOMPARE(tab.visit_note_text->toPlainText(), QString("zostaje"));
    }

    // ---- small buttons and the seam

    void pull_paste_copy_and_clear() {
        test::VisitTabContext ctx;
        QuickOcrTab tab(ctx);
        tab.quick_ocr_result_text->setPlainText("moje notatki");
        // A null panel and one with nothing but whitespace are treated alike: the user's notes
        // stay and an information box explains why.
        for (const QString& panel : {QString(), QString("  \n\t ")}) {
            ctx.ocr_panel = panel;
            ui::ScriptedResponder dialogs;
            tab.pull_ocr_button->click();
            QCOMPARE(tab.quick_ocr_result_text->toPlainText(), QString("moje notatki"));
            // Said as in every tab.
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->kind, ui::DialogKind::Info);
            QCOMPARE(dialogs.last()->title, QString("Pusto"));
            QCOMPARE(dialogs.last()->text, QString("Brak nowych danych w panelu OCR."));
        }
        ctx.ocr_panel = "\n========== SKAN 10:00:00 ==========\nWynik\n\n";
        tab.pull_ocr_button->click();
        // A pull replaces the notes that were there and trims the panel's outer blank lines,
        // unlike append_ocr_text in the seam test, which adds to them.
        QCOMPARE(tab.quick_ocr_result_text->toPlainText(),
                 QString("========== SKAN 10:00:00 ==========\nWynik"));
        QVERIFY(ctx.logs.empty());

        // Paste at the cursor; a clipboard marked secret is never read.
        ctx.clip.contents_text = "hasło";
        ctx.clip.secret = true;
        tab.paste_context_button->click();
        QCOMPARE(tab.visit_context_text->toPlainText(), QString());
        ctx.clip.secret = false;
        ctx.clip.contents_text = "wklejone";
        tab.paste_context_button->click();
        QCOMPARE(tab.visit_context_text->toPlainText(), QString("wklejone"));

        tab.visit_note_text->setPlainText("fakty\nlinia 2");
        tab.visit_patient_text->setPlainText("synteza");
        tab.copy_note_button->click();
        tab.copy_patient_button->click();
        // Copies arrive in the order of the presses, and the line break inside the facts is
        // preserved.
        QCOMPARE(ctx.clip.set_calls, QStringList({"fakty\nlinia 2", "synteza"}));

        struct Trash {
            QPushButton* button;
            QPlainTextEdit* box;
        };
        // Each button is paired with its own box, and all four hold text by now, so a button wired
        // to the wrong box leaves its own one filled and fails.
        for (const Trash& t : {Trash{tab.clear_ocr_button, tab.quick_ocr_result_text},
                               Trash{tab.clear_context_button, tab.visit_context_text},
                               Trash{tab.clear_note_button, tab.visit_note_text},
                               Trash{tab.clear_patient_button, tab.visit_patient_text}}) {
            t.button->click();
            QCOMPARE(t.box->toPlainText(), QString());
        }
    }

    void dictation_goes_into_the_focused_box() {
        test::VisitTabContext ctx;
        QuickOcrTab tab(ctx);
        // A widget gets keyboard focus only in a shown, active window, so both calls are needed
        // before setFocus.
        tab.show();
        QApplication::setActiveWindow(&tab);
        tab.visit_context_text->setFocus();
        // A real mouse press, because click() does not move the focus. If the button took focus
        // when pressed, the dictated text would lose its target box.
        QTest::mouseClick(tab.dictate_button, Qt::LeftButton);
        QCOMPARE(ctx.voice_calls, 1);
        QCOMPARE(ctx.voice_focus, tab.visit_context_text);
    }

    void seam_hooks() {
        test::VisitTabContext ctx;
        QuickOcrTab tab(ctx);
        QCOMPARE(tab.tab_id(), QString("ocr"));
        QCOMPARE(tab.reset_failure_text(), QString("Błąd resetu Wizyty: "));
        QCOMPARE(tab.clear_question().title, QString("Czyść Wizytę"));
        QCOMPARE(tab.clear_question().text, QString("Wyczyścić wszystkie pola w tej zakładce?"));

        // Ties each key to its pane: swapped entries would apply one splitter's remembered
        // position to the other.
        const auto remembered = tab.splitter_slots();
        QCOMPARE(remembered.size(), std::size_t(2));
        QCOMPARE(remembered[0].key, QString("ocr_sash_pos"));
        QCOMPARE(remembered[0].pane.data(), tab.ocr_pane);
        QCOMPARE(remembered[1].key, QString("ocr_right_v_sash_pos"));
        QCOMPARE(remembered[1].pane.data(), tab.ocr_right_v_pane);

        // OCR routing appends to the scratchpad, after a blank line when it holds text.
        QVERIFY(tab.append_ocr_text("pierwszy"));
        QVERIFY(tab.append_ocr_text("drugi"));
        QCOMPARE(tab.quick_ocr_result_text->toPlainText(), QString("pierwszy\n\ndrugi"));

        // The profile's list at load; the text in the combo box stays.
        tab.visit_type_combo->setEditText("wpisany");
        // The profile's list changes first and apply_config then reads it again; the empty object
        // passed in shows that the types come from the context's list.
        ctx.lists[gui::TemplateList::Visit] = {"Typ A", "Typ B"};
        tab.apply_config(Json::object());
        QCOMPARE(test::combo_items(tab.visit_type_combo), QStringList({"Typ A", "Typ B"}));
        QCOMPARE(tab.visit_type_combo->currentText(), QString("wpisany"));

        using Clear = void (QuickOcrTab::*)();
        // Both ways of clearing must act alike, so they run through one loop as member pointers,
        // with the boxes refilled before each.
        for (Clear clear : {&QuickOcrTab::clear_tab, &QuickOcrTab::clear_for_new_patient}) {
            for (QPlainTextEdit* box : {tab.quick_ocr_result_text, tab.visit_context_text,
                                        tab.visit_note_text, tab.visit_patient_text})
                box->setPlainText("x");
            (tab.*clear)();
            for (QPlainTextEdit* box : {tab.quick_ocr_result_text, tab.visit_context_text,
                                        tab.visit_note_text, tab.visit_patient_text})
                QCOMPARE(box->toPlainText(), QString());
            // The visit type is a choice and not patient text, so clearing leaves it alone.
            QCOMPARE(tab.visit_type_combo->currentText(), QString("wpisany"));
        }
    }

    void an_empty_list_selects_nothing() {
        test::VisitTabContext ctx;
        // Emptied before the tab is built, because the constructor fills the combo box from this
        // list.
        ctx.lists[gui::TemplateList::Visit] = {};
        QuickOcrTab tab(ctx);
        QCOMPARE(tab.visit_type_combo->count(), 0);
        QCOMPARE(tab.visit_type_combo->currentText(), QString());
    }
};

// Generates main with the application object and runs the slots. The moc output is included after
// it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(VisitTabTests)
#include "visit_tab_tests.moc"
