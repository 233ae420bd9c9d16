/*
 * Checks the base surface: its archive record, trim classification, border flags, derivatives,
 * parameter range, copying and segment hits. The record tests build bytes by hand, load them
 * through Serialize and, for the round trips, compare what is stored again with the original
 * bytes. The geometric tests use a small subclass with uniform knots whose derivatives reveal the
 * span they were asked in. Most trim tests share one domain rectangle and one hole, which fit a
 * surface of 2 x 1 spans; the kind that results decides which derived data survive clearing.
 */
#include "geometry/surfaces/Surface.h"

#include "geometry/core/Wireframe.h"
#include "geometry/core/GeoAttachments.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/curves/Edge.h"
#include "platform/Archive.h"
#include "platform/ArchiveException.h"
#include "ArchiveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

namespace {

// A surface whose derivatives tell which spans they were asked in: Su = (spanU + 1) s e_x,
// Sv = (spanV + 1) s e_y, with s the scale.
class CSpanSurface : public CSurface {
public:
    // The counts and knots of the base are set directly. The uniform knots run 0, 1, ..., nu, so a
    // 2 x 1 surface has the domain [0, 2] x [0, 1].
    CSpanSurface(std::int32_t nu, std::int32_t nv, double scale = 1.0) : m_scale(scale)
    {
        m_nu = nu;
        m_nv = nv;
        m_knotsU = CKnotenvektor(0, nu);
        m_knotsV = CKnotenvektor(0, nv);
    }
    // Without spans (a negative span) the derivatives of span 0.
    void GetPointAndDerivsInSpan(double, double, std::int32_t i, std::int32_t j, SPointDerivs& out) const override
    {
        // Only the two derivatives are written; the rest of out stays as the caller left it. With
        // scale 1, span 1 gives su = (2, 0, 0), and span -1 gives the same as span 0.
        out.su = CVektor((std::max(i, 0) + 1) * m_scale, 0, 0);
        out.sv = CVektor(0, (std::max(j, 0) + 1) * m_scale, 0);
    }
    using CSurface::m_knotsU;
    using CSurface::m_knotsV;

private:
    double m_scale;
};

CVertexArray SurfaceLoop(std::vector<CVertex> points)
{
    return CVertexArray(std::move(points));
}

// The domain rectangle of a 2 x 1 surface, counterclockwise, closed.
CVertexArray DomainLoop()
{
    return SurfaceLoop({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}});
}

CVertexArray HoleLoop()
{
    // The triangle stays clear of all four sides of the 2 x 1 domain, so it cannot be mistaken for
    // a loop along the border.
    return SurfaceLoop({{0.5, 0.25, 0}, {0.75, 0.25, 0}, {0.75, 0.5, 0}, {0.5, 0.25, 0}});
}

// The loop-matrix record: count, then each row as a CVertexArray object.
void AppendLoops(ArchiveBytes& b, const std::vector<CVertexArray>& loops)
{
    b.u16(static_cast<std::uint16_t>(loops.size()));
    for (std::size_t r = 0; r < loops.size(); ++r) {
        // As in MFC archives, the class is named with its first object and later objects refer
        // back to it by index. Naming it for each row would not match the bytes that storing
        // produces.
        if (r == 0)
            b.newClass("CVertexArray", 0);
        else
            b.classRef(1);
        b.u32(static_cast<std::uint32_t>(loops[r].GetSize())).u32(0);
        // The coordinates go in as their bit patterns, so comparing the bytes leaves no room for
        // rounding.
        for (std::int64_t i = 0; i < loops[r].GetSize(); ++i)
            b.u64(std::bit_cast<std::uint64_t>(loops[r][i].x))
                .u64(std::bit_cast<std::uint64_t>(loops[r][i].y))
                .u64(std::bit_cast<std::uint64_t>(loops[r][i].z));
    }
}

