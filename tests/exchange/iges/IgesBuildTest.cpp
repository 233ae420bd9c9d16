// The IGES entity graph and the entity types on small hand-built files: what becomes geometry,
// in millimetres, named, coloured and ordered, whatever the thread count.

#include "exchange/iges/IGSFile.h"

#include "exchange/CadJob.h"
#include "exchange/iges/IgesItem.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/surfaces/Surface.h"
#include "tests/exchange/CadScratch.h"
#include "tests/exchange/iges/IgesFixture.h"
#include "testsupport/exchange/PeerFaces.h"
#include "testsupport/geometry/MeshFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stop_token>
#include <string>
#include <vector>

using namespace iges_fixture;

namespace {

struct SIgesRead {
    std::unique_ptr<CCadJob> job;
    std::unique_ptr<CIGSFile> file;
    std::unique_ptr<CGroupArray> group;
    std::string bytes;

    std::vector<std::int32_t> Codes() const
    {
        std::vector<std::int32_t> codes;
        for (const SCadMessage& m : job->Log().Entries())
            codes.push_back(m.code);
        return codes;
    }
    bool Logged(std::int32_t code) const
    {
        for (std::int32_t c : Codes())
            if (c == code)
                return true;
        return false;
    }
    CGeo* At(std::int32_t i) const { return group && i < group->GetSize() ? group->GetAt(i) : nullptr; }
    std::int32_t Size() const { return group ? group->GetSize() : -1; }
};

SIgesRead ReadIges(const SFile& f, int threads = 0, std::stop_source* stop = nullptr)
{
    SIgesRead r;
    r.bytes = f.Build();
    r.job = std::make_unique<CCadJob>(CString("mem.igs"), stop ? stop->get_token() : std::stop_token{});
    r.file = std::make_unique<CIGSFile>(*r.job);
    r.file->SetThreadCount(threads);
    r.file->SetBytes(r.bytes);
    if (r.file->ReadGlobalSection() && r.file->ReadDirectorySection())
        r.group = r.file->ReadEntitiesAndBuild();
    return r;
}

std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    std::string s = b;
    if (s.find_first_of(".e") == std::string::npos)
        s += ".";
    return s;
}

// A degree-1 126 through the points (x, y, z triples), knots clamped and uniform.
std::string Polyline126(const std::vector<CVertex>& pts)
{
    const int k = static_cast<int>(pts.size()) - 1;
    std::string s = "126," + std::to_string(k) + ",1,0,0,1,0,";
    s += "0.,";
    for (int i = 0; i <= k; ++i)
        s += Num(static_cast<double>(i)) + ",";
    s += Num(static_cast<double>(k)) + ",";
    for (int i = 0; i <= k; ++i)
        s += "1.,";
    for (const CVertex& p : pts)
        s += Num(p.x) + "," + Num(p.y) + "," + Num(p.z) + ",";
    return s + "0.," + Num(static_cast<double>(k)) + ",0.,0.,1.;";
}

std::vector<CVertex> Square(double a, double b)
{
    return {{a, a, 0}, {b, a, 0}, {b, b, 0}, {a, b, 0}, {a, a, 0}};
}

// A flat bilinear 128 over [0, 10] x [0, 10] in model space, parameters [0, 1] x [0, 1] unless
// the range says otherwise.
std::string Flat128(double u1 = 1.0)
{
    return "128,1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,10.,0.,0.,0.,10.,0.,10.,10.,0.,0.," +
           Num(u1) + ",0.,1.;";
}

SEntity Dependent(SEntity e)
{
    e.status = "00010000";
    return e;
}

double Dist(const CVertex& a, const CVertex& b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The 144 / 142 / 126 / 128 chain: entries 128, 126 (parameter curve), 110s as model curve
// lines are left out; the 142 holds only the parameter curve.
SFile TrimmedChain(bool curveAfter142, int unitFlag)
{
    SFile f;
    f.global = Global("1H,,1H;,", unitFlag);
    const std::string curve = Polyline126(Square(0.1, 0.9));
    // Entries: 0 surface, then curve / 142 in the order asked, then 144.
    f.entities.push_back(Dependent(Entity(128, Flat128())));
    if (curveAfter142) {
        f.entities.push_back(Dependent(Entity(142, "142,1,1,5,0,1;")));
        f.entities.push_back(Dependent(Entity(126, curve)));
    } else {
        f.entities.push_back(Dependent(Entity(126, curve)));
        f.entities.push_back(Dependent(Entity(142, "142,1,1,3,0,1;")));
    }
    f.entities.push_back(Entity(144, curveAfter142 ? "144,1,1,0,3;" : "144,1,1,0,5;"));
    return f;
}

} // namespace

