/*
 * Pins the archive format of the dimension classes byte for byte. Goldens pairs a factory for an
 * object with the record expected of it, built by hand through BemBytes. Store and Load then run
 * that pair in both directions, and the same table also serves the truncation, wrong class and
 * registration tests. Further tests feed in older records that load but are written back in the
 * present form, and check what a Rebuild after loading can recover from the stored fields alone.
 * Some tests pick goldens by index, so the order of the table matters.
 */
#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/dimensions/BemRising.h"
#include "drawing/dimensions/BemText.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"

#include "ArchiveBytes.h"
#include "BemExpect.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <initializer_list>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Field writers on top of the shared byte builder.
struct BemBytes : ArchiveBytes {
    // The builder's own fields, chaining on as this type.
    BemBytes& u8(std::uint8_t v) { ArchiveBytes::u8(v); return *this; }
    // Hides the builder's own method so that the chain goes on as BemBytes; without it, base() and
    // the other writers below could not follow a u16.
    BemBytes& u16(std::uint16_t v) { ArchiveBytes::u16(v); return *this; }
    BemBytes& u32(std::uint32_t v) { ArchiveBytes::u32(v); return *this; }
    BemBytes& wideString(std::string_view text) { ArchiveBytes::wideString(text); return *this; }
    // Each double goes out as its 64-bit pattern, so the comparison with a stored record is exact,
    // with no rounding or tolerance. Values are written in list order; a point takes three of
    // them, x, y, z.
    BemBytes& d(std::initializer_list<double> values)
    {
        for (double v : values)
            u64(std::bit_cast<std::uint64_t>(v));
        return *this;
    }
    // u16 0, text height, line offset factor.
    BemBytes& base(double height, double offset)
    {
        u16(0);
        return d({height, offset});
    }
    // The same four texts, in the same order, that Filled puts into SBemTexts. The two must be
    // changed together or the goldens no longer match.
    BemBytes& texts()
    {
        wideString("v").wideString("p").wideString("s").wideString("o");
        return *this;
    }
    // Opens an object record with its class name and schema. Schema 0 is the default here; the
    // guide text records pass 1.
    BemBytes& cls(std::string_view name, std::uint16_t schema = 0)
    {
        newClass(name, schema);
        return *this;
    }
};

// Text height 2.5 and line offset factor 1.5 (the two stored style fields), texts v, p, s, o.
template <class T>
std::unique_ptr<T> Filled()
{
    // Only fields that the bare CBem offers are set here. Points, angles and anchors differ by
    // class and are added in the factories of Goldens.
    auto bem = std::make_unique<T>();
    bem->Style().textHeight = 2.5;
    bem->Style().lineOffsetFactor = 1.5;
    bem->Texts() = SBemTexts{u"v", u"p", u"s", u"o"};
    return bem;
}

// One row of the table. The factory returns a new object on each call, so a test may store or
// change its object without touching another test's.
struct Golden {
    const char* name;
    std::function<std::unique_ptr<CBem>()> make;
    Bytes bytes;
};

