// The diagram's model: ranges and ticks, the screen transform, zoom, pan, picking and the
// tools. Drawing is in MDDiagramDraw.cpp.

#include "massdist/MDDiagram.h"

#include "foundation/StringTable.h"
#include "foundation/events/CEventManager.h"
#include "geometry/core/Tolerances.h"
#include "massdist/MassDisStrings.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <utility>

namespace {

// A range or a data extent narrower than this has no width to divide by.
constexpr double kThinRange = tol::kConfusion;
// A tick step's mantissa this close to a table value is that value (rounding of log10 and pow).
constexpr double kTickMatch = tol::kConfusion;
// Margins of the pick box around a curve, as a fraction of its extent.
constexpr double kPickMargin = 0.04;
// Widening of the first fit so that the curves do not touch the frame.
constexpr double kFitWidenX = 1.01;
constexpr double kFitWidenY = 1.02;
constexpr double kDefaultRange = 100.0;
// A digitized point must lie this far right of the previous one (mm) and this high (mm²).
constexpr double kDigitizeMinStep = 3.0;
constexpr double kDigitizeMinArea = 10.0;
constexpr std::uint32_t kTargetColour = 0x00C800; // 0x00BBGGRR: green

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

} // namespace

std::int64_t CMasListArray::PickCurve(CPoint2D p)
{
    double best = DBL_MAX;
    std::int64_t result = -1;
    for (std::int64_t i = 0; i < GetSize(); ++i) {
        CMasListItem& c = m_items[static_cast<std::size_t>(i)];
        if (!c.GetProperties().bVisible || c.GetPoints().GetSize() < 2)
            continue;
        if (!c.HasDerived())
            c.UpdateDerived(false);
        const std::vector<CPoint2D>& d = c.GetDerivedPoints().Points();
        if (d.empty())
            continue;
        double ax = d.front().x, bx = ax, ay = d.front().y, by = ay;
        for (const CPoint2D& q : d) {
            ax = std::min(ax, q.x), bx = std::max(bx, q.x);
            ay = std::min(ay, q.y), by = std::max(by, q.y);
        }
        const double mx = kPickMargin * (bx - ax);
        const double my = kPickMargin * std::max(ay, by);
        if (p.x < ax - mx || p.x > bx + mx || p.y < std::min(ay, by) - my || p.y > std::max(ay, by) + my)
            continue;
        for (std::size_t k = 1; k < d.size(); ++k) {
            const CPoint2D a = d[k - 1];
            const CPoint2D s = d[k] - a;
            const double len2 = s.x * s.x + s.y * s.y;
            if (!(len2 > 0.0))
                continue;
            const double t = ((p.x - a.x) * s.x + (p.y - a.y) * s.y) / len2;
            if (t < 0.0 || t > 1.0)
                continue;
            const CPoint2D q = a + s * t;
            const double e = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
            if (e < best) {
                if (e == 0.0)
                    return i;
                if (std::fabs(q.x - p.x) < mx && std::fabs(q.y - p.y) < my) {
                    best = e;
                    result = i;
                }
            }
        }
    }
    return result;
}

CMDDiagram::CMDDiagram(CMassenverteilung* distribution) : m_pDistribution(distribution)
{
    if (m_pDistribution)
        for (CMasListItem& c : m_pDistribution->Curves().m_items)
            c.UpdateDerived(false);
    FitToData();
}

void CMDDiagram::SetOuterRect(const SRect& outer)
{
    m_outer = outer;
    LayoutPlot();
}

bool CMDDiagram::GetDataBounds(SRanges& bounds)
{
    bool any = false;
    if (!m_pDistribution)
        return false;
    for (CMasListItem& c : m_pDistribution->Curves().m_items) {
        if (!c.GetProperties().bVisible || c.GetPoints().GetSize() < 2)
            continue;
        if (!c.HasDerived())
            c.UpdateDerived(false);
        for (const CPoint2D& q : c.GetDerivedPoints().Points()) {
            if (!any) {
                bounds = {q.x, q.y, q.x, q.y};
                any = true;
            }
            bounds.x0 = std::min(bounds.x0, q.x), bounds.x1 = std::max(bounds.x1, q.x);
            bounds.y0 = std::min(bounds.y0, q.y), bounds.y1 = std::max(bounds.y1, q.y);
        }
    }
    if (any && (bounds.x1 - bounds.x0 < kThinRange || bounds.y1 - bounds.y0 < kThinRange)) {
        bounds.x0 -= 1.0, bounds.y0 -= 1.0;
        bounds.x1 += 1.0, bounds.y1 += 1.0;
    }
    return any;
}

