// Face loops known only as 3D curves on the surface, brought into the parameter plane: the
// curve is sampled, every sample projected onto the surface, and the parameter polyline cut
// where it runs across the seam of a closed direction (its image there lies in pieces at both
// ends of the domain).
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/Surface.h"

#include "geometry/curves/Spline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rows are closed and ends meet within this.
constexpr double kSameParam = tol::kParamConfusion;

double Distance2D(const CVertex& a, const CVertex& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// What one step of the seam walk does.
enum class SeamStep { Cut, Accepted, InsertCrossing };

// The step from p to q: q may be replaced by its image on the opposite seam side; a step
// running across the seam gets the crossing to insert before q when the step to it is
// straight on the surface.
SeamStep CheckSeamStep(const CSurface& s, const CVertex& p, CVertex& q, CVertex& crossing)
{
    if (s.GetBorderFlags(q) != SIDE_NONE) {
        CVertex best = q;
        double bestDistance = Distance2D(p, q);
        for (std::int32_t which = 1; which <= 3; ++which) {
            CVertex image = q;
            if (s.MoveToOppositeSeamSide(image, which) && Distance2D(p, image) < bestDistance) {
                best = image;
                bestDistance = Distance2D(p, image);
            }
        }
        q = best;
    }
    if (s.IsStraightOnSurface(p, q) || s.SnapAcrossSeam(p, q))
        return SeamStep::Accepted;
    if (s.GetBorderFlags(p) == s.GetBorderFlags(q)) {
        CVertex c = s.FindSeamCrossing(p, q);
        if (s.IsStraightOnSurface(p, c) || s.SnapAcrossSeam(p, c)) {
            crossing = c;
            return SeamStep::InsertCrossing;
        }
    }
    return SeamStep::Cut;
}

// The segment whose ends lie nearest the middle of the closed direction(s); the first wins.
std::size_t StartSegment(const CSurface& s, const std::vector<CVertex>& pts)
{
    const SParamRange r = s.GetParameterRange();
    const double umid = (r.umin + r.umax) / 2.0, vmid = (r.vmin + r.vmax) / 2.0;
    const auto cost = [&](const CVertex& p) {
        double c = 0.0;
        if (s.IsClosedU())
            c += (p.x - umid) * (p.x - umid);
        if (s.IsClosedV())
            c += (p.y - vmid) * (p.y - vmid);
        return c;
    };
    std::size_t best = 0;
    double bestCost = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double c = cost(pts[i]) + cost(pts[i + 1]);
        if (i == 0 || c < bestCost) {
            best = i;
            bestCost = c;
        }
    }
    return best;
}

