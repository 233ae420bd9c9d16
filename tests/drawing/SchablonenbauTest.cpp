/*
 * Checks how CSchablonenbau stores a sheet layout and gets it back. PackLayout carries the
 * editable layout into the stored setting and has to run before storing; loading fills the layout
 * again by itself. The expected bytes are a head that depends on the document version, with paper
 * index, orientation and in newer versions two sizes, followed by a common body. Paper sizes that
 * cannot be used, and layout fields that share one stored number, are covered as special cases.
 */
#include "drawing/sheet/Schablonenbau.h"

#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "platform/ObArray.h"

#include "ArchiveBytes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Redefines u8 to return the derived type; otherwise a chain could not go on with d or fill after
// the first u8.
struct TemplateBytes : ArchiveBytes {
    TemplateBytes& u8(std::uint8_t v)
    {
        ArchiveBytes::u8(v);
        return *this;
    }
    TemplateBytes& d(double v)
    {
        // Writes the bit pattern of the double, so even a NaN reaches the reader unchanged.
        u64(std::bit_cast<std::uint64_t>(v));
        return *this;
    }
    TemplateBytes& fill(std::size_t n, std::uint8_t v)
    {
        for (std::size_t i = 0; i < n; ++i)
            u8(v);
        return *this;
    }
};

// The object's bytes from offset 18 on, for a layout with default fields but the given texts
// (stored order) and language code.
void AppendBody(TemplateBytes& b, const std::array<const char*, 18>& storedTexts, std::uint8_t languageCode,
                std::uint8_t legacyFlag = 0)
{
    b.fill(5, 1);                                // passes shown
    b.u8(1).u8(1).u8(1).u8(0).u8(0);             // reserved switches 4, 5, 7, 8, 9
    b.u8(1).u8(1).u8(0).u8(0);                   // title block, frame, marks, page border
    b.d(1.0).d(1.0).d(1.0);                      // scales
    b.fill(48, 0);
    b.d(0.7).d(0.35).d(0.35).d(0.25);            // line widths
    b.fill(5, 1).fill(80, 0);
    b.u8(1).u8(0).u8(1).u8(1).u8(1).u8(1);       // border, staples, zone markers
    b.d(3.5).d(4.5).d(5.0).d(7.2).d(3.5);        // text heights, arrow length
    b.u8(1);                                     // arc centres
    b.u8(0).u8(0).u8(0).u8(languageCode);
    for (const char* t : storedTexts)
        b.wideString(t);
    b.fill(60, 0);
    // A value of 1 tells the reader that two object arrays follow; the caller then has to append
    // them itself.
    b.u8(legacyFlag);
}

// Listed in stored order, which is not the order of titleTexts: "p7" stands at position 6 but
// belongs to entry 7, and "DATE" stands last but belongs to entry 6.
constexpr std::array<const char*, 18> kTexts = {"d0", "t1", "t2", "c3", "c4", "n5", "p7", "s8", "s9",
                                                "u10", "t11", "f12", "s13", "w14", "m15", "b16", "die17", "DATE"};

STemplateLayout LayoutWithTexts()
{
    STemplateLayout l;
    for (int i = 0; i < 18; ++i)
        l.titleTexts[kTitleTextOrder[static_cast<std::size_t>(i)]] = CString(kTexts[static_cast<std::size_t>(i)]);
    return l;
}

CSchablonenbau Load(const std::vector<std::uint8_t>& bytes, std::uint16_t version)
{
    CArchive in(bytes);
    // The version must be set before Serialize, because it decides whether two sizes are read
    // after the orientation.
    in.SetDocumentVersion(version);
    CSchablonenbau s;
    s.Serialize(in);
    // Applies to every load made through this helper: the whole input must be used up, so a field
    // too few or too many shows here.
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    return s;
}

