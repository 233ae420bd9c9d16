/*
 * Checks the functions that hand out shared pens, fonts and brushes, and the helpers for text
 * fitting, text boxes and DIB bitmaps. Lookups return references, so the cache tests compare
 * addresses: the same key must give the same object, a different key another one. Cached objects
 * may be left over from an earlier test, but no test relies on that. The drawing tests paint into
 * an image surface and read its pixels back.
 */
#include "gfx2d/Caches.h"
#include "gfx2d/Surfaces.h"

#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gfx2d;

TEST(GraphicsCaches, PensFollowTheLineTypeTable)
{
    const CPen& a = GetCachedPen(0xFF112233u, 5, 0);
    EXPECT_EQ(&a, &GetCachedPen(0xFF112233u, 5, 0)) << "asked twice, one pen";
    EXPECT_NE(&a, &GetCachedPen(0xFF112234u, 5, 0));
    // Types 0 to 9 are the table; 10 and -3 lie beyond its two ends and must fall back to the thin
    // solid pen of type 0.
    struct Case {
        int type;
        float width;
        EDash dash;
    } cases[] = {
        {0, 0.175f, EDash::Solid},  {1, 0.175f, EDash::Dash}, {2, 0.175f, EDash::DashDot}, {3, 0.175f, EDash::Dot},
        {4, 0.35f, EDash::Solid},   {5, 2.0f, EDash::Solid},  {6, 4.0f, EDash::Solid},     {7, 0.35f, EDash::Dash},
        {8, 0.35f, EDash::DashDot}, {9, 0.35f, EDash::Dot},   {10, 0.175f, EDash::Solid},  {-3, 0.175f, EDash::Solid},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        const CPen& p = GetCachedPen(0xFF000000u, k.type, 0);
        EXPECT_FLOAT_EQ(p.width, k.width);
        EXPECT_EQ(p.dash, k.dash);
        EXPECT_EQ(p.arrows, 0) << "no flags, round caps";
    }
    EXPECT_EQ(GetCachedPen(0xFF000000u, 0, 3).arrows, kArrowStart | kArrowEnd);
}

TEST(GraphicsCaches, FontKeysAreExactWhereTheirHashesMeet)
{
    // Sizes 10.004 and 10.0 share one hash, so the lookups below can be told apart only by
    // comparing the whole key.
    EXPECT_EQ(FontKeyHash("Arial", 10.004f, 1), FontKeyHash("Arial", 10.0f, 1));
    const CFont& a = GetCachedFont("Arial", 10.004f, 1);
    const CFont& b = GetCachedFont("Arial", 10.0f, 1);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(&a, &GetCachedFont("Arial", 10.004f, 1));
    EXPECT_NE(&b, &GetCachedFont("arial", 10.0f, 1)) << "faces compare case-sensitively";
    // Variants keep what is negative.
    const CFont& v = GetCachedFontVariant(a, -1.0f, 2);
    EXPECT_EQ(v.GetFace(), "Arial");
    EXPECT_EQ(v.GetSize(), 10.004f);
    EXPECT_EQ(v.GetStyle(), 2);
    // Size 10.0 with the kept style 1 is the key of b, so a variant must come from the same cache
    // as a direct lookup.
    EXPECT_EQ(&GetCachedFontVariant(a, 10.0f, -1), &b);
    // FNV-1a of "a" as published.
    EXPECT_EQ(Fnv1a("a", 1), 0xaf63dc4c8601ec8cull);
}

TEST(GraphicsCaches, UnknownFaceStillGivesAFontThatDraws)
{
    const CFont& f = GetCachedFont("No Such Face 123", 12.0f, 0);
    // The status records the missing face, yet a caller that never looks at it still gets visible
    // text.
    EXPECT_EQ(f.GetStatus(), EStatus::FontFamilyNotFound);
    auto s = MakeImageSurface(100, 40);
    CGraphics g(s.get());
    g.DrawString("Text", f, GetCachedBrush(0xFF000000u), SPointF{2, 2});
    EXPECT_FALSE(tolmir_test::InkBox(s.get()).Empty());
    EXPECT_EQ(GetCachedFont("DejaVu Sans", 12.0f, 0).GetStatus(), EStatus::Ok);
}

TEST(GraphicsCaches, FontFromLogFont)
{
    SLogFont lf;
    lf.face = "Arial";
    lf.height = -13;
    lf.weight = 700;
    lf.italic = true;
    lf.strikeout = true;
    const CFont& f = FontFromLogFont(lf);
    EXPECT_EQ(f.GetSize(), 13.0f);
    EXPECT_EQ(f.GetStyle(), kBold | kItalic | kStrikeout);
    lf.weight = 400;
    lf.height = 13;
    lf.italic = lf.strikeout = false;
    lf.underline = true;
    EXPECT_EQ(FontFromLogFont(lf).GetStyle(), kUnderline) << "weight 400 is not bold";
}

