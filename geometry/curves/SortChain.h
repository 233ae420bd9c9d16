#pragma once
// Chaining of loose curves: the importers join the curves of a group whose ends meet into
// longer curves, first those that follow each other in their stored order (mode 5), then the
// closest ends of what is left (any other mode). Members taking part are curves (edges, arcs,
// conics, splines) and points; their ends are GetStartPoint and GetEndPoint, a gap the
// distance between two ends. Null slots and other members (groups, composite curves,
// surfaces), which the curve join would drop, keep their slots and take no part.
//
// Joint kinds, for members A (the earlier slot) and B:
//   1  A's end to B's start: A then B
//   2  A's end to B's end: B reversed, then A then B
//   3  A's start to B's end: B then A
//   4  A's start to B's start: B reversed, then B then A

#include <cfloat>
#include <cstdint>

class CGroupArray;

// Scan of a mode. Mode 5: consecutive members (i, i + 1), the last with the first; a pair is
// a candidate, of kind 1, when the gap x from i's end to the next start is below the
// tolerance and, with three members or more, the reverse gap from i's start to the next end
// is above it; a later candidate replaces an earlier one and x = 0 ends the scan. Any other
// mode: every pair a < b in slot order and kinds 1 to 4 (kind 2 skipped when B is a point,
// kind 4 when A is, kind 3 when either is); the first smallest gap in that order wins and a
// gap of 0 ends the scan. No candidate with fewer than two members.
struct SChainPair {
    std::int32_t a = -1; // slot of A; -1 when there is no candidate
    std::int32_t b = -1; // slot of B
    std::int32_t kind = 0;
    double gap = DBL_MAX;
};
SChainPair FindChainPair(const CGroupArray& group, std::int32_t mode, double tolerance);

// Repeats while more than one member takes part: finds the pair (FindChainPair), stops when
// there is none or its gap exceeds the tolerance (a gap equal to it is joined), joins A and B
// by their kind with JoinCurves (mode 2, tolerance 0.001), puts the new curve into A's slot
// (deleting A) and removes B's slot (deleting B). When the join gives nothing, A and B stay
// as they are and the chaining stops. The group must own its members (a selection throws
// std::logic_error).
void SortChain(CGroupArray& group, std::int32_t mode, double tolerance);
