// The general history tab through the dialogs seam: BMI as the user types, answers applied to
// the card, the exports, clearing, the full editor, and the two model actions end to end through
// the real agent against the loopback fake provider (with the privacy check of every request).
#include <stdlib.h>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <atomic>
#include <memory>

#include "ai/http.h"
#include "fake_provider.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "gui/widgets/auto_resizing_text.h"
#include "tab_test_context.h"
#include "test_sync.h"
#include "widget_helpers.h"
#include "workspaces/passport/passport_tab.h"

using namespace kelvora;
using workspaces::PassportTab;

namespace {

// Planted personal data: none of it may reach the provider.
const char* const PLANTED[] = {"44051401359", "601 234 567", "Kowalski"};
// Holds all three PLANTED strings beside a clinical sentence, so one request can show both that
// the personal data was taken out and that the history was sent. An edit must keep the planted
// spellings and the phrase "Nadciśnienie tętnicze od 2010", which two tests look for in the
// request body.
const QString SOURCE = QString::fromUtf8(
    "Pacjent Jan Kowalski, PESEL 44051401359, tel. 601 234 567. Nadciśnienie tętnicze od 2010, "
    "bisoprolol 5 mg.");

using kelvora::test::button;

}  // namespace

// One provider server lives for the whole class, while the context, the tab and the dialog
// responder are rebuilt by init() before every test function and every data row. A test may
// therefore rely on empty logs, statuses and dialogs, but not on an empty provider script: init()
// leaves the script alone, so a test that reaches the provider sets its own first.
class PassportTabTests : public QObject {
    Q_OBJECT

    testing::FakeProvider server;
    // Declared before the tab that is built on it. Members are destroyed in reverse order, so even
    // without cleanup() the tab would go before its context.
    std::unique_ptr<test::TabTestContext> ctx;
    std::unique_ptr<PassportTab> tab;
    std::unique_ptr<ui::ScriptedResponder> dialogs;

    // The keys are the card's own section names, with Polish letters and capitals as shown there
    // ("przewlekłe", "INNE"). The model's JSON spells the same sections "przewlekle" and "inne",
    // so the two sets of keys must not be mixed.
    QString field(const char* key) { return tab->passport_fields.at(key)->text(); }
    // The level must match exactly but the message by a part of it, for log lines whose end
    // varies, such as "Błąd przetwarzania: " followed by the details of the failure.
    bool logged_containing(const char* part, const char* level) const {
        for (const auto& [m, l] : ctx->logs)
            if (m.contains(QString::fromUtf8(part)) && l == QString::fromUtf8(level)) return true;
        return false;
    }
    QLineEdit* entry(const char* key) { return tab->passport_measurement_fields.at(key); }
    // Sets a single rule that answers requests of the kind "generate" with this text. Call it
    // before the action that sends the request, because the run starts working as soon as the
    // button is pressed.
    void answer_with(const std::string& text) {
        server.set_script({{"responses", {{{"match", {{"kind", "generate"}}}, {"text", text}}}}});
    }
    // Looks through the bodies of all recorded requests. With no request recorded it passes, so
    // its callers also check that the recorded body holds the expected history. A failed check
    // here returns from this helper alone, but the test is still marked as failed.
    void expect_no_planted_data() {
        for (const auto& r : server.requests())
            for (const char* planted : PLANTED)
                QVERIFY2(r.body.find(planted) == std::string::npos, planted);
    }
    // Searches the whole list of statuses rather than the last one, so a status that was already
    // followed by another still counts. The list starts empty in each test, so an earlier test
    // cannot satisfy the wait.
    bool wait_for_status(const QString& text) {
        return test::spin_until([&] {
            for (const auto& [t, c] : ctx->statuses)
                if (t == text) return true;
            return false;
        });
    }

  private slots:
    void initTestCase() {
        server.start();
        // Comes after start(), since the providers are pointed at the server that is now running.
        // Without this line the agent's requests would not reach the fake.
        server.point_providers_here();
        // Replaces the pause between HTTP retries with nothing, so a test in which a request is
        // retried does not spend real time waiting.
        ai::http::set_retry_sleeper([](std::chrono::milliseconds) {});
        gui::apply_theme(*qApp);
    }

