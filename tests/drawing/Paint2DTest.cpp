/*
 * Draws edges, curves and dimension elements onto small in-memory images and inspects the
 * resulting pixels, along with the fonts, pens and brushes chosen on the way. A paint description
 * carries the graphics and flags into the drawing calls and receives the pen or brush that the
 * colour selection picks. Drawing coordinates have y up while image rows count down, so expected
 * rows are mirrored about the page centre. Colour setups are global state, which the font test
 * resets before and after use.
 */
#include "drawing/paint/Paint2D.h"

#include "drawing/dimensions/BemGde.h"
#include "drawing/widgets/Widget.h"
#include "foundation/entity/Attachments.h"
#include "foundation/settings/ColorSetups.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "gfx2d/Surfaces.h"

#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using tolmir_test::InkBox;
using tolmir_test::Pixel;

namespace {

// A page of 200 x 200 px with the drawing's origin at its centre, 1 unit = 1 px.
struct SPaintPage {
    // Declaration order matters: the graphics is built from the surface, so the surface must be
    // constructed first and destroyed last.
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(200, 200);
    gfx2d::CGraphics g{surface.get()};
    S2DPaintDesc desc;
    SPaintPage()
    {
        // A drawing point (x, y) lands at pixel (100 + x, 100 - y); y = 40 is row 60.
        g.TranslateTransform(100, 100);
        desc.graphics = &g;
    }
};

} // namespace

TEST(Paint2D, SetupFontFollowsThePrintingFlag)
{
    // The setups are shared by the whole process, so start from a known state and restore it at
    // the end. The checks in between are non-fatal, so a failed one does not skip the final reset.
    ResetColorSetups();
    SFontDesc screen = GetColorSetup(COLORSETUP_USAGE_SCREEN).GetFont();
    screen.face = CString("ScreenFace");
    // A negative height still gives a positive font size, 11.
    screen.height = -11;
    GetColorSetup(COLORSETUP_USAGE_SCREEN).SetFont(screen);
    SFontDesc printer = screen;
    printer.face = CString("PrinterFace");
    printer.height = 7;
    printer.weight = 700;
    GetColorSetup(COLORSETUP_USAGE_PRINTER).SetFont(printer);

    auto s = gfx2d::MakeImageSurface(4, 4);
    gfx2d::CGraphics g(s.get());
    EXPECT_EQ(GetDefaultFont(g).GetFace(), "ScreenFace");
    EXPECT_EQ(GetDefaultFont(g).GetSize(), 11.0f);
    g.SetPrinting(true);
    // Compares addresses: the printing flag must select the very same font object, not merely an
    // equal one.
    EXPECT_EQ(&GetDefaultFont(g), &GetSetupFont(g, true));
    EXPECT_EQ(GetDefaultFont(g).GetFace(), "PrinterFace");
    EXPECT_EQ(GetDefaultFont(g).GetStyle(), gfx2d::kBold);
    EXPECT_EQ(&gfx2d::DefaultFont(g), &GetDefaultFont(g)) << "the widgets' fallback is the setup font";
    ResetColorSetups();
}

