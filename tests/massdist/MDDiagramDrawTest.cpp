// The diagram painted on an image surface: which pixels the curves, section shades, legend and
// leader labels ink, at a screen size and at one beyond 1600 pixels, and the plot's room for
// the area labels.

#include "MassDistFixtures.h"

#include "foundation/settings/ColorSetups.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"
#include "massdist/MDDiagram.h"

#include <cairo.h>

#include <cmath>
#include <functional>

using namespace mdtest;

namespace {

// Curve colours (0x00BBGGRR) and how a pixel shows them: the channel well above the others,
// which holds for the antialiased edges too.
constexpr std::uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
enum EHue { HUE_RED, HUE_GREEN, HUE_BLUE };

bool HasHue(std::uint32_t px, EHue hue)
{
    const int c[3] = {int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
    const int h = hue, o1 = (h + 1) % 3, o2 = (h + 2) % 3;
    return (px >> 24) == 0xFF && c[h] - (c[o1] + c[o2]) / 2 > 60;
}

struct SCount {
    int hue[3] = {0, 0, 0};
    int exact = 0; // pixels of exactly the asked colour
};

SCount Count(cairo_surface_t* s, int x0, int y0, int x1, int y1, std::uint32_t exact = 0)
{
    SCount n;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::uint32_t px = tolmir_test::Pixel(s, x, y);
            for (EHue h : {HUE_RED, HUE_GREEN, HUE_BLUE})
                n.hue[h] += HasHue(px, h);
            n.exact += px == exact;
        }
    return n;
}

class DiagramDraw : public MassDist {
protected:
    void SetUp() override
    {
        MassDist::SetUp();
        ResetColorSetups();
    }

    CMasListItem& Add(std::uint32_t colour, std::int32_t type, std::initializer_list<CPoint2D> points)
    {
        CMasListItem c = Curve(type, points, points.begin()->x, "curve");
        SMDCurveProps p = c.GetProperties();
        p.nColor = colour;
        c.SetProperties(p);
        md.InsertCurve(md.Curves().GetSize(), c);
        return md.Curves()[md.Curves().GetSize() - 1];
    }

    // The finished product (red, falling from 1000 to 400 mm²), a flat blue curve at 700 and a
    // hidden green one, cut into four sections.
    void Fixture()
    {
        Add(kRed, MDTYPE_FINISHED, {{0, 1000}, {300, 1000}, {600, 400}, {1000, 400}});
        Add(kBlue, MDTYPE_USER, {{0, 700}, {1000, 700}});
        CMasListItem& hidden = Add(kGreen, MDTYPE_USER, {{0, 550}, {1000, 550}});
        SMDCurveProps p = hidden.GetProperties();
        p.bVisible = 0;
        hidden.SetProperties(p);
        md.SetSectionPositions({0, 250, 500, 750, 1000});
    }

    gfx2d::SurfacePtr Render(CMDDiagram& d, int w, int h)
    {
        gfx2d::SurfacePtr s = gfx2d::MakeImageSurface(w, h);
        gfx2d::CGraphics g(s.get());
        g.Clear(0xFFFFFFFFu);
        d.SetOuterRect({0, 0, w, h});
        d.Draw(g, false);
        EXPECT_EQ(g.GetLastStatus(), gfx2d::EStatus::Ok);
        return s;
    }

    // Pixel length of a curve's derived polyline on the diagram.
    static double ScreenLength(const CMDDiagram& d, const CMasListItem& c)
    {
        double len = 0.0;
        const auto& p = c.GetDerivedPoints().Points();
        for (std::size_t i = 1; i < p.size(); ++i) {
            const CPoint2D a = d.ToScreen(p[i - 1]), b = d.ToScreen(p[i]);
            len += std::hypot(b.x - a.x, b.y - a.y);
        }
        return len;
    }

    CMassenverteilung md;
};

} // namespace