TEST(IgesBuild, CurveTypes)
{
    struct SCase {
        const char* why;
        SEntity entity;
        CVertex start, end;
    };
    SEntity copious11 = Entity(106, "106,2,3,0.,0.,0.,1.,0.,0.,1.,1.,0.;");
    copious11.form = 11;
    const SCase cases[] = {
        {"arc ZT 5: quarter circle at z = 5", Entity(100, "100,5.,0.,0.,10.,0.,0.,10.;"), {10, 0, 5}, {0, 10, 5}},
        {"line: always the segment", Entity(110, "110,1.,2.,3.,4.,5.,6.;"), {1, 2, 3}, {4, 5, 6}},
        {"copious form 11: polyline", copious11, {0, 0, 0}, {1, 1, 0}},
        {"126 with V0 = V1: the whole knot range", Entity(126, "126,1,1,0,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,0.,3.,0.,0.,0.5,0.5,0.,0.,1.;"),
         {0, 0, 0}, {3, 0, 0}},
        {"1.0D1 exponents", Entity(110, "110,1.0D1,0.,0.,2.0D1,0.,0.;"), {10, 0, 0}, {20, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFile f;
        f.entities.push_back(c.entity);
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        EXPECT_LT(Dist(r.At(0)->GetStartPoint(), c.start), 1e-9);
        EXPECT_LT(Dist(r.At(0)->GetEndPoint(), c.end), 1e-9);
    }
}

TEST(IgesBuild, KnotMultiplicityWalkDropsSurplusPoints)
{
    // Degree 3, an interior knot of multiplicity 4 = order: the fourth 0.5 and point 3 go.
    std::string s = "126,7,3,0,0,1,0,0.,0.,0.,0.,0.5,0.5,0.5,0.5,1.,1.,1.,1.,";
    for (int i = 0; i < 8; ++i)
        s += "1.,";
    for (int i = 0; i < 8; ++i)
        s += Num(static_cast<double>(i)) + ",0.,0.,";
    s += "0.,1.,0.,0.,1.;";
    SFile f;
    f.entities.push_back(Entity(126, s));
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 1);
    const auto* curve = dynamic_cast<const CCnurb*>(r.At(0));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetPointCount(), 7);
    EXPECT_LT(Dist(curve->GetEndPoint(), {7, 0, 0}), 1e-9);
}

TEST(IgesBuild, CopiousFormsAndComposites)
{
    SEntity points = Entity(106, "106,1,3,2.,0.,0.,1.,0.,2.,2.;");
    points.form = 2;
    SEntity pairs = Entity(106, "106,2,5,0.,0.,0.,1.,0.,0.,2.,0.,0.,3.,0.,0.,4.,0.,0.;");
    pairs.form = 31;
    SFile f;
    f.entities = {points, pairs};
    SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 2);
    // Reverse file order within a class: the lines come first.
    const auto* lines = dynamic_cast<const CGroupArray*>(r.At(0));
    const auto* dots = dynamic_cast<const CGroupArray*>(r.At(1));
    ASSERT_TRUE(lines && dots);
    EXPECT_EQ(lines->GetSize(), 2);
    ASSERT_EQ(dots->GetSize(), 3);
    EXPECT_TRUE(lines->GetAt(1)->IsEdge());
    EXPECT_DOUBLE_EQ(dots->GetAt(2)->GetStartPoint().z, 2.0); // ZT of IP 1

    // A line and an arc 500 apart still join; a point member is dropped.
    SFile c;
    c.entities = {Dependent(Entity(110, "110,-510.,0.,0.,-500.,0.,0.;")), Dependent(Entity(100, "100,0.,0.,0.,10.,0.,0.,10.;")),
                  Dependent(Entity(116, "116,7.,7.,7.,0;")), Entity(102, "102,3,1,3,5;")};
    c.entities[3].label = "CRV";
    c.entities[3].subscript = 3;
    r = ReadIges(c);
    ASSERT_EQ(r.Size(), 1);
    EXPECT_EQ(r.At(0)->GetName().ToUtf8(), "T102:CRV_3:4");
    EXPECT_FALSE(r.At(0)->IsGroupArray());
}

TEST(IgesBuild, RejectedParameters)
{
    struct SCase {
        const char* why;
        SEntity entity;
    };
    SEntity polyOfOne = Entity(106, "106,2,1,0.,0.,0.;");
    polyOfOne.form = 12;
    const SCase cases[] = {
        {"conic with all coefficients 0", Entity(104, "104,0.,0.,0.,0.,0.,0.,0.,1.,0.,0.,1.;")},
        {"spline with CTYPE 0", Entity(112, "112,0,1,3,1,0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.;")},
        {"polyline of one point", polyOfOne},
        {"126 count of 10^9", Entity(126, "126,1000000000,3,0,0,1,0,0.;")},
        {"128 net of 10^5 x 10^5", Entity(128, "128,99999,99999,1,1,0,0,1,0,0,0.;")},
        {"102 count after ';'", Entity(102, "102;1000000000")},
        {"402 of form 13", [] {
             SEntity e = Entity(402, "402,1,1,0,0;");
             e.form = 13;
             return e;
         }()},
        {"126 of order 17", Entity(126, "126,20,16,0,0,1,0;")},
        // The kernel refuses it (CRefusedGeometry): the same message as the reader's own checks.
        {"126 with a weight of 0", Entity(126, "126,1,1,0,0,1,0,0.,0.,1.,1.,1.,0.,0.,0.,0.,1.,0.,0.,0.,1.,0.,0.,1.;")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFile f;
        f.entities.push_back(c.entity);
        const SIgesRead r = ReadIges(f);
        ASSERT_NE(r.group, nullptr);
        EXPECT_EQ(r.Size(), 0);
        EXPECT_TRUE(r.Logged(CADMSG_IGES_PARAMETER));
        EXPECT_EQ(r.file->Stats().failed, 1);
    }
}

TEST(IgesBuild, TrimmedSurfaceChain)
{
    const SIgesRead r = ReadIges(TrimmedChain(false, 2));
    ASSERT_EQ(r.Size(), 1) << "the 128 is consumed and the 142 is not a root";
    const auto* surface = dynamic_cast<const CSurface*>(r.At(0));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetName().ToUtf8(), "Nurbssurf:4");
    EXPECT_EQ(surface->GetTrimLoopCount(), 1);
    EXPECT_EQ(r.file->Stats().trimmed, 1);
    EXPECT_EQ(r.file->Stats().dropped, 0);
    EXPECT_TRUE(r.Codes().empty());
}

