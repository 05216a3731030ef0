#pragma once

#include <string>
#include <vector>

namespace tallymere
{

// Individual `individual`'s label (labels[individual - 1]), empty when the
// list has none for it: the tables' label column.
std::string LabelOf(const std::vector<std::string>& labels, int individual);

// The labels the report and the explorer print, derived from the
// individuals' full names by one rule for the whole set, so that two
// different names print differently and no printed label reads as another
// individual's name or label. Characters are UTF-8 characters as
// FirstCharacters (common/Utf8.h) counts them. Nothing here throws but
// std::bad_alloc.
//
// The rule (UniqueLabels):
// 1. A name of at most kLabelLength (8) characters prints whole.
// 2. A longer name is its stem followed by its number, the digits it ends
//    with (none for "BeatriceLong"). The longer names of one stem print that
//    stem cut alike to 8 - w characters followed by their numbers whole, w
//    the longest of their numbers: lizard001 .. lizard099 print lizar001 ..
//    lizar099 (lizard091 among them), Chameleon1 .. Chameleon35 print
//    Chamel1 .. Chamel35, BeatriceLong prints Beatrice. A stem whose
//    numbers have more than 7 digits prints its first 8 characters.
// 3. A label clashes when it equals another's label, or when it is shorter
//    than its name and begins another individual's name ("lizard09" would
//    read as lizard090). The stems whose labels clash print together: their
//    common beginning, less any digits it ends with, cut alike, followed by
//    the rest of each name whole, when no rest is longer than 7 characters
//    (Chameleon_A1, Chameleon_B1 print ChamelA1, ChamelB1).
// 4. What still clashes (equal names, names that differ only in their
//    middle, a shortened name equal to another's whole name) is numbered: as
//    much of the name as leaves room for "~n", n counted up from 1 to the
//    first label that clashes with nothing (Ann~1, Ann~2). A name that
//    prints whole is numbered only when another name is equal to it.

// The label of each of `names`, in the same order.
std::vector<std::string> UniqueLabels(const std::vector<std::string>& names);

// How one individual's label fares among the others: cut (the label is
// not the whole name: a typed text of more than 8 characters, or a name the
// rule above shortened), and equal to another individual's label.
struct LabelCheck {
    bool cut = false;
    bool duplicate = false;
};

// The check of each individual, names[i] and labels[i] being its name and
// label. Precondition: as many names as labels.
std::vector<LabelCheck> CheckLabels(const std::vector<std::string>& names,
                                    const std::vector<std::string>& labels);

} // namespace tallymere