// The surface record of a 2 x 1 surface with uniform knots, name "S".
ArchiveBytes SurfaceRecord(std::int32_t product, std::int32_t kind, std::int32_t reserved,
                    const std::optional<std::vector<CVertexArray>>& loops)
{
    ArchiveBytes b;
    // The record opens with the product, then nv, then nu. That puts nv at byte 4, where the test
    // of negative counts overwrites it.
    b.u32(product).u32(1).u32(2).u16(0).u16(0).u32(0x1000000).wideString("S").u8(0).u32(kind).u32(reserved);
    b.u8(1).u8(0).u32(2).u32(3); // U uniform, order 0, 2 spans, 3 knots
    b.u8(1).u8(0).u32(1).u32(2); // V uniform, order 0, 1 span, 2 knots
    // Without loops nothing is written in their place, so a reader has to tell from the stored
    // kind and the document version whether they follow.
    if (loops)
        AppendLoops(b, *loops);
    return b;
}

std::vector<std::uint8_t> Store(CSurface& s)
{
    CArchive ar(CArchive::store);
    s.Serialize(ar);
    return ar.Detach();
}

std::unique_ptr<CSurface> LoadSurface(const std::vector<std::uint8_t>& bytes, std::uint16_t version = 282,
                               std::uint64_t* left = nullptr)
{
    CArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    // The version must be set before Serialize, as it decides how the stored trim kind is read.
    ar.SetDocumentVersion(version);
    auto s = std::make_unique<CSurface>();
    s->Serialize(ar);
    // The bytes left over show whether the record was read exactly to its end.
    if (left)
        *left = ar.GetBytesLeft();
    return s;
}

