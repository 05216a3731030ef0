// The store's columns: one buffer, one span per column, deep copies.
#include "input/SampleStore.h"

#include "ModelFixtures.h"
#include "common/LargePages.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tallymere
{
namespace
{

using test::Columns;
using test::ColumnsOf;

TEST(SampleColumns, LaysColumnsEndToEndInOneBuffer)
{
    SampleBuffer values(6);
    for (std::size_t i = 0; i < 6; ++i)
        values.data()[i] = static_cast<double>(i);
    const double* buffer = values.data();
    const SampleColumns columns(std::move(values), 3, 2);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(ColumnsOf(columns), (Columns{{0, 1}, {2, 3}, {4, 5}}));
    // No copy: the columns are the buffer the reader wrote.
    EXPECT_EQ(columns[0].data(), buffer);
    EXPECT_EQ(columns[2].data(), buffer + 4);
    EXPECT_EQ(columns.end() - columns.begin(), 3);
}

TEST(SampleColumns, CopiesAreDeepAndMovesKeepTheViews)
{
    const Columns ragged = {{1.5, -2.5, 3.5}, {}, {4.25}};
    SampleColumns original(ragged);
    const SampleColumns copy = original;
    EXPECT_EQ(ColumnsOf(copy), ragged);
    EXPECT_NE(copy[0].data(), original[0].data());
    EXPECT_EQ(copy, original);

    const double* before = original[2].data();
    const SampleColumns moved = std::move(original);
    EXPECT_EQ(moved[2].data(), before);
    EXPECT_EQ(ColumnsOf(moved), ragged);

    SampleColumns assigned(Columns{{9.0}});
    assigned = copy;
    EXPECT_EQ(ColumnsOf(assigned), ragged);
    EXPECT_NE(assigned, SampleColumns(Columns{{1.5, -2.5, 3.5}, {}, {4.5}}));
    EXPECT_NE(assigned, SampleColumns(Columns{{1.5, -2.5, 3.5}, {}}));
}

// A large buffer is a mapping of its own; preparing a part of it for
// writing, as a reader does with the room it has just added, must leave it
// one mapping that grows, shrinks and moves whole.
TEST(SampleBuffer, ALargeBufferGrowsAfterAPartWasPreparedForWriting)
{
    SampleBuffer values(381675);
    values.data()[0] = 0.5;
    PrepareForWriting(values.data() + 250000, 131675 * sizeof(double));
    values.data()[381674] = 1.5;
    for (const std::size_t capacity : {477093, 3000000, 200000, 1000}) {
        ASSERT_NO_THROW(values.Resize(capacity)) << capacity;
        PrepareForWriting(values.data() + capacity / 3, capacity / 3 * sizeof(double));
        EXPECT_EQ(values.data()[0], 0.5);
    }
}

TEST(SampleBuffer, ResizingKeepsTheValuesThatFit)
{
    SampleBuffer values(3);
    values.data()[0] = 1.0;
    values.data()[2] = 3.0;
    values.Resize(1 << 20);
    EXPECT_EQ(values.capacity(), std::size_t{1} << 20);
    EXPECT_EQ(values.data()[0], 1.0);
    EXPECT_EQ(values.data()[2], 3.0);
    values.Resize(1);
    EXPECT_EQ(values.data()[0], 1.0);
    values.Resize(0);
    EXPECT_EQ(values.data(), nullptr);
}

TEST(SampleStore, ColumnsAreNumberedFromOne)
{
    const SampleStore store = test::StoreOf({{1.0, 2.0}, {3.0, 4.0}});
    EXPECT_EQ(store.Column(2)[1], 4.0);
    EXPECT_TRUE(store.Column(0).empty());
    EXPECT_TRUE(store.Column(3).empty());
    EXPECT_TRUE(SampleStore{}.Column(1).empty());
}

} // namespace
} // namespace tallymere