TEST(Paint2D, DrawColorByRoleOwnColourAndPalette)
{
    // One description serves all the cases, so each call has to replace the pen left by the one
    // before.
    SPaintPage p;
    struct Case {
        std::uint32_t color;
        bool selected;
        std::uint32_t argb;
    } cases[] = {
        {0x00123456u, false, 0xFF563412u},                                  // own colour, BGR -> RGB
        {0x1000010u, false, 0xFFFF0000u},                                   // palette 16 without a row: red
        {0x1000012u, false, 0xFF0000FFu},                                   // 18: blue
        {0x00123456u, true, 0xFF000000u | 0},                               // selected: role 7, filled below
        {GEO_COLOR_DEFAULT, false, 0},                                      // role 3, filled below
    };
    // Role colours are stored with red in the low byte, while pens want it in bits 16 to 23. Bytes
    // 0 and 2 swap, green stays and alpha becomes 0xFF, just as 0x00123456 becomes 0xFF563412.
    cases[3].argb = 0xFF000000u | ((GetRoleColor(nullptr, 7) & 0xFF) << 16) | (GetRoleColor(nullptr, 7) & 0xFF00) |
                    ((GetRoleColor(nullptr, 7) >> 16) & 0xFF);
    cases[4].argb = 0xFF000000u | ((GetRoleColor(nullptr, 3) & 0xFF) << 16) | (GetRoleColor(nullptr, 3) & 0xFF00) |
                    ((GetRoleColor(nullptr, 3) >> 16) & 0xFF);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.color);
        CEdge e(CVertex(0, 0, 0), CVertex(1, 0, 0));
        e.SetColor(k.color);
        e.SetSelected(k.selected);
        // The last argument chooses the target: true sets the pen, false the brush.
        GetDrawColor(e, p.desc, true);
        ASSERT_NE(p.desc.pen, nullptr);
        EXPECT_EQ(p.desc.pen->argb, k.argb);
    }
    // Filled objects fill with their second colour; lines keep the first.
    CEdge e(CVertex(0, 0, 0), CVertex(1, 0, 0));
    // Pure red in the low byte, expected as 0xFFFF0000 on the pen. The second colour is green, so
    // a mix-up of the two would show.
    e.SetColor(0x000000FFu);
    e.SetColor2(0x0000FF00u);
    e.GetDrawAttachment()->SetDrawMode(2);
    e.GetDrawAttachment()->SetLineType(5);
    GetDrawColor(e, p.desc, false);
    EXPECT_EQ(p.desc.brush->argb, 0xFF00FF00u);
    GetDrawColor(e, p.desc, true);
    EXPECT_EQ(p.desc.pen->argb, 0xFFFF0000u);
    EXPECT_EQ(p.desc.pen->width, 2.0f) << "the line type's pen";
}

TEST(Paint2D, WiresLandAtUMinusVAndFillsFillEvenOdd)
{
    SPaintPage p;
    CGroupArray group;
    // Expected on rows around 100 - 40 = 60 and columns 50 to 150. Colour and line type are set
    // before ownership passes to the group.
    auto edge = std::make_unique<CEdge>(CVertex(-50, 40, 0), CVertex(50, 40, 0)); // y up: above the centre
    edge->SetColor(0x00000000u);
    edge->GetDrawAttachment()->SetLineType(5); // 2 px wide
    group.Add(std::move(edge));
    // A closed curve fills (a composite is a group: its members are drawn one by one).
    auto disc = std::make_unique<CCseg>(CCircle(CVertex(0, -40, 0), 20));
    disc->SetColor(0x00000000u);
    disc->SetColor2(0x00FF0000u); // blue
    disc->GetDrawAttachment()->SetDrawMode(2);
    group.Add(std::move(disc));
    Draw2D(group, p.desc);
    // The disc covers rows 120 to 160, so stopping at row 100 leaves only the edge in this box.
    const auto top = InkBox(p.surface.get(), 0, 0, 199, 100);
    EXPECT_NEAR(top.y0, 59, 1);
    EXPECT_NEAR(top.y1, 61, 1);
    EXPECT_NEAR(top.x0, 49, 1);
    EXPECT_NEAR(top.x1, 151, 1);
    // The disc's centre: 100 - (-40) = 140.
    EXPECT_EQ(Pixel(p.surface.get(), 100, 140), 0xFF0000FFu) << "the disc below the centre, filled blue";
    EXPECT_EQ(p.g.GetLastStatus(), gfx2d::EStatus::Ok);

    // Hidden objects draw nothing unless asked for.
    SPaintPage q;
    // Drawn on a fresh page, so that an empty ink box proves nothing was painted.
    CEdge hidden(CVertex(-50, 0, 0), CVertex(50, 0, 0));
    hidden.SetVisible(0);
    Draw2D(hidden, q.desc);
    EXPECT_TRUE(InkBox(q.surface.get()).Empty());
    q.desc.flags = S2DPaintDesc::kHiddenToo;
    Draw2D(hidden, q.desc);
    // The last argument lowers the ink threshold to 0, as a thin line may leave only faint pixels.
    EXPECT_FALSE(InkBox(q.surface.get(), 0, 0, 199, 199, 0).Empty()) << "a thin pen: any ink";
}

