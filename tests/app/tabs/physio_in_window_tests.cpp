// The physiotherapy tab inside the real main window: its caption, the profile's procedure
// list saved by the template manager and read back, clearing the tab; screenshots under Xvfb
// when KELVORA_SCREENSHOT_DIR is set.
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
#include "app/config/config_store.h"
#include "app/main_window.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "gui/widgets/tool_tip.h"
#include "platform/dummy_secret_protector.h"
#include "privacy/utils_rodo.h"
#include "real_window.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "test_window.h"
#include "workspaces/physio/logika_fizjo.h"
#include "workspaces/physio/physio_tab.h"
#include "workspaces/physio/physio_windows.h"

using namespace kelvora;
using workspaces::PhysioTab;

namespace {

// Sample text for the screenshots only; no check in the test reads it.
const QString SOURCE = QStringLiteral(
    "Skierowanie na rehabilitację. Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567.\n"
    "Rozpoznanie: M17.1 Gonartroza prawostronna, stan po artroskopii.");

const QString REMARKS =
    QStringLiteral("Żona (kontakt): Anna Nowak, tel. 501-222-333. Ból przy schodzeniu.");

// Inside a scroll area and not wholly in its viewport.
bool scrolled_out_of_view(const QWidget* w) {
    // The walk ends at the innermost scroll area; an outer one around it is not asked.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QScrollArea*>(p->parentWidget());
        // The comparison is made in the viewport's coordinates, and a partly visible widget counts
        // as out of view. In a viewport 300 high, a button 30 high at y 280 covers 280 to 309, so
        // it is skipped.
        if (area && p == area->viewport())
            return !p->rect().contains(QRect(w->mapTo(p, QPoint()), w->size()));
    }
    return false;
}

// What makes a tab hard to read at a given size: buttons or labels outside it, over one another,
// squeezed below their height or narrower than their text. Parts scrolled out of view are not
// looked at. Empty when there is nothing.
QString layout_faults(QWidget* tab) {
    QList<QWidget*> parts;
    // isVisibleTo asks about the tab alone, so a part hidden on purpose is left out whatever the
    // state of the window above it.
    for (QWidget* w : tab->findChildren<QWidget*>())
        if (w->isVisibleTo(tab) && (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w)) &&
            !scrolled_out_of_view(w))
            parts << w;
    // The static_cast relies on the filter above, which lets only buttons and labels through;
    // another widget type admitted there needs its own branch here.
    auto text_of = [](const QWidget* w) {
        if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
        return static_cast<const QLabel*>(w)->text();
    };
    // Parts sit in different parents, so their rectangles are compared only after mapping to the
    // tab's coordinates.
    auto rect_of = [&](const QWidget* w) { return QRect(w->mapTo(tab, QPoint()), w->size()); };
    // The search stops at the first fault, so one run names one problem even when there are more.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect r = rect_of(parts[i]);
        if (!tab->rect().contains(r)) return text_of(parts[i]) + " wystaje poza zakładkę";
        // Overlap is symmetric, so each pair is tested once. Touching edges pass: a part 100 wide
        // at x 0 covers 0 to 99 and does not intersect a neighbour starting at 100.
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (r.intersects(rect_of(parts[j])))
                return text_of(parts[i]) + " nachodzi na " + text_of(parts[j]);
        if (parts[i]->width() < parts[i]->fontMetrics().horizontalAdvance(text_of(parts[i])))
            return "ucięty tekst " + text_of(parts[i]);
        if (parts[i]->height() < parts[i]->minimumSizeHint().height())
            return "zgnieciony " + text_of(parts[i]);
    }
    return {};
}

}  // namespace

