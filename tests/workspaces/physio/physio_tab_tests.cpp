// The " Fizjoterapia " tab through the dialogs seam: the ordered procedure list, the date field,
// the visit count as typed, the plan end to end through a real agent against the loopback fake
// provider (with the privacy check of every recorded request), the stop button and a second
// press, the printout and the seam hooks (the tab inside the real main window:
// tests/app/tabs).
#include <stdlib.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>

#include "ai/local_data_agent.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "gui/widgets/tool_tip.h"
#include "hover_hints.h"
#include "physio_tab_context.h"
#include "platform/dummy_secret_protector.h"
#include "privacy/utils_rodo.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "workspaces/physio/logika_fizjo.h"
#include "workspaces/physio/physio_tab.h"
#include "workspaces/physio/physio_windows.h"

using namespace kelvora;
using workspaces::PhysioTab;

namespace {

// The line edit inside a spin box or date field, where the user types.
QLineEdit* editor_of(QWidget* field) { return field->findChild<QLineEdit*>(); }

const QString SOURCE = QStringLiteral(
    "Skierowanie na rehabilitację. Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567.\n"
    "Rozpoznanie: M17.1 Gonartroza prawostronna, stan po artroskopii.");
// Carries another person's data, with the phone number written with dashes instead of spaces, and
// a clinical sentence that has to survive the scrubbing.
const QString REMARKS =
    QStringLiteral("Żona (kontakt): Anna Nowak, tel. 501-222-333. Ból przy schodzeniu.");

// The part of a request between two marks of the physiotherapy message.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    // Gives the text after the first `from` up to the next `to` behind it: for "a[b]c" with "["
    // and "]" the result is "b". If a mark is missing, the result names it, so the comparison in
    // the test fails with a message that says which one.
    const auto start = text.find(from);
    if (start == std::string::npos) return "<brak " + from + ">";
    const auto end = text.find(to, start + from.size());
    if (end == std::string::npos) return "<brak " + to + ">";
    return text.substr(start + from.size(), end - start - from.size());
}

}  // namespace

