#pragma once
// A chain of curve members (edges, arcs, spline curves) joined end to start and treated as one
// curve: the groove and product cross-sections of the rolling model, the outlines of drawing
// templates, spline approximations by arcs and lines.
//
// Members are curves or vertex markers (CGeoVertex). A marker stands where a member collapsed
// to a point while the chain was edited; it keeps that member's ident and point ids so that
// whatever finds the member by ident still finds a position. Curve navigation skips markers.
//
// Parameter: member index (every member counts, markers included) plus the member's own
// parameter. t >= member count is the end of the last member; an index below 0 (t <= -1) is
// the sequence's out-of-range error.
//
// Positions are member indexes. An operation that finds or returns a position gives End()
// (the member count) when there is none; positions of untouched members stay valid within one
// operation but not across operations that insert or remove members.
//
// Stored form: exactly that of CGroupArray (name, member count, one object per slot), under
// the class name "CComposite", versionable schema 0. Edges and arcs store only their class, so
// a reloaded composite holds default members in their places.
//
// Where CComposite lives (in geometry/curves/):
//   Composite.cpp:        points, tangents, parameters, areas, volumes, intersections, splitting, conversions
//   CompositeEditing.cpp: member replacement, collapse to markers, ids, snapping, sense
//   CompositeCleanUp.cpp: removal of short members
//   CompositeFillets.cpp: rounded corners, bridges
//   CompositeJoints.cpp:  joints, range replacement
//   CompositeOffset.cpp:  offsets

#include "geometry/core/Box.h"
#include "geometry/core/GroupArray.h"

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

class CPlane;

// CComposite::RoundCorner's answer when the offset by -r leaves no curve on one side of the
// corner: no fillet of that radius fits there, and the corner stays as it was. A geometric
// outcome its callers expect; neither refused data nor a program error (a wrong index stays
// std::out_of_range and reaches the command's handler).
class CCornerNotRounded : public std::exception {
public:
    const char* what() const noexcept override { return "no curve on one side of the corner"; }
};

class CComposite : public CGroupArray {
    DECLARE_SERIAL(CComposite)
public:
    // Empty, ident -1 (archive loading). The other constructors set the ident to 0 and build
    // members with point ids -1.
    CComposite();
    // Edges A-B and B-C.
    CComposite(const CVertex& a, const CVertex& b, const CVertex& c);
    // Edges P[i]-P[i+1] for i < edgeCount (0: all). Throws std::invalid_argument when
    // edgeCount exceeds the point count - 1.
    explicit CComposite(std::span<const CVertex> points, std::int32_t edgeCount = 0);
    // Four edges at z = 0 from (xmin, ymax) down, along the bottom, up and back along the top.
    explicit CComposite(const SBox2D& rect);
    // A polyline with a tangent arc at every corner whose tangent length, from the radius
    // limited so that neighbouring corners fit (LimitCornerRadii), exceeds tol::kConfusion. A polyline
    // whose last point lies within tol::kConfusion of its first is closed and also filleted there.
    // Throws std::invalid_argument when the counts differ.
    CComposite(const std::vector<CVertex>& points, const std::vector<double>& radii);
    // Clones of the members, the source's ident; always an owning chain.
    CComposite(const CComposite& source);
    CComposite& operator=(const CComposite& other);
    ~CComposite() override;

    // --- the geometry interface ---
    bool IsComposite() const override { return true; }
    std::int32_t GetType() const override { return GEO_COMPOSITE; }
    // Sums over the members present.
    double GetArea(double x0, double x1) const override;
    double GetTotalArea() const override;
    double GetVolume(double x0, double x1) const override;
    double GetTotalVolume() const override;
    // First and last member, markers not skipped; the origin and the zero vector for an empty
    // chain (or a missing member there).
    CVektor GetStartTangent() const override;
    CVektor GetEndTangent() const override;
    CVertex GetStartPoint() const override;
    CVertex GetEndPoint() const override;
    CVertex GetPoint(double t) const override;
    CVektor GetTangent(double t) const override;
    // Drop the members before / after t's member and trim that member. A negative t or a
    // member index beyond the chain does nothing. At an integer t = k the start trim leaves
    // member k whole, the end trim leaves a marker in its place.
    void SetStartParameter(double t) override;
    void SetEndParameter(double t) override;
    // Removes degenerate and short members (not longer than 0.002) and merges collinear
    // edges; see CompositeCleanUp.cpp.
    void CleanUp() override;
    // The member parameter of the nearest member point in x-y (first of equals), or -1.
    double GetParameter(const CVertex& p) const override;
    // The nearest hit at or ahead of the ray's origin, or -1.
    double IntersectRay(const SLine& ray) const override;
    // The chain as one curve: the members' curves joined in order (GroupToCseg,
    // GroupToNurbsCurve), markers contributing nothing; null when no member converts.
    std::unique_ptr<CGeo> ToCseg() const override;
    std::unique_ptr<CGeo> ToNurbsCurve() const override;

    // --- chain operations ---
    // The crossing with the plane nearest (3D) to the plane's origin: true and t set, or
    // false and t = -1.
    bool IntersectPlaneNearest(const CPlane& plane, double& t) const;
    // The first crossing with the plane in chain order (members in order, each member's own
    // first crossing): true and t set, or false and t = -1. Contours that are functions of the
    // plane's normal direction cross once; this is the parameter of that point.
    bool ProjectPoint(const CPlane& plane, double& t) const;
    // Keeps the piece between a and b: the end is cut first, then the start; both cut points
    // are taken on the members as they were before the cut.
    void GetPart(double a, double b);
    // Splits the member at t in two (nothing when t's fraction is at most tol::kParamConfusion).
    void SplitAt(double t);

