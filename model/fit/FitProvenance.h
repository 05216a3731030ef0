#pragma once

#include "common/LinkFunction.h"
#include "fit/PredictorDesign.h"
#include "timeline/Periods.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// What a fit records about itself beside its draws, so that whoever opens
// the draws later knows how they were made: the settings in DIR/fit.json
// and, with predictors, the coding of each coefficient in DIR/terms.csv.
//
// fit.json (keys in this order; `seed` is text, as it may not fit a
// double; `focal` and `predictors` are null when there are none):
//     {"contests": "contests.csv", "link": "logit", "prior_sd": 1.5,
//      "chains": 4, "samples": 5000, "warmup": 1000, "seed": "12345",
//      "focal": null,
//      "predictors": {"file": "traits.csv", "terms": [
//        {"number": 1, "term": "mass", "column": "mass", "level": null,
//         "centre": 20.5, "scale": 3.25}, ...]}}
//
// A dynamic fit (DynamicFit.h) adds a last member, which a static fit's
// record does not have:
//      "dynamic": {"period": "month", "tau_sd": 1, "presence": "stays.csv",
//                  "periods": 12}
// `period` is --period's text, a number for N days; `presence` is the
// presence table's file as the user named it, null without one; `periods`
// is K, the number of periods.
//
// terms.csv, one row per coefficient beta[number], in that order:
//     number,term,column,level,centre,scale
//     1,mass,mass,,20.5,3.25
//     2,colour=blue,colour,blue,,
// (a numeric term leaves `level` empty, a level term `centre` and `scale`).
// Numbers are written in the shortest text that reads back to the same
// double, so both files give back exactly the terms that were written.

inline constexpr std::string_view kFitProvenanceFile = "fit.json";
inline constexpr std::string_view kTermsFile = "terms.csv";

struct FitProvenance {
    std::string contests; // the contest table's file, as the user named it
    LinkFunction link = LinkFunction::Logit;
    double priorSd = 1.5;
    int chains = 4;
    int samples = 5000; // kept draws per chain
    int warmup = 1000;
    std::uint64_t seed = 1;
    std::optional<std::string> focal; // the focal individual's name
    struct Predictors {
        std::string file; // as the user named it
        std::vector<PredictorTerm> terms;
    };
    std::optional<Predictors> predictors;
    struct Dynamic {
        PeriodLength period;
        double tauSd = 1.0;                  // t
        std::optional<std::string> presence; // the presence table's file
        int periods = 0;                     // K
    };
    std::optional<Dynamic> dynamic; // only for a dynamic fit
};

// The provenance of a fit run with `settings` on the table in the file
// `contestsFile`: the focal individual by its name in `names` (name of
// individual k at k - 1), and when there are `terms`, the predictors' file
// and terms. Throws only std::bad_alloc.
FitProvenance ProvenanceOf(const FitSettings& settings, const std::vector<std::string>& names,
                           const std::string& contestsFile, const std::string& predictorsFile = {},
                           const std::vector<PredictorTerm>& terms = {});

// The record's fit.json text, ending in a line feed. Throws only
// std::bad_alloc.
std::string FitProvenanceJson(const FitProvenance& record);

// Reads fit.json text. Refuses (Refusal, one message) text that is not
// JSON or lacks a member, or a member of the wrong kind or out of range;
// the message names the member. Throws std::bad_alloc too.
FitProvenance ParseFitProvenance(std::string_view text);

// The terms.csv text of `terms`. Throws only std::bad_alloc.
std::string TermsCsv(const std::vector<PredictorTerm>& terms);

// Reads terms.csv text. Refuses (Refusal, "line L: reason") a header other
// than the one above, a row without six cells, numbers out of order (row k
// must be number k) and a numeric term whose centre or scale is not a
// finite number (scale positive), or a level term with either. Throws
// std::bad_alloc too.
std::vector<PredictorTerm> ParseTermsCsv(std::string_view text);

// The record of the fit whose files are in `dir`: nullopt when there is no
// DIR/fit.json (draws from elsewhere, or from a fit before fit.json);
// otherwise ParseFitProvenance of it, refused with the file's name before the
// message ("PATH: REASON"), or `Cannot read "PATH".`.
std::optional<FitProvenance> ReadFitProvenance(const std::filesystem::path& dir);

// The terms in the file at `path` (a fit's terms.csv), refused as
// ParseTermsCsv refuses them with the file's name before the message, or
// `Cannot read "PATH".`.
std::vector<PredictorTerm> ReadTermsFile(const std::filesystem::path& path);

} // namespace tallymere