TEST(Schablonenbau, StoresA3PortraitByteForByte)
{
    CSchablonenbau s;
    s.layout = LayoutWithTexts();
    s.layout.SetPaperSize(297, 420);
    // The layout's language number and the stored code differ: 7 is written as 3 and has to come
    // back as 7.
    s.layout.titleLanguage = 7;
    s.PackLayout();
    CArchive out(CArchive::store);
    out.SetDocumentVersion(282);
    s.Serialize(out);

    TemplateBytes expected;
    // Index 2, orientation 0 for portrait, then both sizes. With two single bytes and two doubles
    // this makes 18 bytes, where the common body begins.
    expected.u8(2).u8(0).d(297).d(420);
    AppendBody(expected, kTexts, 3);
    EXPECT_EQ(out.GetData(), expected.bytes);

    const CSchablonenbau loaded = Load(expected.bytes, 282);
    EXPECT_EQ(loaded.layout.paperId, 30861);
    EXPECT_EQ(loaded.layout.landscape, 0);
    EXPECT_EQ(loaded.layout.titleLanguage, 7);
    EXPECT_EQ(loaded.layout.titleTexts[6], CString("DATE")); // stored last
    EXPECT_EQ(loaded.layout.titleTexts[7], CString("p7"));
    EXPECT_TRUE(loaded.layout == s.layout);
}

