#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/step/STEPExport.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPReader.h"
#include "exchange/step/STEPWriter.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/Box.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/TrimmedArea.h"
#include "platform/ParallelFor.h"
#include "testsupport/geometry/BilinearNurbs.h"
#include "tests/exchange/CadScratch.h"
#include "tests/exchange/step/StepExportText.h"
#include "tests/exchange/step/WrittenLoops.h"
#include "testsupport/exchange/PeerFaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <regex>
#include <set>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data records as text lines "#n=..." with the line breaks of the printer removed.
std::vector<std::string> DataRecords(const std::string& file)
{
    std::string joined;
    for (char c : file)
        if (c != '\r' && c != '\n')
            joined += c;
    const std::size_t begin = joined.find("DATA;") + 5;
    const std::size_t end = joined.find("ENDSEC;", begin);
    std::vector<std::string> records;
    std::size_t at = begin;
    while (at < end) {
        const std::size_t semi = joined.find(";#", at);
        const std::size_t stop = semi == std::string::npos || semi >= end ? end - 1 : semi;
        records.push_back(joined.substr(at, stop - at + 1));
        at = stop + 1;
    }
    return records;
}

// Numbers from #1 without gaps, every reference to a lower number.
void ExpectBackwardNumbering(const std::string& file)
{
    const std::vector<std::string> records = DataRecords(file);
    const std::regex ref("#([0-9]+)");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        ASSERT_EQ(r.rfind("#" + std::to_string(i + 1) + "=", 0), 0u) << r;
        // Names like 'Face #17' are text, not references.
        const std::string body = std::regex_replace(r.substr(r.find('=')), std::regex("'[^']*'"), "''");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), ref); it != std::sregex_iterator(); ++it)
            EXPECT_LT(std::stoul((*it)[1]), i + 1) << r;
    }
}

const char* const kTwelve[] = {
    "#1=APPLICATION_CONTEXT(' ');",
    "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2010,#1);",
    "#3=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));",
    "#4=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));",
    "#5=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());",
    "#6=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(0.005),#3,'distance_accuracy_value','CONFUSED CURVE "
    "UNCERTAINTY');",
    "#7=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#6))GLOBAL_UNIT_ASSIGNED_CONTEXT((#3,"
    "#4,#5))REPRESENTATION_CONTEXT(' ',' '));",
    "#8=PRODUCT_CONTEXT(' ',#1,' ');",
    "#9=PRODUCT(' ',' ',' ',(#8));",
    "#10=PRODUCT_DEFINITION_FORMATION(' ',' ',#9);",
    "#11=PRODUCT_DEFINITION_CONTEXT(' ',#1,' ');",
    "#12=PRODUCT_DEFINITION(' ',' ',#10,#11);",
};

} // namespace

TEST(STEPWriter, RealsAreShortestRoundTripWithAPoint)
{
    const struct {
        double x;
        const char* text;
    } cases[] = {{0.0, "0."},
                 {-0.0, "-0."},
                 {100.0, "100."},
                 {1e-7, "1.E-07"},
                 {1234567.0, "1234567."},
                 {1e21, "1.E+21"},
                 {0.5, "0.5"},
                 {0.7071068, "0.7071068"},
                 {128.0 / 255.0, "0.5019607843137255"},
                 {1.0000001, "1.0000001"},
                 {1.0000004, "1.0000004"},
                 // Integers: the fixed form unless the exponent form is shorter.
                 {-3.0, "-3."},
                 {9999.0, "9999."},
                 {10000.0, "10000."},
                 {-12345.0, "-12345."},
                 {100000.0, "1.E+05"},
                 {1234560.0, "1234560."},
                 {1e15, "1.E+15"},
                 {9007199254740991.0, "9007199254740991."},
                 {9007199254740992.0, "9007199254740992."},
                 {-9007199254740994.0, "-9007199254740994."}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatStepReal(c.x), c.text);
        EXPECT_EQ(std::stod(FormatStepReal(c.x)), c.x);
    }
    EXPECT_THROW(FormatStepReal(std::numeric_limits<double>::quiet_NaN()), CRefusedGeometry);
    EXPECT_THROW(SP21Export::MakeReal(std::numeric_limits<double>::infinity()), CRefusedGeometry);
}

// Integer values are printed without the general shortest-digits search; the text must be the
// one that search gives, with the same point and exponent rules.
TEST(STEPWriter, IntegralRealsAsTheShortestForm)
{
    const auto general = [](double x) {
        char buffer[40];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
        std::string text(buffer, end);
        const std::size_t e = text.find('e');
        if (e != std::string::npos) {
            std::string exponent = text.substr(e + 1);
            std::string sign = "+";
            if (exponent[0] == '-' || exponent[0] == '+') {
                sign = exponent.substr(0, 1);
                exponent.erase(0, 1);
            }
            if (exponent.size() < 2)
                exponent.insert(0, "0");
            text = text.substr(0, e) + (text.substr(0, e).find('.') == std::string::npos ? "." : "") + "E" + sign +
                   exponent;
        } else if (text.find('.') == std::string::npos) {
            text += '.';
        }
        return text;
    };
    std::vector<double> values;
    for (int n = -120000; n <= 120000; n += 7)
        values.push_back(n);
    for (double scale = 1.0; scale < 1e17; scale *= 10.0)
        for (double m : {1.0, 3.0, 10.0, 12.0, 99.0, 123456.0, 1234567.0})
            for (double sign : {1.0, -1.0})
                values.push_back(sign * m * scale);
    for (double x : {9007199254740990.0, 9007199254740991.0, 9007199254740992.0, 9007199254740993.0, 0.0, -0.0})
        values.push_back(x);
    for (const double x : values)
        EXPECT_EQ(FormatStepReal(x), general(x)) << x;
}

