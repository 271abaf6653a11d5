/*
 * Reads loosely typed JSON into the plain fields of the IPZ form and passes them to
 * ipz_form_bytes. Missing or wrongly typed staff and patient data become empty text, while an
 * error or an absent block C ends in an exception.
 */
#include "templates/ipz_form_line.h"

#include <stdexcept>

#include "templates/html_writer.h"
#include "templates/pages.h"

namespace kelvora::templates {

namespace {

// A field typed as a number (an NPWZ, say) prints as its digits; anything else non-text is empty.
std::string text_field(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

const Json& sub_object(const Json& line, const char* key) {
    // Static, because a reference to it is returned; otherwise the result points into line, which
    // must outlive it.
    static const Json EMPTY = Json::object();
    if (!line.is_object()) return EMPTY;
    auto it = line.find(key);
    return it != line.end() && it->is_object() ? *it : EMPTY;
}

}  // namespace

std::string ipz_form_bytes_for_line(const Json& line, const Json& pipeline_result) {
    if (pipeline_result.is_object()) {
        auto error = pipeline_result.find("error");
        // An error text wins even when block_c is present; an error that is not a string is
        // ignored.
        if (error != pipeline_result.end() && error->is_string()) {
            throw std::runtime_error(error->get<std::string>());
        }
    }
    // Stays empty when the key is missing or not text, and ipz_form_bytes then throws.
    std::string block_c;
    if (pipeline_result.is_object()) {
        auto it = pipeline_result.find("block_c");
        if (it != pipeline_result.end() && it->is_string()) block_c = it->get<std::string>();
    }

    const Json& doctor_json = sub_object(line, "doctor");
    const Json& patient_json = sub_object(line, "patient");
    DoctorFields doctor{text_field(doctor_json, "title"), text_field(doctor_json, "name"),
                        text_field(doctor_json, "surname"), text_field(doctor_json, "npwz")};
    // The values are positional; the third has no key in the line and stays empty.
    PatientFields patient{text_field(patient_json, "name"), text_field(patient_json, "surname"), "",
                          text_field(patient_json, "pesel")};

    return ipz_form_bytes(block_c, doctor, patient);
}

}  // namespace kelvora::templates
