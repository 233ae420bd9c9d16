/*
 * Checks the drawing template CSchablone, which owns a group of geometry and a list of dimensions,
 * through copying, scaling, measuring its extents and storing. Geometry governs much of the
 * behaviour: without a group the extents stay empty and the stored form shrinks to two numbers, so
 * dimensions alone are not kept. The storage tests build the expected bytes by hand and compare
 * them with what Serialize writes, then read them back. Corrupt or shortened input has to end in
 * CArchiveException.
 */
#include "drawing/templates/Schablone.h"

#include "drawing/dimensions/BemLinear.h"
#include "drawing/dimensions/BemText.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"

#include "ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// A bare dimension that counts its scaling and rebuilding; it has no clone (type 0).
class CountingBem : public CBem {
public:
    void Rebuild() override { ++rebuilds; }
    void Scale(double f, std::int32_t flags) override
    {
        ++scales;
        lastFactor = f;
        lastFlags = flags;
    }
    int rebuilds = 0, scales = 0;
    double lastFactor = 0;
    // Starts at -1, a value none of the tests pass, so a recorded 1 must come from a real call.
    std::int32_t lastFlags = -1;
};

std::unique_ptr<CBemHorz> Horz(double x)
{
    // Only x varies, which lets a test place several dimensions side by side without overlap: x =
    // 0 covers 0 to 10 and x = 20 covers 20 to 30.
    return std::make_unique<CBemHorz>(SBemStyle{}, CVertex(x, 0, 0), CVertex(x + 10, 0, 0), CVertex(x + 5, 8, 0));
}

CVertex PointOf(const CSchablone& t, int i)
{
    // The template must hold a group with more than i members, since the pointer is used
    // unchecked. For a CGeoVertex the point at parameter 0 is its position.
    return t.GetGeometry()->GetAt(i)->GetPoint(0.0);
}

std::vector<std::uint8_t> Store(const CSchablone& t)
{
    CArchive ar(CArchive::store);
    // One Serialize handles both directions and is therefore not const. The archive is opened for
    // storing, so the call takes the writing path.
    const_cast<CSchablone&>(t).Serialize(ar);
    return ar.GetData();
}

TEST(Schablone, DefaultsAndCopy)
{
    CSchablone t;
    EXPECT_EQ(t.kind, 9);
    EXPECT_EQ(t.scaledCopy, 1);
    EXPECT_EQ(t.GetGeometry(), nullptr);

    t.kind = 11;
    t.scaledCopy = 0;
    t.name = CString("PASS");
    t.sheetOffset = CVertex(5, 6, 0);
    t.auxPoint = CVertex(1, 1, 1);
    t.reserved = 3;
    t.AddGeometry(std::make_unique<CGeoVertex>(CVertex(1, 2, 0)));
    t.AddGeometry(std::make_unique<CGeoVertex>(CVertex(3, 4, 0)));
    t.AddDimension(Horz(0));
    t.AddDimension(std::make_unique<CountingBem>()); // no clone: left out of copies
    t.AddDimension(Horz(20));

    // The copy takes over kind, scaledCopy, name, geometry and the dimensions that can be cloned.
    // The sheet offset, auxiliary point and reserved field start again at zero, though all three
    // were set in the source.
    const CSchablone copy(t);
    EXPECT_EQ(copy.kind, 11);
    EXPECT_EQ(copy.scaledCopy, 0);
    EXPECT_EQ(copy.name, CString("PASS"));
    EXPECT_EQ(copy.sheetOffset, CVertex(0, 0, 0));
    EXPECT_EQ(copy.auxPoint, CVertex(0, 0, 0));
    EXPECT_EQ(copy.reserved, 0);
    ASSERT_NE(copy.GetGeometry(), nullptr);
    ASSERT_EQ(copy.GetGeometry()->GetSize(), 2);
    EXPECT_NE(copy.GetGeometry()->GetAt(0), t.GetGeometry()->GetAt(0)); // deep copy
    EXPECT_EQ(PointOf(copy, 1), CVertex(3, 4, 0));
    // Three dimensions went in; the counting one yields no clone and is skipped without leaving a
    // gap, so two horizontal ones remain.
    ASSERT_EQ(copy.GetDimensions().size(), 2u);
    for (const auto& d : copy.GetDimensions())
        EXPECT_EQ(d->GetType(), BEM_TYPE_HORZ);

    // The cached-drawing clone is the same copy; the cold flag is scaledCopy.
    auto cached = t.Clone();
    auto* viaCache = dynamic_cast<CSchablone*>(cached.get());
    ASSERT_NE(viaCache, nullptr);
    EXPECT_EQ(viaCache->GetGeometry()->GetSize(), 2);
    // The source had scaledCopy = 0 and the clone took that over, so the 1 read next can only come
    // from this call.
    viaCache->SetColdFlag(1);
    EXPECT_EQ(viaCache->scaledCopy, 1);
}

