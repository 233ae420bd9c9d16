// The edges of faces on closed surfaces carry the faces' curves in the surfaces' parameter planes:
// every use has one, each lies on its edge's curve at the curve's parameters, and a seam a face
// runs on both sides has one on each side. The independent reader reads such faces with their
// exact areas.

#include "exchange/CadJob.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPReader.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "tests/exchange/CadScratch.h"
#include "testsupport/exchange/PeerFaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace {

constexpr double kRadius = 10.0;
constexpr double kHeight = 30.0;
// The share of the cylinder's height its band keeps.
constexpr double kBandShare = 0.9;

// The end of a pin: a band round a cylinder of the radius along -z from z = 0, its loop running up
// and down its seam, and on it the half of a sphere (holes of atan(0.001) at its poles) from its
// pole down to the equator the band ends at, its loop running along its own seam a quarter turn
// round from the band's. The sphere's normal is turned against the band's when `turned`, so the
// export writes it on its surface turned round.
void AddPinEnd(CGroupArray& group, bool turned)
{
    CCnurb line(CVertex(kRadius, 0, 0), CVertex(kRadius, 0, -kHeight));
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    std::unique_ptr<CNurbsSurf> band = CNurbsSurf::Revolve(line, turn, "band");
    const SParamRange b = band->GetParameterRange();
    const double end = b.vmin + kBandShare * (b.vmax - b.vmin);
    CVertexArray bandLoop;
    for (const CVertex& p : {CVertex(b.umax, b.vmin, 0), CVertex(b.umax, end, 0), CVertex(b.umin, end, 0),
                             CVertex(b.umin, b.vmin, 0), CVertex(b.umax, b.vmin, 0)})
        bandLoop.Add(p);
    ASSERT_EQ(band->SetOuterTrimLoop(&bandLoop), 1);
    if (turned)
        band->FlipNormal();
    group.Add(std::move(band));

    auto sphere = std::make_unique<CNurbsSurf>(CVertex(0, 0, 0), kRadius, CString("cap"));
    const SParamRange s = sphere->GetParameterRange();
    const double equator = std::numbers::pi / 2;
    CVertexArray capLoop;
    for (const CVertex& p : {CVertex(s.umin, equator, 0), CVertex(s.umin, s.vmin, 0), CVertex(s.umax, s.vmin, 0),
                             CVertex(s.umax, equator, 0), CVertex(s.umin, equator, 0)})
        capLoop.Add(p);
    ASSERT_EQ(sphere->SetOuterTrimLoop(&capLoop), 1);
    group.Add(std::move(sphere));
}

// The exact areas: the band's 2 pi r h, the half sphere's 2 pi r^2 cos(a) without its pole hole.
double PinEndArea()
{
    const double band = 2 * std::numbers::pi * kRadius * kBandShare * kHeight;
    const double cap = 2 * std::numbers::pi * kRadius * kRadius * std::cos(std::atan(0.001));
    return band + cap;
}

std::vector<const CSurface*> Faces(const CGroupArray& group)
{
    std::vector<const CSurface*> faces;
    group.ForEachMember([&faces](const CGeo& g) {
        if (g.IsSurface())
            faces.push_back(static_cast<const CSurface*>(&g));
    });
    return faces;
}

} // namespace

