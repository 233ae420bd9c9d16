// Derived data of a curve: the points shown (cold/warm, start shift, filters, clamp), the
// volume and label, the section volumes and labels, the group comparison with the finished
// product, the section marks and the superimposed envelope.

#include "foundation/StringTable.h"
#include "geometry/core/Tolerances.h"
#include "massdist/MassDisStrings.h"
#include "massdist/Massenverteilung.h"
#include "platform/CLocaleNumbers.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <cmath>

namespace {

// A start shift below this is no shift; filters get steep edges this wide.
constexpr double kShiftTolerance = tol::kConfusion;
// Width of the ramp on each side of a filter range. The curve changes from unfiltered to filtered
// values within this distance.
constexpr double kFilterEdge = tol::kFilterEdge;

// The integral of the segment a-b (a.x <= b.x) over [lo, hi].
double ClippedTrapezoid(const CPoint2D& a, const CPoint2D& b, double lo, double hi)
{
    // Clips the segment to the bounds and takes the trapezoid of what remains. For a = (0, 0), b =
    // (10, 20), lo = 5, hi = 20 the clipped range is 5 to 10 with heights 10 and 20, giving 0.5 *
    // 5 * 30 = 75.
    const double x0 = std::max(a.x, lo);
    const double x1 = std::min(b.x, hi);
    if (!(x1 > x0))
        return 0.0;
    const double dx = b.x - a.x;
    const auto at = [&](double x) { return dx > 0.0 ? a.y + (b.y - a.y) * (x - a.x) / dx : a.y; };
    return 0.5 * (x1 - x0) * (at(x0) + at(x1));
}

// Limits of a curve at x from the left and the right (equal x's are a vertical step).
bool LeftValue(const std::vector<CPoint2D>& p, double x, double& y)
{
    // Nothing lies to the left of the first point, so there is no left limit there. The test also
    // ensures that a predecessor exists for the interpolation below.
    if (p.empty() || !(x > p.front().x) || x > p.back().x)
        return false;
    // The first of several points with equal x is the one a vertical step is entered by, hence its
    // left limit. With (0, 1), (5, 1), (5, 3), (10, 3) the left value at 5 is 1.
    const auto it = std::lower_bound(p.begin(), p.end(), x, [](const CPoint2D& q, double v) { return q.x < v; });
    if (it->x == x) {
        y = it->y;
        return true;
    }
    const CPoint2D& a = *(it - 1);
    const CPoint2D& b = *it;
    y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    return true;
}

// Mirror of LeftValue: undefined at the last x, and upper_bound minus one picks the last of
// several equal x's. In (0, 1), (5, 1), (5, 3), (10, 3) the right value at 5 is 3.
bool RightValue(const std::vector<CPoint2D>& p, double x, double& y)
{
    if (p.empty() || x < p.front().x || !(x < p.back().x))
        return false;
    auto it = std::upper_bound(p.begin(), p.end(), x, [](double v, const CPoint2D& q) { return v < q.x; });
    const CPoint2D& a = *(it - 1);
    if (a.x == x) {
        y = a.y;
        return true;
    }
    const CPoint2D& b = *it;
    y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    return true;
}

} // namespace

CString CMasListItem::FormatLabel() const
{
    if (!IsColdWarmType(m_props.nType))
        return m_props.strName;
    return m_props.strName + CString(" ") + LoadResString(IsMassDistColdDisplay() ? IDS_MD_COLD : IDS_MD_WARM);
}