TEST(STEPWriter, StringsDoubleQuotesAndBackslashesAndEncodeOthers)
{
    EXPECT_EQ(FormatStepString("a'b"), "'a''b'");
    EXPECT_EQ(FormatStepString("D:\\a"), "'D:\\\\a'");
    EXPECT_EQ(FormatStepString("\xC3\xBC"), "'\\X2\\00FC\\X0\\'");
    EXPECT_EQ(FormatStepString(""), "''");
}

TEST(STEPWriter, LinesBreakBeforeAPieceThatPassesColumn80)
{
    std::string out;
    CSTEPWriter w(out);
    w.WriteText(std::string(78, 'a'));
    w.WriteText("bcd"); // 81: new line first
    EXPECT_EQ(out, std::string(78, 'a') + "\r\nbcd");
    EXPECT_EQ(w.Column(), 3u);
    w.WriteText(std::string(77, 'e')); // exactly the remaining width stays
    EXPECT_EQ(w.Column(), 80u);
    w.WriteText(";\r\n");
    EXPECT_EQ(w.Column(), 0u);
    out.clear();
    w.WriteText(std::string(81, 'f')); // too long alone: an empty line before it
    EXPECT_EQ(out, "\r\n" + std::string(81, 'f'));
}

TEST(STEPWriter, RecordsAndValues)
{
    std::string out;
    CSTEPWriter w(out);
    SP21Record point;
    point.instance = 7;
    point.value = SP21Value::Typed(
        "CARTESIAN_POINT", {SP21Value::Text(P21V_STRING, ""),
                            SP21Value::List(P21V_LIST, {SP21Value::Real(0), SP21Value::Real(0.5), SP21Value::Real(100)})});
    SP21Record other;
    other.kind = 5;
    other.value = point.value;
    w.WriteRecords({point, other});
    EXPECT_EQ(out, "#7=CARTESIAN_POINT('',(0.,0.5,100.));\r\n");

    std::vector<SP21Value> params;
    AddParams(params, true, "x", true, std::int32_t{3}, 2.5, std::uint64_t{4}, std::optional<std::uint64_t>{});
    std::vector<SP21Value> part;
    AddParams(part, false, std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{9});
    out.clear();
    w.WriteValue(SP21Value::Typed("A", params));
    w.WriteValue(SP21Value::List(P21V_COMPLEX, {SP21Value::Typed("B", part), SP21Value::Typed("C", {})}));
    EXPECT_EQ(out, "A('x',.T.,3,2.5,#4,$)(B(#9)C())");

    // Records longer than the writer's own buffer, alone and among short ones: every byte in
    // order, all of it in the text when the call returns.
    const std::string name(5000, 'n');
    SP21Record named;
    named.instance = 8;
    named.value = SP21Value::Typed("A", {SP21Value::Text(P21V_STRING, name)});
    std::vector<SP21Record> many(300, point);
    many.insert(many.begin() + 150, named);
    out.clear();
    w.WriteRecords(many);
    std::string expected;
    for (int i = 0; i < 150; ++i)
        expected += "#7=CARTESIAN_POINT('',(0.,0.5,100.));\r\n";
    expected += "#8=A(\r\n'" + name + "'\r\n);\r\n";
    for (int i = 0; i < 150; ++i)
        expected += "#7=CARTESIAN_POINT('',(0.,0.5,100.));\r\n";
    EXPECT_EQ(out, expected);
}

TEST(STEPExport, GroupWithoutSurfacesGivesTheTwelveRecords)
{
    CGroupArray group;
    group.Add(std::make_unique<CCnurb>(CVertex(0, 0, 0), CVertex(1, 0, 0)));
    const std::string file = step_test::StepExportText(group, "roll.stp");
    const std::vector<std::string> records = DataRecords(file);
    ASSERT_EQ(records.size(), std::size(kTwelve));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i], kTwelve[i]);
    EXPECT_EQ(file.rfind("ISO-10303-21;\r\nHEADER;\r\nFILE_DESCRIPTION((),'2;1');\r\nFILE_NAME('roll.stp',", 0), 0u);
    EXPECT_NE(file.find("'Tolmir 4.30','');\r\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 2 1 1 }'));\r\n"
                        "ENDSEC;\r\nDATA;\r\n#1="),
              std::string::npos);
    EXPECT_EQ(file.substr(file.size() - 28), "ENDSEC;\r\nEND-ISO-10303-21;\r\n");
    for (std::size_t at = 0, next; (next = file.find("\r\n", at)) != std::string::npos; at = next + 2)
        EXPECT_LE(next - at, 80u);
}

