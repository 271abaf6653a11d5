// The shared planner and template manager windows through the dialogs seam: what the planner
// hands back, its wheel handler's life, the manager's edits of its copy and the order of its
// save, with the education and the physiotherapy texts.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "gui/scripted_responder.h"
#include "gui/widgets/topic_list_windows.h"

using namespace kelvora;
using gui::TemplateListManagerWindow;
using gui::TopicPlannerWindow;

namespace {

using Topics = std::vector<std::string>;

// Several tests pick rows by fixed index: 1 and 4 are the two handed back by the planner, 3 is
// toggled from the keyboard, 1 and 3 are deleted in the manager. Reordering or shortening this
// list changes what they expect.
const Topics TOPICS = {"Porada antynikotynowa", "Dieta cukrzycowa", "Dieta DASH",
                       "Samokontrola (pomiary ciśnienia)", "Obsługa inhalatora"};

// Reads the rows in display order, so comparing the result checks the order as well as the
// content.
QStringList list_items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// fromStdString reads the bytes as UTF-8, which keeps the Polish letters intact when compared with
// widget texts.
QStringList qlist(const Topics& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

// sendEvent delivers before it returns, so a scroll bar can be read on the next line; it takes no
// ownership, hence the event on the stack. Only the vertical angle is filled in: 120 is one notch,
// and a negative delta scrolls down.
void send_wheel(QWidget* target, int delta) {
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

// Stands in for the real pointer: the test decides when the list is entered or left, wherever the
// cursor happens to be. Delivery is immediate, so the effect can be checked straight after.
void send_plain(QWidget* target, QEvent::Type type) {
    QEvent e(type);
    QCoreApplication::sendEvent(target, &e);
}

// What a planner handed back and whether the manager was asked for.
struct PlannerCalls {
    // One entry per callback call, so "never called" (no entries) differs from "called with
    // nothing chosen" (one empty entry).
    std::vector<Topics> added;
    int manage_calls = 0;
    // Starts as true, so the later check for false passes only if the callback ran and found the
    // planner hidden.
    bool planner_visible_at_manage = true;
};

// The window deletes itself once closed, so callers keep the result in a QPointer and don't delete
// it. The callback holds a reference to calls, which must therefore outlive the window. No manage
// callback is passed; the test of that link builds its own planner.
TopicPlannerWindow* open_planner(
    QWidget& main, PlannerCalls& calls,
    const gui::TopicPlannerTexts& texts = gui::education_planner_texts(),
    const Topics& topics = TOPICS) {
    auto* p = new TopicPlannerWindow(
        &main, texts, topics, [&calls](const Topics& t) { calls.added.push_back(t); }, nullptr);
    p->show();
    return p;
}

// All three hooks write to the same list, so one comparison proves both that each ran and in which
// order.
struct ManagerCalls {
    QStringList order;  // "apply", "log:<message>:<level>", "save"
    Topics applied;
};

// As with the planner, the hooks refer to calls, so it has to be declared before the window and
// stay alive until the window is gone.
TemplateListManagerWindow* open_manager(
    QWidget& main, ManagerCalls& calls,
    const gui::TemplateManagerTexts& texts = gui::education_manager_texts(),
    const Topics& templates = TOPICS) {
    TemplateListManagerWindow::Hooks hooks;
    hooks.apply = [&calls](const Topics& t) {
        calls.order.push_back("apply");
        calls.applied = t;
    };
    // Message and level are joined into one string, so a wrong level fails the same comparison as
    // a wrong text or a wrong order.
    hooks.log = [&calls](const QString& m, gui::LogLevel l) {
        calls.order.push_back("log:" + m + ":" + gui::level_word(l));
    };
    hooks.save_profile = [&calls] { calls.order.push_back("save"); };
    auto* m = new TemplateListManagerWindow(&main, texts, templates, std::move(hooks));
    m->show();
    return m;
}

}  // namespace

// Qt Test runs initTestCase first and then the other private slots as declared, all sharing one
// main window. The dialogs are modal children of it, so each test that opens one waits until its
// QPointer turns null; a dialog left open would get in the way of the next test.
class TopicListWindowsTests : public QObject {
    Q_OBJECT

    QWidget main;

  private slots:
    void initTestCase() {
        main.setGeometry(100, 80, 1200, 800);
        // Shown, so its frame position is settled before any window is placed over it.
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }

    void windows_take_their_texts_size_and_place() {
        struct Case {
            QString title;
            QSize size;
            QPoint offset;  // from the main window's position
            bool planner;
            gui::TopicPlannerTexts planner_texts;
            gui::TemplateManagerTexts manager_texts;
        };
        // With a main window of 1200 x 800, x is plain centring: (1200 - 600) / 2 = 300 and (1200
        // - 500) / 2 = 350. The physiotherapy windows are centred vertically too, (800 - 500) / 2
        // = 150. The education windows are expected 50 lower than their own heights would give:
        // 175 instead of 125, and 200 instead of 150.
        const Case cases[] = {
            {"Planer Edukacji - Dodaj Wiele",
             {600, 550},
             {300, 175},
             true,
             gui::education_planner_texts(),
             {}},
            {"Planer Fizjoterapii - Dodaj Wiele",
             {600, 500},
             {300, 150},
             true,
             gui::physio_planner_texts(),
             {}},
            {"Menedżer Szablonów Edukacji",
             {500, 500},
             {350, 200},
             false,
             {},
             gui::education_manager_texts()},
            {"Baza Zabiegów - Edycja",
             {500, 500},
             {350, 150},
             false,
             {},
             gui::physio_manager_texts()},
        };
        for (const Case& c : cases) {
            // Declared before the window is opened, because its callbacks refer to them; both are
            // new for each case.
            PlannerCalls pc;
            ManagerCalls mc;
            // The two helpers return different types, so one branch is cast to QDialog* to give
            // the conditional a common type.
            QPointer<QDialog> w =
                c.planner ? static_cast<QDialog*>(open_planner(main, pc, c.planner_texts))
                          : open_manager(main, mc, c.manager_texts);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QCOMPARE(w->windowTitle(), c.title);
            QCOMPARE(w->size(), c.size);
            QCOMPARE(w->pos(), main.pos() + c.offset);
            QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QVERIFY(w->isModal());
            w->close();
            QTRY_VERIFY(!w);  // deleted once closed
        }
        // A main window narrower than the planner places it left of its own edge (floor).
        QWidget narrow;
        // The odd size makes both halves fractional and negative: (301 - 600) / 2 = -149.5 and
        // (301 - 450) / 2 = -74.5. Rounding down gives -150 and -75, where C++ integer division
        // would give -149 and -74.
        narrow.setGeometry(10, 20, 301, 301);
        QCOMPARE(gui::placement_over(&narrow, {600, 450}), QPoint(10 - 150, 20 - 75));
    }

    void planner_hands_back_the_checked_topics_in_list_order() {
        PlannerCalls calls;
        QPointer<TopicPlannerWindow> p = open_planner(main, calls);
        QVERIFY(QTest::qWaitForWindowExposed(p));
        QCOMPARE(QApplication::focusWidget(), p->topic_list);
        QCOMPARE(p->topic_count(), TOPICS.size());
        for (std::size_t i = 0; i < TOPICS.size(); ++i) {
            QCOMPARE(p->topic_list->item(static_cast<int>(i))->text(),
                     QString::fromStdString(TOPICS[i]));
            QVERIFY(!p->is_checked(i));
        }
        // Checked from the bottom up: handed back top down.
        p->set_checked(4, true);
        p->set_checked(1, true);
        // Ticked and unticked again: the result must follow the final state, so only rows 1 and 4
        // come back.
        p->set_checked(2, true);
        p->set_checked(2, false);
        p->add_button->click();
        // A failed QCOMPARE leaves the test here, so front() below is not reached with an empty
        // vector.
        QCOMPARE(calls.added.size(), std::size_t(1));
        QCOMPARE(qlist(calls.added.front()),
                 QStringList({"Dieta cukrzycowa", "Obsługa inhalatora"}));
        QTRY_VERIFY(!p);
    }

    // A click on the box could be handled twice, by the item's own check box and by the row's
    // click handling, and the two would cancel out. Checking the state after every click shows
    // that exactly one toggle happened.
    void a_click_on_a_row_or_its_box_toggles_it_once() {
        PlannerCalls calls;
        QPointer<TopicPlannerWindow> p = open_planner(main, calls);
        QVERIFY(QTest::qWaitForWindowExposed(p));
        QListWidget* list = p->topic_list;
        const QRect row = list->visualItemRect(list->item(1));
        // Where the box sits depends on the style, so the style is asked for it. The option must
        // carry the row's rectangle and the check indicator feature for the answer to fit this
        // row. The result is in viewport coordinates, the same ones the clicks use.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = row;
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        QVERIFY(row.contains(box.center()));
        const QPoint text_point(row.right() - 20, row.center().y());
        QVERIFY(!box.contains(text_point));
        struct Click {
            QPoint at;
            bool checked_after;
        };
        // Each point is clicked twice, so both ticking and unticking are covered, and row 1 ends
        // unticked. That is why only row 3 is handed back at the end.
        for (const Click& c : {Click{text_point, true}, Click{text_point, false},
                               Click{box.center(), true}, Click{box.center(), false}}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, c.at);
            QCOMPARE(p->is_checked(1), c.checked_after);
        }
        QVERIFY(!p->is_checked(0) && !p->is_checked(2));
        // Space toggles the current row from the keyboard.
        list->setFocus();
        list->setCurrentRow(3);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(p->is_checked(3));
        p->add_button->click();
        QTRY_VERIFY(!p);
        QCOMPARE(qlist(calls.added.front()), QStringList({"Samokontrola (pomiary ciśnienia)"}));
    }

    void planner_closed_without_a_choice_adds_nothing() {
        using Close = void (*)(TopicPlannerWindow*);
        // The lambdas capture nothing, so they convert to plain function pointers and fit in one
        // array. The last two tick a topic first, to show that a ticked topic is dropped when the
        // planner is cancelled or closed.
        const Close closes[] = {
            [](TopicPlannerWindow* p) { p->add_button->click(); },  // nothing checked
            [](TopicPlannerWindow* p) {
                p->set_checked(0, true);
                p->cancel_button->click();
            },
            [](TopicPlannerWindow* p) {
                p->set_checked(0, true);
                p->close();  // the window frame
            },
        };
        for (Close close : closes) {
            PlannerCalls calls;
            QPointer<TopicPlannerWindow> p = open_planner(main, calls);
            close(p);
            QTRY_VERIFY(!p);
            QVERIFY(calls.added.empty());
        }
        // An empty template list still opens, and adds nothing.
        PlannerCalls calls;
        QPointer<TopicPlannerWindow> p =
            open_planner(main, calls, gui::education_planner_texts(), {});
        QCOMPARE(p->topic_count(), std::size_t(0));
        p->add_button->click();
        QTRY_VERIFY(!p);
        QVERIFY(calls.added.empty());
    }

    void manage_link_closes_the_planner_before_asking_for_the_manager() {
        PlannerCalls calls;
        // Declared before the window is built, so that the callback can refer to it; it is set by
        // the time the button is clicked. If the planner were already deleted when the callback
        // runs, p would be null and count as not visible.
        QPointer<TopicPlannerWindow> p;
        p = new TopicPlannerWindow(&main, gui::education_planner_texts(), TOPICS, nullptr, [&] {
            ++calls.manage_calls;
            calls.planner_visible_at_manage = p && p->isVisible();
        });
        p->show();
        QCOMPARE(p->manage_button->text(), QString("✏️ Zarządzaj Szablonami"));
        p->manage_button->click();
        // Checked without waiting: the callback has to run during the click itself.
        QCOMPARE(calls.manage_calls, 1);
        QVERIFY(!calls.planner_visible_at_manage);
        QTRY_VERIFY(!p);
    }

    void wheel_scrolls_the_list_only_while_the_pointer_is_over_it() {
        Topics many;
        for (int i = 0; i < 200; ++i) many.push_back("Temat " + std::to_string(i));
        PlannerCalls calls;
        QPointer<TopicPlannerWindow> p =
            open_planner(main, calls, gui::education_planner_texts(), many);
        QVERIFY(QTest::qWaitForWindowExposed(p));
        QScrollBar* bar = p->topic_list->verticalScrollBar();
        // The turns below move the list from 5 units to 6, 5, 8, 8, 8 and 10. With more than 10
        // units of range neither end is reached, so no step is cut short and every difference is
        // exact.
        QVERIFY(bar->maximum() > 10 * bar->singleStep());
        const int unit = bar->singleStep();
        bar->setValue(5 * unit);

        // Before the pointer enters, a wheel turn elsewhere leaves the list alone.
        send_wheel(p->heading, -120);
        QCOMPARE(bar->value(), 5 * unit);

        send_plain(p->topic_list, QEvent::Enter);
        QVERIFY(p->wheel_bound());
        struct Turn {
            int delta;
            int units;  // scrolled, positive = down
        };
        // Only whole notches of 120 count, and the rest is dropped towards zero: -360 gives 3 down
        // and -250 gives 2, while 60 and -119 give none. Rounding to the nearest notch would turn
        // -119 into a step.
        const Turn turns[] = {{-120, 1}, {120, -1}, {-360, 3}, {60, 0}, {-119, 0}, {-250, 2}};
        for (const Turn& t : turns) {
            const int before = bar->value();
            // Bound application-wide: a turn over any widget scrolls the list.
            send_wheel(p->heading, t.delta);
            QCOMPARE(bar->value() - before, t.units * unit);
        }
        send_plain(p->topic_list, QEvent::Leave);
        QVERIFY(!p->wheel_bound());
        const int left_at = bar->value();
        send_wheel(p->heading, -120);
        QCOMPARE(bar->value(), left_at);

        // Closed while the pointer is over the list: the handler goes with the window.
        send_plain(p->topic_list, QEvent::Enter);
        QVERIFY(p->wheel_bound());
        p->cancel_button->click();
        QTRY_VERIFY(!p);
        // A separate widget, since the planner's heading is destroyed along with it.
        QWidget other;
        send_wheel(&other, -120);  // nothing left pointing at the destroyed list
    }

    void manager_adds_trimmed_new_templates_and_warns_on_duplicates() {
        struct Texts {
            gui::TemplateManagerTexts texts;
            QString duplicate;
        };
        const Texts sets[] = {{gui::education_manager_texts(), "Ten szablon już istnieje."},
                              {gui::physio_manager_texts(), "Ten zabieg już istnieje."}};
        for (const Texts& set : sets) {
            // Takes the place of the real message boxes and records each one, so a warning can be
            // checked without anyone having to dismiss it. It must exist before the manager can
            // raise one.
            ui::ScriptedResponder dialogs;
            ManagerCalls calls;
            QPointer<TemplateListManagerWindow> m = open_manager(main, calls, set.texts);
            QCOMPARE(list_items(m->list), qlist(TOPICS));
            struct AddCase {
                QString typed;
                bool added;
                bool warned;
            };
            // The cases run in order on the same window and build on each other: "Dieta
            // bezglutenowa" is a duplicate only because the case before it added the trimmed text.
            // Blank input is ignored without a warning.
            const AddCase adds[] = {
                {"  Dieta DASH  ", false, true},
                {"Dieta DASH", false, true},
                {"   ", false, false},
                {"", false, false},
                {"  Dieta bezglutenowa ", true, false},
                {"Dieta bezglutenowa", false, true},
                {"dieta dash", true, false},  // compared exactly
            };
            QStringList expected = qlist(TOPICS);
            for (const AddCase& c : adds) {
                const std::size_t shown_before = dialogs.shown.size();
                m->entry->setText(c.typed);
                m->add_button->click();
                if (c.added) expected << c.typed.trimmed();
                QCOMPARE(list_items(m->list), expected);
                QCOMPARE(qlist(m->templates()), expected);
                // The entry is emptied only after a successful add. Otherwise the text stays
                // exactly as typed, spaces included, so the user can correct it.
                QCOMPARE(m->entry->text(), c.added ? QString() : c.typed);
                QCOMPARE(dialogs.shown.size(), shown_before + (c.warned ? 1 : 0));
                if (c.warned) {
                    QCOMPARE(dialogs.last()->kind, ui::DialogKind::Warn);
                    QCOMPARE(dialogs.last()->title, QString("Duplikat"));
                    QCOMPARE(dialogs.last()->text, set.duplicate);
                }
            }
            // Enter in the entry adds and presses no button: the window stays open.
            m->entry->clear();
            QTest::keyClicks(m->entry, "Pomiar glikemii");
            QTest::keyClick(m->entry, Qt::Key_Return);
            expected << "Pomiar glikemii";
            QCOMPARE(list_items(m->list), expected);
            QVERIFY(m->isVisible());
            // Adding changes only the window's own copy; no hook runs before a save, and
            // cancelling runs none either.
            QVERIFY(calls.order.empty());
            m->on_cancel();
            QTRY_VERIFY(!m);
            QVERIFY(calls.order.empty());
        }
    }

    void manager_deletes_selected_rows_and_copies_by_double_click() {
        ui::ScriptedResponder dialogs;
        ManagerCalls calls;
        QPointer<TemplateListManagerWindow> m = open_manager(main, calls);
        QStringList expected = qlist(TOPICS);

        m->list->clearSelection();
        m->delete_button->click();
        QCOMPARE(list_items(m->list), expected);

        // Two rows at once: the higher one first, so the lower index stays right.
        m->list->item(1)->setSelected(true);
        m->list->item(3)->setSelected(true);
        m->delete_button->click();
        // The expected list is cut in the same order. Removing index 1 first would move the old
        // row 3 to index 2, and removeAt(3) would then take "Obsługa inhalatora" instead.
        expected.removeAt(3);
        expected.removeAt(1);
        QCOMPARE(list_items(m->list), expected);
        QCOMPARE(qlist(m->templates()), expected);

        m->on_listbox_double_click();  // no selection: the entry stays
        m->entry->setText("wpisane");
        m->on_listbox_double_click();
        QCOMPARE(m->entry->text(), QString("wpisane"));
        // Three rows are left after the deletion, so index 2 is the last one, "Obsługa
        // inhalatora", which began at index 4.
        const QRect row = m->list->visualItemRect(m->list->item(2));
        // The press selects the row first, because the double-click handler goes by the selection
        // and leaves the entry alone without one.
        QTest::mousePress(m->list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(m->list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(m->entry->text(), expected.at(2));
        QVERIFY(dialogs.shown.empty());
        m->close();  // the frame: nothing handed on
        QTRY_VERIFY(!m);
        QVERIFY(calls.order.empty());
    }

    void manager_save_hands_on_logs_then_saves_and_closes() {
        struct Case {
            gui::TemplateManagerTexts texts;
            QString log;
            // Saving an emptied list is valid and must still be handed on. An empty applied list
            // alone would prove nothing, as it starts empty; the "apply" entry in the order shows
            // that the hook ran.
            bool delete_all;
        };
        const Case cases[] = {
            {gui::education_manager_texts(), "Zaktualizowano listę szablonów edukacji.", false},
            {gui::physio_manager_texts(), "Zaktualizowano bazę zabiegów.", false},
            {gui::education_manager_texts(), "Zaktualizowano listę szablonów edukacji.", true},
        };
        for (const Case& c : cases) {
            ManagerCalls calls;
            QPointer<TemplateListManagerWindow> m = open_manager(main, calls, c.texts);
            Topics expected = TOPICS;
            if (c.delete_all) {
                m->list->selectAll();
                m->delete_button->click();
                expected.clear();
                QCOMPARE(m->list->count(), 0);
            } else {
                m->entry->setText("Nowy");
                m->on_add_topic();
                expected.push_back("Nowy");
            }
            m->save_button->click();
            // The hooks run during the click, so the whole order is known before the window is
            // deleted. The new list is applied before the profile is saved, so the save can
            // include it.
            QCOMPARE(calls.order, QStringList({"apply", "log:" + c.log + ":KONFIG", "save"}));
            QCOMPARE(qlist(calls.applied), qlist(expected));
            QTRY_VERIFY(!m);
        }
    }
};

// Creates the QApplication before the test object, which the QWidget member of the class needs.
// Because the Q_OBJECT class is defined in a .cpp file, its generated moc code has to be included
// below.
QTEST_MAIN(TopicListWindowsTests)
#include "topic_list_windows_tests.moc"