void CMDDiagram::FitToData()
{
    SRanges b;
    // Only hidden curves hold points: no data to fit, as with no curves at all.
    if (GetDataBounds(b))
        FitRange(b.x0, b.x1 * kFitWidenX, b.y0, b.y1 * kFitWidenY);
    else
        FitRange(0.0, kDefaultRange, 0.0, kDefaultRange);
}

double CMDDiagram::TickStep(double width)
{
    static constexpr double kTable[] = {0.1, 0.2, 0.25, 0.5, 1.0};
    double d = width / 10.0;
    const double e = std::pow(10.0, std::ceil(std::log10(d)));
    d /= e;
    double t = d;
    for (double v : kTable)
        if (std::fabs(v - d) < kTickMatch || d < v) {
            t = v;
            break;
        }
    return e * t;
}

void CMDDiagram::FitRange(double x0, double x1, double y0, double y1)
{
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    if (m_includeZeroX)
        x0 = std::min(x0, 0.0), x1 = std::max(x1, 0.0);
    if (m_includeZeroY)
        y0 = std::min(y0, 0.0), y1 = std::max(y1, 0.0);
    // Non-finite bounds (a zoom far out overflows) would give no tick step and no transform.
    if (!Finite(x0, x1) || !Finite(y0, y1) || x0 >= x1 || y1 <= y0 || !std::isfinite(x1 - x0) ||
        !std::isfinite(y1 - y0))
        return;
    const double tx = TickStep(x1 - x0);
    const double ty = TickStep(y1 - y0);
    // A width below the smallest double's tenth has no step.
    if (!(tx > 0.0) || !(ty > 0.0) || !std::isfinite(tx) || !std::isfinite(ty))
        return;
    m_tickX = tx;
    m_tickY = ty;
    m_ranges = {x0, y0, x1, y1};
    m_includeZeroY = false;
    UpdateTransform();
}

void CMDDiagram::LayoutPlot()
{
    const int d = m_digitWidth;
    const int h = m_textHeight;
    m_plot.right = m_outer.right - d;
    m_plot.top = m_outer.top + 2 * h;
    m_plot.bottom = m_outer.bottom - static_cast<std::int32_t>(std::lround(h * 4.0 / 3.0));
    // Room for the area labels: one digit per power of ten of y1 and four more. log10 of 0
    // (or of a non-finite value) has no digits: as for small values.
    const double ay = std::fabs(m_ranges.y1);
    int k = 4;
    if (ay > 0.0 && std::isfinite(ay)) {
        const double n = std::floor(std::log10(ay));
        if (n >= 1.0)
            k = static_cast<int>(n) + 4;
    }
    if (m_ranges.y1 < 0.0)
        ++k;
    m_plot.left = m_outer.left + d * k;
    UpdateTransform();
}

void CMDDiagram::UpdateTransform()
{
    const double w = m_ranges.x1 - m_ranges.x0;
    const double h = m_ranges.y1 - m_ranges.y0;
    m_sx = (m_plot.right - m_plot.left) / w;
    m_sy = (m_plot.top - m_plot.bottom) / h;
    m_ox = m_plot.left - m_sx * m_ranges.x0;
    m_oy = m_plot.bottom - m_sy * m_ranges.y0;
    // A plot without area (before the view sets the rectangle) would make every inverse
    // infinite: the identity keeps ToValues, Pan and ZoomAt finite.
    if (!(std::fabs(w) > kThinRange) || !(std::fabs(h) > kThinRange) || m_sx == 0.0 || m_sy == 0.0) {
        m_sx = m_sy = 1.0;
        m_ox = m_oy = 0.0;
    }
}

CPoint2D CMDDiagram::ToValues(CPoint2D s) const { return {(s.x - m_ox) / m_sx, (s.y - m_oy) / m_sy}; }

CPoint2D CMDDiagram::ToScreen(CPoint2D v) const { return {m_sx * v.x + m_ox, m_sy * v.y + m_oy}; }

void CMDDiagram::ZoomAt(CPoint2D screen, double f)
{
    const CPoint2D v = ToValues(screen);
    const SRanges& r = m_ranges;
    FitRange(r.x0 - (r.x0 - v.x) * f, r.x1 + (v.x - r.x1) * f, r.y0 - (r.y0 - v.y) * f, r.y1 + (v.y - r.y1) * f);
}