    void init() {
        server.clear_requests();
        // Takes out a listener that a test left behind by returning early at a failed check, so
        // that it cannot hold up the requests of the next test.
        server.set_request_listener({});
        ctx = std::make_unique<test::TabTestContext>(QStringLiteral("passport"));
        // The agent is real and gets its settings from this JSON, with gemini chosen for both
        // roles. It is put into the context before the tab is built and before any action asks for
        // it.
        ctx->agent_ptr = std::make_shared<LocalDataAgent>(
            LocalDataAgent::FromDocument{}, Json{{"ai_config",
                                                  {{"active_ocr_provider", "gemini"},
                                                   {"active_report_provider", "gemini"},
                                                   {"gemini", {{"key", "g-key"}}}}}});
        tab = std::make_unique<PassportTab>(*ctx);
        // A new responder starts with an empty `shown` list. Tests that read shown.back() or check
        // that nothing was shown depend on that.
        dialogs = std::make_unique<ui::ScriptedResponder>();
    }

    // The tab goes first because it was built on the context and may still refer to it. The
    // context is the last to go.
    void cleanup() {
        tab.reset();
        dialogs.reset();
        ctx.reset();
    }

    void registration_and_seam() {
        const auto reg = workspaces::passport_registration();
        QCOMPARE(reg.tab_id, QStringLiteral("passport"));
        QCOMPARE(reg.caption, QString::fromUtf8(" Ogólna historia choroby "));
        QCOMPARE(reg.routing_caption, QString::fromUtf8("➡ Historia Choroby"));
        QCOMPARE(reg.log_name, QStringLiteral("Historia"));
        // The trailing underscore is needed because Qt defines `slots` as a macro.
        const auto slots_ = tab->splitter_slots();
        QCOMPARE(slots_.size(), size_t(1));
        QCOMPARE(slots_[0].key, QStringLiteral("passport_sash_pos"));
        QCOMPARE(slots_[0].pane.data(), tab->passport_pane);
        // Reading a property that was not set gives an invalid QVariant, and toBool() turns that
        // into false, so the check also fails when the mark is missing altogether.
        QVERIFY(tab->passport_ocr_container->property("source_area").toBool());
        // OCR routing appends to the source box under a blank line.
        tab->passport_ocr_container->setPlainText("pierwszy");
        QVERIFY(tab->append_ocr_text("drugi"));
        QCOMPARE(tab->passport_ocr_container->toPlainText(), QStringLiteral("pierwszy\n\ndrugi"));
        QVERIFY(entry("bmi")->isReadOnly());
    }

    // The expected values follow from weight divided by the square of the height in metres: 80 /
    // 1.80² = 24.691, shown as 24.69, and 80 / 1.805² = 24.555 (24.5547 before rounding), shown as
    // 24.55. Input that gives no sensible result, such as a zero height, a negative weight or
    // letters, must leave the BMI empty.
    void bmi_as_the_user_types_data() {
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("bmi");
        QTest::newRow("cm and kg") << "180"
                                   << "80"
                                   << "24.69";
        QTest::newRow("decimal comma") << "180,5"
                                       << "80"
                                       << "24.55";
        QTest::newRow("zero height") << "0"
                                     << "80"
                                     << "";
        QTest::newRow("negative weight") << "180"
                                         << "-80"
                                         << "";
        QTest::newRow("not a number") << "abc"
                                      << "80"
                                      << "";
    }
    void bmi_as_the_user_types() {
        QFETCH(QString, height);
        QFETCH(QString, weight);
        QFETCH(QString, bmi);
        // keyClicks sends one key at a time, so the tab also sees the half-typed heights "1" and
        // "18". The check looks at the value once both fields are complete, which shows that the
        // intermediate ones leave nothing behind.
        QTest::keyClicks(entry("wzrost"), height);
        QTest::keyClicks(entry("waga"), weight);
        QCOMPARE(entry("bmi")->text(), bmi);
        QVERIFY(entry("bmi")->isReadOnly());
        // Typing into the read-only BMI entry changes nothing.
        QTest::keyClicks(entry("bmi"), "99");
        QCOMPARE(entry("bmi")->text(), bmi);
    }

