#pragma once

#include "fit/DynamicFit.h"
#include "timeline/Periods.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// The folder a dynamic fit writes, beside the index-and-chains draws that
// every reader of JAGS's layout takes (FitOutput.h):
// - CODAindex.txt and CODAchain<c>.txt: the columns of DynamicResult, named
//   d[i,k] (i the individual's number in individuals.csv, k the period's in
//   periods.csv), then tau, then nu or theta;
// - individuals.csv: "number,name", every individual of the table;
// - periods.csv: "period,start,end,label", one row per period k = 1..K,
//   start and end ISO dates (both days in the period);
// - presence.csv: "individual,first_period,last_period", one row per
//   individual with any present period; a gap between them (an absence in
//   the presence table) shows as missing d[i,k] columns;
// - fit.json: FitProvenance with its `dynamic` member (FitProvenance.h).
// Every file is text that reads back to exactly what was written.

inline constexpr std::string_view kPeriodsFile = "periods.csv";
inline constexpr std::string_view kPresenceFile = "presence.csv";

// "d[i,k]" for 1-based individual i and period k.
std::string DynamicVariableName(int individual, int period);

// The name of column `column` (0-based) of `result` in the written index:
// DynamicVariableName of its strength, "tau", then "nu" or "theta".
std::string DynamicParameterName(const DynamicResult& result, int column);

// What a reader of the folder needs besides the draws: who the individuals
// are, the periods, and each individual's first and last period.
struct DynamicLayout {
    std::vector<std::string> names; // individual i at index i - 1
    std::vector<Period> periods;    // k = 1..K at index k - 1
    struct Span {
        int individual = 0; // 1-based
        int firstPeriod = 0; // 1-based
        int lastPeriod = 0;
    };
    std::vector<Span> presence;
};

// The files written for `chains` chains, in the order written:
// CODAindex.txt, CODAchain1..K.txt, individuals.csv, periods.csv,
// presence.csv, fit.json.
std::vector<std::string> DynamicFitFiles(int chains);

// Writes every file above. Creates DIR when missing; refuses (Refusal)
// naming the file that could not be written.
void WriteDynamicFitFiles(const std::filesystem::path& dir, const DynamicResult& result,
                          int warmup, const std::vector<std::string>& names,
                          const PeriodGrid& grid, const PeriodPresence& presence,
                          const std::string& fitJson);

// The layout of the dynamic fit whose files are in `dir`: nullopt when
// `dir` holds no periods.csv (a static fit, or draws from elsewhere).
// Refuses (Refusal "PATH: line L: reason") a periods.csv, presence.csv or
// individuals.csv that cannot be read or does not agree with the others.
std::optional<DynamicLayout> ReadDynamicLayout(const std::filesystem::path& dir);

// The 0-based period named by `text` in `layout`: a label or an ISO date
// within a period. Refuses (Refusal) naming the text and the first and last
// labels.
int FindLayoutPeriod(const DynamicLayout& layout, std::string_view text);

} // namespace tallymere
