#include "geometry/core/RectClipper.h"

namespace {

// Stage order: keep x <= xmax, y <= ymax, x >= xmin, y >= ymin.
constexpr int kAxis[4] = {0, 1, 0, 1};
constexpr bool kKeepBelow[4] = {true, true, false, false};

bool IsKept(int stage, const CVertex& p, double boundary)
{
    const double c = p[kAxis[stage]];
    return kKeepBelow[stage] ? c <= boundary : c >= boundary;
}

// Where the segment q-p crosses the clip line at `boundary` on `axis`. The other planar
// coordinate is interpolated; z is carried from q.
CVertex Crossing(int axis, double boundary, const CVertex& q, const CVertex& p)
{
    const int other = 1 - axis;
    CVertex c = q;
    c[axis] = boundary;
    if (q[other] != p[other])
        c[other] = ((p[axis] - boundary) * q[other] + (boundary - q[axis]) * p[other]) / (p[axis] - q[axis]);
    return c;
}

} // namespace

CRectClipper::CRectClipper(const SBox2D& box, std::vector<CVertex>& sink) : m_sink(sink)
{
    m_stages[0].boundary = box.xmax;
    m_stages[1].boundary = box.ymax;
    m_stages[2].boundary = box.xmin;
    m_stages[3].boundary = box.ymin;
}

void CRectClipper::AddPoint(const CVertex& p)
{
    Feed(0, p);
}

void CRectClipper::Emit(int stage, const CVertex& p)
{
    if (stage + 1 < static_cast<int>(m_stages.size()))
        Feed(stage + 1, p);
    else
        m_sink.push_back(p);
}

void CRectClipper::Feed(int index, const CVertex& p)
{
    SStage& stage = m_stages[index];
    const bool inside = IsKept(index, p, stage.boundary);
    if (stage.awaitingFirst) {
        // Held back until Flush, which closes the polygon with it.
        stage.first = p;
        stage.awaitingFirst = false;
    } else if (inside) {
        if (!stage.previousInside) {
            stage.clipped = true;
            Emit(index, Crossing(kAxis[index], stage.boundary, stage.previous, p));
        }
        Emit(index, p);
    } else if (stage.previousInside) {
        stage.clipped = true;
        Emit(index, Crossing(kAxis[index], stage.boundary, stage.previous, p));
    }
    stage.previous = p;
    stage.previousInside = inside;
}

bool CRectClipper::Flush()
{
    bool clipped = false;
    for (int i = 0; i < static_cast<int>(m_stages.size()); ++i) {
        // A stage that never received a point has nothing to close.
        if (!m_stages[i].awaitingFirst)
            Feed(i, m_stages[i].first);
        clipped = clipped || m_stages[i].clipped;
    }
    return clipped;
}