// Built as the export builds them: every use of an edge in a face on a closed surface has a
// curve whose points' images lie on the edge's curve at their parameters, from its start to its
// end; the seam each face runs twice has its two curves on the two sides of the range.
TEST(STEPPcurves, EveryUseOfAnEdgeOnAClosedSurfaceLiesOnItsCurve)
{
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "cap turned round" : "cap as the band");
        CGroupArray group;
        AddPinEnd(group, turned);
        const std::vector<const CSurface*> surfaces = Faces(group);
        ASSERT_EQ(surfaces.size(), 2u);
        std::vector<SStepPreparedFace> faces(surfaces.size());
        for (std::size_t k = 0; k < surfaces.size(); ++k)
            PrepareStepFace(*surfaces[k], faces[k]);
        SStepTopology topology;
        BuildStepTopology(faces, topology);
        BuildStepPcurves(faces, topology);
        for (std::size_t f = 0; f < faces.size(); ++f) {
            SCOPED_TRACE("face " + std::to_string(f));
            const CNurbsSurf& surface = *faces[f].surface;
            ASSERT_TRUE(StepFaceNeedsPcurves(surface));
            const SParamRange r = surface.GetParameterRange();
            for (const SStepBound& bound : faces[f].bounds) {
                ASSERT_TRUE(bound.shared);
                ASSERT_EQ(bound.pcurves.size(), bound.uses.size());
                std::map<std::size_t, std::vector<double>> seamSides;
                for (std::size_t u = 0; u < bound.uses.size(); ++u) {
                    const SStepEdge& edge = topology.edges[bound.uses[u].edge];
                    const std::unique_ptr<CCnurb> curve = StepWrittenCurve(*edge.curve);
                    ASSERT_NE(curve, nullptr);
                    const SStepPcurve& pc = bound.pcurves[u];
                    ASSERT_EQ(pc.uv.size(), pc.t.size());
                    ASSERT_GE(pc.uv.size(), 2u);
                    EXPECT_EQ(pc.t.front(), curve->GetT0());
                    EXPECT_EQ(pc.t.back(), curve->GetTn());
                    for (std::size_t i = 0; i < pc.uv.size(); ++i) {
                        if (i > 0)
                            EXPECT_GT(pc.t[i], pc.t[i - 1]);
                        const CVertex on = surface.Evaluate(pc.uv[i].x, pc.uv[i].y);
                        EXPECT_LT(on.DistanceTo(curve->GetPoint(pc.t[i])), kStepShareTolerance) << "point " << i;
                    }
                    // A run along the seam (u at one end of the range all the way).
                    const bool alongSeam = std::all_of(pc.uv.begin(), pc.uv.end(), [&](const CVertex& p) {
                        return std::fabs(p.x - r.umin) < 1e-9 || std::fabs(p.x - r.umax) < 1e-9;
                    }) && std::fabs(pc.uv.front().x - pc.uv.back().x) < 1e-9;
                    if (alongSeam)
                        seamSides[bound.uses[u].edge].push_back(pc.uv.front().x);
                }
                ASSERT_FALSE(seamSides.empty());
                for (const auto& [edge, sides] : seamSides) {
                    ASSERT_EQ(sides.size(), 2u) << "edge " << edge;
                    EXPECT_EQ(std::min(sides[0], sides[1]), r.umin);
                    EXPECT_EQ(std::max(sides[0], sides[1]), r.umax);
                }
            }
        }
    }
}

// The file holds the curves (the seams as SEAM_CURVEs with a PCURVE on each side), our reader
// reads both faces back, and the independent reader reads the exact area of both.
TEST(STEPPcurves, PinEndIsReadWithItsExactArea)
{
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "cap turned round" : "cap as the band");
        CGroupArray group;
        AddPinEnd(group, turned);
        CCadScratch scratch;
        const std::string path = scratch.Path("pin.stp");
        CCadJob job{CString(path)};
        ASSERT_TRUE(WriteStepFile(CSTEPReader(path), group, job));
        for (const SCadMessage& m : job.Log().Entries())
            ADD_FAILURE() << "export said code " << m.code;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string file = text.str();
        const auto count = [&file](const std::string& word) {
            int n = 0;
            for (std::size_t at = file.find(word); at != std::string::npos; at = file.find(word, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("SEAM_CURVE("), 2);
        EXPECT_GT(count("PCURVE("), 4);

        CSTEPReader reader(path);
        std::unique_ptr<CGroupArray> back;
        ReadStepFile(reader, back);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Count(GEO_NURBSSURF), 2);
        if (!peer::Available())
            continue;
        const peer::SRead read = peer::ReadFaces(path);
        ASSERT_TRUE(read.ok) << read.status;
        ASSERT_EQ(read.faces.size(), 2u);
        double area = 0.0;
        for (const peer::SFace& face : read.faces)
            area += face.area;
        EXPECT_NEAR(area, PinEndArea(), 1e-4 * PinEndArea());
    }
}

// Curves that do not run along the loop in turn get none.
TEST(STEPPcurves, CurvesOffTheLoopGetNone)
{
    CCnurb line(CVertex(kRadius, 0, 0), CVertex(kRadius, 0, -kHeight));
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    const std::unique_ptr<CNurbsSurf> cylinder = CNurbsSurf::Revolve(line, turn, "c");
    const SParamRange r = cylinder->GetParameterRange();
    CVertexArray loop;
    for (const CVertex& p : {CVertex(r.umin, r.vmin, 0), CVertex(r.umax, r.vmin, 0), CVertex(r.umax, r.vmax, 0),
                             CVertex(r.umin, r.vmax, 0), CVertex(r.umin, r.vmin, 0)})
        loop.Add(p);
    // A straight line across the cylinder's axis, nowhere on its surface but at its ends.
    const CCnurb across(CVertex(kRadius, 0, 0), CVertex(-kRadius, 0, 0));
    std::vector<SStepPcurve> out;
    EXPECT_FALSE(StepPcurvesAlongLoop(*cylinder, loop, {&across}, {true}, kStepShareTolerance, out));
    EXPECT_TRUE(out.empty());
}
