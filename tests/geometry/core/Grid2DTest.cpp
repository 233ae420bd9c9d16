/*
 * Checks the grid templates by comparing the column count and the flat cell vector with results
 * worked out by hand. Cells lie row by row in one vector, so a grid is that vector plus a column
 * count, and the row count follows from the two. Small helpers build grids from literal lists and
 * reduce point grids to their x values, which keeps the expected results short. The later tests
 * turn to point grids: insertion by kind, splitting of Bezier control points, transposing and
 * difference nets. Ranges that reach outside a grid are expected to throw std::out_of_range.
 */
#include "geometry/core/Grid2D.h"

#include "geometry/core/Matrix.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Sets the column count and the cells separately, without Resize, so a test can also make a grid
// with zero columns that still holds cells.
CGrid2D Grid(std::uint32_t columns, std::vector<double> cells)
{
    CGrid2D g;
    g.SetColumns(columns);
    g.Cells() = std::move(cells);
    return g;
}

// One edit and its outcome: op changes a copy of start, then columns and cells are compared with
// the result.
struct GridCase {
    const char* name;
    CGrid2D start;
    std::function<void(CGrid2D&)> op;
    std::uint32_t columns;
    std::vector<double> cells;
};

} // namespace

TEST(CGrid2D, RowCountTreatsZeroColumnsAsOne)
{
    // Six cells in rows of three make two rows; with zero columns the divisor is taken as one,
    // which gives six rows instead of a division by zero.
    EXPECT_EQ(Grid(3, {1, 2, 3, 4, 5, 6}).GetRows(), 2u);
    EXPECT_EQ(Grid(0, {1, 2, 3, 4, 5, 6}).GetRows(), 6u);
}

