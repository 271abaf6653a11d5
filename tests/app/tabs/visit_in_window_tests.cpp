// The visit tab inside the real main window: its caption, the profile's visit types saved
// by the manager and read back, clearing the tab; screenshots under Xvfb when
// KELVORA_SCREENSHOT_DIR is set.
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
#include "app/config/config_store.h"
#include "app/main_window.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "layout_check.h"
#include "platform/dummy_secret_protector.h"
#include "real_window.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "test_window.h"
#include "workspaces/visit/logika_ocr_wizyta.h"
#include "workspaces/visit/quick_ocr_tab.h"
#include "workspaces/visit/visit_template_manager.h"

using namespace kelvora;
using workspaces::QuickOcrTab;
using workspaces::VisitTemplateManager;

namespace {

// Sample text for the screenshots only, as is CONTEXT; the checks in the slot use short strings of
// their own.
const QString SCRATCH = QStringLiteral(
    "Wypis ze szpitala. Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567.\n"
    "Hemoglobina 9,1 g/dl (L). Rozpoznanie: niedokrwistość.");
const QString CONTEXT =
    QStringLiteral("Córka (kontakt): Anna Nowak, tel. 501-222-333. Osłabienie.");

}  // namespace

// Drives the visit tab through one scenario in a single main window. A type added in the manager
// must reach the profile file, and clearing the tab must obey the answer to its question. The file
// is parsed directly, so the save is proven on disk and not just in the widgets. Screenshots
// follow at the end, when a directory is given, since they replace the tab's text.
class QuickOcrTabInWindowTests : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Done once, before a window exists, so the sizes measured later are those of the themed
        // widgets.
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
    }

    void in_the_main_window() {
        // The program's own workspaces, on a profile of this test's.
        test::RealWindow real(QStringLiteral("Lekarz"),
                              Json{{"visit_templates", {"Typ A", "Typ B"}}});
        app::AgentOrvoGUI& w = *real.w;
        const QString& profile = real.profile;

        auto* tab = real.tab_as<QuickOcrTab>(QStringLiteral("ocr"));
        QVERIFY(tab);
        QCOMPARE(real.caption_of(tab), QString(" Szybki OCR / Wizyta "));
        // Shows that the profile's own types reach the combo, and gives the starting list for the
        // save below.
        QCOMPARE(test::combo_items(tab->visit_type_combo), QStringList({"Typ A", "Typ B"}));

        tab->open_visit_manager();
        QVERIFY(tab->visit_manager());
        // The name has to be in the entry before add_template() is called, and it reaches the file
        // only with the save.
        tab->visit_manager()->entry->setText("Kontrola");
        tab->visit_manager()->add_template();
        {
            // Must exist before the click, so that the box raised by the save ends up in it.
            ui::ScriptedResponder dialogs;
            tab->visit_manager()->save_button->click();
            // The save confirms with its own message.
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->title, QString("Zapisano"));
        }
        QFile f(profile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Json saved = Json::parse(f.readAll().toStdString());
        // Comparing the whole array also catches a lost, reordered or doubled type.
        QVERIFY(saved["visit_templates"] == Json({"Typ A", "Typ B", "Kontrola"}));

        // "🧹 CZYŚĆ ZAKŁADKĘ" on this tab asks its question, Enter meaning "Nie".
        QVERIFY(w.show_tab("ocr"));
        // Some text is needed first: an empty box could not tell a refused clearing from a
        // confirmed one.
        tab->visit_note_text->setPlainText("fakty");
        {
            // One responder serves both rounds: the first answer keeps the note, the second
            // empties it.
            ui::ScriptedResponder dialogs;
            dialogs.no();
            w.clear_current_tab();
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->title, QString("Czyść Wizytę"));
            QCOMPARE(dialogs.last()->default_answer, ui::DefaultAnswer::No);
            QCOMPARE(tab->visit_note_text->toPlainText(), QString("fakty"));
            dialogs.yes();
            w.clear_current_tab();
            QCOMPARE(tab->visit_note_text->toPlainText(), QString());
        }
        // Layout faults are looked for only in this branch, so an ordinary run does not check
        // them.
        if (!qEnvironmentVariableIsEmpty("KELVORA_SCREENSHOT_DIR")) screenshots(w, *tab);
    }

  private:
    // Called as the slot's last statement: a failed check returns from here alone, and nothing
    // after it would run on a half-prepared tab.
    void screenshots(app::AgentOrvoGUI& w, QuickOcrTab& tab) {
        const QString out = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
        QDir().mkpath(out);
        tab.quick_ocr_result_text->setPlainText(SCRATCH + "\nLeukocyty 11,2 tys/µl (H).");
        tab.visit_context_text->setPlainText(CONTEXT);
        tab.visit_note_text->setPlainText(
            "- Wypis z oddziału chorób wewnętrznych, 12.03.2026\n- Hb 9,1 g/dl (L)\n"
            "- Leukocyty 11,2 tys/µl (H)\n- Rozpoznanie: niedokrwistość");
        tab.visit_patient_text->setPlainText(
            "Pacjent po hospitalizacji z powodu niedokrwistości, obecnie osłabiony; wskazana "
            "kontrola morfologii.");
        // The minimum size is read once, when the list is built, before the first resize.
        for (const QSize size : {QSize(1400, 900), w.minimumSize()}) {
            w.resize(size);
            // Gives the layouts time to follow the resize; otherwise the grab and the check could
            // see the old geometry.
            QTest::qWait(50);
            QCoreApplication::processEvents();
            const QString name =
                QString("%1/ocr_tab_%2x%3.png").arg(out).arg(size.width()).arg(size.height());
            // The picture comes before the verdict, so a size that fails can still be looked at.
            QVERIFY(w.grab().save(name));
            const QString fault = test::layout_faults(&tab);
            // An empty string means no fault; otherwise the message joins the picture's path with
            // the fault.
            QVERIFY2(fault.isEmpty(), qPrintable(QString("%1: %2").arg(name, fault)));
        }
        // Leaves the minimum size the loop ended on before the manager is opened.
        w.resize(1400, 900);
        tab.open_visit_manager();
        QVERIFY(tab.visit_manager());
        // Lets the manager be laid out and painted before it is grabbed.
        QTest::qWait(50);
        QVERIFY(tab.visit_manager()->grab().save(out + "/visit_template_manager.png"));
        tab.visit_manager()->close();
    }
};

// Supplies the main function and the QApplication; the moc output is included below because the
// test class is declared in this source file.
QTEST_MAIN(QuickOcrTabInWindowTests)
#include "visit_in_window_tests.moc"
