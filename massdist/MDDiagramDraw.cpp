// CMDDiagram::Draw: the diagram painted through gfx2d in pixels, in three clipped passes (the
// plot's background marks, the axes and legend around it, the curves and labels on it).

#include "massdist/MDDiagram.h"

#include "foundation/StringTable.h"
#include "foundation/settings/ColorSetups.h"
#include "foundation/settings/SettingsStrings.h"
#include "geometry/core/Tolerances.h"
#include "gfx2d/Caches.h"
#include "massdist/MassDisStrings.h"
#include "massdist/Massenverteilung.h"
#include "platform/CLocaleNumbers.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace gfx2d;

namespace {

// Colour ids of the screen colour setup.
constexpr std::uint16_t kPlotBackground = 13;
constexpr std::uint16_t kSectionShade = 14;
constexpr std::uint16_t kLabelBackground = 15;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kAxisGrey = 0xFF808080u;
constexpr std::uint32_t kCrossHair = 0xFFA9A9A9u;
constexpr std::uint32_t kRejectRed = 0xFFFF0000u;
constexpr std::uint32_t kColdMark = 0xFF87CEEBu;
constexpr std::uint32_t kWarmMark = 0xFFFFC864u;

// Curves on an area this wide or high get the heavier pens (a print or a large export).
constexpr std::int32_t kLargeArea = 1600;
// Ticks are about ten per axis; the cap only guards ranges whose step vanishes in rounding.
constexpr int kMaxTicks = 1000;
// A tick this close to 0 is written as 0.
constexpr double kZeroTick = tol::kConfusion;
// The rejected-point preview: round-capped dashes, in pixels.
constexpr float kPreviewWidth = 2.0f;
constexpr double kPreviewDash = 6.0;
constexpr double kPreviewGap = 6.0;

// 0x00BBGGRR -> opaque 0xFFRRGGBB.
std::uint32_t ToArgb(std::uint32_t bgr)
{
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

std::uint32_t SetupColour(std::uint16_t id) { return ToArgb(GetColorSetup(COLORSETUP_USAGE_SCREEN).GetColor(id)); }

// A pen of at least one pixel: the line-type table is in drawing units, where its thinnest
// widths are a fraction of a pixel and would vanish on screen.
CPen PixelPen(std::uint32_t argb, int lineType)
{
    CPen pen = GetCachedPen(argb, lineType, 0);
    pen.width = std::max(pen.width, 1.0f);
    return pen;
}

CPen LinePen(std::uint32_t argb) { return CPen{argb, 1.0f, EDash::Solid, 0}; }

SRectF Rect(double left, double top, double right, double bottom)
{
    return {float(left), float(top), float(right - left), float(bottom - top)};
}

SPointF Pt(CPoint2D p) { return {float(p.x), float(p.y)}; }

// Text with its top at y, its left, centre or right at x.
void Text(CGraphics& g, const std::string& text, const CFont& font, std::uint32_t argb, double x, double y,
          EAlign align)
{
    if (text.empty())
        return;
    const SSizeF size = g.MeasureString(text, font);
    const double left = align == EAlign::Center ? x - size.width / 2 : align == EAlign::Far ? x - size.width : x;
    g.DrawString(text, font, GetCachedBrush(argb), SPointF{float(left), float(y)});
}

// At most two decimals, no trailing zeros, no "-0".
std::string TickText(double v)
{
    std::string s = platform::FormatC("%.2f", v);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? std::string("0") : s;
}

int CodePoints(const std::string& s)
{
    return int(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The derived points as drawn: moved by the pending shift while the curve is selected.
double DrawnShift(const CMasListItem& c) { return c.GetProperties().bSelected ? c.GetProperties().dShift : 0.0; }

bool HasDrawnPoints(const CMasListItem& c)
{
    return c.GetProperties().bVisible && c.HasDerived() && c.GetDerivedPoints().GetSize() >= 2;
}

// The ticks of [lo, hi] at multiples of step, through f(value); none for an unusable step.
template <class F>
double ForEachTick(double lo, double hi, double step, F f)
{
    double last = NAN;
    if (!(step > 0.0) || !std::isfinite(lo) || !std::isfinite(hi))
        return last;
    const double first = std::ceil(lo / step) * step;
    for (int i = 0; i < kMaxTicks; ++i) {
        double v = first + i * step;
        if (v > hi)
            break;
        if (std::fabs(v) < kZeroTick)
            v = 0.0;
        f(v);
        last = v;
    }
    return last;
}

} // namespace

void CMDDiagram::Draw(CGraphics& g, bool printing, double resolutionRatio)
{
    if (m_pDistribution)
        for (CMasListItem& c : m_pDistribution->Curves().m_items)
            c.UpdateDerived(false);
    std::vector<CMasListItem>* curves = m_pDistribution ? &m_pDistribution->Curves().m_items : nullptr;

    // 1. Font and text sizes.
    const CColorSetup& setup = GetColorSetup(printing ? COLORSETUP_USAGE_PRINTER : COLORSETUP_USAGE_SCREEN);
    SLogFont lf;
    lf.height = setup.GetFont().height;
    lf.weight = setup.GetFont().weight;
    lf.italic = setup.GetFont().italic;
    lf.underline = setup.GetFont().underline;
    lf.strikeout = setup.GetFont().strikeout;
    lf.face = setup.GetFont().face.ToUtf8();
    const CFont* font = &FontFromLogFont(lf);
    if (printing && std::isfinite(resolutionRatio) && resolutionRatio > 0.0)
        font = &GetCachedFontVariant(*font, float(font->GetSize() * resolutionRatio), -1);
    const CFont& bold = GetCachedFontVariant(*font, -1.0f, font->GetStyle() | kBold);
    const SSizeF digits = g.MeasureString("0123456789-", *font);
    // At least a pixel each: the layout divides by them.
    m_digitWidth = std::max(1, int(digits.width / 11));
    m_textHeight = std::max(1, int(digits.height));
    const double D = m_digitWidth;
    const double H = m_textHeight;

    // 2. Plot rectangle and transform.
    LayoutPlot();
    const SRect& p = m_plot;
    const SRectF plotClip = Rect(p.left, p.top, p.right, p.bottom);
    const SRectF outerClip = Rect(m_outer.left, m_outer.top, m_outer.right, m_outer.bottom);
    const SRanges& r = m_ranges;
    const auto sx = [&](double x) { return m_sx * x + m_ox; };
    const auto sy = [&](double y) { return m_sy * y + m_oy; };

    // 3. Background.
    g.FillRectangle(GetCachedBrush(SetupColour(kPlotBackground)), Rect(p.left - 1, p.top + 1, p.right + 1, p.bottom - 1));

    // 4. Sections and the cold/warm mark.
    g.Save();
    g.SetClip(plotClip);
    const std::vector<double> sections = m_pDistribution ? m_pDistribution->GetSectionPositions() : std::vector<double>{};
    if (sections.size() >= 2 && curves && !curves->empty()) {
        const CBrush& shade = GetCachedBrush(SetupColour(kSectionShade));
        for (std::size_t i = 0; i < sections.size(); i += 2) {
            const double right = i + 1 < sections.size() ? sx(sections[i + 1]) : p.right;
            g.FillRectangle(shade, Rect(sx(sections[i]), p.top, right, p.bottom));
        }
        for (std::size_t i = 0; i < sections.size(); ++i)
            Text(g, std::to_string(i + 1), *font, kBlack, sx(sections[i]), p.bottom - (i % 2 ? 1.25 : 1.2) * H,
                 EAlign::Center);
    }
    {
        const bool cold = IsMassDistColdDisplay();
        const std::string mark = LoadResString(cold ? IDS_TEMPERATURE_COLD : IDS_TEMPERATURE_WARM).ToUtf8();
        const SSizeF size = g.MeasureString(mark, *font);
        const double w = size.width + D;
        g.FillRectangle(GetCachedBrush(cold ? kColdMark : kWarmMark), Rect(p.right - w, p.top, p.right, p.top + size.height));
        Text(g, mark, *font, kBlack, p.right - w / 2, p.top, EAlign::Center);
    }
    g.Restore();

    // 5. Axes, frame and legend.
    g.Save();
    g.SetClip(outerClip);
    const CPen grey = LinePen(kAxisGrey);
    const double tick = int(D * 2 / 3);
    // Texts on the x axis end a digit short of the diagram's right edge: the last tick sits at
    // the plot's right end, half its label's width from the edge.
    const double rightmost = m_outer.right - D;
    double labelLeft = 0.0, labelRight = 0.0;
    const double lastX = ForEachTick(r.x0, r.x1, m_tickX, [&](double v) {
        const double x = sx(v);
        g.DrawLine(grey, {float(x), float(p.top)}, {float(x), float(p.bottom + tick)});
        const std::string text = TickText(v);
        const double half = g.MeasureString(text, *font).width / 2;
        const double at = std::min(x, rightmost - half);
        labelLeft = at - half, labelRight = at + half;
        Text(g, text, *font, kBlack, at, p.bottom + tick, EAlign::Center);
    });
    if (std::isfinite(lastX) && r.x1 < lastX + m_tickX) {
        // Half a tick step right of the last tick; where that leaves the diagram, just left of
        // the last tick's label.
        const std::string unit = LoadResString(IDS_MD_UNIT_MM).ToUtf8();
        const double width = g.MeasureString(unit, bold).width;
        double left = std::max(sx(lastX + m_tickX / 2) - width / 2, labelRight + D / 2.0);
        if (left + width > rightmost)
            left = labelLeft - D / 2.0 - width;
        Text(g, unit, bold, kBlack, left, p.bottom + tick, EAlign::Near);
    }
    const double lastY = ForEachTick(r.y0, r.y1, m_tickY, [&](double v) {
        const double y = sy(v);
        g.DrawLine(grey, {float(p.left - tick), float(y)}, {float(p.right), float(y)});
        Text(g, TickText(v), *font, kBlack, p.left - tick, y - H / 2, EAlign::Far);
    });
    if (std::isfinite(lastY) && r.y1 < lastY + m_tickY)
        Text(g, LoadResString(IDS_MD_UNIT_MM2).ToUtf8(), bold, kBlack, p.left - tick,
             std::max(sy(lastY + m_tickY / 2) - H / 2, m_outer.top + 1.0), EAlign::Far);
    g.DrawRectangle(LinePen(kBlack), plotClip);

    if (curves) {
        std::vector<const CMasListItem*> entries;
        std::vector<std::string> labels;
        double W = 0.0;
        for (const CMasListItem& c : *curves)
            if (c.GetProperties().bVisible && c.GetProperties().bShowValues && !c.GetDisplayLabel().IsEmpty()) {
                entries.push_back(&c);
                labels.push_back(c.GetDisplayLabel().ToUtf8());
                W += g.MeasureString(labels.back(), *font).width;
            }
        // No entry, no legend (its sizes divide by the count).
        if (const double n = double(entries.size()); n > 0) {
            const double A = m_outer.right - m_outer.left;
            const double k = std::clamp((A - W) / (2.4 * D * n), 1.0, 3.0);
            const double B = D * k;
            const double G = 0.4 * D * k + B;
            double F = A - W - ((G + B) * n - B);
            double T = (A - (G + B) * n + B) / n;
            if (B > F + 0.1)
                F = B;
            else
                T = 2 * T;
            double x = m_outer.left + F / 2;
            const double top = p.top - 1.5 * H;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                g.FillRectangle(GetCachedBrush(ToArgb(entries[i]->GetProperties().nColor)), Rect(x, top, x + B, top + H));
                const std::string shown = FitString(g, labels[i], float(T), font);
                Text(g, shown, *font, kBlack, x + G, top, EAlign::Near);
                x += G + g.MeasureString(shown, *font).width + B;
            }
        }
    }
    g.Restore();

    // 6. Curves and everything on them.
    g.Save();
    g.SetClip(plotClip);
    if (curves) {
        const bool large = m_outer.right - m_outer.left > kLargeArea || m_outer.bottom - m_outer.top > kLargeArea;
        std::vector<SPointF> pts;
        for (const CMasListItem& c : *curves) {
            if (!HasDrawnPoints(c))
                continue;
            const double shift = DrawnShift(c);
            pts.clear();
            for (const CPoint2D& q : c.GetDerivedPoints().Points())
                pts.push_back({float(sx(q.x + shift)), float(sy(q.y))});
            const int type = c.GetProperties().bSelected ? (large ? 6 : 5) : (large ? 5 : 0);
            g.DrawLines(PixelPen(ToArgb(c.GetProperties().nColor), type), pts.data(), pts.size());
        }

        // Leader labels: boxes stacked above the plot bottom, each tied to its curve by a ray
        // whose slope falls with the rows still to draw, so that the leaders do not cross.
        std::vector<const CMasListItem*> leaders;
        std::vector<std::string> texts;
        double L = 0.0;
        for (const CMasListItem& c : *curves)
            if (c.GetProperties().bVisible && c.GetProperties().bShowValues) {
                std::string t = c.FormatLabel().ToUtf8();
                if (t.empty())
                    continue;
                L = std::max(L, double(g.MeasureString(t, *font).width));
                leaders.push_back(&c);
                texts.push_back(std::move(t));
            }
        const double boxLeft = p.left + 10 * D;
        const double boxRight = boxLeft + L + 2 * D;
        const int n = int(leaders.size());
        if (n > 0 && boxRight <= p.right) {
            const double elbow = boxRight + 4 * D;
            const CPen black = LinePen(kBlack);
            const std::uint32_t background = SetupColour(kLabelBackground);
            int k = 0;
            int remaining = n;
            for (int i = 0; i < n; ++i) {
                const CMasListItem& c = *leaders[std::size_t(i)];
                if (!HasDrawnPoints(c))
                    continue;
                ++k;
                const double top = p.bottom - 2 * H * (n + 2) + 2 * H * k;
                const double bottom = top + int(4 * H / 3);
                if (top < p.top || bottom > p.bottom)
                    break;
                const double mid = (top + bottom) / 2;
                const CPoint2D o = ToValues({elbow, mid});
                CPoint2D dir{0.2 * (r.x1 - r.x0), (r.y1 - r.y0) * remaining / (2.0 * n)};
                const double len = std::hypot(dir.x, dir.y);
                if (!(len > 0.0))
                    continue;
                dir = dir * (1.0 / len);
                const double shift = DrawnShift(c);
                const std::vector<CPoint2D>& d = c.GetDerivedPoints().Points();
                bool found = false;
                CPoint2D hit;
                for (std::size_t s = 1; s < d.size() && !found; ++s) {
                    const CPoint2D a{d[s - 1].x + shift, d[s - 1].y};
                    const CPoint2D b{d[s].x + shift, d[s].y};
                    const double ca = dir.x * (a.y - o.y) - dir.y * (a.x - o.x);
                    const double cb = dir.x * (b.y - o.y) - dir.y * (b.x - o.x);
                    if ((ca < 0.0) == (cb < 0.0) && ca != 0.0 && cb != 0.0)
                        continue;
                    if (ca == cb)
                        continue; // the segment lies on the ray's line
                    const CPoint2D q = a + (b - a) * (ca / (ca - cb));
                    if ((q.x - o.x) * dir.x + (q.y - o.y) * dir.y < 0.0)
                        continue; // behind the ray's start
                    hit = q;
                    found = true;
                }
                if (!found)
                    continue;
                DrawTextBox(g, texts[std::size_t(i)], Rect(boxLeft, top, boxRight, bottom), background, font);
                g.DrawLine(black, {float(boxRight), float(mid)}, {float(elbow), float(mid)});
                g.DrawLine(black, {float(elbow), float(mid)}, {float(sx(hit.x)), float(sy(hit.y))});
                --remaining;
            }
        }

        // Measurement labels, stored in the curve's own frame.
        {
            const CPen black = LinePen(kBlack);
            const std::uint32_t background = SetupColour(kLabelBackground);
            for (const CMasListItem& c : *curves) {
                if (!HasDrawnPoints(c) || c.GetMeasureLabels().empty())
                    continue;
                const double move = c.GetProperties().dStart - c.GetPoints().Points().front().x + DrawnShift(c);
                for (const SMDMeasureLabel& label : c.GetMeasureLabels()) {
                    const CPoint2D a{std::round(sx(label.p1[0] + move)), std::round(sy(label.p1[1]))};
                    const CPoint2D b{std::round(sx(label.p2[0] + move)), std::round(sy(label.p2[1]))};
                    const std::string text = label.strText.ToUtf8();
                    const SSizeF size = g.MeasureString(text, *font);
                    const SMDMeasureLabel::SLayout lay = label.Layout(a, b, size.width, size.height, CodePoints(text));
                    const auto lines = [&](const std::vector<CPoint2D>& v) {
                        pts.clear();
                        for (const CPoint2D& q : v)
                            pts.push_back(Pt(q));
                        if (pts.size() >= 2)
                            g.DrawLines(black, pts.data(), pts.size());
                    };
                    lines(lay.leader);
                    lines(lay.tick);
                    for (const std::vector<CPoint2D>& m : lay.markers) {
                        pts.clear();
                        for (const CPoint2D& q : m)
                            pts.push_back(Pt(q));
                        g.DrawPolygon(black, pts.data(), pts.size());
                    }
                    DrawTextBox(g, text, Rect(lay.box[0], lay.box[1], lay.box[2], lay.box[3]), background, font);
                }
            }
        }

        // Section values, one row per curve that shows them, and its marked groups.
        if (sections.size() >= 2) {
            const std::size_t count = sections.size() - 1;
            const CPen black = LinePen(kBlack);
            int row = 0;
            for (const CMasListItem& c : *curves) {
                if (!c.GetProperties().bVisible || !c.GetProperties().bShowValues)
                    continue;
                const double top = p.top + 0.2 * H + row * H;
                if (top + H > p.bottom)
                    break;
                ++row;
                const std::vector<CString>& values = c.GetSectionLabels();
                const std::uint32_t colour = ToArgb(c.GetProperties().nColor);
                for (std::size_t s = 0; s < std::min(count, values.size()); ++s) {
                    const double centre = (sx(sections[s]) + sx(sections[s + 1])) / 2;
                    if (centre >= p.left && centre <= p.right)
                        Text(g, values[s].ToUtf8(), *font, colour, centre, top, EAlign::Center);
                }
                // A group runs from the section before its mark 1 to the one before its last
                // mark 2, as the comparison counts it.
                const std::vector<std::int32_t>& marks = c.GetMarks();
                const std::size_t m1 = std::min(marks.size(), count + 1);
                for (std::size_t m = 0; m < m1; ++m) {
                    if (marks[m] != 1)
                        continue;
                    std::size_t next = m + 1;
                    while (next < m1 && marks[next] == 2)
                        ++next;
                    const std::size_t first = m == 0 ? 0 : m - 1;
                    const std::size_t last = std::min(std::max(next, std::size_t{2}) - 2, count - 1);
                    if (last >= first)
                        g.DrawRectangle(black, Rect(sx(sections[first]), top, sx(sections[last + 1]), top + H));
                }
            }
        }
    }

    // The digitizing preview.
    if (m_activeTool == MDTOOL_DIGITIZE) {
        const CPoint2D cur = ToScreen(m_current);
        if (m_digitize != EDigitize::Idle) {
            const CPoint2D a = ToScreen(m_anchor);
            if (RejectsDigitizedPoint()) {
                // Dashes as separate round-capped strokes: a dashed pen's butt caps would lose
                // the rounding, and round caps on its one-width gaps would close them.
                const CPen red{kRejectRed, kPreviewWidth, EDash::Solid, 0};
                const double len = std::hypot(cur.x - a.x, cur.y - a.y);
                for (double s = 0.0; s < len; s += kPreviewDash + kPreviewGap) {
                    const double e = std::min(len, s + kPreviewDash);
                    const CPoint2D u = (cur - a) * (1.0 / len);
                    g.DrawLine(red, Pt(a + u * s), Pt(a + u * e));
                }
            } else {
                g.DrawLine(LinePen(kBlack), Pt(a), Pt(cur));
            }
        }
        const CPen hair = LinePen(kCrossHair);
        g.DrawLine(hair, {float(p.left), float(cur.y)}, {float(p.right), float(cur.y)});
        g.DrawLine(hair, {float(cur.x), float(p.top)}, {float(cur.x), float(p.bottom)});
    }
    g.Restore();
}