// Walks one row from its start segment, forward and then backward, and cuts it where a step
// cannot be made on the surface. The row keeps the part around the start segment; the
// pieces cut off are appended to `out`.
void WalkRow(const CSurface& s, CVertexArray& row, std::vector<CVertexArray>& out)
{
    std::vector<CVertex>& pts = row.Points();
    if (pts.size() < 2)
        return;
    const bool closed = row.ClosureGap() < kSameParam && s.GetBorderFlags(pts.front()) == SIDE_NONE;
    const std::size_t s0 = StartSegment(s, pts);
    // A closed row is laid out from its start segment round to the start point again:
    // L[0] = L[m] is the start point. The original first point's place is kept, so that a
    // row without a cut comes back as it was.
    std::size_t origin = 0;
    std::size_t first = s0; // the start point's index
    if (closed) {
        const std::size_t m = pts.size() - 1;
        std::vector<CVertex> laid;
        laid.reserve(pts.size());
        for (std::size_t k = 0; k <= m; ++k)
            laid.push_back(pts[(s0 + k) % m]);
        origin = (m - s0) % m;
        pts.swap(laid);
        first = 0;
    }
    std::size_t forward = first + 1; // furthest point reached forward
    std::size_t backward = closed ? pts.size() - 1 : first; // and backward
    bool cut = false;
    std::size_t steps = 0;
    CVertex crossing;

    // Forward: from the start segment to the end (an open row) or round to the start point.
    for (std::size_t i = first; i + 1 < pts.size() && steps < pts.size(); ++steps) {
        CVertex q = pts[i + 1];
        const SeamStep step = CheckSeamStep(s, pts[i], q, crossing);
        if (step == SeamStep::Cut) {
            cut = true;
            break;
        }
        pts[i + 1] = q;
        if (closed && i + 1 == pts.size() - 1)
            pts.front() = q; // the start point is both ends
        if (step == SeamStep::InsertCrossing) {
            pts.insert(pts.begin() + std::ptrdiff_t(i + 1), crossing);
            if (closed && i + 1 <= origin)
                ++origin;
            if (closed)
                ++backward;
        }
        forward = i + 1;
        ++i;
    }
    if (!cut)
        forward = pts.size() - 1;

    // Backward: from the start point towards the first point (an open row) or the forward
    // mark (a closed row), only when the forward walk was cut or the row is open.
    if (cut || !closed) {
        const std::size_t stop = closed ? forward : 0;
        steps = 0;
        for (std::size_t j = backward; j > stop && steps < pts.size(); ++steps) {
            CVertex q = pts[j - 1];
            const SeamStep step = CheckSeamStep(s, pts[j], q, crossing);
            if (step == SeamStep::Cut) {
                cut = true;
                break;
            }
            pts[j - 1] = q;
            if (step == SeamStep::InsertCrossing) {
                pts.insert(pts.begin() + std::ptrdiff_t(j), crossing);
                if (closed && j <= origin)
                    ++origin;
                if (!closed)
                    ++forward; // an open row's forward part lies behind the insertion
                backward = j; // the crossing
                continue;     // from the crossing on to q
            }
            backward = j - 1;
            --j;
        }
    }

    if (!cut) {
        if (closed && origin != 0) {
            // Back to the original first point.
            pts.pop_back();
            std::rotate(pts.begin(), pts.begin() + std::ptrdiff_t(origin), pts.end());
            pts.push_back(pts.front());
        }
        return;
    }
    // Neighbouring pieces share their mark point.
    const auto piece = [&pts](std::size_t a, std::size_t b) {
        return CVertexArray(std::vector<CVertex>(pts.begin() + std::ptrdiff_t(a), pts.begin() + std::ptrdiff_t(b + 1)));
    };
    if (closed) {
        // Kept: from the backward mark round through the start point to the forward mark.
        std::vector<CVertex> kept(pts.begin() + std::ptrdiff_t(backward), pts.end() - 1);
        kept.insert(kept.end(), pts.begin(), pts.begin() + std::ptrdiff_t(forward + 1));
        if (backward > forward)
            out.push_back(piece(forward, backward));
        pts.swap(kept);
        return;
    }
    if (backward > 0)
        out.push_back(piece(0, backward));
    if (forward + 1 < pts.size())
        out.push_back(piece(forward, pts.size() - 1));
    CVertexArray middle = piece(backward, forward);
    pts.swap(middle.Points());
}

} // namespace

std::int32_t CSurface::ProjectionSamplesPerPatch(std::int32_t nu, std::int32_t nv)
{
    // e samples per patch give (nv e + 1)(nu e + 1) grid points: about 5000.
    const double a = std::max(nv, 1), b = std::max(nu, 1);
    const double e = (std::sqrt((a + b) * (a + b) + 2.0 * a * b * 9998.0) - (a + b)) / (2.0 * a * b);
    return std::clamp(static_cast<std::int32_t>(e), 5, 10);
}

std::unique_ptr<CVertexArray> CSurface::ProjectPolylineToParams(const CVertexArray& polyline) const
{
    if (m_nu <= 0 || m_nv <= 0)
        return nullptr;
    const std::int32_t e = ProjectionSamplesPerPatch(m_nu, m_nv);
    const std::unique_ptr<CVertexMatrix> grid = GetParamGrid(e, e);
    if (!grid)
        return nullptr;
    const CVertexArray params(*grid);
    CVertexArray samples(params);
    EvaluatePolyline(samples);
    auto out = std::make_unique<CVertexArray>();
    if (polyline.IsEmpty() || samples.IsEmpty())
        return out;
    std::vector<std::int32_t> nearest;
    polyline.NearestIndicesSorted(samples, nearest);
    out->Points().reserve(std::size_t(polyline.GetSize()));
    CVertex last = params[nearest[0]];
    for (std::int64_t i = 0; i < polyline.GetSize(); ++i) {
        const CVertex& target = polyline[i];
        const std::int32_t k = nearest[std::size_t(i)];
        // Restart from the sample when the walk has strayed further than it.
        const bool restart = samples[k].DistanceTo(target) < Evaluate(last.x, last.y).DistanceTo(target);
        const CVertex start = restart ? params[k] : last;
        CVertex result = start;
        ProjectPointNewton(target, start, result);
        result.z = 0.0;
        SnapToKnot(result);
        out->Add(result);
        last = result;
    }
    return out;
}