int CMDDiagram::Pan(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return 0;
    const double mx = dx / m_sx;
    const double my = dy / m_sy;
    m_ranges.x0 += mx, m_ranges.x1 += mx;
    m_ranges.y0 += my, m_ranges.y1 += my;
    UpdateTransform();
    return 1;
}

CMasListItem* CMDDiagram::PickCurveAt(CPoint2D value)
{
    if (!m_pDistribution)
        return nullptr;
    CMasListArray& curves = m_pDistribution->Curves();
    const std::int64_t i = curves.PickCurve(value);
    return i < 0 ? nullptr : &curves[i];
}

std::int32_t CMDDiagram::SelectCurveAt(CPoint2D screen)
{
    CMasListItem* picked = PickCurveAt(ToValues(screen));
    if (!picked)
        return -1;
    for (CMasListItem& c : m_pDistribution->Curves().m_items) {
        const std::int32_t want = &c == picked ? 1 : 0;
        if (c.GetProperties().bSelected != want) {
            SMDCurveProps p = c.GetProperties();
            p.bSelected = want;
            c.SetProperties(p);
        }
    }
    return picked->GetId();
}

// ---- tools

void CMDDiagram::ResetTool()
{
    m_toolCurve = -1;
    m_digitize = EDigitize::Idle;
    m_activeTool = MDTOOL_NONE;
}

void CMDDiagram::BeginTool(std::int32_t code, CPoint2D screen)
{
    // A pending operation of another tool ends here: its curve id must not become this tool's
    // first curve, nor a digitizing anchor a label's.
    const std::int32_t pending = m_digitize != EDigitize::Idle ? std::int32_t(MDTOOL_DIGITIZE)
                                 : m_toolCurve != -1              ? m_activeTool
                                                                  : std::int32_t(MDTOOL_NONE);
    if (pending != MDTOOL_NONE && pending != code)
        ResetTool();
    m_activeTool = code;
    m_current = ToValues(screen);
}

CMasListItem* CMDDiagram::ToolCurve()
{
    return m_pDistribution && m_toolCurve != -1 ? m_pDistribution->Curves().FindById(m_toolCurve) : nullptr;
}

bool CMDDiagram::RejectsDigitizedPoint() const
{
    return m_current.x < m_anchor.x + kDigitizeMinStep || m_current.y < kDigitizeMinArea;
}

int CMDDiagram::OnDigitizeTargetCurve(CPoint2D screen, int event)
{
    BeginTool(MDTOOL_DIGITIZE, screen);
    if (!m_pDistribution)
        return 0;
    if (event == MDEVENT_CANCEL) {
        if (m_digitize == EDigitize::Drawing) {
            // Only the newest target product stays.
            auto& items = m_pDistribution->Curves().m_items;
            for (std::int64_t i = std::int64_t(items.size()) - 1; i >= 0; --i) {
                const CMasListItem& c = items[std::size_t(i)];
                if (c.GetProperties().nType == MDTYPE_TARGET && c.GetId() != m_toolCurve)
                    m_pDistribution->RemoveCurve(i);
            }
        }
        ResetTool();
        CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(
            m_pDistribution, std::vector<std::int32_t>{-1}, CMDCurveChangedEvent::KIND_ADDED));
        return 1;
    }
    if (m_digitize == EDigitize::Idle) {
        if (event == MDEVENT_CLICK) {
            m_anchor = m_current;
            m_digitize = EDigitize::Started;
            m_activeTool = MDTOOL_NONE; // set again by the next event
        }
        return 1;
    }
    if (event != MDEVENT_CLICK || RejectsDigitizedPoint())
        return 1;
    const double e = IsMassDistColdDisplay() ? m_pDistribution->GetElongation(-1) : 1.0;
    const CPoint2D warm{m_current.x * e, m_current.y * e * e};
    CMasListItem* curve = m_digitize == EDigitize::Drawing ? ToolCurve() : nullptr;
    if (curve) {
        curve->PointsForUpdate().Points().push_back(warm);
        curve->InvalidateCache();
    } else {
        // Started, or the curve being drawn was removed meanwhile: a new one from the anchor.
        SMDCurveProps props;
        props.strName = LoadResString(IDS_MD_TARGET_PRODUCT);
        props.nColor = kTargetColour;
        props.nType = MDTYPE_TARGET;
        props.bVisible = 1;
        props.bShowValues = 1;
        props.nTime = static_cast<std::int64_t>(std::time(nullptr));
        props.dStart = m_anchor.x * e;
        CMasListItem c(m_pDistribution, props);
        c.PointsForUpdate().Points() = {{m_anchor.x * e, m_anchor.y * e * e}, warm};
        const std::int64_t at = m_pDistribution->Curves().GetSize();
        m_pDistribution->InsertCurve(at, c);
        m_toolCurve = c.GetId();
        m_digitize = EDigitize::Drawing;
    }
    m_anchor = m_current;
    return 1;
}