TEST(IgesBuild, ParameterTrimIsCheckedAgainstTheModelCurve)
{
    // A 142 with both curves chooses the parameter curve on a 128; its model curve is still
    // built, and a trimmed surface whose border strays from it is trimmed again by the model
    // curve, never handed on with the stray border.
    const auto file = [](double modelLow, double modelHigh) {
        SFile f;
        f.entities.push_back(Dependent(Entity(128, Flat128())));                     // 1
        f.entities.push_back(Dependent(Entity(126, Polyline126(Square(0.1, 0.9))))); // 3
        std::vector<CVertex> model = Square(modelLow, modelHigh);
        f.entities.push_back(Dependent(Entity(126, Polyline126(model)))); // 5
        f.entities.push_back(Dependent(Entity(142, "142,0,1,3,5,1;")));   // 7
        f.entities.push_back(Entity(144, "144,1,1,0,7;"));
        return f;
    };
    {
        SCOPED_TRACE("the model curve runs where the parameter curve maps to");
        const SIgesRead r = ReadIges(file(1.0, 9.0));
        ASSERT_EQ(r.Size(), 1);
        EXPECT_TRUE(r.file->Item(2)->built) << "the model curve";
        EXPECT_EQ(dynamic_cast<const CSurface*>(r.At(0))->GetTrimLoopCount(), 1);
        EXPECT_TRUE(r.Codes().empty());
    }
    {
        SCOPED_TRACE("the model curve lies elsewhere: the face ends along it, as the file's edges say");
        const SIgesRead r = ReadIges(file(3.0, 7.0));
        ASSERT_EQ(r.Size(), 1);
        EXPECT_EQ(r.file->Stats().dropped, 0);
        EXPECT_TRUE(r.Codes().empty());
        const auto* surface = dynamic_cast<const CSurface*>(r.At(0));
        ASSERT_NE(surface, nullptr);
        ASSERT_GE(surface->GetTrimLoopCount(), 1);
        SBox3D border;
        for (const CVertex& p : *surface->GetTrimLoop(0))
            border.Add(surface->Evaluate(p.x, p.y));
        EXPECT_NEAR(border.xmin, 3.0, 0.05);
        EXPECT_NEAR(border.xmax, 7.0, 0.05);
        EXPECT_NEAR(border.ymin, 3.0, 0.05);
        EXPECT_NEAR(border.ymax, 7.0, 0.05);
    }
}

TEST(IgesBuild, SurfaceOfRevolutionSweepsFromItsStartAngleAroundItsAxis)
{
    // A line at radius 10 revolved about a 110 axis: the angles count from the generatrix,
    // counterclockwise seen against the axis direction (start point to end point).
    struct SCase {
        const char* why;
        const char* axis;
        const char* angles;
        double from, to; // the polar angles of x, y the surface must cover, degrees
    };
    const SCase cases[] = {
        {"first quadrant about +z", "110,0.,0.,0.,0.,0.,1.;", "0.,1.5707963268;", 0.0, 90.0},
        {"second quadrant: the start angle counts", "110,0.,0.,0.,0.,0.,1.;", "1.5707963268,3.1415926536;", 90.0, 180.0},
        {"about -z the sweep turns the other way", "110,0.,0.,1.,0.,0.,0.;", "0.,1.5707963268;", -90.0, 0.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFile f;
        f.entities.push_back(Dependent(Entity(110, c.axis)));                    // 1
        f.entities.push_back(Dependent(Entity(110, "110,10.,0.,0.,10.,0.,5.;"))); // 3
        f.entities.push_back(Entity(120, std::string("120,1,3,") + c.angles));
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        const auto* surface = dynamic_cast<const CSurface*>(r.At(0));
        ASSERT_NE(surface, nullptr);
        const SParamRange range = surface->GetParameterRange();
        double low = 360.0, high = -360.0;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const CVertex p = surface->Evaluate(range.umin + (range.umax - range.umin) * i / 8.0,
                                                    range.vmin + (range.vmax - range.vmin) * j / 8.0);
                EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 1e-6);
                EXPECT_GT(p.z, -1e-6);
                EXPECT_LT(p.z, 5.0 + 1e-6);
                double angle = std::atan2(p.y, p.x) * 180.0 / std::numbers::pi;
                if (angle < c.from - 90.0) // 180 degrees comes back as -180
                    angle += 360.0;
                low = std::min(low, angle);
                high = std::max(high, angle);
            }
        EXPECT_NEAR(low, c.from, 1e-6);
        EXPECT_NEAR(high, c.to, 1e-6);
    }
}

TEST(IgesBuild, InchParameterCurvesStayInTheDomain)
{
    // Whichever comes first in the file, the 126 lies in the parameter plane: status 1.
    for (bool after : {false, true}) {
        SCOPED_TRACE(after ? "126 after its 142" : "126 before its 142");
        const SIgesRead r = ReadIges(TrimmedChain(after, 1));
        const std::int32_t curve = after ? 2 : 1;
        EXPECT_EQ(r.file->Entries()[curve].useStatus, 1);
        EXPECT_EQ(r.file->Entries()[0].useStatus, 2);
        ASSERT_EQ(r.Size(), 1);
        const auto* surface = dynamic_cast<const CSurface*>(r.At(0));
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->GetTrimLoopCount(), 1);
        const CVertexArray& loop = *surface->GetTrimLoop(0);
        for (std::int64_t i = 0; i < loop.GetSize(); ++i) {
            EXPECT_NEAR(loop[i].x, 0.5, 0.4 + 1e-6);
            EXPECT_NEAR(loop[i].y, 0.5, 0.4 + 1e-6);
        }
        EXPECT_NEAR(r.At(0)->GetBoundingBox().xmax, 254.0, 1e-6) << "the surface in millimetres";
    }
}