TEST(STEPExport, KnotListsKeepEveryStoredKnot)
{
    std::vector<double> values;
    std::vector<std::int32_t> mults;
    StepKnotLists({0, 0, 0, 0, 0.5, 1, 1, 1, 1}, values, mults);
    EXPECT_EQ(values, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(mults, (std::vector<std::int32_t>{4, 1, 4}));
    StepKnotLists({0, 1, 2, 3, 4, 5}, values, mults); // unclamped: nothing outside the domain is lost
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(mults, (std::vector<std::int32_t>(6, 1)));
    StepKnotLists({0, 0, 1.0000001, 1.0000004, 2, 2}, values, mults); // near knots stay distinct
    EXPECT_EQ(values.size(), 4u);
}

TEST(STEPExport, BilinearPatchAsBSplineSurface)
{
    SP21File file;
    SP21Export s;
    s.records = &file.data;
    s.nextInstance = 13;
    const auto patch = testsupport::BilinearNurbs({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1});
    EXPECT_EQ(WriteStepBSplineSurface(s, *patch), 17u);
    std::string out;
    CSTEPWriter w(out);
    w.WriteRecords(file.data);
    EXPECT_EQ(out, "#13=CARTESIAN_POINT('',(0.,0.,0.));\r\n#14=CARTESIAN_POINT('',(0.,1.,0.));\r\n"
                   "#15=CARTESIAN_POINT('',(1.,0.,0.));\r\n#16=CARTESIAN_POINT('',(1.,1.,1.));\r\n"
                   "#17=B_SPLINE_SURFACE_WITH_KNOTS('Face #17',1,1,((#13,#14),(#15,#16)),\r\n"
                   ".UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);\r\n");
}

TEST(STEPExport, RedPlanarSquareRecords)
{
    CGroupArray group;
    auto square = testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
    square->SetColor(0x0000FF);
    group.Add(std::move(square));
    const std::string file = step_test::StepExportText(group, "roll.stp");
    ExpectBackwardNumbering(file);
    const std::vector<std::string> r = DataRecords(file);
    ASSERT_GE(r.size(), 30u);
    EXPECT_EQ(r[12].rfind("#13=CARTESIAN_POINT('',(", 0), 0u);
    EXPECT_EQ(r[13], "#14=DIRECTION('',(0.,0.,1.));");
    EXPECT_EQ(r[14], "#15=DIRECTION('',(1.,0.,0.));");
    EXPECT_EQ(r[15], "#16=AXIS2_PLACEMENT_3D('',#13,#14,#15);");
    EXPECT_EQ(r[16], "#17=PLANE('',#16);");
    // The boundary: one straight edge per side between the four corners, each corner one
    // vertex; a loop written as one closed edge through its corners has a single vertex, and a
    // reader that takes a closed edge for a smooth one rounds the other three corners off.
    std::size_t f = 17;
    while (f < r.size() && r[f].find("ADVANCED_FACE") == std::string::npos)
        ++f;
    ASSERT_LT(f + 12, r.size());
    const auto num = [](std::size_t i) { return "#" + std::to_string(i + 1); };
    const auto count = [&](const char* keyword) {
        return std::count_if(r.begin() + 17, r.begin() + static_cast<std::ptrdiff_t>(f),
                             [&](const std::string& line) { return line.find(keyword) != std::string::npos; });
    };
    EXPECT_EQ(count("=VERTEX_POINT("), 4);
    EXPECT_EQ(count("=EDGE_CURVE("), 4);
    EXPECT_EQ(count("=ORIENTED_EDGE("), 4);
    EXPECT_EQ(count(",.F.,.F.,(2,2),"), 4); // straight, open
    EXPECT_EQ(r[f - 2].find(num(f - 2) + "=EDGE_LOOP('',(#"), 0u) << r[f - 2];
    EXPECT_EQ(r[f - 1], num(f - 1) + "=FACE_OUTER_BOUND(''," + num(f - 2) + ",.T.);");
    EXPECT_EQ(r[f], num(f) + "=ADVANCED_FACE('',(" + num(f - 1) + "),#17,.T.);");
    EXPECT_TRUE(step_test::BrokenLoops(file).empty());
    EXPECT_EQ(r[f + 1], num(f + 1) + "=COLOUR_RGB(' ',1.,0.,0.);");
    EXPECT_EQ(r[f + 8], num(f + 8) + "=STYLED_ITEM(' ',(" + num(f + 7) + ")," + num(f) + ");");
    EXPECT_EQ(r.back(), num(r.size() - 1) + "=MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION(' ',(" +
                            num(f + 8) + "),#7);");
    // One face closes nothing: an open shell in a surface model.
    EXPECT_EQ(r[f + 9], num(f + 9) + "=OPEN_SHELL('Open Shell',(" + num(f) + "));");
    EXPECT_EQ(r[f + 10], num(f + 10) + "=SHELL_BASED_SURFACE_MODEL('',(" + num(f + 9) + "));");
    EXPECT_EQ(r[f + 12], num(f + 12) + "=MANIFOLD_SURFACE_SHAPE_REPRESENTATION(' ',(" + num(f + 10) + "),#7);");
}

TEST(STEPExport, BareSurfaceIsLeftOutWithoutGaps)
{
    CGroupArray group;
    group.Add(std::make_unique<CSurface>());
    auto nested = std::make_unique<CGroupArray>();
    nested->Add(testsupport::BilinearNurbs({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}));
    group.Add(std::move(nested));
    std::int64_t leftOut = 0;
    const std::string file = PrintStepFile(BuildStepExport(group, MakeStepExportHeader("a", ""), nullptr, &leftOut));
    EXPECT_EQ(leftOut, 1);
    ExpectBackwardNumbering(file);
    EXPECT_NE(file.find("B_SPLINE_SURFACE_WITH_KNOTS('Face #17'"), std::string::npos);
    EXPECT_EQ(file.find("MECHANICAL_DESIGN"), std::string::npos);
}

// The bounds of several faces are built at once on the platform's threads; the records are
// numbered and printed face by face, so the file is the same byte for byte at any thread count.
// More faces than are built at once, some twisted (curved boundaries), coloured ones and bare
// surfaces (left out) among them.
TEST(STEPExport, SameBytesAtAnyThreadCount)
{
    CGroupArray group;
    for (int i = 0; i < 70; ++i) {
        if (i % 37 == 5) {
            group.Add(std::make_unique<CSurface>());
            continue;
        }
        // Planar patches have cheap straight bounds; every fifth is twisted.
        const double x = 12.0 * (i % 10), y = 12.0 * (i / 10), twist = i % 5 == 0 ? 0.5 + (i % 7) : 0.0;
        auto patch = testsupport::BilinearNurbs({x, y, 0}, {x + 10, y, 0}, {x, y + 10, 0}, {x + 10, y + 10, twist});
        if (i % 3 == 0)
            patch->SetColor(0x102030u + static_cast<std::uint32_t>(i));
        group.Add(std::move(patch));
    }
    std::string first;
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        platform::SetParallelThreadCount(threads);
        std::int64_t leftOut = 0;
        const std::string file =
            PrintStepFile(BuildStepExport(group, MakeStepExportHeader("a.stp", "2026-03-05T14:07:09+0100"), nullptr, &leftOut));
        EXPECT_EQ(leftOut, 2);
        if (first.empty())
            first = file;
        else
            EXPECT_EQ(file, first);
    }
    platform::SetParallelThreadCount(0);
}