// Rebuilds m_derived from m_points, which stay untouched, only while m_bDerived is false; the
// section labels are redone on every call that gets past the first check. Hidden curves are
// skipped unless forced, but the finished product is always derived because the group comparison
// reads its volumes.
void CMasListItem::UpdateDerived(bool force)
{
    std::vector<CPoint2D>& src = m_points.Points();
    if (src.size() < 2 || (!force && m_props.nType != MDTYPE_FINISHED && !m_props.bVisible))
        return;
    if (!m_bDerived) {
        std::vector<CPoint2D>& d = m_derived.Points();
        d.assign(src.begin(), src.end());
        if (IsMassDistColdDisplay() && IsColdWarmType(m_props.nType)) {
            // Lengths shrink by c and areas by c squared, so the cold volume is the warm one
            // divided by c cubed. Without an owner no scaling applies.
            const double c = m_pOwner ? m_pOwner->GetElongation(PassIndexOfType(m_props.nType)) : 1.0;
            for (CPoint2D& q : d)
                q = {q.x / c, q.y / (c * c)};
        }
        // The shift is measured from the stored first point, not the scaled one, so it is the same
        // in cold and warm display.
        const double shift = m_props.dStart - src.front().x;
        if (std::fabs(shift) > kShiftTolerance)
            for (CPoint2D& q : d)
                q.x += shift;
        // Filters run after the shift, so their limits are positions on the shown axis. Each works
        // on the result of the one before, which makes their order matter. With factor 2 and
        // offset 10 an area of 100 becomes 210.
        for (const CFilter& f : m_filters.m_filters) {
            // The points at the limits take the filtered value while those kFilterEdge outside
            // keep theirs. Without the outer pair the change would smear over the whole
            // neighbouring segment.
            m_derived.InsertInterpolated(f.m_dLower - kFilterEdge);
            m_derived.InsertInterpolated(f.m_dLower);
            m_derived.InsertInterpolated(f.m_dUpper);
            m_derived.InsertInterpolated(f.m_dUpper + kFilterEdge);
            for (CPoint2D& q : d) {
                if (q.x > f.m_dUpper)
                    break;
                if (q.x >= f.m_dLower)
                    q.y = f.m_dFactor * q.y + f.m_dOffset;
            }
        }
        double volume = 0.0;
        // Clamping comes before summing: point k - 1 was clamped in the previous round, so no
        // negative area enters the volume.
        for (std::size_t k = 0; k < d.size(); ++k) {
            if (d[k].y < 0.0)
                d[k].y = 0.0;
            if (k > 0)
                volume += 0.5 * (d[k].x - d[k - 1].x) * (d[k - 1].y + d[k].y);
        }
        m_props.dVolume = volume;
        m_strLabel = CString(platform::FormatC("%s: %.1f", FormatLabel().ToUtf8().c_str(), volume * 0.001));
        m_bDerived = true;
    }
    BuildSectionLabels();
}

// Fills one volume and one label per section, n stored positions bounding n - 1 sections. Without
// derived points the volumes stay 0 and the labels read 0.0.
void CMasListItem::BuildSectionLabels()
{
    if (!m_pOwner || (m_props.nType != MDTYPE_FINISHED && (!m_props.bVisible || !m_props.bShowValues)))
        return;
    const std::size_t n = m_pOwner->StoredSectionPositions().size();
    if (n < 2)
        return;
    const std::size_t sections = n - 1;
    m_sectionVolumes.assign(sections, 0.0);
    m_sectionLabels.resize(sections);
    // These positions carry the display scaling and the start, so they share the axis of the
    // derived points; the stored ones do not.
    const std::vector<double> pos = m_pOwner->GetSectionPositions();
    const std::vector<CPoint2D>& d = m_derived.Points();
    if (m_bDerived && d.size() >= 2) {
        // Each segment adds to the sections it overlaps; the inner positions p_1..p_(n-2) are
        // the only bounds (the outer sections run to -DBL_MAX and +DBL_MAX).
        const auto inner0 = pos.begin() + 1;
        const auto inner1 = pos.end() - 1;
        const auto lower = [&](std::size_t k) { return k == 0 ? -DBL_MAX : pos[k]; };
        const auto upper = [&](std::size_t k) { return k + 1 == sections ? DBL_MAX : pos[k + 1]; };
        for (std::size_t i = 1; i < d.size(); ++i) {
            CPoint2D a = d[i - 1];
            CPoint2D b = d[i];
            if (a.x > b.x)
                std::swap(a, b);
            // Counts the inner positions not beyond a.x, which is the index of the section holding
            // the segment's start; the positions must ascend for this search. With positions 0,
            // 10, 20, 30 and a segment from 12 to 25, k starts at 1 and adds 12 to 20, then k = 2
            // adds 20 to 25.
            auto k = static_cast<std::size_t>(std::upper_bound(inner0, inner1, a.x) - inner0);
            for (; k < sections && lower(k) < b.x; ++k)
                if (lower(k) != upper(k))
                    m_sectionVolumes[k] += ClippedTrapezoid(a, b, lower(k), upper(k));
        }
    }
    for (std::size_t k = 0; k < sections; ++k)
        m_sectionLabels[k] = CString(platform::FormatC("%.1f", m_sectionVolumes[k] * 0.001));
    // Must follow the loop above, since it overwrites the plain volume labels of the grouped
    // sections.
    if (m_props.nGroup)
        BuildDeviationLabels();
}

