// The member-level primitives every chain edit goes through: joint measures, replacing a
// member (its ident and point ids handed on), collapsing members to vertex markers and the
// point ids of the chain.

#include "geometry/curves/Composite.h"

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

namespace {

// 0.01 degree: smaller kinks do not turn.
constexpr double kTurnAngle = tol::kStraight;

std::int32_t Sign(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

} // namespace

// Either index at or past the end, a chain without a curve on one side, or an edge asked about
// itself all give 0, so callers can pass PrevCurve and NextCurve results unchecked.
std::int32_t CComposite::TurnSense(std::int32_t p, std::int32_t q) const
{
    if (IsEnd(p) || IsEnd(q))
        return 0;
    if (p == q) {
        const CGeo* g = GetAt(p);
        if (g && g->IsCircle())
            return g->GetRadius() > 0.0 ? 1 : (g->GetRadius() < 0.0 ? -1 : 0);
        if (g && g->IsVertex())
            return TurnSense(PrevCurve(p), NextCurve(p));
        return 0;
    }
    // Both searches include the given position: a curve at p or q is used itself, while a marker
    // there hands over to the nearest curve outward.
    const std::int32_t a = PrevCurve(p + 1);
    const std::int32_t b = NextCurve(q - 1);
    if (IsEnd(a) || IsEnd(b))
        return 0;
    const CVektor t1 = GetAt(a)->GetEndTangent();
    const CVektor t2 = GetAt(b)->GetStartTangent();
    // The angle carries no sign, so it only decides whether the joint counts; the x-y cross
    // product gives the side. Tangents (1, 0) and (0, 1) give 1 * 1 - 0 * 0 = 1, a left turn.
    if (t1.Angle(t2) > kTurnAngle)
        return Sign(t1.x * t2.y - t1.y * t2.x);
    return 0;
}

double CComposite::TurnAngle(std::int32_t p, std::int32_t q) const
{
    if (!IsEnd(p) && p == q) {
        const CGeo* g = GetAt(p);
        // The angle lies between the two end tangents and is not the sweep: an arc sweeping 270
        // degrees gives 90.
        if (g && g->IsCircle())
            return g->GetStartTangent().Angle(g->GetEndTangent());
        // A marker falls back to the curve before it. An edge finds itself here, so the result is
        // the joint at its end. Unlike TurnSense, a call with p != q steps over no markers.
        p = PrevCurve(p + 1);
        q = NextCurve(p);
    }
    if (IsEnd(p) || IsEnd(q) || !GetAt(p) || !GetAt(q))
        return 0.0;
    return GetAt(p)->GetEndTangent().Angle(GetAt(q)->GetStartTangent());
}

// Ident and ids already set on g are overwritten, so a caller that wants its own must set them
// afterwards. Pointers to the old member are dead after the call.
void CComposite::ReplaceMember(std::int32_t p, std::unique_ptr<CGeo> g)
{
    if (const CGeo* old = GetAt(p)) {
        g->SetIdent(old->GetIdent());
        g->SetStartId(old->GetStartId());
        g->SetEndId(old->GetEndId());
    }
    SetAt(p, std::move(g));
}

void CComposite::CollapseToVertex(std::int32_t p, const CVertex& point)
{
    CGeo* g = GetAt(p);
    if (g && g->IsVertex()) {
        // Moved in place, so the marker object with its ident and ids stays.
        g->SetStartPoint(point);
        return;
    }
    ReplaceMember(p, std::make_unique<CGeoVertex>(point));
}

bool CComposite::CollapseIfDegenerate(std::int32_t p)
{
    if (IsEnd(p))
        return false;
    const CGeo* g = GetAt(p);
    if (!g || g->IsVertex() || g->GetLength() >= tol::kConfusion)
        return false;
    CollapseToVertex(p, g->GetStartPoint());
    return true;
}

void CComposite::MarkerWithoutIds(std::int32_t p, const CVertex& point)
{
    CollapseToVertex(p, point);
    // The ids are cleared after the collapse, because ReplaceMember has just handed on the old
    // member's.
    GetAt(p)->SetStartId(-1);
    GetAt(p)->SetEndId(-1);
}

void CComposite::SnapVertices()
{
    for (std::int32_t i = 0; i < GetSize(); ++i) {
        CGeo* g = GetAt(i);
        if (!g || !g->IsVertex())
            continue;
        if (i == 0) {
            const std::int32_t first = NextCurve(-1);
            if (!IsEnd(first))
                g->SetStartPoint(GetAt(first)->GetStartPoint());
        } else if (const CGeo* before = GetAt(i - 1)) {
            // Going upwards lets a run of markers settle in one pass: each takes its place from a
            // predecessor already moved.
            g->SetStartPoint(before->GetEndPoint());
        }
    }
}

void CComposite::InterpolateIds(std::int32_t a, std::int32_t b)
{
    // The id slots in chain order: (member, end?) pairs.
    struct SSlot {
        CGeo* member;
        bool end;
        std::int32_t Get() const { return end ? member->GetEndId() : member->GetStartId(); }
        void Set(std::int32_t id) const { end ? member->SetEndId(id) : member->SetStartId(id); }
    };
    std::vector<SSlot> slots;
    slots.reserve(static_cast<std::size_t>(GetSize()) * 2);
    ForEachMember([&slots](CGeo& g) {
        slots.push_back({&g, false});
        slots.push_back({&g, true});
    });
    std::size_t i = 0;
    while (i < slots.size() && slots[i].Get() != a)
        ++i;
    if (i == slots.size())
        return;
    // From the slot holding a up to the next slot holding b, or the end.
    std::size_t last = i + 1;
    // Starting behind a's slot lets a and b be equal.
    while (last < slots.size() && slots[last].Get() != b)
        ++last;
    if (last == slots.size())
        --last;
    std::int32_t before = -1; // the last set id met
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    for (std::size_t k = i; k <= last; ++k) {
        const std::int32_t id = slots[k].Get();
        if (id < 0) {
            if (runLength++ == 0)
                runStart = k;
            continue;
        }
        // A gap is filled only between two set ids; unset slots before the first or after the last
        // stay unset.
        if (runLength > 0 && before >= 0) {
            // Ids 10, -1, -1, -1, 50 give step 40 / 4 = 10 and so 20, 30, 40. The division
            // truncates: with 13 in place of 50 the step is 0 and all three slots become 10.
            const std::int32_t step = (id - before) / static_cast<std::int32_t>(runLength + 1);
            for (std::size_t j = 0; j < runLength; ++j)
                slots[runStart + j].Set(before + step * static_cast<std::int32_t>(j + 1));
        }
        runLength = 0;
        before = id;
    }
}
