/*
 * Turns one clinical record and its interview text into criteria, an exclusion flag, a score,
 * global risk, vaccinations and block C, without calling a model. process_calc_line parses and
 * checks a request line, then hands it to run_local_pipeline, which calls compute_local_results
 * once and builds both block C and the output object from that one result. Each step there feeds
 * the next: diagnoses are settled before the criteria, the criteria decide exclusion, and the
 * category is fixed before the global risk. Nothing is kept between calls.
 */
#include "core/local_pipeline.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/json_read.h"
#include "core/pyfmt.h"
#include "core/record.h"
#include "core/text.h"

namespace kelvora {
namespace {

// Both marker functions search for these exact bytes, so a marker in another letter case or with
// other spacing stays in the text.
constexpr std::string_view MARKER_START = "START KOPIOWANIA EPIKRYZY";
constexpr std::string_view MARKER_END = "KONIEC KOPIOWANIA EPIKRYZY";

// A braced list whose elements are all pairs starting with a string becomes an object in nlohmann
// JSON, so this gives {"error": "..."} and not an array.
Json error_line(std::string message) { return Json{{"error", std::move(message)}}; }

// A text field of the request: absent or null reads as empty.
bool read_text_field(const Json& request, std::string_view key, std::string& out) {
    // On null, out is left untouched, so the caller's initial value is the default: "flow" relies
    // on this to stay "report". False means the field is there but holds another type.
    const Json value = py_get(request, key);
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
}

}  // namespace

LocalResults compute_local_results(Record record, std::string_view interview, Flow flow) {
    LocalResults r;
    // Writing by key below throws on an array, text or number, so any other type is swapped for an
    // empty object first.
    if (!record.is_object()) record = Json::object();
    const std::string interview_trimmed = py_strip(interview);

    if (flow == Flow::report) {
        // An absent field becomes "", while an explicit null stays null. Anything else that is not
        // text, such as a list or number, is turned into text by py_str, so only null or text is
        // left.
        Json diagnoses = py_get(record, "rozpoznania_icd10", "");
        if (!diagnoses.is_null() && !diagnoses.is_string()) diagnoses = py_str(diagnoses);
        // Stored before the translation overwrites rozpoznania_icd10; after that the entered codes
        // would be gone from the record.
        record["_raw_icd_for_logic"] = diagnoses;
        if (diagnoses.is_string())
            record["rozpoznania_icd10"] = _translate_icd_codes(diagnoses.get<std::string>());
        else
            record["rozpoznania_icd10"] = diagnoses;
    } else {
        record["_raw_icd_for_logic"] = py_get(record, "rozpoznania_icd10", "");
    }

    r.criteria = get_clinical_criteria(record, py_lower(interview_trimmed));
    r.excluded = check_clinical_exclusion(r.criteria);
    // These defaults stand for an excluded patient, whose score also stays 0.0 and notes empty.
    // The scoring call is skipped then, so a missing age does not throw.
    r.model_used = "SCORE2";
    r.category = flow == Flow::report ? "Brak (Wtórna)" : "Brak";
    if (!r.excluded) {
        LocalScore s = local_calculate_score(record, r.criteria);
        r.score = s.score;
        r.category = std::move(s.category);
        r.model_used = std::move(s.model_used);
        r.notes = std::move(s.notes);
    }
    // Uses the category and model name from either path above, so it has to follow the scoring
    // step.
    r.risk = determine_global_risk(record, r.criteria, r.category, r.model_used);
    r.vaccinations = local_vaccination_logic(record, r.criteria);
    // Moved only now, because the calls above still read the record.
    r.record = std::move(record);
    return r;
}

Json build_report_payload(const LocalResults& results, std::string_view interview) {
    Json payload;
    payload["zweryfikowane_dane"] = results.record;
    payload["kryteria_kliniczne_ssot"] = results.criteria;
    payload["wyliczony_score"] = results.score;
    payload["wyliczone_ryzyko"] = results.risk.risk;
    payload["wyliczona_podstawa_ryzyka"] = results.risk.reason;
    payload["kbz_wywiad"] = py_strip(interview);
    return payload;
}

std::string strip_copy_markers(std::string_view block_b) {
    // Trimming comes last, since removing a marker at either end can expose the line breaks or
    // spaces that stood next to it.
    return py_strip(py_replace(py_replace(block_b, MARKER_START, ""), MARKER_END, ""));
}

std::string drop_copy_markers(std::string_view block_c) {
    std::string out(block_c);
    auto separator = [](char c) { return c == ' ' || c == ';'; };
    auto field_edge = [](char c) { return c == ':' || c == '|'; };
    for (const std::string_view marker : {MARKER_START, MARKER_END}) {
        // The search restarts from the front after each cut. It ends because every pass removes a
        // whole marker and puts back one space at most.
        for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker)) {
            std::size_t begin = at, end = at + marker.size();
            while (begin > 0 && separator(out[begin - 1])) --begin;
            while (end < out.size() && separator(out[end])) ++end;
            // With M for a marker, "a; M ;b" becomes "a b", but "x: M; y" becomes "x:y": next to a
            // field edge or an end of the text no space is put in.
            const bool text_before = begin > 0 && !field_edge(out[begin - 1]);
            const bool text_after = end < out.size() && out[end] != '|';
            out.replace(begin, end - begin, text_before && text_after ? " " : "");
        }
    }
    return out;
}