    void applying_an_answer() {
        tab->passport_fields.at("uczulenia")->set_text("Penicylina");
        // Covers the forms in which a model may give values: units in either case ("180 cm", "80
        // KG"), a bare JSON number (130), an empty string and a key the card does not know. The
        // units must be dropped, since the entries hold plain numbers from which the BMI is worked
        // out.
        tab->_apply_passport_data(Json{{"wzrost", "180 cm"},
                                       {"waga", "80 KG"},
                                       {"przewlekle", "I10"},
                                       {"sbp", 130},
                                       {"uczulenia", ""},
                                       {"nieznany", "x"}});
        QCOMPARE(entry("wzrost")->text(), QStringLiteral("180"));
        QCOMPARE(entry("waga")->text(), QStringLiteral("80"));
        QCOMPARE(entry("bmi")->text(), QStringLiteral("24.69"));
        QCOMPARE(entry("sbp")->text(), QStringLiteral("130"));
        QCOMPARE(field("przewlekłe"), QStringLiteral("I10"));
        QCOMPARE(field("uczulenia"), QStringLiteral("Penicylina"));  // empty value keeps it
        // The four are wzrost, waga, przewlekle and sbp. The empty "uczulenia" and the unknown
        // "nieznany" are not counted, and neither is the BMI, which the tab worked out itself.
        QVERIFY(ctx->logged(QString::fromUtf8("✅ Formularz historii wypełniony (4 danych)."),
                            "SUKCES"));
        QVERIFY(entry("bmi")->isReadOnly());

        // Only "inne": the other sections stay as they were.
        tab->_apply_passport_data(
            Json{{"inne", QString::fromUtf8("Błąd formatu danych od AI.").toStdString()}});
        QCOMPARE(field("INNE"), QString::fromUtf8("Błąd formatu danych od AI."));
        QCOMPARE(field("przewlekłe"), QStringLiteral("I10"));
        // The second answer had no measurements, so the BMI from the first one must stay instead
        // of being cleared.
        QCOMPARE(entry("bmi")->text(), QStringLiteral("24.69"));
    }

    // The text ends with a newline and must come back unchanged, with nothing trimmed or cut. The
    // box may still grow to at most 15 lines in height, so a very long section does not push the
    // rest of the card away.
    void a_thousand_entries_fill_the_card() {
        QString history;
        for (int i = 0; i < 1000; ++i) history += QStringLiteral("Wpis %1\n").arg(i);
        tab->_apply_passport_data(Json{{"przebyte", history.toStdString()}});
        QCOMPARE(field("przebyte"), history);
        QVERIFY(tab->passport_fields.at("przebyte")->height_lines() <= 15);
    }

    void records_line_fills_bmi() {
        entry("wzrost")->setText("180");
        entry("waga")->setText("80");
        tab->passport_fields.at("przewlekłe")
            ->set_text(QString::fromUtf8("I10 Nadciśnienie tętnicze\nE11 Cukrzyca typu 2"));
        tab->passport_fields.at("wyniki")->set_text("HbA1c: 7,2%");
        // The waist is filled in here but missing from the expected line below, which shows that
        // this export leaves the measurement out.
        entry("obwod_pasa")->setText("95");
        tab->copy_passport_somed();
        QCOMPARE(ctx->clipboard_texts.size(), size_t(1));
        // In this line "|" parts the fields and ":" parts a name from its value, so neither a
        // newline nor a colon inside a value may survive: the two diagnoses are joined with "; "
        // and "HbA1c: 7,2%" becomes "HbA1c - 7,2%".
        QCOMPARE(ctx->clipboard_texts[0],
                 QString::fromUtf8("przewlekłe:I10 Nadciśnienie tętnicze; E11 Cukrzyca typu 2|"
                                   "wyniki:HbA1c - 7,2%|wzrost:180|waga:80|bmi:24.69"));
        QCOMPARE(entry("bmi")->text(), QStringLiteral("24.69"));
        QVERIFY(ctx->logged(QString::fromUtf8("Skopiowano ciąg SOMED (z autouzupełnianiem BMI)."),
                            "INFO"));
    }

    void empty_card_copies_nothing() {
        tab->copy_passport_somed();
        tab->copy_passport_text();
        QVERIFY(ctx->clipboard_texts.empty());
        // Both exports were called on the empty card, so two entries are expected. One loop checks
        // them, because the two must give the same warning.
        const auto shown = dialogs->shown;
        QCOMPARE(shown.size(), size_t(2));
        for (const auto& r : shown) {
            QCOMPARE(r.kind, ui::DialogKind::Warn);
            QCOMPARE(r.title, QStringLiteral("Pusto"));
            QCOMPARE(r.text, QString::fromUtf8("Brak danych do skopiowania."));
        }
    }