TEST(STEPWriteStepFile, FailuresKeepTheOldTarget)
{
    CCadScratch scratch;
    CGroupArray group;
    {
        CCadJob job(CString("x"));
        const CSTEPReader reader(scratch.Path("missing/dir/a.stp"));
        try {
            WriteStepFile(reader, group, job);
            ADD_FAILURE() << "no failure";
        } catch (const CSTEPException& e) {
            EXPECT_EQ(e.StepMessage(), "Could not open file for writing.");
        }
    }
    const std::string target = scratch.Write("old.stp", "old bytes");
    group.Add(testsupport::BilinearNurbs({0, 0, 0}, {1, 0, 0}, {0, std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1, 1}));
    CCadJob job{CString(target)};
    try {
        WriteStepFile(CSTEPReader(target), group, job);
        ADD_FAILURE() << "no failure";
    } catch (const CSTEPException& e) {
        EXPECT_EQ(e.StepMessage().rfind("Could not write geometry: ", 0), 0u) << e.StepMessage();
    }
    EXPECT_EQ(ReadAll(target), "old bytes");
}

// The file is printed face by face as the records are completed: byte for byte the printing of
// the whole record list, a face left out in the middle included.
TEST(STEPWriteStepFile, FileIsTheWholeRecordListPrintedFaceByFace)
{
    CCadScratch scratch;
    CGroupArray group;
    auto patch = testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 5});
    patch->SetColor(0x0000FF);
    group.Add(std::move(patch));
    group.Add(std::make_unique<CSurface>());
    group.Add(testsupport::BilinearNurbs({0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {10, 10, 1}));
    const std::string path = scratch.Path("faces.stp");
    SetStepExportClock([] { return std::string("2026-03-05T14:07:09+0100"); });
    CCadJob job{CString(path)};
    const bool written = WriteStepFile(CSTEPReader(path), group, job);
    SetStepExportClock({});
    ASSERT_TRUE(written);
    const std::string whole =
        PrintStepFile(BuildStepExport(group, MakeStepExportHeader(path, "2026-03-05T14:07:09+0100"), nullptr));
    EXPECT_EQ(ReadAll(path), whole);
    ExpectBackwardNumbering(whole);
    // The face left out is named in the log, out of all three.
    const std::vector<SCadMessage> entries = job.Log().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, CADMSG_DROPPED);
    EXPECT_EQ(entries[0].count, 1);
    EXPECT_EQ(entries[0].total, 3);
}

TEST(STEPWriteStepFile, RoundTripThroughTheReader)
{
    CCadScratch scratch;
    CGroupArray group;
    auto patch = testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 5});
    patch->SetColor(0x336699);
    group.Add(std::move(patch));
    group.Add(testsupport::BilinearNurbs({0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {10, 10, 1}));
    const std::string path = scratch.Path("round.stp");
    CCadJob job{CString(path)};
    ASSERT_TRUE(WriteStepFile(CSTEPReader(path), group, job));
    CSTEPReader reader(path);
    std::unique_ptr<CGroupArray> back;
    ReadStepFile(reader, back);
    ASSERT_NE(back, nullptr);
    std::vector<const CSurface*> surfaces;
    std::function<void(const CGroupArray&)> collect = [&](const CGroupArray& g) {
        for (std::int32_t i = 0; i < g.GetSize(); ++i) {
            if (const auto* sub = dynamic_cast<const CGroupArray*>(g.GetAt(i)))
                collect(*sub);
            else if (const auto* s = dynamic_cast<const CSurface*>(g.GetAt(i)))
                surfaces.push_back(s);
        }
    };
    collect(*back);
    ASSERT_EQ(surfaces.size(), 2u);
    const auto* nurbs = dynamic_cast<const CNurbsSurf*>(surfaces[0]);
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(nurbs->GetNet()(1, 1).z, 5.0);
    EXPECT_EQ(nurbs->GetNet()(1, 0).x, 10.0);
    EXPECT_EQ(surfaces[0]->GetColor() & 0xFFFFFFu, 0x336699u);
    // The plane comes back as a surface at z = 1.
    const SBox3D box = surfaces[1]->GetBoundingBox();
    EXPECT_NEAR(box.zmin, 1.0, 1e-9);
    EXPECT_NEAR(box.zmax, 1.0, 1e-9);
}

