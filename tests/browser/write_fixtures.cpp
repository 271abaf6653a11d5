// Writes every printable page through the real builders and file writer into one folder, and a
// manifest.json naming each case, for the browser checks to open.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/record.h"
#include "platform/private_files.h"
#include "templates/html_writer.h"
#include "templates/pages.h"

using namespace kelvora;
using namespace kelvora::templates;
using kelvora::platform::write_temp_html;
namespace fs = std::filesystem;

namespace {

// A small square, so the passport logo has a real image to load.
const char* LOGO_SVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
    "<rect width=\"40\" height=\"40\" fill=\"#2e7d32\"/></svg>";

// A block C as the report flow lays it out, with the cases the form must cope with.
const char* FULL_BLOCK_C =
    "check1:true|check2:false|check3:true|check4:true|check5:true|check6:true|check7:false|"
    "check8:false|check9:true|check10:true|check11:false|check12:false|check13:false|"
    "check14:false|check15:true|check16:false|check17:true|check18:false|check19:false|"
    "check20:true|check21:true|check22:true|check23:true|check24:false|check25:true|"
    "check26:true|check27:false|check28:true|check29:true|check30:true|check31:true|"
    "check32:true|check33:true|check34:true|check35:false|Lp:55.0|ryzyko1:|score:4.2 %|"
    "ryzyko2:Brak (Wtórna)|ryzyko3:umiarkowane|termin1:Wg kalendarza (Cytologia)|"
    "termin2:Wg kalendarza (Mammo)|termin3:Corocznie (FOBT)|termin4:Co 10 lat (Przesiew)|"
    "termin5:|sposob:Zalecana dieta śródziemnomorska; ograniczenie soli.|"
    "aktywnosc:Wskazany wysiłek fizyczny 5x w tygodniu 30 min.|inne:|inne2:|inne3:|inne4:|"
    "uwagi:Zalecenia; kontrola za 3 mies.; LDL ≥ 115 mg/dl; Pacjent 'A' <b>x</b> & co|"
    "nieznane_pole:cokolwiek|bez dwukropka|"
    "szczepienie1:Grypa|schemat_szczepienia1:Corocznie (sezonowo)|"
    "szczepienie2:Półpasiec|schemat_szczepienia2:2 dawki (rekombinowana)|"
    "szczepienie3:Tężec/Błonica/Krztusiec|schemat_szczepienia3:1 dawka co 10 lat|"
    "szczepienie4:COVID-19|schemat_szczepienia4:Sezonowo|"
    "szczepienie5:|schemat_szczepienia5:|szczepienie6:|schemat_szczepienia6:";

// The quotation marks and the <i> are there on purpose: they are markup characters inside field
// values, so a page that inserted them unescaped would show broken or italic text.
const DoctorFields DOCTOR{"lek. \"med.\"", "Anna", "Nowak-Żmuda <i>", "1234567"};
// Carries an unclosed <b> and quotation marks in the surname, plus Polish letters that take two
// bytes each in UTF-8.
const PatientFields PATIENT{"Łucja", "Żak \"Mała\" <b>", "67", "85010112345"};
// Plain values for the pages where the patient's name is not the thing under test; the last field
// stays empty.
const PatientFields NAMED_PATIENT{"Jan", "Kowalski", "60", ""};

// The IPZ form as the printout service writes it: the templates' bytes in a private file.
fs::path write_ipz_form(std::string_view block_c, const DoctorFields& doctor,
                        const PatientFields& patient, const fs::path& dir) {
    return write_temp_html(ipz_form_bytes(block_c, doctor, patient), "ipz", dir);
}

// Repeats whole lines until the text holds at least 20000 bytes, so it can overshoot by up to one
// line. The 24-byte line used below becomes 25 with its newline, and 800 copies give exactly
// 20000. An empty line still ends the loop, because the newline alone adds a byte.
std::string twenty_kb_text(const std::string& line) {
    std::string out;
    while (out.size() < 20000) out += line + "\n";
    return out;
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when a step throws, 0 once the manifest is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "użycie: %s FOLDER\n", argv[0]);
        return 2;
    }
    try {
        // Made absolute so that the logo path and the folder handed to the writers do not depend
        // on the working directory.
        const fs::path dir = fs::absolute(argv[1]);
        // An existing folder is accepted; a failure throws and ends in the handler below.
        fs::create_directories(dir);
        Json manifest = Json::object();
        // The page is written while the argument is evaluated, before its entry is set. Names must
        // stay unique, since a repeated one would replace the earlier path.
        auto put = [&](const char* name, const fs::path& path) { manifest[name] = path.string(); };

        put("ipz_full", write_ipz_form(FULL_BLOCK_C, DOCTOR, PATIENT, dir));
        // Exactly at the threshold: ten characters fill nothing, eleven do.
        put("ipz_ten", write_ipz_form("score:4.2%", DOCTOR, PATIENT, dir));
        // "score:" is six characters and "4.2 %" five; the blank before the percent sign makes the
        // eleventh.
        put("ipz_eleven", write_ipz_form("score:4.2 %", DOCTOR, PATIENT, dir));
        // An activity key present but empty, next to filled fields, a pair wrapped in literal
        // quotation marks, and default doctor and patient data.
        put("ipz_cleared_activity",
            write_ipz_form("check1:true|aktywnosc:|inne:Stres w pracy|inne3:Spirometria|"
                           "ryzyko2:wysokie|\"ryzyko3:niskie\"",
                           {}, {}, dir));

        // The blanks and the # are deliberate: in a URL an unencoded # starts a fragment, which
        // would cut the file name short.
        const fs::path logo = dir / "logo poradni #1.svg";
        // The temporary stream closes at the end of this statement, so the logo is complete before
        // a page refers to it.
        std::ofstream(logo) << LOGO_SVG;
        PassportCard card;
        card.sections["przewlekłe"] = "Nadciśnienie tętnicze\n  Cukrzyca t. 2 (HbA1c < 7%)";
        card.sections["uczulenia"] = "Penicylina <ciężka reakcja>";
        // Height and weight are given while bmi is empty, leaving the value to the callback below.
        card.measurements = {{"wzrost", "180"},    {"waga", "80"}, {"bmi", ""},
                             {"obwod_pasa", "94"}, {"sbp", "130"}, {"dbp", "85"}};
        const ClinicData clinic{"Przychodnia \"Zdrowie\" & Syn", "ul. Długa 1, 00-001 Warszawa",
                                "22 123 45 67", logo.string()};
        // Ignores its arguments and returns a fixed answer that fits the card: 80 / (1.80 * 1.80)
        // = 24.69.
        const auto bmi = [](const std::string&, const std::string&) {
            return std::string("24.69");
        };
        put("passport_full",
            write_temp_html(build_passport_page(card, clinic, DOCTOR, PATIENT, today_dmy(), bmi),
                            "passport", dir));
        // Every input but the date and the callback is default-constructed.
        put("passport_empty", write_temp_html(build_passport_page({}, {}, {}, {}, today_dmy(), bmi),
                                              "passport", dir));

        put("diagnoses",
            write_temp_html(build_diagnoses_page("I10 Nadciśnienie tętnicze\nN18.4 eGFR < 30",
                                                 "Ramipril 5 mg 1x1\nMetformina <b>500</b>", "",
                                                 DOCTOR, {}, today_dmy()),
                            "diagnoses", dir));
        // The reverse of the previous case: only the third text is filled.
        put("diagnoses_audit",
            write_temp_html(build_diagnoses_page("", "", "Ryzyko hiperkaliemii: K+ > 5,5 mmol/l",
                                                 DOCTOR, NAMED_PATIENT, today_dmy()),
                            "diagnoses", dir));
        put("education",
            write_temp_html(build_education_page("Dieta DASH:\n  - sól < 5 g/dzień\n  - warzywa",
                                                 DOCTOR, NAMED_PATIENT, today_dmy()),
                            "education", dir));
        // <140/90> looks like a tag but is text that has to stay visible.
        put("education_schedule",
            write_temp_html(
                build_education_schedule_page("Wizyta 1: nadciśnienie <140/90>\nWizyta 2: dieta",
                                              DOCTOR, {}, today_dmy()),
                "education_schedule", dir));
        put("physio",
            write_temp_html(build_physio_page({"Tydzień 1:\n  ćwiczenia izometryczne < 10 min",
                                               "2x w tygodniu", "27.12.2026", "Codziennie"},
                                              DOCTOR, NAMED_PATIENT, today_dmy()),
                            "physio", dir));
        // One section of 800 lines and no measurements, for a card far longer than the others.
        put("passport_long",
            write_temp_html(
                build_passport_page({{{"wyniki", twenty_kb_text("Morfologia w normie <OK>")}}, {}},
                                    clinic, DOCTOR, PATIENT, today_dmy(), bmi),
                "passport", dir));

        // Written last, so an exception in any earlier step leaves this run without a new
        // manifest.
        std::ofstream(dir / "manifest.json") << manifest.dump(2) << "\n";
        std::printf("%s\n", (dir / "manifest.json").string().c_str());
        return 0;
    } catch (const std::exception& e) {
        // Pages written before the exception stay in the folder.
        std::fprintf(stderr, "Błąd zapisu stron: %s\n", e.what());
        return 1;
    }
}
