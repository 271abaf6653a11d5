#pragma once
// Page builders: pure functions from what a workspace tab holds to the text of its printout.
// Dates come in already formatted, so the pages are reproducible; today_dmy and today_iso give
// the local date in the two forms the printouts use.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kelvora::templates {

// The "Wykonawca" box (doc_fields).
struct DoctorFields {
    std::string title;
    std::string name;
    std::string surname;
    std::string npwz;
};

// The "Pacjent" box (patient_fields).
struct PatientFields {
    std::string name;
    std::string surname;
    std::string age;
    std::string pesel;
};

// The profile's clinic data.
struct ClinicData {
    std::string name;
    std::string address;
    std::string phone;
    std::string logo_path;
};

// Left for writing by hand when the patient box is empty.
inline constexpr std::string_view EMPTY_PATIENT_LINE =
    "...................................................................";
inline constexpr std::string_view EMPTY_ADDRESS_LINE =
    "..................................................................";

// Unicode white space at both ends removed (blanks, line breaks, no-break and wide spaces).
std::string trim_blanks(std::string_view text);

// The patient line after "Pacjent:": "Name Surname, PESEL: 123", either part alone, or the
// 67-dot line when both are empty.
std::string _get_patient_str(const PatientFields& patient);

std::string today_dmy();  // 15.03.2025
std::string today_iso();  // 2025-03-15

// IPZ form: block C (trimmed here) goes into the hidden source area that the page's own script
// parses; the page stays UTF-8 until it is written (ipz_form_bytes converts it).
std::string build_ipz_page(std::string_view block_c, std::string_view date_iso,
                           const DoctorFields& doctor, const PatientFields& patient);

// One section or measurement of the passport card as the printout knows it.
struct PassportSlot {
    std::string_view key;          // field key of the card ("przewlekłe", "wzrost", ...)
    std::string_view placeholder;  // "[CHOROBY_PRZEWLEKLE]", "[WZROST]", ...
};
extern const PassportSlot PASSPORT_SECTIONS[10];
extern const PassportSlot PASSPORT_MEASUREMENTS[6];

// Texts of the card by field key and measurement key; a missing key counts as empty.
struct PassportCard {
    std::map<std::string, std::string> sections;
    std::map<std::string, std::string> measurements;
};

// BMI text from height and weight texts, or empty text ("_oblicz_bmi" of the passport logic).
using BmiFunction =
    std::function<std::string(const std::string& height, const std::string& weight)>;

std::string build_passport_page(const PassportCard& card, const ClinicData& clinic,
                                const DoctorFields& doctor, const PatientFields& patient,
                                std::string_view date_dmy, const BmiFunction& bmi);

// The logo element of the passport header, or empty text when no such file exists.
std::string passport_logo_markup(const std::string& logo_path);

// Diagnostic card: the three result areas (trimmed here); an empty one leaves out its section.
std::string build_diagnoses_page(std::string_view diagnoses, std::string_view medicines,
                                 std::string_view audit, const DoctorFields& doctor,
                                 const PatientFields& patient, std::string_view date_dmy);

std::string build_education_page(std::string_view materials, const DoctorFields& doctor,
                                 const PatientFields& patient, std::string_view date_dmy);

std::string build_education_schedule_page(std::string_view schedule, const DoctorFields& doctor,
                                          const PatientFields& patient, std::string_view date_dmy);

struct PhysioPrint {
    std::string plan;
    std::string visit_rhythm;  // "2x w tygodniu"
    std::string next_visit;    // the date field's text
    std::string home_rhythm;   // "Codziennie"
};

std::string build_physio_page(const PhysioPrint& physio, const DoctorFields& doctor,
                              const PatientFields& patient, std::string_view date_dmy);

}  // namespace kelvora::templates