// A plate whose outline touches itself (two squares corner to corner): its one loop passes the
// corner twice, the written edges meet there, and the face read back holds both squares.
TEST(STEPWriteStepFile, AFaceWhoseLoopTouchesItselfComesBackWhole)
{
    CCadScratch scratch;
    CGroupArray group;
    auto plate = testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0});
    const CVertexArray outline(std::vector<CVertex>{{0.1, 0.1, 0}, {0.5, 0.1, 0}, {0.5, 0.5, 0}, {0.9, 0.5, 0},
                                                    {0.9, 0.9, 0}, {0.5, 0.9, 0}, {0.5, 0.5, 0}, {0.1, 0.5, 0},
                                                    {0.1, 0.1, 0}});
    ASSERT_EQ(plate->SetOuterTrimLoop(&outline), 1);
    group.Add(std::move(plate));
    const std::string path = scratch.Path("plate.stp");
    CCadJob job{CString(path)};
    ASSERT_TRUE(WriteStepFile(CSTEPReader(path), group, job));
    EXPECT_EQ(job.Log().Size(), 0u);
    CSTEPReader reader(path);
    std::unique_ptr<CGroupArray> back;
    ReadStepFile(reader, back);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(GEO_NURBSSURF), 1);
    auto* face = static_cast<CSurface*>(back->GetNthOfType(GEO_NURBSSURF, 0));
    face->GenTrirep(CTridesign(0.1, 1000, 0.26, 1, TRIDESIGN_DEFAULT));
    ASSERT_NE(face->GetTrirep(), nullptr);
    double area = 0; // in space: two squares of 4 x 4
    SBox3D box;
    const CTrirep& mesh = *face->GetTrirep();
    const auto params = mesh.GetParamPoints();
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!t.active)
            continue;
        CVertex c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = face->Evaluate(params[t.param[k]].x, params[t.param[k]].y);
            box.Add(c[k]);
        }
        area += 0.5 * std::fabs((c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y));
    }
    EXPECT_NEAR(area, 32.0, 1e-6);
    EXPECT_NEAR(box.xmin, 1.0, 1e-6);
    EXPECT_NEAR(box.ymin, 1.0, 1e-6);
    EXPECT_NEAR(box.xmax, 9.0, 1e-6);
    EXPECT_NEAR(box.ymax, 9.0, 1e-6);
}

namespace {

// A file of one solid with one face: the cylinder of radius 5 about the z axis between the
// circles at z = 0 and z = 20, each its own bound of the given keyword.
std::string CylinderBetweenCircles(const char* bound)
{
    std::string text = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                       "FILE_NAME('c.stp','',(''),(''),'','','');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n"
                       "#1=PRODUCT('c','c','',());\n#2=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
                       "#3=PRODUCT_DEFINITION('','',#2,$);\n#4=PRODUCT_DEFINITION_SHAPE('','',#3);\n"
                       "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n#6=SHAPE_REPRESENTATION('',(#40),#8);\n"
                       "#7=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
                       "#8=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#7))"
                       "REPRESENTATION_CONTEXT('',''));\n"
                       "#10=DIRECTION('',(0.,0.,1.));\n#11=DIRECTION('',(1.,0.,0.));\n";
    for (int k = 0; k < 2; ++k) {
        const int b = 12 + 8 * k;
        const std::string z = k == 0 ? "0." : "20.";
        text += "#" + std::to_string(b) + "=CARTESIAN_POINT('',(0.,0.," + z + "));\n";
        text += "#" + std::to_string(b + 1) + "=AXIS2_PLACEMENT_3D('',#" + std::to_string(b) + ",#10,#11);\n";
        text += "#" + std::to_string(b + 2) + "=CIRCLE('',#" + std::to_string(b + 1) + ",5.);\n";
        text += "#" + std::to_string(b + 3) + "=CARTESIAN_POINT('',(5.,0.," + z + "));\n";
        text += "#" + std::to_string(b + 4) + "=VERTEX_POINT('',#" + std::to_string(b + 3) + ");\n";
        text += "#" + std::to_string(b + 5) + "=EDGE_CURVE('',#" + std::to_string(b + 4) + ",#" +
                std::to_string(b + 4) + ",#" + std::to_string(b + 2) + ",.T.);\n";
        text += "#" + std::to_string(b + 6) + "=ORIENTED_EDGE('',*,*,#" + std::to_string(b + 5) + "," +
                (k == 0 ? ".T." : ".F.") + ");\n";
        text += "#" + std::to_string(b + 7) + "=EDGE_LOOP('',(#" + std::to_string(b + 6) + "));\n";
        text += "#" + std::to_string(30 + k) + "=" + bound + "('',#" + std::to_string(b + 7) + ",.T.);\n";
    }
    text += "#35=CYLINDRICAL_SURFACE('',#13,5.);\n#36=ADVANCED_FACE('wall',(#30,#31),#35,.T.);\n"
            "#37=CLOSED_SHELL('',(#36));\n#40=MANIFOLD_SOLID_BREP('tube',#37);\nENDSEC;\nEND-ISO-10303-21;\n";
    return text;
}

// The box of the images of a face's trim loops (of its domain boundary when it has none).
SBox3D BoundaryBox(const CSurface& surface)
{
    SBox3D box;
    for (std::int32_t i = 0; i < std::max<std::int32_t>(surface.GetTrimLoopCount(), 1); ++i)
        if (std::unique_ptr<CGeo> curve = surface.GetTrimBoundaryCurve(i, 0.1))
            box.Add(curve->GetBoundingBox());
    return box;
}

// The group written to path and read back; null when the writer refused it.
std::unique_ptr<CGroupArray> WriteAndReadBack(const CGroupArray& group, const std::string& path)
{
    CCadJob job{CString(path)};
    if (!WriteStepFile(CSTEPReader(path), group, job))
        return nullptr;
    CSTEPReader reader(path);
    std::unique_ptr<CGroupArray> back;
    ReadStepFile(reader, back);
    return back;
}

void ExpectBoxNear(const SBox3D& a, const SBox3D& b, double tolerance)
{
    for (const auto& [x, y] : {std::pair{a.xmin, b.xmin}, {a.xmax, b.xmax}, {a.ymin, b.ymin}, {a.ymax, b.ymax},
                               {a.zmin, b.zmin}, {a.zmax, b.zmax}})
        EXPECT_NEAR(x, y, tolerance);
}

std::vector<const CSurface*> SurfacesOf(CGroupArray& group, std::unique_ptr<CGroupArray>& keep)
{
    std::vector<const CSurface*> out;
    keep = group.SelectByClass(RUNTIME_CLASS(CSurface));
    for (std::int32_t i = 0; keep && i < keep->GetSize(); ++i)
        out.push_back(static_cast<const CSurface*>(keep->GetAt(i)));
    return out;
}

} // namespace

