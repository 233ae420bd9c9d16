#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"

#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <poppler.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gfx2d;
using tolmir_test::InkBox;
using tolmir_test::Pixel;

namespace {

struct Canvas {
    SurfacePtr surface = MakeImageSurface(200, 120);
    CGraphics g{surface.get()};
};

} // namespace

TEST(Graphics, LinesAndRectanglesInkWhereComputed)
{
    Canvas c;
    // World in half pixels, moved by (10, 10): the rectangle (20, 20, 100, 60) world lands at
    // device (20, 20) to (70, 50).
    c.g.TranslateTransform(10, 10);
    c.g.ScaleTransform(0.5f, 0.5f);
    CPen pen{0xFF000000u, 2.0f, EDash::Solid, 0};
    c.g.DrawRectangle(pen, {20, 20, 100, 60});
    const auto box = InkBox(c.surface.get());
    EXPECT_NEAR(box.x0, 20, 1);
    EXPECT_NEAR(box.x1, 70, 1);
    EXPECT_NEAR(box.y0, 20, 1);
    EXPECT_NEAR(box.y1, 50, 1);
    EXPECT_EQ(Pixel(c.surface.get(), 45, 35) >> 24, 0u) << "a drawn rectangle is not filled";

    CBrush brush{0xFF0000FFu};
    c.g.ResetTransform();
    c.g.FillRectangle(brush, {100, 10, 30, 20});
    const auto fill = InkBox(c.surface.get(), 90, 0, 199, 119);
    EXPECT_EQ(fill.x0, 100);
    EXPECT_EQ(fill.x1, 129);
    EXPECT_EQ(fill.y0, 10);
    EXPECT_EQ(fill.y1, 29);
    EXPECT_EQ(Pixel(c.surface.get(), 110, 20), 0xFF0000FFu);
    EXPECT_EQ(c.g.GetLastStatus(), EStatus::Ok);
}

TEST(Graphics, PrependAppliesTheNewMatrixFirst)
{
    Canvas c;
    c.g.TranslateTransform(10, 0);
    c.g.ScaleTransform(2, 2); // prepend: scale, then translate
    SMatrix m = c.g.GetTransform();
    EXPECT_FLOAT_EQ(m.m11, 2);
    EXPECT_FLOAT_EQ(m.dx, 10);
    c.g.TranslateTransform(5, 0, false); // append: after the current transform
    m = c.g.GetTransform();
    EXPECT_FLOAT_EQ(m.dx, 15);
    c.g.ScaleTransform(0, 1);
    EXPECT_EQ(c.g.GetLastStatus(), EStatus::InvalidParameter) << "a singular matrix is recorded, not thrown";
    EXPECT_FLOAT_EQ(c.g.GetTransform().m11, 2) << "and leaves the transform as it was";
}

TEST(Graphics, CallersContextKeepsItsBaseTransform)
{
    auto surface = MakeImageSurface(50, 50);
    cairo_t* cr = cairo_create(surface.get());
    cairo_translate(cr, 20, 20);
    {
        CGraphics g(cr);
        EXPECT_EQ(g.GetTransform(), SMatrix{}) << "the caller's matrix is the device's";
        g.SetTransform({1, 0, 0, 1, 5, 5});
        g.FillRectangle({0xFF000000u}, {0, 0, 2, 2});
    }
    cairo_matrix_t after;
    cairo_get_matrix(cr, &after);
    EXPECT_EQ(after.x0, 20) << "the caller's state is restored";
    cairo_destroy(cr);
    const auto box = InkBox(surface.get());
    EXPECT_EQ(box.x0, 25);
    EXPECT_EQ(box.y0, 25);
}

TEST(Graphics, DashesLeaveGapsAndSolidLinesNone)
{
    // Width 4: a dash is 12 long and its gap 4; butt caps keep the gaps open.
    struct Case {
        EDash dash;
        int expectGaps;
    } cases[] = {{EDash::Solid, 0}, {EDash::Dash, 1}, {EDash::Dot, 1}, {EDash::DashDot, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.dash));
        Canvas c;
        c.g.DrawLine(CPen{0xFF000000u, 4.0f, k.dash, 0}, {10, 60}, {190, 60});
        int gaps = 0;
        bool inked = false;
        for (int x = 12; x < 188; ++x) {
            const bool ink = (Pixel(c.surface.get(), x, 60) >> 24) > 127;
            if (inked && !ink)
                ++gaps;
            inked = ink;
        }
        if (k.expectGaps)
            EXPECT_GE(gaps, 8);
        else
            EXPECT_EQ(gaps, 0);
    }
}

