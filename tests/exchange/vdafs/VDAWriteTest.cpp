// VDA-FS writing: the line layout, the statement forms, the failure paths, and round trips
// through the reader at precision 0 and 15 (once under a German locale).

#include "exchange/CadExport.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/vdafs/VDAFile.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

std::string CardLines(const std::vector<std::string>& texts)
{
    std::string out;
    int seq = 0;
    for (const std::string& t : texts) {
        std::string line = t;
        line.resize(72, ' ');
        char number[16];
        std::snprintf(number, sizeof number, "%8d", seq += 10);
        out += line + number + "\r\n";
    }
    return out;
}

// A curve of two segments, an untrimmed surface, and a face with a square hole.
const std::vector<std::string> kModel = {
    "C1 = CURVE / 2, 0., 1., 3.,",
    "3, 0., 10., 1.5, 0., 5., -2., 0., 0., 1.,",
    "2, 11.5, 7.25, 3., 1., 1., 2.",
    "S1 = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 0., 10., 0., 0.,",
    "0., 0., 10., 0., 0., 0., 0., 3.",
    "S2 = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 20., 10., 0., 0.,",
    "0., 0., 10., 0., 0., 0., 0., 0.",
    "K1 = CURVE / 1, 0., 1., 2, 0., 10., 0., 0., 0., 0.",
    "B1 = CONS / S2, K1, 0., 4., 4, 0., 1., 2., 3., 4.,",
    "2, .3, .4, .3, 0., 2, .7, 0., .3, .4,",
    "2, .7, -.4, .7, 0., 2, .3, 0., .7, -.4",
    "F1 = FACE / S2, 1, 1, B1, 0., 4.",
};

std::unique_ptr<CGroupArray> ReadText(const std::string& bytes, std::vector<SCadMessage>* log = nullptr)
{
    CCadJob job(CString("/x/m.vda"));
    auto group = ReadVdaBytes(job, bytes);
    if (log)
        *log = job.Log().Entries();
    return group;
}

std::string Export(CGeo& geo, std::uint8_t precision, const std::string& path)
{
    CCadJob job{CString(path)};
    WriteVdaFile(job, geo, ExportNumbers(FILETYPE_VDA, precision, true));
    EXPECT_EQ(job.Log().Size(), 0u);
    return FileContent(path);
}

// Points of each re-read object against the original's at the same parameters.
void ExpectSame(const CGroupArray& a, const CGroupArray& b, double tolerance)
{
    ASSERT_EQ(a.GetSize(), b.GetSize());
    for (std::int32_t i = 0; i < a.GetSize(); ++i) {
        const CGeo* x = a.GetAt(i);
        const CGeo* y = b.GetAt(i);
        ASSERT_EQ(x->IsSurface(), y->IsSurface());
        for (double s = 0.0; s <= 1.0; s += 0.25)
            for (double t = 0.0; t <= 1.0; t += 0.25) {
                const CVertex p = x->IsSurface() ? static_cast<const CSurface*>(x)->Evaluate(s, t) : x->GetPoint(3 * s);
                const CVertex q = y->IsSurface() ? static_cast<const CSurface*>(y)->Evaluate(s, t) : y->GetPoint(3 * s);
                EXPECT_LT(p.DistanceTo(q), tolerance) << i << " at " << s << ", " << t;
            }
        if (x->IsSurface()) {
            const auto* sx = static_cast<const CSurface*>(x);
            const auto* sy = static_cast<const CSurface*>(y);
            EXPECT_EQ(sx->GetTrimLoopCount(), sy->GetTrimLoopCount());
        }
    }
}

} // namespace

TEST(VDAWrite, LayoutAndStatements)
{
    CCadScratch scratch;
    std::unique_ptr<CGroupArray> model = ReadText(CardLines(kModel));
    ASSERT_EQ(model->GetSize(), 3);
    const std::string text = Export(*model, 3, scratch.Path("m.vda"));
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_EQ(line.size(), 81u) << line; // 80 columns and the CR
        ASSERT_EQ(line.back(), '\r');
        lines.push_back(line.substr(0, 80));
    }
    ASSERT_GT(lines.size(), 22u);
    EXPECT_EQ(lines[0].substr(0, 18), "QUORIX = HEADER/20");
    EXPECT_EQ(lines[21].substr(0, 16), "SET1 = BEGINSET ");
    EXPECT_EQ(lines[21].substr(72), "     220");
    EXPECT_EQ(lines[22].substr(0, 24), "CUR1 = CURVE / 2,0.,1.,3");
    EXPECT_EQ(lines.back().substr(0, 12), "QUORIX = END");
    // The face: SURF, CURVE and CONS of its loop, FACE; only FAC1 is listed by the group.
    EXPECT_NE(text.find("FAC1 = FACE / SUR2, 1,"), std::string::npos);
    EXPECT_NE(text.find("CON1 = CONS / SUR2, CUR2, 0.,"), std::string::npos);
    EXPECT_NE(text.find("GR1 = GROUP / 3,CUR1,SUR1,FAC1"), std::string::npos);
    // A statement continues only behind a comma, so no number is split.
    for (std::size_t i = 22; i + 1 < lines.size(); ++i) {
        const std::string next = lines[i + 1].substr(0, 72);
        if (next.find('=') != std::string::npos || next[0] == '$')
            continue;
        const std::string body = lines[i].substr(0, 72);
        EXPECT_EQ(body[body.find_last_not_of(' ')], ',') << lines[i];
    }
}

