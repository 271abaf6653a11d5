// The education tab inside the real main window: its caption, the profile's topic list
// saved by the template manager and read back, the staff guide, clearing the tab; screenshots
// under Xvfb when KELVORA_SCREENSHOT_DIR is set.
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
#include "app/config/config_store.h"
#include "app/main_window.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "platform/dummy_secret_protector.h"
#include "real_window.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "test_window.h"
#include "widget_helpers.h"
#include "workspaces/education/education_tab.h"
#include "workspaces/education/logika_edukacja.h"

using namespace kelvora;
using workspaces::EducationTab;

namespace {

// Fills the OCR box for the pictures only; in_the_main_window() never reads it.
const QString SCRATCH = QStringLiteral(
    "Wypis ze szpitala. Pacjent: Jan Kowalski, PESEL 44051401458, tel. 601 234 567.\n"
    "Rozpoznanie: nadciśnienie tętnicze, cukrzyca typu 2.");

// What makes a tab hard to read at a given size: buttons or labels outside it (or outside the
// scrolled area holding them), over one another, or narrower than their text. Empty when there
// is nothing.
QString layout_faults(QWidget* tab) {
    // isVisibleTo(tab) asks whether a widget would show if the tab itself did, so parts on a
    // hidden inner page drop out while the check does not depend on the tab being on screen.
    QList<QWidget*> parts;
    for (QWidget* w : tab->findChildren<QWidget*>())
        if (w->isVisibleTo(tab) && (qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w)))
            parts << w;
    // The static_cast holds because parts takes in only buttons and labels, so whatever is not a
    // button must be a label.
    auto text_of = [](const QWidget* w) {
        if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
        return static_cast<const QLabel*>(w)->text();
    };
    // The frame is the nearest scroll area's content widget, not its viewport, so a part that is
    // merely scrolled out of sight is no fault. Parts outside any scroll area are measured against
    // the tab.
    auto frame_of = [tab](QWidget* w) -> QWidget* {
        for (QWidget* p = w->parentWidget(); p && p != tab; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) return area->widget();
        return tab;
    };
    auto rect_in = [](QWidget* w, QWidget* frame) {
        return QRect(w->mapTo(frame, QPoint()), w->size());
    };
    // A scrolled area scrolls only up and down: its content must fit its width.
    for (QScrollArea* area : tab->findChildren<QScrollArea*>())
        if (area->isVisibleTo(tab) && area->widget() &&
            area->widget()->width() > area->viewport()->width())
            return "przewijany obszar szerszy niż widok";
    // The first fault found is returned and the rest are not looked for. Starting j at i + 1 tests
    // each pair once.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QWidget* frame = frame_of(parts[i]);
        const QRect r = rect_in(parts[i], frame);
        if (!frame->rect().contains(r)) return text_of(parts[i]) + " wystaje poza zakładkę";
        // Only parts with the same frame are compared, because their rectangles share one
        // coordinate system. Touching is allowed: a button covering x 0 to 99 and a label starting
        // at 100 pass, while a label starting at 99 overlaps.
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            if (frame_of(parts[j]) == frame && r.intersects(rect_in(parts[j], frame)))
                return text_of(parts[i]) + " nachodzi na " + text_of(parts[j]);
        // Measures the bare text without any padding or margins, so this finds text that cannot
        // fit at all, not text that is merely tight.
        if (parts[i]->width() < parts[i]->fontMetrics().horizontalAdvance(text_of(parts[i])))
            return "ucięty tekst " + text_of(parts[i]);
    }
    return {};
}

}  // namespace

