// The rules every workspace tab shares, held over all of them in the real main window: a paste
// never reads a clipboard a password manager marked secret; a model action pressed again while
// its call runs starts nothing and says why; an answer arriving after "⚠️ NOWY PACJENT", a
// logout or "🧹 CZYŚĆ ZAKŁADKĘ" is dropped, and the button is free at once.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <functional>
#include <memory>

#include "fake_provider.h"
#include "gui/model_action.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "gui/widgets/auto_resizing_text.h"
#include "gui/widgets/field_editor_popup.h"
#include "held_requests.h"
#include "platform/dummy_shell.h"
#include "platform/shell.h"
#include "real_window.h"
#include "tab_test_helpers.h"
#include "test_sync.h"
#include "widget_helpers.h"
#include "workspaces/education/education_tab.h"
#include "workspaces/ipz/ipz_tab.h"

using namespace kelvora;

namespace {

const QString SECRET = QStringLiteral("hasło-menedżera-Zx81!");
const QString PLAIN = QStringLiteral("Zwykły tekst ze schowka");
const QString FILLER = QStringLiteral("Pacjent zgłasza ból głowy od tygodnia, RR 150/90.");

// Every text box of a tab the user can type into.
QList<QWidget*> editable_boxes(QWidget* tab) {
    QList<QWidget*> out;
    for (auto* p : tab->findChildren<QPlainTextEdit*>())
        if (!p->isReadOnly()) out << p;
    for (auto* r : tab->findChildren<QTextEdit*>())
        if (!r->isReadOnly()) out << r;
    return out;
}

QString text_of(QWidget* box) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(box)) return p->toPlainText();
    if (auto* r = qobject_cast<QTextEdit*>(box)) return r->toPlainText();
    return {};
}

void set_text(QWidget* box, const QString& text) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(box)) p->setPlainText(text);
    if (auto* r = qobject_cast<QTextEdit*>(box)) r->setPlainText(text);
}

QWidget* box_holding(QWidget* tab, const QString& text) {
    for (QWidget* box : editable_boxes(tab))
        if (text_of(box).contains(text)) return box;
    return nullptr;
}

// A right click on the box, then "Paste" in the menu it opens; false when there was no menu or
// no paste in it.
bool paste_from_context_menu(QWidget* box) {
    auto* area = qobject_cast<QAbstractScrollArea*>(box);
    QWidget* viewport = area ? area->viewport() : box;
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return false;
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste")) paste = a;
    if (paste) paste->trigger();
    menu->close();
    return paste != nullptr;
}

// Both clipboards a paste could read: the program's own seam and the toolkit's.
void put_on_clipboard(test::RealWindow& w, const QString& text, bool secret) {
    w.clipboard->contents_text = text;
    w.clipboard->secret = secret;
    QGuiApplication::clipboard()->setText(text);
}

// Every model action of the tabs: the tab, the button's caption, and what it needs beyond text
// in every box.
struct TabAction {
    const char* tab;
    const char* caption;
    std::function<void(test::RealWindow&)> prepare = [](test::RealWindow&) {};
};

const TabAction& tab_action(int index) {
    static const TabAction actions[] = {
        {"ipz", "🚀 GENERUJ RAPORT (dla IPZ)",
         [](test::RealWindow& w) {
             // The report needs an age and a sex before it calls the model.
             auto* ipz = w.tab_as<workspaces::IpzTab>("ipz");
             ipz->verify_field(QStringLiteral("wiek"))->setText(QStringLiteral("55"));
             ipz->set_plec_var(QStringLiteral("K"));
         }},
        {"passport", "🚀 GENERUJ FORMULARZ (AI)"},
        {"passport", "✨ GENERUJ ZAŚWIADCZENIE"},
        {"ocr", "✨ KOREKTA 1:1"},
        {"ocr", "🚀 ANALIZUJ DOKUMENTACJĘ"},
        {"diagnoses", "1. EKSTRAKCJA DANYCH (ICD + LEKI)"},
        {"diagnoses", "2. AUDYT KLINICZNY (BEZPIECZEŃSTWO)"},
        {"education", "📖 TREŚCI / MATERIAŁY"},
        {"education", "📅 HARMONOGRAM",
         [](test::RealWindow& w) {
             w.tab_as<workspaces::EducationTab>("education")
                 ->education_topic_listbox->addItem(QStringLiteral("Dieta DASH"));
         }},
        {"physio", "🚀 GENERUJ PLAN REHABILITACJI"},
    };
    return actions[index];
}
constexpr int TAB_ACTIONS = 10;

