#pragma once

#include "common/TextFields.h"
#include "fit/DominanceFit.h"
#include "fit/FitProvenance.h"
#include "input/Draws.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// Writes a fit's draws in the index-and-chains layout that JAGS writes, so
// that every reader of that layout takes them:
// - DIR/CODAindex.txt: one line per column, "NAME first last", NAME the
//   column's FitParameterName (d[k] with k the individual's number, so a
//   focal individual's number is skipped; then with predictors beta[1] ..
//   beta[p] and sigma; then with draws nu or theta) and first..last the
//   column's lines in each chain file;
// - DIR/CODAchain<c>.txt for chains c = 1..K: the columns one after the
//   other, each line "iteration value", iterations warmup+1..warmup+samples;
//   values in the shortest text that reads back to the same double;
// - DIR/individuals.csv: header "number,name", then every individual with
//   its name (RFC 4180 quoting), focal one included.
// `names` holds the name of individual k at index k - 1. Creates DIR when
// missing. Refuses (Refusal, common/Errors.h) naming the file or folder that
// could not be written; files written before the failure are left in place.
void WriteFitDraws(const std::filesystem::path& dir, const FitResult& result, int warmup,
                   const std::vector<std::string>& names);

// Writes everything a fit leaves in its folder: WriteFitDraws's files,
// DIR/fit.json from `record` and, when the record has predictors,
// DIR/terms.csv (FitProvenance.h). Refuses as WriteFitDraws does.
void WriteFitFiles(const std::filesystem::path& dir, const FitResult& result,
                   const FitProvenance& record, const std::vector<std::string>& names);

// Writes `text` to the file at `path`, replacing it; refuses naming the file
// when it cannot be written.
void WriteTextFile(const std::filesystem::path& path, std::string_view text);

// The names of the files WriteFitFiles writes for `chains` chains, in the
// order written: CODAindex.txt, CODAchain1.txt .. CODAchain<K>.txt,
// individuals.csv, terms.csv with predictors (`withTerms`), fit.json.
std::vector<std::string> FitDrawFiles(int chains, bool withTerms);

// Those of FitDrawFiles(chains, withTerms) that `dir` already holds, in
// that order; none when `dir` does not exist. Never throws but
// std::bad_alloc.
std::vector<std::string> FitDrawFilesPresent(const std::filesystem::path& dir, int chains,
                                             bool withTerms);

// The name of individual `individual`'s strength in the written draws:
// "d[k]".
std::string FitVariableName(int individual);

// The name of a draw term in the written draws: "nu" (Davidson's, logit
// link) or "theta" (the probit's threshold); empty for none.
std::string DrawTermName(DrawTermKind kind);

// The name of column `column` (0-based) of `result` in the written draws:
// FitVariableName of its individual for a strength, "beta[k]" for
// coefficient k (1-based), "sigma", and DrawTermName of the draw term.
std::string FitParameterName(const FitResult& result, int column);

// The fit's draws as a load of the files WriteFitDraws writes gives them:
// one variable per column, named FitParameterName, in column order, and the
// chains in order. Never throws but std::bad_alloc.
Draws FitDraws(const FitResult& result);

} // namespace tallymere
