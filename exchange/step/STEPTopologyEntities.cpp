// Topology flattened into geometry: a vertex is its point, an edge one curve from its start
// vertex to its end vertex, a loop one chained group of curves, a face bound that group, reversed
// when the bound runs against its face. A loop of one vertex (the bound of a face round a whole
// closed surface, or a pole's point) is that point, and so is its bound. Geometry taken from
// other instances is cloned before it is changed: results share their objects.
//
// An edge whose curve could not be read (a kind the reader does not know, or data it refused)
// is the chord between its vertices, marked kCurveUnread; its loop and bound carry the mark on
// to the face, which is then left out and named in the log.

#include "exchange/step/STEPEntities.h"
#include "exchange/step/STEPGeometryReads.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/SortChain.h"
#include "geometry/curves/Spline.h"

namespace step_ap242 {

namespace {

SP21Result Bound(const std::vector<SP21Result>& attributes)
{
    if (attributes.size() >= 3 && attributes[1].Index() == SP21Result::POINT)
        return SP21Result::FromPoint(attributes[1].GetPoint()); // a vertex loop has no direction
    if (attributes.size() < 3 || attributes[1].Index() != SP21Result::GEOMETRY)
        return {};
    const auto* loop = dynamic_cast<const CGroupArray*>(attributes[1].GetGeometry().get());
    if (!loop)
        return {};
    auto copy = std::make_shared<CGroupArray>(*loop, 0);
    if (!attributes[2].GetLogical())
        copy->Reverse();
    SP21Result result = SP21Result::FromGeometry(std::move(copy));
    result.flags = attributes[1].flags & SP21Result::kCurveUnread;
    return result;
}

} // namespace

SP21Result StepEvaluate(const CSTEPEntity_VERTEX_POINT&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || !attributes[1].HasValue())
        return {};
    return SP21Result::FromPoint(attributes[1].GetPoint());
}

SP21Result StepEvaluate(const CSTEPEntity_EDGE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 3 || !attributes[1].HasValue() || !attributes[2].HasValue())
        return {};
    return SP21Result::FromGeometry(std::make_shared<CEdge>(attributes[1].GetPoint(), attributes[2].GetPoint()));
}

SP21Result StepEvaluate(const CSTEPEntity_EDGE_CURVE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 5)
        return {};
    CVertex start = attributes[1].GetPoint();
    CVertex end = attributes[2].GetPoint();
    const CGeo* curve = attributes[3].Index() == SP21Result::GEOMETRY ? attributes[3].GetGeometry().get() : nullptr;
    const bool sameSense = attributes[4].GetLogical();
    if (!sameSense)
        std::swap(start, end); // the trim follows the curve's own direction
    std::unique_ptr<CGeo> edge;
    if (curve) {
        edge = CGeo::Clone(curve);
        if (auto* spline = dynamic_cast<CSpline*>(edge.get())) {
            spline->TrimBetweenPoints(start, end);
            // A closed edge (a full circle from its vertex round to it) begins at its vertex,
            // not wherever its curve happens to begin: its loop runs on from there.
            if (start.DistanceTo(end) < tol::kConfusion)
                spline->StartAt(start);
        }
    }
    if (!edge)
        edge = std::make_unique<CEdge>(start, end);
    if (!sameSense)
        edge->Reverse();
    SP21Result result = SP21Result::FromGeometry(std::move(edge));
    if (!attributes[3].HasValue())
        result.flags |= SP21Result::kCurveUnread;
    return result;
}

SP21Result StepEvaluate(const CSTEPEntity_ORIENTED_EDGE&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 5)
        return {};
    const bool orientation = attributes[4].GetLogical();
    if (attributes[3].Index() != SP21Result::GEOMETRY || !attributes[3].GetGeometry())
        return {};
    std::unique_ptr<CGeo> copy = CGeo::Clone(attributes[3].GetGeometry().get());
    if (!copy)
        return {};
    if (!orientation)
        copy->Reverse();
    SP21Result result = SP21Result::FromGeometry(std::move(copy));
    result.flags = attributes[3].flags & SP21Result::kCurveUnread;
    return result;
}

SP21Result StepEvaluate(const CSTEPEntity_PATH&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2)
        return {};
    std::shared_ptr<CGroupArray> group = CopiesOf(attributes[1]);
    // First the edges that follow each other as listed, then whatever ends are left, nearest first.
    SortChain(*group, 5, 0.001);
    SortChain(*group, 2, 1000.0);
    SP21Result result = SP21Result::FromGeometry(std::move(group));
    for (const SP21Result& edge : attributes[1].GetList())
        result.flags |= edge.flags & SP21Result::kCurveUnread;
    return result;
}

SP21Result StepEvaluate(const CSTEPEntity_VERTEX_LOOP&, const std::vector<SP21Result>& attributes)
{
    if (attributes.size() < 2 || attributes[1].Index() != SP21Result::POINT)
        return {};
    return SP21Result::FromPoint(attributes[1].GetPoint());
}

SP21Result StepEvaluate(const CSTEPEntity_FACE_BOUND&, const std::vector<SP21Result>& attributes)
{
    return Bound(attributes);
}

SP21Result StepEvaluate(const CSTEPEntity_FACE_OUTER_BOUND&, const std::vector<SP21Result>& attributes)
{
    SP21Result result = Bound(attributes);
    result.flags |= 1u; // outer, also when the bound gave nothing
    return result;
}

} // namespace step_ap242
