/*
 * Checks that reshaping a grid of patches moves whole patches to the right cells. Each patch
 * carries a number in its single control point, so a grid can be written as a list of tags, row by
 * row, and read back the same way after an operation. A table pairs a start grid and an operation
 * with the expected column count and tags; a second test covers copying and a rejected insertion.
 */
#include "geometry/surfaces/PatchGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A patch told apart by its one-point net; an empty net reads as -1.
CPatch Tagged(double tag)
{
    CPointGrid net(1, 1);
    net(0, 0) = CVertex(tag, 0, 0);
    return CPatch(std::move(net));
}

CPatchGrid TagGrid(std::uint32_t columns, std::vector<double> tags)
{
    CPatchGrid g;
    // The number of tags must be a multiple of columns: the division drops a remainder, and the
    // loop below would then write past the last cell.
    g.SetSize(columns, static_cast<std::uint32_t>(tags.size() / columns));
    for (std::size_t i = 0; i < tags.size(); ++i)
        g.Cells()[i] = Tagged(tags[i]);
    return g;
}

std::vector<double> Tags(const CPatchGrid& g)
{
    std::vector<double> out;
    // Emptiness is tested first because an empty net has no point (0, 0) to read.
    g.ForEach([&](const CPatch& p) { out.push_back(p.IsEmpty() ? -1 : p.GetNet()(0, 0).x); });
    return out;
}

} // namespace

TEST(CPatchGrid, ReshapesMoveWholePatches)
{
    // Some operations in the table capture this patch by reference, so it has to outlive the
    // table.
    const CPatch fill = Tagged(9);
    const struct {
        const char* why;
        CPatchGrid start;
        std::function<void(CPatchGrid&)> op;
        std::uint32_t columns;
        std::vector<double> tags;
    } cases[] = {
        {"rotate (0, -1): A B C gives B C A", TagGrid(3, {1, 2, 3}), [](CPatchGrid& g) { g.Rotate(EGridDirection::Columns, -1); }, 3,
         {2, 3, 1}},
        {"rotate by one moves column c to c + 1", TagGrid(3, {1, 2, 3, 4, 5, 6}),
         [](CPatchGrid& g) { g.Rotate(EGridDirection::Columns, 1); }, 3, {3, 1, 2, 6, 4, 5}},
        {"rotate by a multiple of the count", TagGrid(3, {1, 2, 3}), [](CPatchGrid& g) { g.Rotate(EGridDirection::Columns, -6); }, 3,
         {1, 2, 3}},
        {"rotate rows", TagGrid(1, {1, 2, 3}), [](CPatchGrid& g) { g.Rotate(EGridDirection::Rows, 4); }, 1, {3, 1, 2}},
        {"grow: new cells hold empty nets", TagGrid(2, {1, 2, 3, 4}), [](CPatchGrid& g) { g.SetSize(3, 3); }, 3,
         {1, 2, -1, 3, 4, -1, -1, -1, -1}},
        {"shrink drops the outer patches", TagGrid(2, {1, 2, 3, 4}), [](CPatchGrid& g) { g.SetSize(1, 2); }, 1, {1, 3}},
        {"transpose", TagGrid(3, {1, 2, 3, 4, 5, 6}), [](CPatchGrid& g) { g.Transpose(); }, 2, {1, 4, 2, 5, 3, 6}},
        {"reverse within rows", TagGrid(3, {1, 2, 3, 4, 5, 6}), [](CPatchGrid& g) { g.Reverse(EGridDirection::Columns); }, 3,
         {3, 2, 1, 6, 5, 4}},
        {"reverse the rows", TagGrid(3, {1, 2, 3, 4, 5, 6}), [](CPatchGrid& g) { g.Reverse(EGridDirection::Rows); }, 3,
         {4, 5, 6, 1, 2, 3}},
        {"insert copies of the column before", TagGrid(2, {1, 2, 3, 4}),
         [&](CPatchGrid& g) { g.InsertPatches(1, EGridDirection::Columns, 1, 1, fill); }, 3, {1, 1, 2, 3, 3, 4}},
        {"insert the run behind the position", TagGrid(3, {1, 2, 3}),
         [&](CPatchGrid& g) { g.InsertPatches(1, EGridDirection::Columns, 2, 4, fill); }, 5, {1, 2, 3, 2, 3}},
        {"insert rows of the fill patch", TagGrid(2, {1, 2}),
         [&](CPatchGrid& g) { g.InsertPatches(0, EGridDirection::Rows, 1, 0, fill); }, 2, {9, 9, 1, 2}},
        {"the fill may be a patch of the grid itself", TagGrid(2, {1, 2, 3, 4}),
         [](CPatchGrid& g) { g.InsertPatches(2, EGridDirection::Columns, 1, 0, g(0, 1)); }, 3, {1, 2, 3, 3, 4, 3}},
    };
    for (const auto& c : cases) {
        // The operation works on a copy, as the table is const. In the last case the fill is a
        // reference to cell (0, 1) of this very grid, and its tag 3 must still reach both new
        // cells.
        CPatchGrid g = c.start;
        c.op(g);
        // The tags alone do not fix the shape: six of them could be 3 x 2 or 2 x 3.
        EXPECT_EQ(g.GetColumns(), c.columns) << c.why;
        EXPECT_EQ(Tags(g), c.tags) << c.why;
    }
}

TEST(CPatchGrid, CopiesAreDeepAndBadRunsLeaveTheGrid)
{
    CPatchGrid a = TagGrid(2, {1, 2});
    const CPatchGrid b = a;
    // Writing to a control point, not replacing a patch, shows whether the copy shares nets with
    // the original.
    a(0, 0).GetNet()(0, 0).x = 7;
    EXPECT_EQ(Tags(b), (std::vector<double>{1, 2}));

    // A run of two is asked for at position 1 of two columns, where just one patch lies on either
    // side. The check must come before anything is moved, since the tags have to be unchanged
    // afterwards.
    EXPECT_THROW(a.InsertPatches(1, EGridDirection::Columns, 2, 3, Tagged(9)), std::out_of_range);
    EXPECT_EQ(Tags(a), (std::vector<double>{7, 2}));
}
