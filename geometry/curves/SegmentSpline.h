#pragma once
// The segment layout the Bezier chain (CCseg) and the power-basis curve (CCpoly) share: one
// degree (0 .. 15) per segment in a COrder, a knot vector of order 0 with segments + 1
// breakpoints, and the table of segment starts into the control points. The two layouts
// differ only in whether neighbouring segments share their joint point:
//   ESegmentJoints::Shared   (Bezier)       start[i + 1] = start[i] + n_i,
//                                           points = sum n_i + 1 (none without segments);
//   ESegmentJoints::Separate (power basis)  start[i + 1] = start[i] + n_i + 1,
//                                           points = sum (n_i + 1).
//
// Stored form (after the subclass's class tag): the spline part (Spline.h), then one unsigned
// byte per segment, its degree. Loading reads the record into a fresh curve and takes it over
// only when it is sound: degrees above 15, a knot vector of another order than 0 or a point
// count other than the layout's raise the archive's exception, and the curve stays as it was.
//
// Not a class of its own in files or in the run-time class tree: records and IsKindOf name
// CCseg and CCpoly directly under CSpline.

#include "geometry/curves/Spline.h"

#include <cstdint>

enum class ESegmentJoints : std::uint8_t { Shared, Separate };

template <ESegmentJoints Joints>
class TSegmentSpline : public CSpline {
public:
    void Serialize(CArchive& ar) override;

    // Degree of segment i, i clamped to the segments; 0 for an empty degree list.
    int GetSegmentDegree(int i) const override;
    int GetDegreeAt(double t) const override;
    int GetKnotCount() const override { return m_segments + 1; }
    // Prefix sums of the layout's point steps: segments + 1 entries.
    void CalcSegmentStarts() override;

    const COrder& GetOrder() const { return m_order; }
    COrder& GetOrder() { return m_order; }

protected:
    TSegmentSpline();
    // The spline part and the degree list; segment table rebuilt.
    TSegmentSpline(const TSegmentSpline& other);
    TSegmentSpline& operator=(const TSegmentSpline& other);
    ~TSegmentSpline() override;

    COrder m_order;
};

extern template class TSegmentSpline<ESegmentJoints::Shared>;
extern template class TSegmentSpline<ESegmentJoints::Separate>;
