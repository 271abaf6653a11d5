// The IPZ tab on a small test context: the verification panel's rules, the report flow through the
// real agent against the loopback fake provider, block C recomputation and the printout.
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <memory>

#include "ai/local_data_agent.h"
#include "fake_provider.h"
#include "gui/app_context.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "gui/toggle_switch.h"
#include "platform/dummy_clipboard.h"
#include "tab_test_context.h"
#include "test_sync.h"
#include "workspaces/ipz/ipz_tab.h"

using kelvora::Json;
using kelvora::Record;
using namespace kelvora;

namespace {

// An unset "fieldStyle" property gives an invalid QVariant, whose toString() is empty, so a widget
// that was never styled fails the comparison instead of crashing the test.
QString style_of(QWidget* w) { return w->property("fieldStyle").toString(); }

// With KELVORA_SCREENSHOT_DIR set, the tab is saved as a picture there (for looking at it).
void screenshot(QWidget* tab, const QString& name) {
    const QString dir = qEnvironmentVariable("KELVORA_SCREENSHOT_DIR");
    // Returning before show() means an ordinary run neither displays the tab here nor writes a
    // picture.
    if (dir.isEmpty()) return;
    tab->resize(1280, 760);
    tab->show();
    // The resize and show above post events; they are handled before grab() so that the picture
    // has the new layout.
    QCoreApplication::processEvents();
    tab->grab().save(dir + "/" + name + ".png");
}

}  // namespace

