#pragma once

// Win matrices written as rows in a test, in the model's form.

#include "HierarchyReference.h"
#include "hierarchy/WinMatrix.h"

namespace tallymere::test
{

inline WinMatrix WinMatrixFrom(const reference::Matrix& rows)
{
    WinMatrix matrix{static_cast<int>(rows.size()), {}};
    for (const auto& row : rows)
        matrix.wins.insert(matrix.wins.end(), row.begin(), row.end());
    return matrix;
}

} // namespace tallymere::test