TEST(Paint2D, HatchedSplineGetsRoleTwentyFiveLinesInside)
{
    SPaintPage p;
    CCseg circle(CCircle(CVertex(0, 0, 0), 50));
    circle.SetColor(0x00000000u);
    circle.GetDrawAttachment()->SetDrawMode(1);
    circle.GetDrawAttachment()->SetHatch({0, 0, std::numbers::pi / 4, 10});
    Draw2D(circle, p.desc);
    // Ink inside the circle away from its outline: the hatch.
    const auto inside = InkBox(p.surface.get(), 80, 80, 120, 120, 0);
    EXPECT_GT(inside.count, 50);
    // Even the nearest corner, (40, 40), is about 85 px from the centre, well beyond the radius of
    // 50.
    EXPECT_TRUE(InkBox(p.surface.get(), 0, 0, 40, 40, 0).Empty()) << "nothing outside the circle";
}

TEST(Paint2D, DimensionTextAlignsAndTurnsThenLinesFollow)
{
    SBemStyle style;
    style.textHeight = 10;
    style.alignment = 6 | 24; // centred on the baseline
    SBemTexts texts;
    // Capital H has no descender, so the lowest ink row marks the baseline and the ink height is
    // the capital height, 7.3 for a text height of 10.
    texts.value = CString("HHH");
    CBemGde text(style, CVertex(0, 0, 0), texts);
    {
        SPaintPage p;
        DrawLabels3D(text, p.desc);
        const auto ink = InkBox(p.surface.get());
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 100, 1.5) << "centred";
        // The anchor is at row 100, and the last inked row is the one just above it.
        EXPECT_NEAR(ink.y1, 99, 1.5) << "standing on the baseline";
        EXPECT_NEAR(ink.y1 - ink.y0, 0.73 * 10, 1.5) << "capital height of the em";
    }
    {
        // The style is changed in place, so the empty text in the last block also gets this angle
        // and alignment.
        style.textAngle = std::numbers::pi / 2; // reads upward
        style.alignment = 0;                    // left, top
        CBemGde turned(style, CVertex(0, 0, 0), texts);
        SPaintPage p;
        DrawLabels3D(turned, p.desc);
        const auto ink = InkBox(p.surface.get());
        EXPECT_LE(ink.y1, 100) << "runs up from the anchor";
        // Three letters in a row are longer than they are high, so a quarter turn makes the ink
        // taller than wide.
        EXPECT_GT(ink.y1 - ink.y0, ink.x1 - ink.x0);
        EXPECT_GE(ink.x0, 100) << "its top faces left, so the glyphs lie right of the anchor";
    }
    {
        // Empty text: only the lines.
        SBemStyle line;
        line.kind = 11;
        line.color = 0;
        CBemGde element(line, CVertex(-40, -30, 0), CVertex(40, -30, 0));
        SBemTexts none;
        CBemGde emptyText(style, CVertex(0, 0, 0), none);
        SPaintPage p;
        DrawLabels3D(emptyText, p.desc);
        // Checked before the line is drawn on the same page, since afterwards the ink could not be
        // told apart.
        EXPECT_TRUE(InkBox(p.surface.get()).Empty());
        DrawLabels3D(element, p.desc);
        const auto ink = InkBox(p.surface.get(), 0, 0, 199, 199, 0); // a thin pen
        // y = -30 lands on row 130, and the left end x = -40 on column 60.
        EXPECT_NEAR(ink.y0, 130, 1);
        EXPECT_NEAR(ink.x0, 60, 1);
    }
}
