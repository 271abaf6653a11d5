// Personal data on the wire, over the whole program: the real main window with every tab, the
// real agent pointed at the loopback fake provider. Names, PESEL numbers (plain and grouped after
// the word PESEL), mobile and landline numbers, e-mail and street addresses, names outside the
// list and the patient of the "Pacjent" box in their inflected forms are planted in the patient
// header, the gallery, the IPZ panel and interview, every tab's text boxes (the education topic
// and plan, the physiotherapy procedures too) and the record the OCR answer brings back; then
// each model action runs, and every request the provider receives, as sent and with its JSON
// escapes decoded, is searched for them. A marker beside each planted text shows that the text
// itself was sent, so an input left out cannot pass for one scrubbed.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/header_panel.h"
#include "app/left_pane.h"
#include "app/main_window.h"
#include "app/patient_session.h"
#include "capture/gallery_model.h"
#include "fake_provider.h"
#include "gui/scheduler.h"
#include "gui/scripted_responder.h"
#include "gui/theme.h"
#include "platform/dummy_clipboard.h"
#include "platform/dummy_secret_protector.h"
#include "platform/dummy_shell.h"
#include "platform/shell.h"
#include "real_window.h"
#include "test_sync.h"
#include "test_window.h"
#include "workspaces/diagnoses/diagnoses_tab.h"
#include "workspaces/education/education_tab.h"
#include "workspaces/ipz/ipz_tab.h"
#include "workspaces/passport/passport_tab.h"
#include "workspaces/physio/physio_tab.h"
#include "workspaces/visit/quick_ocr_tab.h"

using namespace kelvora;
using capture::GalleryItem;

namespace {

// One paragraph of a patient document in every form the scrubber covers: a name after a title
// word, surname before name, an inflected name after another word, PESEL plain and grouped after
// its label, phone numbers with and without separators and the country code, landlines, an
// e-mail address, a street address with its postal code, initials, a diminutive, names outside
// the list by their context and the patient of the box in the forms of a Polish sentence.
QString planted(const char* marker) {
    return QString::fromUtf8(marker) +
           QStringLiteral(
               ": pacjent Jan Kowalski, PESEL 440514 01458; z córką Anną Kowalską.\n"
               "Kowalski, Jan; Piotr Nowak; PESEL: 440514-01458; pesel 440 514 014 58; "
               "nr 44051401458.\n"
               "tel. 601 234 567, kom. 501-222-333, 602345678, +48 603 111 222.\n"
               "Rejestracja (22) 123 45 67, dom +48 81 537 44 00; e-mail jan.kowalski@wp.pl.\n"
               "Adres: ul. Lipowa 12/4, 00-950 Warszawa. Konsultował J. Kowalski, wypis "
               "Kowalski J.\n"
               "Z wywiadu od córka Bogumiła Kamińska; dzwonił Zbyszek Nowak; podpisała "
               "Genowefa Kowalczyk.\n"
               "Stan pani Bożeny stabilny; Wiśniewskiej zalecono kontrolę; Bożena Wiśniewska.\n"
               "Nadciśnienie tętnicze od 2015 r., RR 150/90 mmHg.");
}

// Never to be seen on the wire.
const char* const IDENTIFIERS[] = {
    "Kowalski",       "Jan Kowalski", "Nowak",       "Anną",         "Kowalską",
    "Anną Kowalską",  "Wiśniewsk",    "44051401458", "440514 01458", "440514-01458",
    "440 514 014 58", "601 234 567",  "501-222-333", "602345678",    "+48 603 111 222",
    "123 45 67",      "537 44 00",    "kowalski@",   "jan.kowalski", "wp.pl",
    "Lipowa",         "00-950",       "Bogumiła",    "Kamińska",     "Zbyszek",
    "Genowefa",       "Kowalczyk",    "Bożen",
};
// The same numbers with their separators taken out, looked for in the text with blanks and
// hyphens removed: a number split differently on its way out is still the number.
const char* const DIGIT_RUNS[] = {"44051401458", "601234567", "501222333",
                                  "603111222",   "221234567", "815374400"};

// The patient of the header: the scrubber takes their name wherever it stands.
const char* const HEADER_NAME = "Bożena";
const char* const HEADER_SURNAME = "Wiśniewska";

// What the model "read" from the documents: the transcription and a record, both naming the
// patient; the OCR run scrubs them before anything else sees them.
std::string ocr_answer() {
    const Json record = {
        {"wiek", 58},
        {"plec", "Mężczyzna"},
        {"sbp", 150},
        {"uwagi", planted("ZNAK_REKORD").toStdString()},
        {"imie", "Jan"},
        {"nazwisko", "Kowalski"},
        {"pesel", "44051401458"},
        {"telefon", "601 234 567"},
        {"rozpoznania_icd10", "I10 pacjent Jan Kowalski"},
    };
    return planted("ZNAK_TRANSKRYPCJA").toStdString() + "\n---JSON_DATA_START---\n" + record.dump();
}

// Every string of a JSON body (keys too), escapes decoded.
void collect_strings(const testing::Json& value, std::string& out) {
    if (value.is_string()) {
        out += value.get<std::string>();
        out += '\n';
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            out += key;
            out += '\n';
            collect_strings(member, out);
        }
    } else if (value.is_array()) {
        for (const auto& element : value) collect_strings(element, out);
    }
}

