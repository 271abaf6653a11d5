/*
 * Runs the help popups and the dictation fallback in real widgets and checks what the user gets:
 * Polish wording, text that cannot be edited, heading spacing and mouse selection. Each test
 * builds its own parent and popup on the stack, so no window carries over to the next one. The
 * dictation test also replaces the program-wide dialog responder, and takes its own out again
 * before it checks anything.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "app/help/help_windows.h"
#include "gui/dialogs.h"

using kelvora::ui::DialogAnswer;
using kelvora::ui::DialogKind;
using kelvora::ui::DialogRequest;

class HelpTest : public QObject {
    Q_OBJECT
  private slots:
    void help_centre_shows_every_heading_read_only() {
        QWidget main;
        kelvora::GlobalHelpPopup popup(&main);
        QCOMPARE(popup.windowTitle(), QStringLiteral("Centrum Pomocy i Instrukcja Obsługi"));
        QCOMPARE(popup.size(), QSize(850, 700));
        const QString text = popup.text_area()->toPlainText();
        for (const char* heading :
             {"1. TECHNOLOGIA UNIWERSALNEGO OCR I OCHRONA DANYCH", "2. MOJE ZDROWIE (IPZ)",
              "3. AGREGACJA DOKUMENTACJI (PASZPORT)", "4. ASYSTENT WIZYTY (ROZDZIELNIA OCR)",
              "5. PERSONALIZACJA EDUKACJI (HOLISTYCZNA)", "6. REHABILITACJA I FIZJOTERAPIA",
              "7. AUDYT FARMAKOTERAPII (SAFETY NET)", "8. KONFIGURACJA SILNIKÓW AI (DUAL ENGINE)",
              "9. STABILNOŚĆ I BEZPIECZEŃSTWO PRACY",
              "Limity i Koszty:", "--- KONIEC DOKUMENTACJI ---"})
            QVERIFY2(text.contains(QString::fromUtf8(heading)), heading);

        popup.show();
        // Typing has to aim at existing text: Delete at the end of a document removes nothing, so
        // the cursor goes to the start, where an editable area would lose a character.
        popup.text_area()->setFocus();
        popup.text_area()->moveCursor(QTextCursor::Start);
        QTest::keyClicks(popup.text_area(), QStringLiteral("xyz"));
        QTest::keyClick(popup.text_area(), Qt::Key_Delete);
        QCOMPARE(popup.text_area()->toPlainText(), text);
        popup.findChild<QPushButton*>(QStringLiteral("close_button"))->click();
        QVERIFY(!popup.isVisible());
    }

    // The space under a main heading belongs to that heading, not to the sub-heading after it;
    // the read-only text is selectable by mouse and shows no caret.
    void main_headings_keep_their_space_and_no_caret_shows() {
        QWidget main;
        kelvora::GlobalHelpPopup popup(&main);
        QTextDocument* doc = popup.text_area()->document();
        int headings = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            // The empty-text test comes first because an empty block has no fragment to ask for a
            // format. A main heading is known only by its 12-point first fragment.
            const bool h1 =
                !b.text().isEmpty() && b.begin().fragment().charFormat().fontPointSize() == 12;
            headings += h1;
            QCOMPARE(b.blockFormat().bottomMargin(), h1 ? 10.0 : 0.0);
        }
        // Without this count the loop would also pass on a document with no 12-point text and no
        // margins at all.
        QVERIFY(headings >= 9);

        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTextEdit* area = popup.text_area();
        area->setFocus();
        QVERIFY(!(area->textInteractionFlags() & Qt::TextSelectableByKeyboard));
        QVERIFY(!(area->textInteractionFlags() & Qt::TextEditable));
        // cursorRect() answers in viewport coordinates, so the click goes to the viewport. The 4
        // pixels to the right move it off the edge and onto the first word, which a double click
        // then selects.
        const QRect first_line = area->cursorRect(QTextCursor(doc));
        QTest::mouseDClick(area->viewport(), Qt::LeftButton, {},
                           first_line.center() + QPoint(4, 0));
        QVERIFY(area->textCursor().hasSelection());
    }

    void nurse_guide_has_its_three_parts() {
        QWidget main;
        kelvora::NurseGuidePopup popup(&main);
        QCOMPARE(popup.windowTitle(), QStringLiteral("Instrukcja Realizacji Edukacji (IPOM)"));
        QVERIFY(popup.text_area()->isReadOnly());
        const QString text = popup.text_area()->toPlainText();
        for (const char* part : {"1. PRZYGOTOWANIE DANYCH", "2. HARMONOGRAM WIZYT (IPOM)",
                                 "3. MATERIAŁY DLA PACJENTA"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        QVERIFY(popup.findChild<QPushButton*>(QStringLiteral("close_button"))->text() ==
                QStringLiteral("Rozumiem, zamknij"));
    }

    void dictation_without_system_voice_typing_explains_the_shortcut() {
        std::vector<DialogRequest> shown;
        kelvora::ui::set_responder([&](const DialogRequest& r) {
            shown.push_back(r);
            return DialogAnswer{true, {}, {}};
        });
        std::vector<std::pair<QString, QString>> logged;
        QWidget main;
        kelvora::activate_voice_stub(
            &main, [&](const QString& m, const QString& l) { logged.emplace_back(m, l); });
        // The responder holds a reference to the local list, so it must go before the list does.
        // It goes before the checks too, since a failing QCOMPARE returns at once.
        kelvora::ui::set_responder({});
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, DialogKind::Info);
        QCOMPARE(shown[0].title, QStringLiteral("Brak biblioteki"));
        QVERIFY(shown[0].text.endsWith(QStringLiteral("Tymczasem użyj skrótu: Win + H")));
        QVERIFY(logged.empty());
    }
};

QTEST_MAIN(HelpTest)
#include "test_help.moc"
