// The dialogs layer: Polish buttons on the real boxes, and the scripted responder seam.
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "gui/dialogs.h"
#include "gui/scripted_responder.h"
#include "widget_helpers.h"

using namespace kelvora::ui;

namespace {

using kelvora::test::when_modal_shows;

// Hidden buttons are left out, and the sorting makes the expected lists independent of the order
// in which the box created or laid out its buttons.
QStringList button_texts(QWidget* dialog) {
    QStringList texts;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible()) texts << b->text();
    texts.sort();
    return texts;
}

// Compares the whole text, so a label with a mnemonic mark, such as "&Tak", would not match. Gives
// nullptr when no button has the text.
QPushButton* button(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

// QtTest runs each private slot as one test. The dialogs block until they are closed, so each test
// on a real box first arms when_modal_shows with what to do in the box, then opens it, and checks
// what was noted after it has returned.
class DialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void yes_no_box_has_polish_buttons() {
        // The test needs real boxes: with a responder installed the questions would be answered
        // without one.
        QVERIFY(!has_responder());
        const struct {
            QString click;
            bool expected;
        } cases[] = {{"Tak", true}, {"Nie", false}};
        for (const auto& c : cases) {
            QStringList seen;
            QString title;
            // The texts are copied while the box is open, since the box may not outlive the call
            // below. The click comes last because it ends that call.
            when_modal_shows([&](QWidget* box) {
                seen = button_texts(box);
                title = box->windowTitle();
                button(box, c.click)->click();
            });
            QCOMPARE(ask_yes_no(nullptr, "Reset", "Czy na pewno?"), c.expected);
            // In sorted order, not in the order on the screen.
            QCOMPARE(seen, (QStringList{"Nie", "Tak"}));
            QCOMPARE(title, QString("Reset"));
        }
        // Escape is "No".
        when_modal_shows([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!ask_yes_no(nullptr, "Reset", "Czy na pewno?"));
    }

    void enter_gives_the_default_answer() {
        const struct {
            // The empty row goes through the call without the last argument and so pins its
            // default, Yes; the Delete-like question that must not be confirmed by a stray Enter
            // has to pass No.
            std::optional<DefaultAnswer> preferred;  // empty: the caller names none
            bool expected;
        } cases[] = {{std::nullopt, true}, {DefaultAnswer::Yes, true}, {DefaultAnswer::No, false}};
        for (const auto& c : cases) {
            when_modal_shows([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
            const bool answer = c.preferred
                                    ? ask_yes_no(nullptr, "Usuwanie", "Usunąć?", *c.preferred)
                                    : ask_yes_no(nullptr, "Usuwanie", "Usunąć?");
            QCOMPARE(answer, c.expected);
        }
    }

    void message_boxes_have_an_ok_button() {
        // The three functions share one signature, which is what lets a single loop take their
        // addresses.
        for (auto show : {&warn, &error, &info}) {
            QStringList seen;
            QString text;
            when_modal_shows([&](QWidget* box) {
                seen = button_texts(box);
                text = static_cast<QMessageBox*>(box)->text();
                button(box, "OK")->click();
            });
            show(nullptr, "Błąd", "Wybierz profil z listy.");
            QCOMPARE(seen, QStringList{"OK"});
            QCOMPARE(text, QString("Wybierz profil z listy."));
        }
    }

    void boxes_stay_within_a_narrow_window() {
        // Qt sizes a long message up to half the screen (500 pixels at most), which is more than
        // the login window's 400 on a real screen; narrower here for the small test screen.
        QWidget narrow;
        // The window covers x from 250 to 549, as right() is left + width - 1. Being away from the
        // left edge, it also shows a box that is narrow enough but placed wrongly.
        narrow.setGeometry(250, 0, 300, 600);
        narrow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&narrow));
        // Four copies make the text long enough that a box sized by Qt alone would be wider than
        // the window.
        const QString text = QString(
                                 "Główny plik konfiguracji jest uszkodzony i nie można go "
                                 "wczytać. ")
                                 .repeated(4);
        QRect box_geometry;
        for (bool question : {false, true}) {
            when_modal_shows([&](QWidget* box) {
                // The geometry is read while the box is on the screen. Escape then closes both
                // kinds: the message and the question, where it means "No".
                box_geometry = box->geometry();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            if (question)
                (void)ask_yes_no(&narrow, "Pytanie", text);
            else
                info(&narrow, "Informacja", text);
            QVERIFY2(box_geometry.left() >= narrow.geometry().left() &&
                         box_geometry.right() <= narrow.geometry().right(),
                     qPrintable(QString("%1..%2 in %3..%4")
                                    .arg(box_geometry.left())
                                    .arg(box_geometry.right())
                                    .arg(narrow.geometry().left())
                                    .arg(narrow.geometry().right())));
        }
    }

    void text_prompt_returns_the_answer_or_nothing() {
        QStringList seen;
        when_modal_shows([&](QWidget* dialog) {
            seen = button_texts(dialog);
            auto* edit = dialog->findChild<QLineEdit*>();
            QCOMPARE(edit->text(), QString("Jan"));
            edit->setText("Łucja Ćwik");
            button(dialog, "OK")->click();
        });
        QCOMPARE(ask_text(nullptr, "Nowy Profil", "Podaj nazwę", "Jan"),
                 std::optional<QString>("Łucja Ćwik"));
        QCOMPARE(seen, (QStringList{"Anuluj", "OK"}));

        when_modal_shows([](QWidget* dialog) { button(dialog, "Anuluj")->click(); });
        // Cancelling gives no value at all, which a caller can tell apart from an empty text that
        // was accepted.
        QCOMPARE(ask_text(nullptr, "Nowy Profil", "Podaj nazwę"), std::nullopt);
    }

    void responder_answers_in_order_and_records() {
        {
            // The responder is in force for as long as this object lives; the inner block ends it
            // before the last check.
            ScriptedResponder r;
            QVERIFY(has_responder());
            // Queued in the order in which the calls below use them: question, text, file, several
            // files.
            r.yes().text("Anna").file("/tmp/a.png").files({"/tmp/a", "/tmp/b"});
            warn(nullptr, "Błąd", "tekst");  // messages take no scripted answer
            QVERIFY(ask_yes_no(nullptr, "T", "Q?"));
            QCOMPARE(ask_text(nullptr, "T", "P", "init"), std::optional<QString>("Anna"));
            QCOMPARE(choose_file(nullptr, "Plik", "Obrazy (*.png)", "/tmp"),
                     std::optional<QString>("/tmp/a.png"));
            QCOMPARE(choose_files(nullptr, "Pliki"), (QStringList{"/tmp/a", "/tmp/b"}));
            // Out of answers: "No", cancel, nothing chosen.
            QVERIFY(!ask_yes_no(nullptr, "T", "Q?"));
            QCOMPARE(ask_text(nullptr, "T", "P"), std::nullopt);
            QCOMPARE(choose_save_file(nullptr, "Zapisz"), std::nullopt);

            // Every dialog is recorded, answered or not: the warning, four with scripted answers
            // and three after the answers ran out.
            QCOMPARE(r.shown.size(), size_t(8));
            QCOMPARE(r.shown[0].kind, DialogKind::Warn);
            QCOMPARE(r.shown[0].text, QString("tekst"));
            QCOMPARE(r.shown[2].initial, QString("init"));
            QCOMPARE(r.shown[3].filter, QString("Obrazy (*.png)"));
            QCOMPARE(r.shown[3].initial, QString("/tmp"));
            QCOMPARE(r.last()->kind, DialogKind::ChooseSave);
            // Entry 1 is the first question, asked without a preferred answer, so the default Yes
            // is what gets recorded.
            QCOMPARE(r.shown[1].default_answer, DefaultAnswer::Yes);
            (void)ask_yes_no(nullptr, "Usuwanie", "Usunąć?", DefaultAnswer::No);
            QCOMPARE(r.last()->default_answer, DefaultAnswer::No);
        }
        QVERIFY(!has_responder());  // real dialogs again once the responder is gone
    }
};

// Makes the application object and runs the slots. The .moc file has to be included after it
// because the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_tests.moc"