TEST(IgesBuild, TransformationsInInchFiles)
{
    // A 124 translating by 1 inch along x: on a curve made while parsing (110) and on one
    // built in a pass (102); both end in millimetres.
    const std::string move = "124,1.,0.,0.,1.,0.,1.,0.,0.,0.,0.,1.,0.;";
    SFile f;
    f.global = Global("1H,,1H;,", 1);
    f.entities.push_back(Entity(124, move));
    SEntity line = Entity(110, "110,0.,0.,0.,1.,0.,0.;");
    line.transformation = 1;
    f.entities.push_back(line);
    f.entities.push_back(Dependent(Entity(110, "110,0.,0.,0.,0.,1.,0.;")));
    SEntity composite = Entity(102, "102,1,5;");
    composite.transformation = 1;
    f.entities.push_back(composite);
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 2);
    // Class 5 (102) first, then class 6 (110).
    EXPECT_LT(Dist(r.At(0)->GetStartPoint(), {25.4, 0, 0}), 1e-9);
    EXPECT_LT(Dist(r.At(0)->GetEndPoint(), {25.4, 25.4, 0}), 1e-9);
    EXPECT_LT(Dist(r.At(1)->GetStartPoint(), {25.4, 0, 0}), 1e-9);
    EXPECT_LT(Dist(r.At(1)->GetEndPoint(), {50.8, 0, 0}), 1e-9);
}

TEST(IgesBuild, SubfigureInstance)
{
    // A 408 of scale 2 and translation (10, 0, 0) of a 308 holding a point at (1, 0, 0): the
    // definition scaled and translated, then the instance's matrix (a quarter turn about z).
    const std::string turn = "124,0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0.;";
    for (int unit : {2, 1}) {
        SCOPED_TRACE(unit == 2 ? "mm" : "inch");
        const double f = unit == 2 ? 1.0 : 25.4;
        SFile file;
        file.global = Global("1H,,1H;,", unit);
        file.entities.push_back(Entity(124, turn));
        file.entities.push_back(Dependent(Entity(116, "116,1.,0.,0.,0;")));
        SEntity def = Entity(308, "308,0,3HSUB,1,3;");
        def.status = "00000200";
        file.entities.push_back(def);
        for (bool matrix : {false, true}) {
            SEntity inst = Entity(408, "408,5,10.,0.,0.,2.;");
            inst.transformation = matrix ? 1 : 0;
            file.entities.push_back(inst);
        }
        const SIgesRead r = ReadIges(file);
        ASSERT_EQ(r.Size(), 2);
        // Reverse file order: the turned instance first.
        EXPECT_LT(Dist(r.At(1)->GetStartPoint(), {12 * f, 0, 0}), 1e-9);
        EXPECT_LT(Dist(r.At(0)->GetStartPoint(), {0, 12 * f, 0}), 1e-9);
    }
}

TEST(IgesBuild, ColoursNamesAndVisibility)
{
    struct SCase {
        const char* why;
        int colour;
        std::uint32_t word;
    };
    const SCase cases[] = {
        {"number 0", 0, 0xFFFFFF},   {"number 9", 9, 0xFFFFFF}, {"number 3: green", 3, 0x00FF00},
        {"number 6", 6, 0x7F00FF},   {"-1: a 314 at entry 0", -1, 0x007FFF},
        {"-3: entry 1, no 314", -3, 0xFFFFFF},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFile f;
        f.entities.push_back(Entity(314, "314,100.,50.,0.;"));
        f.entities.push_back(Entity(100, "100,0.,0.,0.,1.,0.,0.,1.;")); // made while parsing: not finished
        SEntity arc = Entity(102, "102,1,3;");
        arc.colour = c.colour;
        f.entities.push_back(arc);
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        EXPECT_EQ(r.At(0)->GetColor(), c.word);
        EXPECT_EQ(r.At(0)->GetName().ToUtf8(), "T102:5:3");
        EXPECT_EQ(r.At(0)->GetVisible(), 1);
    }
    // A blanked root is built but not output; an annotation root is not built.
    SFile f;
    SEntity blanked = Entity(102, "102,1,5;");
    blanked.status = "01000000";
    SEntity annotation = Entity(102, "102,1,5;");
    annotation.status = "00000100";
    f.entities = {blanked, annotation, Dependent(Entity(110, "110,0.,0.,0.,1.,0.,0.;"))};
    const SIgesRead r = ReadIges(f);
    EXPECT_EQ(r.Size(), 0);
    EXPECT_NE(r.file->Item(0)->geometry, nullptr);
    EXPECT_FALSE(r.file->Item(1)->built);
}

TEST(IgesBuild, BoundedSurfaceWithThreeBoundaries)
{
    // Each boundary after the first is a hole.
    SFile f;
    f.entities.push_back(Dependent(Entity(128, Flat128())));
    const std::vector<std::vector<CVertex>> loops = {Square(0.05, 0.95), Square(0.2, 0.3), Square(0.6, 0.7)};
    std::string boundaries;
    for (const auto& loop : loops) {
        const int curve = static_cast<int>(f.entities.size());
        f.entities.push_back(Dependent(Entity(126, Polyline126(loop))));
        f.entities.push_back(Dependent(Entity(141, "141,1,1,1,1," + std::to_string(2 * curve + 1) + ",1,1," +
                                                       std::to_string(2 * curve + 1) + ";")));
        boundaries += "," + std::to_string(2 * curve + 3);
    }
    f.entities.push_back(Entity(143, "143,1,1,3" + boundaries + ";"));
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 1);
    const auto* surface = dynamic_cast<const CSurface*>(r.At(0));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetTrimLoopCount(), 3);
}

