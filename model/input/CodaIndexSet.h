#pragma once

#include "common/WorkControl.h"
#include "input/Draws.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tallymere
{

// A CODA index ("name first last" per line) with its chain files, as JAGS,
// OpenBUGS and the R packages around them write them: <stem>CODAchain1.txt,
// 2, ... beside <stem>CODAindex.txt, or under names of the user's own.

// True when `line`, the first line of a file that holds a token, reads as an
// index line: a name that is not a number and two line numbers.
bool IsIndexLine(std::string_view line);

// The index beside a chain file named <stem>CODAchain<k>.txt, if there is
// one: such a chain file opens the whole set.
std::optional<std::filesystem::path> IndexBesideChainFile(const std::filesystem::path& path);

// The chain files beside the index at `index`, chain 1 first. The stem is
// the index's name without its extension and without a trailing "index" (any
// case): "jags30" for jags30.index, "runCODA" for runCODAindex.txt. The
// names tried, in turn, are <stem>chain<k> with the index's extension,
// <stem>-chain<k>.coda, <stem>chain<k>.txt and CODAchain<k>.txt; the first
// of these that names a file beside the index names the set's chains.
// Refuses no chain file under any of these names, naming each chain 1 it
// looked for, and a gap in the chain numbers.
std::vector<std::filesystem::path> ChainFilesBeside(const std::filesystem::path& index);

// Chain files chosen by the user, whatever their names, in the order of the
// number in each name (the last run of digits before the extension:
// jags30-chain2.coda is chain 2). When a name has no number or two names
// share one, the order given.
std::vector<std::filesystem::path> InChainOrder(std::vector<std::filesystem::path> chains);

// The variables of the index at `index` and, per chain file in the order of
// `chains` (ChainFilesBeside when none are given), each variable's values
// from its lines. Refuses, naming the file, its line and why: an index line
// that is not a name and two line numbers, an empty or reversed range, a
// name listed twice, overlapping ranges, members of a family with different
// lengths, an index without variables, the refusals of ChainFilesBeside, a
// chain file shorter than a range, a line of a range without an iteration
// number and a value. A value that is not a number is kept as NaN with its
// fault (see Draws). With a `control`, reports the fraction of the chain
// files read and throws WorkCancelled once it is cancelled; throws
// std::bad_alloc too.
Draws ReadCodaSet(const std::filesystem::path& index,
                  const std::optional<std::vector<std::filesystem::path>>& chains,
                  const WorkControl* control);
Draws ReadCodaSet(const std::filesystem::path& index, const WorkControl* control);

} // namespace tallymere
