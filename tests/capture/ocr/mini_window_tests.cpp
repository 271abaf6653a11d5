// Mini mode on its own: a plain widget stands in for the main window, the capture sources are
// counting callbacks, time moves by hand. The strip's layout and texts, its keys, the button
// wrapper, the pin and the ways out.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/mini_window.h"
#include "core/log.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "gui/widgets/tool_tip.h"
#include "platform/dummy_shell.h"
#include "platform/shell.h"

using namespace kelvora;

namespace {

struct Rig {
    QWidget main;
    gui::ManualScheduler clock;
    int items = 3;
    int snips = 0, button_ingests = 0, key_ingests = 0, restores = 0;
    bool throw_on_snip = false;
    std::vector<std::string> console;
    std::vector<std::pair<QString, QString>> logs;
    log::ScopedSinks sinks{{[this](const std::string& line) { console.push_back(line); }, {}}};
    std::unique_ptr<capture::MiniMode> mode;

    Rig() {
        main.resize(600, 400);
        main.show();
        mode = std::make_unique<capture::MiniMode>(&main, clock, [this] { return items; });
        QObject::connect(mode.get(), &capture::MiniMode::restore_splitters_requested,
                         [this] { ++restores; });
        QObject::connect(mode.get(), &capture::MiniMode::logged,
                         [this](const QString& m, const QString& l) { logs.emplace_back(m, l); });
        QObject::connect(mode.get(), &capture::MiniMode::snip_requested, [this] {
            // Thrown before the count goes up, so a failed snip is not counted as one.
            if (throw_on_snip) throw std::runtime_error("boom");
            ++snips;
        });
        // The flag tells a press of the strip's button from its key, and the two are counted apart
        // so a mix-up shows.
        QObject::connect(mode.get(), &capture::MiniMode::ingest_requested, [this](bool button) {
            if (button)
                ++button_ingests;
            else
                ++key_ingests;
        });
    }
    capture::AgentOrvoMiniGUI* mini() const { return mode->mini_window(); }
    // The strip is destroyed later on the event loop.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Takes the first ToolTip found among the widget's children; a widget without one gives a null
// string, which then fails the comparison.
QString tooltip_of(QWidget* w) {
    auto* tip = w->findChild<ToolTip*>();
    return tip ? tip->text() : QString();
}

}  // namespace

// Qt Test runs the private slots as tests, apart from initTestCase() before the first and
// cleanupTestCase() after the last. It finds them through the meta-object, hence Q_OBJECT and the
// moc file included at the end.
class MiniWindowTests : public QObject {
    Q_OBJECT

    platform::DummyShell* shell = nullptr;

  private slots:
    void initTestCase() {
        auto s = std::make_unique<platform::DummyShell>();
        // The plain pointer is taken before ownership moves to the platform layer. It may be used
        // until cleanupTestCase() sets the shell to null.
        shell = s.get();
        platform::set_shell(std::move(s));
    }
    void cleanupTestCase() { platform::set_shell(nullptr); }