TEST(Schablone, Scale)
{
    CSchablone t;
    t.AddGeometry(std::make_unique<CGeoVertex>(CVertex(2, -4, 6)));
    auto bem = std::make_unique<CountingBem>();
    // The template takes ownership below; this plain pointer stays valid as long as t keeps the
    // dimension.
    CountingBem* counted = bem.get();
    t.AddDimension(std::move(bem));

    // The factor differs from 1 by 5e-7, which counts as no scaling: neither points nor dimensions
    // are touched, and no rebuild takes place.
    t.Scale(1.0000005, 1); // within the no-op band
    EXPECT_EQ(PointOf(t, 0), CVertex(2, -4, 6));
    EXPECT_EQ(counted->scales, 0);
    EXPECT_EQ(counted->rebuilds, 0);

    t.Scale(0.5, 1);
    // All three coordinates are scaled, z included. The dimension gets one Scale and one Rebuild
    // per call, because its elements must follow the new points.
    EXPECT_EQ(PointOf(t, 0), CVertex(1, -2, 3));
    EXPECT_EQ(counted->scales, 1);
    EXPECT_EQ(counted->rebuilds, 1);
    EXPECT_EQ(counted->lastFactor, 0.5);
    EXPECT_EQ(counted->lastFlags, 1);

    // The cached-drawing form scales the measured values too.
    static_cast<CCachedDrawing&>(t).Scale(2.0);
    EXPECT_EQ(PointOf(t, 0), CVertex(2, -4, 6));
    EXPECT_EQ(counted->lastFlags, 1);
    EXPECT_EQ(counted->rebuilds, 2);
}

TEST(Schablone, Extents)
{
    CSchablone none;
    none.AddDimension(Horz(0));
    const SBox2D empty = none.GetExtents(0);
    EXPECT_TRUE(empty.IsEmpty());
    // An empty box is inverted, its minimum at DBL_MAX, so that joining it with a real box gives
    // the real box.
    EXPECT_EQ(empty.xmin, DBL_MAX);
    EXPECT_TRUE(none.GetExtents(1).IsEmpty()); // no group: dimensions not looked at

    CSchablone t;
    t.AddGeometry(std::make_unique<CGeoVertex>(CVertex(100, 200, 0)));
    t.AddGeometry(std::make_unique<CGeoVertex>(CVertex(110, 230, 0)));
    auto text = std::make_unique<CBemText>(SBemStyle{}, CVertex(-50, -60, 0), CString("A"));
    text->Rebuild();
    // Taken before the move, since text is null afterwards.
    const SBox2D textBox = text->GetExtents();
    t.AddDimension(std::move(text));
    const SBox2D geo = t.GetExtents(0);
    EXPECT_EQ(geo.xmin, 100);
    EXPECT_EQ(geo.xmax, 110);
    EXPECT_EQ(geo.ymin, 200);
    EXPECT_EQ(geo.ymax, 230);
    // Argument 1 joins the dimension boxes to the geometry box, hence the minimum and maximum over
    // both; argument 0 measured the geometry alone.
    const SBox2D all = t.GetExtents(1);
    EXPECT_EQ(all.xmin, std::min(100.0, textBox.xmin));
    EXPECT_EQ(all.ymin, std::min(200.0, textBox.ymin));
    EXPECT_EQ(all.xmax, std::max(110.0, textBox.xmax));

    // An empty group gives the zero box.
    CSchablone g;
    // Distinct from having no group at all: a group without members gives 0 on the sides, not the
    // inverted DBL_MAX box.
    g.AddGeometry(std::make_unique<CGroupArray>());
    const SBox2D zero = g.GetExtents(0);
    EXPECT_EQ(zero.xmin, 0);
    EXPECT_EQ(zero.xmax, 0);
}

