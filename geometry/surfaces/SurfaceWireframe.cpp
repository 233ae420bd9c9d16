// The wireframe of a parametric surface: iso lines at the knot values inside the trimmed
// range, clipped by the trim loops, followed by the loops themselves; all refined in the
// parameter plane and mapped onto the surface at the end.

#include "foundation/settings/Tridesign.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/core/Wireframe.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

// Fine enough for drawing: 0.05 mm chords, 20 degrees, every criterion.
CTridesign WireframeDesign()
{
    return CTridesign(0.05, 1000.0, 0.3490658503988659, 1, 16383);
}

// The iso lines of one direction: axis 1 gives lines u = k (points (k, value)), axis 2 lines
// v = k (points (value, k)). Knot values repeated within tol::kParamConfusion give one line; a trimmed surface
// gets lines strictly inside its range only, split where the loops leave the region.
void AddIsoLines(const CKnotenvektor& knots, std::int32_t spans, double lo, double hi,
                 double otherLo, double otherHi, const CVertexMatrix* loops, int axis,
                 std::vector<CVertexArray>& lines)
{
    double previous = loops ? lo : -DBL_MAX;
    const double upper = loops ? hi : DBL_MAX;
    std::vector<double> values;
    for (std::int32_t i = 0; i <= spans; ++i) {
        const double k = CSurface::DomainKnot(knots, i);
        if (!(k > previous + tol::kParamConfusion && k < upper))
            continue;
        previous = k;
        values.clear();
        if (loops) {
            loops->GetScanIntervals(axis, k, values);
        } else {
            values.push_back(otherLo);
            values.push_back(otherHi);
        }
        for (std::size_t j = 0; j + 1 < values.size(); j += 2) {
            CVertexArray line;
            if (axis == 1) {
                line.Add(CVertex(k, values[j], 0.0));
                line.Add(CVertex(k, values[j + 1], 0.0));
            } else {
                line.Add(CVertex(values[j], k, 0.0));
                line.Add(CVertex(values[j + 1], k, 0.0));
            }
            lines.push_back(std::move(line));
        }
    }
}

// Whether the exact kind's patches' nets all fit in a box at most `length` across (with room
// for rounding); false for other kinds, an empty patch or a non-finite net.
bool NetsWithin(const CSurface& s, double length)
{
    if (typeid(s) != typeid(CBezSurf))
        return false;
    const CPatchGrid& patches = static_cast<const CBezSurf&>(s).GetPatches();
    SBox3D box;
    bool all = !patches.IsEmpty();
    patches.ForEach([&](const CPatch& patch) {
        if (patch.IsEmpty())
            all = false;
        else
            box.Add(patch.GetBoundingBox());
    });
    if (!all)
        return false;
    const double dx = box.xmax - box.xmin, dy = box.ymax - box.ymin, dz = box.zmax - box.zmin;
    const double magnitude = std::max({std::fabs(box.xmin), std::fabs(box.xmax), std::fabs(box.ymin),
                                       std::fabs(box.ymax), std::fabs(box.zmin), std::fabs(box.zmax)});
    return std::sqrt(dx * dx + dy * dy + dz * dz) + tol::kRoundOff * (1.0 + magnitude) <= length;
}

} // namespace

void CSurface::GenWireframe()
{
    RemoveWireframe();
    // A loop matrix without rows bounds nothing: the surface is drawn as untrimmed.
    const CVertexMatrix* loops = m_trimLoops && !m_trimLoops->Rows().empty() ? m_trimLoops.get() : nullptr;
    const SParamRange r = loops ? GetTrimmedParamRange() : GetParameterRange();
    std::vector<CVertexArray> lines;
    AddIsoLines(m_knotsU, m_nu, r.umin, r.umax, r.vmin, r.vmax, loops, 1, lines);
    AddIsoLines(m_knotsV, m_nv, r.vmin, r.vmax, r.umin, r.umax, loops, 2, lines);
    CTridesign design = WireframeDesign();
    for (CVertexArray& line : lines)
        InsertKnotCrossings(line, design);
    if (loops) {
        for (const CVertexArray& loop : loops->Rows()) {
            CVertexArray copy(loop);
            InsertKnotCrossings(copy, design);
            lines.push_back(std::move(copy));
        }
    }
    // The size criterion asks for one step wherever the two ends' points are no farther apart
    // than the size. On the exact kind a point whose parameters lie in its patch's square lies
    // in the box of that patch's net: when all ends do and the nets fit within the size, the
    // criterion is left out rather than evaluated at every end.
    const auto inOwnPatch = [this](const CVertex& p) {
        const auto local = [](const CKnotenvektor& knots, std::int32_t spans, double t) {
            return knots.GetLocalParam(t, std::max(std::min(knots.FindSpan(t), spans - 1), 0));
        };
        const double s = local(m_knotsU, m_nu, p.x), t = local(m_knotsV, m_nv, p.y);
        return s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0;
    };
    if ((design.criteria & TRIDESIGN_TRISIZE) && NetsWithin(*this, std::fabs(design.trisize)) &&
        std::all_of(lines.begin(), lines.end(),
                    [&](const CVertexArray& line) { return std::all_of(line.begin(), line.end(), inOwnPatch); }))
        design.criteria &= ~TRIDESIGN_TRISIZE;
    for (CVertexArray& line : lines)
        SubdividePolyline(line, design);
    for (CVertexArray& line : lines)
        EvaluatePolyline(line);
    AttachWireframe(*this, CreateWireframeAttachmentFromPolylines(CVertexMatrix(std::move(lines))));
}
