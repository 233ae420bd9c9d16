#pragma once
// A kd-tree over the edges of a polygon in the x-y plane (z is carried, never compared): where a
// segment first meets the edges, whether it meets any, and whether a point lies inside, outside
// or on the polygon. Nodes split alternately chosen axes at the median of their edges' end
// coordinates and cut the edges that cross the split, so that a leaf holds only what lies in its
// cell and a query visits only the cells it passes, nearest part first. A node stops splitting
// when even the better median split would leave all of its edges on one side; there is no
// bucket size.

#include "geometry/core/Box.h"
#include "geometry/core/KantenArray.h"

#include <cstdint>
#include <memory>

class CVertexArray;

class CEdgeTree {
public:
    // FirstHit's answer when the query meets no edge.
    static constexpr double kNoHit = 2.0;

    CEdgeTree() = default;
    CEdgeTree(const CEdgeTree&) = delete;
    CEdgeTree& operator=(const CEdgeTree&) = delete;
    ~CEdgeTree();

    // The tree over the n - 1 segments of a polyline. Locate needs it closed (last point equal
    // to the first).
    static std::unique_ptr<CEdgeTree> Build(const CVertexArray& polyline);
    // Fills this node and its subtree from the edges (dropping what it held), which it takes
    // over: they become the leaf's array or are handed on to the children.
    void BuildNode(std::unique_ptr<CKantenArray> edges);

    // The smallest parameter t along the query's line (0 at its start, 1 at its end) at which
    // the query meets an edge; kNoHit (2.0) when it meets none. A query running along an edge
    // counts as a hit at t = 1 when one of its ends lies on that edge. The answer is the one
    // testing every whole edge gives: a query touching or lying on a split searches both cells.
    double FirstHit(const CKante& query) const;
    // 1 when the query segment meets some edge, else 0.
    int AnyHit(const CKante& query) const;
    // 1 inside, -1 outside, 0 on an edge (exactly on its line, vertices included). (xmax, ymax) is the upper corner of the polygon's box;
    // the polygon must lie within -1 < x < xmax + 1 and -1 < y < ymax + 1, since the test ray
    // starts just outside that box.
    int Locate(const CVertex& p, double xmax, double ymax) const;

    // The node's parts: an inner node has an axis (0 = x, 1 = y), a split coordinate and two
    // children, the low one holding what lies at or below the split; a leaf has only edges.
    bool IsLeaf() const { return m_edges != nullptr; }
    std::uint8_t GetAxis() const { return m_axis; }
    double GetSplit() const { return m_split; }
    const CEdgeTree* GetLow() const { return m_low.get(); }
    const CEdgeTree* GetHigh() const { return m_high.get(); }
    const CKantenArray* GetEdges() const { return m_edges.get(); }

private:
    // Whether p lies exactly on an edge, searching every cell whose closed region holds it.
    bool Touches(const CVertex& p) const;
    // The query's part in this node's cell is a-b; the query's line stays as given.
    double FirstHitWithin(const CKante& query, const CVertex& a, const CVertex& b, double slack) const;
    int AnyHitWithin(const CKante& query, const CVertex& a, const CVertex& b, const SBox2D& queryBox,
                     double slack) const;

    std::uint8_t m_axis = 0;
    double m_split = 0.0;
    std::unique_ptr<CEdgeTree> m_low;
    std::unique_ptr<CEdgeTree> m_high;
    std::unique_ptr<CKantenArray> m_edges;
    // The x-y boxes of all pieces and of all whole edges below the node. A cell reaches to
    // infinity on its open sides, so a query can cross many cells whose edges lie far from it;
    // the queries skip a node whose edges their leaf tests would all reject.
    SBox2D m_pieceBox;
    SBox2D m_lineBox;
};