TEST(Schablone, StoredFormWithoutGeometry)
{
    struct Case {
        const char* why;
        // A factory rather than an object, because every case needs two fresh templates of the
        // same class, one to store and one to load into.
        std::unique_ptr<CSchablone> (*make)();
        std::vector<std::uint8_t> tail;
    };
    const Case cases[] = {
        {"plain template", [] { return std::make_unique<CSchablone>(); }, {}},
        {"middle section: 24 zero bytes",
         [] { return std::unique_ptr<CSchablone>(std::make_unique<CMittelschnitt>()); },
         std::vector<std::uint8_t>(24, 0)},
        {"cross-section: -1 and 16 zero bytes",
         [] { return std::unique_ptr<CSchablone>(std::make_unique<CSQuerschnitt>()); },
         [] {
             ArchiveBytes b;
             b.u32(0xFFFFFFFFu);
             for (int i = 0; i < 16; ++i)
                 b.u8(0);
             return b.bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto t = c.make();
        // The kind is not part of the short form either: 15 goes in, and loading gives the default
        // 9.
        t->kind = 15;
        t->AddDimension(Horz(0)); // lost: only 1, 0 is stored without geometry
        ArchiveBytes expected;
        expected.u32(1).u32(0);
        expected.bytes.insert(expected.bytes.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Store(*t), expected.bytes);

        // Reading consumes exactly those bytes and leaves an empty template of kind 9.
        std::vector<std::uint8_t> withTrailer = expected.bytes;
        // One foreign byte after the object shows that the reader stops exactly at the end of its
        // own data.
        withTrailer.push_back(0xAB);
        CArchive in(withTrailer);
        auto loaded = c.make();
        loaded->Serialize(in);
        EXPECT_EQ(in.GetBytesLeft(), 1u);
        EXPECT_EQ(loaded->kind, 9);
        EXPECT_EQ(loaded->GetGeometry(), nullptr);
        EXPECT_TRUE(loaded->GetDimensions().empty());
    }
}

TEST(Schablone, StoredFormRoundTrip)
{
    CSchablone t;
    t.kind = 12;
    t.name = CString("FRONTVIEW");
    t.AddGeometry(std::make_unique<CEdge>(CVertex(1, 2, 3), CVertex(0, 0, 0)));
    t.AddGeometry(std::make_unique<CEdge>(CVertex(4, 5, 6), CVertex(7, 8, 9)));
    t.AddDimension(Horz(0));
    const std::vector<std::uint8_t> bytes = Store(t);

    // Head as laid out: version, n, kind byte, name, 16 zeros.
    ArchiveBytes head;
    head.u32(1).u32(2).u8(12).wideString("FRONTVIEW");
    for (int i = 0; i < 16; ++i)
        head.u8(0);
    // Must hold before the comparison, because std::equal reads as many bytes from the stored data
    // as the head has.
    ASSERT_GT(bytes.size(), head.bytes.size());
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));

    CArchive in(bytes);
    CSchablone loaded;
    loaded.Serialize(in);
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    EXPECT_EQ(loaded.kind, 12);
    EXPECT_EQ(loaded.name, CString("FRONTVIEW"));
    ASSERT_NE(loaded.GetGeometry(), nullptr);
    ASSERT_EQ(loaded.GetGeometry()->GetSize(), 2);
    EXPECT_TRUE(loaded.GetGeometry()->GetAt(1)->IsKindOf(RUNTIME_CLASS(CEdge)));
    ASSERT_EQ(loaded.GetDimensions().size(), 1u);
    EXPECT_EQ(loaded.GetDimensions()[0]->GetType(), BEM_TYPE_HORZ);

    // Stored again, the same bytes.
    EXPECT_EQ(Store(loaded), bytes);
}

TEST(Schablone, ReaderRefusesWrongClasses)
{
    // A dimension in the member array.
    CSchablone t;
    t.AddGeometry(std::make_unique<CGeoVertex>(CVertex(1, 2, 3)));
    std::vector<std::uint8_t> good = Store(t);
    {
        CArchive ar(CArchive::store);
        // Written by hand up to the member array: version 1, n = 1, kind 9, an empty name and four
        // 32-bit zeros, the same 16 zero bytes as in the head above.
        ar << std::int32_t{1} << std::int32_t{1} << std::uint8_t{9};
        ar << CString();
        for (int i = 0; i < 4; ++i)
            ar << std::int32_t{0};
        ar.WriteCount(1);
        CBemText text;
        ar.WriteObject(&text);
        CArchive in(ar.GetData());
        CSchablone loaded;
        EXPECT_THROW(loaded.Serialize(in), CArchiveException);
    }
    {
        // A geometry object in the dimension array.
        CArchive ar(CArchive::store);
        ar << std::int32_t{1} << std::int32_t{1} << std::uint8_t{9};
        ar << CString();
        for (int i = 0; i < 4; ++i)
            ar << std::int32_t{0};
        CGeoVertex member(CVertex(0, 0, 0));
        // The member array is valid this time, so the reader gets past it and meets the wrong
        // class only in the last array.
        ar.WriteCount(1);
        ar.WriteObject(&member);
        ar.WriteCount(1);
        ar << std::uint16_t{0};
        ar.WriteCount(1);
        CGeoVertex wrong(CVertex(0, 0, 0));
        ar.WriteObject(&wrong);
        CArchive in(ar.GetData());
        CSchablone loaded;
        EXPECT_THROW(loaded.Serialize(in), CArchiveException);
    }
    // Cut short anywhere: the archive exception, never a crash.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        CArchive in(cut);
        CSchablone loaded;
        EXPECT_THROW(loaded.Serialize(in), CArchiveException) << n;
    }
}

TEST(Schablone, CopyDrawAttachmentIntoGroups)
{
    CDrawAttachment source;
    source.SetDrawMode(1);
    source.SetLineType(4);
    // The last of the four numbers is the spacing that is read back from the member below.
    source.SetHatch({0, 0, 0.5, 2.0});
    auto group = std::make_unique<CGroupArray>();
    group->Add(std::make_unique<CGeoVertex>(CVertex(0, 0, 0)));
    CopyDrawAttachmentRecursive(*group, source);
    CDrawAttachment* member = group->GetAt(0)->GetDrawAttachment();
    EXPECT_EQ(member->GetDrawMode(), 1);
    EXPECT_EQ(member->GetLineType(), 4);
    EXPECT_EQ(member->GetHatch().spacing, 2.0);
    // The group itself takes the source's values as well as its members.
    EXPECT_EQ(group->GetDrawAttachment()->GetLineType(), 4);
}

} // namespace