// A cylinder face between two circles, each its own bound, both marked outer or neither: read,
// it spans at least the height between the circles (one bound alone would give a face of no
// height), and written and read again it keeps its boundary within the file's tolerance.
TEST(STEPWriteStepFile, CylinderFaceBetweenTwoCirclesKeepsItsHeightThroughARoundTrip)
{
    for (const char* bound : {"FACE_OUTER_BOUND", "FACE_BOUND"}) {
        SCOPED_TRACE(bound);
        CCadScratch scratch;
        CSTEPReader reader(scratch.Write("tube.stp", CylinderBetweenCircles(bound)));
        std::unique_ptr<CGroupArray> first;
        ReadStepFile(reader, first);
        ASSERT_NE(first, nullptr);
        std::unique_ptr<CGroupArray> keepFirst;
        const std::vector<const CSurface*> before = SurfacesOf(*first, keepFirst);
        if (before.empty()) {
            // The trimming cannot yet cut the tube at both circles; the face, left whole, would
            // reach past them: it is reported as not built instead.
            ASSERT_EQ(reader.notices.size(), 2u); // the count of its kind, and the face by name
            EXPECT_EQ(reader.notices[0].keyword, "ADVANCED_FACE");
            EXPECT_EQ(reader.notices[0].count, 1);
            EXPECT_EQ(reader.notices[1].kind, SP21Notice::FACE_NOT_BUILT);
            continue;
        }
        ASSERT_EQ(before.size(), 1u);
        // One circle alone would give a face of no height at z = 0 or z = 20.
        const SBox3D box = BoundaryBox(*before[0]);
        EXPECT_LE(box.zmin, 0.1);
        EXPECT_GE(box.zmax, 19.9);
        EXPECT_NEAR(box.xmin, -5.0, 0.1);
        EXPECT_NEAR(box.xmax, 5.0, 0.1);

        const std::unique_ptr<CGroupArray> second = WriteAndReadBack(*first, scratch.Path("again.stp"));
        ASSERT_NE(second, nullptr);
        std::unique_ptr<CGroupArray> keepSecond;
        const std::vector<const CSurface*> after = SurfacesOf(*second, keepSecond);
        ASSERT_EQ(after.size(), 1u);
        ExpectBoxNear(box, BoundaryBox(*after[0]), 0.1);
    }
}

TEST(STEPWriteStepFile, DriverWritesStepAndLogsStopsAndFailures)
{
    CCadScratch scratch;
    CGroupArray group;
    group.Add(testsupport::BilinearNurbs({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}));
    const std::string old = scratch.Write("old.stp", "old content");
    CCadMessageLog log;
    ExportCadFile(&group, CString(old), FILETYPE_STEP, S3DExportSettingsTolmir(), log, [] {
        std::stop_source stop;
        stop.request_stop();
        return stop.get_token();
    }());
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_ABORTED);
    EXPECT_EQ(ReadAll(old), "old content");

    ExportCadFile(&group, CString(scratch.Path("no/dir/a.stp")), FILETYPE_STEP, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_FAILED);
    EXPECT_EQ(log.Entries()[0].line, -1);

    ExportCadFile(&group, CString(old), FILETYPE_STEP, S3DExportSettingsTolmir(), log);
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_NE(ReadAll(old).find("B_SPLINE_SURFACE_WITH_KNOTS('Face #17'"), std::string::npos);
}