TEST(CGrid2D, EditingOperationsGiveTheWorkedResults)
{
    // SetSize takes its fill value by pointer, so the lambda captures this local by reference;
    // that is valid because the operations run inside this test.
    const double one = 1.0;
    // Lists read row by row, so a change of width has to relocate cells: {1, 2 | 3, 4} widened to
    // three columns is {1, 2, 0 | 3, 4, 0}. MoveLines takes the target before the source: (0, 1,
    // Columns, 2) copies columns 1 and 2 onto 0 and 1 and leaves the last column as it was. In the
    // opposite direction the ranges overlap, and a plain forward copy would give {1, 1, 1} instead
    // of {1, 1, 2}. Columns merge when they agree in all rows: {0, 0, 1 | 5, 6, 7} keeps its first
    // two because 5 and 6 differ.
    const GridCase cases[] = {
        {"Resize grows with zeros", Grid(2, {1, 2, 3, 4}), [](CGrid2D& g) { g.Resize(3, 2); }, 3, {1, 2, 0, 3, 4, 0}},
        {"Resize shrinks to the corner", Grid(2, {1, 2, 3, 4}), [](CGrid2D& g) { g.Resize(1, 1); }, 1, {1}},
        {"SetSize fills new cells", Grid(2, {1, 2, 3, 4}), [&](CGrid2D& g) { g.SetSize(3, 3, &one); }, 3,
         {1, 2, 1, 3, 4, 1, 1, 1, 1}},
        {"Insert columns copies the column", Grid(2, {1, 2, 3, 4}), [](CGrid2D& g) { g.Insert(1, EGridDirection::Columns, 2); }, 4,
         {1, 2, 2, 2, 3, 4, 4, 4}},
        {"Insert a row copies the row", Grid(2, {1, 2, 3, 4}), [](CGrid2D& g) { g.Insert(0, EGridDirection::Rows, 1); }, 2,
         {1, 2, 1, 2, 3, 4}},
        {"RemoveColumn", Grid(3, {1, 2, 3, 4, 5, 6}), [](CGrid2D& g) { g.RemoveColumn(0); }, 2, {2, 3, 5, 6}},
        {"MoveLines left", Grid(3, {1, 2, 3}), [](CGrid2D& g) { g.MoveLines(0, 1, EGridDirection::Columns, 2); }, 3, {2, 3, 3}},
        {"MoveLines right does not smear", Grid(3, {1, 2, 3}), [](CGrid2D& g) { g.MoveLines(1, 0, EGridDirection::Columns, 2); }, 3,
         {1, 1, 2}},
        {"MoveLines rows", Grid(1, {1, 2, 3, 4}), [](CGrid2D& g) { g.MoveLines(1, 0, EGridDirection::Rows, 3); }, 1, {1, 1, 2, 3}},
        {"Crop", Grid(3, {1, 2, 3, 4, 5, 6}), [](CGrid2D& g) { g.Crop(1, 1, 2, 1); }, 2, {5, 6}},
        {"Reverse rows' cells", Grid(3, {1, 2, 3, 4, 5, 6}), [](CGrid2D& g) { g.Reverse(EGridDirection::Columns); }, 3,
         {3, 2, 1, 6, 5, 4}},
        {"Reverse row order", Grid(3, {1, 2, 3, 4, 5, 6}), [](CGrid2D& g) { g.Reverse(EGridDirection::Rows); }, 3, {4, 5, 6, 1, 2, 3}},
        // A direction value outside the two, as read from damaged data.
        {"Reverse other values", Grid(3, {1, 2, 3}), [](CGrid2D& g) { g.Reverse(static_cast<EGridDirection>(2)); }, 3,
         {1, 2, 3}},
        {"MergeCloseColumns", Grid(4, {0, 0.5, 0.5000001, 1}), [](CGrid2D& g) { g.MergeCloseColumns(1e-6); }, 3,
         {0, 0.5, 1}},
        {"MergeCloseColumns exact", Grid(4, {0, 0.5, 0.5000001, 1}), [](CGrid2D& g) { g.MergeCloseColumns(0); },
         4, {0, 0.5, 0.5000001, 1}},
        {"MergeCloseColumns needs every row", Grid(3, {0, 0, 1, 5, 6, 7}),
         [](CGrid2D& g) { g.MergeCloseColumns(1e-6); }, 3, {0, 0, 1, 5, 6, 7}},
        {"SortRows", Grid(3, {3, 1, 2, 9, 8, 7}), [](CGrid2D& g) { EXPECT_EQ(g.SortRows(), 2u); }, 3,
         {1, 2, 3, 7, 8, 9}},
        {"PasteGrid", Grid(3, {0, 0, 0, 0, 0, 0}),
         [](CGrid2D& g) { EXPECT_EQ(g.PasteGrid(1, 0, Grid(2, {1, 2, 3, 4})), 2u); }, 3, {0, 1, 2, 0, 3, 4}},
    };
    for (const GridCase& c : cases) {
        // The table is const, so the operation works on a copy.
        CGrid2D g = c.start;
        c.op(g);
        // The column count is checked as well as the cells, because the same flat list can stand
        // for grids of different shape.
        EXPECT_EQ(g.GetColumns(), c.columns) << c.name;
        EXPECT_EQ(g.Cells(), c.cells) << c.name;
    }
}

TEST(CGrid2D, MaxDeviationFrom)
{
    // The distances from 1 are 0, 0.5 and 0.75, and the largest is returned without its sign. A
    // grid without cells gives 0 for whatever reference value.
    EXPECT_DOUBLE_EQ(Grid(3, {1, 1.5, 0.25}).MaxDeviationFrom(1), 0.75);
    EXPECT_EQ(CGrid2D().MaxDeviationFrom(5), 0.0);
}