std::unique_ptr<CVertexMatrix> CSurface::MapCurveToParamLoops(const CSpline& curve) const
{
    const std::int32_t segments = curve.GetSegmentCount();
    // Fewer points a segment the more segments a curve has, so that long boundaries stay cheap.
    const std::int32_t perSegment =
        segments < 2001 ? 5 : segments < 3001 ? 4 : segments < 4001 ? 3 : segments < 5001 ? 2 : 1;
    const std::unique_ptr<CVertexArray> samples = curve.GetPolyline(perSegment, 0.1, 1.0);
    if (!samples || samples->IsEmpty())
        return nullptr;
    std::unique_ptr<CVertexArray> params = ProjectPolylineToParams(*samples);
    if (!params || params->IsEmpty())
        return nullptr;
    if (!IsClosedU() && !IsClosedV() && curve.IsClosed(tol::kCoarse) && params->ClosureGap() < tol::kCoarse)
        params->Points().back() = params->Points().front();
    std::unique_ptr<CVertexMatrix> rows = SplitLoopAtSeams(*params);
    if (!rows) {
        rows = std::make_unique<CVertexMatrix>();
        rows->Rows().push_back(std::move(*params));
    }
    for (CVertexArray& row : rows->Rows()) {
        row.RemoveDuplicates(kSameParam);
        row.RemoveCollinear(kSameParam);
    }
    if (rows->Rows().size() == 1)
        CloseParamLoop(&rows->Rows().front());
    for (CVertexArray& row : rows->Rows())
        SnapToKnotLines(row);
    return rows;
}

std::unique_ptr<CVertexMatrix> CSurface::SplitLoopAtSeams(const CVertexArray& loop) const
{
    if (!IsClosedU() && !IsClosedV())
        return nullptr;
    auto matrix = std::make_unique<CVertexMatrix>();
    std::vector<CVertexArray>& rows = matrix->Rows();
    rows.push_back(loop);
    // Every cut leaves pieces with fewer segments than their row, so the rows run out; the
    // cap only guards against a surface whose projection keeps inserting crossings.
    const std::size_t maxRows = 4 * std::size_t(loop.GetSize()) + 16;
    for (std::size_t r = 0; r < rows.size() && rows.size() <= maxRows; ++r) {
        std::vector<CVertexArray> cutOff;
        CVertexArray row = std::move(rows[r]);
        WalkRow(*this, row, cutOff);
        rows[r] = std::move(row);
        for (CVertexArray& piece : cutOff)
            rows.push_back(std::move(piece));
    }
    std::erase_if(rows, [](const CVertexArray& row) { return row.GetSize() < 2; });
    if (!rows.empty())
        matrix->JoinNearestRows(kSameParam);
    return matrix;
}

bool CSurface::MoveToOppositeSeamSide(CVertex& point, std::int32_t which) const
{
    if (!IsClosedU() && !IsClosedV())
        return false;
    const std::int32_t flags = GetBorderFlags(point);
    const SParamRange r = GetParameterRange();
    bool moved = false;
    if ((which & 1) && IsClosedU()) {
        if (flags & SIDE_U_MAX) {
            point.x = r.umin;
            moved = true;
        } else if (flags & SIDE_U_MIN) {
            point.x = r.umax;
            moved = true;
        }
    }
    if ((which & 2) && IsClosedV()) {
        if (flags & SIDE_V_MAX) {
            point.y = r.vmin;
            moved = true;
        } else if (flags & SIDE_V_MIN) {
            point.y = r.vmax;
            moved = true;
        }
    }
    return moved;
}
