// Stored curves whose numbers are no numbers: every control value, weight and knot of a
// sound record in turn replaced by NaN, an infinity or an absurd magnitude must end in the
// archive error, for each curve kind, and leave the curve as it was.

#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "platform/Archive.h"

#include "ArchiveLoad.h"

#include <bit>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <span>

namespace {

// Values no sound record holds elsewhere, so that their bytes mark where each field lies.
constexpr double kMarkPoint = 0.4375;
constexpr double kMarkWeight = 0.625;
constexpr double kMarkKnot = 0.8125;

std::vector<std::uint8_t> Stored(CObject& curve)
{
    CArchive out(CArchive::store);
    curve.Serialize(out);
    return out.Detach();
}

// Offsets of every stored copy of value.
std::vector<std::size_t> Where(const std::vector<std::uint8_t>& bytes, double value)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + sizeof(double) <= bytes.size(); ++i) {
        double x = 0.0;
        std::memcpy(&x, bytes.data() + i, sizeof x);
        if (std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(value))
            at.push_back(i);
    }
    return at;
}

struct Kind {
    const char* name;
    std::function<std::unique_ptr<CObject>()> make; // the sound curve holding the marks
    std::function<std::unique_ptr<CObject>()> empty;
    std::vector<double> marks;
};

std::vector<Kind> Kinds()
{
    const CKnotenvektor breaks = CKnotenvektor({0.0, kMarkKnot, 2.0}, {1, 1, 1}, 0);
    return {
        {"CCseg",
         [breaks] {
             CVertexArray points;
             for (const CVertex& p : {CVertex(0, 0, 0), CVertex(kMarkPoint, 1, 0), CVertex(2, 0, 0), CVertex(3, 1, 0),
                                      CVertex(4, 0, 0)})
                 points.Add(p);
             return std::make_unique<CCseg>(points, COrder({2, 2}), breaks);
         },
         [] { return std::make_unique<CCseg>(); },
         {kMarkPoint, kMarkKnot}},
        {"CCpoly",
         [breaks] {
             CPointGrid coefficients(4, 1);
             coefficients.Cells() = {CVertex(0, 0, 0), CVertex(kMarkPoint, 1, 0), CVertex(1, 1, 0), CVertex(0, -1, 0)};
             return std::make_unique<CCpoly>(coefficients, COrder({1, 1}), breaks);
         },
         [] { return std::make_unique<CCpoly>(); },
         {kMarkPoint, kMarkKnot}},
        {"CCnurb",
         [] {
             CPointGrid points(4, 1);
             points.Cells() = {CVertex(0, 0, 0), CVertex(kMarkPoint, 1, 0), CVertex(2, 1, 0), CVertex(3, 0, 0)};
             CGrid2D weights(4, 1);
             weights.Cells() = {1.0, kMarkWeight, 1.0, 1.0};
             CKnotenvektor knots;
             knots.SetKnots(3, {0, 0, 0, kMarkKnot, 2, 2, 2});
             return std::make_unique<CCnurb>(3, points, weights, knots);
         },
         [] { return std::make_unique<CCnurb>(); },
         {kMarkPoint, kMarkWeight, kMarkKnot}},
    };
}

TEST(CurveRecordValues, NonFiniteAndAbsurdValuesAreRefused)
{
    const double hostile[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e300, -1e300, CSpline::kMaxCoordinate};
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<CObject> sound = kind.make();
        const std::vector<std::uint8_t> bytes = Stored(*sound);
        {
            const std::unique_ptr<CObject> back = kind.empty();
            ASSERT_EQ(SerializeCause(bytes, *back), CArchiveException::none) << "the sound record loads";
            EXPECT_EQ(Stored(*back), bytes);
        }
        for (const double mark : kind.marks) {
            const std::vector<std::size_t> copies = Where(bytes, mark);
            ASSERT_FALSE(copies.empty()) << "mark " << mark;
            for (const std::size_t at : copies) // a NURBS record stores its points twice
                for (const double bad : hostile) {
                    SCOPED_TRACE(testing::Message() << "mark " << mark << " at byte " << at << " set to " << bad);
                    std::vector<std::uint8_t> damaged = bytes;
                    std::memcpy(damaged.data() + at, &bad, sizeof bad);
                    const std::unique_ptr<CObject> target = kind.empty();
                    const std::vector<std::uint8_t> before = Stored(*target);
                    EXPECT_EQ(SerializeCause(damaged, *target), CArchiveException::genericException);
                    EXPECT_EQ(Stored(*target), before) << "the curve is left as it was";
                }
        }
    }
}

// What the loader refuses is never written: a curve holding such a value in memory either
// cannot be made at all or ends its storing in the archive error, so that no file is written
// that cannot be opened again.
TEST(CurveRecordValues, ValuesTheLoaderRefusesAreNeverWritten)
{
    const double hostile[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              1e300, CSpline::kMaxCoordinate};
    const CKnotenvektor breaks = CKnotenvektor({0.0, 1.0, 2.0}, {1, 1, 1}, 0);
    for (const double bad : hostile) {
        SCOPED_TRACE(bad);
        const std::function<std::unique_ptr<CObject>()> makers[] = {
            [&] {
                CVertexArray points;
                for (const CVertex& p : {CVertex(0, 0, 0), CVertex(bad, 1, 0), CVertex(2, 0, 0), CVertex(3, 1, 0),
                                         CVertex(4, 0, 0)})
                    points.Add(p);
                return std::make_unique<CCseg>(points, COrder({2, 2}), breaks);
            },
            [&] {
                CPointGrid coefficients(4, 1);
                coefficients.Cells() = {CVertex(0, 0, 0), CVertex(bad, 1, 0), CVertex(1, 1, 0), CVertex(0, -1, 0)};
                return std::make_unique<CCpoly>(coefficients, COrder({1, 1}), breaks);
            },
            [&] {
                CPointGrid points(4, 1);
                points.Cells() = {CVertex(0, 0, 0), CVertex(1, bad, 0), CVertex(2, 1, 0), CVertex(3, 0, 0)};
                CKnotenvektor knots;
                knots.SetKnots(3, {0, 0, 0, 1, 2, 2, 2});
                return std::make_unique<CCnurb>(3, points, CGrid2D(), knots);
            },
            [&] {
                CVertexArray points;
                for (const CVertex& p : {CVertex(0, 0, 0), CVertex(1, 1, 0), CVertex(2, 0, 0), CVertex(3, 1, 0),
                                         CVertex(4, 0, 0)})
                    points.Add(p);
                return std::make_unique<CCseg>(points, COrder({2, 2}), CKnotenvektor({0.0, bad, 2.0}, {1, 1, 1}, 0));
            },
        };
        for (const auto& make : makers) {
            std::unique_ptr<CObject> curve;
            try {
                curve = make();
            } catch (const CRefusedGeometry&) {
                continue; // kept out where it comes in
            }
            EXPECT_THROW(Stored(*curve), CArchiveException);
        }
    }
}

TEST(CurveRecordValues, WeightsOutsideTheBoundAreRefusedAtConstruction)
{
    // The loader and the constructor apply one rule, so a curve that exists can be reopened.
    CPointGrid points(3, 1);
    points.Cells() = {CVertex(0, 0, 0), CVertex(1, 1, 0), CVertex(2, 0, 0)};
    for (const double w : {0.0, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(w);
        CGrid2D weights(3, 1);
        weights.Cells() = {1.0, w, 1.0};
        EXPECT_THROW(CCnurb(3, points, weights, CKnotenvektor(3, 1)), CRefusedGeometry);
    }
}

} // namespace