// Builds the table anew on each call. Tests address index 3 (CBemHorz) and index 10 (CBemWinkel),
// so new rows belong at the end unless those indices move too.
std::vector<Golden> Goldens()
{
    std::vector<Golden> all;
    all.push_back({"CBem", [] { return Filled<CBem>(); }, BemBytes().cls("CBem").base(2.5, 1.5).bytes});
    // A free text stores its anchor, its own copies of alignment and angle, and the value text.
    // Prefix, suffix and override are set by Filled but do not reach the record.
    all.push_back({"CBemText",
                   [] {
                       auto t = Filled<CBemText>();
                       t->anchor = CVertex(1, 2, 3);
                       t->alignmentCopy = 6;
                       t->angleCopy = 0.5;
                       return t;
                   },
                   BemBytes().cls("CBemText").base(2.5, 1.5).d({1, 2, 3}).u32(6).d({0.5}).wideString("v").bytes});
    // A display element stores the two style fields and its two points. Its kind is set here, yet
    // no byte of the record carries it.
    all.push_back({"CBemGde",
                   [] {
                       SBemStyle s;
                       s.kind = BEM_KIND_LINE;
                       s.textHeight = 2.5;
                       s.lineOffsetFactor = 1.5;
                       return std::make_unique<CBemGde>(s, CVertex(1, 2, 3), CVertex(4, 5, 6));
                   },
                   BemBytes().cls("CBemGde").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6}).bytes});
    // After the three points this record has a second u16 0 and the line offset factor again,
    // before the texts. CBemVert has the same points and texts without that repeat.
    all.push_back({"CBemHorz",
                   [] {
                       auto b = Filled<CBemHorz>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6), CVertex(7, 8, 9)};
                       return b;
                   },
                   BemBytes().cls("CBemHorz").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6, 7, 8, 9}).u16(0).d({1.5}).texts().bytes});
    all.push_back({"CBemVert",
                   [] {
                       auto b = Filled<CBemVert>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6), CVertex(7, 8, 9)};
                       return b;
                   },
                   BemBytes().cls("CBemVert").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6, 7, 8, 9}).texts().bytes});
    all.push_back({"CBemRadius",
                   [] {
                       auto b = Filled<CBemRadius>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6), CVertex(7, 8, 9)};
                       return b;
                   },
                   BemBytes().cls("CBemRadius").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6, 7, 8, 9}).texts().bytes});
    // The angle follows directly after the nine coordinates, as a tenth double.
    all.push_back({"CBemParallel",
                   [] {
                       auto b = Filled<CBemParallel>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6), CVertex(7, 8, 9)};
                       b->angle = 0.25;
                       return b;
                   },
                   BemBytes().cls("CBemParallel").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6, 7, 8, 9, 0.25}).texts().bytes});
    // Two points only, so six doubles come before the texts.
    all.push_back({"CBemFlag",
                   [] {
                       auto b = Filled<CBemFlag>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6)};
                       return b;
                   },
                   BemBytes().cls("CBemFlag").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6}).texts().bytes});
    // Four points, then the repeated u16 0 and offset factor as in CBemHorz, then the texts.
    all.push_back({"CBemRising",
                   [] {
                       auto b = Filled<CBemRising>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6), CVertex(7, 8, 9), CVertex(10, 11, 12)};
                       return b;
                   },
                   BemBytes()
                       .cls("CBemRising")
                       .base(2.5, 1.5)
                       .d({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
                       .u16(0)
                       .d({1.5})
                       .texts()
                       .bytes});
    all.push_back({"CBemAngular",
                   [] {
                       auto b = Filled<CBemAngular>();
                       b->points = {CVertex(1, 2, 3), CVertex(4, 5, 6), CVertex(7, 8, 9), CVertex(10, 11, 12),
                                    CVertex(13, 14, 15)};
                       return b;
                   },
                   BemBytes()
                       .cls("CBemAngular")
                       .base(2.5, 1.5)
                       .d({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
                       .texts()
                       .bytes});
    // Fifteen zeros stand where CBemAngular has its five points; this class writes them whatever
    // was loaded.
    all.push_back({"CBemWinkel", [] { return Filled<CBemWinkel>(); },
                   BemBytes().cls("CBemWinkel").base(2.5, 1.5).d({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).texts().bytes});
    // A guide text ends in a single zero byte. The texts set by Filled are not written, not even
    // the value.
    all.push_back({"CBemGuideText", [] { return Filled<CBemGuideText>(); },
                   BemBytes().cls("CBemGuideText", 1).base(2.5, 1.5).u8(0).bytes});
    return all;
}

// Writes the object with its class record in front, so the result is a complete archive that Load
// can read without knowing the class.
Bytes Store(const CObject* object)
{
    CArchive ar(CArchive::store);
    ar.WriteObject(object);
    return ar.Detach();
}

// Reads over the caller's bytes through a span. The class comes from the record, and the result is
// owned by the caller. Damaged input leaves as a CArchiveException.
std::unique_ptr<CBem> Load(const Bytes& bytes)
{
    CArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    return ar.ReadOwnedObjectAs<CBem>();
}

// Checks both directions separately: the object must give the golden bytes, and the golden bytes,
// not the bytes just stored, must give the object. An error made alike in writing and reading
// would otherwise cancel out.
TEST(DimensionArchive, EveryClassWritesItsRecordAndReadsItBack)
{
    for (const Golden& g : Goldens()) {
        SCOPED_TRACE(g.name);
        const std::unique_ptr<CBem> source = g.make();
        EXPECT_EQ(Store(source.get()), g.bytes);

        const std::unique_ptr<CBem> loaded = Load(g.bytes);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->GetRuntimeClass()->m_lpszClassName, g.name);
        EXPECT_EQ(loaded->GetType(), source->GetType());
        EXPECT_EQ(loaded->Style().textHeight, 2.5);
        EXPECT_EQ(loaded->Style().lineOffsetFactor, 1.5);
        // Nothing else is stored: the defaults, no elements until a rebuild.
        EXPECT_EQ(loaded->Style().flags, 0);
        // This is the default of SBemStyle, as is the flags value of 0. A creator that needs other
        // settings has to set them again after loading.
        EXPECT_EQ(loaded->Style().decimals, 1);
        EXPECT_EQ(loaded->GetValue(), 0.0);
        EXPECT_EQ(loaded->GetVisible(), 1);
        EXPECT_EQ(loaded->GetElementCount(), 0u);
        // Written again, byte for byte the same.
        EXPECT_EQ(Store(loaded.get()), g.bytes);
    }
}

// Cuts each record at every length from 0 to one byte short of the whole, so the break falls in
// the class name, inside numbers and inside strings. Each must throw and none may return a
// half-read object.
TEST(DimensionArchive, TruncatedRecordsEndInTheArchiveException)
{
    for (const Golden& g : Goldens()) {
        SCOPED_TRACE(g.name);
        for (std::size_t cut = 0; cut < g.bytes.size(); ++cut) {
            const Bytes part(g.bytes.begin(), g.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_THROW(Load(part), CArchiveException) << "cut at " << cut;
        }
    }
}

TEST(DimensionArchive, OlderAngleKeepsItsTextsAndWritesZeros)
{
    BemBytes b;
    // The same head and texts as golden 10, but with coordinates 1 to 15 in place of the zeros.
    // They are read past and lost, so storing again must give golden 10 exactly.
    b.cls("CBemWinkel").base(2.5, 1.5).d({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}).texts();
    const std::unique_ptr<CBem> loaded = Load(b.bytes);
    EXPECT_EQ(Utf8(loaded->Texts().suffix), "s");
    EXPECT_EQ(Store(loaded.get()), Goldens()[10].bytes);
}

// The record is intact, only the requested class differs, so the cause must be badClass and not
// one that stands for damaged data.
TEST(DimensionArchive, WrongClassIsRefused)
{
    const Bytes horz = Goldens()[3].bytes;
    CArchive ar(std::span<const std::uint8_t>(horz.data(), horz.size()));
    try {
        ar.ReadOwnedObjectAs<CBemText>();
        ADD_FAILURE() << "a horizontal dimension read as a free text";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::badClass);
    }
}

// The start of the older guide text form. The byte 1 announces a point array object and a text
// behind it, where the present form has 0 and ends.
BemBytes OlderGuideTextHead()
{
    BemBytes b;
    b.cls("CBemGuideText", 1).base(3, 0).u8(1);
    return b;
}

TEST(DimensionArchive, OlderGuideTextDropsItsPointArray)
{
    BemBytes b = OlderGuideTextHead();
    // Count 2, a zero u32, then 2 * 3 = 6 doubles for the points. The reader must consume all of
    // them to find the text that follows.
    b.cls("CVertexArray").u32(2).u32(0).d({1, 2, 3, 4, 5, 6});
    b.wideString("old note");
    const std::unique_ptr<CBem> loaded = Load(b.bytes);
    ASSERT_NE(dynamic_cast<CBemGuideText*>(loaded.get()), nullptr);
    EXPECT_EQ(Utf8(loaded->Texts().value), "old note");
    EXPECT_EQ(loaded->GetType(), BEM_TYPE_GUIDE_TEXT);
    // Written back in the present form: the single zero byte.
    EXPECT_EQ(Store(loaded.get()), BemBytes().cls("CBemGuideText", 1).base(3, 0).u8(0).bytes);

    // Damaged forms: another class where the point array belongs, a count the data cannot back,
    // the text cut off.
    BemBytes edge = OlderGuideTextHead();
    // A known class, but not a point array, so it must be refused although the name can be read.
    edge.cls("CEdge").u16(0);
    EXPECT_THROW(Load(edge.bytes), CArchiveException);
    BemBytes count = OlderGuideTextHead();
    // 0x10000000 is 268435456 points, about 6 GB at 24 bytes each, while the data holds three
    // doubles. The load must end in the archive's exception, not in a failed allocation.
    count.cls("CVertexArray").u32(0x10000000).u32(0).d({1, 2, 3});
    EXPECT_THROW(Load(count.bytes), CArchiveException);
    BemBytes noText = OlderGuideTextHead();
    // An empty point array is valid in itself; what makes this record fail is the text that should
    // follow it.
    noText.cls("CVertexArray").u32(0).u32(0);
    EXPECT_THROW(Load(noText.bytes), CArchiveException);
}

// Angle and alignment live in the style while drawing, but the record holds them as the text's own
// copies. Rebuild must bring those copies back into the element's style.
TEST(DimensionArchive, LoadedFreeTextDrawsWithItsStoredAngleAndAlignment)
{
    SBemStyle s;
    s.textAngle = 0.5;
    s.alignment = 6;
    s.lineOffsetFactor = 1;
    const CBemText source(s, CVertex(1, 2, 0), CString(u"rotated"));
    const Bytes bytes = Store(&source);

    const std::unique_ptr<CBem> loaded = Load(bytes);
    loaded->Rebuild();
    ASSERT_EQ(loaded->GetElementCount(), 1u);
    const CBemGde& e = loaded->GetElement(0);
    EXPECT_EQ(e.Style().textAngle, 0.5);
    EXPECT_EQ(e.Style().alignment, 6);
    EXPECT_EQ(e.GetA(), source.GetElement(0).GetA());
    EXPECT_EQ(loaded->GetTextExtents(1.0), source.GetTextExtents(1.0));
    EXPECT_EQ(Store(loaded.get()), bytes); // nothing stored changes
}

TEST(DimensionArchive, RunningDimensionShowsOneBracketAfterSaveAndLoad)
{
    SBemStyle s;
    s.flags = bem_flags::kAngleMode | bem_flags::kArcMode;
    // The points (0, 10) and (10, 0) lie a quarter turn apart on a circle of radius 10 about the
    // origin. The arc is 10 * pi / 2 = 15.708, shown with one decimal as 15.7.
    CBemRising source(s, CVertex(0, 10, 0), CVertex(10, 0, 0), CVertex(0, 12, 0), CVertex());
    source.Rebuild();
    const std::unique_ptr<CBem> loaded = Load(Store(&source));
    EXPECT_EQ(Utf8(loaded->Texts().suffix), " (15.7)");
    // The creator sets the flags and value again and rebuilds, as often as it likes.
    loaded->Style().flags = s.flags;
    // The value is not in the record and loads as 0, so 90 has to be set before the rebuild. The
    // bracket was already stored in the suffix; neither rebuild may append a second one.
    loaded->SetValue(90);
    loaded->Rebuild();
    loaded->Rebuild();
    EXPECT_EQ(Utf8(loaded->GetDisplayText()), "90 (15.7)");
}

// The archive finds classes by name, so each must be registered under the name and schema its
// golden record carries, and must be creatable without arguments.
TEST(DimensionArchive, RegisteredWithTheirSchemas)
{
    for (const Golden& g : Goldens()) {
        SCOPED_TRACE(g.name);
        const CRuntimeClass* cls = CRuntimeClass::FromName(g.name);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetSchema(), std::string_view(g.name) == "CBemGuideText" ? 1 : 0);
        EXPECT_TRUE(cls->IsDerivedFrom(RUNTIME_CLASS(CBem)));
        const std::unique_ptr<CObject> made(cls->CreateObject());
        EXPECT_EQ(static_cast<CBem*>(made.get())->GetType(), g.make()->GetType());
    }
}

} // namespace