    // In the second row the note starts with a newline: the blank line before a section stays even
    // when no measurements come before it. In the first row that same newline parts the
    // measurements from the section.
    void readable_note_data() {
        QTest::addColumn<bool>("with_measurements");
        QTest::addColumn<QString>("note");
        QTest::newRow("measurements and a section")
            << true
            << QStringLiteral("--- POMIARY ---\nwzrost: 180, waga: 80\n\nUCZULENIA:\nPenicylina");
        QTest::newRow("sections only") << false << QStringLiteral("\nUCZULENIA:\nPenicylina");
    }
    void readable_note() {
        QFETCH(bool, with_measurements);
        QFETCH(QString, note);
        if (with_measurements) {
            // The spaces around the height and around the allergy text must be gone in the note.
            // The expected text holds height and weight but no BMI, since this export does not add
            // it.
            entry("wzrost")->setText(" 180 ");
            entry("waga")->setText("80");
        }
        tab->passport_fields.at("uczulenia")->set_text("  Penicylina\n");
        tab->copy_passport_text();
        QCOMPARE(ctx->clipboard_texts.size(), size_t(1));
        QCOMPARE(ctx->clipboard_texts[0], note);
    }

    // The ways of clearing differ in what they keep. Saying yes to the form question empties
    // sections and measurements but keeps the source text. Clearing the tab empties sections and
    // source but keeps the measurements. A new patient empties all three.
    void clearing_data() {
        QTest::addColumn<int>("how");  // 0 form "Nie", 1 form "Tak", 2 tab, 3 new patient
        QTest::addColumn<bool>("sections_empty");
        QTest::addColumn<bool>("measurements_empty");
        QTest::addColumn<bool>("source_empty");
        QTest::newRow("form, no") << 0 << false << false << false;
        QTest::newRow("form, yes") << 1 << true << true << false;
        QTest::newRow("clear tab") << 2 << true << false << true;
        QTest::newRow("new patient") << 3 << true << true << true;
    }
    void clearing() {
        QFETCH(int, how);
        QFETCH(bool, sections_empty);
        QFETCH(bool, measurements_empty);
        QFETCH(bool, source_empty);
        tab->passport_ocr_container->setPlainText("źródło");
        tab->_apply_passport_data(Json{{"inne", "coś"}, {"wzrost", "180"}, {"waga", "80"}});
        // Makes sure the BMI is filled before the clearing, since an entry that was empty from the
        // start would pass the check for emptiness without proving anything.
        QCOMPARE(entry("bmi")->text(), QStringLiteral("24.69"));
        if (how <= 1) {
            // The answer has to be set before clear_passport_form() is called, because the
            // question is asked and answered inside that call.
            if (how == 1)
                dialogs->yes();
            else
                dialogs->no();
            tab->clear_passport_form();
            const auto asked = dialogs->shown.back();
            QCOMPARE(asked.title, QStringLiteral("Potwierdzenie"));
            QCOMPARE(asked.text, QString::fromUtf8("Czy na pewno wyczyścić formularz historii?"));
            QCOMPARE(asked.default_answer, ui::DefaultAnswer::No);
        } else if (how == 2) {
            // The question is only compared as data here. clear_tab() is then called directly and
            // clears without asking, so asking first is left to the caller.
            QCOMPARE(tab->clear_question().title, QString::fromUtf8("Czyść Historię"));
            QCOMPARE(tab->clear_question().text,
                     QString::fromUtf8("Wyczyścić formularz historii?"));
            tab->clear_tab();
        } else {
            QCOMPARE(tab->reset_failure_text(), QString::fromUtf8("Błąd resetu Historii: "));
            tab->clear_for_new_patient();
        }
        // The comparison works both ways: where a row says false, the text must still be there, so
        // clearing too much fails as well as clearing too little.
        QCOMPARE(field("INNE").isEmpty(), sections_empty);
        QCOMPARE(entry("wzrost")->text().isEmpty(), measurements_empty);
        QCOMPARE(entry("bmi")->text().isEmpty(), measurements_empty);
        QCOMPARE(tab->passport_ocr_container->toPlainText().isEmpty(), source_empty);
        QVERIFY(entry("bmi")->isReadOnly());
    }

