#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallymere
{

// Individual `individual`'s label (labels[individual - 1]), empty when the
// list has none for it: the tables' label column.
std::string LabelOf(const std::vector<std::string>& labels, int individual);

// The labels the report and the explorer print, derived from the
// individuals' full names so that no two come out equal. Characters are
// UTF-8 characters as FirstCharacters (common/Utf8.h) counts them. Nothing
// here throws but std::bad_alloc.
//
// The rule (UniqueLabels):
// 1. A name's head is its first kLabelLength (8) characters. A name whose
//    head no other name shares is labelled by its head.
// 2. The names whose heads clash are labelled by their head + tail form: the
//    first 8 - k characters followed by the last k (a name of at most 8
//    characters is its own form). One k serves every clashing name, the
//    smallest in 1..7 for which all labels are distinct and no such form is
//    the head of another name (so that "lizard03" never stands for
//    lizard003 while lizard030 is in the table):
//    lizard003 .. lizard162 become lizar003 .. lizar162.
// 3. A group of clashing names that no k tells apart (equal names, or names
//    that differ only in their middle), or all of them when no k serves
//    every group, is numbered: the head cut short enough to take "~n", n
//    counted up from 1 over the unused labels (lizard~1, lizard~2).

// The label of each of `names`, in the same order.
std::vector<std::string> UniqueLabels(const std::vector<std::string>& names);

// The first 8 - k characters of `name` followed by its last k (the name
// itself when it has at most 8 characters). Precondition: 0 <= k <= 8.
std::string HeadAndTail(std::string_view name, int k);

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