TEST(Graphics, ArrowCapsAreFilledTrianglesAtTheEnds)
{
    Canvas c;
    c.g.DrawLine(CPen{0xFF000000u, 2.0f, EDash::Solid, kArrowStart | kArrowEnd}, {20, 60}, {180, 60});
    const auto box = InkBox(c.surface.get());
    // The tips cover less than half of their last pixels.
    EXPECT_NEAR(box.x0, 20, 2) << "the tip lies on the end point";
    EXPECT_NEAR(box.x1, 180, 2);
    EXPECT_NEAR(box.y1 - box.y0 + 1, 8, 1) << "four widths wide";
    // Near the tip the triangle is narrow, at its base (8 from the tip) nearly full width.
    const auto nearBase = InkBox(c.surface.get(), 27, 0, 27, 119);
    EXPECT_GE(nearBase.count, 6);
}

TEST(Graphics, EvenOddFillLeavesTheInnerRingOpen)
{
    Canvas c;
    const std::vector<std::vector<SPointF>> rings = {{{10, 10}, {110, 10}, {110, 110}, {10, 110}},
                                                     {{40, 40}, {80, 40}, {80, 80}, {40, 80}}};
    c.g.FillPolygons(CBrush{0xFFFF0000u}, rings);
    EXPECT_EQ(Pixel(c.surface.get(), 20, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(c.surface.get(), 60, 60) >> 24, 0u);
    // One self-overlapping ring: the overlap is a hole too.
    Canvas d;
    const SPointF star[] = {{100, 10}, {130, 100}, {50, 45}, {150, 45}, {70, 100}};
    d.g.FillPolygon(CBrush{0xFF000000u}, star, 5);
    EXPECT_EQ(Pixel(d.surface.get(), 100, 60) >> 24, 0u) << "the pentagon in the star's middle";
    EXPECT_EQ(Pixel(d.surface.get(), 100, 20) >> 24, 255u);
}

TEST(Graphics, TextMeasuresDoNotChangeWithZoom)
{
    Canvas c;
    const CFont& font = GetCachedFont("Arial", 3.5f, 0);
    const SSizeF a = c.g.MeasureString("Roll 12.5", font);
    c.g.ScaleTransform(7.3f, 7.3f);
    const SSizeF b = c.g.MeasureString("Roll 12.5", font);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Proportional: twice the em, twice the width (within a hundredth of the em).
    const SSizeF d = c.g.MeasureString("Roll 12.5", GetCachedFont("Arial", 7.0f, 0));
    EXPECT_NEAR(d.width, 2 * a.width, 0.07);
    EXPECT_GT(a.height, 3.5f) << "the logical height holds the line spacing";
    EXPECT_LT(a.height, 3.5f * 1.4f);
    const float ascent = c.g.GetAscentRatio(font);
    EXPECT_GT(ascent, 0.7f);
    EXPECT_LT(ascent, 1.0f);
    // Lines break at "\n" only.
    const SSizeF two = c.g.MeasureString("Roll\n12.5", font);
    EXPECT_NEAR(two.height, 2 * a.height, 0.01);
}

// The graphics reuses one text layout and keeps its text when a call brings the same one:
// every other text, a prefix or the ascent's own sample among them, must be laid out anew.
TEST(Graphics, ReusedTextLayoutFollowsEveryText)
{
    Canvas c;
    const CFont& font = GetCachedFont("Sans", 9.25f, 0); // a size no other test asks the ascent of
    const float whole = c.g.MeasureString("Roll 12.5", font).width;
    EXPECT_LT(c.g.MeasureString("Roll 12", font).width, whole);
    EXPECT_EQ(c.g.MeasureString("Roll 12.5", font).width, whole);
    const float ascent = c.g.GetAscentRatio(font); // lays out a sample text of its own
    EXPECT_EQ(c.g.MeasureString("Roll 12.5", font).width, whole);
    EXPECT_EQ(c.g.GetAscentRatio(font), ascent);
    Canvas fresh;
    EXPECT_EQ(fresh.g.GetAscentRatio(font), ascent) << "the kept ratio is the one a new graphics measures";
    EXPECT_EQ(c.g.MeasureString("", font).width, 0.0f);
}

TEST(Graphics, RotatedTextInksItsRotatedBox)
{
    Canvas c;
    const CFont& font = GetCachedFont("Sans", 20.0f, 0);
    const SSizeF size = c.g.MeasureString("HHHH", font);
    c.g.TranslateTransform(100, 110);
    c.g.RotateTransform(-90); // reads upward
    c.g.DrawString("HHHH", font, CBrush{0xFF000000u}, SPointF{0, 0});
    const auto box = InkBox(c.surface.get());
    ASSERT_FALSE(box.Empty());
    EXPECT_LE(box.x0, 100 + int(size.height) + 1);
    EXPECT_GE(box.x0, 100);
    EXPECT_LE(box.y1, 110);
    EXPECT_NEAR(box.y1 - box.y0, size.width, 0.2 * size.width) << "the text runs up, as long as it measures";
    EXPECT_LT(box.x1 - box.x0, size.height);
}

TEST(Graphics, CjkLabelsFindTheirGlyphs)
{
    Canvas c;
    const CFont& font = GetCachedFont("Arial", 12.0f, 0);
    c.g.DrawString("轧辊 ローラー 압연", font, CBrush{0xFF000000u}, SPointF{5, 5});
    EXPECT_EQ(c.g.LastUnknownGlyphs(), 0);
    EXPECT_FALSE(InkBox(c.surface.get()).Empty());
}

TEST(Graphics, TextInARectangleAlignsFarAndCentre)
{
    const CFont& font = GetCachedFont("Sans", 10.0f, 0);
    Canvas near, far;
    near.g.DrawString("ab", font, CBrush{0xFF000000u}, SRectF{10, 10, 180, 100}, EAlign::Near, EAlign::Near);
    far.g.DrawString("ab", font, CBrush{0xFF000000u}, SRectF{10, 10, 180, 100}, EAlign::Far, EAlign::Center);
    const auto a = InkBox(near.surface.get()), b = InkBox(far.surface.get());
    EXPECT_LT(a.x0, 14);
    EXPECT_LT(a.y0, 20);
    EXPECT_NEAR(b.x1, 190, 2);
    EXPECT_NEAR((b.y0 + b.y1) / 2.0, 60, 4);
}

TEST(Graphics, PdfHoldsPagesOfTheSizeTheTextsAndTheLines)
{
    std::string pdf;
    {
        // A1 landscape in points.
        auto surface = MakePdfSurface(2383.94, 1683.78, &pdf);
        CGraphics g(surface.get());
        g.ScaleTransform(72.0f / 25.4f, 72.0f / 25.4f); // millimetres
        g.DrawString("Pass 1", GetCachedFont("Arial", 5.0f, 0), CBrush{0xFF000000u}, SPointF{20, 20});
        g.ShowPage();
        g.DrawLine(CPen{0xFF000000u, 2.0f, EDash::Solid, 0}, {100, 300}, {500, 300});
        g.ShowPage();
        ASSERT_EQ(FinishSurface(surface.get()), EStatus::Ok);
    }
    GError* error = nullptr;
    GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
    PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, &error);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(poppler_document_get_n_pages(doc), 2);
    PopplerPage* first = poppler_document_get_page(doc, 0);
    double w = 0, h = 0;
    poppler_page_get_size(first, &w, &h);
    EXPECT_NEAR(w, 2383.94, 0.01);
    EXPECT_NEAR(h, 1683.78, 0.01);
    char* text = poppler_page_get_text(first);
    EXPECT_STREQ(text, "Pass 1");
    g_free(text);
    // The second page rendered back: the line lies where it was drawn (mm -> pt at 0.25 scale).
    PopplerPage* second = poppler_document_get_page(doc, 1);
    auto image = MakeImageSurface(600, 425);
    cairo_t* cr = cairo_create(image.get());
    cairo_scale(cr, 0.25, 0.25);
    poppler_page_render(second, cr);
    cairo_destroy(cr);
    const auto box = InkBox(image.get());
    const double k = 72.0 / 25.4 * 0.25;
    EXPECT_NEAR(box.x0, 100 * k, 1.5);
    EXPECT_NEAR(box.x1, 500 * k, 1.5);
    EXPECT_NEAR((box.y0 + box.y1) / 2.0, 300 * k, 1.5);
    g_object_unref(second);
    g_object_unref(first);
    g_object_unref(doc);
    g_bytes_unref(bytes);
}