TEST(STEPWriteStepFile, RationalSurfaceRoundTripsWeightsAndKnots)
{
    CCadScratch scratch;
    CPointGrid net(3, 2);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(c * 5.0, r * 7.0, c == 1 ? 3.0 : 0.0);
    auto surface = std::make_unique<CNurbsSurf>(3, 2, CKnotenvektor(3, 1), CKnotenvektor(2, 1), net, CFaceLoops(),
                                                CString("it's"));
    CGrid2D weights(3, 2, 1.0);
    weights(1, 0) = weights(1, 1) = 0.7071067811865476;
    surface->SetWeights(weights);
    ASSERT_TRUE(surface->IsRational());
    CGroupArray group;
    group.Add(std::move(surface));
    const std::string path = scratch.Path("rational.stp");
    CCadJob job{CString(path)};
    ASSERT_TRUE(WriteStepFile(CSTEPReader(path), group, job));
    const std::string text = std::regex_replace(ReadAll(path), std::regex("\r\n"), "");
    ExpectBackwardNumbering(ReadAll(path));
    EXPECT_NE(text.find("RATIONAL_B_SPLINE_SURFACE(((1.,1.),(0.7071067811865476,0.7071067811865476),(1.,1.)))"),
              std::string::npos);
    EXPECT_NE(text.find("ADVANCED_FACE('it''s',"), std::string::npos);
    CSTEPReader reader(path);
    std::unique_ptr<CGroupArray> back;
    ReadStepFile(reader, back);
    ASSERT_NE(back, nullptr);
    std::unique_ptr<CGroupArray> selected = back->SelectByClass(RUNTIME_CLASS(CNurbsSurf));
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->GetSize(), 1);
    const auto* read = dynamic_cast<const CNurbsSurf*>(selected->GetAt(0));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->IsRational());
    EXPECT_EQ(read->GetWeight(1, 0), 0.7071067811865476);
    EXPECT_EQ(read->GetNet()(1, 1).z, 3.0);
    EXPECT_EQ(read->GetOrderU(), 3);
    EXPECT_EQ(read->GetKnotsU().GetExpandedKnots(), CKnotenvektor(3, 1).GetExpandedKnots());
}

namespace {

// The box of every chain of every trim loop of a face.
SBox3D LoopChainsBox(const CSurface& surface)
{
    SBox3D box;
    for (std::int32_t i = 0; i < surface.GetTrimLoopCount(); ++i) {
        CGroupArray chains;
        surface.LoopToChains(*surface.GetTrimLoop(i), 0.1, chains);
        for (std::int32_t c = 0; c < chains.GetSize(); ++c)
            box.Add(chains.GetAt(c)->GetBoundingBox());
    }
    return box;
}

} // namespace

// A band all the way round a torus, between two parameter lines of one direction: its loop runs
// up one side of the seam and down the other. Both seam runs are edges of their own, so the band
// reads back between its two lines, not from one of them to the end of the domain.
TEST(STEPWriteStepFile, BandRoundATorusKeepsBothOfItsLines)
{
    CCnurb circle(CVertex(3, 0, 0), 0, 2 * std::numbers::pi, 1);
    circle.Rotate(CVertex(3, 0, 0), CVektor(1, 0, 0), std::numbers::pi / 2);
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    for (const bool alongU : {true, false}) {
        SCOPED_TRACE(alongU ? "band along u" : "band along v");
        std::unique_ptr<CNurbsSurf> torus = CNurbsSurf::Revolve(circle, turn, "t");
        ASSERT_TRUE(torus->IsClosedU() && torus->IsClosedV());
        const SParamRange r = torus->GetParameterRange();
        CVertexArray loop;
        const auto at = [&](double along, double across) {
            return alongU ? CVertex(along, across, 0) : CVertex(across, along, 0);
        };
        const double lo = alongU ? r.umin : r.vmin, hi = alongU ? r.umax : r.vmax;
        const double a0 = alongU ? r.vmin : r.umin, a1 = alongU ? r.vmax : r.umax;
        const double low = a0 + 0.1 * (a1 - a0), high = a0 + 0.3 * (a1 - a0);
        // Starting halfway up one seam run, as other systems' loops often do.
        const double middle = (low + high) / 2;
        for (const CVertex& p : {at(lo, middle), at(lo, low), at(hi, low), at(hi, high), at(lo, high), at(lo, middle)})
            loop.Add(p);
        ASSERT_EQ(torus->SetOuterTrimLoop(&loop), 1);
        const SBox3D before = LoopChainsBox(*torus);

        CGroupArray group;
        group.Add(std::move(torus));
        CCadScratch scratch;
        const std::unique_ptr<CGroupArray> back = WriteAndReadBack(group, scratch.Path("band.stp"));
        ASSERT_NE(back, nullptr);
        std::unique_ptr<CGroupArray> keep;
        const std::vector<const CSurface*> faces = SurfacesOf(*back, keep);
        ASSERT_EQ(faces.size(), 1u);
        ExpectBoxNear(before, LoopChainsBox(*faces[0]), 0.1);
    }
}

namespace {

// The area in space of a face's mesh.
double MeshArea(CSurface& face)
{
    face.GenTrirep(CTridesign(0.002, 1000, 0.26, 1, TRIDESIGN_DEFAULT));
    return MeshedArea(face);
}

} // namespace