TEST(IgesBuild, TrimmedSurfaceWithoutLoopsIsDropped)
{
    // The outer boundary's 142 names another surface: no loop is taken.
    SFile f;
    f.entities.push_back(Dependent(Entity(128, Flat128())));
    f.entities.push_back(Dependent(Entity(126, Polyline126(Square(0.1, 0.9)))));
    f.entities.push_back(Dependent(Entity(142, "142,1,9,3,0,1;")));
    f.entities.push_back(Entity(144, "144,1,1,0,5;"));
    f.entities.push_back(Dependent(Entity(128, Flat128())));
    f.entities.push_back(Entity(144, "144,9,0,0,0;"));
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 1) << "only the untrimmed 144 of the whole second surface";
    EXPECT_EQ(r.file->Stats().dropped, 1);
    const std::vector<SCadMessage> log = r.job->Log().Entries();
    ASSERT_EQ(log.size(), 2u);
    const SCadMessage& m = log[0];
    EXPECT_EQ(m.code, CADMSG_DROPPED);
    EXPECT_EQ(m.file, CString("T144"));
    // Then the trimmed surface itself, by its directory line.
    EXPECT_EQ(log[1].code, CADMSG_FACE_NOT_BUILT);
    EXPECT_EQ(log[1].file, CString("T144"));
    EXPECT_EQ(log[1].line, 7);
}

TEST(IgesBuild, TrimmedSurfaceWhoseParameterCurvesFailIsTrimmedByItsModelCurves)
{
    // A 144 on the flat 128 over [0, 10] x [0, 10]: the outer 142's parameter curve is the square
    // [0.1, 0.9] of four straight Bezier sides of degree 16, beyond the degree the reader takes,
    // its model curve the square [1, 9]; a hole's 142, where there is one, is whole (parameter
    // square [0.4, 0.6], model square [4, 6]). The face is trimmed by the model curves, projected
    // onto the surface, the log says so by its directory line, and its area is the exact one, as
    // the independent reader builds it from the same file.
    const auto side = [](const CVertex& from, const CVertex& to) {
        constexpr int degree = 16;
        std::string s = "126," + std::to_string(degree) + "," + std::to_string(degree) + ",0,0,1,0,";
        for (int i = 0; i < 2 * (degree + 1); ++i)
            s += i <= degree ? "0.," : "1.,";
        for (int i = 0; i <= degree; ++i)
            s += "1.,";
        for (int i = 0; i <= degree; ++i) {
            const double t = static_cast<double>(i) / degree;
            s += Num(from.x + t * (to.x - from.x)) + "," + Num(from.y + t * (to.y - from.y)) + ",0.,";
        }
        return s + "0.,1.,0.,0.,1.;";
    };
    const std::vector<CVertex> outer = Square(0.1, 0.9);
    for (const bool hole : {false, true}) {
        SCOPED_TRACE(hole ? "with a hole" : "its only loop");
        SFile f;
        f.entities.push_back(Dependent(Entity(128, Flat128())));                     // 1
        for (std::size_t i = 0; i < 4; ++i)
            f.entities.push_back(Dependent(Entity(126, side(outer[i], outer[i + 1])))); // 3, 5, 7, 9
        f.entities.push_back(Dependent(Entity(102, "102,4,3,5,7,9;")));              // 11
        f.entities.push_back(Dependent(Entity(126, Polyline126(Square(1.0, 9.0))))); // 13
        f.entities.push_back(Dependent(Entity(142, "142,1,1,11,13,1;")));            // 15
        f.entities.push_back(Dependent(Entity(126, Polyline126(Square(0.4, 0.6))))); // 17
        f.entities.push_back(Dependent(Entity(126, Polyline126(Square(4.0, 6.0))))); // 19
        f.entities.push_back(Dependent(Entity(142, "142,1,1,17,19,1;")));            // 21
        f.entities.push_back(Entity(144, hole ? "144,1,1,1,15,21;" : "144,1,1,0,15;")); // 23
        const double exact = hole ? 60.0 : 64.0;
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1) << "the face is built";
        auto* surface = dynamic_cast<CSurface*>(r.At(0));
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(r.file->Stats().trimmed, 1);
        std::vector<std::int32_t> faceLines;
        for (const SCadMessage& m : r.job->Log().Entries()) {
            EXPECT_NE(m.code, CADMSG_FACE_NOT_BUILT);
            if (m.code == CADMSG_FACE_FROM_MODEL_CURVES) {
                EXPECT_EQ(m.file, CString("T144"));
                faceLines.push_back(m.line);
            }
        }
        EXPECT_EQ(faceLines, std::vector<std::int32_t>{23});

        CGroupArray part;
        part.Add(CGeo::Clone(surface));
        GenTrirepMT(part, CTridesign(0.05, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
        const double area = testsupport::MeshFigures(*static_cast<const CSurface*>(part.GetAt(0))).area;
        EXPECT_NEAR(area, exact, exact * 1e-6);

        if (peer::Available()) {
            CCadScratch scratch;
            const peer::SRead read = peer::ReadFaces(scratch.Write("model-curves.igs", r.bytes));
            ASSERT_TRUE(read.ok) << read.status;
            ASSERT_EQ(read.faces.size(), 1u);
            EXPECT_NEAR(read.faces[0].area, exact, exact * 1e-6);
        }
    }
}

TEST(IgesBuild, CyclesAndDeepChains)
{
    // Two composites naming each other, in an inch file so that the status walk runs too.
    SFile cycle;
    cycle.global = Global("1H,,1H;,", 1);
    cycle.entities = {Entity(102, "102,1,3;"), Entity(102, "102,1,1;")};
    SIgesRead r = ReadIges(cycle);
    EXPECT_EQ(r.Size(), 0);
    EXPECT_EQ(r.file->Stats().dropped, 2);

    // 10,000 composites each holding the next: no recursion, 20 passes at most.
    SFile deep;
    deep.global = Global("1H,,1H;,", 1);
    const int n = 10000;
    for (int i = 0; i < n - 1; ++i)
        deep.entities.push_back(Entity(102, "102,1," + std::to_string(2 * (i + 1) + 1) + ";"));
    deep.entities.push_back(Entity(110, "110,0.,0.,0.,1.,0.,0.;"));
    r = ReadIges(deep);
    ASSERT_NE(r.group, nullptr);
    EXPECT_EQ(r.file->Stats().passes, 20);
    EXPECT_EQ(r.file->Stats().dropped, n - 1 - 20);
}

TEST(IgesBuild, SurfaceTypes)
{
    struct SCase {
        const char* why;
        std::vector<SEntity> entities;
        SBox3D box;
    };
    const SEntity origin = Dependent(Entity(116, "116,0.,0.,0.,0;"));
    const SEntity up = Dependent(Entity(123, "123,0.,0.,1.;"));
    const SEntity down = Dependent(Entity(123, "123,0.,0.,-1.;"));
    const SCase cases[] = {
        {"cylinder radius 5 along +z", {origin, up, Entity(192, "192,1,3,5.;")}, {-5, 5, -5, 5, 0, 100}},
        {"cylinder along -z", {origin, down, Entity(192, "192,1,3,5.;")}, {-5, 5, -5, 5, -100, 0}},
        {"sphere of radius -3", {origin, Entity(196, "196,1,-3.;")}, {-3, 3, -3, 3, -3, 3}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFile f;
        f.entities = c.entities;
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        const SBox3D b = r.At(0)->GetBoundingBox();
        const double tol = 0.01;
        EXPECT_NEAR(b.xmin, c.box.xmin, tol);
        EXPECT_NEAR(b.xmax, c.box.xmax, tol);
        EXPECT_NEAR(b.ymin, c.box.ymin, tol);
        EXPECT_NEAR(b.ymax, c.box.ymax, tol);
        EXPECT_NEAR(b.zmin, c.box.zmin, tol);
        EXPECT_NEAR(b.zmax, c.box.zmax, tol);
    }
    // A 128 whose U1 lies half way gets the parameter rectangle as its outer loop.
    for (double u1 : {1.0, 0.5}) {
        SCOPED_TRACE(u1);
        SFile f;
        f.entities.push_back(Entity(128, Flat128(u1)));
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        const auto* surface = dynamic_cast<const CSurface*>(r.At(0));
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetTrimType(), u1 < 1.0 ? TRIM_GENERAL : TRIM_NONE);
        if (u1 < 1.0) {
            const CVertexArray& loop = *surface->GetTrimLoop(0);
            for (std::int64_t i = 0; i < loop.GetSize(); ++i)
                EXPECT_LE(loop[i].x, 0.5 + 1e-9);
        }
    }
    // A 114 of CTYPE 3 over 2 x 3 unit spans, patch (i, j) the square at (i, j): the 48
    // values after the first u span are skipped, not read as the second span's patches.
    std::string spline = "114,3,0,2,3,0.,1.,2.,0.,1.,2.,3.";
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            double c[48] = {};
            c[0] = i, c[1] = 1, c[16] = j, c[20] = 1;
            for (double v : c)
                spline += "," + Num(v);
        }
        if (i == 0)
            for (int k = 0; k < 48; ++k)
                spline += ",99.";
    }
    {
        SFile f;
        f.entities.push_back(Entity(114, spline + ";"));
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        EXPECT_EQ(r.At(0)->GetPatchCount(), 6);
        const SBox3D b = r.At(0)->GetBoundingBox();
        EXPECT_NEAR(b.xmax, 2.0, 1e-9);
        EXPECT_NEAR(b.ymax, 3.0, 1e-9);
        EXPECT_NEAR(b.zmax, 0.0, 1e-9);
    }
    // The plane 2z = 4.
    SFile f;
    f.entities.push_back(Entity(108, "108,0.,0.,2.,4.,0,0.,0.,0.,1.;"));
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 1);
    EXPECT_LT(Dist(r.At(0)->GetStartPoint(), {0, 0, 2}), 1e-12);
}

