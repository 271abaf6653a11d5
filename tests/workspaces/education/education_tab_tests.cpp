// The " Edukacje " tab through the dialogs seam: the education plan, the planner handing topics
// back, the template manager's save into the profile, the two model actions end to end through
// a real agent against the loopback fake provider (with the privacy check of every recorded
// request), the stop button, a second press, the printouts and the seam hooks (the tab inside
// the real main window: tests/app/tabs).
#include <stdlib.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

#include "ai/local_data_agent.h"
#include "education_tab_context.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "hover_hints.h"
#include "platform/dummy_secret_protector.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "widget_helpers.h"
#include "workspaces/education/education_tab.h"
#include "workspaces/education/logika_edukacja.h"

using namespace kelvora;
using workspaces::EducationTab;

namespace {

// Builds the text and colour pair in which the context records a status, so both are compared at
// once.
std::pair<QString, QString> status(const char* text, const char* colour) {
    return {QString::fromUtf8(text), QString::fromUtf8(colour)};
}

// Name, number and phone are planted for the privacy check. The prompt checks below look for the
// opening words "Wypis ze szpitala.", so those must stay in step with them.
const QString SCRATCH = QStringLiteral(
    "Wypis ze szpitala. Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567.\n"
    "Rozpoznanie: nadciśnienie tętnicze, cukrzyca typu 2.");
// A second person, with the phone written with dashes where the scratch text uses spaces, so that
// both spellings pass through the privacy check.
const QString NOTES = QStringLiteral("Córka (kontakt): Anna Nowak, tel. 501-222-333. Pali 10/d.");

// Repeats the name and number of the scratch text, so the same identity reaches the tab both as
// free text and as record fields.
Record planted_record() {
    return Record{{"plec", "M"},
                  {"wiek", 72},
                  {"imie", "Jan"},
                  {"nazwisko", "Kowalski"},
                  {"pesel", "44051401458"},
                  {"rr_skurczowe", 150}};
}

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

// One loopback provider serves the whole class, while each test builds its own context and tab.
// The context is declared before the tab that is constructed from it, so the tab is destroyed
// first.
class EducationTabTests : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeProvider> server;

    // An empty answer from planted_leak means nothing was found. QVERIFY2 returns from this helper
    // alone: a leak marks the test as failed, but the calling test runs on to its next line.
    void check_no_personal_data_sent() {
        const QString leak = test::planted_leak(*server);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

    // A context with the planted inputs and a real agent.
    static void plant(test::EducationTabContext& ctx, EducationTab& tab) {
        // Needed before a model button is pressed, because without an agent the tab shows a
        // message and starts nothing. Agent and record go into the context, the two texts into the
        // tab's boxes.
        ctx.agent_ptr = test::fake_provider_agent();
        ctx.record = planted_record();
        tab.education_ocr_container->setPlainText(SCRATCH);
        tab.education_manual_context_text->setPlainText(NOTES);
    }

  private slots:
    void initTestCase() {
        // The cast holds because QTEST_MAIN creates a QApplication in a program built with Qt
        // Widgets.
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        server = test::start_fake_provider();
    }
    // Qt Test calls this before each test function, not before each case of a loop, so tests that
    // loop over cases clear the requests themselves.
    void init() { test::reset_fake_provider(*server); }
    void cleanupTestCase() { server.reset(); }

    // ---- the plan

    void plan_takes_each_topic_once() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        // The box offers the profile's list unchanged and in the same order.
        QCOMPARE(test::combo_items(tab.education_topic_combobox),
                 test::qlist(ctx.lists[gui::TemplateList::Education]));
        QCOMPARE(tab.education_topic_combobox->currentText(), QString());  // nothing preselected

        // With both flags false the press must change nothing and log nothing.
        struct AddCase {
            QString typed;
            bool added;
            bool warned;
        };
        // The order matters: the first entry is trimmed to "Dieta DASH", which makes the second a
        // duplicate. The last one is in no template list and is still accepted, so the plan takes
        // free text.
        const AddCase adds[] = {
            {"  Dieta DASH ", true, false},
            {"Dieta DASH", false, true},
            {"   ", false, false},
            {"", false, false},
            {"ulotka o inhalatorze dla seniora", true, false},
        };
        // Mirrors the list box through the rest of this test; the later steps start from the two
        // rows left by the loop.
        QStringList expected;
        for (const AddCase& c : adds) {
            // Cleared for each case, so that the check for an empty log speaks of this press
            // alone.
            ctx.logs.clear();
            tab.education_topic_combobox->setEditText(c.typed);
            tab.add_topic_button->click();
            const QString topic = c.typed.trimmed();
            if (c.added) expected << topic;
            QCOMPARE(test::list_items(tab.education_topic_listbox), expected);
            // Emptied whether or not it was added; blank text is left alone.
            QCOMPARE(tab.education_topic_combobox->currentText(),
                     topic.isEmpty() ? c.typed : QString());
            if (c.added) QVERIFY(test::logged(ctx, "Dodano do planu: " + topic, "INFO"));
            if (c.warned)
                QVERIFY(test::logged(ctx, "Temat '" + topic + "' już jest na liście.", "WARN"));
            if (!c.added && !c.warned) QVERIFY(ctx.logs.empty());
        }

        // The planner's choice: the new ones in order, duplicates within it once, a count logged.
        ctx.logs.clear();
        // Of these four names "Dieta DASH" is already in the plan and "Dieta cukrzycowa" comes
        // twice, so two rows are added and the log says 2.
        tab.education_add_topic_from_list(
            {"Dieta cukrzycowa", "Dieta DASH", "Obsługa inhalatora", "Dieta cukrzycowa"});
        expected << "Dieta cukrzycowa"
                 << "Obsługa inhalatora";
        QCOMPARE(test::list_items(tab.education_topic_listbox), expected);
        QVERIFY(test::logged(ctx, "Dodano 2 tematy z planera.", "INFO"));
        ctx.logs.clear();
        tab.education_add_topic_from_list({"Dieta DASH"});
        QCOMPARE(test::list_items(tab.education_topic_listbox), expected);
        // With nothing new there is no count line at all, not one saying 0.
        QVERIFY(ctx.logs.empty());

        // Removing: nothing without a selection, then the selected row with a log line.
        tab.education_topic_listbox->clearSelection();
        tab.remove_topic_button->click();
        QCOMPARE(test::list_items(tab.education_topic_listbox), expected);
        // Row 1 is the typed leaflet topic, between "Dieta DASH" and the planner's topics.
        tab.education_topic_listbox->setCurrentRow(1);
        tab.remove_topic_button->click();
        // Must be checked before removeAt below, while expected.at(1) still names the removed row.
        QVERIFY(test::logged(ctx, "Usunięto temat: " + expected.at(1), "INFO"));
        expected.removeAt(1);
        QCOMPARE(test::list_items(tab.education_topic_listbox), expected);
        // A second press removes nothing: the row that moved up was never selected.
        ctx.logs.clear();
        tab.remove_topic_button->click();
        QCOMPARE(test::list_items(tab.education_topic_listbox), expected);
        QVERIFY(ctx.logs.empty());

        tab.clear_plan_button->click();  // no question asked
        QCOMPARE(tab.education_topic_listbox->count(), 0);
    }

