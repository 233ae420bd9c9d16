#pragma once
// Edge records of the edge search tree and the array that holds them. Only x and y take part in
// the arithmetic; z is carried. A record keeps the whole edge (its line) next to the part of it
// that lies in one tree cell (its piece), so that cutting an edge never changes where it meets
// a query.

#include "geometry/core/Vertex.h"
#include "platform/InvalidArgException.h"
#include "platform/RuntimeClass.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

class CVertexArray;

// One edge, or the part of one in a cell: piece start, piece end, line start, line end.
struct CKante {
    CVertex pieceStart;
    CVertex pieceEnd;
    CVertex lineStart;
    CVertex lineEnd;

    constexpr CKante() = default;
    // The whole segment a-b: piece and line are both a-b (an edge as built, or a query).
    constexpr CKante(const CVertex& a, const CVertex& b) : pieceStart(a), pieceEnd(b), lineStart(a), lineEnd(b) {}
    constexpr CKante(const CVertex& ps, const CVertex& pe, const CVertex& ls, const CVertex& le)
        : pieceStart(ps), pieceEnd(pe), lineStart(ls), lineEnd(le)
    {
    }
    constexpr bool operator==(const CKante&) const = default;
};

static_assert(std::is_trivially_copyable_v<CKante>);

// The side of a split line an edge piece lies on.
enum : std::uint8_t { kSideLow = 0, kSideHigh = 1, kSideBoth = 2 };

// A growable array of edge records with checked element access (an index outside raises
// CInvalidArgException).
class CKantenArray : public CObject {
    DECLARE_DYNAMIC(CKantenArray)

public:
    CKantenArray() = default;
    explicit CKantenArray(std::vector<CKante> edges) : m_edges(std::move(edges)) {}
    // One record per segment of the polyline (n points give n - 1 records).
    explicit CKantenArray(const CVertexArray& polyline);

    std::int64_t GetSize() const { return static_cast<std::int64_t>(m_edges.size()); }
    bool IsEmpty() const { return m_edges.empty(); }
    const CKante& operator[](std::int64_t i) const { return m_edges[Checked(i)]; }
    CKante& operator[](std::int64_t i) { return m_edges[Checked(i)]; }
    const CKante& GetAt(std::int64_t i) const { return m_edges[Checked(i)]; }
    std::int64_t Add(const CKante& edge)
    {
        m_edges.push_back(edge);
        return GetSize() - 1;
    }
    void Reserve(std::int64_t count) { m_edges.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0))); }
    const std::vector<CKante>& Edges() const { return m_edges; }

    // (x, y) medians of the pieces' end points: of the 2n sorted x values (and y values) the one
    // at position n, the upper of the two middle ones. An empty array has none and raises
    // CInvalidArgException.
    std::pair<double, double> MedianXY() const;

    // One code per piece for the split at coordinate `value` on `axis` (0 = x, 1 = y): kSideLow
    // when the piece lies at or below it with one end strictly below, kSideHigh when at or above
    // with one end strictly above, kSideBoth when it crosses the split or lies on it.
    std::vector<std::uint8_t> ClassifySides(int axis, double value) const;

    // Hands the pieces to the children of a split, in order: low and high codes go whole to
    // their side; a crossing piece is cut at the split (the cut point with z = 0), each part to
    // the side it lies on, both keeping the line. A piece lying on the split line (no extent
    // across it) cannot be cut and goes whole to both sides.
    void Distribute(int axis, double value, const std::vector<std::uint8_t>& sides, CKantenArray& low,
                    CKantenArray& high) const;

private:
    std::size_t Checked(std::int64_t i) const
    {
        if (i < 0 || i >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<std::size_t>(i);
    }

    std::vector<CKante> m_edges;
};