    // A panel with nothing but white space leaves the typed text alone and warns. A panel with
    // text replaces the box, trimmed at both ends, unlike append_ocr_text(), which adds below what
    // is there.
    void pull_from_ocr() {
        tab->passport_ocr_container->setPlainText("wpisane");
        ctx->ocr_panel = "  \n ";
        tab->passport_pull_ocr_stub();
        QCOMPARE(tab->passport_ocr_container->toPlainText(), QStringLiteral("wpisane"));
        QCOMPARE(dialogs->shown.back().title, QStringLiteral("Pusto"));
        QCOMPARE(dialogs->shown.back().text,
                 QString::fromUtf8("Brak danych w głównym oknie OCR (Lewy Panel)."));
        ctx->ocr_panel = "\n=== OCR ===\ntekst z panelu\n";
        tab->passport_pull_ocr_stub();
        QCOMPARE(tab->passport_ocr_container->toPlainText(),
                 QStringLiteral("=== OCR ===\ntekst z panelu"));
        QVERIFY(ctx->logged("Pobrano dane z OCR (Historia).", "INFO"));
    }

    void history_editor_saves_back() {
        tab->passport_ocr_container->setPlainText("źródło");
        tab->_apply_passport_data(Json{{"przewlekle", "I10"}, {"wzrost", "180"}, {"waga", "80"}});
        tab->open_full_history_editor();
        auto* editor = tab->history_editor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QString::fromUtf8("Pełna Edycja Historii Choroby"));
        QCOMPARE(editor->source_text->toPlainText(), QString::fromUtf8("źródło"));
        QCOMPARE(editor->fields.at("przewlekłe")->text(), QStringLiteral("I10"));
        QCOMPARE(editor->measurement_fields.at("bmi")->text(), QStringLiteral("24.69"));
        // The BMI can be edited in this window although it is read-only on the card, so the user
        // can enter a value that does not follow from height and weight.
        QVERIFY(!editor->measurement_fields.at("bmi")->isReadOnly());
        editor->source_text->setPlainText("zmienione źródło");
        editor->fields.at("przewlekłe")->set_text("  I10\nE11  ");
        editor->measurement_fields.at("bmi")->setText(" 30.1 ");
        editor->measurement_fields.at("waga")->setText("");
        // The pointer turns null when the dialog is deleted. That may happen only once the event
        // loop runs, hence the wait for it at the end instead of a check right after save_all().
        QPointer<QDialog> guard(editor);
        editor->save_all();
        // Sections are saved exactly as typed, outer spaces included, while measurements are
        // trimmed: " 30.1 " arrives as "30.1". The typed BMI is kept even though the weight was
        // emptied, so saving must not work it out again. The changed source text is not carried
        // back to the tab.
        QCOMPARE(field("przewlekłe"), QStringLiteral("  I10\nE11  "));
        QCOMPARE(entry("bmi")->text(), QStringLiteral("30.1"));
        QCOMPARE(entry("waga")->text(), QString());
        QVERIFY(entry("bmi")->isReadOnly());
        QCOMPARE(tab->passport_ocr_container->toPlainText(), QString::fromUtf8("źródło"));
        QVERIFY(
            ctx->logged(QString::fromUtf8("Zaktualizowano historię choroby z edytora."), "INFO"));
        QVERIFY(test::spin_until([&] { return guard.isNull(); }));
    }

    // The editor works on its own copy of the fields: what was typed there must not reach the card
    // unless it is saved.
    void history_editor_cancel_keeps_the_card() {
        tab->passport_fields.at("INNE")->set_text("bez zmian");
        tab->open_full_history_editor();
        auto* editor = tab->history_editor();
        editor->fields.at("INNE")->set_text("zmiana");
        QTest::mouseClick(button(editor, "Anuluj"), Qt::LeftButton);
        QCOMPARE(field("INNE"), QStringLiteral("bez zmian"));
    }

    void printout_of_the_card() {
        ctx->patient_fields = {"Jan", "Kowalski", "70", "44051401359"};
        ctx->clinic_data = {"Poradnia <Zdrowie> & Syn", "ul. Długa 1", "22 123 45 67", ""};
        ctx->doctor = {"lek.", "Anna", "Nowak", "1234567"};
        tab->passport_fields.at("uczulenia")->set_text("a < b");
        tab->generate_passport_html_stub();
        QCOMPARE(ctx->printed.size(), size_t(1));
        const QString page = QString::fromStdString(ctx->printed[0].page);
        // The page must show the patient's data, since it is printed locally, but with the HTML
        // characters in the clinic's name and in the section escaped. The "- / -" appears because
        // no measurement was filled in.
        QVERIFY(page.contains("Pacjent: Jan Kowalski"));
        QVERIFY(page.contains("44051401359"));
        QVERIFY(page.contains("Poradnia &lt;Zdrowie&gt; &amp; Syn"));
        QVERIFY(page.contains("a &lt; b"));
        QVERIFY(page.contains("- / -"));
        QVERIFY(page.contains("NPWZ: 1234567"));
        QVERIFY(ctx->logged("Wygenerowano wydruk Paszportu Medycznego.", "INFO"));

        // From here on printing reports a failure with a message. The tab must pass that message
        // on both in an error box and in the log.
        ctx->print_answer = {false, {}, QStringLiteral("Nie można zapisać pliku.")};
        tab->generate_passport_html_stub();
        QCOMPARE(dialogs->shown.back().kind, ui::DialogKind::Error);
        QCOMPARE(dialogs->shown.back().title, QStringLiteral("Błąd Generowania HTML"));
        QVERIFY(ctx->logged(QString::fromUtf8("Błąd HTML: Nie można zapisać pliku."),
                            QString::fromUtf8("BŁĄD")));
    }

    // ---- model actions end to end

    void synthesis_end_to_end() {
        // The JSON is wrapped in a sentence and a code fence, so the tab has to find it inside the
        // answer. The comma between the two diagnoses must become a line break on the card, and
        // the units of the measurements must go.
        answer_with(
            "Oto dane:\n```json\n{\"przewlekle\": \"I10 Nadciśnienie, E11 Cukrzyca\", "
            "\"wzrost\": \"180 cm\", \"waga\": \"80 kg\", \"sbp\": \"130 mmHg\"}\n```");
        tab->passport_ocr_container->setPlainText(SOURCE);
        // Puts a planted surname on the card itself, so the privacy check covers what the user
        // typed there as well as the source text.
        tab->passport_fields.at("uczulenia")->set_text("Kowalski: penicylina");
        QTest::mouseClick(button(tab.get(), QString::fromUtf8("🚀 GENERUJ FORMULARZ (AI)")),
                          Qt::LeftButton);
        // Read right after the click, without waiting: the status must be set before the work goes
        // to the background.
        QCOMPARE(ctx->statuses.front().first,
                 QString::fromUtf8("Analiza historii choroby (AI)..."));
        QVERIFY(wait_for_status(QString::fromUtf8("Dane rozpoznane.")));
        QCOMPARE(field("przewlekłe"), QString::fromUtf8("I10 Nadciśnienie\nE11 Cukrzyca"));
        QCOMPARE(entry("bmi")->text(), QStringLiteral("24.69"));
        QCOMPARE(entry("sbp")->text(), QStringLiteral("130"));
        QVERIFY(
            ctx->logged(QString::fromUtf8("Zaktualizowano formularz historii choroby."), "SUKCES"));
        const auto requests = server.requests();
        // Exactly one request, so the reading is neither repeated nor split into several calls.
        QCOMPARE(requests.size(), size_t(1));
        QVERIFY(requests[0].body.find("Nadciśnienie tętnicze od 2010") != std::string::npos);
        QVERIFY(requests[0].body.find("wyekstrahowanie kluczowych danych") != std::string::npos);
        expect_no_planted_data();
    }

    // A box of three characters counts as empty and the panel is used instead, while seven
    // characters are enough. The seven-character sample contains a letter that takes two bytes in
    // UTF-8. When the panel is too short as well, a warning is shown and nothing is sent.
    void synthesis_source_choice_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("sent");  // empty: no request, the warning instead
        QTest::newRow("short box uses the panel")
            << "abc" << QString(200, 'x') << QString(200, 'x');
        QTest::newRow("box of seven is used") << "bóldwa7"
                                              << "panel ocr"
                                              << "bóldwa7";
        QTest::newRow("both too short") << "abc"
                                        << " ab "
                                        << "";
    }
    void synthesis_source_choice() {
        QFETCH(QString, box);
        QFETCH(QString, panel);
        QFETCH(QString, sent);
        answer_with("{\"inne\": \"ok\"}");
        tab->passport_ocr_container->setPlainText(box);
        ctx->ocr_panel = panel;
        tab->run_passport_synthesis();
        if (sent.isEmpty()) {
            QCOMPARE(dialogs->shown.back().title, QStringLiteral("Brak Danych"));
            QCOMPARE(dialogs->shown.back().text,
                     QString::fromUtf8("Kontener OCR jest pusty. Wklej tekst lub wykonaj "
                                       "skanowanie."));
            QCOMPARE(server.request_count(), size_t(0));
            return;
        }
        QVERIFY(wait_for_status(QString::fromUtf8("Dane rozpoznane.")));
        QVERIFY(server.requests()[0].body.find(sent.toStdString()) != std::string::npos);
    }

    // When the key check says no, neither action may add a message or a status of its own, even
    // though there is enough text to work on.
    void refused_key_stops_silently() {
        ctx->gate_open = false;
        tab->passport_ocr_container->setPlainText(SOURCE);
        tab->run_passport_synthesis();
        tab->run_certificate_generation();
        QVERIFY(dialogs->shown.empty());
        QVERIFY(ctx->statuses.empty());
    }

    // A failed reading is said in red and in the log; it replaces nothing the user typed.
    void answer_that_is_not_json_is_said_as_an_error() {
        // About two million letters with no JSON in them: the answer must be refused as a whole,
        // and its size must not stop the error from being reported. Both sections are filled
        // first, so that any overwriting shows.
        answer_with(std::string(2 * 1024 * 1024, 'a'));
        tab->passport_ocr_container->setPlainText(SOURCE);
        tab->passport_fields.at("przewlekłe")->set_text("wpisane przez lekarza");
        tab->passport_fields.at("INNE")->set_text("uwagi lekarza");
        tab->run_passport_synthesis();
        QVERIFY(wait_for_status(QString::fromUtf8("Błąd analizy AI.")));
        QCOMPARE(ctx->statuses.back().second, QString("red"));
        QCOMPARE(field("INNE"), QString::fromUtf8("uwagi lekarza"));
        QCOMPARE(field("przewlekłe"), QString::fromUtf8("wpisane przez lekarza"));
        QVERIFY(logged_containing("Błąd formatu danych od AI.", "BŁĄD"));
    }

    void provider_error_is_said_as_an_error() {
        server.set_script(
            {{"responses",
              {{{"match", {{"kind", "generate"}}}, {"status", 400}, {"error", "zły wniosek"}}}}});
        tab->passport_ocr_container->setPlainText(SOURCE);
        tab->passport_fields.at("INNE")->set_text("uwagi lekarza");
        tab->run_passport_synthesis();
        QVERIFY(wait_for_status(QString::fromUtf8("Błąd analizy AI.")));
        QCOMPARE(field("INNE"), QString::fromUtf8("uwagi lekarza"));
        // Checked by its opening words, because the rest depends on the error that came back.
        QVERIFY(logged_containing("Błąd przetwarzania: ", "BŁĄD"));
    }

    void stop_button_discards_a_late_answer() {
        test::Gate gate;
        std::atomic<bool> arrived{false};
        // Holds the first request at the gate. exchange() returns true from the second request on,
        // so the later certificate run is let through at once.
        server.set_request_listener([&](const testing::RecordedRequest&) {
            if (arrived.exchange(true)) return;
            gate.wait();
        });
        answer_with("{\"inne\": \"spóźniona odpowiedź\"}");
        tab->passport_fields.at("INNE")->set_text("moje");
        tab->passport_ocr_container->setPlainText(SOURCE);
        tab->run_passport_synthesis();
        // Stopping makes sense for this test only after the request has reached the server,
        // because only then is there an answer that can come late.
        QVERIFY(test::spin_until([&] { return arrived.load(); }));
        QVERIFY(ctx->runner_for_tests().cancel_background_task());
        gate.open();
        // A second run answered after the first shows the late one had its turn and was dropped.
        tab->run_certificate_generation();
        QVERIFY(wait_for_status(QString::fromUtf8("Epikryza gotowa.")));
        QCOMPARE(field("INNE"), QStringLiteral("moje"));
        for (const auto& [t, c] : ctx->statuses)
            QVERIFY(t != QString::fromUtf8("Dane rozpoznane."));
        // The listener refers to the local gate and flag, so it is taken out before they go out of
        // scope.
        server.set_request_listener({});
    }

    void certificate_end_to_end() {
        answer_with("  Pacjent z nadciśnieniem tętniczym, wyrównany.  ");
        // The same seven characters would be enough for the synthesis, which has a lower limit
        // than this action.
        tab->passport_ocr_container->setPlainText("krótki7");  // under 10: the panel is used
        ctx->ocr_panel = SOURCE;
        QTest::mouseClick(button(tab.get(), QString::fromUtf8("📝 EDYCJA ZAŚWIADCZENIA")),
                          Qt::LeftButton);
        QVERIFY(wait_for_status(QString::fromUtf8("Epikryza gotowa.")));
        QVERIFY(ctx->logged(QString::fromUtf8("Wygenerowano treść zaświadczenia."), "SUKCES"));
        auto* popup = tab->epicrisis_popup();
        QVERIFY(popup);
        QCOMPARE(popup->windowTitle(), QString::fromUtf8("Epikryza do Zaświadczenia (AI)"));
        QCOMPARE(popup->text_area->toPlainText(),
                 QString::fromUtf8("Pacjent z nadciśnieniem tętniczym, wyrównany."));
        QVERIFY(server.requests()[0].body.find("Nadciśnienie tętnicze od 2010") !=
                std::string::npos);
        expect_no_planted_data();

        // The user may correct the text before copying, so the clipboard must receive the edited
        // version and not the model's answer.
        popup->text_area->setPlainText("poprawione");
        popup->copy_and_close();
        QCOMPARE(ctx->clipboard_texts.back(), QStringLiteral("poprawione"));
        QCOMPARE(dialogs->shown.back().title, QStringLiteral("Sukces"));
        QCOMPARE(dialogs->shown.back().text, QString::fromUtf8("Treść skopiowana do schowka."));
    }

    // The filled tab at the window's size: the card's control panel and the two large buttons
    // stay on screen. With KELVORA_SCREENSHOT_DIR set the tab is saved there for review.
    void filled_tab_fits_and_is_captured() {
        ctx->main_window.resize(1000, 760);
        auto* layout = new QVBoxLayout(&ctx->main_window);
        tab->setParent(&ctx->main_window);
        layout->addWidget(tab.get());
        tab->passport_ocr_container->setPlainText(SOURCE + "\n\n" + SOURCE);
        tab->_apply_passport_data(
            Json{{"przewlekle", "I10 Nadciśnienie tętnicze\nE11 Cukrzyca typu 2"},
                 {"leki_stale", "Bisoprolol 5 mg 1x1\nMetformina 1000 mg 2x1"},
                 {"uczulenia", "Penicylina"},
                 {"wyniki", "HbA1c: 7,2% (03.2025)"},
                 {"wzrost", "180"},
                 {"waga", "80"},
                 {"sbp", "130"},
                 {"dbp", "80"}});
        ctx->main_window.show();
        // Positions and visibility are settled only once the window is on screen, so the checks of
        // the buttons wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&ctx->main_window));
        for (const char* caption : {"🗑️ CZYŚĆ", "📄 HTML", "✨ GENERUJ ZAŚWIADCZENIE",
                                    "✏️ EDYCJA HISTORII (Split Screen)"}) {
            auto* b = button(tab.get(), QString::fromUtf8(caption));
            // Turns the button's place into the tab's coordinates. The whole rectangle must lie
            // inside the tab, because isVisible() stays true for a button that is laid out beyond
            // the edge.
            const QRect on_tab(b->mapTo(tab.get(), QPoint(0, 0)), b->size());
            QVERIFY2(tab->rect().contains(on_tab), caption);
            QVERIFY2(b->isVisible(), caption);
        }
        if (const QByteArray dir = qgetenv("KELVORA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QVERIFY(
                ctx->main_window.grab().save(QString::fromLocal8Bit(dir) + "/passport_tab.png"));
            tab->open_full_history_editor();
            tab->history_editor()->resize(1100, 900);
            QVERIFY(QTest::qWaitForWindowExposed(tab->history_editor()));
            QVERIFY(tab->history_editor()->grab().save(QString::fromLocal8Bit(dir) +
                                                       "/passport_editor.png"));
            tab->history_editor()->close();
        }
        // Takes the tab out of the window again, so that the unique_ptr is its one owner by the
        // time cleanup() runs.
        tab->setParent(nullptr);
        ctx->main_window.hide();
    }

    // The checks run right after the call, since the warning must come before any background work
    // is started. Its title and text differ from those of the synthesis.
    void certificate_without_text_warns() {
        tab->passport_ocr_container->setPlainText("abc");
        ctx->ocr_panel = "ab";
        tab->run_certificate_generation();
        QCOMPARE(dialogs->shown.back().title, QStringLiteral("Pusto"));
        QCOMPARE(dialogs->shown.back().text,
                 QString::fromUtf8("Brak danych OCR do analizy (wklej tekst lub zrób zrzut)."));
        QCOMPARE(server.request_count(), size_t(0));
    }
};

QTEST_MAIN(PassportTabTests)
#include "passport_tab_tests.moc"