    void a_long_plan_and_template_list() {
        test::EducationTabContext ctx;
        std::vector<std::string> many;
        for (int i = 0; i < 500; ++i) many.push_back("Temat edukacyjny numer " + std::to_string(i));
        // Gives 501 entries with 500 different texts: the combo box shows the list as it is, while
        // the plan drops the repeat.
        many.push_back(many.front());  // a duplicate in the profile's list
        // Set before the tab is built, because the tab fills its combo box from this list during
        // construction.
        ctx.lists[gui::TemplateList::Education] = many;
        EducationTab tab(ctx);
        QCOMPARE(tab.education_topic_combobox->count(), 501);
        tab.education_add_topic_from_list(many);
        QCOMPARE(tab.education_topic_listbox->count(), 500);
        // The log uses the same noun form for any count, here 500 as well as 2.
        QVERIFY(test::logged(ctx, "Dodano 500 tematy z planera.", "INFO"));
    }

    void planner_hands_the_checked_topics_to_the_plan() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        // Put into the plan first, so that one of the topics checked below is already there.
        tab.education_topic_combobox->setEditText("Dieta DASH");
        tab.add_topic_button->click();

        tab.planner_button->click();
        // A QPointer becomes null when its object is deleted, so waiting for !p waits for the
        // popup to be really gone, not just hidden.
        QPointer<workspaces::EducationPlannerPopup> p = tab.planner();
        QVERIFY(p);
        QCOMPARE(p->windowTitle(), QString("Planer Edukacji - Dodaj Wiele"));
        QCOMPARE(p->topic_count(), std::size_t(4));
        // One already in the plan, two new ones, checked bottom up.
        p->set_checked(3, true);
        // The rows are those of the context's list: 3 is "Obsługa inhalatora", 2 is "Dieta DASH"
        // and 0 is "Porada antynikotynowa".
        p->set_checked(2, true);
        p->set_checked(0, true);
        ctx.logs.clear();
        p->add_button->click();
        QTRY_VERIFY(!p);
        // The new topics follow the order of the planner's list, row 0 before row 3, not the order
        // of checking. The topic already in the plan keeps its place and is left out of the count.
        QCOMPARE(test::list_items(tab.education_topic_listbox),
                 QStringList({"Dieta DASH", "Porada antynikotynowa", "Obsługa inhalatora"}));
        QVERIFY(test::logged(ctx, "Dodano 2 tematy z planera.", "INFO"));