TEST(VDAWrite, RoundTripsAtPrecision0And15)
{
    CCadScratch scratch;
    std::unique_ptr<CGroupArray> model = ReadText(CardLines(kModel));
    struct SRow {
        std::uint8_t precision;
        double tolerance;
        const char* locale;
    } rows[] = {{0, 1e-4, nullptr}, {15, 1e-9, nullptr}, {15, 1e-9, "de_DE.UTF-8"}};
    for (const SRow& row : rows) {
        SCOPED_TRACE(int(row.precision));
        const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        if (row.locale && !std::setlocale(LC_NUMERIC, row.locale))
            continue;
        const std::string text = Export(*model, row.precision, scratch.Path("r.vda"));
        std::vector<SCadMessage> log;
        std::unique_ptr<CGroupArray> back = ReadText(text, &log);
        std::setlocale(LC_NUMERIC, saved.c_str());
        EXPECT_TRUE(log.empty());
        ASSERT_EQ(back->GetSize(), 1); // the group
        ExpectSame(*model, *static_cast<CGroupArray*>(back->GetAt(0)), row.tolerance);
    }
}

TEST(VDAWrite, CircleHiddenGroupAndFailures)
{
    CCadScratch scratch;
    CGroupArray group;
    group.Add(std::make_unique<CCircle>(CVertex(1, 2, 0), -5.0, 0.0, std::numbers::pi / 2));
    auto hidden = std::make_unique<CGroupArray>();
    auto circle = std::make_unique<CCircle>(CVertex(0, 0, 0), 1.0);
    circle->SetVisible(0);
    hidden->Add(std::move(circle));
    group.Add(std::move(hidden));
    const std::string text = Export(group, 0, scratch.Path("c.vda"));
    const std::size_t at = text.find("CI1 = CIRCLE / ");
    ASSERT_NE(at, std::string::npos);
    const std::string circleLine = text.substr(at, 72);
    EXPECT_NE(circleLine.find("1.,2.,0.,5.,-1.,0.,0.,0.,1.,0.,"), std::string::npos) << circleLine;
    EXPECT_EQ(text.find("GR2"), std::string::npos); // the hidden members make no group
    EXPECT_NE(text.find("GR1 = GROUP / 1,CI1"), std::string::npos);

    // An element the format cannot hold fails the export and keeps the old file; an empty
    // path and a folder that does not exist are reported.
    const std::string old = scratch.Write("old.vda", "old content");
    CCadMessageLog log;
    ExportCadFile(&group, CString(old), FILETYPE_VDA, S3DExportSettingsTolmir(), log, [] {
        std::stop_source stop;
        stop.request_stop();
        return stop.get_token();
    }());
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_ABORTED);
    EXPECT_EQ(FileContent(old), "old content");
    ExportCadFile(&group, CString(""), FILETYPE_VDA, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_INVALID_PATH);
    ExportCadFile(&group, CString(scratch.Path("no/dir/a.vda")), FILETYPE_VDA, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_CANNOT_OPEN);
}

// A patch of high degree whose control points swing far: its power-basis coefficients are large
// and of alternating sign, and at the plain six digits their rounding would move the surface by
// millimetres. The patch is written with the digits it needs and reads back in place.
TEST(VDAWrite, HighDegreePatchKeepsItsShapeAtPrecision0)
{
    constexpr std::uint32_t kOrder = 10;
    CPointGrid net(kOrder, 2);
    for (std::uint32_t c = 0; c < kOrder; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = {10.0 * c + ((c + r) % 2 ? 400.318309886 : -400.318309886), 30.0 * r + (c % 3) * 150.707106781,
                         (c * r % 4) * 120.141421356};
    CGroupArray model;
    model.Add(std::make_unique<CNurbsSurf>(static_cast<std::int32_t>(kOrder), 2, CKnotenvektor(kOrder, 1),
                                           CKnotenvektor(2, 1), net, CFaceLoops(), CString()));
    CCadScratch scratch;
    const std::string text = Export(model, 0, scratch.Path("h.vda"));
    std::vector<SCadMessage> log;
    std::unique_ptr<CGroupArray> back = ReadText(text, &log);
    EXPECT_TRUE(log.empty());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSize(), 1); // the group
    ExpectSame(model, *static_cast<CGroupArray*>(back->GetAt(0)), 0.01);
}