TEST(IgesBuild, SameResultAtAnyThreadCount)
{
    // Enough entries to build (a 142 and a 144 a surface; the surfaces, curves and lines are
    // made while parsing) for the build to take more than the calling thread.
    constexpr int kSurfaces = 10'000;
    SFile f;
    for (int k = 0; k < kSurfaces; ++k) {
        const int base = static_cast<int>(f.entities.size());
        f.entities.push_back(Dependent(Entity(128, Flat128())));
        f.entities.push_back(Dependent(Entity(126, Polyline126(Square(0.1 + 0.01 * k, 0.9)))));
        f.entities.push_back(Dependent(Entity(142, "142,1," + std::to_string(2 * base + 1) + "," +
                                                       std::to_string(2 * base + 3) + ",0,1;")));
        f.entities.push_back(Entity(144, "144," + std::to_string(2 * base + 1) + ",1,0," + std::to_string(2 * base + 5) + ";"));
        f.entities.push_back(Entity(110, "110,0.,0.," + Num(k) + ",1.,0.,0.;"));
    }
    std::vector<std::string> first;
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        const SIgesRead r = ReadIges(f, threads);
        std::vector<std::string> seen;
        for (std::int32_t i = 0; i < r.Size(); ++i) {
            const SBox3D b = r.At(i)->GetBoundingBox();
            char line[160];
            std::snprintf(line, sizeof line, "%s %.12g %.12g %.12g %.12g", r.At(i)->GetName().ToUtf8().c_str(), b.xmin,
                          b.xmax, b.ymin, b.zmax);
            seen.push_back(line);
        }
        EXPECT_EQ(seen.size(), 2u * kSurfaces);
        if (first.empty())
            first = seen;
        EXPECT_EQ(seen, first);
    }
}

