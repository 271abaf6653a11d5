/*
 * Builds the text of each printout by pairing placeholders with values and handing the list to
 * fill_template once. Plain values are escaped there, while pieces that carry their own tags or
 * quotes (logo, diagnostic sections, IPZ fields) are escaped here first and marked as markup, so
 * nothing is escaped twice. The two education pages differ only in template and content
 * placeholder and share one helper. The page builders take the date as an argument; only today_dmy
 * and today_iso read the clock. The passport page also looks on disk for its logo.
 */
#include "templates/pages.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/local_pipeline.h"
#include "core/text.h"
#include "core/utf8_path.h"
#include "templates/html_fill.h"
#include "templates/html_templates.h"
#include "templates/html_writer.h"

namespace kelvora::templates {

namespace {

std::string local_date(const char* format) {
    std::time_t now = std::time(nullptr);
    // The reentrant calls below fill this local struct instead of a static one shared between
    // threads. The two take their arguments in opposite order.
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // Both formats in use give 10 characters, so 16 bytes hold them with the terminator. For a
    // result that does not fit, strftime returns 0 and the text would come out empty.
    char buffer[16];
    size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

// Shared by the builders except build_ipz_page, whose form takes these values in attributes rather
// than at placeholders.
std::vector<Substitution> doctor_substitutions(const DoctorFields& doctor) {
    return {{"[LEKARZ_TYTUL]", doctor.title},
            {"[LEKARZ_IMIE]", doctor.name},
            {"[LEKARZ_NAZWISKO]", doctor.surname},
            {"[LEKARZ_NPWZ]", doctor.npwz}};
}

std::string find_or_empty(const std::map<std::string, std::string>& texts, std::string_view key) {
    // The map compares with plain std::less<std::string>, so the view has to become a string for
    // the lookup.
    auto it = texts.find(std::string(key));
    return it == texts.end() ? std::string() : it->second;
}

std::string dash_when_empty(std::string text) { return text.empty() ? "-" : text; }

// A section of the diagnostic card, built here so only its text needs escaping.
std::string diagnoses_section(std::string_view kind, std::string_view title,
                              std::string_view text) {
    // Text of blanks alone gives an empty result, which removes the heading together with the
    // body.
    std::string body = trim_blanks(text);
    if (body.empty()) return {};
    std::string kind_s(kind);
    // The kind becomes part of three class names: "audit" gives audit-section, audit-header and
    // audit-content. Kind and title go in unescaped, so callers must pass fixed texts, never typed
    // ones.
    return "<div class=\"section " + kind_s + "-section\"><div class=\"section-header " + kind_s +
           "-header\">" + std::string(title) + "</div><div class=\"section-content " + kind_s +
           "-content\">" + html_escape(body) + "</div></div>";
}

// For pages with a single free text. The content is not marked as markup, so tags typed into it
// print as text.
std::string build_simple_page(std::string_view page, std::string_view content_placeholder,
                              std::string_view content, const DoctorFields& doctor,
                              const PatientFields& patient, std::string_view date_dmy) {
    auto subs = doctor_substitutions(doctor);
    subs.push_back({"[DATA]", std::string(date_dmy)});
    subs.push_back({"[DANE_PACJENTA]", _get_patient_str(patient)});
    subs.push_back({std::string(content_placeholder), trim_blanks(content)});
    return fill_template(page, subs);
}

}  // namespace

// Keys must match the card's keys byte for byte, Polish letters and case included: a key that is
// not found counts as empty and prints "-" without any error.
const PassportSlot PASSPORT_SECTIONS[10] = {
    {"przewlekłe", "[CHOROBY_PRZEWLEKLE]"}, {"leki stałe", "[LEKI_STALE]"},
    {"przebyte", "[PRZEBYTE_CHOROBY]"},     {"szpital", "[HOSPITALIZACJE]"},
    {"zabiegi chirurgiczne", "[ZABIEGI]"},  {"uczulenia", "[UCZULENIA]"},
    {"obciążenia", "[OBCIAZENIA]"},         {"uzależnienia", "[UZALEZNIENIA]"},
    {"wyniki", "[WYNIKI_BADAN]"},           {"INNE", "[INNE]"},
};

// The "bmi" row is special: build_passport_page may compute it from "wzrost" and "waga".
const PassportSlot PASSPORT_MEASUREMENTS[6] = {
    {"wzrost", "[WZROST]"},
    {"waga", "[WAGA]"},
    {"bmi", "[BMI]"},
    {"obwod_pasa", "[OBWOD_PASA]"},
    {"sbp", "[CISNIENIE_SKURCZOWE]"},
    {"dbp", "[CISNIENIE_ROZKURCZOWE]"},
};

// A box holding only a no-break space (pasted from a web page or a document) counts as empty.
std::string trim_blanks(std::string_view text) { return py_strip(text); }

std::string _get_patient_str(const PatientFields& patient) {
    // Trimmed before the tests below, so a box holding only blanks counts as empty and the dotted
    // line is still printed when all three are blank.
    std::string name = trim_blanks(patient.name);
    std::string surname = trim_blanks(patient.surname);
    std::string pesel = trim_blanks(patient.pesel);
    std::string line;
    if (!name.empty() || !surname.empty()) line = name + " " + surname;
    if (!pesel.empty()) {
        if (!line.empty()) line += ", ";
        line += "PESEL: " + pesel;
    }
    return line.empty() ? std::string(EMPTY_PATIENT_LINE) : line;
}

std::string today_dmy() { return local_date("%d.%m.%Y"); }
std::string today_iso() { return local_date("%Y-%m-%d"); }

std::string build_ipz_page(std::string_view block_c, std::string_view date_iso,
                           const DoctorFields& doctor, const PatientFields& patient) {
    // The form's fields carry fixed attribute texts; each is replaced whole, with the escaped
    // value put in its place (block C as element text, the rest as attribute values).
    auto attribute = [](std::string_view name, const std::string& value) {
        // The search text is the attribute with an empty value, and must match the template byte
        // for byte. With title "lek.", name="doc_title" value="" becomes name="doc_title"
        // value="lek.".
        std::string head = "name=\"" + std::string(name) + "\" value=\"";
        // Marked as markup because the replacement holds the attribute's own quotes, which must
        // survive; the value alone is escaped, here.
        return Substitution{head + "\"", head + html_escape(value) + "\"", true};
    };
    // Repeated in the replacement because fill_template consumes the whole match. Changing the
    // name or the onchange text in the template needs the same change here, or block C finds no
    // place to go.
    const std::string area_tail = "name=\"dane_ai\" onchange=\"fillForm()\">";
    std::vector<Substitution> subs = {
        // The copy markers are for the program block C is pasted into, not for the paper.
        {area_tail + "</textarea>",
         area_tail + html_escape(trim_blanks(drop_copy_markers(block_c))) + "</textarea>", true},
        {"value=\"YYYY-MM-DD\"", "value=\"" + html_escape(date_iso) + "\"", true},
        attribute("doc_title", doctor.title),
        attribute("doc_name", doctor.name),
        attribute("doc_surname", doctor.surname),
        attribute("doc_npwz", doctor.npwz),
        {"[PACJENT_IMIE]", patient.name},
        {"[PACJENT_NAZWISKO]", patient.surname},
        {"[PACJENT_PESEL]", patient.pesel},
    };
    return fill_template(TEMPLATE_HTML, subs);
}

std::string passport_logo_markup(const std::string& logo_path) {
    if (logo_path.empty()) return {};
    // With an error code these filesystem calls report failure without throwing, so a logo that
    // cannot be reached leaves the header without one and the page is still printed.
    std::error_code ec;
    const std::filesystem::path path = path_from_utf8(logo_path);
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    // The file address needs an absolute path; a relative one is resolved against the current
    // working directory.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return {};
    return "<div class=\"logo-box\"><img class=\"logo-img\" src=\"" +
           html_escape(file_url(absolute)) + "\" alt=\"\"></div>";
}

std::string build_passport_page(const PassportCard& card, const ClinicData& clinic,
                                const DoctorFields& doctor, const PatientFields& patient,
                                std::string_view date_dmy, const BmiFunction& bmi) {
    std::vector<Substitution> subs = {
        {"[LOGO_IMG_TAG]", passport_logo_markup(clinic.logo_path), true},
        {"[PORADNIA_NAZWA]", clinic.name},
        {"[PORADNIA_ADRES]", clinic.address},
        {"[PORADNIA_TELEFON]", clinic.phone},
    };
    // The loop keeps the returned temporary list alive, so its entries can be moved out.
    for (auto& s : doctor_substitutions(doctor)) subs.push_back(std::move(s));
    subs.push_back({"[DATA_GENEROWANIA]", std::string(date_dmy)});
    subs.push_back({"[PACJENT_IMIE]", patient.name});
    subs.push_back({"[PACJENT_NAZWISKO]", patient.surname});
    subs.push_back({"[PACJENT_PESEL]", patient.pesel});
    subs.push_back({"[PACJENT_WIEK]", patient.age});
    // PatientFields has no address, so this place is always the dotted line.
    subs.push_back({"[PACJENT_ADRES]", std::string(EMPTY_ADDRESS_LINE)});
    for (const auto& slot : PASSPORT_SECTIONS) {
        subs.push_back({std::string(slot.placeholder),
                        dash_when_empty(trim_blanks(find_or_empty(card.sections, slot.key)))});
    }
    // Read before the loop because the BMI row needs both texts, whatever the order of the slots.
    const std::string height = trim_blanks(find_or_empty(card.measurements, "wzrost"));
    const std::string weight = trim_blanks(find_or_empty(card.measurements, "waga"));
    for (const auto& slot : PASSPORT_MEASUREMENTS) {
        std::string value = trim_blanks(find_or_empty(card.measurements, slot.key));
        // A typed BMI wins. With height "170", weight "70" and no BMI the function is asked; with
        // the weight missing too, the slot falls to the other branch and prints "-".
        if (slot.key == "bmi" && value.empty() && !height.empty() && !weight.empty()) {
            // The computed value stands even when empty: the heights did not parse.
            value = bmi ? bmi(height, weight) : std::string();
        } else {
            value = dash_when_empty(std::move(value));
        }
        subs.push_back({std::string(slot.placeholder), value});
    }
    return fill_template(TEMPLATE_PASSPORT_PRINT, subs);
}

std::string build_diagnoses_page(std::string_view diagnoses, std::string_view medicines,
                                 std::string_view audit, const DoctorFields& doctor,
                                 const PatientFields& patient, std::string_view date_dmy) {
    auto subs = doctor_substitutions(doctor);
    subs.push_back({"[DATA]", std::string(date_dmy)});
    subs.push_back({"[DANE_PACJENTA]", _get_patient_str(patient)});
    // These three are markup because diagnoses_section returns finished elements with their text
    // already escaped. An empty section still needs its entry, or the bracketed placeholder would
    // stay on the page.
    subs.push_back(
        {"[SEKCJA_ICD]", diagnoses_section("section", "ROZPOZNANIA (ICD-10)", diagnoses), true});
    subs.push_back({"[SEKCJA_LEKI]",
                    diagnoses_section("section", "ZALECANA FARMAKOTERAPIA", medicines), true});
    subs.push_back({"[SEKCJA_AUDYT]",
                    diagnoses_section("audit", "RAPORT BEZPIECZEŃSTWA (CDSS)", audit), true});
    return fill_template(TEMPLATE_DIAGNOSES, subs);
}

std::string build_education_page(std::string_view materials, const DoctorFields& doctor,
                                 const PatientFields& patient, std::string_view date_dmy) {
    // The placeholder named here must be the one in the template, or the materials would not
    // appear.
    return build_simple_page(TEMPLATE_EDUCATION, "[TRESC_EDUKACJI]", materials, doctor, patient,
                             date_dmy);
}

std::string build_education_schedule_page(std::string_view schedule, const DoctorFields& doctor,
                                          const PatientFields& patient, std::string_view date_dmy) {
    return build_simple_page(TEMPLATE_EDUCATION_SCHEDULE, "[TRESC_HARMONOGRAMU]", schedule, doctor,
                             patient, date_dmy);
}

std::string build_physio_page(const PhysioPrint& physio, const DoctorFields& doctor,
                              const PatientFields& patient, std::string_view date_dmy) {
    auto subs = doctor_substitutions(doctor);
    subs.push_back({"[DATA]", std::string(date_dmy)});
    subs.push_back({"[DANE_PACJENTA]", _get_patient_str(patient)});
    // The two rhythms and the date go in as given, so an empty one leaves its place blank, with no
    // dash; only the plan is trimmed.
    subs.push_back({"[CZESTOTLIWOSC]", physio.visit_rhythm});
    subs.push_back({"[TERMIN]", physio.next_visit});
    subs.push_back({"[DOM_FREQ]", physio.home_rhythm});
    subs.push_back({"[TRESC_PLANU]", trim_blanks(physio.plan)});
    return fill_template(TEMPLATE_PHYSIO, subs);
}

}  // namespace kelvora::templates