// Only the provider server is shared. Each test builds its own context and then its own tab as
// locals, in that order, so the tab is destroyed before the context it uses.
class PhysioTabTests : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeProvider> server;

    // An empty text means that nothing was found. Otherwise the text itself becomes the failure
    // message.
    void check_no_personal_data_sent() {
        const QString leak = test::planted_leak(*server);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
    }

  private slots:
    void initTestCase() {
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        server = test::start_fake_provider();
    }
    void init() { test::reset_fake_provider(*server); }
    // Takes the server down here, while the application object still exists, rather than leaving
    // it to the destructor of the test object.
    void cleanupTestCase() { server.reset(); }

    // ---- the procedure list

    void procedures_are_added_once_in_the_order_typed() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        QCOMPARE(test::combo_items(tab.physio_proc_combo),
                 QStringList({"Ćwiczenia izometryczne", "Masaż klasyczny", "Kinesiotaping",
                              "Ultradźwięki"}));
        QCOMPARE(tab.physio_proc_combo->currentText(), QString());

        // `added` decides two things in the loop: whether the trimmed text joins the expected
        // list, and whether the combo box is emptied. A refused entry stays in the box exactly as
        // typed, spaces included, so the user can correct it.
        struct AddCase {
            QString typed;
            bool added;
        };
        const AddCase adds[] = {
            {"Masaż klasyczny", true},
            {"Masaż klasyczny", false},      // a duplicate stays in the combo box
            {"  Masaż klasyczny  ", false},  // compared trimmed
            {"masaż klasyczny", true},       // exact comparison: another entry
            {"   ", false},
            {"", false},
            {"  Laseroterapia punktowa ", true},  // stored trimmed
        };
        QStringList expected;
        for (const AddCase& c : adds) {
            tab.physio_proc_combo->setEditText(c.typed);
            tab.add_button->click();
            if (c.added) expected << c.typed.trimmed();
            QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);
            QCOMPARE(tab.physio_proc_combo->currentText(), c.added ? QString() : c.typed);
        }

        // Enter in the combo box adds, and presses no button (the generate button above all).
        ctx.agent_ptr = test::fake_provider_agent();
        tab.show();
        // Keyboard focus needs an active window, and the steps below depend on the combo box
        // having it.
        QApplication::setActiveWindow(&tab);
        tab.physio_proc_combo->setFocus();
        tab.physio_proc_combo->setEditText(QString());
        QTest::keyClicks(tab.physio_proc_combo->lineEdit(), "Kinesiotaping");
        QTest::keyClick(tab.physio_proc_combo->lineEdit(), Qt::Key_Return);
        expected << "Kinesiotaping";
        QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);
        QCOMPARE(tab.physio_proc_combo->currentText(), QString());
        // An editable combo box adds the typed text to its choices on Enter by default. The four
        // choices must stay four, because the list belongs to the profile and is changed in the
        // manager.
        QCOMPARE(test::combo_items(tab.physio_proc_combo).size(),
                 4);  // nothing inserted as a choice
        QCOMPARE(ctx.gate_calls, 0);
        // Picking a choice from the list adds that choice.
        tab.physio_proc_combo->setCurrentIndex(3);
        tab.add_button->click();
        expected << "Ultradźwięki";
        QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);

        // "USUŃ": nothing without a selection, then the selected entry only.
        tab.physio_proc_listbox->clearSelection();
        tab.remove_button->click();
        QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);
        // Row 1 is the entry "masaż klasyczny" in lower case. The entry that differs from it only
        // by its capital must stay.
        tab.physio_proc_listbox->setCurrentRow(1);
        tab.remove_button->click();
        expected.removeAt(1);
        QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);
        // A second press removes nothing: the row that moved up was never selected.
        tab.remove_button->click();
        QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);
        // Removed, it can be added again, at the end.
        tab.physio_proc_combo->setEditText("masaż klasyczny");
        tab.add_button->click();
        expected << "masaż klasyczny";
        QCOMPARE(test::list_items(tab.physio_proc_listbox), expected);

        tab.physio_proc_combo->setEditText("do wyczyszczenia");
        tab.clear_combo_button->click();
        QCOMPARE(tab.physio_proc_combo->currentText(), QString());
        tab.clear_list_button->click();
        QCOMPARE(tab.physio_proc_listbox->count(), 0);
    }

    // Here several names arrive at once. Names already listed, repeats within the call and blanks
    // are dropped, and the log counts what was really added: three names given with one already
    // present are reported as 2. When nothing is added, nothing is logged.
    void several_procedures_skip_those_listed() {
        struct Case {
            const char* name;
            QStringList listed;
            QStringList given;
            QStringList after;
            QString log;  // empty: nothing logged
        };
        const Case cases[] = {
            {"two new, one present",
             {"Masaż klasyczny"},
             {"Kinesiotaping", "Masaż klasyczny", "Ultradźwięki"},
             {"Masaż klasyczny", "Kinesiotaping", "Ultradźwięki"},
             "Dodano 2 zabiegów z planera."},
            {"nothing given", {"Masaż klasyczny"}, {}, {"Masaż klasyczny"}, {}},
            {"all present", {"A", "B"}, {"B", "A"}, {"A", "B"}, {}},
            {"duplicates and blanks in the names",
             {},
             {"Laser", "", "Laser", "  ", "Pole magnetyczne", "Laser"},
             {"Laser", "Pole magnetyczne"},
             "Dodano 2 zabiegów z planera."},
        };
        for (const Case& c : cases) {
            test::PhysioTabContext ctx;
            PhysioTab tab(ctx);
            // Fills the list widget directly and not through the tab, so the log holds nothing but
            // the entry of the call under test.
            tab.physio_proc_listbox->addItems(c.listed);
            tab.physio_add_topic_from_list(c.given);
            QVERIFY2(test::list_items(tab.physio_proc_listbox) == c.after, c.name);
            if (c.log.isEmpty()) {
                QVERIFY2(ctx.logs.empty(), c.name);
            } else {
                QCOMPARE(ctx.logs.size(), std::size_t(1));
                QCOMPARE(ctx.logs.front(), std::make_pair(c.log, QString("INFO")));
            }
        }

        // A 500-entry list arrives whole and in order, its repeats once.
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        QStringList many;
        // The remainder makes the last hundred names repeat the first hundred: 500 are given and
        // 400 differ, with "Zabieg 399" as the last one listed.
        for (int i = 0; i < 500; ++i) many << QString("Zabieg %1").arg(i % 400);
        tab.physio_add_topic_from_list(many);
        QCOMPARE(tab.physio_proc_listbox->count(), 400);
        QCOMPARE(tab.physio_proc_listbox->item(399)->text(), QString("Zabieg 399"));
        QCOMPARE(ctx.logs.back().first, QString("Dodano 400 zabiegów z planera."));
    }

    // ---- the planner and the manager

    void planner_hands_the_ticked_procedures_back() {
        struct Case {
            const char* name;
            QList<int> ticked;  // rows of the planner
            QStringList after;
            bool logs;
        };
        // The profile's list: "Ćwiczenia izometryczne", "Masaż klasyczny", "Kinesiotaping",
        // "Ultradźwięki"; the tab already lists "Masaż klasyczny".
        const Case cases[] = {
            {"two new and one present, ticked out of order",
             {3, 1, 0},
             {"Masaż klasyczny", "Ćwiczenia izometryczne", "Ultradźwięki"},
             true},
            {"only one present", {1}, {"Masaż klasyczny"}, false},
            {"nothing ticked", {}, {"Masaż klasyczny"}, false},
        };
        for (const Case& c : cases) {
            test::PhysioTabContext ctx;
            PhysioTab tab(ctx);
            tab.physio_add_topic_from_list({"Masaż klasyczny"});
            // Listing the first procedure wrote a log line of its own, which has to go before the
            // planner's logging is checked.
            ctx.logs.clear();
            tab.planner_button->click();
            // The pointer turns null once the window is deleted, which lets the test wait for the
            // planner to close and be freed.
            QPointer<workspaces::PhysioPlannerPopup> planner = tab.physio_planner();
            QVERIFY2(planner, c.name);
            // Pressed twice: still the one window.
            tab.planner_button->click();
            QCOMPARE(tab.physio_planner(), planner.data());
            // Counts the windows under the main window, since the pointer comparison alone would
            // not show a second planner that the tab does not know about.
            QCOMPARE(ctx.main_window.findChildren<gui::TopicPlannerWindow*>().size(), 1);
            QCOMPARE(planner->windowTitle(), QString("Planer Fizjoterapii - Dodaj Wiele"));
            QCOMPARE(planner->windowModality(), Qt::ApplicationModal);
            QCOMPARE(planner->topic_count(), std::size_t(4));
            QStringList shown;
            for (std::size_t i = 0; i < planner->topic_count(); ++i) {
                shown << planner->topic_list->item(static_cast<int>(i))->text();
                // A new planner starts with nothing ticked, so ticks from an earlier opening
                // cannot add procedures unnoticed.
                QVERIFY(!planner->is_checked(i));
            }
            QCOMPARE(shown, test::combo_items(tab.physio_proc_combo));
            // Ticked in the order 3, 1, 0, but the names must arrive in the planner's own order:
            // row 0 and then row 3. Row 1 is already listed in the tab and is skipped.
            for (int row : c.ticked) planner->set_checked(static_cast<std::size_t>(row), true);
            planner->add_button->click();
            // The window is not expected to be gone right after the click, so this runs the event
            // loop until it is deleted.
            QTRY_VERIFY2(!planner, c.name);
            QVERIFY2(test::list_items(tab.physio_proc_listbox) == c.after, c.name);
            if (c.logs)
                QCOMPARE(ctx.logs, (std::vector<std::pair<QString, QString>>{
                                       {"Dodano 2 zabiegów z planera.", "INFO"}}));
            else
                QVERIFY2(ctx.logs.empty(), c.name);
        }

        // Closed by its frame or "Anuluj": nothing is added.
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        for (bool by_frame : {true, false}) {
            tab.open_physio_planner();
            QPointer<workspaces::PhysioPlannerPopup> planner = tab.physio_planner();
            QVERIFY(planner);
            // Something has to be ticked before the window is closed, or an empty list afterwards
            // would prove nothing.
            planner->set_checked(0, true);
            if (by_frame)
                planner->close();
            else
                planner->cancel_button->click();
            QTRY_VERIFY(!planner);
            QCOMPARE(tab.physio_proc_listbox->count(), 0);
        }
        QVERIFY(ctx.logs.empty());
    }

    void manager_saves_the_list_into_the_profile() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        ui::ScriptedResponder dialogs;
        // Text the user is still typing. It must survive the refill of the choices after the save,
        // which is checked further down.
        tab.physio_proc_combo->setEditText("wpisany zabieg");

        // Reached from the planner's link, which closes the planner first.
        tab.open_physio_planner();
        QPointer<workspaces::PhysioPlannerPopup> planner = tab.physio_planner();
        QVERIFY(planner);
        // The planner has to be gone before the manager is looked at, since the link swaps one
        // window for the other.
        planner->manage_button->click();
        QTRY_VERIFY(!planner);
        QPointer<workspaces::PhysioTemplateManager> m = tab.physio_manager();
        QVERIFY(m);
        tab.open_physio_manager();
        QCOMPARE(tab.physio_manager(), m.data());
        QCOMPARE(ctx.main_window.findChildren<gui::TemplateListManagerWindow*>().size(), 1);
        QCOMPARE(m->windowTitle(), QString("Baza Zabiegów - Edycja"));
        QCOMPARE(test::list_items(m->list), test::combo_items(tab.physio_proc_combo));

        // The comparison ignores outer spaces, as in the tab's own list. After the refusal the
        // entry keeps its text with the spaces, so nothing the user typed is lost.
        m->entry->setText("  Masaż klasyczny ");
        m->add_button->click();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->title, QString("Duplikat"));
        QCOMPARE(dialogs.last()->text, QString("Ten zabieg już istnieje."));
        QCOMPARE(m->entry->text(), QString("  Masaż klasyczny "));
        m->entry->setText(" Suche igłowanie ");
        QTest::keyClick(m->entry, Qt::Key_Return);
        // Row 0 is "Ćwiczenia izometryczne". One entry goes and one was added at the end, so the
        // list has four names again, but not the same four.
        m->list->setCurrentRow(0);
        m->delete_button->click();
        const QStringList saved = {"Masaż klasyczny", "Kinesiotaping", "Ultradźwięki",
                                   "Suche igłowanie"};
        QCOMPARE(test::list_items(m->list), saved);
        // Nothing outside the window changes before the save.
        QCOMPARE(ctx.lists[gui::TemplateList::Physio].size(), std::size_t(4));
        QCOMPARE(test::combo_items(tab.physio_proc_combo).front(),
                 QString("Ćwiczenia izometryczne"));
        QCOMPARE(ctx.saves, 0);

        m->save_button->click();
        QTRY_VERIFY(!m);
        QCOMPARE(ctx.saves, 1);
        QVERIFY(!ctx.last_save_silent);  // the save confirms with its own message
        QStringList stored;
        for (const auto& p : ctx.saved_list) stored << QString::fromStdString(p);
        QCOMPARE(stored, saved);  // the list was set before the save
        QCOMPARE(test::combo_items(tab.physio_proc_combo), saved);
        QCOMPARE(tab.physio_proc_combo->currentText(), QString("wpisany zabieg"));
        QVERIFY(test::logged(ctx, "Zaktualizowano bazę zabiegów.", "KONFIG"));

        // The planner opened next offers the saved list.
        tab.open_physio_planner();
        QVERIFY(tab.physio_planner());
        QCOMPARE(tab.physio_planner()->topic_count(), std::size_t(4));
        QCOMPARE(tab.physio_planner()->topic_list->item(3)->text(), QString("Suche igłowanie"));
        tab.physio_planner()->close();

        // "Anuluj" throws the copy away.
        tab.open_physio_manager();
        // The first manager deleted itself after the save, so the pointer has to be fetched again
        // for the new window.
        m = tab.physio_manager();
        QVERIFY(m);
        m->entry->setText("Do porzucenia");
        m->add_button->click();
        m->cancel_button->click();
        QTRY_VERIFY(!m);
        QCOMPARE(test::combo_items(tab.physio_proc_combo), saved);
        // The count stays at one: cancelling must not write the profile at all, not even with the
        // old list.
        QCOMPARE(ctx.saves, 1);
    }

    // ---- the date field and the visit count

    void date_field_format_calendar_and_typed_dates() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        // The field starts at the current day, and its text is compared as well as its date,
        // because the printed sheet uses the text.
        QDateEdit* date = tab.physio_date_entry;
        QCOMPARE(date->displayFormat(), QString("dd.MM.yyyy"));
        QCOMPARE(date->date(), QDate::currentDate());
        QCOMPARE(date->text(), QDate::currentDate().toString("dd.MM.yyyy"));
        QVERIFY(date->calendarPopup());
        QCOMPARE(date->calendarWidget()->firstDayOfWeek(), Qt::Monday);

        // Two-digit day and month.
        date->setDate(QDate(2026, 3, 5));
        QCOMPARE(date->text(), QString("05.03.2026"));

        // What the user types: a real date is taken, a day past the month's end becomes its last
        // day (shown so before anything uses it), and letters change nothing.
        struct Typed {
            QString keys;
            QString shown;
        };
        // The rows run one after another on the same field, so the letters in the last row must
        // leave the date of the row before. In the first row day 31 is typed for February, and the
        // field settles on day 28, the last one of that month in that year.
        const Typed typed[] = {
            {"31022026", "28.02.2026"},
            {"17112026", "17.11.2026"},
            {"abcdefgh", "17.11.2026"},
        };
        tab.show();
        QApplication::setActiveWindow(&tab);
        for (const Typed& t : typed) {
            date->setFocus();
            // Typing starts in the day section. The field moves on by itself when a section is
            // full, so eight digits fill the day, the month and the year.
            date->setSelectedSection(QDateTimeEdit::DaySection);
            QTest::keyClicks(date, t.keys);
            tab.physio_result_text->setFocus();  // leaving the field settles it
            QCOMPARE(date->text(), t.shown);
            QCOMPARE(date->date().toString("dd.MM.yyyy"), t.shown);
        }

        // A whole date typed over the selected field, as the clinician types it.
        date->setFocus();
        // With the whole text selected, the typed dots take part as well, which is another path
        // through the field than the digits above.
        editor_of(date)->selectAll();
        QTest::keyClicks(date, "15.03.2027");
        tab.physio_result_text->setFocus();
        QCOMPARE(date->text(), QString("15.03.2027"));
        date->setDate(QDate(2026, 11, 17));

        // The sheet carries the field's text, even when a half-typed date was left in it.
        tab.physio_result_text->setPlainText("Plan");
        date->setFocus();
        date->setSelectedSection(QDateTimeEdit::DaySection);
        // Leaves the day unfinished while the field still has the focus. click() does not move the
        // focus, so printing itself has to settle the field; the sheet and the field must then
        // both show the last complete date.
        QTest::keyClick(date, Qt::Key_Backspace);
        tab.print_button->click();
        QCOMPARE(ctx.printed.size(), std::size_t(1));
        QVERIFY(ctx.printed.front().page.find("Następna wizyta: 17.11.2026") != std::string::npos);
        QCOMPARE(date->text(), QString("17.11.2026"));
    }

    void visit_count_is_kept_as_typed() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        // Unlike a plain spin box, this one keeps a number out of range or a word instead of
        // correcting it without a sign. The value is judged when the plan is asked for.
        gui::TypedSpinBox* spin = tab.physio_visits_spin;
        QCOMPARE(spin->text_as_typed(), QString("10"));

        tab.show();
        QApplication::setActiveWindow(&tab);
        for (const QString& typed : {QString("25"), QString("dziesięć"), QString("7")}) {
            spin->setFocus();
            editor_of(spin)->selectAll();
            // insert() goes through the line edit's validator, so a validator that refused letters
            // or large numbers would make this check fail.
            editor_of(spin)->insert(typed);      // as typed, through the field's validation
            tab.physio_result_text->setFocus();  // leaving the field changes nothing
            QCOMPARE(spin->text_as_typed(), typed);
        }
        // The arrows step within 1 to 20, from whatever is typed.
        struct Step {
            QString from;
            int steps;
            QString to;
        };
        // The arrows bring the value back into the range: from 25 one step down would be 24, which
        // is still too much, so the result is 20, and from 2 five steps down would be -3, so it is
        // 1. From text that is no number, one step up gives 1.
        const Step steps[] = {{"7", 1, "8"},    {"20", 1, "20"}, {"1", -1, "1"},
                              {"25", -1, "20"}, {"abc", 1, "1"}, {"2", -5, "1"}};
        for (const Step& s : steps) {
            spin->set_text(s.from);
            spin->stepBy(s.steps);
            QCOMPARE(spin->text_as_typed(), s.to);
        }

        // A count that is no whole number from 1 to 20 is said beside the field, and the plan
        // is not asked for: no key check, no status, no box.
        tab.physio_add_topic_from_list({"Kinesiotaping"});
        for (const char* typed : {"25", "dziesięć", "", "0", "-3", "7,5"}) {
            spin->set_text(typed);
            // A new responder for each value, so last() speaks about this press and not about an
            // earlier one.
            ui::ScriptedResponder dialogs;
            tab.generate_button->click();
            QCOMPARE(tab.physio_visits_hint->text(), QString("Wpisz liczbę całkowitą od 1 do 20."));
            QVERIFY2(dialogs.last() == nullptr, typed);
        }
        // The count is checked before the key, so a wrong number costs the user no question about
        // the key.
        QCOMPARE(ctx.gate_calls, 0);
        QVERIFY(ctx.statuses.empty());
        spin->set_text("20");
        // The hint disappears as soon as the count is right, without another press of the button.
        QCOMPARE(tab.physio_visits_hint->text(), QString());
    }

    // ---- the plan

    void missing_input_is_refused_before_any_call() {
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        ui::ScriptedResponder dialogs;
        tab.physio_result_text->setPlainText("poprzedni plan");
        // White space counts as nothing in both boxes. With the procedure list empty too, the plan
        // has nothing to go on.
        tab.physio_source_text->setPlainText("  \n ");
        tab.physio_context_text->setPlainText(" \t");

        tab.generate_button->click();
        // The key check has already run when the missing text is noticed, so the order is: visit
        // count, key, then input.
        QCOMPARE(ctx.gate_calls, 1);
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->kind, ui::DialogKind::Warn);
        QCOMPARE(dialogs.last()->title, QString("Brak danych"));
        QCOMPARE(dialogs.last()->text, QString("Wklej dokumentację lub dodaj zabiegi do listy."));
        QVERIFY(ctx.statuses.empty());

        // A refused key gate has told the user itself: nothing more here.
        ctx.gate_open = false;
        tab.physio_source_text->setPlainText("Gonartroza");
        tab.generate_button->click();
        // Still the one box from the step before, so the refused press added none.
        QCOMPARE(dialogs.shown.size(), std::size_t(1));

        // A record that cannot be read stops with the error box; the user's text stays.
        ctx.gate_open = true;
        ctx.record_failure = "panel weryfikacji niedostępny";
        tab.generate_button->click();
        QCOMPARE(dialogs.last()->kind, ui::DialogKind::Error);
        QCOMPARE(dialogs.last()->title, QString("Błąd"));
        QCOMPARE(dialogs.last()->text,
                 QString("Błąd pobierania danych: panel weryfikacji niedostępny"));
        QCOMPARE(tab.physio_source_text->toPlainText(), QString("Gonartroza"));
        QCOMPARE(tab.physio_result_text->toPlainText(), QString("poprzedni plan"));
        QVERIFY(ctx.statuses.empty());
        // Covers all three refusals at once: none of them let a request out.
        QCOMPARE(server->request_count(), std::size_t(0));
    }

    void plan_end_to_end_through_the_agent() {
        // The answer uses Markdown to show what is cleaned for the plan: double asterisks and hash
        // signs go, the space after the hashes stays, and single asterisks stay. So "## FAZA 1" is
        // shown as " FAZA 1" and "*lekka*" is unchanged.
        server->set_script(
            Json{{"responses", Json::array({{{"match", {{"api", "gemini"}}},
                                             {"text",
                                              "**PLAN REHABILITACJI KOLANA**\n"
                                              "## FAZA 1\n- izometria *lekka*"}}})}});
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        // The record carries name and identity number next to age and diagnosis. The last two have
        // to reach the model and the others must not.
        ctx.record = Record{{"wiek", 67},
                            {"plec", "M"},
                            {"imie", "Jan"},
                            {"nazwisko", "Kowalski"},
                            {"pesel", "44051401458"},
                            {"rozpoznania", "M17.1"}};
        PhysioTab tab(ctx);
        tab.physio_source_text->setPlainText("\n  " + SOURCE + "  \n");
        tab.physio_context_text->setPlainText(REMARKS);
        tab.physio_add_topic_from_list(
            {"Kinesiotaping", "Masaż klasyczny", "Ćwiczenia izometryczne"});
        tab.physio_visits_spin->set_text("20");  // the top of the range
        // A value found nowhere else in the input, so the search for it in the prompt further down
        // can tell whether the visit rhythm was sent.
        tab.physio_freq_combo->setEditText("co drugi dzień");

        tab.generate_button->click();
        QCOMPARE(ctx.statuses.front(),
                 std::make_pair(QString("Generuję plan rehabilitacji..."), QString("blue")));
        // Two statuses are expected in a full run, one at the start and one at the end, so the
        // second one marks the end of the work.
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QCOMPARE(ctx.statuses.back(),
                 std::make_pair(QString("Plan rehabilitacji gotowy."), QString("green")));
        QCOMPARE(tab.physio_result_text->toPlainText(),
                 QString("PLAN REHABILITACJI KOLANA\n FAZA 1\n- izometria *lekka*"));
        QVERIFY(test::logged(ctx, "✅ Plan rehabilitacji gotowy.", "SUKCES"));
        QVERIFY(ctx.runner_errors.empty());

        const auto requests = server->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const std::string prompt = test::prompt_of(requests.front());
        QCOMPARE(test::temperature_of(requests.front()), 0.4);
        // The procedures in the list's order, both times; the visit count three times.
        const std::string order = "Kinesiotaping, Masaż klasyczny, Ćwiczenia izometryczne";
        QVERIFY(prompt.find("3. [PRIORYTET] ZLECONE ZABIEGI: " + order + "\n") !=
                std::string::npos);
        QVERIFY(prompt.find("- Opisz parametry dla: " + order + ".") != std::string::npos);
        QVERIFY(prompt.find("4. CZAS TRWANIA: 20 wizyt.") != std::string::npos);
        QVERIFY(prompt.find("Rozdziel 20 wizyt") != std::string::npos);
        QVERIFY(prompt.find("(Plan na 20 wizyt)") != std::string::npos);
        // Documentation and remarks, each trimmed, under their headings, scrubbed.
        const std::string source_part =
            between(prompt, "\n--- DANE PACJENTA ---\n", "\n\n--- METRYCZKA ---\n");
        const std::string assembled = "DANE Z DOKUMENTACJI:\n" + SOURCE.toStdString() +
                                      "\n\nUWAGI KLINICZNE:\n" + REMARKS.toStdString();
        // The expected text is scrubbed by the same function as the real one, so this shows that
        // the whole text went through it and nothing else changed. That the scrubbing removes the
        // personal data is checked separately at the end.
        QCOMPARE(source_part, clean_text(assembled));
        QVERIFY(source_part.find("M17.1 Gonartroza prawostronna") != std::string::npos);
        QVERIFY(source_part.find("Ból przy schodzeniu.") != std::string::npos);
        // The verified record, scrubbed, on one line; rhythms and date stay out of the request.
        const std::string record_part = prompt.substr(prompt.rfind("--- METRYCZKA ---\n") + 18);
        QVERIFY(record_part.find("\"wiek\": 67") != std::string::npos);
        QVERIFY(record_part.find("\"rozpoznania\": \"M17.1\"") != std::string::npos);
        QVERIFY(record_part.find('\n') == std::string::npos);
        QVERIFY(prompt.find("co drugi dzień") == std::string::npos);
        // The date and the rhythm belong to the printed sheet and are not needed for writing the
        // plan.
        QVERIFY(prompt.find(ss_date(tab)) == std::string::npos);
        check_no_personal_data_sent();
    }

    // The limit applies to the assembled text, heading included: the heading takes 21 characters
    // with its newline, which leaves 11979 for the referral.
    void only_the_first_12000_characters_are_sent() {
        server->set_script(Json{{"default_text", "Plan"}});
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        QString source;
        while (source.size() < 20000) source += QStringLiteral("ćwiczenia w odciążeniu, żel; ");
        tab.physio_source_text->setPlainText(source.left(20000));
        tab.generate_button->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        const std::string part = between(test::prompt_of(server->requests().front()),
                                         "\n--- DANE PACJENTA ---\n", "\n\n--- METRYCZKA ---\n");
        const QString expected =
            (QStringLiteral("DANE Z DOKUMENTACJI:\n") + source.left(20000).trimmed()).left(12000);
        // Compared as QString, because the limit counts characters. In UTF-8 the Polish letters
        // take two bytes, so the same text is longer than 12000 bytes.
        QCOMPARE(QString::fromStdString(part), expected);
        QCOMPARE(QString::fromStdString(part).size(), 12000);
    }

    // A long referral gives way; the remarks and the procedure list reach the model whole.
    void a_long_referral_never_pushes_out_the_remarks() {
        server->set_script(Json{{"default_text", "Plan"}});
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        // On its own this text is already longer than the limit, so any room for the remarks has
        // to come from cutting it.
        tab.physio_source_text->setPlainText(QString(20000, QLatin1Char('x')));
        tab.physio_context_text->setPlainText(
            QStringLiteral("Rozrusznik serca - NIE stosować prądów!"));
        tab.physio_add_topic_from_list({"Laser"});
        tab.generate_button->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        const std::string prompt = test::prompt_of(server->requests().front());
        const std::string part =
            between(prompt, "\n--- DANE PACJENTA ---\n", "\n\n--- METRYCZKA ---\n");
        // The part must end with the remarks in full, under their heading, and still be exactly
        // 12000 characters long. So the space for the remarks is set aside first and the referral
        // is cut to fit what is left.
        QVERIFY(part.ends_with("\n\nUWAGI KLINICZNE:\nRozrusznik serca - NIE stosować prądów!"));
        QCOMPARE(QString::fromStdString(part).size(), 12000);
        QVERIFY(prompt.find("ZLECONE ZABIEGI: Laser") != std::string::npos);
    }

    void one_procedure_without_any_text_is_enough() {
        server->set_script(Json{{"default_text", "Plan z samych zabiegów"}});
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        tab.physio_add_topic_from_list({"Pole magnetyczne"});
        tab.generate_button->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        QCOMPARE(tab.physio_result_text->toPlainText(), QString("Plan z samych zabiegów"));
        const std::string prompt = test::prompt_of(server->requests().front());
        QVERIFY(prompt.find("ZLECONE ZABIEGI: Pole magnetyczne\n") != std::string::npos);
        QVERIFY(prompt.find("4. CZAS TRWANIA: 10 wizyt.") != std::string::npos);
        // With no text and no record, the data section stays empty without its inner headings, and
        // the record is written as an empty object, so the prompt keeps its shape.
        QVERIFY(prompt.find("\n--- DANE PACJENTA ---\n\n\n--- METRYCZKA ---\n{}") !=
                std::string::npos);
    }

    void provider_error_and_odd_answers_land_in_the_plan() {
        struct Case {
            const char* name;
            Json rule;
            QString plan_starts;  // empty: the plan stays as it was
            std::pair<QString, QString> status;
        };
        // The three ways a reply can disappoint: a provider error is written into the plan box in
        // place of the old plan; an answer with nothing left after cleaning keeps the old plan but
        // reports an error; text that is no plan but not empty is shown as it came and counts as
        // success.
        const Case cases[] = {
            {"provider error",
             {{"match", {{"api", "gemini"}}}, {"status", 400}, {"error", "model niedostępny"}},
             "Błąd generowania planu fizjoterapii: ",
             {"Błąd generowania planu.", "red"}},
            {"empty answer",
             {{"match", {{"api", "gemini"}}}, {"text", "  ** ##\n"}},
             {},
             {"Błąd generowania planu.", "red"}},
            {"not a plan at all",
             {{"match", {{"api", "gemini"}}}, {"text", "{\"json\": \"zamiast planu\"}"}},
             "{\"json\": \"zamiast planu\"}",
             {"Plan rehabilitacji gotowy.", "green"}},
        };
        for (const Case& c : cases) {
            server->set_script(Json{{"responses", Json::array({c.rule})}});
            test::PhysioTabContext ctx;
            ctx.agent_ptr = test::fake_provider_agent();
            PhysioTab tab(ctx);
            tab.physio_result_text->setPlainText("poprzedni plan");
            tab.physio_source_text->setPlainText(SOURCE);
            tab.generate_button->click();
            QVERIFY2(test::spin_until([&] { return ctx.statuses.size() == 2; }), c.name);
            QVERIFY2(ctx.statuses.back() == c.status, c.name);
            if (c.plan_starts.isEmpty())
                QCOMPARE(tab.physio_result_text->toPlainText(), QString("poprzedni plan"));
            else
                QVERIFY2(tab.physio_result_text->toPlainText().startsWith(c.plan_starts), c.name);
            // Whatever happens to the plan, the documentation the user pasted must remain, so a
            // new try needs no second paste.
            QCOMPARE(tab.physio_source_text->toPlainText(), SOURCE);
            // The failure must arrive as an ordinary result of the task and not as an error that
            // the runner had to catch.
            QVERIFY(ctx.runner_errors.empty());
        }
    }

    void a_two_megabyte_answer_is_shown_whole() {
        std::string big;
        while (big.size() < 2 * 1024 * 1024) big += "- ćwiczenie oddechowe, 3 serie po 10\n";
        server->set_script(Json{{"default_text", big}});
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        tab.physio_source_text->setPlainText(SOURCE);
        tab.generate_button->click();
        QVERIFY(test::spin_until([&] { return ctx.statuses.size() == 2; }));
        // The single character less is the newline at the very end, which is trimmed. The text is
        // otherwise compared in full, so a limit on the answer's length would show.
        QCOMPARE(tab.physio_result_text->toPlainText().toStdString(),
                 big.substr(0, big.size() - 1));
    }

    void without_an_agent_nothing_starts() {
        test::PhysioTabContext ctx;  // the gate says yes but no agent exists
        PhysioTab tab(ctx);
        tab.physio_source_text->setPlainText(SOURCE);
        ui::ScriptedResponder answers;
        tab.generate_button->click();
        QVERIFY(answers.last());
        QCOMPARE(answers.last()->text, QString::fromUtf8(gui::NO_AGENT_TEXT));
        // Shows that the press was stopped before a task was handed to the runner, not merely that
        // the task ended quickly.
        QVERIFY(!ctx.runner_for_tests().is_running());
        QVERIFY(ctx.statuses.empty());
        QCOMPARE(tab.physio_result_text->toPlainText(), QString());
    }

    void stop_button_discards_a_late_answer() {
        server->set_script(Json{{"default_text", "spóźniony plan"}});
        test::Gate answer;
        // Atomic because the listener waits at the gate while the test thread keeps reading the
        // count, so the two run on different threads.
        std::atomic<int> arrived{0};
        server->set_request_listener([&](const testing::RecordedRequest&) {
            ++arrived;
            answer.wait();
        });
        // Opens the gate on leaving the test as well, so a check that fails early does not leave
        // the request waiting.
        const test::OpenAtExit release{answer};
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        tab.physio_source_text->setPlainText(SOURCE);
        tab.physio_result_text->setPlainText("poprzedni plan");

        tab.generate_button->click();
        // Without this wait the stop could come before the request was sent, and there would be no
        // late answer to discard.
        QVERIFY(test::spin_until([&] { return arrived.load() == 1; }));
        QVERIFY(ctx.runner_for_tests().cancel_background_task());
        answer.open();
        // The worker lets go of its agent once it has handed its result on.
        QVERIFY(test::spin_until([&] { return ctx.agent_ptr.use_count() == 1; }));
        // Delivers whatever the worker has queued for the window. A result that was not dropped
        // would show up now, so the checks below mean something.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(tab.physio_result_text->toPlainText(), QString("poprzedni plan"));
        // The one status is the one from the start of the run: neither success nor failure is
        // reported for a run the user stopped.
        QCOMPARE(ctx.statuses.size(), std::size_t(1));
        QVERIFY(!test::logged(ctx, "✅ Plan rehabilitacji gotowy.", "SUKCES"));
        server->set_request_listener({});
    }

    // A press while the plan is being written starts nothing; "🧹 CZYŚĆ ZAKŁADKĘ" meanwhile
    // frees the button at once, and the first answer, arriving after it, is dropped.
    void a_second_press_waits_and_a_cleared_tab_drops_the_late_answer() {
        // The answers are chosen by the procedure named in the request and not by order, because
        // the second run starts while the first is still open.
        server->set_script(Json{
            {"responses",
             Json::array({
                 {{"match", {{"body_contains", "Zabieg pierwszy"}}}, {"text", "PLAN PIERWSZY"}},
                 {{"match", {{"body_contains", "Zabieg drugi"}}}, {"text", "PLAN DRUGI"}},
             })}});
        test::Gate first_answer;
        test::Gate second_answer;
        std::atomic<int> arrived{0};
        // Each request waits at its own gate, so the test can let the first answer come back while
        // the second is still held.
        server->set_request_listener([&](const testing::RecordedRequest& r) {
            ++arrived;
            (r.body.find("Zabieg pierwszy") != std::string::npos ? first_answer : second_answer)
                .wait();
        });
        const test::OpenAtExit release_first{first_answer};
        const test::OpenAtExit release_second{second_answer};
        test::PhysioTabContext ctx;
        ctx.agent_ptr = test::fake_provider_agent();
        PhysioTab tab(ctx);
        tab.physio_result_text->setPlainText("poprzedni plan");
        tab.physio_add_topic_from_list({"Zabieg pierwszy"});
        tab.generate_button->click();
        QVERIFY(test::spin_until([&] { return arrived.load() == 1; }));
        QVERIFY(tab.generate_button->text().startsWith("⏳"));
        tab.generate_button->click();
        // The second press must leave the number of tasks at one and tell the user that the work
        // is still going on.
        QCOMPARE(ctx.runner_for_tests().tasks_in_flight(), 1);
        QCOMPARE(ctx.statuses.back(),
                 std::make_pair(QString::fromUtf8(gui::STILL_RUNNING_TEXT), QString("blue")));

        tab.clear_tab();
        QVERIFY(!tab.generate_button->text().startsWith("⏳"));
        tab.physio_add_topic_from_list({"Zabieg drugi"});
        // Starts a real second run, although the first one has not returned from the server yet.
        tab.generate_button->click();

        // The first answer comes back after the clearing: it is not shown.
        first_answer.open();
        QVERIFY(test::spin_until([&] { return arrived.load() == 2; }));
        // The two owners left are the context and the worker of the second run, so the first
        // worker has finished and its result has been handed on.
        QVERIFY(test::spin_until([&] { return ctx.agent_ptr.use_count() == 2; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The box was emptied by the clearing and the second answer is still held, so any text
        // here could come only from the first run.
        QCOMPARE(tab.physio_result_text->toPlainText(), QString());
        // The dropped answer must also leave a warning in the log, since the window itself shows
        // no trace of it.
        bool dropped = false;
        for (const auto& [message, level] : ctx.logs)
            dropped = dropped || (level == "WARN" && message.startsWith("Odrzucono spóźnioną"));
        QVERIFY(dropped);

        second_answer.open();
        QVERIFY(test::spin_until(
            [&] { return tab.physio_result_text->toPlainText() == "PLAN DRUGI"; }));
        QCOMPARE(ctx.statuses.back(),
                 std::make_pair(QString("Plan rehabilitacji gotowy."), QString("green")));
        server->set_request_listener({});
    }

    // ---- printing, copying, pasting, pulling

    void printout_of_the_plan() {
        test::PhysioTabContext ctx;
        ctx.doctor = {"mgr", "Ewa", "Lis", "7654321"};
        PhysioTab tab(ctx);
        ui::ScriptedResponder dialogs;

        // A plan of white space counts as no plan and must not give an empty sheet.
        tab.physio_result_text->setPlainText(" \n ");
        tab.print_button->click();
        QVERIFY(dialogs.last());
        QCOMPARE(dialogs.last()->title, QString("Brak Planu"));
        QCOMPARE(dialogs.last()->text, QString("Najpierw wygeneruj plan rehabilitacji."));
        QVERIFY(ctx.printed.empty());

        // The outer newlines must go while the two spaces before "- marsz" stay, since they are
        // part of the plan's layout.
        tab.physio_result_text->setPlainText("\nFAZA 1: obciążenie < 50%\n  - marsz\n");
        tab.physio_date_entry->setDate(QDate(2026, 12, 28));
        tab.physio_freq_combo->setCurrentIndex(1);
        tab.physio_home_freq_combo->setEditText("Rano & wieczorem");
        tab.print_button->click();
        QCOMPARE(ctx.printed.size(), std::size_t(1));
        QCOMPARE(ctx.printed.front().kind, std::string("physio"));
        QVERIFY(ctx.printed.front().encoding == templates::PageEncoding::Utf8);
        const std::string& page = ctx.printed.front().page;
        // Rebuilds the page with the real template from the values the tab should pass on, so a
        // wrong field, order or doctor shows as a difference. The checks after it look at the
        // escaping and the patient line directly, which this comparison could not judge.
        QCOMPARE(page,
                 templates::build_physio_page({"FAZA 1: obciążenie < 50%\n  - marsz",
                                               "2x w tygodniu", "28.12.2026", "Rano & wieczorem"},
                                              ctx.doctor, {}, templates::today_dmy()));
        QVERIFY(page.find("obciążenie &lt; 50%") != std::string::npos);
        QVERIFY(page.find("Rano &amp; wieczorem") != std::string::npos);
        QVERIFY(page.find(std::string(templates::EMPTY_PATIENT_LINE)) != std::string::npos);
        QVERIFY(test::logged(ctx, "Wydruk fizjoterapii gotowy.", "INFO"));

        // Replaces the printer for the second press with one that fails, so the message it gives
        // has to appear in the error box.
        ctx.printer = [](const std::string&, templates::PageEncoding, const std::string&) {
            return gui::PrintResult{false, {}, QStringLiteral("Brak miejsca na dysku")};
        };
        tab.print_button->click();
        QCOMPARE(dialogs.last()->kind, ui::DialogKind::Error);
        QCOMPARE(dialogs.last()->title, QString("Błąd HTML"));
        QCOMPARE(dialogs.last()->text, QString("Brak miejsca na dysku"));
    }

    void pull_paste_copy_and_clear() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        ui::ScriptedResponder dialogs;
        tab.physio_source_text->setPlainText("moje notatki");
        // No text at all and white space alone are treated the same: the user's notes stay, and
        // the message is a plain information box.
        for (const QString& panel : {QString(), QString("  \n\t ")}) {
            ctx.ocr_panel = panel;
            tab.pull_ocr_button->click();
            QCOMPARE(tab.physio_source_text->toPlainText(), QString("moje notatki"));
            QCOMPARE(dialogs.last()->kind, ui::DialogKind::Info);
            QCOMPARE(dialogs.last()->title, QString("Pusto"));
            QCOMPARE(dialogs.last()->text, QString("Brak nowych danych w panelu OCR."));
        }
        QVERIFY(ctx.logs.empty());
        // Here the pull replaces the notes, and only the outer line breaks are removed. The header
        // line of the scan is kept.
        ctx.ocr_panel = "\n========== SKAN 10:00:00 ==========\nWynik\n\n";
        tab.pull_ocr_button->click();
        QCOMPARE(tab.physio_source_text->toPlainText(),
                 QString("========== SKAN 10:00:00 ==========\nWynik"));
        QVERIFY(test::logged(ctx, "Pobrano dane z OCR (Fizjo).", "INFO"));

        // Paste at the cursor; a clipboard marked secret is never read.
        ctx.clip.contents_text = "hasło";
        ctx.clip.secret = true;
        tab.paste_context_button->click();
        QCOMPARE(tab.physio_context_text->toPlainText(), QString());
        ctx.clip.secret = false;
        ctx.clip.contents_text = "wklejone";
        tab.paste_context_button->click();
        // Puts the cursor at the start, so the result shows that pasting happens at the cursor and
        // neither replaces the text nor adds to its end.
        tab.physio_source_text->moveCursor(QTextCursor::Start);
        tab.paste_source_button->click();
        QCOMPARE(tab.physio_context_text->toPlainText(), QString("wklejone"));
        QCOMPARE(tab.physio_source_text->toPlainText(),
                 QString("wklejone========== SKAN 10:00:00 ==========\nWynik"));

        tab.physio_result_text->setPlainText("plan\nlinia 2");
        tab.copy_button->click();
        QCOMPARE(ctx.clip.set_calls, QStringList({"plan\nlinia 2"}));

        struct Trash {
            QPushButton* button;
            QPlainTextEdit* box;
        };
        // Pairs each button with its own box, so a button wired to another box would leave its own
        // one filled and fail.
        for (const Trash& t : {Trash{tab.clear_source_button, tab.physio_source_text},
                               Trash{tab.clear_context_button, tab.physio_context_text},
                               Trash{tab.clear_result_button, tab.physio_result_text}}) {
            t.button->click();
            QCOMPARE(t.box->toPlainText(), QString());
        }
    }

    // ---- the seam

    void seam_hooks() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        QCOMPARE(tab.tab_id(), QString("physio"));
        QCOMPARE(tab.reset_failure_text(), QString("Błąd resetu Fizjo: "));
        QCOMPARE(tab.clear_question().title, QString("Czyść Fizjoterapię"));
        QCOMPARE(tab.clear_question().text, QString("Wyczyścić cały plan rehabilitacji?"));

        const auto remembered = tab.splitter_slots();
        // Two positions are remembered, the split between the columns and the one inside the left
        // column. The keys must differ, or one would overwrite the other.
        QCOMPARE(remembered.size(), std::size_t(2));
        QCOMPARE(remembered[0].key, QString("physio_sash_pos"));
        QCOMPARE(remembered[0].pane.data(), tab.physio_pane);
        QCOMPARE(remembered[0].handle, 0);
        QCOMPARE(remembered[1].key, QString("physio_v_sash_pos"));
        QCOMPARE(remembered[1].pane.data(), tab.physio_left_v_pane);
        QCOMPARE(tab.physio_pane->orientation(), Qt::Horizontal);
        QCOMPARE(tab.physio_left_v_pane->orientation(), Qt::Vertical);

        // OCR routing appends to the source text, after a blank line when it holds text.
        QVERIFY(tab.append_ocr_text("pierwszy"));
        QVERIFY(tab.append_ocr_text("drugi"));
        QCOMPARE(tab.physio_source_text->toPlainText(), QString("pierwszy\n\ndrugi"));

        // The profile's list at load; the text in the combo box stays.
        tab.physio_proc_combo->setEditText("wpisany");
        // The new list is set on the context and the tab is then given an empty configuration, so
        // the choices must be read through the context and not from the JSON.
        ctx.lists[gui::TemplateList::Physio] = {"Zabieg A", "Zabieg B"};
        tab.apply_config(Json::object());
        QCOMPARE(test::combo_items(tab.physio_proc_combo), QStringList({"Zabieg A", "Zabieg B"}));
        QCOMPARE(tab.physio_proc_combo->currentText(), QString("wpisany"));

        // Both clearings empty the same things; the date and the rhythms stay.
        using Clear = void (PhysioTab::*)();
        // Runs the same steps for both methods through a member pointer. Each pass fills
        // everything again first, so the second one does not start from a tab that the first has
        // emptied.
        for (Clear clear : {&PhysioTab::clear_tab, &PhysioTab::clear_for_new_patient}) {
            for (QPlainTextEdit* box :
                 {tab.physio_source_text, tab.physio_context_text, tab.physio_result_text})
                box->setPlainText("x");
            tab.physio_add_topic_from_list({"Laser"});
            tab.physio_proc_combo->setEditText("wpisany");
            tab.physio_visits_spin->set_text("4");
            tab.physio_date_entry->setDate(QDate(2026, 1, 2));
            tab.physio_freq_combo->setCurrentIndex(2);
            tab.physio_home_freq_combo->setEditText("Wg zaleceń");
            (tab.*clear)();
            for (QPlainTextEdit* box :
                 {tab.physio_source_text, tab.physio_context_text, tab.physio_result_text})
                QCOMPARE(box->toPlainText(), QString());
            QCOMPARE(tab.physio_proc_listbox->count(), 0);
            QCOMPARE(tab.physio_proc_combo->currentText(), QString());
            QCOMPARE(test::combo_items(tab.physio_proc_combo).size(), 2);  // the choices stay
            // The visit count goes back to its starting value instead of being emptied, so the
            // next plan can be asked for at once.
            QCOMPARE(tab.physio_visits_spin->text_as_typed(), QString("10"));
            QCOMPARE(tab.physio_date_entry->date(), QDate(2026, 1, 2));
            QCOMPARE(tab.physio_freq_combo->currentText(), QString("3x w tygodniu"));
            QCOMPARE(tab.physio_home_freq_combo->currentText(), QString("Wg zaleceń"));
        }
    }

    void controls_and_their_captions() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        QCOMPARE(tab.input_frame->title(), QString("1. Dane i Kreator Terapii"));
        QCOMPARE(tab.result_frame->title(), QString("2. Plan Fizjoterapii (Wynik)"));
        QCOMPARE(test::combo_items(tab.physio_freq_combo),
                 QStringList({"1x w tygodniu", "2x w tygodniu", "3x w tygodniu",
                              "Codziennie (seria)", "Wg potrzeb"}));
        QCOMPARE(tab.physio_freq_combo->currentText(), QString("1x w tygodniu"));
        QCOMPARE(test::combo_items(tab.physio_home_freq_combo),
                 QStringList({"Codziennie", "2x dziennie", "3x w tygodniu", "Wg instruktażu"}));
        QCOMPARE(tab.physio_home_freq_combo->currentText(), QString("Codziennie"));
        QVERIFY(tab.physio_proc_combo->isEditable());
        QVERIFY(tab.physio_freq_combo->isEditable());
        QVERIFY(tab.physio_home_freq_combo->isEditable());
        QCOMPARE(tab.physio_proc_listbox->selectionMode(), QAbstractItemView::SingleSelection);

        // Every input is named by its visible caption.
        struct Named {
            QWidget* input;
            const char* caption;
        };
        for (const Named& n :
             {Named{tab.physio_source_text, "Dane z OCR / Dokumentacji:"},
              Named{tab.physio_proc_combo, "Wybierz / Wpisz Zabieg (Priorytet):"},
              Named{tab.physio_proc_listbox, "Zlecone Zabiegi (Lista):"},
              Named{tab.physio_context_text, "Dodatkowe uwagi kliniczne / Kontekst:"},
              Named{tab.physio_date_entry, "Termin:"},
              Named{tab.physio_visits_spin, "Liczba wizyt:"},
              Named{tab.physio_freq_combo, "Wizyty:"}, Named{tab.physio_home_freq_combo, "Dom:"}}) {
            QCOMPARE(n.input->accessibleName(), QString::fromUtf8(n.caption));
            // The caption must also be tied to its input as a buddy label, which is what lets a
            // shortcut or a screen reader get from one to the other. A label with the right text
            // but another buddy does not count.
            bool has_buddy = false;
            for (QLabel* l : tab.findChildren<QLabel*>())
                if (l->buddy() == n.input && l->text() == QString::fromUtf8(n.caption))
                    has_buddy = true;
            QVERIFY2(has_buddy, n.caption);
        }
        const auto* hint = tab.generate_button->findChild<ToolTip*>();
        QVERIFY(hint);
        QCOMPARE(hint->text(), QString("Stwórz szczegółowy plan i harmonogram"));
        QCOMPARE(test::hints_not_told(&tab), QStringList());  // told to screen readers too
        QCOMPARE(tab.generate_button->text(), QString("🚀 GENERUJ PLAN REHABILITACJI"));
        // No button takes Enter from the combo box.
        for (QPushButton* b : tab.findChildren<QPushButton*>()) {
            // Buttons in a dialog can answer Enter when they are default or auto-default, and the
            // generate button would then start a run while a procedure is being typed.
            QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->text()));
            // A button whose caption begins with the bin picture needs a name in words, since the
            // picture tells a screen reader little about which box it empties.
            QVERIFY2(!b->accessibleName().isEmpty() || !b->text().startsWith("🗑"),
                     qPrintable(b->text()));
        }
    }

    void tab_key_follows_the_layout() {
        test::PhysioTabContext ctx;
        PhysioTab tab(ctx);
        tab.show();
        QApplication::setActiveWindow(&tab);
        // The order goes down the left column and then through the result side. A new control has
        // to be put in its place here and in the tab's own order.
        const QList<QWidget*> expected = {tab.physio_source_text,     tab.paste_source_button,
                                          tab.pull_ocr_button,        tab.clear_source_button,
                                          tab.physio_proc_combo,      tab.add_button,
                                          tab.clear_combo_button,     tab.physio_proc_listbox,
                                          tab.planner_button,         tab.remove_button,
                                          tab.clear_list_button,      tab.physio_context_text,
                                          tab.paste_context_button,   tab.clear_context_button,
                                          tab.generate_button,        tab.physio_date_entry,
                                          tab.physio_visits_spin,     tab.physio_freq_combo,
                                          tab.physio_home_freq_combo, tab.physio_result_text,
                                          tab.print_button,           tab.copy_button,
                                          tab.clear_result_button};
        // The inner line edit of a combo box, date or spin box stands for its field.
        auto field_of = [&](QWidget* focused) {
            // A compound field passes its focus to an inner line edit, so the focused widget is
            // looked up by its ancestor. A widget that belongs to none of the fields is returned
            // as it is and then fails the comparison.
            for (QWidget* field : expected)
                if (focused && field->isAncestorOf(focused)) return field;
            return focused;
        };
        tab.physio_source_text->setFocus();
        QList<QWidget*> visited = {field_of(QApplication::focusWidget())};
        // Each field gets up to four presses. The date needs three, from day to month, to year,
        // and out. If the focus is stuck, the loop still ends and the same field appears twice in
        // the list, which fails the comparison.
        for (qsizetype i = 1; i < expected.size(); ++i) {
            // Tab walks the date's day, month and year before it leaves the field.
            for (int press = 0;
                 press < 4 && field_of(QApplication::focusWidget()) == visited.back(); ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << field_of(QApplication::focusWidget());
        }
        QCOMPARE(visited, expected);
    }

  private:
    // Gives the date as the field shows it, because that is the form in which it could turn up in
    // a prompt.
    static std::string ss_date(const PhysioTab& tab) {
        return tab.physio_date_entry->text().toStdString();
    }
};

QTEST_MAIN(PhysioTabTests)
#include "physio_tab_tests.moc"
