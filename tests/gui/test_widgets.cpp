/*
 * Drives the GUI's own widgets through Qt Test: a test builds them under a host, sends events or
 * clicks buttons, and reads the resulting state back. Buttons and inputs are looked up by object
 * name, such as save_button, so renaming one in the widgets breaks the lookups here. Dialogs
 * opened along the way go to a process-wide responder, which ScriptedDialogs replaces for the
 * length of one test, so its answer has to be set before the action that opens the dialog. The
 * Polish translations are process-wide too and are not removed after the test that installs them.
 */
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "gui/dialog_buttons.h"
#include "gui/dialogs.h"
#include "gui/theme.h"
#include "gui/widgets/auto_resizing_text.h"
#include "gui/widgets/clinic_data_manager.h"
#include "gui/widgets/date_field.h"
#include "gui/widgets/field_editor_popup.h"
#include "gui/widgets/tool_tip.h"
#include "platform/dummy_clipboard.h"

using kelvora::ui::DialogAnswer;
using kelvora::ui::DialogKind;
using kelvora::ui::DialogRequest;

namespace {

// Answers every dialog with a scripted answer and keeps what was shown.
struct ScriptedDialogs {
    // In the order the dialogs were opened, so back() is the latest one.
    std::vector<DialogRequest> shown;
    // Read at the moment a dialog opens and kept afterwards: later dialogs get the same answer
    // until a test changes it.
    DialogAnswer next;
    // The responder captures this, so the object has to stay where it was built while dialogs can
    // open.
    ScriptedDialogs() {
        kelvora::ui::set_responder([this](const DialogRequest& r) {
            shown.push_back(r);
            return next;
        });
    }
    // Without this the responder would keep pointing at a destroyed object, and a dialog in a
    // later test would write into it.
    ~ScriptedDialogs() { kelvora::ui::set_responder({}); }
};

// Joined without a newline at the end, so lines(3) is exactly three lines, "linia 0" to "linia 2";
// for 0 the text is empty.
QString lines(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i) l << QStringLiteral("linia %1").arg(i);
    return l.join('\n');
}

}  // namespace

// Qt Test runs each private slot as a test of its own.
class WidgetsTest : public QObject {
    Q_OBJECT
  private slots:
    void tooltip_appears_only_after_its_delay_and_clicks_remove_it() {
        QWidget host;
        auto* button = new QPushButton(QStringLiteral("X"), &host);
        // Away from the pointer, so no real enter event interferes.
        host.setGeometry(400, 400, 200, 200);
        button->move(80, 80);
        QCursor::setPos(0, 0);
        host.show();
        auto* tip = new kelvora::ToolTip(button, QStringLiteral("Podpowiedź"));

        // sendEvent delivers at once, so the tip's state can be checked on the next line. The
        // event stays ours and is sent again below.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(tip->is_pending());
        QVERIFY(!tip->is_shown());
        // Leaving before the delay: nothing is ever shown.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QVERIFY(!tip->is_pending());
        // qWait keeps the event loop running, so a timer that the leave event had failed to stop
        // would get its chance to show the hint.
        QTest::qWait(900);
        QVERIFY(!tip->is_shown());

        // Staying: the hint shows once the timer fires, and a click removes it.
        QCoreApplication::sendEvent(button, &enter);
        // Polls for up to five seconds instead of sleeping for a fixed time, so the test does not
        // rest on the exact delay.
        QTRY_VERIFY_WITH_TIMEOUT(tip->is_shown(), 5000);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!tip->is_shown());
        QVERIFY(!tip->is_pending());