TEST(Graphics, SvgHoldsTheDrawing)
{
    std::string svg;
    {
        auto surface = MakeSvgSurface(100, 50, &svg);
        CGraphics g(surface.get());
        g.DrawLine(CPen{0xFFFF0000u, 1.0f, EDash::Dash, 0}, {10, 10}, {90, 10});
        ASSERT_EQ(FinishSurface(surface.get()), EStatus::Ok);
        EXPECT_EQ(g.GetLastStatus(), EStatus::Ok);
    }
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("width=\"100"), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);
}

// Vertices near the chord are left out in device units: a ripple too small to see in world
// units shows once zoomed, and a vertex where the polyline turns back is never dropped.
TEST(Graphics, PolylinesKeepWhatTheDeviceShows)
{
    std::vector<SPointF> ripple;
    for (int i = 0; i <= 40; ++i)
        ripple.push_back({0.2f + 0.02f * float(i), 0.5f + ((i % 2) != 0 ? 0.04f : -0.04f)});
    const CPen thin{0xFF000000u, 0.01f, EDash::Solid, 0};
    Canvas c;
    c.g.ScaleTransform(100, 100); // the ripple's height 8 px, its steps 2 px
    c.g.DrawLines(thin, ripple.data(), ripple.size());
    const auto box = InkBox(c.surface.get());
    EXPECT_NEAR(box.y0, 46, 1);
    EXPECT_NEAR(box.y1, 54, 1);
    EXPECT_NEAR(box.x0, 20, 1);
    EXPECT_NEAR(box.x1, 100, 1);

    Canvas back;
    const SPointF out[] = {{10, 60}, {150, 60}, {30, 60.01f}};
    back.g.DrawLines(CPen{0xFF000000u, 2.0f, EDash::Solid, 0}, out, 3);
    const auto turn = InkBox(back.surface.get());
    EXPECT_NEAR(turn.x1, 149, 1) << "the turning vertex stays (a bevel join ends the ink at it)";
    EXPECT_NEAR(turn.x0, 9, 1);
}