// Each test drives a real tab through its widgets and reads the outcome from those widgets, from
// what the context recorded and from the fake provider's requests. QtTest calls init() and
// cleanup() around every test function and every data row, so no widget state carries over.
class IpzTabTests : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TabTestContext> ctx;
    std::unique_ptr<workspaces::IpzTab> tab;
    // Null until use_fake_provider() runs; a test that reads request counts has to call that
    // first, even when it expects zero requests.
    std::unique_ptr<testing::FakeProvider> server;

    QLineEdit* field(const char* key) { return tab->verify_field(QString::fromLatin1(key)); }
    QLineEdit* second(const char* key) { return tab->converter_field(QString::fromLatin1(key)); }
    // Key clicks arrive one by one, so the tab's handlers also see the half-typed values: "150"
    // passes through "1" and "15". Unlike setText(), this also emits textEdited, as real typing
    // does.
    void type_into(QLineEdit* entry, const QString& text) {
        entry->clear();
        QTest::keyClicks(entry, text);
    }
    // The order matters: the server has to be running before its URL is known, and the URL is put
    // in the environment before the agent is built. The variable belongs to the whole process and
    // outlives the test, so the last argument of setenv() lets each call replace the address left
    // by the previous one.
    void use_fake_provider(const std::string& answer) {
        server = std::make_unique<testing::FakeProvider>();
        server->start();
        setenv("KELVORA_GEMINI_BASE_URL", server->gemini_base_url().c_str(), 1);
        server->add_rule({{"text", answer}});
        ctx->agent_ptr = std::make_shared<LocalDataAgent>(
            LocalDataAgent::FromDocument{}, Json{{"ai_config",
                                                  {{"active_ocr_provider", "gemini"},
                                                   {"active_report_provider", "gemini"},
                                                   {"gemini", {{"key", "g-key"}}}}}});
    }
    // Waits for the runner to deliver (result, error or nothing when stopped).
    void wait_for_report(int statuses_before) {
        // Turns the event loop until a status newer than the count given has been shown and it is
        // no longer the "working" text, or an error has been recorded. An error ends the wait too,
        // so callers must check the outcome themselves. On a timeout the macro returns from this
        // helper only, and the calling test goes on to its own checks.
        QTRY_VERIFY_WITH_TIMEOUT(
            ctx->status_texts().size() > statuses_before + 0 &&
                (ctx->status_texts().last() != "Analiza kliniczna i generowanie "
                                               "raportu..." ||
                 !ctx->error_texts().isEmpty()),
            20000);
    }

  private slots:
    void initTestCase() { gui::apply_theme(*qApp); }
    void init() {
        ctx = std::make_unique<test::TabTestContext>(QStringLiteral("ipz"));
        ctx->doctor = {"lek.", "Anna", "Lis", "1234567"};
        // The quotation marks inside the surname are deliberate input for the printout, where
        // report_for_woman_of_55 expects them escaped as &quot;.
        ctx->patient_fields = {"Ewa", "Nowak \"Mała\"", "55", "70010112345"};
        tab = std::make_unique<workspaces::IpzTab>(*ctx);
        tab->after_startup();
    }
    // The tab was built on a reference to the context, so it goes first. The context holds the
    // agent that talks to the server, so the server goes last; resetting it is harmless when the
    // test never made one.
    void cleanup() {
        tab.reset();
        ctx.reset();
        server.reset();
    }

    void startup_greys_age_of_onset() {
        // The diabetes box is unticked on a new tab, so the onset age starts greyed;
        // diabetes_rule_keeps_greyed_value follows it from there.
        QVERIFY(!field("age_of_onset")->isEnabled());
        QCOMPARE(style_of(field("age_of_onset")), QStringLiteral("Disabled"));
    }

    void colours_by_threshold_data() {
        QTest::addColumn<QString>("key");
        // Holding the value as JSON text lets a row choose its type: 150 parses to a number, while
        // the quoted "145 mmHg" parses to a string, the other form a record can carry.
        QTest::addColumn<QString>("value");  // JSON
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("style");
        QTest::newRow("sbp 150") << "sbp"
                                 << "150"
                                 << "150"
                                 << "OutOfRange";
        QTest::newRow("sbp 139") << "sbp"
                                 << "139"
                                 << "139"
                                 << "Normal";
        QTest::newRow("bmi 31.2") << "bmi"
                                  << "31.2"
                                  << "31.2"
                                  << "OutOfRange";
        // The limit itself already counts as out of range, and the display keeps one decimal: 30.0
        // must appear as "30.0", not "30".
        QTest::newRow("bmi 30.0") << "bmi"
                                  << "30.0"
                                  << "30.0"
                                  << "OutOfRange";
        QTest::newRow("wiek") << "wiek"
                              << "54"
                              << "54"
                              << "Critical";
        QTest::newRow("tetno") << "tetno"
                               << "72"
                               << "72"
                               << "Normal";
        // Only the leading number of a text value reaches the box, so the unit is dropped and
        // "145" is shown.
        QTest::newRow("sbp text") << "sbp"
                                  << "\"145 mmHg\""
                                  << "145"
                                  << "Normal";
        QTest::newRow("wiek text") << "wiek"
                                   << "\"54 lata\""
                                   << "54"
                                   << "Critical";
    }
    void colours_by_threshold() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, style);
        Json record = Json::object();
        record[key.toStdString()] = Json::parse(value.toStdString());
        tab->fill_verification_fields(record);
        QLineEdit* entry = tab->verify_field(key);
        QCOMPARE(entry->text(), shown);
        QCOMPARE(style_of(entry), style);
        QVERIFY(ctx->log_lines().contains("PROCES: Wypełniam formularz IPZ danymi z AI..."));
    }

    void empty_values_leave_fields_empty() {
        // Every form of "no value" is covered: null, a numeric zero, the word "null", a blank
        // string and false. Zero counts as missing here, so sbp 0 must leave the box empty and not
        // show "0".
        tab->fill_verification_fields(
            Json{{"wiek", nullptr}, {"sbp", 0}, {"bmi", "null"}, {"tc", " "}, {"hdl", false}});
        for (const char* key : {"wiek", "sbp", "bmi", "tc", "hdl"})
            QVERIFY(field(key)->text().isEmpty());
        // The tc box has a partner in another unit; an empty value must not leave a converted
        // number there either.
        QVERIFY(second("tc")->text().isEmpty());
    }

    void sex_from_record_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Kobieta") << "\"Kobieta\""
                                 << "K";
        QTest::newRow("M") << "\"M\""
                           << "M";
        QTest::newRow("Mężczyzna") << "\"Mężczyzna\""
                                   << "M";
        QTest::newRow("F") << "\"F\""
                           << "K";
        // With no sex in the record the earlier choice must be cleared, not kept.
        QTest::newRow("empty") << "\"\""
                               << "";
        QTest::newRow("null") << "null"
                              << "";
    }
    void sex_from_record() {
        QFETCH(QString, value);
        QFETCH(QString, selected);
        // Starting from "M" gives the empty and null rows something to clear; from an empty choice
        // they would pass even if the tab did nothing.
        tab->set_plec_var(QStringLiteral("M"));
        tab->fill_verification_fields(Json{{"plec", Json::parse(value.toStdString())}});
        QCOMPARE(tab->plec_var(), selected);
    }

    void converter_both_ways_data() {
        QTest::addColumn<QString>("key");
        // True types into the verification box and reads the converter box; false goes the other
        // way.
        QTest::addColumn<bool>("into_second");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Cholesterol converts at about 38.67 mg/dL per mmol/L: 200 / 38.67 = 5.172, shown with
        // two decimals as 5.17.
        QTest::newRow("tc to mmol") << "tc" << true << "200"
                                    << "5.17";
        // A decimal comma is accepted: 5,2 x 38.67 = 201.08, shown with one decimal as 201.1.
        QTest::newRow("tc mmol 5,2") << "tc" << false << "5,2"
                                     << "201.1";
        QTest::newRow("tgc to mmol") << "tgc" << true << "150"
                                     << "1.69";
        // HbA1c needs an offset as well as a factor: (7 - 2.15) x 10.929 = 53.0. The next row goes
        // back: 48 / 10.929 + 2.15 = 6.54, shown as 6.5.
        QTest::newRow("hba1c 7") << "hba1c" << true << "7"
                                 << "53.0";
        QTest::newRow("hba1c 48 mmol/mol") << "hba1c" << false << "48"
                                           << "6.5";
    }
    void converter_both_ways() {
        QFETCH(QString, key);
        QFETCH(bool, into_second);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QLineEdit* first = tab->verify_field(key);
        QLineEdit* other = tab->converter_field(key);
        // The two boxes write to each other, so a change made by the program must not start a
        // conversion back. If it did, the typed "5,2" would be replaced by a rounded and
        // reformatted number while the user is still typing.
        type_into(into_second ? first : other, typed);
        QCOMPARE((into_second ? other : first)->text(), expected);
        // The written box did not convert back into the typed one.
        QCOMPARE((into_second ? first : other)->text(), typed);
    }

    void converter_silent_on_bad_input() {
        type_into(field("ldl"), QStringLiteral("100"));
        const QString before = second("ldl")->text();
        // The box now reads "100a"; the partner has to keep the result of the valid 100 and raise
        // nothing.
        QTest::keyClicks(field("ldl"), QStringLiteral("a"));
        QCOMPARE(second("ldl")->text(), before);
        type_into(second("hdl"), QStringLiteral("x"));
        QVERIFY(field("hdl")->text().isEmpty());
    }

    void fill_converts_record_values() {
        // Values put in from a record must convert just as typed ones do: 200 gives the same 5.17
        // as in converter_both_ways.
        tab->fill_verification_fields(Json{{"tc", 200}, {"hba1c", 7}});
        QCOMPARE(second("tc")->text(), QStringLiteral("5.17"));
        QCOMPARE(second("hba1c")->text(), QStringLiteral("53.0"));
    }

    void diabetes_rule_keeps_greyed_value() {
        // The record brings an onset age while the diabetes box is still unticked. The value has
        // to be shown and read back as 48 even though its box is disabled, so greying must never
        // be taken as "no value".
        tab->fill_verification_fields(Json{{"age_of_onset", 48}});
        QCOMPARE(field("age_of_onset")->text(), QStringLiteral("48"));
        QVERIFY(!field("age_of_onset")->isEnabled());
        QCOMPARE(tab->get_validated_data()["age_of_onset"], Json(48));
        // Ticking the box enables the onset age and gives both it and hba1c the "DM" style; the
        // second click below undoes this without losing the 48.
        tab->verify_check("cukrzyca")->click();
        QVERIFY(field("age_of_onset")->isEnabled());
        QCOMPARE(field("age_of_onset")->text(), QStringLiteral("48"));
        QCOMPARE(style_of(field("age_of_onset")), QStringLiteral("DM"));
        QCOMPARE(style_of(field("hba1c")), QStringLiteral("DM"));
        tab->verify_check("cukrzyca")->click();
        QVERIFY(!field("age_of_onset")->isEnabled());
        QCOMPARE(field("age_of_onset")->text(), QStringLiteral("48"));
        QCOMPARE(style_of(field("hba1c")), QStringLiteral("Normal"));
    }

    void reading_back_numbers_and_bad_text() {
        // Both keys come from the OCR record. The first also has a text area in the panel, filled
        // with different text below, so the result shows which source wins: the OCR text. The
        // second shows that OCR keys are carried into the validated record.
        ctx->ocr.data = Json{{"inne_nieprawidlowosci", "z OCR"}, {"kbz_styl_papierosy", true}};
        type_into(field("wiek"), QStringLiteral("54"));
        type_into(field("bmi"), QStringLiteral("27,5"));
        type_into(field("egfr"), QStringLiteral("abc"));
        type_into(field("sbp"), QStringLiteral("54,0"));
        type_into(field("rozpoznania_icd10"), QStringLiteral(" I10 "));
        tab->inne_text_area()->setPlainText(QStringLiteral("z panelu"));
        const Record r = tab->get_validated_data();
        QCOMPARE(r["wiek"], Json(54));
        // The JSON library compares 54 and 54.0 as equal, so the QCOMPARE above cannot tell them
        // apart; the integer type needs its own check.
        QVERIFY(r["wiek"].is_number_integer());
        QCOMPARE(r["bmi"].get<double>(), 27.5);
        // An untouched box and one holding "abc" both read as the float 0.0, so users of the
        // record cannot tell missing from unreadable.
        QVERIFY(r["ldl"].is_number_float() && r["ldl"].get<double>() == 0.0);
        QVERIFY(r["egfr"].is_number_float() && r["egfr"].get<double>() == 0.0);
        QCOMPARE(r["sbp"], Json(54));
        QCOMPARE(r["rozpoznania_icd10"], Json("I10"));
        QCOMPARE(r["plec"], Json(""));
        // Untouched controls still put their keys in the record, as an empty string for the sex
        // and false for the checkbox.
        QCOMPARE(r["palenie"], Json(false));
        QCOMPARE(r["inne_nieprawidlowosci"], Json("z OCR"));
        QCOMPARE(r["kbz_styl_papierosy"], Json(true));
        // The same record must also be held by the tab after the read, for callers that ask for
        // validated_data() later.
        QCOMPARE(tab->validated_data().value(), r);
    }

    // Typed with a unit, a value reads by its leading number; below zero it is refused: the
    // field turns out-of-range, the record holds 0.0, the other unit's box is not written.
    void typed_numbers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("read");
        QTest::addColumn<bool>("refused");
        QTest::newRow("age with its unit") << "wiek"
                                           << "58 lat" << 58.0 << false;
        QTest::newRow("comma and unit") << "bmi"
                                        << "27,5 kg/m2" << 27.5 << false;
        // Text without any number reads as 0.0 but is not refused: the box keeps its colour,
        // unlike the negative rows below.
        QTest::newRow("unit alone") << "sbp"
                                    << "mmHg" << 0.0 << false;
        QTest::newRow("negative lipid") << "tgc"
                                        << "-5" << 0.0 << true;
        QTest::newRow("negative with unit") << "tetno"
                                            << "-70 /min" << 0.0 << true;
    }
    void typed_numbers() {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(double, read);
        QFETCH(bool, refused);
        QLineEdit* entry = tab->verify_field(key);
        // Taken before typing because the starting style may differ between fields; each row
        // compares against its own.
        const QString own = style_of(entry);
        QLineEdit* other = tab->converter_field(key);
        // Only some fields have a box in a second unit, hence the null checks. The planted 1.69
        // shows up any write: typing "-5" into tgc must leave it alone.
        if (other) other->setText(QStringLiteral("1.69"));
        type_into(entry, typed);
        QCOMPARE(tab->get_validated_data()[key.toStdString()].get<double>(), read);
        QCOMPARE(style_of(entry), refused ? QStringLiteral("OutOfRange") : own);
        if (other) QCOMPARE(other->text(), QStringLiteral("1.69"));
        // Corrected, the field has its own colour back.
        type_into(entry, QStringLiteral("150"));
        // The same 150 that fill_verification_fields() colours "OutOfRange" in sbp must here only
        // bring back the starting style, as typing undoes a refusal and nothing more.
        QCOMPARE(style_of(entry), own);
    }

    void age_with_its_unit_reaches_the_risk() {
        use_fake_provider("A\n---[SEPARATOR]---\nB");
        // The units stay in the boxes for the whole flow, so the report and the later copy must
        // both read 58 and 150 from the text.
        type_into(field("wiek"), QStringLiteral("58 lat"));
        tab->set_plec_var(QStringLiteral("M"));
        type_into(field("sbp"), QStringLiteral("150 mmHg"));
        tab->run_report_step();
        wait_for_report(0);
        QVERIFY2(ctx->error_texts().isEmpty(), qPrintable(ctx->error_texts().join('\n')));
        QVERIFY(!tab->block_c_entry()->text().isEmpty());
        ui::ScriptedResponder dialogs;
        tab->copy_block_c();
        // Without a readable age copy_block_c() ends in the "Brak wieku" dialog that
        // copy_block_c_without_age_shows_error expects, so no dialog means the 58 got through.
        QVERIFY(dialogs.last() == nullptr);
    }

    void clearing_keeps_colours() {
        tab->kbz_text_area()->setPlainText(QStringLiteral("wywiad"));
        tab->fill_verification_fields(Json{{"sbp", 150},
                                           {"tc", 200},
                                           {"plec", "K"},
                                           {"palenie", true},
                                           {"cukrzyca", true},
                                           {"rozpoznania_icd10", "I10"},
                                           {"inne_nieprawidlowosci", "x"}});
        tab->update_output("A", "B", "C");
        // Empties the values, choices and output blocks, but the sbp box keeps the "OutOfRange"
        // style that 150 gave it.
        tab->clear_tab();
        QVERIFY(field("sbp")->text().isEmpty());
        QCOMPARE(style_of(field("sbp")), QStringLiteral("OutOfRange"));
        QVERIFY(second("tc")->text().isEmpty());
        QVERIFY(field("rozpoznania_icd10")->text().isEmpty());
        QVERIFY(tab->inne_text_area()->toPlainText().isEmpty());
        QCOMPARE(tab->plec_var(), QString());
        QVERIFY(!tab->verify_check("palenie")->isChecked());
        QVERIFY(!tab->verify_check("cukrzyca")->isChecked());
        QVERIFY(tab->block_a_text()->toPlainText().isEmpty());
        QVERIFY(tab->block_c_entry()->text().isEmpty());
        QVERIFY(tab->block_a_text()->isReadOnly());
        QCOMPARE(tab->ocr_context(), QStringLiteral("wywiad"));  // "🧹" keeps the interview
        // The broader of the two clears: it also drops the interview, which must not follow over
        // to the next patient.
        tab->clear_for_new_patient();
        QVERIFY(tab->kbz_text_area()->toPlainText().isEmpty());
    }

    void update_output_strips_markers() {
        // Both marker lines and the line breaks around the text have to go, leaving only
        // "Epikryza." in block B.
        tab->update_output(
            "A", "START KOPIOWANIA EPIKRYZY\nEpikryza.\nKONIEC KOPIOWANIA EPIKRYZY\n", "wiek:55");
        QCOMPARE(tab->block_b_text()->toPlainText(), QStringLiteral("Epikryza."));
        QCOMPARE(tab->block_c_entry()->text(), QStringLiteral("wiek:55"));
        QVERIFY(tab->block_c_entry()->isReadOnly());
    }

    void empty_panel_warns_and_sends_nothing() {
        ui::ScriptedResponder dialogs;
        // The server is set up although nothing should be sent; without it the final request count
        // could not show that the tab stayed silent.
        use_fake_provider("A\n---[SEPARATOR]---\nB");
        tab->run_report_step();
        QVERIFY(dialogs.last() != nullptr);
        QCOMPARE(dialogs.last()->title, QStringLiteral("Pusto"));
        QCOMPARE(dialogs.last()->text,
                 QStringLiteral("Brak danych. Wpisz wywiad lub uzupełnij panel weryfikacji."));
        QVERIFY(ctx->status_texts().isEmpty());
        QCOMPARE(server->request_count(), std::size_t{0});
    }

    void key_gate_refusal_starts_nothing() {
        ctx->gate_open = false;
        // With an age typed in, the panel is not empty, so only the closed gate can be what stops
        // the run.
        type_into(field("wiek"), QStringLiteral("55"));
        tab->run_report_step();
        QVERIFY(ctx->status_texts().isEmpty());
    }

    void report_for_woman_of_55() {
        use_fake_provider(
            "- analiza\n---[SEPARATOR]---\nSTART KOPIOWANIA EPIKRYZY\nEpikryza.\n"
            "KONIEC KOPIOWANIA EPIKRYZY");
        type_into(field("wiek"), QStringLiteral("55"));
        tab->set_plec_var(QStringLiteral("K"));
        type_into(field("sbp"), QStringLiteral("130"));
        type_into(field("tc"), QStringLiteral("200"));
        type_into(field("hdl"), QStringLiteral("55"));
        // The phone number is planted here with spaces and below without them, next to a PESEL, so
        // the check on the request body covers both spellings and both free-text areas.
        tab->inne_text_area()->setPlainText(QStringLiteral("tel. 601 234 567"));
        tab->kbz_text_area()->setPlainText(QStringLiteral("PESEL 44051401359, tel. 601234567"));
        screenshot(tab.get(), QStringLiteral("ipz_before"));
        tab->run_report_step();
        wait_for_report(0);
        QCOMPARE(ctx->status_texts().last(), QStringLiteral("Raport IPZ gotowy."));
        screenshot(tab.get(), QStringLiteral("ipz_after"));
        const QString c = tab->block_c_entry()->text();
        QVERIFY2(c.contains("check18:false"), qPrintable(c));
        QVERIFY2(c.contains("check31:true"), qPrintable(c));
        QVERIFY2(c.contains("termin1:Wg kalendarza (Cytologia)"), qPrintable(c));
        // Block C takes the epicrisis without its markers, while in this flow block B still shows
        // them, unlike after a direct update_output() call.
        QVERIFY2(c.contains("Epikryza.") && !c.contains("KOPIOWANIA"), qPrintable(c));
        QVERIFY(tab->block_b_text()->toPlainText().contains("START KOPIOWANIA EPIKRYZY"));
        QCOMPARE(tab->block_a_text()->toPlainText(), QStringLiteral("- analiza"));
        QVERIFY(ctx->log_lines().contains(
            "SUKCES: Analiza kliniczna i generowanie AI zakończone sukcesem."));
        // One report costs exactly one model request, which is also why looking at the first body
        // alone is enough below.
        QCOMPARE(server->request_count(), std::size_t{1});
        const std::string body = server->requests().front().body;
        for (const char* planted : {"44051401359", "601234567", "601 234 567"})
            QVERIFY2(body.find(planted) == std::string::npos, planted);

        // Printout: block C goes into the Windows-1250 IPZ page with the staff and patient.
        tab->generate_filled_html();
        QVERIFY(ctx->printed.back().encoding == templates::PageEncoding::Windows1250);
        QVERIFY(ctx->printed.back().page.find("check31:true") != std::string::npos);
        QVERIFY(ctx->printed.back().page.find("Nowak &quot;Mała&quot;") != std::string::npos);
    }

    void secondary_prevention_then_copy_block_c() {
        use_fake_provider("A\n---[SEPARATOR]---\nB");
        type_into(field("wiek"), QStringLiteral("60"));
        tab->set_plec_var(QStringLiteral("M"));
        // The I25 diagnosis puts the patient in secondary prevention: the score itself is skipped
        // ("Brak (Wtórna)") and the risk is set to very high.
        type_into(field("rozpoznania_icd10"), QStringLiteral("I25"));
        tab->run_report_step();
        wait_for_report(0);
        const QString report_c = tab->block_c_entry()->text();
        for (const char* part : {"ryzyko2:Brak (Wtórna)", "ryzyko3:bardzo wysokie", "check8:true"})
            QVERIFY2(report_c.contains(QString::fromUtf8(part)), qPrintable(report_c));
        // An edit made after the report. Copying must rebuild block C from the text now in block
        // B, and the line break becomes "; " because block C is a single-line entry.
        tab->block_b_text()->setPlainText(QStringLiteral("Linia 1\nLinia 2"));
        tab->copy_block_c();
        const QString c = tab->block_c_entry()->text();
        // Right after the report this item read "Brak (Wtórna)"; the rebuilt block has plain
        // "Brak". Requiring the "|" delimiter or the end of the text after the word keeps the
        // longer form from passing.
        QVERIFY2(c.contains("ryzyko2:Brak|") || c.endsWith("ryzyko2:Brak"), qPrintable(c));
        QVERIFY2(c.contains("Linia 1; Linia 2"), qPrintable(c));
        QCOMPARE(ctx->clip.contents_text, c);
        QVERIFY(ctx->log_lines().contains("INFO: Blok C zaktualizowany i skopiowany."));
        QCOMPARE(server->request_count(), std::size_t{1});  // no model call for block C
    }

    void missing_age_goes_to_the_runner() {
        use_fake_provider("A\n---[SEPARATOR]---\nB");
        // The interview alone gets past the empty-panel check, so the missing age is found later,
        // in the runner, and arrives as a recorded error. It must still stop the run before any
        // request, with the old blocks untouched.
        tab->kbz_text_area()->setPlainText(QStringLiteral("pacjent bez wieku"));
        tab->update_output("stare A", "stare B", "stare C");
        tab->run_report_step();
        QTRY_VERIFY_WITH_TIMEOUT(!ctx->error_texts().isEmpty(), 20000);
        QVERIFY2(ctx->error_texts().last().contains("Brak wieku do obliczenia SCORE2."),
                 qPrintable(ctx->error_texts().last()));
        QCOMPARE(tab->block_c_entry()->text(), QStringLiteral("stare C"));
        QCOMPARE(server->request_count(), std::size_t{0});
    }

    void answer_without_separator_still_builds_block_c() {
        use_fake_provider("Tylko jedna sekcja bez separatora.");
        type_into(field("wiek"), QStringLiteral("55"));
        tab->set_plec_var(QStringLiteral("K"));
        tab->run_report_step();
        wait_for_report(0);
        // The whole answer goes to block A and the separator message takes the place of block B;
        // block C is then built with that message in it.
        QCOMPARE(tab->block_b_text()->toPlainText(),
                 QStringLiteral("Błąd separatora (AI nie rozdzieliło sekcji)."));
        QVERIFY(tab->block_a_text()->toPlainText().contains("Tylko jedna sekcja"));
        QVERIFY(tab->block_c_entry()->text().contains("Błąd separatora"));
    }

    void stop_discards_a_late_answer() {
        use_fake_provider("A\n---[SEPARATOR]---\nB");
        server->set_script(
            {{"responses", {{{"delay_ms", 1500}, {"text", "Późne A\n---[SEPARATOR]---\nB"}}}}});
        type_into(field("wiek"), QStringLiteral("55"));
        tab->set_plec_var(QStringLiteral("K"));
        tab->update_output("stare A", "stare B", "stare C");
        tab->run_report_step();
        // Stopping only after the request has reached the server makes sure that an answer really
        // is on its way when the run is abandoned.
        QTRY_COMPARE_WITH_TIMEOUT(server->request_count(), std::size_t{1}, 20000);
        QVERIFY(ctx->stop());
        // Give the late answer time to arrive; it must be thrown away.
        QTest::qWait(2500);
        QCOMPARE(tab->block_a_text()->toPlainText(), QStringLiteral("stare A"));
        QCOMPARE(tab->block_c_entry()->text(), QStringLiteral("stare C"));
        QVERIFY(!ctx->status_texts().contains("Raport IPZ gotowy."));
    }

    // A second press while the report is being written is ignored: one request, one status,
    // one answer for the blocks. However the first run ends, the button works again after it.
    void second_press_while_running_is_ignored_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("answered") << "answered";
        QTest::newRow("provider error") << "error";
        QTest::newRow("stopped") << "stopped";
    }
    void second_press_while_running_is_ignored() {
        QFETCH(QString, ending);
        use_fake_provider("Drugie A\n---[SEPARATOR]---\nDrugie B");
        // The first reply is limited to one use, so the request made after it gets the second one,
        // whose "Drugie A" shows which run filled the blocks.
        Json first = {{"times", 1}};
        if (ending == "error") {
            first["status"] = 400;
            first["error"] = "zły wniosek";
        } else {
            first["text"] = "Pierwsze A\n---[SEPARATOR]---\nPierwsze B";
        }
        server->set_script({{"responses", {first, {{"text", "Drugie A\n---[SEPARATOR]---\nB"}}}}});
        // The first request is held on the server until the test lets it go.
        test::Gate answer;
        // The listener blocks while the test goes on reading this counter, so the two run on
        // different threads and the counter has to be atomic.
        std::atomic<int> arrived{0};
        server->set_request_listener([&](const testing::RecordedRequest&) {
            ++arrived;
            answer.wait();
        });
        // A failed check returns from the test at once. Opening the gate in a destructor lets the
        // held request go even then, so the server is not left with a blocked listener when
        // cleanup() destroys it.
        struct OpenAtExit {
            test::Gate& gate;
            ~OpenAtExit() { gate.open(); }
        } release{answer};
        type_into(field("wiek"), QStringLiteral("55"));
        tab->set_plec_var(QStringLiteral("K"));
        const QString working = QStringLiteral("Analiza kliniczna i generowanie raportu...");
        const QString ready = QStringLiteral("Raport IPZ gotowy.");

        tab->report_button()->click();
        QTRY_COMPARE_WITH_TIMEOUT(arrived.load(), 1, 20000);
        tab->report_button()->click();
        // The status appears during the click itself, as the check after the third press also
        // relies on, so a second run would already have raised this count.
        QCOMPARE(ctx->status_texts().count(working), 1);

        if (ending == "answered") {
            answer.open();
            QTRY_COMPARE_WITH_TIMEOUT(ctx->status_texts().count(ready), 1, 20000);
            QCOMPARE(tab->block_a_text()->toPlainText(), QStringLiteral("Pierwsze A"));
        } else if (ending == "error") {
            answer.open();
            QTRY_VERIFY_WITH_TIMEOUT(!ctx->error_texts().isEmpty(), 20000);
        } else {
            // Here the run is stopped before the gate opens, so its answer can only come back to a
            // run that has already been abandoned.
            QVERIFY(ctx->stop());
            answer.open();
        }
        QCOMPARE(ctx->status_texts().count(working), 1);
        QCOMPARE(ctx->error_texts().size(), ending == "error" ? 1 : 0);

        tab->report_button()->click();
        QCOMPARE(ctx->status_texts().count(working), 2);
        // Only an answered first run has shown "ready" before, so the total to wait for is 2 in
        // that row and 1 after an error or a stop.
        QTRY_COMPARE_WITH_TIMEOUT(ctx->status_texts().count(ready), ending == "answered" ? 2 : 1,
                                  20000);
        QCOMPARE(tab->block_a_text()->toPlainText(), QStringLiteral("Drugie A"));
        QVERIFY(arrived.load() >= 2);
        // The listener captures locals of this function by reference, so it is removed before they
        // go out of scope.
        server->set_request_listener({});
    }

    // Personal data typed anywhere in the tab never reaches the provider; the clinical facts
    // around it still do.
    void personal_data_never_reaches_the_provider_data() {
        QTest::addColumn<QString>("place");
        QTest::newRow("interview notes") << "interview";
        QTest::newRow("diagnosis entry") << "diagnosis";
        QTest::newRow("other findings") << "other";
    }
    void personal_data_never_reaches_the_provider() {
        QFETCH(QString, place);
        use_fake_provider("A\n---[SEPARATOR]---\nB");
        // The OCR record holds a name that is not typed anywhere in the tab, so finding it in a
        // request would mean it leaked from the record.
        ctx->ocr.data = Json{{"imie_nazwisko", "Marek Wiśniewski"}, {"pesel", "44051401359"}};
        type_into(field("wiek"), QStringLiteral("55"));
        tab->set_plec_var(QStringLiteral("K"));
        const QString planted = QStringLiteral(
            "Pacjentka Anna Zielińska, PESEL 44051401359, tel. 601 234 567, nadciśnienie");
        if (place == "interview")
            tab->kbz_text_area()->setPlainText(planted);
        else if (place == "diagnosis")
            field("rozpoznania_icd10")->setText("I10 " + planted);
        else
            tab->inne_text_area()->setPlainText(planted);
        tab->run_report_step();
        wait_for_report(0);
        QCOMPARE(ctx->status_texts().last(), QStringLiteral("Raport IPZ gotowy."));
        QVERIFY(server->request_count() >= 1);
        for (const auto& request : server->requests()) {
            // The body as sent and with its JSON escapes read back.
            const std::string decoded = request.json().dump();
            // Guards against an empty success: the diagnosis in the same sentence must survive, so
            // dropping the whole text would not pass.
            QVERIFY(decoded.find("nadciśnienie") != std::string::npos);
            // A letter such as "ń" may travel as a JSON escape, which a search of the raw bytes
            // would miss. The name without Polish letters and the number without spaces catch
            // rewritten forms.
            for (const std::string& body : {request.body, decoded})
                for (const char* secret : {"Zielińska", "Zielinska", "44051401359", "601 234 567",
                                           "601234567", "Wiśniewski"})
                    QVERIFY2(body.find(secret) == std::string::npos, secret);
        }
    }

    void copy_block_c_without_age_shows_error() {
        ui::ScriptedResponder dialogs;
        tab->copy_block_c();
        QVERIFY(dialogs.last() != nullptr);
        QCOMPARE(dialogs.last()->title, QStringLiteral("Błąd"));
        QCOMPARE(dialogs.last()->text, QStringLiteral("Brak wieku do obliczenia SCORE2."));
    }

    void printout_needs_block_c() {
        // Nothing has built block C yet, so the tab has to warn and hand no page to the context.
        ui::ScriptedResponder dialogs;
        tab->generate_filled_html();
        QVERIFY(dialogs.last() != nullptr);
        QCOMPARE(dialogs.last()->title, QStringLiteral("Brak"));
        QCOMPARE(dialogs.last()->text, QStringLiteral("Blok C pusty."));
        QVERIFY(ctx->printed.empty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(IpzTabTests)
#include "ipz_tab_tests.moc"