TEST(SurfaceRecord, DefaultSurfaceStoresKindNoneWithoutLoops)
{
    CSurface s;
    ArchiveBytes b;
    // With no spans both knot blocks hold zero counts, and the parameter range comes out as zeros
    // instead of an error.
    b.u32(0).u32(0).u32(0).u16(0).u16(0).u32(0x1000000).wideString("").u8(0).u32(TRIM_NONE).u32(0);
    b.u8(1).u8(0).u32(0).u32(0).u8(1).u8(0).u32(0).u32(0);
    EXPECT_EQ(Store(s), b.bytes);
    const SParamRange r = s.GetParameterRange();
    EXPECT_EQ((std::vector<double>{r.umin, r.umax, r.vmin, r.vmax}), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(s.GetPatchCount(), 0);
}

// One hand-built record per trim kind at version 282: loading classifies the loops, and
// storing gives the same bytes back, with the stored product ignored and `reserved` kept.
TEST(SurfaceRecord, EachTrimKindRoundTripsByteForByte)
{
    // This triangle touches the domain border only along u = 0, so it is neither the domain nor a
    // domain with holes.
    const CVertexArray general = SurfaceLoop({{0, 0, 0}, {1, 0.5, 0}, {0, 1, 0}, {0, 0, 0}});
    struct Case {
        TrimType kind;
        std::optional<std::vector<CVertexArray>> loops;
    };
    const Case cases[] = {
        {TRIM_NONE, std::nullopt},
        {TRIM_DOMAIN, std::vector{DomainLoop()}},
        {TRIM_DOMAIN_HOLES, std::vector{DomainLoop(), HoleLoop()}},
        {TRIM_GENERAL, std::vector{general}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ArchiveBytes stored = SurfaceRecord(2, c.kind, 0x5A5A1234, c.loops);
        // Starts at 1 so that the 0 expected below can only come from the loading.
        std::uint64_t left = 1;
        auto s = LoadSurface(stored.bytes, 282, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(s->GetTrimType(), c.kind);
        EXPECT_EQ(s->GetReserved(), 0x5A5A1234);
        EXPECT_EQ(Store(*s), stored.bytes);
        if (c.loops) {
            ASSERT_TRUE(s->GetTrimLoops());
            EXPECT_EQ(s->GetTrimLoops()->Rows().size(), c.loops->size());
        }
        // A wrong product is read and ignored; the product written is nu * nv.
        auto t = LoadSurface(SurfaceRecord(77, c.kind, 0x5A5A1234, c.loops).bytes);
        EXPECT_EQ(Store(*t), stored.bytes);
    }
}

// Older files: below 280 a loop matrix always follows; 280 and 281 stored an index.
TEST(SurfaceRecord, StoredKindIsMappedByDocumentVersion)
{
    struct Case {
        std::uint16_t version;
        std::int32_t stored;
        bool matrixFollows;
    };
    // The same stored value changes its meaning: 1 is followed by loops at 281 but not at 282, and
    // 0 by none at 280 but by loops at 279 and 282.
    const Case cases[] = {
        {279, 1, true}, {279, 0, true},  {280, 0, false}, {280, 1, true}, {281, 2, true},
        {281, 3, true}, {281, 1, true},  {281, 7, true},  {282, 1, false}, {282, 2, true},
        {282, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.stored);
        const ArchiveBytes bytes =
            SurfaceRecord(2, c.stored, 0, c.matrixFollows ? std::optional(std::vector{DomainLoop()}) : std::nullopt);
        // Overlooking a matrix would leave its bytes unread, and expecting one that is absent
        // would run past the end, so a left of 0 confirms the mapping.
        std::uint64_t left = 1;
        auto s = LoadSurface(bytes.bytes, c.version, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(s->GetTrimLoops() != nullptr, c.matrixFollows);
    }
}

TEST(SurfaceRecord, NegativeCountsAndShortDataAreRefused)
{
    ArchiveBytes neg = SurfaceRecord(2, TRIM_NONE, 0, std::nullopt);
    neg.bytes[4] = 0xFF; // nv = 0xFFFFFF01
    // With all four bytes at 0xFF, nv reads as -1 in a signed 32-bit field.
    neg.bytes[5] = neg.bytes[6] = neg.bytes[7] = 0xFF;
    EXPECT_THROW(LoadSurface(neg.bytes), CArchiveException);
    ArchiveBytes cut = SurfaceRecord(2, TRIM_DOMAIN, 0, std::vector{DomainLoop()});
    // Five bytes less cuts into the last 8-byte coordinate, so the stored point count promises
    // more than the data hold.
    cut.bytes.resize(cut.bytes.size() - 5);
    EXPECT_THROW(LoadSurface(cut.bytes), CArchiveException);
}

TEST(SurfaceTrimType, ClassifiesLoopsByCornersAndBoundary)
{
    struct Case {
        const char* what;
        std::vector<CVertexArray> loops;
        TrimType kind;
    };
    // The loops are judged against the domain [0, 2] x [0, 1]. Points 1e-11 off the border still
    // count as on it, while a single point 1e-9 inside already makes the trimming general.
    const Case cases[] = {
        {"empty matrix", {}, TRIM_NONE},
        {"domain", {DomainLoop()}, TRIM_DOMAIN},
        {"domain within 1e-10", {SurfaceLoop({{1e-11, 0, 0}, {2, -1e-11, 0}, {2, 1, 0}, {0, 1, 0}, {1e-11, 0, 0}})}, TRIM_DOMAIN},
        {"domain, a hole", {DomainLoop(), HoleLoop()}, TRIM_DOMAIN_HOLES},
        // Three corners already carry all four side bits, but the loop cuts across the domain
        // from (1, 1) to (0, 0.5): only a loop through all four corners is the domain.
        {"three corners", {SurfaceLoop({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 0.5, 0}, {0, 0, 0}})}, TRIM_GENERAL},
        {"triangle over half", {SurfaceLoop({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 0}})}, TRIM_GENERAL},
        {"on the boundary, corners of one side", {SurfaceLoop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}})}, TRIM_GENERAL},
        {"a point 1e-9 inside", {SurfaceLoop({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {1e-9, 0.5, 0}, {0, 0, 0}})}, TRIM_GENERAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSpanSurface s(2, 1);
        // Setting the matrix also classifies it. The surface takes ownership, and a fresh surface
        // for each case keeps an earlier kind from carrying over.
        s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(c.loops));
        EXPECT_EQ(s.GetTrimType(), c.kind);
    }
}