TEST(Graphics, StrokeBatchPaintsWhatSingleStrokesPaint)
{
    // Polylines of two solid and one dashed opaque pen, one with arrow heads (never batched),
    // a translucent one (never batched: overlaps would blend once), and a transform change in
    // the middle: the batch must paint what single strokes paint.
    auto paint = [](bool batched) {
        SurfacePtr s = MakeImageSurface(120, 120);
        {
            CGraphics g(s.get());
            if (batched)
                g.BeginStrokeBatch();
            const CPen solid{0xFF000000u, 2.0f, EDash::Solid, 0};
            const CPen dashed{0xFF0000FFu, 2.0f, EDash::Dash, 0};
            const CPen arrow{0xFF00FF00u, 1.0f, EDash::Solid, kArrowEnd};
            const CPen glass{0x80FF0000u, 6.0f, EDash::Solid, 0};
            for (int i = 0; i < 5; ++i) {
                const SPointF a[] = {{10.0f + 20 * i, 10}, {20.0f + 20 * i, 50}, {12.0f + 20 * i, 60}};
                g.DrawLines(i % 2 ? dashed : solid, a, 3);
                g.DrawLine(solid, {5, 70.0f + i}, {100, 75.0f + i});
            }
            g.DrawLine(arrow, {10, 100}, {60, 100});
            g.DrawLine(glass, {10, 90}, {110, 110});
            g.DrawLine(glass, {10, 110}, {110, 90});
            g.TranslateTransform(30, 0);
            g.DrawLine(solid, {0, 115}, {50, 115});
            if (batched)
                g.EndStrokeBatch();
        }
        cairo_surface_flush(s.get());
        const unsigned char* d = cairo_image_surface_get_data(s.get());
        return std::vector<unsigned char>(d, d + cairo_image_surface_get_stride(s.get()) * 120);
    };
    const auto a = paint(true), b = paint(false);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0, largest = 0, inked = 0;
    for (std::size_t i = 3; i < a.size(); i += 4) { // alpha
        inked += b[i] > 0;
        const int d = std::abs(int(a[i]) - int(b[i]));
        differing += d > 0;
        largest = std::max(largest, d);
    }
    // Where polylines of one pen cross, their antialiased edges are covered once instead of
    // twice: a few pixels differ a little, nothing else.
    EXPECT_GT(inked, 1000);
    EXPECT_LT(differing, inked / 50);
    EXPECT_LE(largest, 32);

    SurfacePtr s = MakeImageSurface(40, 40);
    CGraphics g(s.get());
    CStrokeBatch batch(g);
    g.DrawLine(CPen{0xFF000000u, 2.0f, EDash::Solid, 0}, {5, 20}, {35, 20});
    EXPECT_TRUE(InkBox(s.get()).Empty()) << "pending while the batch is open";
    g.Native();
    EXPECT_FALSE(InkBox(s.get()).Empty()) << "the native context sees every pending stroke";
}