        // Nothing checked: closes and adds nothing.
        tab.open_education_planner();
        p = tab.planner();
        ctx.logs.clear();
        p->add_button->click();
        QTRY_VERIFY(!p);
        QCOMPARE(tab.education_topic_listbox->count(), 3);
        QVERIFY(ctx.logs.empty());
    }

    void manager_from_the_planner_saves_into_the_profile() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        // Typed before the list is changed, to show further down that refilling the combo box
        // keeps unfinished input.
        tab.education_topic_combobox->setEditText("wpisany temat");
        tab.open_education_planner();
        QPointer<workspaces::EducationPlannerPopup> p = tab.planner();
        p->manage_button->click();
        // The planner closes itself when it hands over to the manager, so the two are not open
        // together.
        QTRY_VERIFY(!p);
        QPointer<workspaces::EducationTemplateManager> m = tab.template_manager();
        QVERIFY(m);
        QCOMPARE(m->windowTitle(), QString("Menedżer Szablonów Edukacji"));

        // Catches and records the message boxes shown from here on, so that last() can be checked.
        ui::ScriptedResponder dialogs;
        // Surrounding blanks do not make a new template: the trimmed text equals an existing one
        // and is refused.
        m->entry->setText("  Dieta DASH  ");
        m->add_button->click();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->text, QString("Ten szablon już istnieje."));
        m->entry->setText("Dieta w niewydolności serca");
        m->add_button->click();
        // Row 0 is "Porada antynikotynowa". Four entries, plus the new one at the end, minus this
        // one leave the four expected below.
        m->list->setCurrentRow(0);
        m->delete_button->click();
        QCOMPARE(ctx.saves, 0);  // nothing outside until the save

        m->save_button->click();
        const QStringList expected = {"Dieta cukrzycowa", "Dieta DASH", "Obsługa inhalatora",
                                      "Dieta w niewydolności serca"};
        QCOMPARE(test::qlist(ctx.lists[gui::TemplateList::Education]), expected);
        QCOMPARE(test::qlist(ctx.saved_list), expected);  // saved after the list was set
        QCOMPARE(ctx.saves, 1);
        QVERIFY(!ctx.last_save_silent);
        QVERIFY(test::logged(ctx, "Zaktualizowano listę szablonów edukacji.", "KONFIG"));
        QCOMPARE(test::combo_items(tab.education_topic_combobox), expected);  // at once
        QCOMPARE(tab.education_topic_combobox->currentText(), QString("wpisany temat"));
        QTRY_VERIFY(!m);

        // The next planner shows the saved list.
        tab.open_education_planner();
        // The count is four before and after the edit, so it is the text of the last row that
        // tells the new list from the old.
        QCOMPARE(tab.planner()->topic_count(), std::size_t(4));
        QCOMPARE(tab.planner()->topic_list->item(static_cast<int>(3))->text(),
                 QString("Dieta w niewydolności serca"));
        tab.planner()->cleanup_and_destroy();
    }

    // ---- the model actions

    void refused_and_empty_requests_send_nothing() {
        test::EducationTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        EducationTab tab(ctx);
        ui::ScriptedResponder dialogs;
        tab.edu_content_text->setPlainText("stare materiały");
        // Blanks and line breaks alone count as no source text.
        tab.education_ocr_container->setPlainText(" \n ");

        tab.btn_gen_content->click();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->title, QString("Pusto"));
        QCOMPARE(dialogs.last()->text,
                 QString("Wpisz temat, dodaj do listy LUB wklej treść (OCR/Kontekst)."));
        // The schedule needs a plan, even with a topic typed.
        tab.education_topic_combobox->setEditText("Dieta DASH");
        tab.btn_gen_schedule->click();
        QCOMPARE(dialogs.last()->title, QString("Brak Planu"));
        QCOMPARE(dialogs.last()->text,
                 QString("Aby stworzyć harmonogram, musisz mieć listę tematów."));
        // Two presses, two calls: the key gate is asked even when the request then turns out to be
        // empty.
        QCOMPARE(ctx.gate_calls, 2);

        // A refused key gate has shown its own message: nothing more here.
        ctx.gate_open = false;
        tab.btn_gen_content->click();
        // With the topic in the plan as well as in the topic box, neither action lacks input, so
        // the closed gate is all that can stop them.
        tab.education_add_to_list();
        tab.btn_gen_schedule->click();
        // Still the two boxes from before the gate was closed.
        QCOMPARE(dialogs.shown.size(), std::size_t(2));
        QVERIFY(ctx.statuses.empty());
        QCOMPARE(server->request_count(), std::size_t(0));
        QCOMPARE(tab.edu_content_text->toPlainText(), QString("stare materiały"));
    }

    void materials_take_exactly_one_path() {
        // The heading and the temperature tell which path was taken: the plan goes out under the
        // patient data heading at 0.4, the other two under the patient card heading at 0.5.
        struct Case {
            const char* name;
            QString topic;
            QStringList plan;
            bool sources;
            const char* style;
            std::string_view heading;
            std::vector<std::string> in_prompt;
            double temperature;
        };
        // The order of precedence: a typed topic is used even beside a plan of three, the plan
        // counts when the topic box is empty, and with neither the sources are sent with a general
        // instruction.
        const Case cases[] = {
            {"a typed topic wins over the plan",
             "Dieta DASH",
             {"Dieta cukrzycowa", "Obsługa inhalatora", "Porada antynikotynowa"},
             true,
             "Uproszczony (Senior)",
             logika_edukacja::PATIENT_CARD_HEADING,
             {"INSTRUKCJA: Dieta DASH\n", std::string(logika_edukacja::STYLE_SENIOR)},
             0.5},
            {"the plan as topics",
             "",
             {"Dieta cukrzycowa", "Obsługa inhalatora"},
             true,
             "Ekspercki (Medyczny)",
             logika_edukacja::PATIENT_DATA_HEADING,
             {"\"tematy\": [", "\"Dieta cukrzycowa\"", "\"Obsługa inhalatora\"",
              std::string(logika_edukacja::STYLE_EXPERT)},
             0.4},
            {"the sources alone",
             "",
             {},
             true,
             "Standardowy (Domyślny)",
             logika_edukacja::PATIENT_CARD_HEADING,
             {"INSTRUKCJA: Opracuj materiały edukacyjne i zalecenia na podstawie załączonego "
              "tekstu.\n",
              std::string(logika_edukacja::STYLE_STANDARD)},
             0.5},
        };
        for (const Case& c : cases) {
            // Needed in each round, as the check below expects exactly one recorded request.
            server->clear_requests();
            server->set_script(
                Json{{"responses",
                      Json::array({{{"match", {{"api", "gemini"}}},
                                    {"text", "## DIETA\n* **pij** wodę\n\n\n\n* sól < 5 g"}}})}});
            test::EducationTabContext ctx;
            EducationTab tab(ctx);
            plant(ctx, tab);
            tab.education_topic_combobox->setEditText(c.topic);
            // Rows go straight into the list box, past the add button with its trimming, duplicate
            // check and log line.
            for (const QString& t : c.plan) tab.education_topic_listbox->addItem(t);
            tab.edu_style_combo->setCurrentText(c.style);

            tab.btn_gen_content->click();
            // The start status is set during the click itself, before any answer can have been
            // handled.
            QCOMPARE(
                ctx.statuses.front(),
                std::make_pair("Generuję materiały edukacyjne (Styl: " + QString(c.style) + ")...",
                               QString("blue")));
            // The click does not wait for the model. The second status comes with the result, so
            // two statuses mean the run has ended.
            QVERIFY2(test::spin_until([&] { return ctx.statuses.size() == 2; }), c.name);
            QCOMPARE(ctx.statuses.back(), status("Materiały gotowe.", "green"));
            // The heading marks and asterisks are gone, the "*" bullets have become "-", and the
            // run of blank lines has shrunk to one line break. The "<" stays, because it belongs
            // to the text.
            QCOMPARE(tab.edu_content_text->toPlainText(),
                     QString("DIETA\n- pij wodę\n- sól < 5 g"));
            QVERIFY(test::logged(ctx, "✅ Materiały edukacyjne wygenerowane.", "SUKCES"));

            const auto requests = server->requests();
            QCOMPARE(requests.size(), std::size_t(1));
            const std::string prompt = test::prompt_of(requests.front());
            // The heading has to fill its own line, with the JSON package starting directly on the
            // next.
            QVERIFY2(has(prompt, "\n" + std::string(c.heading) + "\n{"), c.name);
            for (const auto& part : c.in_prompt) QVERIFY2(has(prompt, part), part.c_str());
            // The package: the verified record, both sources under their headings, the style.
            QVERIFY(has(prompt, "\"metryczka\": {"));
            // The sources travel inside a JSON string here, so their line breaks appear in the
            // prompt as a backslash and an n. The schedule prompt below carries them as real line
            // breaks.
            QVERIFY(has(prompt, "--- DANE Z OCR ---\\nWypis ze szpitala."));
            QVERIFY(has(prompt, "\\n--- NOTATKI RĘCZNE ---\\n"));
            QVERIFY(has(prompt, "\"styl_edukacji\": \"" + std::string(c.style) + "\""));
            // The topic list may be sent on the plan path alone. In the first case a plan exists,
            // but the typed topic must keep it out of the prompt.
            QCOMPARE(has(prompt, "\"tematy\""), c.topic.isEmpty() && !c.plan.isEmpty());
            QCOMPARE(test::temperature_of(requests.front()), c.temperature);
            check_no_personal_data_sent();
            // What the user typed stays.
            QCOMPARE(tab.education_topic_combobox->currentText(), c.topic);
            QCOMPARE(test::list_items(tab.education_topic_listbox), c.plan);
        }
    }

    void schedule_end_to_end_with_the_visits_as_typed() {
        struct Case {
            QString visits;
            std::string in_prompt;
        };
        // The two cases look at different sentences of the prompt, so the visit count is checked
        // in both places; 9 is also the largest count the field accepts.
        const Case cases[] = {{"3", "WYMAGANA LICZBA WIZYT: 3\n"}, {"9", "DOKŁADNIE na 9 wizyt"}};
        for (const Case& c : cases) {
            server->clear_requests();
            // A default answer, with the heading of the patient data and a piece of JSON at its
            // end, as a model that repeats its input would send it.
            server->set_script(Json{{"default_text",
                                     "WIZYTA 1: Bezpieczeństwo\n- Cel: **pomiary**\n- Zakres: RR\n"
                                     "--- DANE PACJENTA ---\n{\"plec\": \"M\"}"}});
            test::EducationTabContext ctx;
            EducationTab tab(ctx);
            plant(ctx, tab);
            tab.education_topic_listbox->addItem("Dieta DASH");
            // A topic with brackets must reach the prompt unchanged, joined to the one before it
            // by a comma and a blank.
            tab.education_topic_listbox->addItem("Samokontrola (pomiary ciśnienia)");
            tab.edu_visits_spinbox->set_text(c.visits);

            tab.btn_gen_schedule->click();
            QCOMPARE(ctx.statuses.front(),
                     std::make_pair("Planowanie " + c.visits + " wizyt...", QString("blue")));
            QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
            QCOMPARE(ctx.statuses.back(), status("Harmonogram gotowy.", "green"));
            // The echoed patient data is cut off.
            QCOMPARE(tab.edu_schedule_text->toPlainText(),
                     QString("WIZYTA 1: Bezpieczeństwo\n- Cel: pomiary\n- Zakres: RR"));
            QVERIFY(test::logged(ctx, "✅ Harmonogram IPOM gotowy.", "SUKCES"));
            const std::string prompt = test::prompt_of(server->requests().front());
            QVERIFY(has(prompt, "Tematy edukacji: Dieta DASH, Samokontrola (pomiary ciśnienia)\n"));
            QVERIFY(has(prompt, c.in_prompt));
            // Real line breaks: this prompt takes the sources as plain text, not inside the JSON
            // package.
            QVERIFY(has(prompt, "3. Kontekst: --- DANE Z OCR ---\nWypis ze szpitala."));
            QCOMPARE(test::temperature_of(server->requests().front()), 0.4);
            check_no_personal_data_sent();
        }
    }

    void failures_reach_the_user() {
        // A provider error comes back as the generator's text, shown like a result.
        server->set_script(Json{{"responses", Json::array({{{"match", {{"api", "gemini"}}},
                                                            {"status", 400},
                                                            {"error", "model niedostępny"}}})}});
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        plant(ctx, tab);
        tab.education_topic_combobox->setEditText("Dieta DASH");
        tab.btn_gen_content->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QVERIFY(tab.edu_content_text->toPlainText().startsWith("Błąd generowania dynamicznego: "));
        QVERIFY(tab.edu_content_text->toPlainText().contains("model niedostępny"));
        // The provider's error became text before it reached the runner, so for the runner the
        // task succeeded.
        QVERIFY(ctx.runner_errors.empty());

        // A visit count that is no whole number in range is said beside the field: no status,
        // no box, no call, the schedule kept.
        server->clear_requests();
        // The plan must not be empty here, or the message about the missing plan could appear
        // instead of the hint at the visit field.
        tab.education_topic_listbox->addItem("Dieta DASH");
        tab.edu_schedule_text->setPlainText("poprzedni harmonogram");
        // A word, nothing, the values just outside 1 to 9, a fraction with a decimal comma and a
        // negative number.
        for (const char* typed : {"dwie", "", "0", "10", "2,5", "-3"}) {
            tab.edu_visits_spinbox->set_text(typed);
            // Taken before the press, since the statuses of the first run are still in the list.
            const auto statuses = ctx.statuses.size();
            // A new responder in each round, so a null last() means that this very press showed no
            // box.
            ui::ScriptedResponder dialogs;
            tab.btn_gen_schedule->click();
            QCOMPARE(tab.edu_visits_hint->text(), QString("Wpisz liczbę całkowitą od 1 do 9."));
            QCOMPARE(ctx.statuses.size(), statuses);
            QVERIFY2(dialogs.last() == nullptr, typed);
        }
        QCOMPARE(tab.edu_schedule_text->toPlainText(), QString("poprzedni harmonogram"));
        QCOMPARE(server->request_count(), std::size_t(0));
        QVERIFY(ctx.runner_errors.empty());
        // Blanks around the number are accepted, and the hint goes away as soon as the text is
        // valid, without another press.
        tab.edu_visits_spinbox->set_text(" 4 ");
        QCOMPARE(tab.edu_visits_hint->text(), QString());

        // No agent behind an open gate: one box, nothing started.
        ctx.runner_errors.clear();
        // The gate is still open, so the press gets past it and finds that there is no agent.
        ctx.agent_ptr.reset();
        {
            ui::ScriptedResponder answers;
            tab.btn_gen_content->click();
            QVERIFY(answers.last());
            QCOMPARE(answers.last()->text, QString::fromUtf8(gui::NO_AGENT_TEXT));
            QVERIFY(!ctx.runner_for_tests().is_running());
            QVERIFY(ctx.runner_errors.empty());
        }

        // Empty results are errors on the status line; the boxes keep their text.
        tab._update_education_content("");
        QCOMPARE(ctx.statuses.back(), status("Błąd generowania materiałów.", "red"));
        tab._update_education_schedule("");
        QCOMPARE(ctx.statuses.back(), status("Błąd harmonogramu.", "red"));
        QCOMPARE(tab.edu_schedule_text->toPlainText(), QString("poprzedni harmonogram"));
    }

    void an_answer_of_marks_only_is_no_result() {
        // Nothing is left once the Markdown marks are cleaned off: the status says so and the
        // materials already in the box stay.
        server->set_script(Json{{"default_text", "**\n## \n[KONIEC]\n~~"}});
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        plant(ctx, tab);
        // The box is filled first, because an empty one could not show whether the old text was
        // kept or overwritten by an empty answer.
        tab.edu_content_text->setPlainText("poprzednie materiały");
        tab.education_topic_listbox->addItem("Dieta DASH");
        tab.btn_gen_content->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QCOMPARE(ctx.statuses.back(), status("Błąd generowania materiałów.", "red"));
        QCOMPARE(tab.edu_content_text->toPlainText(), QString("poprzednie materiały"));
        QVERIFY(!test::logged(ctx, "✅ Materiały edukacyjne wygenerowane.", "SUKCES"));
    }

    void large_answer_is_shown_whole() {
        // Grows by whole lines until it reaches 2 MiB (2,097,152 bytes), so it never ends in the
        // middle of a multi-byte letter.
        std::string big;
        while (big.size() < 2 * 1024 * 1024) big += "- Zalecenie: pić wodę regularnie\n";
        server->set_script(Json{{"default_text", big}});
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        plant(ctx, tab);
        tab.education_topic_listbox->addItem("Dieta DASH");
        tab.btn_gen_content->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QCOMPARE(ctx.statuses.back(), status("Materiały gotowe.", "green"));
        // The expected text comes from the tab's own cleaning function: this test is about nothing
        // being cut off on the way, not about what the cleaning does.
        QCOMPARE(tab.edu_content_text->toPlainText().toStdString(),
                 logika_edukacja::_clean_markdown(big));
    }

    void stop_button_discards_a_late_answer() {
        server->set_script(Json{{"default_text", "WIZYTA 1: spóźniona"}});
        test::Gate answer;
        // Atomic, because the listener raises it while the test's own thread reads it.
        std::atomic<int> arrived{0};
        // Holding the listener in wait() keeps the answer back until the gate opens, which makes
        // the order of stop and answer certain without any timing.
        server->set_request_listener([&](const testing::RecordedRequest&) {
            ++arrived;
            answer.wait();
        });
        // Opens the gate on every way out of the test. A failed QVERIFY returns early, and without
        // this the listener would go on waiting.
        const test::OpenAtExit release{answer};
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        plant(ctx, tab);
        tab.education_topic_listbox->addItem("Dieta DASH");
        tab.edu_schedule_text->setPlainText("poprzedni harmonogram");

        tab.btn_gen_schedule->click();
        // The stop must hit a request already under way; pressed earlier, it might cancel a task
        // that had sent nothing.
        QVERIFY(test::spin_until([&] { return arrived.load() == 1; }));
        QVERIFY(ctx.runner_for_tests().cancel_background_task());
        // Opened after the cancel, so the answer is certain to come too late.
        answer.open();
        // The running task shares the agent. Once the context's pointer is the sole owner, the
        // task has let go of it and can bring nothing more.
        QVERIFY(test::spin_until([&] { return ctx.agent_ptr.use_count() == 1; }));
        // Delivers whatever the task may still have queued for the tab, so that a wrongly kept
        // late answer would show up before the checks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(tab.edu_schedule_text->toPlainText(), QString("poprzedni harmonogram"));
        // The planning status is the only one; a stopped run adds neither a success nor an error.
        QCOMPARE(ctx.statuses.size(), std::size_t(1));
        QVERIFY(!test::logged(ctx, "✅ Harmonogram IPOM gotowy.", "SUKCES"));
        // The listener refers to local variables of this test, so it is removed before they go out
        // of scope.
        server->set_request_listener({});
    }

    void a_second_press_while_the_first_runs_starts_nothing() {
        // The first answer is held back; a press meanwhile (with another topic) sends nothing and
        // says why, and the box ends with the first press's answer.
        server->set_script(
            Json{{"responses", Json::array({{{"match", {{"body_contains", "Temat pierwszy"}}},
                                             {"delay_ms", 1500},
                                             {"text", "Odpowiedź pierwsza"}},
                                            {{"match", {{"body_contains", "Temat drugi"}}},
                                             {"text", "Odpowiedź druga"}}})}});
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        plant(ctx, tab);
        tab.education_topic_combobox->setEditText("Temat pierwszy");
        tab.btn_gen_content->click();
        // The hourglass in the caption marks the button as busy right after the press.
        QVERIFY(tab.btn_gen_content->text().startsWith("⏳"));
        tab.education_topic_combobox->setEditText("Temat drugi");
        tab.btn_gen_content->click();
        QCOMPARE(ctx.statuses.back(), status(gui::STILL_RUNNING_TEXT, "blue"));
        // Waits for the task count and not for a number of statuses, because the refused press
        // adds a status of its own.
        QVERIFY(test::spin_until([&] { return ctx.runner_for_tests().tasks_in_flight() == 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(server->request_count(), std::size_t(1));
        QCOMPARE(tab.edu_content_text->toPlainText(), QString("Odpowiedź pierwsza"));
        QCOMPARE(ctx.statuses.back(), status("Materiały gotowe.", "green"));
        // The caption is back to normal, so the button can be told to be free again.
        QVERIFY(!tab.btn_gen_content->text().startsWith("⏳"));
    }

    // ---- printouts

    void printouts() {
        struct Case {
            // Pointers to members let both printouts, each with its own button and box, run
            // through the same checks.
            QPushButton* EducationTab::*button;
            QPlainTextEdit* EducationTab::*box;
            QString empty_text;
            std::string kind;
            std::string title;
        };
        const Case cases[] = {
            {&EducationTab::print_content_button, &EducationTab::edu_content_text,
             "Wygeneruj najpierw treść.", "education", "INDYWIDUALNE ZALECENIA ZDROWOTNE"},
            {&EducationTab::print_schedule_button, &EducationTab::edu_schedule_text,
             "Najpierw wygeneruj harmonogram.", "education_schedule",
             "HARMONOGRAM OPIEKI EDUKACYJNEJ (IPOM)"},
        };
        for (const Case& c : cases) {
            // A new context for each case, so the lists of printed pages and log lines start
            // empty.
            test::EducationTabContext ctx;
            ctx.doctor = {"lek.", "Anna", "Lekarska", "1234567"};
            ctx.patient_fields = {"Jan", "Kowalski", "72", "44051401458"};
            EducationTab tab(ctx);
            ui::ScriptedResponder dialogs;
            (tab.*c.box)->setPlainText("  \n ");
            (tab.*c.button)->click();
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->title, QString("Brak Treści"));
            QCOMPARE(dialogs.last()->text, c.empty_text);
            QVERIFY(ctx.printed.empty());

            (tab.*c.box)->setPlainText("\n  sól < 5 g & \"mniej\"\nlinia 2  \n");
            (tab.*c.button)->click();
            QCOMPARE(ctx.printed.size(), std::size_t(1));
            const auto& printed = ctx.printed.front();
            QCOMPARE(printed.kind, c.kind);
            QVERIFY(printed.encoding == templates::PageEncoding::Utf8);
            QVERIFY(has(printed.page, c.title));
            // The ends are trimmed, which is why a tag follows "linia 2" directly. The inner line
            // break stays, and <, & and quotation marks are escaped, so the text cannot be read as
            // HTML.
            QVERIFY(has(printed.page, "sól &lt; 5 g &amp; &quot;mniej&quot;\nlinia 2<"));
            // The page is for the patient, so the name and number appear in full here, unlike in
            // the prompts.
            QVERIFY(has(printed.page, "Jan Kowalski, PESEL: 44051401458"));
            QVERIFY(has(printed.page, "lek. Anna Lekarska"));
            QVERIFY(ctx.logs.empty());  // no log line
            // The one box is that of the empty press; a page that was printed shows none.
            QCOMPARE(dialogs.shown.size(), std::size_t(1));

            // From here on the context reports a failed print, and its text must reach the user
            // word for word.
            ctx.print_answer = {false, {}, "Brak dostępu do katalogu tymczasowego"};
            (tab.*c.button)->click();
            QCOMPARE(dialogs.last()->kind, ui::DialogKind::Error);
            QCOMPARE(dialogs.last()->title, QString("Błąd HTML"));
            QCOMPARE(dialogs.last()->text, QString("Brak dostępu do katalogu tymczasowego"));
        }
    }

    // ---- small buttons and the seam

    void sources_and_small_buttons() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        ui::ScriptedResponder dialogs;
        tab.education_ocr_container->setPlainText("moje notatki");
        // A null string and one of mere white space must be treated alike: a message, and the
        // notes already in the box kept.
        for (const QString& panel : {QString(), QString("  \n\t ")}) {
            ctx.ocr_panel = panel;
            tab.pull_ocr_button->click();
            QCOMPARE(tab.education_ocr_container->toPlainText(), QString("moje notatki"));
            QCOMPARE(dialogs.last()->kind, ui::DialogKind::Info);
            QCOMPARE(dialogs.last()->title, QString("Pusto"));
            QCOMPARE(dialogs.last()->text, QString("Brak nowych danych w panelu OCR."));
        }
        ctx.ocr_panel = "\n== SKAN ==\nWynik\n\n";
        tab.pull_ocr_button->click();
        // Pulling replaces the earlier notes and trims the blank lines at both ends.
        QCOMPARE(tab.education_ocr_container->toPlainText(), QString("== SKAN ==\nWynik"));
        QVERIFY(test::logged(ctx, "Pobrano dane z OCR (Edukacja).", "INFO"));

        ctx.clip.contents_text = "hasło";
        // A clipboard marked as secret is not pasted, so the box stays empty until the mark is
        // taken off below.
        ctx.clip.secret = true;
        tab.paste_context_button->click();
        QCOMPARE(tab.education_manual_context_text->toPlainText(), QString());
        ctx.clip.secret = false;
        ctx.clip.contents_text = "wklejone";
        tab.paste_context_button->click();
        tab.paste_scratch_button->click();
        QCOMPARE(tab.education_manual_context_text->toPlainText(), QString("wklejone"));
        // Checked with contains, as this box still holds the text pulled from the panel.
        QVERIFY(tab.education_ocr_container->toPlainText().contains("wklejone"));

        tab.edu_schedule_text->setPlainText("WIZYTA 1\n- Cel: x\n");
        tab.edu_content_text->setPlainText("materiały");
        tab.copy_schedule_button->click();
        tab.copy_content_button->click();
        // Copying takes the text as it stands, with the final line break that a printout would
        // trim.
        QCOMPARE(ctx.clip.set_calls, QStringList({"WIZYTA 1\n- Cel: x\n", "materiały"}));

        tab.guide_button->click();
        QCOMPARE(ctx.guide_calls, 1);

        // The visit count: 2 at the start, the arrows between 1 and 9, typed text as it is.
        QCOMPARE(tab.edu_visits_spinbox->text(), QString("2"));
        struct Step {
            QString from;
            int steps;
            QString to;
        };
        // A step from outside the range ends inside it: 25 less 1 is 24, which is brought down to
        // 9. Text that is no number becomes 1.
        for (const Step& s : {Step{"2", 1, "3"}, Step{"9", 1, "9"}, Step{"1", -1, "1"},
                              Step{"25", -1, "9"}, Step{"abc", 1, "1"}}) {
            tab.edu_visits_spinbox->set_text(s.from);
            tab.edu_visits_spinbox->stepBy(s.steps);
            QCOMPARE(tab.edu_visits_spinbox->text(), s.to);
        }

        // Gives the topic box something to clear; the other four boxes are filled by the steps
        // above.
        tab.education_topic_combobox->setEditText("temat");
        struct Trash {
            QPushButton* button;
            std::function<QString()> text;
        };
        const Trash trash[] = {
            {tab.clear_scratch_button, [&] { return tab.education_ocr_container->toPlainText(); }},
            {tab.clear_topic_button, [&] { return tab.education_topic_combobox->currentText(); }},
            {tab.clear_context_button,
             [&] { return tab.education_manual_context_text->toPlainText(); }},
            {tab.clear_schedule_button, [&] { return tab.edu_schedule_text->toPlainText(); }},
            {tab.clear_content_button, [&] { return tab.edu_content_text->toPlainText(); }},
        };
        const std::size_t dialogs_before = dialogs.shown.size();
        for (const Trash& t : trash) {
            // Without this check an empty box would pass the test even if its button did nothing.
            QVERIFY(!t.text().isEmpty());
            t.button->click();
            QCOMPARE(t.text(), QString());
        }
        QCOMPARE(dialogs.shown.size(), dialogs_before);  // no question asked
    }

    void context_package() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        struct Case {
            QString scratch;
            QString notes;
            std::string expected;
        };
        // A source that is blank after trimming leaves out its heading as well. The OCR part ends
        // with a line break and the notes do not, so the two can be joined as they are.
        const Case cases[] = {
            {"", " ", ""},
            {"  OCR  ", "", "--- DANE Z OCR ---\nOCR\n"},
            {"", " notatka ", "--- NOTATKI RĘCZNE ---\nnotatka"},
            {"OCR", "notatka", "--- DANE Z OCR ---\nOCR\n--- NOTATKI RĘCZNE ---\nnotatka"},
        };
        for (const Case& c : cases) {
            tab.education_ocr_container->setPlainText(c.scratch);
            tab.education_manual_context_text->setPlainText(c.notes);
            const Json package = tab._get_edu_context_package();
            QCOMPARE(package.size(), std::size_t(2));
            // In alphabetical order "kontekst_dodatkowy" would come first, so this holds as long
            // as Json keeps the order of insertion.
            QVERIFY(package.begin().key() == "metryczka");
            QCOMPARE(package["kontekst_dodatkowy"].get<std::string>(), c.expected);
            QVERIFY(package["metryczka"] == Json::object());  // no verification panel
        }
        // Set after the tab was built: the record is read anew for each package, not remembered.
        ctx.record = Record{{"wiek", 60}};
        QVERIFY(tab._get_edu_context_package()["metryczka"] == Json({{"wiek", 60}}));
    }

    void seam_hooks() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        QCOMPARE(tab.tab_id(), QString("education"));
        QCOMPARE(tab.reset_failure_text(), QString("Błąd resetu Edukacji: "));
        QCOMPARE(tab.clear_question().title, QString("Czyść Edukację"));
        QCOMPARE(tab.clear_question().text,
                 QString("Wyczyścić cały moduł edukacji (listy, plany i treści)?"));

        const auto remembered = tab.splitter_slots();
        QCOMPARE(remembered.size(), std::size_t(3));
        const std::pair<QString, QSplitter*> expected[] = {
            {"education_sash_pos", tab.education_pane},
            {"education_v_sash_pos", tab.vertical_pane_education},
            {"education_right_v_sash_pos", tab.right_vertical_pane}};
        // Slots are compared by position, so their order counts as well as their keys and panes.
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(remembered[i].key, expected[i].first);
            QCOMPARE(remembered[i].pane.data(), expected[i].second);
            QCOMPARE(remembered[i].handle, 0);
        }

        const gui::WorkspaceRegistration r = workspaces::education_registration();
        // The registration must give the same id as the tab itself, checked at the top of this
        // test.
        QCOMPARE(r.tab_id, QString("education"));
        QCOMPARE(r.caption, QString(" Edukacje "));
        QCOMPARE(r.routing_caption, QString("➡ Edukacje"));
        QCOMPARE(r.log_name, QString("Edukacja"));

        QVERIFY(tab.append_ocr_text("pierwszy"));
        QVERIFY(tab.append_ocr_text("drugi"));
        // A later text is added below the earlier one with a blank line between, where the pull
        // button would replace it.
        QCOMPARE(tab.education_ocr_container->toPlainText(), QString("pierwszy\n\ndrugi"));

        tab.education_topic_combobox->setEditText("wpisany");
        ctx.lists[gui::TemplateList::Education] = {"Temat A", "Temat B"};
        // The configuration passed in is empty: the topics come from the context's list, and the
        // typed text survives the refill.
        tab.apply_config(Json::object());
        QCOMPARE(test::combo_items(tab.education_topic_combobox),
                 QStringList({"Temat A", "Temat B"}));
        QCOMPARE(tab.education_topic_combobox->currentText(), QString("wpisany"));

        using Clear = void (EducationTab::*)();
        // Both ways of clearing must leave the tab in the same state, so each starts from a filled
        // tab and meets the same checks.
        for (Clear clear : {&EducationTab::clear_tab, &EducationTab::clear_for_new_patient}) {
            for (QPlainTextEdit* box :
                 {tab.education_ocr_container, tab.education_manual_context_text,
                  tab.edu_schedule_text, tab.edu_content_text})
                box->setPlainText("x");
            tab.education_topic_combobox->setEditText("temat");
            tab.education_topic_listbox->addItem("Temat A");
            tab.edu_visits_spinbox->set_text("7");
            tab.edu_style_combo->setCurrentIndex(1);
            (tab.*clear)();
            for (QPlainTextEdit* box :
                 {tab.education_ocr_container, tab.education_manual_context_text,
                  tab.edu_schedule_text, tab.edu_content_text})
                QCOMPARE(box->toPlainText(), QString());
            QCOMPARE(tab.education_topic_combobox->currentText(), QString());
            QCOMPARE(tab.education_topic_listbox->count(), 0);
            // Clearing sets 3 visits, although a newly built tab starts with 2.
            QCOMPARE(tab.edu_visits_spinbox->text(), QString("3"));
            QCOMPARE(tab.edu_style_combo->currentText(), QString("Uproszczony (Senior)"));
            // The templates belong to the profile and not to the patient, so clearing leaves them
            // in place.
            QCOMPARE(test::combo_items(tab.education_topic_combobox),
                     QStringList({"Temat A", "Temat B"}));
        }
    }

    void tab_order_follows_the_layout() {
        test::EducationTabContext ctx;
        EducationTab tab(ctx);
        // Every hover hint told to screen readers.
        QVERIFY(!tab.findChildren<ToolTip*>().isEmpty());
        QCOMPARE(test::hints_not_told(&tab), QStringList());
        tab.show();
        // The walk below asks for visible and enabled widgets, so the window has to be on the
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const QList<QWidget*> expected = {
            tab.guide_button,          tab.education_ocr_container,
            tab.paste_scratch_button,  tab.pull_ocr_button,
            tab.clear_scratch_button,  tab.education_topic_combobox,
            tab.add_topic_button,      tab.clear_topic_button,
            tab.edu_style_combo,       tab.education_topic_listbox,
            tab.planner_button,        tab.remove_topic_button,
            tab.clear_plan_button,     tab.education_manual_context_text,
            tab.paste_context_button,  tab.clear_context_button,
            tab.edu_visits_spinbox,    tab.btn_gen_schedule,
            tab.btn_gen_content,       tab.edu_schedule_text,
            tab.print_schedule_button, tab.copy_schedule_button,
            tab.clear_schedule_button, tab.edu_content_text,
            tab.print_content_button,  tab.copy_content_button,
            tab.clear_content_button};
        // The focus chain from the first control, keeping what Tab can reach.
        QList<QWidget*> chain;
        QWidget* w = expected.front();
        // A do loop, because the walk starts at the very widget whose return ends it. The focus
        // chain is a ring; the limit of 100 stops the walk should it not come back to the start.
        do {
            // A widget with a focus proxy passes the focus on, so the proxy is counted and not the
            // widget itself.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&tab) && w->isEnabled() &&
                !w->focusProxy() && w != &tab)
                chain << w;
            w = w->nextInFocusChain();
        } while (w != expected.front() && chain.size() < 100);
        QList<QWidget*> reached;
        for (QWidget* c : chain) {
            // The editable combo box and the spin box are reached through their line edits.
            QWidget* owner = c;
            if (auto* p = c->parentWidget();
                p && (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)))
                owner = p;
            // Widgets outside the expected list are passed over. A combo box met first by itself
            // and then through its line edit counts once, at its first place.
            if (expected.contains(owner) && !reached.contains(owner)) reached << owner;
        }
        QCOMPARE(reached, expected);
    }

    void enter_in_the_topic_box_starts_the_materials() {
        // A key from the keyboard reaches the focused combo box, which hands it to its line edit
        // past any filter; a key sent to the line edit itself does pass them. Both must work.
        const struct {
            const char* way;
            bool from_keyboard;
        } presses[] = {{"typed on the keyboard", true}, {"sent to the line edit", false}};
        for (const auto& press : presses) {
            // The provider is reset for each way of pressing, since init() ran just once for this
            // test.
            test::reset_fake_provider(*server);
            server->set_script(Json{{"default_text", "Gotowe"}});
            test::EducationTabContext ctx;
            EducationTab tab(ctx);
            plant(ctx, tab);
            tab.show();
            tab.activateWindow();
            // A key sent to the window goes to the widget with the focus, which needs an active
            // window.
            QVERIFY(QTest::qWaitForWindowActive(&tab));
            tab.education_topic_combobox->setFocus();
            QTest::keyClicks(tab.education_topic_combobox->lineEdit(), "Dieta DASH");
            if (press.from_keyboard)
                QTest::keyClick(tab.windowHandle(), Qt::Key_Return);
            else
                QTest::keyClick(tab.education_topic_combobox->lineEdit(), Qt::Key_Return);
            QVERIFY2(test::spin_until([&] { return ctx.statuses.size() == 2; }), press.way);
            // Had the combo box and its line edit both acted on the key, the gate would have been
            // asked twice.
            QCOMPARE(ctx.gate_calls, 1);  // one press, one run
            QCOMPARE(tab.edu_content_text->toPlainText(), QString("Gotowe"));
            // An editable QComboBox normally adds the typed text to its items on Enter; the count
            // of four shows that this is turned off.
            QCOMPARE(tab.education_topic_combobox->count(), 4);  // Enter added no value
            QVERIFY(has(test::prompt_of(server->requests().front()), "INSTRUKCJA: Dieta DASH\n"));
        }
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(EducationTabTests)
#include "education_tab_tests.moc"