    void entering_shows_the_strip_in_place_of_the_window() {
        Rig rig;
        rig.mode->open_mini_window();
        capture::AgentOrvoMiniGUI* mini = rig.mini();
        QVERIFY(mini);
        QVERIFY(rig.mode->mini_mode_active());
        QVERIFY(!rig.main.isVisible());
        QVERIFY(mini->isVisible());
        QCOMPARE(mini->parentWidget(), &rig.main);
        QCOMPARE(rig.logs.back(),
                 std::make_pair(QString("Tryb Mini uruchomiony."), QString("INFO")));
        QCOMPARE(mini->windowTitle(), QString("Kelvora"));
        QCOMPARE(mini->size(), QSize(380, 105));
        // Equal limits mean that the strip cannot be resized.
        QCOMPARE(mini->minimumSize(), mini->maximumSize());
        QCOMPARE(mini->pos(), rig.main.screen()->geometry().topLeft() + QPoint(50, 50));
        // 0.95 of 255 is 242.25, which is stored as 242 and reads back as about 0.949, so an exact
        // comparison could fail.
        QVERIFY(qAbs(mini->windowOpacity() - 0.95) < 0.01);  // kept in 8 bits
        QVERIFY(mini->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(mini->count_badge->text(), QString("3"));
        QCOMPARE(mini->status_label->text(), QString("Gotowy. (Możesz zaznaczyć tekst lub obraz)"));
        QCOMPARE(mini->pin_button->text(), QString("📌"));
        QVERIFY(mini->pin_button->isChecked());
        QVERIFY(mini->topmost_var());

        struct ButtonCase {
            QPushButton* button;
            const char* caption;
            const char* role;
            const char* key;
            const char* tooltip;
        };
        const ButtonCase buttons[] = {
            {mini->snip_button, "📷 ZRZUT", "warning", "(Alt+S)",
             "UŻYJ DO WYNIKÓW BADAŃ (PDF/SKAN):\n1. Kliknij, aby uruchomić narzędzie "
             "wycinania.\n2. Zaznacz fragment ekranu z wynikami.\n3. AI automatycznie odczyta "
             "dane z obrazka (OCR)."},
            {mini->ingest_button, "⚡ POBIERZ", "primary", "(Alt+Q)",
             "UŻYJ DO TEKSTU:\n1. Skopiuj tekst w innym programie (Ctrl+C).\n2. Kliknij tutaj "
             "(lub wciśnij Alt+Q).\n3. AI pobierze treść ze schowka i przeanalizuje ją."},
            {mini->done_button, "✅ GOTOWE", "success", "(Alt+X)",
             "ZAKOŃCZ PRACĘ:\nZamyka małe okienko i wraca\ndo pełnego widoku Kelvora."},
        };
        // The key hints are labels of their own and not part of the button captions, so the texts
        // of all the strip's labels are gathered and searched.
        QStringList labels;
        for (auto* l : mini->findChildren<QLabel*>()) labels << l->text();
        for (const ButtonCase& c : buttons) {
            QCOMPARE(c.button->text(), QString(c.caption));
            QCOMPARE(c.button->property("role").toString(), QString(c.role));
            QCOMPARE(tooltip_of(c.button), QString(c.tooltip));
            QVERIFY2(labels.contains(c.key), c.key);
        }

        // A second press opens nothing more.
        rig.mode->open_mini_window();
        // The strip is a child of the main window, so a second one would turn up in this search.
        QCOMPARE(rig.main.findChildren<capture::AgentOrvoMiniGUI*>().size(), qsizetype(1));
    }

    void the_strips_keys() {
        struct Case {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            int snips, key_ingests;
            bool leaves;
        };
        // Shift makes no difference to the Alt keys, but Alt itself is needed: S alone must do
        // nothing. Escape leaves without any modifier.
        const Case cases[] = {
            {"Alt+S", Qt::Key_S, Qt::AltModifier, 1, 0, false},
            {"Alt+Shift+S", Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier, 1, 0, false},
            {"Alt+Q", Qt::Key_Q, Qt::AltModifier, 0, 1, false},
            {"Alt+Shift+Q", Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier, 0, 1, false},
            {"S alone", Qt::Key_S, Qt::NoModifier, 0, 0, false},
            {"Alt+X", Qt::Key_X, Qt::AltModifier, 0, 0, true},
            {"Alt+Shift+X", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, 0, 0, true},
            {"Escape", Qt::Key_Escape, Qt::NoModifier, 0, 0, true},
        };
        for (const Case& c : cases) {
            Rig rig;
            rig.mode->open_mini_window();
            // A QPointer turns null when the strip is deleted, so it can still be checked after
            // the keys that leave mini mode.
            QPointer<capture::AgentOrvoMiniGUI> mini = rig.mini();
            QTest::keyClick(mini.data(), c.key, c.mods);
            QCOMPARE(rig.snips, c.snips);
            QCOMPARE(rig.key_ingests, c.key_ingests);
            QCOMPARE(rig.button_ingests, 0);  // the keys are not the button
            QCOMPARE(rig.mode->mini_mode_active(), !c.leaves);
            QCOMPARE(rig.main.isVisible(), c.leaves);
            // Runs the pending deletion. For the keys that stay in mini mode it shows the
            // opposite, that no deletion of the strip was queued.
            Rig::flush();
            QCOMPARE(mini.isNull(), c.leaves);
        }
    }

    void buttons_run_wrapped_and_a_failure_keeps_the_strip() {
        Rig rig;
        rig.mode->open_mini_window();
        capture::AgentOrvoMiniGUI* mini = rig.mini();
        mini->snip_button->click();
        mini->ingest_button->click();
        QCOMPARE(rig.snips, 1);
        QCOMPARE(rig.button_ingests, 1);
        QCOMPARE(rig.key_ingests, 0);
        rig.throw_on_snip = true;
        mini->snip_button->click();
        // The exception is caught on its way out of the button's handler and its text goes to the
        // console after "Mini Error: ". The strip stays open and mini mode stays on.
        QCOMPARE(rig.console.back(), std::string("Mini Error: boom"));
        QVERIFY(rig.mode->mini_mode_active());
        QVERIFY(mini->isVisible());
        // The counter follows the gallery.
        rig.items = 7;
        // Makes the badge ask the count callback again, so it moves from 3 to 7.
        rig.mode->update_counter();
        QCOMPARE(mini->count_badge->text(), QString("7"));
    }

    void the_pin_follows_the_switch() {
        Rig rig;
        rig.mode->open_mini_window();
        capture::AgentOrvoMiniGUI* mini = rig.mini();
        // Opening the strip or an earlier test may have left calls in the shared shell, and the
        // comparison below is with the complete list.
        shell->calls.clear();
        // The strip opens pinned, so the first click unpins it and the second pins it again; each
        // must reach the shell, in that order.
        mini->pin_button->click();
        QVERIFY(!mini->topmost_var());
        mini->pin_button->click();
        QVERIFY(mini->topmost_var());
        QCOMPARE(shell->calls, QStringList({"set_always_on_top:false", "set_always_on_top:true"}));
    }

    void every_way_out_restores_the_window_and_its_splitters() {
        struct Case {
            const char* name;
            // A plain function pointer is enough because the lambdas capture nothing and get the
            // Rig as their argument.
            void (*leave)(Rig&);
        };
        const Case cases[] = {
            {"✅ GOTOWE", [](Rig& r) { r.mini()->done_button->click(); }},
            {"close box", [](Rig& r) { r.mini()->close(); }},
            {"Alt+X hot key", [](Rig& r) { r.mode->close_mini_mode_safely(); }},
        };
        for (const Case& c : cases) {
            Rig rig;
            rig.mode->open_mini_window();
            QPointer<capture::AgentOrvoMiniGUI> mini = rig.mini();
            c.leave(rig);
            QVERIFY2(!rig.mode->mini_mode_active(), c.name);
            QVERIFY2(rig.main.isVisible(), c.name);
            QCOMPARE(rig.restores, 0);
            // The window is back at once, but the splitters follow only when the clock reaches
            // 100: nothing at 99, exactly one signal after one more step.
            rig.clock.advance(99);
            QCOMPARE(rig.restores, 0);
            rig.clock.advance(1);
            QCOMPARE(rig.restores, 1);
            Rig::flush();
            QVERIFY2(mini.isNull(), c.name);
            // mini_window() must not go on pointing at the deleted strip, or entering again could
            // find a dead one.
            QVERIFY(rig.mode->mini_window() == nullptr);
            // Entering again works.
            rig.mode->open_mini_window();
            QVERIFY2(rig.mini() && rig.mini()->isVisible(), c.name);
        }
    }

    void alt_x_with_mini_mode_off_does_nothing() {
        Rig rig;
        rig.mode->close_mini_mode_safely();
        QVERIFY(rig.main.isVisible());
        QVERIFY(!rig.mode->mini_mode_active());
        // Goes well past the delay of 100 used on a real exit, so a restore scheduled by mistake
        // would have fired by now.
        rig.clock.advance(1000);
        QCOMPARE(rig.restores, 0);
    }
};

// Supplies main() with the application object that the widgets need, then runs the class's tests.
QTEST_MAIN(MiniWindowTests)
#include "mini_window_tests.moc"