// A surface of pieces that join nowhere (interior knots of full multiplicity), trimmed in its
// last piece: written as Bezier patches it must come back with every piece in place, so the
// loop read back lies where the original loop lies in space.
TEST(VDAWrite, PiecesApartAtFullMultiplicityKnotsComeBackInPlace)
{
    const CKnotenvektor u({0, 1, 2.5, 4}, {4, 4, 4, 4}, 4);
    const auto columns = static_cast<std::uint32_t>(u.GetCount() - 4);
    CPointGrid net(columns, 2);
    for (std::uint32_t c = 0; c < columns; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = {10.0 * c + 3.0 * (c / 4), 20.0 * r, 2.0 * std::sin(c) + r};
    CFaceLoops loops;
    auto model = std::make_unique<CNurbsSurf>(4, 2, u, CKnotenvektor(2, 1), net, loops, CString("pieces"));
    const CVertexArray loop(std::vector<CVertex>{{3.0, 0.2, 0}, {3.9, 0.2, 0}, {3.9, 0.8, 0}, {3.0, 0.8, 0}, {3.0, 0.2, 0}});
    ASSERT_EQ(model->SetOuterTrimLoop(&loop), 1);
    CGroupArray group;
    const CSurface& original = *model;
    group.Add(std::move(model));
    CCadScratch scratch;
    std::vector<SCadMessage> log;
    std::unique_ptr<CGroupArray> back = ReadText(Export(group, 0, scratch.Path("p.vda")), &log);
    EXPECT_TRUE(log.empty());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSize(), 1);
    const auto* read = dynamic_cast<const CGroupArray*>(back->GetAt(0));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetSize(), 1);
    const auto* face = dynamic_cast<const CSurface*>(read->GetAt(0));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->GetTrimLoopCount(), 1);
    const CVertexArray& again = *face->GetTrimLoop(0);
    for (const CVertex& p : loop) {
        const CVertex there = original.Evaluate(p.x, p.y);
        double nearest = INFINITY;
        for (const CVertex& q : again)
            nearest = std::min(nearest, there.DistanceTo(face->Evaluate(q.x, q.y)));
        EXPECT_LT(nearest, 0.01) << p.x << ", " << p.y;
    }
}

// A conic goes out as a CURVE of polynomial segments through its rational form and reads back on
// the ellipse; a NURBS curve without a Bezier form (no points) is counted as left out, with the
// total of curves met, and the rest of the file is written instead of the export failing.
TEST(VDAWrite, ConicIsWrittenAndACurveWithoutBezierFormIsCountedAsLeftOut)
{
    const CConic conic(1.0 / 16, 0, 1.0 / 4, 0, 0, -1, {4, 0, 0}, {0, 2, 0});
    CPointGrid net(2, 2);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(10.0 * c, 10.0 * r, 1.0 * c * r);
    CGroupArray model;
    model.Add(std::make_unique<CConic>(conic));
    model.Add(std::make_unique<CCnurb>());
    model.Add(std::make_unique<CNurbsSurf>(2, 2, CKnotenvektor(2, 1), CKnotenvektor(2, 1), net, CFaceLoops(), CString()));
    CCadScratch scratch;
    const std::string path = scratch.Path("conic.vda");
    CCadJob job{CString(path)};
    WriteVdaFile(job, model, ExportNumbers(FILETYPE_VDA, 15, true));
    ASSERT_EQ(job.Log().Size(), 1u);
    const SCadMessage m = job.Log().Entries()[0];
    EXPECT_EQ(m.code, CADMSG_DROPPED);
    EXPECT_FALSE(m.IsError());
    EXPECT_EQ(m.file, CString("curves"));
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.total, 2);

    std::vector<SCadMessage> log;
    std::unique_ptr<CGroupArray> back = ReadText(FileContent(path), &log);
    EXPECT_TRUE(log.empty());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSize(), 1); // the group
    const auto* group = static_cast<const CGroupArray*>(back->GetAt(0));
    ASSERT_EQ(group->GetSize(), 2);
    const CGeo* curve = group->GetAt(0);
    ASSERT_TRUE(curve->IsSpline());
    EXPECT_LT(curve->GetStartPoint().DistanceTo({4, 0, 0}), 1e-9);
    EXPECT_LT(curve->GetEndPoint().DistanceTo({0, 2, 0}), 1e-9);
    EXPECT_NEAR(curve->GetLength(), CCnurb(conic).GetLength(), 0.01);
    EXPECT_TRUE(group->GetAt(1)->IsSurface());
}