std::string without_separators(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '\n' && c != '\r' && c != '\t') out += c;
    return out;
}

std::string around(const std::string& text, std::size_t at) {
    const std::size_t from = at < 80 ? 0 : at - 80;
    return text.substr(from, 200);
}

struct Window : test::RealWindow {
    template <class Tab>
    Tab* tab(const char* id) const {
        return tab_as<Tab>(QString::fromLatin1(id));
    }
    workspaces::IpzTab* ipz() const { return tab<workspaces::IpzTab>("ipz"); }
    workspaces::PassportTab* passport() const { return tab<workspaces::PassportTab>("passport"); }
    workspaces::QuickOcrTab* visit() const { return tab<workspaces::QuickOcrTab>("ocr"); }
    workspaces::DiagnosesTab* diagnoses() const {
        return tab<workspaces::DiagnosesTab>("diagnoses");
    }
    workspaces::EducationTab* education() const {
        return tab<workspaces::EducationTab>("education");
    }
    workspaces::PhysioTab* physio() const { return tab<workspaces::PhysioTab>("physio"); }
    // Every box a user or a capture fills before the OCR run.
    void plant_before_ocr() {
        const auto& patient = w->header()->patient_fields();
        patient.at("name")->setText(QString::fromUtf8(HEADER_NAME));
        patient.at("surname")->setText(QString::fromUtf8(HEADER_SURNAME));
        patient.at("age")->setText(QStringLiteral("58"));
        patient.at("pesel")->setText(QStringLiteral("44051401458"));

        // Edited or added by hand, so the gallery holds them as typed.
        w->session().gallery().add(GalleryItem(planted("ZNAK_GALERIA")));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        w->session().gallery().add(GalleryItem(image));
        ipz()->kbz_text_area()->setPlainText(planted("ZNAK_WYWIAD"));

        passport()->passport_ocr_container->setPlainText(planted("ZNAK_PASZPORT"));
        visit()->quick_ocr_result_text->setPlainText(planted("ZNAK_WIZYTA_OCR"));
        visit()->visit_context_text->setPlainText(planted("ZNAK_WIZYTA_KONTEKST"));
        diagnoses()->diagnoses_source_text->setPlainText(planted("ZNAK_DIAGNOZY"));
        education()->education_ocr_container->setPlainText(planted("ZNAK_EDU_SKAN"));
        education()->education_manual_context_text->setPlainText(planted("ZNAK_EDU_NOTATKI"));
        physio()->physio_source_text->setPlainText(planted("ZNAK_FIZJO_ZRODLO"));
        physio()->physio_context_text->setPlainText(planted("ZNAK_FIZJO_UWAGI"));
        physio()->physio_proc_listbox->addItem(
            QStringLiteral("ZNAK_ZABIEG Kinesiotaping (dzwonić: Jan Kowalski 601 234 567)"));
    }

    // The verification panel as the user corrects it after the OCR run filled it.
    void plant_after_ocr() {
        ipz()
            ->verify_field("rozpoznania_icd10")
            ->setText(QStringLiteral("I10 ZNAK_ICD: pacjent Jan Kowalski 44051401458"));
        ipz()->inne_text_area()->setPlainText(planted("ZNAK_UWAGI"));
    }

    bool run_ocr() {
        w->update_status("", "black");
        w->left_pane()->ocr_selected_button->click();
        return test::spin_until([&] {
            return status() == "OCR zakończony pomyślnie." || status().startsWith("Błąd") ||
                   !w->runner().is_running();
        });
    }
};