std::string block_c_for(const LocalResults& results, std::string_view epicrisis) {
    return local_generate_block_c(results.record, results.criteria, results.score, results.category,
                                  results.risk.risk, "", results.vaccinations, epicrisis);
}

Json run_local_pipeline(const Record& record, std::string_view interview, Flow flow,
                        std::string_view epicrisis) {
    const LocalResults r = compute_local_results(record, interview, flow);
    // In the copy flow the epicrisis is only trimmed, so markers inside it reach block C.
    const std::string epi =
        flow == Flow::report ? strip_copy_markers(epicrisis) : py_strip(epicrisis);
    // Starts as an array so that an empty list comes out as [] and not null.
    Json vaccinations = Json::array();
    for (const auto& [field, value] : r.vaccinations) vaccinations.push_back({field, value});
    Json out;
    out["criteria"] = r.criteria;
    out["excluded"] = r.excluded;
    out["score"] = r.score;
    out["category"] = r.category;
    out["model_used"] = r.model_used;
    out["risk"] = r.risk.risk;
    out["reason"] = r.risk.reason;
    out["lpa_risk"] = r.risk.lpa_risk;
    out["vaccinations"] = std::move(vaccinations);
    out["block_c"] = block_c_for(r, epi);
    out["notes"] = r.notes;
    return out;
}

Json process_calc_line(std::string_view line) {
    try {
        JsonRead read = read_json(line);
        // Tested before the general check, because a text nested too deeply has no value either
        // and would get the wrong message.
        if (read.fault == JsonReadFault::too_deep)
            return error_line("Wiersz ma zbyt głęboko zagnieżdżony JSON.");
        if (!read.value || !read.value->is_object())
            return error_line("Wiersz nie jest poprawnym obiektem JSON.");
        const Json request = std::move(*read.value);
        const Json record = py_get(request, "record");
        if (!record.is_object())
            return error_line("Brak rekordu: pole \"record\" musi być obiektem JSON.");
        // Every line names a patient the tool reports on; without an age there is no such
        // report, even where the flow itself would not need one (an excluded patient). An age
        // under one year counts as missing, as in the SCORE2 adapter.
        if (std::trunc(_safe_get_float(record, "wiek", 0.0)) == 0.0)
            return error_line(std::string(MISSING_AGE_MESSAGE));
        std::string interview, flow_name = "report", epicrisis;
        if (!read_text_field(request, "interview", interview))
            return error_line("Pole \"interview\" musi być tekstem.");
        if (!read_text_field(request, "epicrisis", epicrisis))
            return error_line("Pole \"epicrisis\" musi być tekstem.");
        if (!read_text_field(request, "flow", flow_name))
            return error_line("Pole \"flow\" musi być tekstem: \"report\" albo \"copy\".");
        // The match is exact: "Report" or an empty text is refused, while an absent or null flow
        // has already become "report".
        Flow flow;
        if (flow_name == "report")
            flow = Flow::report;
        else if (flow_name == "copy")
            flow = Flow::copy;
        else
            return error_line("Nieznany przebieg \"" + flow_name +
                              "\": dozwolone \"report\" albo \"copy\".");
        return run_local_pipeline(record, interview, flow, epicrisis);
    } catch (const std::invalid_argument& e) {
        // Must come before the std::exception handler, which would catch it too. Its message goes
        // out unchanged; other failures get a prefix.
        return error_line(e.what());
    } catch (const std::exception& e) {
        return error_line(std::string("Błąd obliczeń: ") + e.what());
    }
}

}  // namespace kelvora