// A band round a torus whose loop runs down the seam, once round the tube, up the seam's other
// side and back round along a parameter line. The run round the tube is no parameter line (it
// waves), so it is chained from pieces, and its last piece meets both the one before it and the
// first: chained the wrong way round, the closed run started at that last joint, away from the
// seam, and the written loop jumped from the seam's end to another point of the run. Every
// loop of the file is continuous (each edge ends where the next one starts), and the band
// reads back with its area.
TEST(STEPWriteStepFile, BandWhoseLoopGoesRoundATorusIsWrittenAsAContinuousLoop)
{
    CCnurb circle(CVertex(0.15, 0, 0), 0, 2 * std::numbers::pi, 0.05);
    circle.Rotate(CVertex(0.15, 0, 0), CVektor(1, 0, 0), std::numbers::pi / 2);
    SRevolution turn;
    turn.axisDirection = CVektor(0, 0, 1);
    turn.endAngle = 2 * std::numbers::pi;
    for (const bool alongU : {true, false}) {
        SCOPED_TRACE(alongU ? "round along u" : "round along v");
        std::unique_ptr<CNurbsSurf> torus = CNurbsSurf::Revolve(circle, turn, "band");
        ASSERT_TRUE(torus->IsClosedU() && torus->IsClosedV());
        const SParamRange r = torus->GetParameterRange();
        const auto at = [&](double along, double across) {
            return alongU ? CVertex(along, across, 0) : CVertex(across, along, 0);
        };
        const double lo = alongU ? r.umin : r.vmin, hi = alongU ? r.umax : r.vmax;
        const double a0 = alongU ? r.vmin : r.umin, a1 = alongU ? r.vmax : r.umax;
        const double low = a0 + 0.2 * (a1 - a0), high = a0 + 0.5 * (a1 - a0), wave = 0.05 * (a1 - a0);
        CVertexArray loop;
        loop.Add(at(lo, high));
        constexpr int kSteps = 24;
        for (int k = 0; k <= kSteps; ++k) {
            const double s = static_cast<double>(k) / kSteps;
            const CVertex p = at(lo + s * (hi - lo), low + wave * std::sin(2 * std::numbers::pi * s));
            loop.Add(p);
            // Each inner point twice, a hair apart, as imported loops hold them: the pieces
            // of the run meet within the tolerance, not exactly.
            if (k > 0 && k < kSteps)
                loop.Add(CVertex(p.x + 1e-9, p.y + 1e-9, 0));
        }
        loop.Add(at(hi, high));
        loop.Add(at(lo, high));
        ASSERT_EQ(torus->SetOuterTrimLoop(&loop), 1);
        const double before = MeshArea(*torus);
        ASSERT_GT(before, 0.0);

        CGroupArray group;
        group.Add(std::move(torus));
        const std::string file = step_test::StepExportText(group, "roll.stp");
        const std::vector<std::string> broken = step_test::BrokenLoops(file);
        EXPECT_TRUE(broken.empty()) << broken.front();
        CCadScratch scratch;
        CSTEPReader reader(scratch.Write("band.stp", file));
        std::unique_ptr<CGroupArray> back;
        ReadStepFile(reader, back);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->Count(GEO_NURBSSURF), 1);
        auto* face = static_cast<CSurface*>(back->GetNthOfType(GEO_NURBSSURF, 0));
        EXPECT_NEAR(MeshArea(*face), before, 0.01 * before);
    }
}

// A bilinear rational patch with one corner of weight 2, beside two plain ones: its flat
// rational form, its corners on the neighbours' edges, is written and built again as it was,
// with the other two, by our reader and by the independent one.
TEST(STEPWriteStepFile, RationalPatchBesideTwoOthersIsBuiltAgain)
{
    CCadScratch scratch;
    CGroupArray group;
    group.Add(testsupport::BilinearNurbs({-10, 0, 0}, {0, 0, 0}, {-10, 10, 0}, {0, 10, 0}));
    CPointGrid net(2, 2);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(c * 10.0, r * 10.0, 0.0);
    auto rational = std::make_unique<CNurbsSurf>(2, 2, CKnotenvektor(2, 1), CKnotenvektor(2, 1), net, CFaceLoops(),
                                                 CString("weighted"));
    CGrid2D weights(2, 2, 1.0);
    weights(1, 1) = 2.0;
    rational->SetWeights(weights);
    group.Add(std::move(rational));
    group.Add(testsupport::BilinearNurbs({10, 0, 0}, {20, 0, 0}, {10, 10, 0}, {20, 10, 0}));
    const std::string path = scratch.Path("three.stp");
    CCadJob job{CString(path)};
    ASSERT_TRUE(WriteStepFile(CSTEPReader(path), group, job));
    for (const SCadMessage& m : job.Log().Entries())
        ADD_FAILURE() << "export said code " << m.code << " " << m.file.ToUtf8();
    CSTEPReader reader(path);
    std::unique_ptr<CGroupArray> back;
    CCadJob readJob{CString(path)};
    ReadStepFile(reader, back);
    ASSERT_NE(back, nullptr);
    std::unique_ptr<CGroupArray> faces = back->SelectByClass(RUNTIME_CLASS(CSurface));
    ASSERT_TRUE(faces && faces->GetSize() == 3);
    double area = 0.0;
    for (std::int32_t i = 0; i < 3; ++i)
        area += TrimmedArea(static_cast<const CSurface&>(*faces->GetAt(i)));
    EXPECT_NEAR(area, 300.0, 3.0);
    if (peer::Available()) {
        const peer::SRead read = peer::ReadFaces(path);
        ASSERT_TRUE(read.ok) << read.status;
        ASSERT_EQ(read.faces.size(), 3u);
        for (const peer::SFace& face : read.faces)
            EXPECT_NEAR(face.area, 100.0, 0.01);
    }
}