    // --- navigation ---
    std::int32_t End() const { return GetSize(); }
    bool IsEnd(std::int32_t p) const { return p < 0 || p >= GetSize(); }
    // A member that exists and is no vertex marker.
    static bool IsCurveMember(const CGeo* g) { return g && !g->IsVertex(); }
    // The first position after p (p = -1: from the start) whose member matches, else End().
    template <class Pred>
    std::int32_t FindNext(std::int32_t p, Pred pred) const
    {
        for (std::int32_t i = p < -1 ? 0 : p + 1; i < GetSize(); ++i)
            if (pred(GetAt(i)))
                return i;
        return End();
    }
    // The nearest position before p (p = End(): from the end) whose member matches, else End().
    template <class Pred>
    std::int32_t FindPrev(std::int32_t p, Pred pred) const
    {
        for (std::int32_t i = (p > GetSize() ? GetSize() : p) - 1; i >= 0; --i)
            if (pred(GetAt(i)))
                return i;
        return End();
    }
    std::int32_t NextCurve(std::int32_t p) const { return FindNext(p, IsCurveMember); }
    std::int32_t PrevCurve(std::int32_t p) const { return FindPrev(p, IsCurveMember); }

    // --- joint measures ---
    // +1 for a left turn, -1 for a right turn, 0 below 0.01 degree; p = q asks the member: an
    // arc its sense, a marker the joint of its neighbours.
    std::int32_t TurnSense(std::int32_t p, std::int32_t q) const;
    // The angle (0 .. pi) between p's end tangent and q's start tangent; p = q asks an arc for
    // its own turn and a marker for the joint of its neighbours.
    double TurnAngle(std::int32_t p, std::int32_t q) const;

    // --- member editing ---
    // g takes the old member's ident and point ids; the old member is deleted.
    void ReplaceMember(std::int32_t p, std::unique_ptr<CGeo> g);
    // A marker there moves to P; any other member becomes a marker at P.
    void CollapseToVertex(std::int32_t p, const CVertex& point);
    // A member shorter than tol::kConfusion becomes a marker at its start point; true when it did.
    bool CollapseIfDegenerate(std::int32_t p);
    // Every marker onto the end of the member before it (the first onto the first curve's start).
    void SnapVertices();
    // Fills the unset ids between the first id a and the next id b of the id sequence
    // start0, end0, start1, ... in integer steps between the set ids around each gap.
    void InterpolateIds(std::int32_t a, std::int32_t b);

    // --- fillets, merging, offset (CompositeFillets.cpp, CompositeJoints.cpp, CompositeOffset.cpp) ---
    // 1 when the edges at p and q were merged into one or their kink (below 0.01 degree)
    // smoothed by a tangent arc; p = q tries the joints on both sides of p.
    std::int32_t MergeJoint(std::int32_t p, std::int32_t q);
    // Puts a copy of g between the curves around p and q; bit 0 / bit 1 of the result: the
    // joint before / after the copy merged.
    std::int32_t ReplaceRange(std::int32_t p, std::int32_t q, const CGeo& g);
    // A fillet of signed radius r between the curve before and the curve after the stretch
    // p..q, consuming what lies between. Its position, or End() with the chain unchanged.
    std::int32_t BridgeSegments(std::int32_t p, std::int32_t q, double r);
    // Fillets the corner at a marker or arc p with signed radius r, touching the neighbours
    // that survive an offset by -r. Its position, or End() when nothing was done. Throws
    // CCornerNotRounded, the chain unchanged, when that offset leaves no curve on one side.
    std::int32_t RoundCorner(std::int32_t p, double r);
    // Fillets every joint turning more than 0.1 degree in r's sense.
    void RoundAllCorners(double r);
    // Offsets the chain by d (positive: to the right), in steps so that members vanishing on
    // the way are handled where they vanish. False when 140 steps did not reach d; the chain
    // then holds the last step tried.
    bool Offset(double d);

    // Counted clean-up passes: the clean-up stops after this many even when short members
    // remain that it cannot resolve.
    static constexpr std::int32_t kMaxCleanUpPasses = 10;

    // --- builder's marks, kept in memory only (never stored, copied with the chain) ---
    // What built the chain (the rolling contours put their half code here); 0 by default.
    std::int32_t GetKind() const { return m_kind; }
    void SetKind(std::int32_t kind) { m_kind = kind; }
    // A finished chain has been through its builder's last step: marked, then cleaned up.
    bool IsFinished() const { return m_finished; }
    void Finish()
    {
        m_finished = true;
        CleanUp();
    }

private:
    std::int32_t m_kind = 0;
    bool m_finished = false;
    // Offset with the steps used (for the benchmark and the tests).
    friend struct CompositeOffsetAccess;
    bool OffsetCounted(double d, std::int32_t* stepsUsed);
    // ReplaceRange, also giving the position of the inserted copy.
    std::int32_t ReplaceRangeAt(std::int32_t p, std::int32_t q, const CGeo& g, std::int32_t& copyAt);
    // One clean-up pass from step 3 on: the short members; true when something changed.
    bool CleanUpShortMembers(std::int32_t& unresolved);
    bool CleanUpShortEdge(std::int32_t t);
    bool CleanUpShortArc(std::int32_t t);
    void CleanUpShortRun(std::int32_t first, std::int32_t last);
    void RoundCornerIfPossible(std::int32_t p, double r);
    // Turns the member into a marker at point with both ids -1.
    void MarkerWithoutIds(std::int32_t p, const CVertex& point);
};

// Offset with the number of steps it took, for benchmarks and tests.
struct CompositeOffsetAccess {
    static bool Offset(CComposite& c, double d, std::int32_t& stepsUsed) { return c.OffsetCounted(d, &stepsUsed); }
};
