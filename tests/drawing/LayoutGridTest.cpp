#include "drawing/sheet/LayoutGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

SLayoutCell Item(double tag)
{
    SLayoutCell c;
    c.x0 = tag;
    c.empty = 0;
    return c;
}

// Tag of each cell, -1 for a default cell.
std::vector<double> Tags(const CLayoutGrid& g)
{
    std::vector<double> out;
    for (const SLayoutCell& c : g.Cells())
        out.push_back(c.empty ? -1 : c.x0);
    return out;
}

// One row of items with these boxes (item coordinates, y up).
CLayoutGrid Row(const std::vector<SBox2D>& boxes)
{
    CLayoutGrid g;
    for (std::uint32_t i = 0; i < boxes.size(); ++i)
        g.At(i, SLayoutCell::OfItem(boxes[i]));
    return g;
}

// Sheet rectangles: x from left, y down.
SBox2D Rect(double x0, double y0, double x1, double y1) { return SBox2D{x0, x1, y0, y1}; }

// Where each item's box lies on the sheet, in storage order of the items (their x0 as a tag).
std::vector<std::pair<double, double>> Positions(const CLayoutGrid& g)
{
    std::vector<std::pair<double, double>> out;
    for (std::uint32_t r = 0; r < g.GetRows(); ++r)
        for (std::uint32_t c = 0; c < g.GetColumns(); ++c)
            if (!g(c, r).empty) {
                const CVertex p = g.GetItemPosition(c, r);
                out.emplace_back(p.x, p.y);
            }
    return out;
}

} // namespace

TEST(CLayoutGrid, ResizePlacesContentByFlags)
{
    struct {
        std::uint32_t fromColumns;
        std::vector<double> from;
        std::uint32_t columns, rows;
        int flags;
        std::vector<double> expected;
    } const cases[] = {
        {1, {1}, 3, 1, CLayoutGrid::kAnchorRight, {-1, -1, 1}},
        {1, {1}, 3, 1, 0, {1, -1, -1}},
        {3, {1, 2, 3}, 2, 2, CLayoutGrid::kReflow, {1, 2, 3, -1}},
        {1, {1, 2}, 1, 3, CLayoutGrid::kAnchorBottom, {-1, 1, 2}},
        {3, {1, 2, 3}, 2, 1, CLayoutGrid::kAnchorRight, {1, 2}}, // shrinking ignores the anchor
    };
    for (const auto& c : cases) {
        CLayoutGrid g;
        g.SetColumns(c.fromColumns);
        for (double t : c.from)
            g.Cells().push_back(Item(t));
        g.Resize(c.columns, c.rows, c.flags);
        EXPECT_EQ(g.GetColumns(), c.columns);
        EXPECT_EQ(Tags(g), c.expected) << "flags " << c.flags;
    }
}

TEST(CLayoutGrid, DefaultCellAndAt)
{
    const SLayoutCell d;
    EXPECT_EQ(d.empty, 1);
    EXPECT_TRUE(d.bounds.IsEmpty());
    EXPECT_EQ(d.colMax, 0.0);

    CLayoutGrid g;
    SLayoutCell x = Item(4);
    x.bounds = SBox2D{0, 1, 0, 2};
    SBox2D& extent = g.At(4, x);
    EXPECT_EQ(g.GetColumns(), 5u);
    EXPECT_EQ(g.GetRows(), 1u);
    EXPECT_EQ(Tags(g), (std::vector<double>{-1, -1, -1, -1, 4}));
    EXPECT_EQ(&extent, &g.Cells()[4].bounds);
    EXPECT_EQ(extent.ymax, 2.0);

    g.FreeCells();
    EXPECT_EQ(g.GetRows(), 0u);
    g.At(0, x); // a grid without rows grows a row first
    EXPECT_EQ(g.GetRows(), 1u);
}

TEST(CLayoutGrid, FitColumnsFlowsIntoRowsThatFitTheHeight)
{
    // Three items 100 wide and 50 high in a rectangle 250 wide: two columns, two rows.
    const std::vector<SBox2D> boxes(3, SBox2D{0, 100, 0, 50});
    struct Case {
        double height;
        int fit;
    } cases[] = {{100, 3}, {99, 2}, {49, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.height);
        CLayoutGrid g = Row(boxes);
        EXPECT_EQ(g.FitColumns(Rect(10, 20, 260, 20 + k.height)), k.fit);
        EXPECT_EQ(g.GetColumns(), 2u);
        EXPECT_EQ(g.GetRows(), 2u);
        EXPECT_EQ(g.GetItemCount(), 3);
    }
    CLayoutGrid g = Row(boxes);
    g.FitColumns(Rect(10, 20, 260, 200));
    EXPECT_EQ(Positions(g), (std::vector<std::pair<double, double>>{{10, 20}, {110, 20}, {10, 70}}));
    const SBox2D e = g.GetExtent(1, 1);
    EXPECT_EQ(e.xmin, 10);
    EXPECT_EQ(e.xmax, 210);
    EXPECT_EQ(e.ymin, 20);
    EXPECT_EQ(e.ymax, 120);

    CLayoutGrid wide = Row({SBox2D{0, 300, 0, 10}, SBox2D{0, 10, 0, 10}});
    EXPECT_EQ(wide.FitColumns(Rect(0, 0, 250, 1000)), 0) << "an item wider than the rectangle";
    EXPECT_EQ(wide.GetColumns(), 1u);
}