TEST(SurfaceBorderFlags, CornersAndSpanRelativeTolerance)
{
    CSpanSurface s(3, 2);
    EXPECT_EQ(s.GetBorderFlags({0, 2, 0}), SIDE_U_MIN | SIDE_V_MAX); // 33
    // The tolerance is 1e-4 of the width of the span at that border. Uniform spans are 1 wide, so
    // 0.5e-4 still counts as the border and 2e-4 does not.
    EXPECT_EQ(s.GetBorderFlags({0.5e-4, 1, 0}), SIDE_U_MIN);
    EXPECT_EQ(s.GetBorderFlags({2e-4, 1, 0}), SIDE_NONE);
    EXPECT_EQ(s.GetBorderFlags({3, 0, 0}), SIDE_U_MAX | SIDE_V_MIN);
    // Explicit breakpoints 0, 2, 6: the last span is 4 wide, the first 2.
    CSpanSurface t(2, 1);
    // The tolerance is now 4e-4 at the upper end and 2e-4 at the lower, so a distance of 3.9e-4
    // counts as the border at 6 but not at 0.
    t.m_knotsU.SetKnots(0, {0, 2, 6});
    EXPECT_EQ(t.GetBorderFlags({6 - 3.9e-4, 0.5, 0}), SIDE_U_MAX);
    EXPECT_EQ(t.GetBorderFlags({3.9e-4, 0.5, 0}), SIDE_NONE);
    EXPECT_EQ(t.GetBorderFlags({1.9e-4, 0.5, 0}), SIDE_U_MIN);
    // A knot vector shorter than the counts: the standard out-of-range error.
    CSpanSurface u(3, 1);
    // Three spans need four breakpoints and only two are there, so the lookup must throw and not
    // read past the end.
    u.m_knotsU.SetKnots(0, {0, 1.5});
    EXPECT_THROW(u.GetBorderFlags({0, 0, 0}), std::out_of_range);
}

TEST(SurfaceDerivs, NormalIsUnitUnlessTinyAndDirectionalDerivIsOneSided)
{
    EXPECT_EQ(CSpanSurface(2, 2, 1.0).GetNormal(0.5, 0.5), CVektor(0, 0, 1));
    // |Su x Sv| = 1e-22 < 1e-20: returned as it is.
    const CVektor tiny = CSpanSurface(2, 2, 1e-11).GetNormal(0.5, 0.5);
    EXPECT_DOUBLE_EQ(tiny.z, 1e-22);

    CSpanSurface s(2, 2);
    struct Case {
        double u, v, du, dv;
        CVektor expected;
    };
    // The direction is scaled to unit length first: (3, 4) becomes (0.6, 0.8). Forward from the
    // knot both derivatives are 2, which gives (1.2, 1.6); backward they are 1, so (-3, -4) gives
    // (-0.6, -0.8). A zero direction has no length to divide by and gives the zero vector.
    const Case cases[] = {
        {1.0, 0.5, 1, 0, {2, 0, 0}},      // at the knot, forward: the span above
        {1.0, 0.5, -1, 0, {-1, 0, 0}},    // at the knot, backward: the span below
        {1.0, 1.0, -3, -4, {-0.6, -0.8, 0}},
        {1.0, 1.0, 3, 4, {1.2, 1.6, 0}},
        {0.5, 0.5, -1, 0, {-1, 0, 0}},    // no knot: span of u
        {1.0, 0.5, 0, 0, {0, 0, 0}},      // no direction
    };
    for (const Case& c : cases) {
        // The third component, 7, must be ignored: if it entered the length, the results would
        // shrink.
        const CVektor d = s.GetDirectionalDeriv(c.u, c.v, CVertex(c.du, c.dv, 7));
        EXPECT_NEAR(d.x, c.expected.x, 1e-15);
        EXPECT_NEAR(d.y, c.expected.y, 1e-15);
        EXPECT_EQ(d.z, 0.0);
    }
}

TEST(SurfaceRange, ParamLimitAndSwappedRange)
{
    // The limit is the larger of the two upper ends, here 3 from v against 2 from u.
    CSpanSurface s(2, 3);
    EXPECT_EQ(s.GetParamLimit(), 3.0);
    s.m_knotsV.SetKnots(0, {0, 2, 6, 7});
    EXPECT_EQ(s.GetParamLimit(), 7.0);
    s.m_knotsV.SetKnots(2, {0, 0, 1.5, 2, 4, 4});
    EXPECT_EQ(s.GetParamLimit(), 4.0);
    // The knots descend from 5 to 1, yet the range must come back with the smaller end as umin.
    s.m_knotsU.SetKnots(0, {5, 3, 1});
    const SParamRange r = s.GetParameterRange();
    EXPECT_EQ(r.umin, 1.0);
    EXPECT_EQ(r.umax, 5.0);
}