TEST(IgesBuild, DeepChainsSameAtAnyThreadCount)
{
    // Chains of composites, chain c holding c % 26 of them over one line: half written leaf
    // last, half leaf first, so that each pass takes entries from all over the file and from
    // both ends of a chain. Links past the 20 passes stay unbuilt; so do a composite naming
    // itself and everything above it. One composite names its line twice. Enough chains that
    // the first passes (2,000 entries or more) take more than the calling thread.
    constexpr int kChains = 2600;
    constexpr int kMaxPasses = 20;
    SFile f;
    f.global = Global("1H,,1H;,", 1);
    const auto de = [](int i) { return std::to_string(2 * i + 1); };
    int unbuilt = 0;
    for (int c = 0; c < kChains; ++c) {
        const int links = c % 26;
        const int base = static_cast<int>(f.entities.size());
        const bool leafLast = c % 2 == 0;
        for (int k = 0; k <= links; ++k) {
            const int at = base + k;
            if (leafLast ? k == links : k == 0) {
                f.entities.push_back(Entity(110, "110,0.,0.," + Num(c) + ",1.,0.," + Num(c) + ";"));
                continue;
            }
            const std::string member = de(leafLast ? at + 1 : at - 1);
            if (c == 7 && k == 3)
                f.entities.push_back(Entity(102, "102,1," + de(at) + ";"));
            else if (c == 9 && k == 1)
                f.entities.push_back(Entity(102, "102,2," + member + "," + member + ";"));
            else
                f.entities.push_back(Entity(102, "102,1," + member + ";"));
        }
        unbuilt += c == 7 ? links - 2 : std::max(0, links - kMaxPasses);
    }
    std::vector<std::string> first;
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        const SIgesRead r = ReadIges(f, threads);
        ASSERT_NE(r.group, nullptr);
        EXPECT_EQ(r.file->Stats().passes, kMaxPasses);
        EXPECT_EQ(r.file->Stats().dropped, unbuilt);
        std::vector<std::string> seen;
        for (std::int32_t i = 0; i < r.Size(); ++i) {
            const SBox3D b = r.At(i)->GetBoundingBox();
            char line[160];
            std::snprintf(line, sizeof line, "%s %.12g %.12g %.12g", r.At(i)->GetName().ToUtf8().c_str(), b.xmin, b.xmax,
                          b.zmax);
            seen.push_back(line);
        }
        for (std::int32_t code : r.Codes())
            seen.push_back("message " + std::to_string(code));
        if (first.empty())
            first = seen;
        EXPECT_EQ(seen, first);
    }
}

TEST(IgesBuild, StepsAfterAPassComeBeforeTheNextAtAnyThreadCount)
{
    // A 308 and a 402 of form 7 of the same arc in one pass, a 408 of the 308 (keeping its
    // members' colours) in the next: the 402 colours the arc after its pass, so the 408's copy
    // of the arc has the colour whichever thread builds what, and however soon the 408 could
    // start. Enough groups that the first pass takes more than the calling thread.
    constexpr int kGroups = 10'500;
    SFile f;
    const auto de = [](int i) { return std::to_string(2 * i + 1); };
    for (int g = 0; g < kGroups; ++g) {
        const int base = static_cast<int>(f.entities.size());
        f.entities.push_back(Entity(314, "314,100.,50.,0.;"));
        f.entities.push_back(Dependent(Entity(100, "100,0.,0.,0.," + Num(1.0 + g) + ",0.,0.,1.;")));
        SEntity def = Entity(308, "308,0,3HSUB,1," + de(base + 1) + ";");
        def.status = "00000200";
        f.entities.push_back(def);
        SEntity colours = Entity(402, "402,1," + de(base + 1) + ",0,1," + de(base) + ";");
        colours.form = 7;
        f.entities.push_back(colours);
        SEntity instance = Entity(408, "408," + de(base + 2) + ",0.,0.,0.,1.;");
        instance.status = "00000001";
        f.entities.push_back(instance);
    }
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        const SIgesRead r = ReadIges(f, threads);
        ASSERT_NE(r.group, nullptr);
        EXPECT_EQ(r.file->Stats().passes, 2);
        int coloured = 0;
        for (int g = 0; g < kGroups; ++g) {
            const auto* copy = dynamic_cast<const CGroupArray*>(r.file->Item(5 * g + 4)->geometry.get());
            ASSERT_TRUE(copy && copy->GetSize() == 1);
            coloured += copy->GetAt(0)->GetColor() == 0x007FFFu ? 1 : 0;
        }
        EXPECT_EQ(coloured, kGroups);
    }
}

TEST(IgesBuild, StopGivesNoResult)
{
    std::stop_source stop;
    stop.request_stop();
    const SIgesRead r = ReadIges(TrimmedChain(false, 2), 0, &stop);
    EXPECT_EQ(r.group, nullptr);
    EXPECT_TRUE(r.Logged(CADMSG_ABORTED));
}