TEST(CLayoutGrid, ItemsOfARowShareItsReference)
{
    // Heights 50 and 30 with different y ranges: the row spans y -10..50 of the items.
    CLayoutGrid g = Row({SBox2D{0, 100, 0, 50}, SBox2D{-20, 80, -10, 20}});
    ASSERT_EQ(g.FitColumns(Rect(0, 0, 500, 500)), 2);
    const CVertex o0 = g.GetCellOrigin(0, 0), o1 = g.GetCellOrigin(1, 0);
    EXPECT_EQ(o0.y, 50);
    EXPECT_EQ(o1.y, 50) << "the origins line up";
    EXPECT_EQ(o1.x, 120) << "column 0 is 100 wide, column 1 starts at its xmin -20";
    // row top + rowMax - own ymax
    EXPECT_EQ(g.GetItemPosition(1, 0).y, 0 + 50 - 20);
    EXPECT_EQ(g.GetItemPosition(1, 0).x, 100);
}

TEST(CLayoutGrid, RangesMeasuresAndSearches)
{
    CLayoutGrid g = Row({SBox2D{0, 10, 0, 5}, SBox2D{-5, 20, 1, 2}, SBox2D{0, 1, 0, 1}});
    g.Resize(2, 2, CLayoutGrid::kReflow); // 0 1 / 2 empty
    g.ResetRanges();
    EXPECT_EQ(g.GetColumnRange(0), std::make_pair(0.0, 10.0));
    EXPECT_EQ(g.GetColumnRange(1), std::make_pair(-5.0, 20.0)) << "the empty cell is absent";
    EXPECT_EQ(g.GetRowRange(0), std::make_pair(0.0, 5.0));
    g.EqualizeColumns();
    EXPECT_EQ(g(1, 1).colMin, -5.0) << "written into empty cells too";
    EXPECT_EQ(g.FindNthOccupied(2), (CLayoutGrid::SCell{0, 1}));
    EXPECT_EQ(g.FindNthOccupied(9), (CLayoutGrid::SCell{1, 1})) << "fewer: the last cell";
    EXPECT_EQ(CLayoutGrid().FindNthOccupied(0), (CLayoutGrid::SCell{0, 0}));

    CLayoutGrid s = Row({SBox2D{0, 1, 0, 1}});
    s.InsertEmptyBlock(0, 0, 0, 0);
    s.InsertEmptyBlock(0, 0, 0, 0);
    EXPECT_EQ(Tags(s), (std::vector<double>{-1, -1, 0}));
    s.ShrinkToUsed();
    EXPECT_EQ(s.GetRows(), 3u);
    CLayoutGrid none;
    none.ShrinkToUsed();
    EXPECT_EQ(none.GetColumns(), 1u);
    EXPECT_EQ(none.GetRows(), 1u);
}

TEST(CLayoutGrid, OverlapsAreStrict)
{
    CLayoutGrid g = Row({SBox2D{0, 100, 0, 50}, SBox2D{0, 100, 0, 50}});
    ASSERT_EQ(g.FitColumns(Rect(0, 0, 500, 500)), 2); // items at x 0..100 and 100..200, y 0..50
    EXPECT_FALSE(g.FindOverlap(Rect(200, 0, 300, 50)).found) << "touching the right edge";
    EXPECT_FALSE(g.FindOverlap(Rect(0, 50, 300, 60)).found) << "touching the bottom";
    EXPECT_FALSE(g.FindOverlap(Rect(150, 10, 150, 20)).found) << "an empty rectangle";
    const auto o = g.FindOverlap(Rect(150, 10, 160, 20));
    EXPECT_TRUE(o.found);
    EXPECT_EQ(o.lo, (CLayoutGrid::SCell{1, 0}));
    EXPECT_EQ(o.hi, (CLayoutGrid::SCell{1, 0}));
}

TEST(CLayoutGrid, LayoutMovesItemsClearOfObstacles)
{
    const std::vector<SBox2D> three(3, SBox2D{0, 100, 0, 50});
    // An obstacle over the last item of a 3-column row: the item moves to the next row.
    {
        CLayoutGrid g = Row(three);
        ASSERT_TRUE(g.Layout(Rect(0, 0, 300, 200), {Rect(250, 10, 290, 40)}));
        EXPECT_EQ(Positions(g), (std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {0, 50}}));
        EXPECT_EQ(g.GetColumns(), 2u) << "the emptied third column is dropped by the shrink";
    }
    // There again it overlaps (an obstacle down the right side and across): a second insertion.
    {
        CLayoutGrid g = Row(three);
        ASSERT_TRUE(g.Layout(Rect(0, 0, 300, 200), {Rect(50, 10, 290, 40)}));
        // First try empties columns 0..2 of row 0 and leaves nothing overlapping.
        EXPECT_FALSE(g.FindOverlap(Rect(50, 10, 290, 40)).found);
    }
    // Across the whole first row: the grid starts below the obstacle.
    {
        CLayoutGrid g = Row(three);
        ASSERT_TRUE(g.Layout(Rect(0, 0, 300, 200), {Rect(0, 0, 300, 30)}));
        EXPECT_EQ(g.GetOrigin().y, 30);
        EXPECT_EQ(g.GetItemPosition(0, 0).y, 30);
    }
    // The moved item would reach below the rectangle: the layout fails.
    {
        CLayoutGrid g = Row(three);
        EXPECT_FALSE(g.Layout(Rect(0, 0, 300, 80), {Rect(250, 10, 290, 40)}));
    }
    // Not all items fit at all.
    {
        CLayoutGrid g = Row(three);
        EXPECT_FALSE(g.Layout(Rect(0, 0, 150, 100), {}));
    }
}