struct Action {
    const char* name;
    std::function<void(Window&)> run;
    std::vector<const char*> markers;  // planted texts that must reach the request
    // Done besides the runner being idle (for an action that does not use the runner).
    std::function<bool(Window&)> done = [](Window&) { return true; };
};

}  // namespace

class PrivacyWireTests : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeProvider> server;

    std::size_t generate_count() const {
        std::size_t n = 0;
        for (const auto& r : server->requests())
            if (r.kind == "generate") ++n;
        return n;
    }

    // Every recorded request, raw and decoded: no identifier; every marker in some request.
    void check_wire(const char* action, const std::vector<const char*>& markers) {
        const auto requests = server->requests();
        std::string all_decoded;
        for (const auto& r : requests) {
            std::string decoded;
            const testing::Json body = r.json();
            if (body.is_null())
                decoded = r.body;
            else
                collect_strings(body, decoded);
            decoded += r.path + '\n';
            for (const auto& [name, value] : r.query) decoded += name + '=' + value + '\n';
            const std::string squeezed = without_separators(decoded);
            for (const std::string* text : {&r.body, static_cast<const std::string*>(&decoded)})
                for (const char* id : IDENTIFIERS)
                    if (const std::size_t at = text->find(id); at != std::string::npos)
                        QFAIL(qPrintable(QString("%1: \"%2\" on the wire: …%3…")
                                             .arg(action, QString::fromUtf8(id),
                                                  QString::fromStdString(around(*text, at)))));
            for (const char* digits : DIGIT_RUNS)
                if (const std::size_t at = squeezed.find(digits); at != std::string::npos)
                    QFAIL(qPrintable(
                        QString("%1: %2 on the wire: …%3…")
                            .arg(action, digits, QString::fromStdString(around(squeezed, at)))));
            all_decoded += decoded;
        }
        for (const char* marker : markers)
            if (all_decoded.find(marker) == std::string::npos)
                QFAIL(qPrintable(QString("%1: %2 was not sent at all").arg(action, marker)));
    }

  private slots:
    void initTestCase() {
        gui::apply_theme(*static_cast<QApplication*>(QCoreApplication::instance()));
        server = std::make_unique<testing::FakeProvider>();
        server->start();
        setenv("KELVORA_GEMINI_BASE_URL", server->gemini_base_url().c_str(), 1);
        setenv("KELVORA_RETRY_BASE_MS", "1", 1);
        platform::set_shell(std::make_unique<platform::DummyShell>());
    }
    void cleanupTestCase() {
        server.reset();
        platform::set_shell(nullptr);
    }

    void no_planted_identifier_reaches_the_provider() {
        const std::vector<const char*> record_markers = {"ZNAK_REKORD", "ZNAK_ICD"};
        const auto with = [](std::vector<const char*> a, const std::vector<const char*>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        const std::vector<const char*> education_texts = {"ZNAK_EDU_SKAN", "ZNAK_EDU_NOTATKI"};
        const Action actions[] = {
            {"OCR run", [](Window&) {}, {"ZNAK_GALERIA", "ZNAK_WYWIAD"}},
            {"IPZ report", [](Window& w) { w.ipz()->run_report_step(); },
             with({"ZNAK_WYWIAD", "ZNAK_UWAGI"}, record_markers)},
            {"passport synthesis",
             [](Window& w) { w.passport()->run_passport_synthesis(); },
             {"ZNAK_PASZPORT"}},
            {"passport synthesis from the OCR panel",
             [](Window& w) {
                 w.passport()->passport_ocr_container->clear();
                 w.passport()->run_passport_synthesis();
             },
             {"ZNAK_TRANSKRYPCJA"}},
            {"passport certificate",
             [](Window& w) { w.passport()->run_certificate_generation(); },
             {"ZNAK_PASZPORT"}},
            {"passport certificate from the OCR panel",
             [](Window& w) {
                 w.passport()->passport_ocr_container->clear();
                 w.passport()->run_certificate_generation();
             },
             {"ZNAK_TRANSKRYPCJA"}},
            {"visit dual analysis",
             [](Window& w) { w.visit()->run_quick_ocr_dual(); },
             {"ZNAK_WIZYTA_OCR", "ZNAK_WIZYTA_KONTEKST"}},
            {"visit correction",
             [](Window& w) { w.visit()->run_quick_correction(); },
             {"ZNAK_WIZYTA_OCR"},
             [](Window& w) {
                 return w.visit()->visit_note_text->toPlainText() != "Korekta w toku...";
             }},
            {"diagnoses extraction",
             [](Window& w) { w.diagnoses()->run_diag_extraction(); },
             {"ZNAK_DIAGNOZY"}},
            {"diagnoses audit",
             [](Window& w) { w.diagnoses()->run_diag_audit(); },
             {"ZNAK_DIAGNOZY"}},
            // Without an age in the panel the audit takes the patient box's age text; a PESEL
            // typed there by mistake is still a PESEL.
            {"diagnoses audit with the age from the patient box",
             [](Window& w) {
                 w.ipz()->verify_field("wiek")->clear();
                 w->header()->patient_fields().at("age")->setText("44051401458");
                 w.diagnoses()->run_diag_audit();
             },
             {"ZNAK_DIAGNOZY"}},
            // The topic box goes out after INSTRUKCJA:, so it is scrubbed too.
            {"education materials for a typed topic",
             [](Window& w) {
                 w.education()->education_topic_combobox->setCurrentText(
                     "ZNAK_TEMAT Ulotka o diecie dla Jan Kowalski, PESEL 44051401458, tel. 601 "
                     "234 567, pani Bożeny Wiśniewskiej");
                 w.education()->run_education_materials();
             },
             with(with(education_texts, record_markers), {"ZNAK_TEMAT"})},
            {"education materials for the plan",
             [](Window& w) {
                 w.education()->education_topic_combobox->setCurrentText("");
                 w.education()->education_add_topic_from_list(
                     {"Dieta DASH", "ZNAK_PLAN dla Genowefa Kowalczyk, tel. (22) 123 45 67"});
                 w.education()->run_education_materials();
             },
             with(with(education_texts, record_markers), {"ZNAK_PLAN"})},
            {"education materials from the texts alone",
             [](Window& w) {
                 w.education()->education_topic_combobox->setCurrentText("");
                 w.education()->run_education_materials();
             },
             with(education_texts, record_markers)},
            // The plan's topics go out in the schedule prompt's "Tematy edukacji:".
            {"education schedule",
             [](Window& w) {
                 w.education()->education_add_topic_from_list(
                     {"Dieta DASH", "ZNAK_PLAN dla Jan Kowalski, jan.kowalski@wp.pl"});
                 w.education()->run_education_schedule();
             },
             with(with(education_texts, record_markers), {"ZNAK_PLAN"})},
            // The procedure names go out after "ZLECONE ZABIEGI:".
            {"physio plan", [](Window& w) { w.physio()->run_physio_step(); },
             with({"ZNAK_FIZJO_ZRODLO", "ZNAK_FIZJO_UWAGI", "ZNAK_ZABIEG"}, record_markers)},
        };

        for (const Action& action : actions) {
            server->set_script(
                {{"responses",
                  {{{"match", {{"kind", "generate"}, {"body_contains", "SILNIKIEM OCR (ETAP 1)"}}},
                    {"text", ocr_answer()}}}},
                 {"default_text", "Odpowiedź modelu"}});
            server->clear_requests();
            Window w;
            ui::ScriptedResponder dialogs;
            QVERIFY(w->show_tab("ipz"));
            w.plant_before_ocr();
            QVERIFY2(w.run_ocr(), action.name);
            QCOMPARE(w.status(), QString("OCR zakończony pomyślnie."));
            // The record came back scrubbed and filled the panel.
            QCOMPARE(w.ipz()->verify_field("wiek")->text(), QString("58"));
            if (std::string(action.name) == "OCR run") {
                check_wire(action.name, action.markers);
                if (QTest::currentTestFailed()) return;
                continue;
            }

            w.plant_after_ocr();
            server->clear_requests();
            action.run(w);
            const bool finished = test::spin_until([&] {
                return generate_count() > 0 && !w->runner().is_running() && action.done(w);
            });
            QVERIFY2(finished,
                     qPrintable(QString("%1: no request (last dialog: %2)")
                                    .arg(action.name,
                                         dialogs.last() ? dialogs.last()->text : QString("none"))));
            check_wire(action.name, action.markers);
            if (QTest::currentTestFailed()) return;
        }
    }
};

QTEST_MAIN(PrivacyWireTests)
#include "privacy_wire_tests.moc"