TEST(GraphicsCaches, FitStringShortensToTheWidth)
{
    auto s = MakeImageSurface(10, 10);
    CGraphics g(s.get());
    const CFont& font = GetCachedFont("Sans", 10.0f, 0);
    const std::string text = "Reduction of area";
    EXPECT_EQ(FitString(g, text, 1000.0f, &font), text);
    // Empty text gains no dots even at width 0, while text that must be cut gets them even where
    // the dots alone are too wide.
    EXPECT_EQ(FitString(g, "", 0.0f, &font), "");
    EXPECT_EQ(FitString(g, text, 1.0f, &font), "...");
    const float half = g.MeasureString(text, font).width / 2;
    const std::string fitted = FitString(g, text, half, &font);
    EXPECT_LE(g.MeasureString(fitted, font).width, half);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    EXPECT_EQ(text.substr(0, fitted.size() - 3), fitted.substr(0, fitted.size() - 3));
    // One more character would not fit.
    const std::string longer = text.substr(0, fitted.size() - 2) + "...";
    // If fitted has 11 bytes, 8 are text and longer keeps 9, so this proves the cut is no shorter
    // than needed.
    EXPECT_GT(g.MeasureString(longer, font).width, half);

    // Any length, cut only between code points.
    std::string big;
    // One round adds 1 + 2 + 3 bytes for three code points, so cutting at an arbitrary byte would
    // often split a character.
    for (int i = 0; i < 100; ++i)
        big += "aü€";
    ASSERT_EQ(big.size(), 600u); // 300 code points
    const std::string cut = FitString(g, big, 200.0f, &font);
    EXPECT_LE(g.MeasureString(cut, font).width, 200.0f);
    EXPECT_GT(cut.size(), 10u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(big.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0);
}

TEST(GraphicsCaches, TextBoxFillsFramesAndWritesInside)
{
    auto s = MakeImageSurface(200, 60);
    CGraphics g(s.get());
    EXPECT_TRUE(DrawTextBox(g, "Pass", {10, 10, 180, 40}, 0xFFFFFF00u, &GetCachedFont("Sans", 12.0f, 0)));
    using tolmir_test::Pixel;
    EXPECT_EQ(Pixel(s.get(), 180, 15), 0xFFFFFF00u);
    const auto text = tolmir_test::InkBox(s.get(), 12, 12, 188, 48, 0); // everything inside
    ASSERT_FALSE(text.Empty());
    // The black text starts 0.3 x height = 12 right of the box's edge.
    int firstBlack = 1000;
    // The box starts at 10, so the text is due at 10 + 12 = 22, give or take 3 for the glyph's own
    // margin and soft edges. Without a black pixel firstBlack stays 1000 and the check fails.
    for (int x = 12; x < 188; ++x)
        for (int y = 12; y < 48; ++y)
            if (((Pixel(s.get(), x, y) >> 8) & 0xFFu) < 0x40 && x < firstBlack) // green is low only in black
                firstBlack = x;
    EXPECT_NEAR(firstBlack, 22, 3);
}

TEST(GraphicsCaches, BitmapFromDibFlipsAndPremultiplies)
{
    // 2 x 2, bottom row first, B G R A.
    const std::vector<std::uint8_t> bits = {
        0, 0, 255, 255, 0, 255, 0, 255,  // bottom: red, green
        255, 0, 0, 128, 255, 255, 255, 0 // top: half-transparent blue, clear white
    };
    SDib dib{true, 2, 2, 8, bits.data()};
    auto [status, bitmap] = BitmapFromDib(dib);
    ASSERT_EQ(status, EStatus::Ok);
    ASSERT_TRUE(bitmap);
    using tolmir_test::Pixel;
    // Row 0 comes from the second row of the bits. Blue 255 x 128 / 255 is 128, or 0x80; the white
    // beside it has alpha 0 and so loses its colour.
    EXPECT_EQ(Pixel(bitmap->surface, 0, 0), 0x80000080u) << "blue at half alpha, premultiplied";
    EXPECT_EQ(Pixel(bitmap->surface, 1, 0), 0x00000000u);
    EXPECT_EQ(Pixel(bitmap->surface, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bitmap->surface, 1, 1), 0xFF00FF00u);

    // The bits hold just 16 bytes, so the oversized cases must be refused before pixels are read.
    // Stride 6 differs from 2 x 4 = 8; a row of 2^30 pixels takes 2^32 bytes, which does not fit
    // 32 bits; 40000 rows of 160000 bytes have a matching stride but come to 6.4 GB.
    struct Case {
        SDib dib;
        EStatus status;
    } cases[] = {
        {{false, 2, 2, 8, bits.data()}, EStatus::GenericError},     // description unreadable
        {{true, 2, 2, 6, bits.data()}, EStatus::InvalidParameter},  // a device-dependent stride
        {{true, 1 << 30, 1 << 30, 1 << 30, bits.data()}, EStatus::InvalidParameter},
        {{true, 40000, 40000, 160000, bits.data()}, EStatus::OutOfMemory}, // beyond the image limits
    };
    for (const auto& k : cases) {
        auto [st, bmp] = BitmapFromDib(k.dib);
        EXPECT_EQ(st, k.status);
        EXPECT_FALSE(bmp);
    }
}

TEST(GraphicsCaches, ClearEmptiesEveryCache)
{
    // Puts one object in, so the count is above zero even when this test runs alone.
    GetCachedBrush(0xFF010203u);
    EXPECT_GT(CachedObjectCount(), 0u);
    ClearGraphicsCaches();
    EXPECT_EQ(CachedObjectCount(), 0u);
}