// One long slot carries the whole scenario, and its steps build on each other: the topic list one
// step saves is what the next one edits. screenshots() sits outside the slots section, so Qt Test
// does not run it by itself.
class EducationTabInWindowTests : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The cast is valid because QTEST_MAIN creates a QApplication here. Qt Test calls
        // initTestCase() before the other slots, so the theme is in place before the window is
        // built and measured.
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
    }

    void in_the_main_window() {
        // The program's own workspaces, on a profile of this test's.
        test::RealWindow real(QStringLiteral("Pielegniarka"),
                              Json{{"education_templates", {"Dieta DASH", "Obsługa inhalatora"}}});
        app::AgentOrvoGUI& w = *real.w;
        const QString& profile = real.profile;

        auto* tab = real.tab_as<EducationTab>(QStringLiteral("education"));
        QVERIFY(tab);
        QCOMPARE(real.caption_of(tab), QString(" Edukacje "));
        QCOMPARE(test::combo_items(tab->education_topic_combobox),
                 QStringList({"Dieta DASH", "Obsługa inhalatora"}));
        QCOMPARE(tab->edu_visits_spinbox->text(), QString("2"));
        // The two actions of the generating panel share its row equally.
        QVERIFY(w.show_tab("education"));
        // Lets pending layout events run; before that the two widths need not be the final ones.
        QCoreApplication::processEvents();
        QCOMPARE(tab->btn_gen_schedule->width(), tab->btn_gen_content->width());
        QVERIFY(tab->btn_gen_content->width() >=
                tab->btn_gen_content->fontMetrics().horizontalAdvance("📖 TREŚCI / MATERIAŁY"));

        // Saved into the profile file, and read back from it at the next load.
        auto save_with =
            [&](const std::function<void(workspaces::EducationTemplateManager*)>& edit) {
                // Opens the manager, applies the given edit, saves and waits for the manager to go
                // away. A failed check in here returns from the lambda only, so the comparison
                // with the file after the call still runs.
                tab->open_education_template_manager();
                // QPointer turns null when the manager is destroyed, which is how the end of this
                // lambda detects the closing.
                QPointer<workspaces::EducationTemplateManager> m = tab->template_manager();
                QVERIFY(m);
                edit(m);
                // Must exist before the click, so that the message raised by saving is caught and
                // its title can be checked.
                ui::ScriptedResponder dialogs;
                m->save_button->click();
                QVERIFY(dialogs.last());
                QCOMPARE(dialogs.last()->title, QString("Zapisano"));
                // Keeps the event loop running while it waits, so a deferred deletion can take
                // place. The next call then starts with no old manager left.
                QTRY_VERIFY(!m);
            };
        auto saved_list = [&] {
            QFile f(profile);
            // An unreadable file gives a null Json, which equals neither a list of topics nor an
            // empty array, so the comparisons below fail instead of passing by accident.
            if (!f.open(QIODevice::ReadOnly)) return Json();
            return Json::parse(f.readAll().toStdString())["education_templates"];
        };
        save_with([](workspaces::EducationTemplateManager* m) {
            m->entry->setText("Porada antynikotynowa");
            m->on_add_topic();
        });
        // Json arrays compare in order, so this also checks that the new topic lands after the two
        // from the starting profile.
        QVERIFY(saved_list() ==
                Json({"Dieta DASH", "Obsługa inhalatora", "Porada antynikotynowa"}));
        save_with([](workspaces::EducationTemplateManager* m) {
            m->list->selectAll();
            m->on_delete_topic();
        });
        // Deleting everything must store an empty array; a missing key would read as null and fail
        // here.
        QVERIFY(saved_list() == Json::array());
        QCOMPARE(tab->education_topic_combobox->count(), 0);
        {
            // WriteOnly truncates, so the profile now holds this one key. The inner block closes
            // the file, and so flushes it, before the reload reads it.
            QFile f(profile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromStdString(
                Json{{"education_templates", {"Dieta cukrzycowa"}}}.dump(4)));
        }
        {
            ui::ScriptedResponder dialogs;
            w.profile().load_gui_config(true);
        }
        // The box was empty after the deletion, so this single topic can only have come from the
        // rewritten file.
        QCOMPARE(test::combo_items(tab->education_topic_combobox),
                 QStringList({"Dieta cukrzycowa"}));

        // "❓ JAK TO DZIAŁA?" opens the staff guide of the window's help.
        QString guide_title;
        // Registered before the click because a modal dialog may hold up click() until it is
        // closed. If none appears, guide_title stays empty and the comparison fails.
        test::when_modal_shows([&guide_title](QWidget* modal) {
            guide_title = modal->windowTitle();
            modal->close();
        });
        tab->guide_button->click();
        QCOMPARE(guide_title, QString("Instrukcja Realizacji Edukacji (IPOM)"));

        // "🧹 CZYŚĆ ZAKŁADKĘ" on this tab asks its question, Enter meaning "Nie".
        QVERIFY(w.show_tab("education"));
        // Gives the clearing something to lose, so that refusing and accepting have different
        // results.
        tab->edu_content_text->setPlainText("materiały");
        {
            ui::ScriptedResponder dialogs;
            // The answer is set before each clear: after "no" the text must still be there, after
            // "yes" it must be gone.
            dialogs.no();
            w.clear_current_tab();
            QVERIFY(dialogs.last());
            QCOMPARE(dialogs.last()->title, QString("Czyść Edukację"));
            QCOMPARE(dialogs.last()->default_answer, ui::DefaultAnswer::No);
            QCOMPARE(tab->edu_content_text->toPlainText(), QString("materiały"));
            dialogs.yes();
            w.clear_current_tab();
            QCOMPARE(tab->edu_content_text->toPlainText(), QString());
        }
        // Runs last, since it replaces the topic list, fills the tab and resizes the window.
        if (!qEnvironmentVariableIsEmpty("KELVORA_SCREENSHOT_DIR")) screenshots(w, *tab);
    }

  private:
    void screenshots(app::AgentOrvoGUI& w, EducationTab& tab) {
        const QString out = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
        QDir().mkpath(out);
        const std::vector<std::string> templates = {
            "Porada antynikotynowa", "Dieta cukrzycowa", "Dieta DASH",
            "Samokontrola (pomiary ciśnienia)", "Obsługa inhalatora"};
        w.profile().set_template_list(gui::TemplateList::Education, templates);
        tab.set_topic_templates(templates);
        tab.education_ocr_container->setPlainText(SCRATCH);
        tab.education_manual_context_text->setPlainText("Pacjent pali 10 papierosów dziennie.");
        tab.education_add_topic_from_list(
            {"Dieta DASH", "Samokontrola (pomiary ciśnienia)", "Porada antynikotynowa"});
        tab.edu_schedule_text->setPlainText(
            "WIZYTA 1: Bezpieczeństwo i pomiary\n- Cel: prawidłowy pomiar ciśnienia\n"
            "- Zakres: technika pomiaru, dzienniczek\n\nWIZYTA 2: Dieta DASH i podsumowanie\n"
            "- Cel: ograniczenie soli\n- Zakres: teach-back, plan na przyszłość");
        tab.edu_content_text->setPlainText(
            "DIETA DASH\n- Ogranicz sól do 5 g dziennie\n- Jedz warzywa do każdego posiłku\n\n"
            "SAMOKONTROLA CIŚNIENIA\n- Mierz rano i wieczorem\n- Zapisuj wyniki");
        for (const QSize size : {QSize(1400, 900), w.minimumSize()}) {
            w.resize(size);
            // Gives the resized window time to lay itself out before it is grabbed and measured.
            QTest::qWait(50);
            QCoreApplication::processEvents();
            const QString name =
                QString("%1/education_tab_%2x%3.png").arg(out).arg(size.width()).arg(size.height());
            // The picture is saved before the layout is judged, so a failing size still leaves its
            // image, such as education_tab_1400x900.png, to look at.
            QVERIFY(w.grab().save(name));
            const QString fault = layout_faults(&tab);
            QVERIFY2(fault.isEmpty(), qPrintable(QString("%1: %2").arg(name, fault)));
        }
        // The loop ended at the minimum size; the window goes back to its usual one before the
        // planner and the manager open.
        w.resize(1400, 900);
        tab.open_education_planner();
        QVERIFY(tab.planner());
        tab.planner()->set_checked(1, true);
        QTest::qWait(50);
        QVERIFY(tab.planner()->grab().save(out + "/education_planner.png"));
        // The planner is dismissed before the template manager opens, so the two are pictured one
        // at a time.
        tab.planner()->cleanup_and_destroy();
        tab.open_education_template_manager();
        QVERIFY(tab.template_manager());
        QTest::qWait(50);
        QVERIFY(tab.template_manager()->grab().save(out + "/education_template_manager.png"));
        tab.template_manager()->on_cancel();
    }
};

// The test class is defined in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(EducationTabInWindowTests)
#include "education_in_window_tests.moc"