TEST(Schablonenbau, PaperOnLoad)
{
    struct Case {
        const char* why;
        std::uint16_t version;
        std::vector<std::uint8_t> head;
        std::int32_t id;
        double width, height;
        std::uint8_t landscape;
    };
    auto current = [](std::uint8_t index, std::uint8_t orientation, double s1, double s2) {
        TemplateBytes b;
        b.u8(index).u8(orientation).d(s1).d(s2);
        return b.bytes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Heads at version 275 are two bytes long, and an index there is one lower than at 282: A3 is
    // 1 instead of 2. A size that is NaN, negative or too large is dropped as a pair, so -297 x
    // 420 does not keep its 420 but becomes 594 x 840. The limit of 100000 itself is still
    // accepted, and the layout then holds the shorter side as its width.
    const Case cases[] = {
        {"old A1 is 594 x 840: no row", 275, {3, 1}, kUserDefinedPaperId, 594, 840, 1},
        {"old A3 portrait", 275, {1, 0}, 30861, 297, 420, 0},
        {"old index 255 keeps 840 x 594", 275, {255, 1}, kUserDefinedPaperId, 594, 840, 1},
        {"old index past the table: row 0, no size", 275, {40, 1}, kUserDefinedPaperId, 594, 840, 1},
        {"user defined 500 x 700", 282, current(4, 0, 500, 700), kUserDefinedPaperId, 500, 700, 0},
        {"NaN size", 282, current(4, 1, nan, 594), kUserDefinedPaperId, 594, 840, 1},
        {"huge size", 282, current(4, 1, 1e12, 594), kUserDefinedPaperId, 594, 840, 1},
        {"negative size", 282, current(4, 1, -297, 420), kUserDefinedPaperId, 594, 840, 1},
        {"largest size allowed", 282, current(4, 1, 100000, 594), kUserDefinedPaperId, 594, 100000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TemplateBytes b;
        b.bytes = c.head;
        AppendBody(b, kTexts, 1);
        const CSchablonenbau s = Load(b.bytes, c.version);
        EXPECT_EQ(s.layout.paperId, c.id);
        EXPECT_EQ(s.layout.paperWidth, c.width);
        EXPECT_EQ(s.layout.paperHeight, c.height);
        EXPECT_EQ(s.layout.landscape, c.landscape);
    }
}

TEST(Schablonenbau, PackingPaperIndexAndOldForm)
{
    struct Case {
        double width, height;
        std::uint8_t index;
    };
    // The first five pairs are standard sheets. The other three match none of them and still need
    // an index: 500 x 700 and 297 x 841 give 4, 841 x 2000 gives 5.
    const Case cases[] = {{594, 841, 4}, {841, 1189, 5}, {420, 594, 3}, {297, 420, 2}, {210, 297, 1},
                          {500, 700, 4}, {841, 2000, 5}, {297, 841, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CSchablonenbau s;
        s.layout.paperWidth = c.width;
        s.layout.paperHeight = c.height;
        s.PackLayout();
        EXPECT_EQ(s.setting.paperIndex, c.index);
    }

    // Below 276 only the old index (minus 1) and the orientation are written.
    CSchablonenbau s;
    s.layout = LayoutWithTexts();
    s.layout.SetPaperRow(2);
    s.PackLayout();
    CArchive out(CArchive::store);
    out.SetDocumentVersion(275);
    s.Serialize(out);
    TemplateBytes expected;
    // Index 2 less 1, then orientation 1 for landscape. No sizes follow; the body is the same as
    // in the newer form.
    expected.u8(1).u8(1);
    AppendBody(expected, kTexts, 1);
    EXPECT_EQ(out.GetData(), expected.bytes);
}

TEST(Schablonenbau, RoundTripKeepsStoredFields)
{
    CSchablonenbau s;
    STemplateLayout& l = s.layout;
    l = LayoutWithTexts();
    l.toolCenterSectionScale = 2;
    l.toolSideViewScale = 3;
    l.toolSectionScale = 4;
    // Product and tool scales are set to equal pairs here, 3 with 3 and 4 with 4, because a
    // product scale is read back from the tool scale.
    l.productSideViewScale = 3;
    l.productSectionScale = 4;
    l.reservedSwitches[5] = 0;
    l.reservedSwitches[7] = 1;
    l.reservedSwitches[0] = 0; // the copy of entry 5
    l.reservedSwitches[1] = 1; // the copy of entry 7
    l.passShown[3] = 0;
    l.showPageBorder = 1;
    l.borderStyle = 0;
    l.gridMarkRight = 0;
    l.textHeight = 2.5;
    l.arrowLength = 4;
    l.titleCellSize = 1;
    l.titleLanguage = 4;
    // Lies outside the layout, so comparing layouts does not cover it and it is checked
    // separately.
    s.reserved[7] = 9;
    s.PackLayout();
    CArchive out(CArchive::store);
    s.Serialize(out);
    const CSchablonenbau back = Load(out.GetData(), CURRENT_DOCUMENT_VERSION);
    EXPECT_TRUE(back.layout == l);
    EXPECT_EQ(back.reserved[7], 9);

    // A product scale apart from the tool scale does not survive.
    l.productSectionScale = 5;
    s.PackLayout();
    CArchive out2(CArchive::store);
    s.Serialize(out2);
    const CSchablonenbau changed = Load(out2.GetData(), CURRENT_DOCUMENT_VERSION);
    EXPECT_FALSE(changed.layout == l);
    // 5 went in, but the tool scale of 4 comes back for both.
    EXPECT_EQ(changed.layout.productSectionScale, 4);
    EXPECT_EQ(changed.layout.toolFrontViewScale, 1.0);
}

TEST(Schablonenbau, LegacyArraysAreReadAndDropped)
{
    TemplateBytes b;
    b.u8(4).u8(1).d(594).d(841);
    AppendBody(b, kTexts, 1, 1);
    // Two empty object arrays: the class on first use, then a reference to it; count 0 each.
    b.newClass("CObArray").u16(0);
    // Refers to the class by its number in the archive; the CObArray just introduced is number 1.
    b.classRef(1).u16(0);
    const CSchablonenbau s = Load(b.bytes, 282);
    // The flag is cleared once the arrays have been read, so storing the loaded object again does
    // not announce arrays it no longer has.
    EXPECT_EQ(s.legacyFlag, 0);
    EXPECT_EQ(s.layout.paperId, 30859);

    // Cut short: the archive exception.
    std::vector<std::uint8_t> cut(b.bytes.begin(), b.bytes.end() - 3);
    CArchive in(cut);
    CSchablonenbau t;
    EXPECT_THROW(t.Serialize(in), CArchiveException);
}

} // namespace