TEST(IgesBuild, FacesShellsAndSolids)
{
    // A face of one loop of four edges on a flat 128, in a shell (face reversed) in a solid
    // whose SHELL pointer names the shell's second D record. With parameter curves on every
    // edge the loop is trimmed in the parameter plane, else through the edge list's lines.
    for (bool parameterCurves : {true, false}) {
        SCOPED_TRACE(parameterCurves ? "parameter curves" : "edge-list curves");
        SFile f;
        f.entities.push_back(Dependent(Entity(128, Flat128())));
        f.entities.push_back(Dependent(Entity(502, "502,4,1.,1.,0.,9.,1.,0.,9.,9.,0.,1.,9.,0.;")));
        const CVertex corners[5] = {{1, 1, 0}, {9, 1, 0}, {9, 9, 0}, {1, 9, 0}, {1, 1, 0}};
        for (int k = 0; k < 4; ++k)
            f.entities.push_back(Dependent(Entity(110, "110," + Num(corners[k].x) + "," + Num(corners[k].y) + ",0.," +
                                                           Num(corners[k + 1].x) + "," + Num(corners[k + 1].y) + ",0.;")));
        std::string edges = "504,4";
        for (int k = 0; k < 4; ++k)
            edges += "," + std::to_string(2 * (2 + k) + 1) + ",3," + std::to_string(k + 1) + ",3," + std::to_string((k + 1) % 4 + 1);
        f.entities.push_back(Dependent(Entity(504, edges + ";")));
        std::string loop = "508,4";
        for (int k = 0; k < 4; ++k) {
            const CVertex a{corners[k].x / 10, corners[k].y / 10, 0}, b{corners[k + 1].x / 10, corners[k + 1].y / 10, 0};
            f.entities.push_back(Dependent(Entity(126, Polyline126({a, b}))));
            const bool withCurve = parameterCurves || k > 0;
            loop += ",0,13," + std::to_string(k + 1) + ",1," +
                    (withCurve ? "1,0," + std::to_string(2 * (7 + k) + 1) : std::string("0"));
        }
        f.entities.push_back(Dependent(Entity(508, loop + ";")));   // entry 11
        f.entities.push_back(Dependent(Entity(510, "510,1,1,0,23;"))); // entry 12
        f.entities.push_back(Dependent(Entity(514, "514,1,25,0;")));   // entry 13
        f.entities.push_back(Entity(186, "186,28,1,0;"));              // 28: the shell's second D record
        const SIgesRead r = ReadIges(f);
        ASSERT_EQ(r.Size(), 1);
        const auto* solid = dynamic_cast<const CGroupArray*>(r.At(0));
        ASSERT_TRUE(solid && solid->GetSize() == 1);
        const auto* shell = dynamic_cast<const CGroupArray*>(solid->GetAt(0));
        ASSERT_TRUE(shell && shell->GetSize() == 1);
        const auto* face = dynamic_cast<const CSurface*>(shell->GetAt(0));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->GetTrimType(), TRIM_GENERAL);
        EXPECT_EQ(face->GetTrimLoopCount(), 1);
        EXPECT_EQ(r.file->Stats().trimmed, 1);
        EXPECT_EQ(r.file->Stats().dropped, 0);
    }
}

TEST(IgesBuild, FaceOuterLoopFlags)
{
    // One loop on a flat 128, used by two faces. When no face of the file flags an outer loop,
    // each face's first loop is its outer loop; once one face flags it, a face with OF = 0
    // keeps its loop as a hole in the whole domain.
    const auto file = [](bool secondFlagged) {
        SFile f;
        f.entities.push_back(Dependent(Entity(128, Flat128())));
        f.entities.push_back(Dependent(Entity(126, Polyline126(Square(0.2, 0.8)))));
        f.entities.push_back(Dependent(Entity(508, "508,1,0,1,1,1,1,0,3;")));
        f.entities.push_back(Entity(510, "510,1,1,0,5;"));
        f.entities.push_back(Entity(510, secondFlagged ? "510,1,1,1,5;" : "510,1,1,0,5;"));
        return f;
    };
    struct SCase {
        const char* why;
        bool secondFlagged;
        int firstLoops; // trim loops of the face with OF = 0
    };
    const SCase cases[] = {{"no face flags an outer loop", false, 1}, {"the other face flags one", true, 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const SIgesRead r = ReadIges(file(c.secondFlagged));
        ASSERT_EQ(r.Size(), 2);
        // Reverse file order: the second face first.
        const auto* first = dynamic_cast<const CSurface*>(r.At(1));
        const auto* second = dynamic_cast<const CSurface*>(r.At(0));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(second->GetTrimLoopCount(), 1);
        EXPECT_EQ(first->GetTrimLoopCount(), c.firstLoops);
    }
}

TEST(IgesBuild, AssociativityColoursItsMembers)
{
    // Form 7 with a 314 property: the members' own geometry takes the colour, the instance's
    // copies the instance's (0: white).
    SFile f;
    f.entities.push_back(Entity(314, "314,100.,50.,0.;"));
    f.entities.push_back(Dependent(Entity(100, "100,0.,0.,0.,1.,0.,0.,1.;")));
    SEntity group = Entity(402, "402,1,3,0,1,1;");
    group.form = 7;
    f.entities.push_back(group);
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 1);
    EXPECT_EQ(r.file->Item(1)->geometry->GetColor(), 0x007FFFu);
    const auto* copies = dynamic_cast<const CGroupArray*>(r.At(0));
    ASSERT_TRUE(copies && copies->GetSize() == 1);
    EXPECT_EQ(copies->GetAt(0)->GetColor(), 0xFFFFFFu);
}

TEST(IgesBuild, GroupsOfAnAssemblyComeOnceInsideIt)
{
    // An assembly (402) holding a group holding a plane patch: the result is the assembly alone,
    // with the patch once. Read by index from the end, the inner group came first and the
    // assembly after it with its own copy of the group: every face twice.
    SFile f;
    SEntity assembly = Entity(402, "402,1,3,0,0;"); // first, as writers put it
    assembly.form = 1;
    f.entities.push_back(assembly);
    SEntity group = Entity(402, "402,1,5,0,0;");
    group.status = "00020000";
    group.form = 1;
    f.entities.push_back(group);
    SEntity patch = Entity(128, Flat128());
    patch.status = "00020000";
    f.entities.push_back(patch);
    const SIgesRead r = ReadIges(f);
    ASSERT_EQ(r.Size(), 1);
    std::unique_ptr<CGroupArray> surfaces = r.group->Select([](const CGeo& g) { return g.IsSurface(); });
    ASSERT_TRUE(surfaces);
    EXPECT_EQ(surfaces->GetSize(), 1);
}
