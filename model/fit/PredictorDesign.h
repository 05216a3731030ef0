#pragma once

#include "fit/DominanceFit.h"
#include "input/PredictorTable.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tallymere
{

// One term of the regression, one coefficient beta_k: a numeric column
// (centred and scaled), or one level of a text column (1 for the
// individuals at that level, 0 for the others).
struct PredictorTerm {
    std::string name;   // the column's name, or "column=level"
    std::string column; // the header's name of the column
    std::string level;  // empty for a numeric term
    // A numeric term's x is (value - centre) / scale, centre the column's
    // mean and scale its sample standard deviation (n - 1 denominator); so
    // beta / scale is the effect per unit of the column. NaN for a level.
    double centre = 0.0;
    double scale = 0.0;

    bool IsLevel() const { return !level.empty(); }
};

// What the design makes of one column of the table.
enum class PredictorColumnRole {
    Individuals, // the first column: it names the individuals and predicts nothing
    Numeric,     // one term, centred and scaled
    Categorical, // one term for each level but the first, the reference level
};

struct PredictorColumn {
    std::string name; // the header's
    PredictorColumnRole role = PredictorColumnRole::Numeric;
    // A numeric column's centre and scale, those of its term.
    double mean = 0.0;
    double sd = 0.0;
    // A categorical column's levels in order of first appearance in the
    // file; the first is the reference level, which has no term of its own.
    std::vector<std::string> levels;
    bool mixed = false; // categorical although some of its cells are numbers
};

// What BuildPredictorDesign makes of a table: the individuals, their
// design matrix, and what the summary of a fit needs to say about it.
struct PredictorDesign {
    // Every individual by number - 1: the contest table's, numbered as
    // there, then those that have a row but no contests, in file order.
    std::vector<std::string> names;
    int contestIndividuals = 0;
    std::vector<PredictorTerm> terms; // in the order of beta
    // The names of the columns read as text although some of their cells
    // are numbers: usually a typing error, so a summary names them.
    std::vector<std::string> mixedColumns;
    std::vector<PredictorColumn> columns; // every column of the header, in order
    StrengthPredictors predictors;        // the design matrix, rows as `names`

    int WithoutContests() const { return static_cast<int>(names.size()) - contestIndividuals; }
};

// Builds the design for a fit of the contest table whose individuals are
// `contestNames` (by number - 1) from a predictor table:
// - each predictor column is numeric when every cell is a number, and text
//   otherwise (a column where only some cells are numbers is text, and is
//   named in mixedColumns). A number is a cell that DecimalToDouble takes
//   whole: [+-]digits[.digits][e[+-]digits] and the like, no blanks, no
//   thousands separators, not "inf" or "nan", within the range of a double;
// - a numeric column gives one term, centred on its mean and divided by its
//   sample sd, both over every individual in the table;
// - a text column gives one 0/1 term for each level but the first, levels
//   told apart by their exact text and taken in order of first appearance;
// - terms follow the columns' order, and there is no intercept.
// Names are matched exactly as the contest table spells them. Throws
// PredictorTableRefusal, for the first fault in file order, for: a record
// whose cell count differs from the header's; a missing value (an empty
// cell or "NA") in any column, the names' included; a name with two rows;
// a header without predictor columns, or with a predictor column that is
// unnamed or named twice; then for an individual of the contests without a
// row; then, column by column, for a numeric column whose values are all
// the same (or too far apart to scale in a double), a text column with a
// single level, and a text column with as many levels as there are
// individuals in the table.
PredictorDesign BuildPredictorDesign(const PredictorCells& cells,
                                     const std::vector<std::string>& contestNames);

// What a front end lists about a design before the fit, one entry per
// column of the table in order: the column's name, what it is used as
// ("ignored" for the column of names, "numeric", "categorical") and how,
// in words: a numeric column with the mean and sd it is centred on and
// scaled by (4 significant digits), a categorical one with its reference
// level and the levels that get an effect, and a note when it is text
// although some of its cells are numbers. Throws only std::bad_alloc.
struct PredictorColumnUse {
    std::string column;
    std::string use;
    std::string how;
};
std::vector<PredictorColumnUse> DescribePredictorColumns(const PredictorDesign& design);

// Reads the predictor table in the file at `path` (ReadPredictorTableFile)
// and builds its design for the contest table's `contestNames`; every
// refusal of the table names the file (PredictorTableRefusal::InFile), and
// a file that cannot be read is refused as ReadPredictorTableFile refuses
// it. Throws std::bad_alloc too.
PredictorDesign ReadPredictorDesign(const std::filesystem::path& path,
                                    const std::vector<std::string>& contestNames);

} // namespace tallymere