// Counts the marks 1 only. Each of them starts a group, while marks 2 merely extend one, so the
// result is the number of groups.
int CMasListItem::CountMarkedSections() const
{
    return static_cast<int>(std::count(m_marks.begin(), m_marks.end(), 1));
}

void CMasListItem::BuildDeviationLabels()
{
    if (!m_pOwner || CountMarkedSections() == 0 || m_pOwner->StoredSectionPositions().size() < 2 ||
        !m_props.bShowValues || !m_props.bVisible)
        return;
    CMasListItem* finished = nullptr;
    for (CMasListItem& c : m_pOwner->Curves().m_items)
        if (c.GetProperties().nType == MDTYPE_FINISHED) {
            finished = &c;
            break;
        }
    if (!finished)
        return;
    // The finished product may not have been derived yet; forcing it fills its section volumes.
    // This curve's own volumes are already set when it is the finished product itself.
    if (finished->m_sectionVolumes.empty() && finished != this)
        finished->UpdateDerived(true);
    const std::size_t sections = m_sectionVolumes.size();
    const std::size_t marks = std::min(m_marks.size(), sections + 1);
    for (std::size_t m = 0; m < marks; ++m) {
        if (m_marks[m] != 1)
            continue;
        std::size_t next = m + 1; // the position after the group's marks 2
        while (next < marks && m_marks[next] == 2)
            ++next;
        // The group covers the sections from the one before its mark 1 to the one before its
        // last mark 2; a mark at the first position has no section before it and starts at 0.
        const std::size_t first = m == 0 ? 0 : m - 1;
        // Raising next to at least 2 keeps the unsigned subtraction from wrapping when the mark 1
        // is at the first position. For marks 0, 0, 1, 2, 0 the group has m = 2 and next = 4, so
        // it covers sections 1 to 2.
        const std::size_t last = std::min(std::max(next, std::size_t{2}) - 2, sections - 1);
        if (last < first)
            continue;
        double s = 0.0;
        double p = 0.0;
        for (std::size_t j = first; j <= last; ++j) {
            s += m_sectionVolumes[j];
            if (j < finished->m_sectionVolumes.size())
                p += finished->m_sectionVolumes[j];
        }
        CString text("--");
        // Shows the group's volume and the finished product's share of it: s = 5000 and p = 4500
        // give "5.0 <> 90.0 %". Where the share is undefined or zero the dashes stay.
        if (s > 0.0 && p * 100.0 / s > 0.0)
            text = CString(platform::FormatC("%.1f <> %.1f %%", s * 0.001, p * 100.0 / s));
        for (std::size_t j = first; j <= last; ++j)
            m_sectionLabels[j] = text;
    }
}