TEST(CGrid2D, RangesOutsideTheGridAreRefused)
{
    CGrid2D g = Grid(3, {1, 2, 3, 4, 5, 6});
    // Insert copies the column at the position, so position 3 of a three-column grid has nothing
    // to copy.
    EXPECT_THROW(g.Insert(3, EGridDirection::Columns, 1), std::out_of_range);
    // The source columns 0 and 1 exist, but the targets would be 2 and 3.
    EXPECT_THROW(g.MoveLines(2, 0, EGridDirection::Columns, 2), std::out_of_range);
    EXPECT_THROW(g.Crop(2, 0, 2, 1), std::out_of_range);
    EXPECT_THROW(g.RemoveColumn(3), std::out_of_range);
    // A two-column grid pasted at column 2 would need a column 3; pasting does not widen the grid.
    EXPECT_THROW(g.PasteGrid(2, 0, Grid(2, {1, 2})), std::out_of_range);
    // The refused calls must leave the cells untouched, so the ranges have to be checked before
    // anything is written.
    EXPECT_EQ(g.Cells(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(CIntGrid, ResizeAndRemoveColumn)
{
    CIntGrid g;
    g.Resize(2, 2);
    // Cells are addressed as (column, row), so the value 2 at (1, 0) comes second in the flat
    // vector.
    g(0, 0) = 1;
    g(1, 0) = 2;
    g(0, 1) = 3;
    g(1, 1) = 4;
    g.Resize(3, 2);
    EXPECT_EQ(g.Cells(), (std::vector<std::int32_t>{1, 2, 0, 3, 4, 0}));
    g.RemoveColumn(1);
    EXPECT_EQ(g.GetColumns(), 2u);
    // Removing column 1 from {1, 2, 0 | 3, 4, 0} takes the 2 and the 4 out and closes both rows.
    EXPECT_EQ(g.Cells(), (std::vector<std::int32_t>{1, 0, 3, 0}));
}

// ---------------------------------------------------------------- CPointGrid

namespace {

// Builds a grid of one row with points on the x axis. The column count is set last because it is
// taken from the number of points.
CPointGrid Row(std::initializer_list<double> xs)
{
    CPointGrid g;
    for (double x : xs)
        g.Cells().emplace_back(x, 0.0, 0.0);
    g.SetColumns(static_cast<std::uint32_t>(g.Cells().size()));
    return g;
}

// Reduces the points to their x values, in storage order, so that expectations can be written as
// plain numbers.
std::vector<double> Xs(const CPointGrid& g)
{
    std::vector<double> out;
    for (const CVertex& p : g.Cells())
        out.push_back(p.x);
    return out;
}

} // namespace

TEST(CPointGrid, InsertPointsByKind)
{
    // Its x of 9 occurs in none of the rows below, so a 9 in a result can have come only from this
    // point.
    const CVertex given(9, 0, 0);
    struct {
        std::uint32_t pos;
        int kind;
        std::vector<double> xs;
    } const cases[] = {
        {1, 1, {0, 0, 0, 1, 2}}, // copies of the point before
        {1, 2, {0, 1, 1, 1, 2}}, // copies of the point at the position
        {1, 0, {0, 9, 9, 1, 2}}, // the given point
        {3, 2, {0, 1, 2, 2, 2}}, // appending: no point at the position, the one before serves
        {0, 1, {0, 0, 0, 1, 2}}, // at the front: no point before, the one at it serves
        {2, 3, {0, 1, 0, 1, 2}}, // the run of two lines ending before the position, in order
        {1, 4, {0, 1, 2, 1, 2}}, // the run of two lines starting at the position, in order
        {1, 7, {0, 9, 9, 1, 2}}, // any other kind: the given point
    };
    // Each case inserts two columns into {0, 1, 2}. Kind 3 at position 2 copies columns 0 and 1
    // and gives {0, 1, 0, 1, 2}; kind 4 at position 1 copies columns 1 and 2 and gives {0, 1, 2,
    // 1, 2}.
    for (const auto& c : cases) {
        CPointGrid g = Row({0, 1, 2});
        g.InsertPoints(c.pos, EGridDirection::Columns, 2, c.kind, given);
        EXPECT_EQ(Xs(g), c.xs) << "pos " << c.pos << " kind " << c.kind;
        EXPECT_EQ(g.GetColumns(), 5u);
    }
    CPointGrid rows = Row({0, 1});
    rows.InsertPoints(1, EGridDirection::Rows, 1, 1, given); // a new row copying row 0
    EXPECT_EQ(rows.GetRows(), 2u);
    EXPECT_EQ(Xs(rows), (std::vector<double>{0, 1, 0, 1}));

    // Kind 4 along columns: the new rows copy rows 1 and 2 of a one-column grid.
    CPointGrid column = Row({0, 1, 2});
    column.Transpose();
    column.InsertPoints(1, EGridDirection::Rows, 2, 4, given);
    EXPECT_EQ(Xs(column), (std::vector<double>{0, 1, 2, 1, 2}));

    // Runs reaching outside the grid are refused and leave it as it was.
    CPointGrid g = Row({0, 1, 2});
    // Kind 3 would need the columns -1 and 0, and kind 4 in the next call the columns 2 and 3.
    EXPECT_THROW(g.InsertPoints(1, EGridDirection::Columns, 2, 3, given), std::out_of_range);
    EXPECT_THROW(g.InsertPoints(2, EGridDirection::Columns, 2, 4, given), std::out_of_range);
    EXPECT_EQ(Xs(g), (std::vector<double>{0, 1, 2}));

    CPointGrid empty;
    // Kind 2 finds no neighbour on either side in an empty grid, so the given point fills the
    // three new columns.
    empty.InsertPoints(0, EGridDirection::Columns, 3, 2, given);
    EXPECT_EQ(empty.GetColumns(), 3u);
    EXPECT_EQ(Xs(empty), (std::vector<double>{9, 9, 9}));
}

TEST(CPointGrid, MoveColumnsAndCropKeepTheirBlocks)
{
    CPointGrid g = Row({0, 1, 2, 3, 4});
    // Columns 0 to 2 move onto 1 to 3 through an overlap; column 4 lies outside the block and
    // keeps its value.
    g.MoveColumnsOrRows(1, 0, EGridDirection::Columns, 3);
    EXPECT_EQ(Xs(g), (std::vector<double>{0, 0, 1, 2, 4}));

    CPointGrid c = Row({0, 1, 2, 3, 4});
    c.Crop(1, 0, 2, 1);
    EXPECT_EQ(c.GetColumns(), 2u);
    EXPECT_EQ(Xs(c), (std::vector<double>{1, 2}));
}

TEST(CPointGrid, SubdivideSplitsTheSegmentByDeCasteljau)
{
    CPointGrid g;
    g.SetColumns(6);
    g.Cells() = {{-1, 5, 0}, {0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}, {7, 7, 7}};
    // Splits the cubic whose four control points start at column 1. The first midpoints are (0.5,
    // 1), (2, 2) and (3.5, 1), the next (1.25, 1.5) and (2.75, 1.5), the last (2, 1.5). Four
    // points become seven, so six columns become nine, and the points on either side of the
    // segment stay as they were.
    g.SubdivideAt(0.5, 3, 1);
    const std::vector<CVertex> expected = {{-1, 5, 0},     {0, 0, 0},    {0.5, 1, 0},  {1.25, 1.5, 0}, {2, 1.5, 0},
                                           {2.75, 1.5, 0}, {3.5, 1, 0},  {4, 0, 0},    {7, 7, 7}};
    EXPECT_EQ(g.GetColumns(), 9u);
    EXPECT_EQ(g.Cells(), expected);
    // The grid now has nine columns, and a cubic starting at column 6 would need column 9.
    EXPECT_THROW(g.SubdivideAt(0.5, 3, 6), std::out_of_range);
}

namespace {

// A grid whose point (c, r) is (c, r, 10 c + r).
CPointGrid Numbered(std::uint32_t columns, std::uint32_t rows)
{
    CPointGrid g(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            g(c, r) = CVertex(c, r, 10.0 * c + r);
    return g;
}

} // namespace

TEST(CPointGrid, BlockAndTransposeKeepPointsByIndex)
{
    const CPointGrid g = Numbered(3, 2);
    // The arguments are first column, first row, width and height; the z values 11 and 21 show
    // which points were taken.
    const CPointGrid block = g.GetBlock(1, 1, 2, 1);
    EXPECT_EQ(block.GetColumns(), 2u);
    EXPECT_EQ(block.Cells(), (std::vector<CVertex>{{1, 1, 11}, {2, 1, 21}}));
    EXPECT_THROW(g.GetBlock(2, 0, 2, 1), std::out_of_range);

    CPointGrid t = g;
    t.Transpose();
    EXPECT_EQ(t.GetColumns(), 2u);
    EXPECT_EQ(t.GetRows(), 3u);
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(t(c, r), g(r, c));

    CPointGrid curve = Row({0, 1, 2, 3});
    curve.Transpose(); // one row of n points becomes one column of n rows
    EXPECT_EQ(curve.GetColumns(), 1u);
    EXPECT_EQ(curve.GetRows(), 4u);

    CPointGrid none;
    none.Transpose();
    EXPECT_EQ(none.GetRows(), 0u);
}

TEST(CPointGrid, MapAdjacentPairsGivesDifferenceNets)
{
    const CPointGrid g = Numbered(3, 2);
    const auto diff = [](const CVertex& a, const CVertex& b) { return b - a; };
    const TGrid2D<CVektor> du = g.MapAdjacentPairs(EGridDirection::Columns, diff);
    EXPECT_EQ(du.GetColumns(), 2u);
    EXPECT_EQ(du.GetRows(), 2u);
    // This is point (2, 1) minus point (1, 1), that is (2, 1, 21) - (1, 1, 11). Pairing neighbours
    // costs one line in the chosen direction, so three columns give two.
    EXPECT_EQ(du(1, 1), CVektor(1, 0, 10));
    const TGrid2D<CVektor> dv = g.MapAdjacentPairs(EGridDirection::Rows, diff);
    EXPECT_EQ(dv.GetColumns(), 3u);
    EXPECT_EQ(dv.GetRows(), 1u);
    EXPECT_EQ(dv(2, 0), CVektor(0, 1, 1));
}

TEST(CPointGrid, SubdivideColumnsMatchesTheRowSplitTransposed)
{
    // Two columns of four rows: each column holds the control points of one cubic.
    CPointGrid g(2, 4);
    g.Cells() = {{0, 0, 0}, {5, 0, 1}, {1, 3, 0}, {5, 2, 2}, {2, 3, 1}, {6, 4, 3}, {3, 0, 0}, {7, 6, 1}};
    CPointGrid viaRows = g;
    // Transposing turns the columns into rows, so the row split serves as the reference for the
    // column split.
    viaRows.Transpose();
    viaRows.SubdivideAt(0.3, 3, 0);
    viaRows.Transpose();
    g.SubdivideColumnsAt(0.3, 3);
    EXPECT_EQ(g.GetColumns(), 2u);
    EXPECT_EQ(g.GetRows(), 7u);
    for (std::size_t i = 0; i < g.Cells().size(); ++i) {
        EXPECT_NEAR(g.Cells()[i].x, viaRows.Cells()[i].x, 1e-12);
        EXPECT_NEAR(g.Cells()[i].y, viaRows.Cells()[i].y, 1e-12);
        EXPECT_NEAR(g.Cells()[i].z, viaRows.Cells()[i].z, 1e-12);
    }
    // After the split there are seven rows, while degree 7 needs eight control points.
    EXPECT_THROW(g.SubdivideColumnsAt(0.5, 7), std::out_of_range);

    CPointGrid line = Row({0, 2});
    // Degree 1 reduces the split to one interpolation, here the midpoint between 0 and 2.
    line.SubdivideAt(0.5, 1, 0);
    EXPECT_EQ(Xs(line), (std::vector<double>{0, 1, 2}));
}

TEST(CPointGrid, FirstRowAndClosure)
{
    CPointGrid g = Row({1, 2, 1});
    // The column count stays at three, so these points form a second row, which neither the first
    // row nor its closure test may include.
    g.Cells().emplace_back(5, 5, 5);
    g.Cells().emplace_back(6, 6, 6);
    g.Cells().emplace_back(7, 7, 7);
    EXPECT_EQ(g.GetFirstRow().size(), 3u);
    EXPECT_TRUE(g.IsFirstRowClosed(1e-6));
    EXPECT_FALSE(Row({1, 1}).IsFirstRowClosed(1e-6)); // two coinciding points are no closed row
    EXPECT_FALSE(Row({0, 1, 1e-6}).IsFirstRowClosed(1e-6)); // strictly closer than tol
}

TEST(CPointGrid, TransformMovesEveryPoint)
{
    CPointGrid g = Row({0, 1});
    CMatrix m = CMatrix::Identity4();
    m.Translate(CVektor(0, 0, 2));
    g.Transform(m);
    EXPECT_EQ(g.Cells()[1], CVertex(1, 0, 2));
}

