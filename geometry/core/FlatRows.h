#pragma once
// Rows of points in one flat array: a buffer that a loop fills again and again (the plane
// sections of a derivation, one per iteration). Row r is points[Begin(r) .. ends[r]). Clear
// keeps the storage, so once a buffer has grown to the largest section it allocates no more.
//
// JoinNearestRows on flat rows makes the same joins, in the same order and with the same
// points, as CVertexMatrix::JoinNearestRows; a row grown by joins is never copied while it
// grows (its pieces are linked, then written out once), and its working storage lives in an
// SRowJoinWork that the caller keeps across calls.

#include "geometry/core/Vertex.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct SFlatRows {
    std::vector<CVertex> points;
    std::vector<std::size_t> ends; // one past the last point of each row

    void Clear()
    {
        points.clear();
        ends.clear();
    }
    std::size_t RowCount() const { return ends.size(); }
    std::size_t Begin(std::size_t r) const { return r == 0 ? 0 : ends[r - 1]; }
    std::size_t RowSize(std::size_t r) const { return ends[r] - Begin(r); }
    std::span<const CVertex> Row(std::size_t r) const { return {points.data() + Begin(r), RowSize(r)}; }
    // Ends the row of the points added since the previous row ended.
    void EndRow() { ends.push_back(points.size()); }
};

// Scratch of the joins, kept by the caller (one per thread) across calls.
struct SRowJoinWork {
    struct Piece {
        std::size_t lo = 0, hi = 0; // the piece's remaining points [lo, hi) within its row
        std::int32_t next = -1, prev = -1;
        std::uint8_t reversed = 0;
    };
    struct Chain {
        std::int32_t head = -1, tail = -1, pieces = 0;
        std::uint8_t flipped = 0;
    };
    struct Pair {
        double d;
        std::int32_t j, k;
        std::uint32_t vj, vk;
    };
    struct Slot {
        std::int64_t x, y, z;
        std::int32_t row;   // -1 empty
        std::uint64_t home; // the slot the cell hashes to
    };
    std::vector<Piece> pieces;
    std::vector<Chain> chains;
    std::vector<std::pair<CVertex, CVertex>> ends; // first and last point of every chain
    std::vector<std::uint8_t> alive;
    std::vector<std::uint32_t> version;
    std::vector<Pair> heap;
    std::vector<Slot> grid;
    std::vector<std::size_t> used; // the grid slots written since it was last emptied
    std::vector<std::int32_t> seen;
    SFlatRows out;

    // JoinRowEnds
    struct EndPair {
        double d;               // squared distance
        std::uint32_t e, f;     // ends 2 r (first point of row r) and 2 r + 1 (last)
    };
    std::vector<std::pair<double, std::uint32_t>> keyed; // the ends with their sort coordinate
    std::vector<EndPair> pairs;
    std::vector<std::uint32_t> pairsAt, pairsOf, cursor; // the pairs of every end
    std::vector<std::uint8_t> joined;        // per end: used by a join
    std::vector<std::int32_t> parent, lowest; // union-find over rows; lowest row of a set
    std::vector<std::uint32_t> freeA, freeB;  // the two ends of a set that no join has used
    std::vector<std::uint8_t> done;           // per pair
    std::vector<std::uint8_t> start;          // per row: joins of equal distances start there
    std::vector<std::int32_t> starts;         // the same as a list
};

// Joins the rows as CVertexMatrix::JoinNearestRows does (see there). Every row needs a point
// (CInvalidArgException otherwise).
void JoinNearestRows(SFlatRows& rows, double tol, SRowJoinWork& work);

// For a caller that reads only the segments of the joined rows (their consecutive points) and
// whether a joined row is open: the joins JoinNearestRows makes, without building the joined
// rows. Every row keeps its place and its points, except that an end point a join drops is
// replaced by the point it is joined to, so the rows give exactly the segments of the joined
// rows. Returns whether a joined row has its ends more than openGap apart. Where the joins cannot
// be taken pair by pair in order of distance (two distances with one square root, a row of one
// point, ends the grid cannot number, ends crowded together), the rows are joined by
// JoinNearestRows itself.
bool JoinRowEnds(SFlatRows& rows, double tol, double openGap, SRowJoinWork& work);