// Edits the marks by operation: 0 clears one, 1 starts a group, 2 extends a group, 3 drops all
// marks, 4 clears from index to the end. Marks are first sized to the owner's positions. Returns 1
// when the operation took effect, and then the cache is invalidated.
int CMasListItem::MarkSections(int index, int operation)
{
    const std::size_t n = m_pOwner ? m_pOwner->StoredSectionPositions().size() : m_marks.size();
    const int before = CountMarkedSections();
    const bool resized = m_marks.size() != n;
    m_marks.resize(n, 0);
    int result = 0;
    const auto at = [&](int i) -> std::int32_t& {
        if (i < 0 || static_cast<std::size_t>(i) >= m_marks.size())
            ThrowSubscript();
        return m_marks[static_cast<std::size_t>(i)];
    };
    switch (operation) {
    case 0:
        at(index) = 0;
        result = 1;
        break;
    case 1:
        at(index) = 1;
        result = 1;
        break;
    case 2: {
        // Called for its range check alone: the loop below reads the marks unchecked.
        at(index);
        bool allowed = true;
        // Walks left to the group's start. Meeting a 0 before a 1 means that the extension would
        // not join on to a group, and it is refused.
        for (int i = index - 1; i >= 0; --i) {
            if (m_marks[static_cast<std::size_t>(i)] == 0) {
                allowed = false;
                break;
            }
            if (m_marks[static_cast<std::size_t>(i)] == 1)
                break;
        }
        if (!allowed)
            return 0;
        at(index) = 2;
        result = 1;
        break;
    }
    case 3:
        m_marks.clear();
        // Leaves an empty vector rather than n zeros. If marks 1 were lost, the count comparison
        // after the switch still turns the result into 1.
        result = resized ? 1 : 0;
        break;
    case 4:
        if (index >= 0 && static_cast<std::size_t>(index) < n) {
            std::fill(m_marks.begin() + index, m_marks.end(), 0);
            result = 1;
        } else {
            result = resized ? 1 : 0;
        }
        break;
    default:
        return 0;
    }
    const int after = CountMarkedSections();
    // nGroup has to follow the count, because BuildSectionLabels uses it to decide whether group
    // labels are built.
    m_props.nGroup = after > 0 ? 1 : 0;
    if (after != before)
        result = 1;
    if (result == 1)
        InvalidateCache();
    return result;
}