TEST_F(DiagramDraw, EveryTextStaysInsideTheDiagramAtViewSizes)
{
    Fixture();
    // The axis units sit half a tick step beyond the last tick: at the edge of the diagram
    // they were cut. Nothing may ink the outermost pixels, where a cut text would end.
    for (const auto& [w, h] : {std::pair{640, 400}, std::pair{820, 520}, std::pair{1000, 620}, std::pair{1700, 1000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        CMDDiagram d(&md);
        gfx2d::SurfacePtr s = Render(d, w, h);
        int edge = 0;
        for (int y = 0; y < h; ++y)
            for (int x : {0, w - 2, w - 1})
                if (tolmir_test::Pixel(s.get(), x, y) != 0xFFFFFFFFu && ++edge < 4)
                    ADD_FAILURE() << "ink at " << x << ", " << y;
        for (int x = 0; x < w; ++x)
            for (int y : {0, 1, h - 1})
                edge += tolmir_test::Pixel(s.get(), x, y) != 0xFFFFFFFFu;
        EXPECT_EQ(edge, 0);
        // The x axis' unit is there, right of the last tick label, on the axis' text row.
        const CMDDiagram::SRect p = d.GetPlotRect();
        int unit = 0;
        for (int y = p.bottom + 1; y < h; ++y)
            for (int x = p.right - 3 * d.GetDigitWidth(); x < w; ++x)
                unit += tolmir_test::Pixel(s.get(), x, y) != 0xFFFFFFFFu;
        EXPECT_GT(unit, 10);
    }
}

TEST_F(DiagramDraw, CurvesShadesAndLegendAtScreenAndLargeSizes)
{
    Fixture();
    struct {
        int w, h;
        double penWidth;
        const char* why;
    } const cases[] = {
        {800, 600, 1.0, "screen: thin curves"},
        {1700, 1000, 2.0, "wider than 1600 pixels: line type 5"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.why);
        CMDDiagram d(&md);
        gfx2d::SurfacePtr s = Render(d, k.w, k.h);
        const CMDDiagram::SRect p = d.GetPlotRect();
        const int D = d.GetDigitWidth(), H = d.GetTextHeight();
        ASSERT_GT(D, 2);
        ASSERT_GT(H, 8);
        EXPECT_EQ(p.right, k.w - D);
        EXPECT_EQ(p.top, 2 * H);
        EXPECT_EQ(p.left, 7 * D) << "y1 = 1020 has four digits: 3 + 4";

        // Curves: below the rows of section values, ink along their whole length.
        const int valuesBottom = p.top + int(0.2 * H) + 2 * H + 1;
        const SCount curves = Count(s.get(), p.left + 1, valuesBottom, p.right - 1, p.bottom - 1);
        EXPECT_EQ(curves.hue[HUE_GREEN], 0) << "the hidden curve is not drawn";
        for (auto [hue, index] : {std::pair{HUE_RED, 0}, std::pair{HUE_BLUE, 1}}) {
            const double ink = curves.hue[hue] / (ScreenLength(d, md.Curves()[index]) * k.penWidth);
            EXPECT_GT(ink, 0.8) << "hue " << hue;
            EXPECT_LT(ink, 1.6) << "hue " << hue;
        }

        // Section values: a row in each visible curve's colour under the plot top.
        const SCount values = Count(s.get(), p.left, p.top + 1, p.right, valuesBottom - 1);
        EXPECT_GT(values.hue[HUE_RED], 0);
        EXPECT_GT(values.hue[HUE_BLUE], 0);

        // Shades: the first and third sections over the plot's height, less what lies on them.
        const double shaded = (d.ToScreen({250, 0}).x - d.ToScreen({0, 0}).x) * 2 * (p.bottom - p.top);
        const SCount shade = Count(s.get(), p.left, p.top, p.right, p.bottom, 0xFFE6E6E6u);
        EXPECT_GT(shade.exact, 0.85 * shaded);
        EXPECT_LT(shade.exact, shaded);
        // The unshaded sections keep the plot colour.
        EXPECT_EQ(tolmir_test::Pixel(s.get(), int(d.ToScreen({375, 0}).x), (p.top + p.bottom) / 2), 0xFFFAFAFAu);

        // Legend: one box per visible curve that shows values, in its colour, above the plot.
        const SCount legend = Count(s.get(), 0, 0, k.w - 1, p.top - 1);
        EXPECT_EQ(legend.hue[HUE_GREEN], 0);
        for (EHue hue : {HUE_RED, HUE_BLUE}) {
            EXPECT_GE(legend.hue[hue], D * H - 2 * H) << "at least a digit wide, a text high";
            EXPECT_LE(legend.hue[hue], 3 * D * H + 2 * H) << "at most three digits wide";
        }

        // Leader labels: framed boxes on the label colour, left in the plot.
        const SCount leaders = Count(s.get(), p.left, p.top, p.right, p.bottom, 0xFFFFFFC6u);
        EXPECT_GT(leaders.exact, 2 * H * 10) << "two boxes, each more than ten digits wide";
    }
}

TEST_F(DiagramDraw, NoLegendWithoutEntriesAndRoomForAreaLabels)
{
    Fixture();
    for (CMasListItem& c : md.Curves().m_items) {
        SMDCurveProps p = c.GetProperties();
        p.bShowValues = 0;
        c.SetProperties(p);
    }
    CMDDiagram d(&md);
    gfx2d::SurfacePtr s = Render(d, 800, 600);
    const CMDDiagram::SRect p = d.GetPlotRect();
    const SCount legend = Count(s.get(), 0, 0, 799, p.top - 1);
    EXPECT_EQ(legend.hue[HUE_RED] + legend.hue[HUE_BLUE], 0) << "no entry shows values: no legend";
    EXPECT_GT(Count(s.get(), p.left, p.top, p.right, p.bottom).hue[HUE_RED], 0) << "the curves still are";
    constexpr std::uint32_t kLabelColour = 0xFFFFFFC6u;
    EXPECT_EQ(Count(s.get(), p.left, p.top, p.right, p.bottom, kLabelColour).exact, 0) << "nor leader labels";
    // A measurement label brings its box on the label colour, at its text position.
    SMDMeasureLabel label;
    label.p1[0] = 500, label.p1[1] = 700;
    label.p2[0] = 600, label.p2[1] = 300;
    label.FormatText();
    md.Curves()[1].AddMeasureLabel(label);
    s = Render(d, 800, 600);
    const CPoint2D text = d.ToScreen({600, 300});
    EXPECT_GT(Count(s.get(), int(text.x), int(text.y) - 5, p.right, int(text.y) + 5, kLabelColour).exact, 50);

    // The plot's left edge leaves one digit per power of ten of y1, four at least, one more
    // for a minus sign; y1 = 0 has no logarithm and takes four.
    struct {
        double y0, y1;
        int digits;
    } const cases[] = {
        {-100, 0, 4}, {-100, -5, 5}, {-100, 9.5, 4}, {0, 10, 5}, {0, 12345, 8}, {-1e6, -20000, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y1);
        d.FitRange(0, 1000, c.y0, c.y1);
        ASSERT_EQ(d.GetRanges().y1, c.y1);
        s = Render(d, 800, 600);
        EXPECT_EQ(d.GetPlotRect().left, c.digits * d.GetDigitWidth());
    }
}

TEST_F(DiagramDraw, AnEmptyDiagramDrawsItsFrameAndTheDigitizingPreview)
{
    CMDDiagram d(&md);
    gfx2d::SurfacePtr s = Render(d, 800, 600);
    const CMDDiagram::SRect p = d.GetPlotRect();
    const CPoint2D between = d.ToScreen({55, 45}); // between the grid lines, every 10
    EXPECT_EQ(tolmir_test::Pixel(s.get(), int(between.x), int(between.y)), 0xFFFAFAFAu);
    EXPECT_FALSE(tolmir_test::InkBox(s.get(), p.left - 1, p.top - 1, p.left + 1, p.bottom + 1).Empty()) << "frame";

    // Printing scales the printer font by the resolution ratio.
    {
        gfx2d::SurfacePtr page = gfx2d::MakeImageSurface(1600, 1200);
        gfx2d::CGraphics g(page.get());
        const int screenHeight = d.GetTextHeight();
        d.SetOuterRect({0, 0, 1600, 1200});
        d.Draw(g, true, 2.0);
        EXPECT_NEAR(d.GetTextHeight(), 2 * screenHeight, 2);
    }
    // A range far from zero, where a step is below the doubles' spacing, still ends its ticks.
    d.FitRange(1e17, 1e17 + 100, 0, 100);
    s = Render(d, 800, 600);
    d.FitRange(0, 100, 0, 100);

    // A started target with the cursor too close: a red dashed line; far enough: black.
    const CPoint2D a = d.ToScreen({20, 50});
    d.OnDigitizeTargetCurve(a, MDEVENT_CLICK);
    d.OnDigitizeTargetCurve(d.ToScreen({21, 80}), MDEVENT_MOVE);
    s = Render(d, 800, 600);
    const CPoint2D b = d.ToScreen({21, 80});
    const SCount near = Count(s.get(), int(std::min(a.x, b.x)) - 3, int(b.y) - 3, int(std::max(a.x, b.x)) + 3, int(a.y) + 3);
    EXPECT_GT(near.hue[HUE_RED], 0);
    d.OnDigitizeTargetCurve(d.ToScreen({60, 80}), MDEVENT_MOVE);
    s = Render(d, 800, 600);
    const CPoint2D c = d.ToScreen({60, 80});
    EXPECT_EQ(Count(s.get(), int(a.x) - 3, int(c.y) - 3, int(c.x) + 3, int(a.y) + 3).hue[HUE_RED], 0);
}