// Runs one long scenario against a single main window and a profile written for the test. The
// steps build on one another: the manager extends the procedure list and saves it, a reload must
// restore it, then the tab is cleared and finally reset as a whole. Message boxes are answered by
// a scripted responder that lives only as long as the block raising them. The optional screenshots
// come last because they overwrite the tab's contents.
class PhysioTabInWindowTests : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
    }

    void in_the_main_window() {
        // The program's own workspaces, on a profile of this test's.
        test::RealWindow real(QStringLiteral("Fizjoterapeuta"),
                              Json{{"physio_templates", {"Zabieg A", "Zabieg B"}}});
        app::AgentOrvoGUI& w = *real.w;
        const QString& profile = real.profile;

        auto* tab = real.tab_as<PhysioTab>(QStringLiteral("physio"));
        QVERIFY(tab);
        QCOMPARE(real.caption_of(tab), QString(" Fizjoterapia "));
        QCOMPARE(test::combo_items(tab->physio_proc_combo), QStringList({"Zabieg A", "Zabieg B"}));

        // The manager's save goes into the profile file, confirmed; a reload brings it back.
        tab->open_physio_manager();
        QVERIFY(tab->physio_manager());
        tab->physio_manager()->entry->setText("Zabieg C");
        tab->physio_manager()->on_add_topic();
        {
            // Created before the click, so the confirmation raised by the save is caught here and
            // can be read through last().
            ui::ScriptedResponder dialogs;
            tab->physio_manager()->save_button->click();
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->title, QString("Zapisano"));
        }
        // QTRY_VERIFY keeps the event loop running until the accessor returns null, so a manager
        // that goes away through a deferred delete passes too.
        QTRY_VERIFY(!tab->physio_manager());
        {
            QFile f(profile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const Json saved = Json::parse(f.readAll().toStdString());
            // The whole array is compared, so the old entries must survive in their order with the
            // new one after them.
            QVERIFY(saved["physio_templates"] == Json({"Zabieg A", "Zabieg B", "Zabieg C"}));
        }
        // A list that matches nothing in the file; without it the combo might already show the
        // three names and the reload would prove nothing.
        tab->set_procedure_choices({"inne"});
        w.profile().load_gui_config(true);
        QCOMPARE(test::combo_items(tab->physio_proc_combo),
                 QStringList({"Zabieg A", "Zabieg B", "Zabieg C"}));

        // "🧹 CZYŚĆ ZAKŁADKĘ" on this tab asks its question, Enter meaning "Nie".
        QVERIFY(w.show_tab("physio"));
        tab->physio_result_text->setPlainText("plan");
        // Text and list are both filled, so the clearing below has something to remove from each.
        tab->physio_add_topic_from_list({"Zabieg A"});
        {
            ui::ScriptedResponder dialogs;
            dialogs.no();
            w.clear_current_tab();
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->title, QString("Czyść Fizjoterapię"));
            QCOMPARE(dialogs.last()->text, QString("Wyczyścić cały plan rehabilitacji?"));
            QCOMPARE(dialogs.last()->default_answer, ui::DefaultAnswer::No);
            // Refusing the question must leave the text alone.
            QCOMPARE(tab->physio_result_text->toPlainText(), QString("plan"));
            dialogs.yes();
            w.clear_current_tab();
            QCOMPARE(tab->physio_result_text->toPlainText(), QString());
            QCOMPARE(tab->physio_proc_listbox->count(), 0);
        }
        // "⚠️ NOWY PACJENT" empties the tab too and sets the visits back to 10; the date stays.
        tab->physio_context_text->setPlainText("uwagi");
        // 3 differs from the expected 10, so a reset that skipped this field would be noticed.
        tab->physio_visits_spin->set_text("3");
        tab->physio_date_entry->setDate(QDate(2026, 12, 30));
        {
            ui::ScriptedResponder dialogs;
            dialogs.yes();
            w.reset_all_data();
        }
        QCOMPARE(tab->physio_context_text->toPlainText(), QString());
        QCOMPARE(tab->physio_visits_spin->text_as_typed(), QString("10"));
        QCOMPARE(tab->physio_date_entry->date(), QDate(2026, 12, 30));
        // The layout checks are made inside screenshots(), so a run without the variable skips
        // them as well.
        if (!qEnvironmentVariableIsEmpty("KELVORA_SCREENSHOT_DIR")) screenshots(w, *tab);
    }

  private:
    // A failed QVERIFY in here returns from this helper only, not from the calling slot; that is
    // enough while the call is the slot's last statement.
    void screenshots(app::AgentOrvoGUI& w, PhysioTab& tab) {
        const QString out = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
        QDir().mkpath(out);
        tab.physio_source_text->setPlainText(SOURCE);
        tab.physio_context_text->setPlainText(REMARKS);
        tab.physio_add_topic_from_list({"Zabieg A", "Kinesiotaping", "Ćwiczenia izometryczne"});
        tab.physio_result_text->setPlainText(
            "PLAN REHABILITACJI PO ARTROSKOPII KOLANA\n\n1. CEL GŁÓWNY I DIAGNOZA FUNKCJONALNA\n"
            "- Zmniejszenie bólu, odzyskanie pełnego wyprostu.\n\n2. HARMONOGRAM WIZYT\n"
            "- FAZA 1 (Wczesna): wizyty 1-3, izometria, krioterapia.");
        // A roomy size first, then the smallest the window allows, where parts are likeliest to
        // collide.
        for (const QSize size : {QSize(1400, 900), w.minimumSize()}) {
            w.resize(size);
            // The resize has to reach the nested layouts before the picture and the geometry are
            // taken.
            QTest::qWait(50);
            QCoreApplication::processEvents();
            const QString name =
                QString("%1/physio_tab_%2x%3.png").arg(out).arg(size.width()).arg(size.height());
            // Saved before the layout is judged, so a failing size still leaves its picture, such
            // as physio_tab_1400x900.png.
            QVERIFY(w.grab().save(name));
            const QString fault = layout_faults(&tab);
            QVERIFY2(fault.isEmpty(), qPrintable(QString("%1: %2").arg(name, fault)));
        }
        // The loop ended at the minimum size.
        w.resize(1400, 900);
        QTest::qWait(50);
        tab.open_physio_planner();
        QVERIFY(tab.physio_planner());
        // Grabbed only once it is really on screen, after its first layout.
        QVERIFY(QTest::qWaitForWindowExposed(tab.physio_planner()));
        tab.physio_planner()->set_checked(1, true);
        QVERIFY(tab.physio_planner()->grab().save(out + "/physio_planner.png"));
        tab.physio_planner()->close();
        tab.open_physio_manager();
        QVERIFY(tab.physio_manager());
        QVERIFY(QTest::qWaitForWindowExposed(tab.physio_manager()));
        QVERIFY(tab.physio_manager()->grab().save(out + "/physio_template_manager.png"));
        tab.physio_manager()->close();
    }
};

// Creates the QApplication that initTestCase casts to. The moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(PhysioTabInWindowTests)
#include "physio_in_window_tests.moc"