// Replaces the envelope's stored points by the upper outline of both curves as shown, that is with
// scaling, shift and filters already applied. The sweep visits every x of either curve and adds
// the crossings between them, where the maximum has a corner of its own.
void CMasListItem::MergeEnvelope(CMasListItem& envelope, CMasListItem& curve)
{
    // Forced, because a hidden curve would otherwise keep outdated or empty derived points.
    envelope.UpdateDerived(true);
    curve.UpdateDerived(true);
    const std::vector<CPoint2D>& e = envelope.m_derived.Points();
    const std::vector<CPoint2D>& c = curve.m_derived.Points();
    if (c.empty())
        return;
    if (e.empty()) {
        envelope.m_points = curve.m_derived;
    } else {
        std::vector<double> xs;
        xs.reserve(e.size() + c.size());
        for (const CPoint2D& q : e)
            xs.push_back(q.x);
        for (const CPoint2D& q : c)
            xs.push_back(q.x);
        std::sort(xs.begin(), xs.end());
        xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
        std::vector<CPoint2D> out;
        out.reserve(2 * xs.size());
        // Skips a point equal to the last one, so a position where left and right limits agree
        // yields one point and a vertical step yields two.
        const auto push = [&out](double x, double y) {
            if (out.empty() || out.back().x != x || out.back().y != y)
                out.emplace_back(x, y);
        };
        // Which curve the sweep follows where only one is defined on the left: its value comes
        // first at the start of the overlap, then the other's if that is larger (a vertical step).
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double x = xs[i];
            double le = 0, lc = 0, re = 0, rc = 0;
            const bool hle = LeftValue(e, x, le), hlc = LeftValue(c, x, lc);
            const bool hre = RightValue(e, x, re), hrc = RightValue(c, x, rc);
            const bool hasLeft = hle || hlc;
            const bool hasRight = hre || hrc;
            const double left = hle && hlc ? std::max(le, lc) : hle ? le : lc;
            const double right = hre && hrc ? std::max(re, rc) : hre ? re : rc;
            if (hasLeft)
                push(x, left);
            if (hasRight)
                push(x, right);
            if (!hasLeft && !hasRight) // a curve of one position only
                push(x, std::max(hle ? le : 0.0, hlc ? lc : 0.0));
            // A proper crossing before the next breakpoint: both defined on the whole interval
            // and the larger curve changes.
            if (i + 1 < xs.size() && hre && hrc) {
                const double x1 = xs[i + 1];
                double le1 = 0, lc1 = 0;
                if (LeftValue(e, x1, le1) && LeftValue(c, x1, lc1)) {
                    const double d0 = re - rc;
                    const double d1 = le1 - lc1;
                    // Strictly opposite signs only: curves that meet at a breakpoint already have
                    // a point there. With d0 = -2 and d1 = 6, t = -2 / -8 = 0.25, a quarter of the
                    // way to x1.
                    if ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0)) {
                        const double t = d0 / (d0 - d1);
                        push(x + t * (x1 - x), re + t * (le1 - re));
                    }
                }
            }
        }
        envelope.m_points.Points() = std::move(out);
    }
    const std::vector<CPoint2D>& np = envelope.m_points.Points();
    // dStart must match the new first point, or the next UpdateDerived would shift the envelope by
    // the difference.
    if (!np.empty() && np.front().x != envelope.m_props.dStart)
        envelope.m_props.dStart = np.front().x;
    envelope.InvalidateCache();
}

// Takes the start shift back out of the label's x values, so that they refer to the stored points.
// With a first point at 0 and dStart = 50, a label at 70 is stored at 20.
void CMasListItem::AddMeasureLabel(const SMDMeasureLabel& label)
{
    SMDMeasureLabel stored = label;
    const double first = m_points.Points().empty() ? 0.0 : m_points.Points().front().x;
    const double move = first - m_props.dStart;
    stored.p1[0] += move;
    stored.p2[0] += move;
    m_labels.push_back(stored);
}

std::vector<double> CMassenverteilung::GetSectionPositions() const
{
    std::vector<double> pos = m_sectionPositions;
    const double c = IsMassDistColdDisplay() && HasElongation() ? GetElongation(-1) : 1.0;
    const double start = GetReferenceStart();
    // Stored positions are relative to the reference start and unscaled, so the division comes
    // before the offset. With c = 1.02 and start = 10, a position of 102 becomes 110.
    for (double& p : pos)
        p = p / c + start;
    return pos;
}

// Brings every owned curve's marks to the current number of positions and clears those from index
// `from` on; earlier marks survive. Returns true if at least one curve's cache was invalidated.
bool CMassenverteilung::UpdateSectionFlags(std::size_t from)
{
    const std::size_t n = m_sectionPositions.size();
    bool dropped = false;
    for (CMasListItem& c : m_curves.m_items) {
        if (!c.GetOwner())
            continue;
        const int before = c.CountMarkedSections();
        bool changed = c.m_marks.size() != n;
        // Resizing first keeps the loop below within the vector; added positions start unmarked.
        c.m_marks.resize(n, 0);
        for (std::size_t i = from; i < n; ++i)
            if (c.m_marks[i] != 0) {
                c.m_marks[i] = 0;
                changed = true;
            }
        const int after = c.CountMarkedSections();
        c.m_props.nGroup = after > 0 ? 1 : 0;
        if (changed || after != before) {
            c.InvalidateCache();
            dropped = true;
        }
    }
    return dropped;
}