        // A click while the hint is pending cancels it.
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(tip->is_pending());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!tip->is_pending());
    }

    void growing_field_is_clamped_between_its_bounds() {
        QWidget host;
        host.resize(600, 400);
        // The numbers after the parent are the least and the greatest height in lines, 1 and 50
        // here; the text may grow past them, the field may not.
        auto* field = new kelvora::AutoResizingText(&host, 1, 50, 40);
        field->resize(400, field->height());
        host.show();
        QCOMPARE(field->height_lines(), 1);

        // 80 lines are cut to the upper bound of 50.
        field->set_text(lines(80));
        QCOMPARE(field->height_lines(), 50);

        field->delete_all();
        QCOMPARE(field->height_lines(), 1);

        // Typing into the emptied field resizes it just as set_text does: three lines are within
        // the bounds and are shown as three.
        field->insert(lines(3));
        QCOMPARE(field->height_lines(), 3);

        // A lower bound above one shows that an empty field takes its minimum, 4, and not a single
        // line.
        auto* tall_min = new kelvora::AutoResizingText(&host, 4, 10, 40);
        tall_min->set_text(QString());
        QCOMPARE(tall_min->height_lines(), 4);
    }

    void growing_field_counts_wrapped_lines() {
        QWidget host;
        auto* field = new kelvora::AutoResizingText(&host, 1, 50, 20);
        field->resize(200, field->height());
        host.resize(220, 600);
        host.show();
        // Turns 400 letters into 100 words of three letters and a space. There is no newline in
        // the text, so any height above one line comes from wrapping at the field's width.
        field->set_text(
            QString(400, QLatin1Char('a')).replace(QLatin1String("aaaa"), QLatin1String("aaa ")));
        QVERIFY2(field->height_lines() > 1, "one long paragraph wraps onto several lines");
    }

    void growing_field_passes_wheel_turns_to_its_page() {
        QScrollArea area;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        kelvora::AutoResizingText* field = nullptr;
        for (int i = 0; i < 30; ++i) {
            // Equal bounds hold the field at three lines.
            field = new kelvora::AutoResizingText(page, 3, 3, 40);
            field->set_text(lines(20));  // more than it shows, so it could scroll itself
            layout->addWidget(field);
        }
        // The scroll area takes ownership of the page, which goes with it at the end of the test.
        // The layout is already filled, so the page has its full height to scroll over.
        area.setWidget(page);
        area.resize(400, 300);
        area.show();
        // The scroll ranges are settled only once the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // The first field is at the top of the page, so it is in view while the page is not yet
        // scrolled.
        auto* first = page->findChildren<kelvora::AutoResizingText*>().first();
        const int own_before = first->verticalScrollBar()->value();
        const int page_before = area.verticalScrollBar()->value();
        // An angle of -120 is one notch of the wheel downwards.
        QWheelEvent wheel(QPointF(10, 10), first->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the viewport, because that is where a scroll area's widget receives wheel
        // events.
        QCoreApplication::sendEvent(first->viewport(), &wheel);
        // Both halves matter: the field must leave its own position alone and the page must move.
        // A field that merely ignored the wheel without passing it on would fail the second check.
        QCOMPARE(first->verticalScrollBar()->value(), own_before);
        QVERIFY(area.verticalScrollBar()->value() > page_before);
    }

    void field_editor_saves_or_leaves_the_target() {
        QWidget host;
        kelvora::platform::DummyClipboard clipboard;
        auto* target = new kelvora::AutoResizingText(&host);
        target->set_text(QStringLiteral("stary tekst"));

        {
            kelvora::FieldEditorPopup popup(&host, QStringLiteral("Wywiad"), target, clipboard);
            QCOMPARE(popup.windowTitle(), QStringLiteral("Edycja: Wywiad"));
            QCOMPARE(popup.editor()->toPlainText(), QStringLiteral("stary tekst"));
            // Empties only the popup's editor; after the cancel the target must still hold the old
            // text.
            popup.clear_text();
            popup.findChild<QPushButton*>(QStringLiteral("cancel_button"))->click();
            QCOMPARE(target->text(), QStringLiteral("stary tekst"));
        }
        {
            // A second popup on the same target, opened after the first is destroyed, starts from
            // the text that the cancel preserved.
            kelvora::FieldEditorPopup popup(&host, QStringLiteral("Wywiad"), target, clipboard);
            popup.editor()->setPlainText(lines(12));
            popup.findChild<QPushButton*>(QStringLiteral("save_button"))->click();
            QCOMPARE(target->text(), lines(12));
            // Saving also resizes the target to its new text, here twelve lines.
            QCOMPARE(target->height_lines(), 12);
        }
    }

    void field_editor_pastes_the_clipboard_at_the_cursor() {
        QWidget host;
        kelvora::platform::DummyClipboard clipboard;
        auto* target = new kelvora::AutoResizingText(&host);
        target->set_text(QStringLiteral("AB"));
        kelvora::FieldEditorPopup popup(&host, QStringLiteral("Pole"), target, clipboard);
        // textCursor() returns a copy, so the moved cursor has to be set back on the editor to
        // count. Position 1 lies between A and B.
        QTextCursor c = popup.editor()->textCursor();
        c.setPosition(1);
        popup.editor()->setTextCursor(c);
        clipboard.set_text(QStringLiteral("żółw"));
        popup.paste_clipboard();
        QCOMPARE(popup.editor()->toPlainText(), QStringLiteral("Ażółw"
                                                               "B"));
    }

    void logo_path_is_shortened_from_forty_characters() {
        // One character under the limit: the path must come back unchanged.
        const QString p39 = QString(39, QLatin1Char('x'));
        // 1 + 34 + 5 = 40 characters, the shortest length that is cut. The last 35 are kept behind
        // three dots, 38 in all, so the file name at the end survives.
        const QString p40 =
            QStringLiteral("/") + QString(34, QLatin1Char('y')) + QStringLiteral("a.png");
        QCOMPARE(p40.size(), 40);
        QCOMPARE(kelvora::ClinicDataManager::shorten_logo_path(p39), p39);
        QCOMPARE(kelvora::ClinicDataManager::shorten_logo_path(p40),
                 QStringLiteral("...") + p40.right(35));
    }

    void clinic_data_cancel_keeps_the_old_logo_and_save_stores_trimmed_fields() {
        ScriptedDialogs dialogs;
        QWidget host;
        nlohmann::ordered_json stored = {{"name", "Poradnia"},
                                         {"address", "ul. Leśna 1"},
                                         {"phone", ""},
                                         {"logo_path", "/stare/logo.png"}};
        int saves = 0;
        {
            // The window hands its data to this callback when saving; returning true reports
            // success. Here it copies the data out and counts the calls.
            kelvora::ClinicDataManager win(&host, stored, [&](const auto& d, QString*) {
                stored = d;
                ++saves;
                return true;
            });
            QCOMPARE(win.logo_label_text(), QStringLiteral("/stare/logo.png"));
            // Answers the file dialog that choose_logo opens next, with the path that is to be
            // picked.
            dialogs.next = {true, QStringLiteral("/nowe/logo.png"), {}};
            win.choose_logo();
            QCOMPARE(dialogs.shown.back().title, QStringLiteral("Wybierz logo poradni"));
            QVERIFY(dialogs.shown.back().filter.contains(QStringLiteral("*.bmp")));
            // The label already shows the new file, but this is the window's own state and nothing
            // has been stored.
            QCOMPARE(win.logo_label_text(), QStringLiteral("/nowe/logo.png"));
            win.findChild<QPushButton*>(QStringLiteral("cancel_button"))->click();
        }
        // Cancel must not reach the callback at all, so the logo picked above is lost with the
        // window.
        QCOMPARE(saves, 0);
        QVERIFY(stored["logo_path"] == "/stare/logo.png");

        {
            // Opened on the stored data, which still has the old logo.
            kelvora::ClinicDataManager win(&host, stored, [&](const auto& d, QString*) {
                stored = d;
                ++saves;
                return true;
            });
            // The inputs carry the data's keys as their object names.
            win.findChild<QLineEdit*>(QStringLiteral("name"))
                ->setText(QStringLiteral("  POZ Zdrowie "));
            win.findChild<QLineEdit*>(QStringLiteral("phone"))->setText(QStringLiteral(" 22 123 "));
            // For the message that follows a successful save; it has to be in place before the
            // click.
            dialogs.next = {true, {}, {}};
            win.findChild<QPushButton*>(QStringLiteral("save_button"))->click();
        }
        QCOMPARE(saves, 1);
        QVERIFY(stored["name"] == "POZ Zdrowie");
        QVERIFY(stored["phone"] == "22 123");
        // Fields that were not edited must pass through the save unchanged.
        QVERIFY(stored["address"] == "ul. Leśna 1");
        QVERIFY(stored["logo_path"] == "/stare/logo.png");
        QCOMPARE(dialogs.shown.back().kind, DialogKind::Info);
        QCOMPARE(dialogs.shown.back().title, QStringLiteral("Zapisano"));
        QCOMPARE(dialogs.shown.back().text, QStringLiteral("Dane poradni zostały zaktualizowane."));
    }

    // The bottom row of the editing windows: stretch, save, cancel; cancel rejects.
    void save_cancel_row_keeps_its_order_names_and_roles() {
        // A null role means that no role property is set on the cancel button. The cast is needed
        // because a bare nullptr has another type than the string and the list's type could not be
        // deduced.
        for (const char* cancel_role : {static_cast<const char*>(nullptr), "secondary"}) {
            QDialog dialog;
            const auto row = kelvora::gui::make_save_cancel_row(&dialog, QStringLiteral("💾 ZAPISZ"),
                                                                "success", cancel_role);
            QCOMPARE(row.layout->count(), 3);
            QVERIFY(row.layout->itemAt(0)->spacerItem() != nullptr);
            QCOMPARE(row.layout->itemAt(1)->widget(), row.save);
            QCOMPARE(row.layout->itemAt(2)->widget(), row.cancel);
            QCOMPARE(row.save->text(), QStringLiteral("💾 ZAPISZ"));
            QCOMPARE(row.cancel->text(), QStringLiteral("Anuluj"));
            QCOMPARE(row.save->objectName(), QStringLiteral("save_button"));
            QCOMPARE(row.cancel->objectName(), QStringLiteral("cancel_button"));
            QCOMPARE(row.save->property("role").toString(), QStringLiteral("success"));
            // A dynamic property that was never set reads back as an invalid QVariant, which tells
            // "no role" from an empty one.
            QCOMPARE(row.cancel->property("role").isValid(), cancel_role != nullptr);
            if (cancel_role)
                QCOMPARE(row.cancel->property("role").toString(), QString::fromUtf8(cancel_role));
            QVERIFY(!row.save->isDefault() && !row.cancel->isDefault());
            // With no parent the layout has to be deleted by hand. A layout does not own its
            // widgets, so the cancel button can still be clicked below.
            delete row.layout;  // never added to the dialog here
            // The spy counts only signals sent after it was made, so it comes before the click.
            QSignalSpy rejected(&dialog, &QDialog::rejected);
            row.cancel->click();
            QCOMPARE(rejected.count(), 1);
        }
    }

    void clinic_data_save_that_failed_is_no_success() {
        ScriptedDialogs dialogs;
        QWidget host;
        // The callback gives its reason through the pointer and returns false, and the window has
        // to show that reason. The data is an empty object, so the window must also cope with its
        // keys being absent.
        kelvora::ClinicDataManager win(
            &host, nlohmann::ordered_json::object(), [](const auto&, QString* error) {
                *error = QStringLiteral("Brak uprawnień (plik: /p.json)");
                return false;
            });
        dialogs.next = {true, {}, {}};
        win.findChild<QPushButton*>(QStringLiteral("save_button"))->click();
        // Exactly one dialog: an error followed by the usual success message would make two.
        QCOMPARE(dialogs.shown.size(), size_t(1));
        QCOMPARE(dialogs.shown.back().kind, DialogKind::Error);
        QCOMPARE(dialogs.shown.back().title, QStringLiteral("Błąd Zapisu"));
        QVERIFY(
            dialogs.shown.back().text.contains(QStringLiteral("Brak uprawnień (plik: /p.json)")));
    }

    void clinic_data_without_logo_says_so() {
        QWidget host;
        // An empty callback will do here, since the test only reads the label and never saves.
        kelvora::ClinicDataManager win(&host, nlohmann::ordered_json::object(), {});
        QCOMPARE(win.logo_label_text(), QStringLiteral("Brak wybranego pliku"));
    }

    // A date typed over the whole field is taken, with or without its dots; a part typed alone
    // works as before, and what is no date leaves the last one.
    void date_field_takes_a_date_typed_over_it() {
        QWidget page;
        auto* date = new QDateEdit(QDate(2027, 1, 2), &page);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // Input that is no date falls back to the last valid value when editing ends, which the
        // "abc" case relies on.
        date->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        auto* elsewhere = new QLineEdit(&page);
        // Gives the focus somewhere to go, which is how typing is finished below.
        elsewhere->move(0, 40);
        kelvora::gui::accept_typed_dates(date);
        page.show();
        // Keyboard focus works only inside the active window.
        QApplication::setActiveWindow(&page);
        // The date edit's inner line edit is not reachable through its public interface, so it is
        // found as a child.
        QLineEdit* line = date->findChild<QLineEdit*>();
        enum class Select { All, Day, Year };
        struct Typed {
            Select select;
            QString keys, date;
        };
        // The day case types a full date, "17112026", with only the day selected, and the whole
        // date is taken. The year case types "2030" and keeps the day and month, giving
        // 02.01.2030.
        const Typed typed[] = {
            {Select::All, "15.03.2027", "15.03.2027"}, {Select::All, "15032027", "15.03.2027"},
            {Select::All, "5.3.2027", "05.03.2027"},   {Select::All, "1.1.2028", "01.01.2028"},
            {Select::All, "31-12-2026", "31.12.2026"}, {Select::All, "7/04/2026", "07.04.2026"},
            {Select::All, "abc", "02.01.2027"},        {Select::Day, "17112026", "17.11.2026"},
            {Select::Year, "2030", "02.01.2030"},
        };
        for (const Typed& t : typed) {
            // Every case starts again from 02.01.2027, so no result leans on the one before it.
            date->setDate(QDate(2027, 1, 2));
            date->setFocus();
            if (t.select == Select::All)
                line->selectAll();
            else
                date->setSelectedSection(t.select == Select::Day ? QDateTimeEdit::DaySection
                                                                 : QDateTimeEdit::YearSection);
            QTest::keyClicks(date, t.keys);
            // Moving the focus away ends the editing, so the typed text has been turned into a
            // date before it is read.
            elsewhere->setFocus();
            QCOMPARE(date->date().toString(QStringLiteral("dd.MM.yyyy")), t.date);
        }
    }

    // Calendars and dates speak Polish wherever the program runs (a C locale included).
    void the_program_locale_is_polish() {
        kelvora::gui::install_polish_translations(*qApp);
        // A default-constructed QLocale is the program's default, so the call above must have
        // changed that and not just loaded texts.
        QCOMPARE(QLocale().language(), QLocale::Polish);
        // Built after the installation, because a widget made now takes up the new default locale.
        QCalendarWidget calendar;
        QCOMPARE(calendar.locale().language(), QLocale::Polish);
        QCOMPARE(calendar.firstDayOfWeek(), Qt::Monday);
        // Qt numbers the days from Monday as 1. The month name below is in the genitive, "marca",
        // as used inside a date.
        QCOMPARE(calendar.locale().dayName(1), QStringLiteral("poniedziałek"));
        QCOMPARE(calendar.locale().monthName(3), QStringLiteral("marca"));
    }

    // An outline warning button ("🔄 RESTART") must be readable on white: its text contrast
    // reaches 4.5:1.
    void outline_warning_text_is_readable_on_white() {
        QWidget page;
        page.setStyleSheet(kelvora::gui::style_sheet() + "QWidget { background: #ffffff; }");
        auto* button = new QPushButton(QStringLiteral("RESTART"), &page);
        kelvora::gui::style_button(button, kelvora::gui::Role::Warning,
                                   kelvora::gui::Variant::Outline);
        // Larger, thicker strokes have pixels of the full text colour, where thin ones would be
        // blended with the background by smoothing.
        QFont bold = button->font();
        bold.setPointSize(14);
        button->setFont(bold);
        button->resize(button->sizeHint());
        page.resize(button->size());
        // The page is never shown, so the style sheet has to be applied explicitly before
        // rendering.
        page.ensurePolished();
        button->ensurePolished();
        QImage image(button->size(), QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it needs a known background before the button is
        // drawn on it.
        image.fill(Qt::white);
        button->render(&image);
        // Relative luminance as the WCAG contrast rule defines it: each channel is made linear,
        // then weighted, giving 0 for black and 1 for white.
        auto luminance = [](QColor c) {
            auto lin = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
        };
        // The darkest pixel inside the border is the text's own colour.
        double darkest = 1.0;
        // Four pixels are left out on every side so that the border cannot pass for text. If no
        // text were drawn, darkest would stay 1.0, the contrast would be 1 and the test would
        // fail.
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                darkest = std::min(darkest, luminance(QColor(image.pixel(x, y))));
        // White has luminance 1, hence 1.05 on top. A ratio of 4.5 needs a darkest luminance of
        // about 0.183 or less.
        const double contrast = 1.05 / (darkest + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }
};

QTEST_MAIN(WidgetsTest)
#include "test_widgets.moc"
