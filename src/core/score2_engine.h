#pragma once
// Ten-year cardiovascular risk with the SCORE2 family (SCORE2, SCORE2-OP, SCORE2-Diabetes),
// calibrated to the ESC high-risk region. Pure functions, no state.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace kelvora::score2_engine {

inline constexpr double TC_FACTOR = 38.67;  // mg/dL per mmol/L, total and HDL cholesterol
inline constexpr double CLIP_LOW = 1e-15;
inline constexpr double CLIP_HIGH = 0.999999999999999;

struct Inputs {
    std::string sex;  // "M", "F" or "K", any case
    int age = 0;
    double sbp = 0.0;
    double tc_mgdl = 0.0;
    double hdl_mgdl = 0.0;
    bool smoker = false;
    bool has_diabetes = false;
    std::optional<int> age_at_dx;
    std::optional<double> hba1c_mmol;
    std::optional<double> hba1c_percent;
    std::optional<double> egfr;
};

struct Options {
    bool strict = true;
};

// Result map {score, category, model_used, ldl_goal, notes}, or {error, model_used: null,
// notes: []}. Never throws for bad values. Validation writes repaired HbA1c units back into inp.
// Called as calculate_score(inp, {.strict = false}).
Json calculate_score(Inputs& inp, Options options = {});
Json calculate_score(Inputs&& inp, Options options = {});

// Notes of the plausibility checks; in strict mode throws std::invalid_argument with the
// first failing message instead.
[[nodiscard]] std::vector<std::string> _validate(Inputs& inp, bool strict);

// Coefficient columns, one per sex.
struct S2Coefficients {
    double age, smk, sbp, tc, hdl, age_smk, age_sbp, age_tc, age_hdl, s0, scale1, scale2;
};
struct OpCoefficients {
    double age, dm, smk, sbp, tc, hdl, age_dm, age_smk, age_sbp, age_tc, age_hdl, s0, mean_lp,
        scale1, scale2;
};
struct SdCoefficients {
    double cage, smk, csbp, dm, ctc, chdl, cage_smk, cage_csbp, cage_dm, cage_ctc, cage_chdl,
        dm_dx5, hbsd, z, z2, hbsd_cage, z_cage, s0;
};
template <typename Column>
struct BySex {
    Column men;
    Column women;
    // sex is "M" or "F" after normalisation.
    const Column& operator[](std::string_view sex) const { return sex == "M" ? men : women; }
};

extern const BySex<S2Coefficients> _S2;
extern const BySex<OpCoefficients> _OP;
extern const BySex<SdCoefficients> _SD;  // calibrated with the scale1/scale2 of _S2

// Values as read off the ESC charts: whole years, whole mmHg, cholesterol in mmol/L to 0.1.
struct Quantised {
    int age;
    double sbp;
    double tc_mmol;
    double hdl_mmol;
};

struct Risk {
    double score;  // percent, truncated to one decimal
    std::string category;
};

Quantised _round_input_for_esc(const Inputs& inp);
double _lp_s2(const Quantised& q, bool smoker, const S2Coefficients& c);
double _lp_op(const Quantised& q, bool smoker, bool diabetes, const OpCoefficients& c);
double _lp_s2d(const Quantised& q, bool smoker, double age_at_dx, double hba1c_mmol, double egfr,
               const SdCoefficients& c);
Risk _risk_s2(const Inputs& inp, std::string_view sex);
Risk _risk_op(const Inputs& inp, std::string_view sex);
Risk _risk_s2d(const Inputs& inp, std::string_view sex);
double _calibrate_high(double u, double scale1, double scale2);
double _clip01(double u);
double _pct(double risk);
double _truncate_1dp(double percent);
std::string _cat_score2(double percent, int age);
std::string _cat_op(double percent, int age);
std::string _ldl_goal(std::string_view category);
double _ngsp_to_mmolmol(double percent);
double _mmolmol_to_ngsp(double mmol);

}  // namespace kelvora::score2_engine