QPushButton* prepared_button(test::RealWindow& w, const TabAction& a) {
    gui::WorkspaceTab* tab = w.tab(QString::fromUtf8(a.tab));
    if (!tab || !w->show_tab(tab->tab_id())) return nullptr;
    for (QWidget* box : editable_boxes(tab)) set_text(box, FILLER);
    a.prepare(w);
    return test::button(tab, QString::fromUtf8(a.caption));
}

}  // namespace

class TabsInWindowTests : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeProvider> server;

  private slots:
    void initTestCase() {
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        server = test::start_fake_provider();
        platform::set_shell(std::make_unique<platform::DummyShell>());
    }
    void init() { test::reset_fake_provider(*server); }
    void cleanupTestCase() {
        server.reset();
        platform::set_shell(nullptr);
    }

    // ---- pasting

    void pastes_never_read_a_secret_clipboard_data() {
        QTest::addColumn<QString>("tab");
        for (const char* id : {"ipz", "passport", "ocr", "diagnoses", "education", "physio"})
            QTest::newRow(id) << QString::fromUtf8(id);
        // The large editor of one field, whose text is saved into that field.
        QTest::newRow("field editor") << QStringLiteral("field editor");
    }
    void pastes_never_read_a_secret_clipboard() {
        QFETCH(QString, tab);
        test::RealWindow w;
        QWidget* t = nullptr;
        std::unique_ptr<FieldEditorPopup> editor;
        if (tab == QStringLiteral("field editor")) {
            // Over a field of the passport card, with the window's clipboard.
            QVERIFY(w->show_tab(QStringLiteral("passport")));
            auto* field = w.tab(QStringLiteral("passport"))->findChild<AutoResizingText*>();
            QVERIFY(field);
            editor = std::make_unique<FieldEditorPopup>(w.w.get(), QStringLiteral("Wywiad"), field,
                                                        *w.clipboard);
            editor->show();
            t = editor.get();
        } else {
            t = w.tab(tab);
            QVERIFY(t);
            QVERIFY(w->show_tab(tab));
        }
        int buttons = 0;
        for (QPushButton* paste : t->findChildren<QPushButton*>()) {
            if (paste->text() != QStringLiteral("📋 WKLEJ")) continue;
            ++buttons;
            for (QWidget* box : editable_boxes(t)) set_text(box, {});
            // An ordinary clipboard: the button pastes it, which shows the box it fills.
            put_on_clipboard(w, PLAIN, false);
            paste->click();
            QWidget* target = box_holding(t, PLAIN);
            QVERIFY2(target, qPrintable(tab + ": a paste button filled no box"));
            set_text(target, {});

            put_on_clipboard(w, SECRET, true);
            paste->click();
            QVERIFY2(!box_holding(t, SECRET), qPrintable(tab + ": the button pasted a secret"));
            // The box's own paste key takes the same rule.
            target->setFocus();
            QTest::keySequence(target, QKeySequence::Paste);
            QVERIFY2(!box_holding(t, SECRET), qPrintable(tab + ": Ctrl+V pasted a secret"));
            // So does the paste of its context menu.
            QVERIFY(paste_from_context_menu(target));
            QVERIFY2(!box_holding(t, SECRET), qPrintable(tab + ": the menu pasted a secret"));
            // And both paste an ordinary clipboard.
            put_on_clipboard(w, PLAIN, false);
            QTest::keySequence(target, QKeySequence::Paste);
            QCOMPARE(text_of(target), PLAIN);
            QVERIFY(paste_from_context_menu(target));
            QCOMPARE(text_of(target), PLAIN + PLAIN);
        }
        QVERIFY2(buttons > 0, qPrintable(tab + " has no paste button"));
    }

    // ---- a second press

    void a_second_press_while_a_call_runs_starts_nothing_data() {
        QTest::addColumn<int>("action");
        for (int i = 0; i < TAB_ACTIONS; ++i)
            QTest::newRow((std::string(tab_action(i).tab) + ": " + tab_action(i).caption).c_str())
                << i;
    }
    void a_second_press_while_a_call_runs_starts_nothing() {
        QFETCH(int, action);
        const TabAction& a = tab_action(action);
        test::HeldRequests held(*server);
        server->set_script(Json{{"default_text", "Odpowiedź modelu"}});
        test::RealWindow w;
        ui::ScriptedResponder dialogs;
        QPushButton* button = prepared_button(w, a);
        QVERIFY(button);
        const QString caption = button->text();

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::spin_until([&] { return held.arrived() == 1; }));
        QVERIFY(button->text().startsWith(QStringLiteral("⏳")));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w->runner().tasks_in_flight(), 1);
        QCOMPARE(w.status(), QString::fromUtf8(gui::STILL_RUNNING_TEXT));

        held.let_go();
        QVERIFY(test::spin_until([&] { return w->runner().tasks_in_flight() == 0; }));
        QCOMPARE(server->request_count(), std::size_t(1));
        QCOMPARE(button->text(), caption);
    }

    // ---- a failed call

    void a_failed_call_is_said_in_red_data() {
        QTest::addColumn<int>("action");
        // The IPZ report raises instead (its error box is the runner's).
        for (int i = 1; i < TAB_ACTIONS; ++i)
            QTest::newRow((std::string(tab_action(i).tab) + ": " + tab_action(i).caption).c_str())
                << i;
    }
    void a_failed_call_is_said_in_red() {
        QFETCH(int, action);
        const TabAction& a = tab_action(action);
        server->set_script(Json{
            {"responses",
             {{{"match", {{"kind", "generate"}}}, {"status", 500}, {"error", "awaria serwera"}}}}});
        test::RealWindow w;
        ui::ScriptedResponder dialogs;
        QPushButton* button = prepared_button(w, a);
        QVERIFY(button);
        const qsizetype log_before = w.log_text().size();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::spin_until(
            [&] { return server->request_count() > 0 && w->runner().tasks_in_flight() == 0; }));
        QCoreApplication::processEvents();

        QVERIFY2(w->status_bar()->styleSheet().contains(QStringLiteral("red")),
                 qPrintable(w.status() + " / " + w->status_bar()->styleSheet()));
        const QString logged = w.log_text().mid(log_before);
        QVERIFY2(logged.contains(QStringLiteral("[BŁĄD]")), qPrintable(logged));
        QVERIFY2(!logged.contains(QStringLiteral("[SUKCES]")), qPrintable(logged));
        gui::WorkspaceTab* tab = w.tab(QString::fromUtf8(a.tab));
        if (QString::fromUtf8(a.tab) == QStringLiteral("passport")) {
            // What the user typed stays; the error is said, not pasted into the card.
            QVERIFY(!box_holding(tab, QStringLiteral("Błąd")));
            for (QWidget* box : editable_boxes(tab)) QCOMPARE(text_of(box), FILLER);
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible()) continue;
                for (QLabel* label : top->findChildren<QLabel*>())
                    QVERIFY2(label->text() != QStringLiteral("(Gotowe do wklejenia)"),
                             "an error is presented as a text ready to paste");
            }
        }
    }

    // ---- the session a call was started for

    void a_late_answer_is_dropped_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("event");
        QTest::addColumn<std::string>("answer");
        const std::string card = R"({"przewlekle": "SPÓŹNIONA odpowiedź", "wzrost": "180"})";
        QTest::newRow("passport card, new patient") << 1 << "new patient" << card;
        QTest::newRow("passport card, logout") << 1 << "logout" << card;
        QTest::newRow("visit correction, clear tab")
            << 3 << "clear tab" << std::string("SPÓŹNIONA odpowiedź");
        QTest::newRow("diagnoses, new patient")
            << 5 << "new patient" << std::string("SPÓŹNIONA odpowiedź\n--- SEPARATOR ---\nlek");
        QTest::newRow("physio plan, clear tab")
            << 9 << "clear tab" << std::string("SPÓŹNIONA odpowiedź");
        QTest::newRow("physio plan, logout") << 9 << "logout" << std::string("SPÓŹNIONA odpowiedź");
    }
    void a_late_answer_is_dropped() {
        QFETCH(int, action);
        QFETCH(QString, event);
        QFETCH(std::string, answer);
        const TabAction& a = tab_action(action);
        test::HeldRequests held(*server);
        server->set_script(Json{{"default_text", answer}});
        test::RealWindow w;
        QPushButton* button = prepared_button(w, a);
        QVERIFY(button);
        const QString caption = button->text();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::spin_until([&] { return held.arrived() == 1; }));

        {
            ui::ScriptedResponder dialogs;
            dialogs.yes();
            if (event == "new patient")
                w->reset_all_data();
            else if (event == "clear tab")
                w->clear_current_tab();
            else
                w->perform_logout();  // the same profile is chosen again
        }
        // Free for the next patient at once, while the old call still runs.
        QCOMPARE(button->text(), caption);
        held.let_go();
        QVERIFY(test::spin_until([&] { return w->runner().tasks_in_flight() == 0; }));
        QCoreApplication::processEvents();
        for (auto* t : w->tabs_in_notebook_order())
            QVERIFY2(!box_holding(t, QStringLiteral("SPÓŹNIONA")),
                     qPrintable(t->tab_id() + " shows the previous patient's answer"));
        QVERIFY(w.log_text().contains(QStringLiteral("Odrzucono spóźnioną odpowiedź AI (") +
                                      caption + ")"));
    }
};

QTEST_MAIN(TabsInWindowTests)
#include "tabs_in_window_tests.moc"