CMasListItem* CMDDiagram::PickFirstCurve(CPoint2D screen)
{
    const std::int32_t id = SelectCurveAt(screen);
    CMasListItem* c = id == -1 ? nullptr : m_pDistribution->Curves().FindById(id);
    // Selecting drops the curve's derived points; the tool reads them at once.
    if (c && !c->HasDerived())
        c->UpdateDerived(false);
    return c;
}

void CMDDiagram::FinishLabel(std::int32_t kind)
{
    if (CMasListItem* a = ToolCurve()) {
        SMDMeasureLabel label;
        label.nKind = kind;
        label.p1[0] = m_anchor.x, label.p1[1] = m_anchor.y;
        label.p2[0] = m_current.x, label.p2[1] = m_current.y;
        label.FormatText();
        a->AddMeasureLabel(label);
    }
    ResetTool();
}

int CMDDiagram::OnPointLabel(std::int32_t code, std::int32_t kind, CPoint2D screen, int event)
{
    if (!m_pDistribution)
        return 0;
    BeginTool(code, screen);
    if (const int step = AnchorStep(screen, event, false); step >= 0)
        return step;
    FinishLabel(kind);
    return 1;
}

int CMDDiagram::AnchorStep(CPoint2D screen, int event, bool closestPoint)
{
    if (event == MDEVENT_CANCEL) {
        ResetTool();
        return 1;
    }
    if (event != MDEVENT_CLICK)
        return m_toolCurve != -1 ? 1 : 0;
    if (m_toolCurve != -1)
        return -1;
    CMasListItem* a = PickFirstCurve(screen);
    if (!a)
        return 0;
    m_toolCurve = a->GetId();
    const auto& points = a->GetDerivedPoints();
    m_anchor = closestPoint ? points.ClosestPoint(m_current) : CPoint2D{m_current.x, points.Interpolate(m_current.x).y};
    return 1;
}

int CMDDiagram::OnPointLabelCircle(CPoint2D screen, int event)
{
    return OnPointLabel(MDTOOL_LABEL_CIRCLE, SMDMeasureLabel::POINT_CIRCLE, screen, event);
}

int CMDDiagram::OnPointLabelSquare(CPoint2D screen, int event)
{
    return OnPointLabel(MDTOOL_LABEL_SQUARE, SMDMeasureLabel::POINT_SQUARE, screen, event);
}

int CMDDiagram::OnVerticalDistance(CPoint2D screen, int event)
{
    if (!m_pDistribution)
        return 0;
    BeginTool(MDTOOL_DISTANCE_Y, screen);
    // Cancel, moves and the first click behave as for the point labels.
    if (event != MDEVENT_CLICK || m_toolCurve == -1)
        return OnPointLabel(MDTOOL_DISTANCE_Y, SMDMeasureLabel::DISTANCE_Y, screen, event);
    CMasListItem* b = PickCurveAt(m_current);
    if (!b)
        return 0;
    m_current = {m_anchor.x, b->GetDerivedPoints().Interpolate(m_anchor.x).y};
    FinishLabel(SMDMeasureLabel::DISTANCE_Y);
    return 1;
}

int CMDDiagram::OnHorizontalDistance(CPoint2D screen, int event)
{
    if (!m_pDistribution)
        return 0;
    BeginTool(MDTOOL_DISTANCE_X, screen);
    if (const int step = AnchorStep(screen, event, true); step >= 0)
        return step;
    CMasListItem* b = PickCurveAt(m_current);
    if (!b)
        return 0;
    m_current = b->GetDerivedPoints().ClosestPoint({m_current.x, m_anchor.y});
    FinishLabel(SMDMeasureLabel::DISTANCE_X);
    return 1;
}