// Pieces of one solid pen that meet go on in one sub-path: an arrow head drawn as three edges
// and a line drawn towards its tip become one sub-path with round joins, which cover what the
// round caps at the meeting points covered (a bevel would blunt the tip). A polyline with a
// right-angled corner of its own keeps its bevel: it starts another path, where a piece
// meeting it at a right angle starts a sub-path of its own and a piece going straight on
// continues.
TEST(Graphics, StrokeBatchChainsPiecesThatMeet)
{
    const CPen pen{0xFF000000u, 3.0f, EDash::Solid, 0};
    auto arrow = [&pen](CGraphics& g) {
        const SPointF tip{20, 50}, wing1{60, 45}, wing2{60, 55};
        g.DrawLine(pen, tip, wing1);
        g.DrawLine(pen, wing1, wing2);
        g.DrawLine(pen, wing2, tip);
        g.DrawLine(pen, {150, 50}, tip);
    };
    std::string svg;
    {
        auto surface = MakeSvgSurface(200, 100, &svg);
        CGraphics g(surface.get());
        {
            CStrokeBatch batch(g);
            arrow(g);
            const SPointF corner[] = {{20, 80}, {100, 80}, {100, 20}};
            g.DrawLines(pen, corner, 3);
            g.DrawLine(pen, {100, 20}, {20, 20});
            g.DrawLine(pen, {20, 20}, {10, 20});
        }
        ASSERT_EQ(FinishSurface(surface.get()), EStatus::Ok);
    }
    struct SPath {
        std::string style;
        int subPaths = 0, vertices = 0;
    };
    std::vector<SPath> paths;
    for (std::size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) {
        const std::string element = svg.substr(at, svg.find("/>", at) - at);
        const std::size_t d = element.find(" d=\"");
        if (d == std::string::npos || element.find("stroke-width") == std::string::npos)
            continue;
        SPath path{element.substr(0, d), 0, 0};
        for (std::size_t i = d + 4; i < element.size() && element[i] != '"'; ++i) {
            path.subPaths += element[i] == 'M';
            path.vertices += element[i] == 'M' || element[i] == 'L';
        }
        paths.push_back(path);
    }
    ASSERT_EQ(paths.size(), 2u) << svg;
    EXPECT_EQ(paths[0].subPaths, 1);
    EXPECT_EQ(paths[0].vertices, 5);
    EXPECT_NE(paths[0].style.find("stroke-linejoin:round"), std::string::npos) << paths[0].style;
    EXPECT_EQ(paths[1].subPaths, 2);
    EXPECT_EQ(paths[1].vertices, 5) << "the straight piece leaves its joining vertex out";
    EXPECT_NE(paths[1].style.find("stroke-linejoin:bevel"), std::string::npos) << paths[1].style;

    // The chained arrow inks the pixels its pieces stroked one by one ink (a bevel would blunt
    // the tip and the wings). Their alpha differs where pieces overlap: single strokes blend
    // the antialiased edges of coinciding caps twice, up to 1/4 more at a wing's corner.
    auto paint = [&arrow](bool batched) {
        SurfacePtr s = MakeImageSurface(160, 100);
        {
            CGraphics g(s.get());
            if (batched)
                g.BeginStrokeBatch();
            arrow(g);
            if (batched)
                g.EndStrokeBatch();
        }
        cairo_surface_flush(s.get());
        return s;
    };
    const SurfacePtr chained = paint(true), single = paint(false);
    const auto a = InkBox(chained.get(), 0, 0, INT_MAX, INT_MAX, 0);
    const auto b = InkBox(single.get(), 0, 0, INT_MAX, INT_MAX, 0);
    EXPECT_EQ(a.x0, b.x0) << "the tip keeps its round end";
    EXPECT_EQ(a.x1, b.x1);
    EXPECT_EQ(a.y0, b.y0);
    EXPECT_EQ(a.y1, b.y1);
    EXPECT_EQ(a.count, b.count);
}
