#include "geometry/surfaces/BezSurf.h"

#include "geometry/core/Constructions.h"
#include "geometry/core/VertexArray.h"
#include "tests/geometry/GeoExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kR = 10.0;
constexpr std::int32_t kRotation = 3; // z
constexpr std::int32_t kArc = 1;      // x; the radial axis is y

// A flat sheet of nu x nv bilinear patches at y = R: the arc axis x runs along u (or along v
// when arcAlongV), z along the other parameter; each span covers `span` in x and 1 in z.
CBezSurf Sheet(int nu, int nv, double span, bool arcAlongV = false)
{
    CPointGrid net(static_cast<std::uint32_t>(nu + 1), static_cast<std::uint32_t>(nv + 1));
    for (int r = 0; r <= nv; ++r)
        for (int c = 0; c <= nu; ++c)
            net(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)) =
                arcAlongV ? CVertex(span * r, kR, c) : CVertex(span * c, kR, r);
    const std::vector<std::uint8_t> du(static_cast<std::size_t>(nu), 1), dv(static_cast<std::size_t>(nv), 1);
    return CBezSurf(net, du, dv, nullptr);
}

CVertex Bent(CVertex p)
{
    WrapAngularCoordinate(p, kR, kRotation, kArc);
    return p;
}

TEST(BezSurfBending, SplitsSpansBendingMoreThanTwentyDegrees)
{
    CBezSurf wide = Sheet(1, 1, 0.5 * kR); // about 28.6 degrees
    wide.SplitForBend(kR, 0.3490658503988659, kArc);
    EXPECT_EQ(wide.GetNu(), 2);
    EXPECT_EQ(wide.GetNv(), 1);

    CBezSurf narrow = Sheet(1, 1, 0.3 * kR); // about 17.2 degrees
    narrow.SplitForBend(kR, 0.3490658503988659, kArc);
    EXPECT_EQ(narrow.GetNu(), 1);

    CBezSurf across = Sheet(1, 1, 0.5 * kR, true);
    across.SplitForBend(kR, 0.3490658503988659, kArc);
    EXPECT_EQ(across.GetNu(), 1);
    EXPECT_EQ(across.GetNv(), 2);
}

TEST(BezSurfBending, StopsRightAfterTheTestAboveTheLimit)
{
    CBezSurf many = Sheet(69, 29, 0.5 * kR); // 2001 patches, every span too wide
    many.SplitForBend(kR, 0.3490658503988659, kArc);
    EXPECT_EQ(many.GetNu(), 70);
    EXPECT_EQ(many.GetNv(), 29);
}

TEST(BezSurfBending, RaiseLimits)
{
    // Rows spread by 0.05 along the arc axis: under the surface limit 0.1, over the patch step.
    CBezSurf sheet = Sheet(1, 1, 0.05);
    sheet.RaiseDegreesForBend(kArc);
    EXPECT_EQ(sheet.GetPatch(0, 0).GetDegreeU(), 1);
    CPatch patch = sheet.GetPatch(0, 0);
    patch.PrepareAlongAxis(kR, kRotation, kArc);
    EXPECT_EQ(patch.GetDegreeU(), 3);
    EXPECT_EQ(patch.GetDegreeV(), 1);

    CBezSurf wide = Sheet(1, 1, 0.2);
    wide.RaiseDegreesForBend(kArc);
    EXPECT_EQ(wide.GetPatch(0, 0).GetDegreeU(), 3);
    EXPECT_EQ(wide.GetPatch(0, 0).GetDegreeV(), 1);
}

TEST(BezSurfBending, BentPatchesPassThroughBentPointsAtTheThirds)
{
    for (bool arcAlongV : {false, true}) {
        CBezSurf sheet = Sheet(2, 2, 0.4 * kR, arcAlongV);
        auto loops = std::make_unique<CVertexMatrix>();
        CVertexArray loop;
        loop.Points() = {{0.3, 0.6, 0.0}, {1.7, 0.2, 0.0}, {1.2, 1.9, 0.0}};
        loops->Rows().push_back(loop);
        sheet.SetTrimLoopMatrix(std::move(loops));
        const CBezSurf unbent = sheet;

        sheet.PrepareAlongAxis(kR, kRotation, kArc, 0.001);
        EXPECT_EQ(sheet.GetNu() * sheet.GetNv(), 8) << arcAlongV; // each 22.9-degree span cut once
        const double thirds[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
        for (std::int32_t j = 0; j < sheet.GetNv(); ++j)
            for (std::int32_t i = 0; i < sheet.GetNu(); ++i) {
                const double us = CSurface::DomainKnot(sheet.GetKnotsU(), i);
                const double ue = CSurface::DomainKnot(sheet.GetKnotsU(), i + 1);
                const double vs = CSurface::DomainKnot(sheet.GetKnotsV(), j);
                const double ve = CSurface::DomainKnot(sheet.GetKnotsV(), j + 1);
                const CPatch& patch = sheet.GetPatch(i, j);
                for (double a : thirds)
                    for (double b : thirds) {
                        const CVertex expected = Bent(unbent.Evaluate(us + a * (ue - us), vs + b * (ve - vs)));
                        const bool corner = (a == 0.0 || a == 1.0) && (b == 0.0 || b == 1.0);
                        ExpectNear(patch.Evaluate(a, b), expected, corner ? 1e-12 : 1e-6);
                    }
            }
        for (const CVertex& p : sheet.GetTrimLoops()->Rows()[0].Points())
            EXPECT_EQ(p.z, 0.0);
        const auto& before = unbent.GetTrimLoops()->Rows()[0].Points();
        const auto& after = sheet.GetTrimLoops()->Rows()[0].Points();
        for (std::size_t k = 0; k < before.size(); ++k)
            ExpectNear(sheet.Evaluate(after[k].x, after[k].y), Bent(unbent.Evaluate(before[k].x, before[k].y)), 1e-5);
    }
}

TEST(BezSurfBending, CurvedPatchesPassThroughBentPointsAtTheThirds)
{
    // A curved bicubic patch (its fit runs with the degrees fixed) and the same surface raised
    // in u or v (the general fit): every one passes through the bent points at the thirds.
    CPointGrid net(4, 4);
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            net(c, r) = CVertex(1.2 * c + 0.1 * r * r, kR + 0.3 * std::sin(1.1 * c + 0.7 * r), r + 0.05 * c * c);
    const CPatch bicubic(net);
    CPatch raisedU = bicubic, raisedV = bicubic;
    raisedU.ElevateDegreeU(4);
    raisedV.ElevateDegreeV(4);
    const double thirds[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (const CPatch* source : std::initializer_list<const CPatch*>{&bicubic, &raisedU, &raisedV}) {
        SCOPED_TRACE(source->GetDegreeU() * 10 + source->GetDegreeV());
        CPatch bent = *source;
        bent.PrepareAlongAxis(kR, kRotation, kArc);
        EXPECT_EQ(bent.GetDegreeU(), source->GetDegreeU());
        EXPECT_EQ(bent.GetDegreeV(), source->GetDegreeV());
        for (double a : thirds)
            for (double b : thirds)
                ExpectNear(bent.Evaluate(a, b), Bent(source->Evaluate(a, b)), 1e-6);
    }
}

} // namespace