TEST(SurfaceDerivedData, ClearDerivedDataKeepsMeshOfTrivialTrimming)
{
    // The attachments only need to exist, so a single vertex serves as the mesh and an empty
    // wireframe as the wires.
    auto withAttachments = [](std::vector<CVertexArray> loops) {
        auto s = std::make_unique<CSpanSurface>(2, 1);
        s->SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::move(loops)));
        s->AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>(CVertex(1, 2, 3))));
        s->AddAttachment(MakeWireframeAttachment(std::make_unique<CWireframe>()));
        s->SetSectionResult(std::make_unique<CSectionResult>());
        return s;
    };
    // A loop that equals the domain cuts nothing away, so the mesh does not depend on it and both
    // are kept.
    auto domain = withAttachments({DomainLoop()});
    domain->ClearDerivedData();
    EXPECT_TRUE(domain->GetTrirepGeo());
    EXPECT_TRUE(domain->GetWireframeEntity());
    EXPECT_TRUE(domain->GetTrimLoops());

    // With a hole the mesh depends on the loops, and clearing drops loops, mesh, wireframe and
    // section result together.
    auto holes = withAttachments({DomainLoop(), HoleLoop()});
    holes->ClearDerivedData();
    EXPECT_FALSE(holes->GetTrirepGeo());
    EXPECT_FALSE(holes->GetWireframeEntity());
    EXPECT_FALSE(holes->GetTrimLoops());
    EXPECT_FALSE(holes->GetSectionResult());
}

TEST(SurfaceCopy, CopyClonesMeshAndLoopsButNoSections)
{
    CSpanSurface s(2, 1);
    s.SetName(CString("face"));
    s.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector{DomainLoop()}));
    s.AddAttachment(MakeTrirepAttachment(std::make_unique<CGeoVertex>(CVertex(1, 2, 3))));
    s.SetSectionResult(std::make_unique<CSectionResult>());
    // The copy is a plain CSurface, so it takes over the base part of the object and none of the
    // derivatives of the subclass.
    CSurface copy(s);
    ASSERT_TRUE(copy.GetTrirepGeo());
    // Different addresses with the same contents show a deep copy, so the mesh of one surface can
    // change without touching the other.
    EXPECT_NE(copy.GetTrirepGeo(), s.GetTrirepGeo());
    EXPECT_EQ(copy.GetTrirepGeo()->GetStartPoint(), CVertex(1, 2, 3));
    EXPECT_FALSE(copy.GetSectionResult());
    ASSERT_TRUE(copy.GetTrimLoops());
    EXPECT_NE(copy.GetTrimLoops(), s.GetTrimLoops());
    EXPECT_EQ(copy.GetName(), CString("face"));
    EXPECT_EQ(copy.GetTrimType(), TRIM_DOMAIN);

    CSurface assigned;
    // The target gets a section result beforehand to show that assignment removes it; left in
    // place, it would belong to the geometry that was replaced.
    assigned.SetSectionResult(std::make_unique<CSectionResult>());
    assigned = s;
    EXPECT_FALSE(assigned.GetSectionResult());
    EXPECT_TRUE(assigned.GetTrirepGeo());
    EXPECT_EQ(assigned.GetNu(), 2);
}

TEST(SurfaceHits, SegmentHitUsesTheBoxThenTheMesh)
{
    CSpanSurface s(1, 1);
    const CEdge through(CVertex(-1, 0, 0), CVertex(1, 0, 0));
    // -1 stands for no hit. Without attachments the surface has no box that the segment could
    // meet.
    EXPECT_EQ(s.GetSegmentHit(through), -1.0); // no box at all
    // The wire lies in the plane x = 0, so its box has no width in x. The segment must still hit
    // it, at the origin, a distance of 1 from its start at (-1, 0, 0).
    const CVertex wire[2] = {CVertex(0, -1, 0), CVertex(0, 1, 0)};
    s.AddAttachment(MakeWireframeAttachment(std::make_unique<CWireframe>(std::span<const CVertex>(wire))));
    EXPECT_EQ(s.GetSegmentHit(through), 1.0);
    EXPECT_TRUE(s.IsHitBySegment(through));
    EXPECT_EQ(s.GetSegmentHit(CEdge(CVertex(5, 5, 5), CVertex(6, 6, 6))), -1.0);
}

} // namespace
