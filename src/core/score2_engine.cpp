/*
 * Computes a cardiovascular risk percentage, its category and an LDL goal from one patient's
 * inputs. calculate_score validates first, because that step may rewrite the HbA1c fields the
 * diabetes model reads, then normalises the sex and picks one of three models by age and diabetes.
 * Each model rounds the inputs, forms a linear predictor, turns it into a risk through a baseline
 * survival, recalibrates, truncates and looks up a category. Failures come back as an error object
 * in place of a result.
 */
#include "core/score2_engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/pyfmt.h"
#include "core/text.h"

namespace kelvora::score2_engine {

// Values are matched to fields by position, men first, so their order must follow the struct
// declaration; a swap would still compile. The last two, scale1 and scale2, also calibrate the
// diabetes model.
const BySex<S2Coefficients> _S2{
    {0.3742, 0.6012, 0.2777, 0.1458, -0.2698, -0.0755, -0.0255, -0.0281, 0.0426, 0.9605, 0.3207,
     0.936},
    {0.4648, 0.7744, 0.3131, 0.1002, -0.2606, -0.1088, -0.0277, -0.0226, 0.0613, 0.9776, 0.571,
     0.9369},
};

// Mean linear predictors as published (0.0929, 0.2288), not rounded to three places.
const BySex<OpCoefficients> _OP{
    {0.0634, 0.4245, 0.3524, 0.0094, 0.085, -0.3564, -0.0174, -0.0247, -0.0005, 0.0073, 0.0091,
     0.7576, 0.0929, 0.08, 1.15},
    {0.0789, 0.601, 0.4921, 0.0102, 0.0605, -0.304, -0.0107, -0.0255, -0.0004, -0.0009, 0.0154,
     0.8082, 0.2288, 0.38, 1.09},
};

// The published SCORE2-Diabetes coefficients, including the age interactions of HbA1c and eGFR.
const BySex<SdCoefficients> _SD{
    {0.5368, 0.4774, 0.1322, 0.6457, 0.1102, -0.1087, -0.0672, -0.0268, -0.0983, -0.0181, 0.0095,
     -0.0998, 0.0955, -0.0591, 0.0058, -0.0134, 0.0115, 0.9605},
    {0.6624, 0.6139, 0.1421, 0.8096, 0.1127, -0.1568, -0.1122, -0.0167, -0.1272, -0.0200, 0.0186,
     -0.1180, 0.1173, -0.0640, 0.0062, -0.0196, 0.0169, 0.9776},
};

namespace {

constexpr std::string_view MODEL_S2 = "SCORE2";
constexpr std::string_view MODEL_OP = "SCORE2-OP";
constexpr std::string_view MODEL_SD = "SCORE2-Diabetes";

// Notes gathered before the failure are not carried over; the array here is empty.
Json error_map(const std::string& message) {
    return Json{{"error", message}, {"model_used", nullptr}, {"notes", Json::array()}};
}

// Both limits count as inside. NaN is neither below nor above, so it gives false.
bool outside(double value, double low, double high) { return value < low || value > high; }

// Collects a failing check: noted, or thrown at once in strict mode.
struct Checker {
    bool strict;
    // A reference to the caller's list, so even the const fail() can append, and the list must
    // outlive the checker.
    std::vector<std::string>& notes;
    void fail(std::string message) const {
        if (strict) throw std::invalid_argument(message);
        notes.push_back(std::move(message));
    }
};

// The shared terms are zero at a reference person (60 years, 120 mmHg, 6.0 and 1.3 mmol/L) and
// count in steps: age 65 gives 1.0, an SBP of 140 gives 1.0.
double s2_terms_cage(const Quantised& q) { return (q.age - 60) / 5.0; }
double s2_terms_csbp(const Quantised& q) { return (q.sbp - 120.0) / 20.0; }
double s2_terms_ctc(const Quantised& q) { return q.tc_mmol - 6.0; }
double s2_terms_chdl(const Quantised& q) { return (q.hdl_mmol - 1.3) / 0.5; }

}  // namespace

// Linear unit conversion, undone by the next function: 7% gives 76.51 - 23.5 = 53.01 mmol/mol.
double _ngsp_to_mmolmol(double percent) { return 10.93 * percent - 23.5; }
double _mmolmol_to_ngsp(double mmol) { return (mmol + 23.5) / 10.93; }

// Range failures go through the checker and may throw. Unit conversions are written straight to
// the notes, so they do not stop a strict run.
std::vector<std::string> _validate(Inputs& inp, bool strict) {
    std::vector<std::string> notes;
    const Checker check{strict, notes};
    if (inp.age < 40 || inp.age > 89)
        check.fail("Wiek poza zakresem 40–89: " + std::to_string(inp.age));
    if (outside(inp.sbp, 80, 220))
        check.fail("SBP poza typowym zakresem 80–220 mmHg: " + py_float(inp.sbp));
    if (outside(inp.tc_mgdl, 40, 600))
        check.fail("TC poza typowym zakresem 40–600 mg/dL: " + py_float(inp.tc_mgdl));
    if (outside(inp.hdl_mgdl, 10, 150))
        check.fail("HDL poza typowym zakresem 10–150 mg/dL: " + py_float(inp.hdl_mgdl));

    // Matches the condition under which calculate_score picks the diabetes model; the fields below
    // are read by that model alone. Keep the two conditions in step.
    if (!inp.has_diabetes || inp.age >= 70) return notes;

    // Unit repair: the record's "hba1c" may hold either unit.
    if (!inp.hba1c_mmol && inp.hba1c_percent) {
        const double val = *inp.hba1c_percent;
        // Above 20 the figure is taken as mmol/mol: 53 moves to hba1c_mmol and the percent becomes
        // 76.5 / 10.93, about 7.0. Exactly 20 still counts as percent.
        if (val > 20) {
            inp.hba1c_mmol = val;
            inp.hba1c_percent = _mmolmol_to_ngsp(val);
            notes.push_back("HbA1c rozpoznano jako mmol/mol i przeliczono na %: " +
                            py_fixed(*inp.hba1c_percent, 1) + "%");
        } else {
            inp.hba1c_mmol = _ngsp_to_mmolmol(val);
            notes.push_back("Przeliczono HbA1c % → mmol/mol: " + py_fixed(*inp.hba1c_mmol, 1));
        }
    }
    // The opposite mix-up: 7.2 supplied as mmol/mol is taken as percent and becomes 78.696 - 23.5
    // = 55.196. Any percent already present is overwritten.
    if (inp.hba1c_mmol && *inp.hba1c_mmol < 20) {
        const double val = *inp.hba1c_mmol;
        inp.hba1c_percent = val;
        inp.hba1c_mmol = _ngsp_to_mmolmol(val);
        notes.push_back("HbA1c rozpoznano jako %, przeliczono na mmol/mol: " +
                        py_fixed(*inp.hba1c_mmol, 1));
    }

    // Absent fields are gathered into one message, so a strict caller learns of them together. In
    // lenient mode _risk_s2d fills in defaults.
    std::vector<std::string> missing;
    if (!inp.age_at_dx) missing.emplace_back("wiek rozpoznania cukrzycy");
    if (!inp.hba1c_mmol && !inp.hba1c_percent) missing.emplace_back("HbA1c (mmol/mol lub %)");
    if (!inp.egfr) missing.emplace_back("eGFR (mL/min/1.73m²)");
    if (!missing.empty()) {
        std::string message = "Brak danych dla SCORE2-Diabetes: ";
        for (std::size_t i = 0; i < missing.size(); ++i) {
            if (i > 0) message += ", ";
            message += missing[i];
        }
        check.fail(message);
    }
    if (inp.age_at_dx && (*inp.age_at_dx < 10 || *inp.age_at_dx > inp.age))
        check.fail("Wiek rozpoznania DM poza zakresem 10–" + std::to_string(inp.age) + ": " +
                   std::to_string(*inp.age_at_dx));
    if (inp.hba1c_mmol && outside(*inp.hba1c_mmol, 20, 140))
        check.fail("HbA1c (mmol/mol) poza zakresem 20–140: " + py_float(*inp.hba1c_mmol));
    if (inp.egfr && outside(*inp.egfr, 10, 200))
        check.fail("eGFR poza zakresem 10–200 mL/min/1.73m²: " + py_float(*inp.egfr));
    return notes;
}

// The models see only these rounded values, while inp keeps its own. For example, 200 mg/dL /
// 38.67 = 5.17 becomes 5.2 mmol/L, and an SBP of 138.5 goes to the even 138.
Quantised _round_input_for_esc(const Inputs& inp) {
    return Quantised{inp.age, py_round(inp.sbp, 0), py_round(inp.tc_mgdl / TC_FACTOR, 1),
                     py_round(inp.hdl_mgdl / TC_FACTOR, 1)};
}

// Main effects plus age interactions. For a non-smoking reference person every term is zero, so
// the sum is 0 and the uncalibrated risk is 1 - s0.
double _lp_s2(const Quantised& q, bool smoker, const S2Coefficients& c) {
    const double cage = s2_terms_cage(q), csbp = s2_terms_csbp(q), ctc = s2_terms_ctc(q),
                 chdl = s2_terms_chdl(q), s = smoker ? 1.0 : 0.0;
    return c.age * cage + c.smk * s + c.sbp * csbp + c.tc * ctc + c.hdl * chdl +
           c.age_smk * cage * s + c.age_sbp * cage * csbp + c.age_tc * cage * ctc +
           c.age_hdl * cage * chdl;
}

// Centred at 73 years, 150 mmHg, 6.0 and 1.4 mmol/L and left unscaled, so these coefficients work
// per single unit and cannot share the s2_terms helpers.
double _lp_op(const Quantised& q, bool smoker, bool diabetes, const OpCoefficients& c) {
    const double a = q.age - 73.0, d = diabetes ? 1.0 : 0.0, s = smoker ? 1.0 : 0.0,
                 sbp = q.sbp - 150.0, tc = q.tc_mmol - 6.0, hdl = q.hdl_mmol - 1.4;
    return c.age * a + c.dm * d + c.smk * s + c.sbp * sbp + c.tc * tc + c.hdl * hdl +
           c.age_dm * a * d + c.age_smk * a * s + c.age_sbp * a * sbp + c.age_tc * a * tc +
           c.age_hdl * a * hdl;
}

// The diabetes indicator d is fixed at 1, so call this for diabetic patients only.
double _lp_s2d(const Quantised& q, bool smoker, double age_at_dx, double hba1c_mmol, double egfr,
               const SdCoefficients& c) {
    const double cage = s2_terms_cage(q), csbp = s2_terms_csbp(q), ctc = s2_terms_ctc(q),
                 chdl = s2_terms_chdl(q), s = smoker ? 1.0 : 0.0, d = 1.0;
    const double dx5 = (age_at_dx - 50.0) / 5.0;
    const double hbsd = (hba1c_mmol - 31.0) / 9.34;
    // The floor keeps the logarithm finite when eGFR is zero or negative. An eGFR of 90 gives a z
    // close to 0, as ln 90 is about 4.4998.
    const double z = (std::log(std::max(egfr, 1e-9)) - 4.5) / 0.15;
    return c.cage * cage + c.smk * s + c.csbp * csbp + c.dm * d + c.ctc * ctc + c.chdl * chdl +
           c.cage_smk * cage * s + c.cage_csbp * cage * csbp + c.cage_dm * cage * d +
           c.cage_ctc * cage * ctc + c.cage_chdl * cage * chdl + c.dm_dx5 * d * dx5 +
           c.hbsd * hbsd + c.z * z + c.z2 * z * z + c.hbsd_cage * hbsd * cage + c.z_cage * z * cage;
}

// Keeps the risk off 0 and 1, where the nested logarithms in _calibrate_high become infinite. NaN
// passes through and is caught in calculate_score.
double _clip01(double u) { return std::clamp(u, CLIP_LOW, CLIP_HIGH); }

double _calibrate_high(double u, double scale1, double scale2) {
    const double clipped = _clip01(u);
    // Shifts and stretches the risk on the log(-log(1 - u)) scale, then maps it back. For the male
    // reference person u = 0.0395 gives about -3.211, then 0.3207 + 0.936 * -3.211 = -2.685, and
    // finally about 0.0659.
    return 1.0 - std::exp(-std::exp(scale1 + scale2 * std::log(-std::log(1.0 - clipped))));
}

double _pct(double risk) { return 100.0 * risk; }

// Cuts instead of rounding, so 6.59 becomes 6.5.
double _truncate_1dp(double percent) { return std::floor(percent * 10.0) / 10.0; }

// A limit belongs to the higher band: 2.5 is already "umiarkowane". Age matters too: 6.0 is
// "umiarkowane" at 45 but "wysokie" at 55.
std::string _cat_score2(double percent, int age) {
    if (age < 50) {
        if (percent < 2.5) return "niskie";
        if (percent < 7.5) return "umiarkowane";
        if (percent < 10) return "wysokie";
        return "bardzo wysokie";
    }
    if (percent < 2.5) return "niskie";
    if (percent < 5) return "umiarkowane";
    if (percent < 10) return "wysokie";
    return "bardzo wysokie";
}

// The limits rise at 75: 12.0 is "wysokie" at 72 but "umiarkowane" at 80.
std::string _cat_op(double percent, int age) {
    if (age < 75) {
        if (percent < 5) return "niskie";
        if (percent < 10) return "umiarkowane";
        if (percent < 15) return "wysokie";
        return "bardzo wysokie";
    }
    if (percent < 10) return "niskie";
    if (percent < 15) return "umiarkowane";
    if (percent < 25) return "wysokie";
    return "bardzo wysokie";
}

// Compares the exact texts returned by the category functions. Any other text falls through to the
// strictest goal, so rename categories in both places.
std::string _ldl_goal(std::string_view category) {
    if (category == "niskie" || category == "umiarkowane") return "LDL < 100 mg/dL (2.6 mmol/L)";
    if (category == "wysokie") return "LDL < 70 mg/dL (1.8 mmol/L) i ≥50% redukcji";
    return "LDL < 55 mg/dL (1.4 mmol/L) i ≥50% redukcji";
}

Risk _risk_s2(const Inputs& inp, std::string_view sex) {
    const Quantised q = _round_input_for_esc(inp);
    const S2Coefficients& c = _S2[sex];
    const double u = 1.0 - std::pow(c.s0, std::exp(_lp_s2(q, inp.smoker, c)));
    // The category is taken from the truncated score, so 9.99 is shown as 9.9 and stays below the
    // limit of 10.
    const double p = _truncate_1dp(_pct(_calibrate_high(u, c.scale1, c.scale2)));
    return {p, _cat_score2(p, q.age)};
}

Risk _risk_op(const Inputs& inp, std::string_view sex) {
    const Quantised q = _round_input_for_esc(inp);
    const OpCoefficients& c = _OP[sex];
    const double lp = _lp_op(q, inp.smoker, inp.has_diabetes, c);
    // The mean predictor is subtracted first, so a patient at the mean gets exactly 1 - s0, which
    // is 0.2424 for men.
    const double u = 1.0 - std::pow(c.s0, std::exp(lp - c.mean_lp));
    const double p = _truncate_1dp(_pct(_calibrate_high(u, c.scale1, c.scale2)));
    return {p, _cat_op(p, q.age)};
}

Risk _risk_s2d(const Inputs& inp, std::string_view sex) {
    const Quantised q = _round_input_for_esc(inp);
    const SdCoefficients& c = _SD[sex];
    // The diabetes column has its own s0 but no scales, so those come from the SCORE2 column for
    // the same sex.
    const S2Coefficients& cal = _S2[sex];
    std::optional<double> mmol = inp.hba1c_mmol;
    // _validate already fills in mmol/mol when a percent is given; this serves callers that skip
    // it.
    if (!mmol && inp.hba1c_percent) mmol = _ngsp_to_mmolmol(*inp.hba1c_percent);
    // Without a diagnosis age, the current age is held between 10 and 50: 45 stays 45, while 62
    // becomes 50, which makes the diagnosis term zero.
    const double age_at_dx = inp.age_at_dx ? *inp.age_at_dx : std::max(10, std::min(q.age, 50));
    const double egfr = py_round(inp.egfr.value_or(90.0), 0);
    // The fallback of 31 equals the centre used in _lp_s2d, so an unknown HbA1c adds nothing to
    // the predictor.
    const double hba1c = py_round(mmol.value_or(31.0), 0);
    const double lp = _lp_s2d(q, inp.smoker, age_at_dx, hba1c, egfr, c);
    const double u = 1.0 - std::pow(c.s0, std::exp(lp));
    const double p = _truncate_1dp(_pct(_calibrate_high(u, cal.scale1, cal.scale2)));
    return {p, _cat_score2(p, q.age)};
}

Json calculate_score(Inputs& inp, Options options) {
    std::vector<std::string> notes;
    try {
        notes = _validate(inp, options.strict);
    } catch (const std::invalid_argument& e) {
        return error_map(e.what());
    }
    std::string sex = py_upper(inp.sex);
    if (sex == "K") sex = "F";
    // BySex treats anything but "M" as women, so unknown values must be stopped before a model
    // runs. Validation comes earlier, so a strict range error is reported ahead of this one.
    if (sex != "M" && sex != "F") return error_map("Niepoprawna płeć: " + inp.sex);

    Risk risk;
    std::string_view model;
    // Diabetic patients of 70 or more go to the second branch, whose predictor has its own
    // diabetes terms.
    if (inp.has_diabetes && inp.age < 70) {
        model = MODEL_SD;
        risk = _risk_s2d(inp, sex);
    } else if (inp.age >= 70) {
        model = MODEL_OP;
        risk = _risk_op(inp, sex);
    } else {
        model = MODEL_S2;
        risk = _risk_s2(inp, sex);
    }
    // Absurd magnitudes (say an SBP of 1e300) can turn the predictor into NaN.
    if (std::isnan(risk.score))
        return error_map("Nie można obliczyć ryzyka: wartości wejściowe poza zakresem obliczeń.");

    Json result;
    result["score"] = risk.score;
    result["category"] = risk.category;
    result["model_used"] = model;
    result["ldl_goal"] = _ldl_goal(risk.category);
    result["notes"] = notes;
    return result;
}

// A named rvalue reference is an lvalue, so this calls the overload above and does not recurse.
// HbA1c repairs land in the temporary and are lost to the caller.
Json calculate_score(Inputs&& inp, Options options) { return calculate_score(inp, options); }

}  // namespace kelvora::score2_engine
