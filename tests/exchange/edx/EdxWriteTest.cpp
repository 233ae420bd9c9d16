// EDX writing: the text of each record kind, the line rule, names, colours, the failure paths,
// and write -> read round trips of curves, surfaces, trimmed surfaces with holes and meshes.

#include "exchange/CadExport.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/edx/EdxFile.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stop_token>

namespace {

// Returns the EDX text of a geometry without touching the disk; the path just gives the job a
// name. The numbers come from the same ExportNumbers call an export uses, so precision 0 means six
// significant digits and other values set the digits. The optional log receives the messages,
// replacing what the vector held.
std::string Text(const CGeo& geo, std::uint8_t precision = 0, std::vector<SCadMessage>* log = nullptr)
{
    CCadJob job(CString("/tmp/x.edx"));
    std::string text;
    WriteEdxText(job, geo, ExportNumbers(FILETYPE_EDX, precision, false), text);
    if (log)
        *log = job.Log().Entries();
    return text;
}

// The counterpart of Text: reads the text back with a new job, so the writer and the reader share
// no state. What a test sees afterwards has come through the text alone.
std::unique_ptr<CGroupArray> Reread(const std::string& text, std::vector<SCadMessage>* log = nullptr)
{
    CCadJob job(CString("/tmp/x.edx"));
    auto root = ReadEdxBytes(job, text);
    if (log)
        *log = job.Log().Entries();
    return root;
}

// The writer breaks lines to keep them short, and a break may fall inside a record. Removing the
// breaks lets a test compare or search the text without knowing where they are.
std::string Unbroken(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

std::unique_ptr<CGroupArray> Group(const char* name)
{
    return std::make_unique<CGroupArray>(CString(name));
}

std::unique_ptr<CCseg> Line(const CVertex& a, const CVertex& b)
{
    return std::make_unique<CCseg>(a, b);
}

// A cubic then a quadratic segment whose degrees no cleanup can lower.
std::unique_ptr<CCseg> Wavy()
{
    // Six points for the degrees 3 and 2: the sum plus one. The fourth point, (4, 0.25, 2), ends
    // the cubic and starts the quadratic.
    CVertexArray points;
    for (const CVertex& p : {CVertex(0, 0, 0), CVertex(1, 2, 0.5), CVertex(3, -1, 1), CVertex(4, 0.25, 2),
                             CVertex(5, 3, -1), CVertex(7.5, 1, 0.125)})
        points.Add(p);
    return std::make_unique<CCseg>(points, COrder({3, 2}));
}

// A bicubic x biquadratic net over 2 x 1 patches, curved in z.
std::unique_ptr<CBezSurf> Bumpy(const char* name)
{
    // Two patches of degree 3 in u need 3 + 3 + 1 = 7 columns, and one patch of degree 2 in v
    // needs 3 rows. The net is addressed as (column, row).
    const std::uint32_t columns = 7, rows = 3;
    CPointGrid net(columns, rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            net(c, r) = CVertex(c * 1.5, r * 2.25, std::sin(c * 0.9 + r * 0.4) * 1.7);
    const std::vector<std::uint8_t> du{3, 3}, dv{2};
    return std::make_unique<CBezSurf>(net, std::span<const std::uint8_t>(du), std::span<const std::uint8_t>(dv),
                                      nullptr, CString(name));
}

// A closed loop in the parameter plane: the first corner is repeated at the end and z stays 0.
// With u0 < u1 and v0 < v1 it runs counterclockwise.
CVertexArray Rect(double u0, double v0, double u1, double v1)
{
    CVertexArray loop;
    for (const CVertex& p : {CVertex(u0, v0, 0), CVertex(u1, v0, 0), CVertex(u1, v1, 0), CVertex(u0, v1, 0),
                             CVertex(u0, v0, 0)})
        loop.Add(p);
    return loop;
}

double Distance(const CVertex& a, const CVertex& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The surfaces agree at a grid of parameters over the whole domain.
void ExpectSameSurface(const CSurface& a, const CSurface& b, double tolerance)
{
    // Each surface is sampled at the same fractions of its own parameter range, so a NURBS surface
    // and its Bezier form compare even if their ranges differ. The grid has 9 x 9 = 81 points and
    // includes the borders.
    const SParamRange ra = a.GetParameterRange(), rb = b.GetParameterRange();
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double s = i / 8.0, t = j / 8.0;
            const CVertex pa = a.Evaluate(ra.umin + s * (ra.umax - ra.umin), ra.vmin + t * (ra.vmax - ra.vmin));
            const CVertex pb = b.Evaluate(rb.umin + s * (rb.umax - rb.umin), rb.vmin + t * (rb.vmax - rb.vmin));
            // A failed ASSERT leaves this helper but not the test that called it, so one bad
            // surface gives one message and the remaining checks still run.
            ASSERT_LT(Distance(pa, pb), tolerance) << "at " << s << ", " << t;
        }
}

TEST(EdxWrite, RecordTextOfACurve)
{
    auto root = Group("g");
    root->Add(Line(CVertex(1, 0, 0), CVertex(0, 2, 0)));
    // Just zeros at the end of a point are left out: (1, 0, 0) becomes .(1), but (0, 2, 0) keeps
    // its leading 0 to hold the place of x.
    EXPECT_EQ(Text(*root), "{0:\"g\",{0:UT1024,{0:.(1),.(0,2)},{1}}}\r\n");

    // Integers within the tolerance, "%G" otherwise; trailing coordinates at zero left out.
    struct SCase {
        const char* why;
        CVertex a;
        const char* text;
    };
    // The two rows with 1e-9 belong together: the same value disappears as the last coordinate and
    // is spelled out when another value follows it.
    const SCase cases[] = {
        {"the origin", CVertex(0, 0, 0), ".()"},
        {"near an integer", CVertex(2.0000000001, -3, 0), ".(2,-3)"},
        {"a half rounds away but is not within the tolerance", CVertex(0.5, 0, 0), ".(0.5)"},
        {"1e-9 alone in the last place is left out", CVertex(1, 1, 1e-9), ".(1,1)"},
        {"1e-9 before a value is written", CVertex(1e-9, 1, 0), ".(1E-09,1)"},
        {"six significant digits at precision 0", CVertex(123.4567891, 0, 0), ".(123.457)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        auto g = Group("g");
        g->Add(Line(c.a, CVertex(5, 0, 0)));
        // The second point is the same in each row, so a difference in the text comes from the
        // first point.
        EXPECT_EQ(Text(*g), std::string("{0:\"g\",{0:UT1024,{0:") + c.text + ",.(5)},{1}}}\r\n");
    }
    // Three digits: the tolerance 10^-3 leaves out the z of 0.001.
    auto precise = Group("g");
    // With three significant digits x becomes 123. The y of 0.002 is above the tolerance and
    // stays.
    precise->Add(Line(CVertex(123.4567891, 0.002, 0.001), CVertex(5, 0, 0)));
    EXPECT_EQ(Text(*precise, 3), "{0:\"g\",{0:UT1024,{0:.(123,0.002),.(5)},{1}}}\r\n");
}

TEST(EdxWrite, RecordTextOfASurface)
{
    auto root = Group("g");
    // The corners are given along u first: (0,0) and (10,0) form the first row of the written
    // grid, (0,10) and (10,10) the second.
    auto surface = std::make_unique<CBezSurf>(CVertex(0, 0, 0), CVertex(10, 0, 0), CVertex(0, 10, 0),
                                              CVertex(10, 10, 0), CString("S"));
    surface->SetColor(255u); // red: palette 2
    root->Add(std::move(surface));
    // Untrimmed: one loop along the domain, written in reverse.
    EXPECT_EQ(Unbroken(Text(*root)), "{0:\"g\",{0:UT1042,{0:{0:.(),.(10)},{0:.(0,10),.(10,10)}},{1},{1},"
                                     "{{0:UT1034,.(),.(0,1),.(1,1),.(1),.()},6:},{\"S\",3:},8:{1:4:2}}}");
}

// Each colour goes through the palette choice, the written text and the reader, so a mismatch
// between the two directions shows up too.
TEST(EdxWrite, ColoursChooseTheNearestPaletteEntry)
{
    struct SCase {
        const char* why;
        std::uint32_t colour;
        int index;
    };
    // White maps to index 0, which has no block in the file, so it comes back as the default
    // colour and not as white. In the second row the default mark outweighs the red bits set
    // beside it.
    const SCase cases[] = {
        {"white is index 0: no colour block", 255u | 255u << 8 | 255u << 16, 0},
        {"a default colour has none either", GEO_COLOR_DEFAULT | 255u, 0},
        {"exact red", 255u, 2},
        {"near blue", 10u | 5u << 8 | 250u << 16, 7},
        {"grey between 14 and 15", 120u | 180u << 8 | 180u << 16, 14},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(EdxPaletteIndex(c.colour), c.index);
        auto root = Group("g");
        auto s = std::make_unique<CBezSurf>(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVertex(1, 1, 0),
                                            CString("S"));
        s->SetColor(c.colour);
        root->Add(std::move(s));
        const std::string text = Unbroken(Text(*root));
        // The two sides have to agree: a colour block is present exactly when the index is above
        // 0.
        EXPECT_EQ(text.find(",8:{") != std::string::npos, c.index > 0);
        const std::unique_ptr<CGroupArray> back = Reread(text);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->Count(GEO_BEZSURF), 1);
        EXPECT_EQ(back->GetNthOfType(GEO_BEZSURF, 0)->GetColor(),
                  c.index > 0 ? EdxPaletteColour(c.index) : GEO_COLOR_DEFAULT);
    }
}

// The names are picked to hit each rule at once: too long for a group, characters that would end
// or break a quoted name, and a surface name that is longer in UTF-8 than in the file.
TEST(EdxWrite, LinesStayWithin80BytesAndLongNamesAreSplitAndCut)
{
    const std::string longName(300, 'x');
    const std::string odd = "a\"b}c\nd";
    auto root = Group(longName.c_str());
    auto inner = Group(odd.c_str());
    inner->Add(Wavy());
    auto s = Bumpy("");
    // One two-byte letter and 260 plain ones make 261 characters, above what is kept of a surface
    // name. The letter tells a cut by characters in the file from a cut by UTF-8 bytes.
    s->SetName(CString(("\xC3\xA4" + std::string(260, 'y')).c_str()));
    inner->Add(std::move(s));
    root->Add(std::move(inner));
    const std::string text = Text(*root);
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    // getline removes the line feed but leaves the carriage return, so a full line of 80 bytes
    // arrives with 81.
    while (std::getline(lines, line)) {
        ++count;
        // An ASSERT, because back() on an empty string is undefined.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r');
        EXPECT_LE(line.size(), 81u) << line;
    }
    // Makes sure the text really was broken into several lines; otherwise the checks in the loop
    // would prove little.
    EXPECT_GT(count, 5);

    std::vector<SCadMessage> log;
    const std::unique_ptr<CGroupArray> back = Reread(text, &log);
    ASSERT_TRUE(back);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(back->GetSize(), 1);
    const auto* g = dynamic_cast<const CGroupArray*>(back->GetAt(0));
    ASSERT_TRUE(g);
    // The group name of 300 letters is cut to the limit the reader enforces. One byte more and the
    // reader would reject the whole group.
    EXPECT_EQ(g->GetName().ToUtf8(), std::string(edx::kMaxNameBytes, 'x'));
    ASSERT_EQ(g->GetSize(), 1);
    const auto* h = dynamic_cast<const CGroupArray*>(g->GetAt(0));
    ASSERT_TRUE(h);
    // The quote, the closing brace and the line feed each become a blank, since the reader does
    // not accept a raw one of them in every kind of name.
    EXPECT_EQ(h->GetName().ToUtf8(), "a b c d");
    ASSERT_EQ(h->GetSize(), 2);
    // 254 characters, one byte each in the file: the letter and 253 more, before the reader's suffix.
    const std::string name = h->GetAt(1)->GetName().ToUtf8();
    EXPECT_EQ(name.substr(0, name.rfind('_')), "\xC3\xA4" + std::string(253, 'y'));
}

TEST(EdxWrite, NamesAreWrittenInTheWindowsCodePage)
{
    // The Euro sign is one byte (0x80) in the file; a character the code page lacks is '?'.
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xE2\x82\xAC";
    // The 200 Euro signs take 600 bytes in UTF-8 but 200 in the file. The name comes back whole
    // below, so the limit of 256 applies to the bytes written and not to those in memory.
    auto root = Group(name.c_str());
    root->Add(Wavy());
    auto other = Group("\xE6\x97\xA5 \xC3\xBC");
    other->Add(Wavy());
    root->Add(std::move(other));
    const std::string text = Text(*root);
    // The ideograph has turned into '?', and the u with diaeresis is the single byte 0xFC.
    EXPECT_NE(text.find("\"? \xFC\""), std::string::npos);
    EXPECT_EQ(text.find("\xE2\x82\xAC"), std::string::npos);
    const std::unique_ptr<CGroupArray> back = Reread(text);
    ASSERT_TRUE(back && back->GetSize() == 1);
    const auto* g = dynamic_cast<const CGroupArray*>(back->GetAt(0));
    ASSERT_TRUE(g && g->GetSize() == 2);
    EXPECT_EQ(g->GetName().ToUtf8(), name);
    // Four bytes cover the question mark, the blank and the two UTF-8 bytes of the letter.
    EXPECT_EQ(g->GetAt(1)->GetName().ToUtf8().substr(0, 4), "? \xC3\xBC");
}

// One model holds each kind of geometry the writer converts. The order of the members matters,
// because the checks further down find them by index.
TEST(EdxWrite, RoundTripOfTheTestGroup)
{
    auto root = Group("model");
    auto curves = Group("curves \xC3\xBC");
    curves->Add(Wavy());
    auto cnurb = std::make_unique<CCnurb>(CVertex(0, 0, 0), 0.0, 1.5, 4.0);
    // A copy is taken first, as the next line hands the curve over to the group and leaves the
    // pointer empty. The NURBS surface below is handled the same way.
    const CCnurb arc = *cnurb;
    curves->Add(std::move(cnurb));
    curves->Add(std::make_unique<CEdge>(CVertex(1, 2, 3), CVertex(4, 5, 6)));
    root->Add(std::move(curves));

    auto surfaces = Group("surfaces");
    surfaces->Add(Bumpy("plain"));
    auto trimmed = Bumpy("holed");
    trimmed->SetColor(255u << 8);
    // The domain of two patches by one runs from 0 to 2 in u and from 0 to 1 in v. The first loop
    // follows its border, and the other two are holes, one in each patch.
    CVertexMatrix loops;
    loops.Rows().push_back(Rect(0, 0, 2, 1));
    loops.Rows().push_back(Rect(0.25, 0.25, 0.75, 0.5));
    loops.Rows().push_back(Rect(1.25, 0.25, 1.75, 0.75));
    trimmed->SetTrimLoops(&loops);
    // Checks the input before it is written, so a refused loop is not mistaken for a fault of the
    // round trip.
    ASSERT_EQ(trimmed->GetTrimLoopCount(), 3);
    surfaces->Add(std::move(trimmed));
    // Three columns by two rows with the middle column raised to z = 3 give a surface that is
    // curved in u and straight in v.
    CPointGrid net(3, 2);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(c * 5.0, r * 7.0, c == 1 ? 3.0 : 0.0);
    auto nurbs = std::make_unique<CNurbsSurf>(3, 2, CKnotenvektor(3, 1), CKnotenvektor(2, 1), net, CFaceLoops(),
                                              CString("nurbs"));
    const CNurbsSurf nurbsCopy = *nurbs;
    surfaces->Add(std::move(nurbs));
    auto nested = Group("nested");
    auto mesh = std::make_unique<CTrirep>(CString("mesh"));
    mesh->AddTriangle(CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0), CVektor(0, 0, 1));
    mesh->AddTriangle(CVertex(1, 0, 0), CVertex(1, 1, 0.5), CVertex(0, 1, 0), CVektor(0, 0, 1));
    mesh->SetColor(255u << 16);
    nested->Add(std::move(mesh));
    surfaces->Add(std::move(nested));
    root->Add(std::move(surfaces));

    // A deep copy made before the write. The trim loops are compared with it later, so the
    // comparison does not rest on the writer leaving its input as it was.
    const std::unique_ptr<CGroupArray> original(static_cast<CGroupArray*>(CGeo::Clone(root.get()).release()));
    std::vector<SCadMessage> log;
    // Fifteen digits are what make the tolerances of 1e-12 below possible; at precision 0 just six
    // survive.
    const std::string text = Text(*root, 15, &log);
    EXPECT_TRUE(log.empty());
    // Passing the same vector replaces the writer's messages, so the next check on the log
    // concerns the reader alone.
    const std::unique_ptr<CGroupArray> back = Reread(text, &log);
    ASSERT_TRUE(back);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(back->GetSize(), 1);
    const auto& model = static_cast<const CGroupArray&>(*back->GetAt(0));
    EXPECT_EQ(model.GetName().ToUtf8(), "model");
    ASSERT_EQ(model.GetSize(), 2);
    const auto& c = static_cast<const CGroupArray&>(*model.GetAt(0));
    EXPECT_EQ(c.GetName().ToUtf8(), "curves \xC3\xBC");
    ASSERT_EQ(c.GetSize(), 3);
    // The Bezier curve point for point; the arc within its conversion tolerance; the edge a line.
    const CCseg wavy = *Wavy();
    const auto& w = static_cast<const CCseg&>(*c.GetAt(0));
    // The sizes have to match before the loop indexes both arrays.
    ASSERT_EQ(w.GetControlPoints().Cells().size(), wavy.GetControlPoints().Cells().size());
    for (std::size_t i = 0; i < wavy.GetControlPoints().Cells().size(); ++i)
        EXPECT_LT(Distance(w.GetControlPoints().Cells()[i], wavy.GetControlPoints().Cells()[i]), 1e-12);
    const CGeo& a = *c.GetAt(1);
    ASSERT_TRUE(a.IsCseg());
    // Eleven points of the original arc are projected onto the curve that was read, and each foot
    // point must lie at radius 4 from the centre. The parameters of the two curves need not match
    // for that.
    for (int i = 0; i <= 10; ++i) {
        const CVertex p = a.GetPoint(a.GetParameter(arc.GetPoint(1.5 * i / 10.0)));
        EXPECT_NEAR(std::hypot(p.x, p.y), 4.0, 1e-3);
    }
    EXPECT_LT(Distance(c.GetAt(2)->GetStartPoint(), CVertex(1, 2, 3)), 1e-12);
    EXPECT_LT(Distance(c.GetAt(2)->GetEndPoint(), CVertex(4, 5, 6)), 1e-12);

    const auto& s = static_cast<const CGroupArray&>(*model.GetAt(1));
    ASSERT_EQ(s.GetSize(), 4);
    const auto& plain = static_cast<const CBezSurf&>(*s.GetAt(0));
    ExpectSameSurface(plain, *Bumpy("plain"), 1e-12);
    // The surface had no loops of its own, but the writer puts one along the domain into the file,
    // so one comes back.
    EXPECT_EQ(plain.GetTrimLoopCount(), 1);
    const auto& holed = static_cast<const CBezSurf&>(*s.GetAt(1));
    ExpectSameSurface(holed, *Bumpy("holed"), 1e-12);
    // Pure green is palette entry 4 and passes through the file unchanged.
    EXPECT_EQ(holed.GetColor(), EdxPaletteColour(4));
    ASSERT_EQ(holed.GetTrimLoopCount(), 3);
    // The path to the same surface in the copy: second member of the model, then second member of
    // that group.
    const auto* origHoled = static_cast<const CBezSurf*>(
        static_cast<const CGroupArray*>(static_cast<const CGroupArray*>(original->GetAt(1)))->GetAt(1));
    // Bounding boxes are compared because they do not depend on the point a loop starts at or on
    // its direction. Both may change without changing the trimmed area.
    for (std::int32_t l = 0; l < 3; ++l) {
        SCOPED_TRACE(l);
        const SBox3D x = holed.GetTrimLoop(l)->GetBoundingBox();
        const SBox3D y = origHoled->GetTrimLoop(l)->GetBoundingBox();
        EXPECT_NEAR(x.xmin, y.xmin, 1e-12);
        EXPECT_NEAR(x.xmax, y.xmax, 1e-12);
        EXPECT_NEAR(x.ymin, y.ymin, 1e-12);
        EXPECT_NEAR(x.ymax, y.ymax, 1e-12);
    }
    // Loop orientation survives the reversal of the format: outer counterclockwise.
    EXPECT_TRUE(holed.CheckTrimLoops());
    // The NURBS surface was written in Bezier form, so the shapes are compared and not the nets.
    // The tolerance is wider than for the plain surfaces.
    ExpectSameSurface(static_cast<const CSurface&>(*s.GetAt(2)), nurbsCopy, 1e-9);

    // The mesh is no level of its own in the file: its two triangles come back as separate
    // surfaces directly in the nested group.
    const auto& n = static_cast<const CGroupArray&>(*s.GetAt(3));
    ASSERT_EQ(n.GetSize(), 2);
    const CVertex corners[2][3] = {{CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(0, 1, 0)},
                                   {CVertex(1, 0, 0), CVertex(1, 1, 0.5), CVertex(0, 1, 0)}};
    for (int t = 0; t < 2; ++t) {
        const auto& tri = static_cast<const CBezSurf&>(*n.GetAt(t));
        // The writer names each triangle "Tri", and the underscore belongs to the suffix the
        // reader adds.
        EXPECT_EQ(tri.GetName().Left(4).ToUtf8(), "Tri_");
        EXPECT_EQ(tri.GetColor(), EdxPaletteColour(7));
        // The corners of the triangle lie at the parameters (0, 0), (1, 0) and (0, 1), in the
        // order in which they were added to the mesh.
        EXPECT_LT(Distance(tri.Evaluate(0, 0), corners[t][0]), 1e-12);
        EXPECT_LT(Distance(tri.Evaluate(1, 0), corners[t][1]), 1e-12);
        EXPECT_LT(Distance(tri.Evaluate(0, 1), corners[t][2]), 1e-12);
    }

    // At precision 0 ("%G", six digits) the shapes agree within the written digits.
    const std::unique_ptr<CGroupArray> coarse = Reread(Text(*root));
    ASSERT_TRUE(coarse);
    const auto& cs = static_cast<const CGroupArray&>(
        *static_cast<const CGroupArray&>(*coarse->GetAt(0)).GetAt(1));
    // The path leads to the second member of the "surfaces" group. Six significant digits leave
    // coordinates of this size exact to about 1e-5, which is within 1e-4.
    ExpectSameSurface(static_cast<const CSurface&>(*cs.GetAt(1)), *Bumpy("holed"), 1e-4);
}

TEST(EdxWrite, MeshWritesOneTriPerTriangle)
{
    auto root = Group("g");
    auto mesh = std::make_unique<CTrirep>(CString("m"));
    for (int i = 0; i < 5; ++i)
        mesh->AddTriangle(CVertex(i, 0, 0), CVertex(i + 1, 0, 0), CVertex(i, 1, 0), CVektor(0, 0, 1));
    root->Add(std::move(mesh));
    const std::string text = Unbroken(Text(*root));
    std::size_t count = 0;
    // Counts the name blocks, one for each record. The line breaks have to be gone first, as one
    // inside the block would hide it from the search.
    for (std::size_t at = text.find("{\"Tri\",3:}"); at != std::string::npos; at = text.find("{\"Tri\",3:}", at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
}

// Each case uses a job of its own, so an entry count of 1 means that the failure was reported once
// and nothing else was.
TEST(EdxWrite, EmptyGeometryAndFailures)
{
    CCadScratch scratch;
    const SWriterNumbers numbers = ExportNumbers(FILETYPE_EDX, 0, false);
    // A root without members counts itself: an empty file, no message.
    {
        CGroupArray empty(CString("e"));
        CCadJob job(CString(scratch.Path("empty.edx")));
        WriteEdxFile(job, empty, numbers);
        EXPECT_EQ(job.Log().Size(), 0u);
        // The file exists but has no bytes, unlike the next case, where no file may be created.
        EXPECT_EQ(FileContent(scratch.Path("empty.edx")), "");
    }
    // An element count of 0 (a mesh without triangles): code 14, no file.
    {
        CTrirep mesh;
        CCadJob job(CString(scratch.Path("none.edx")));
        WriteEdxFile(job, mesh, numbers);
        ASSERT_EQ(job.Log().Size(), 1u);
        EXPECT_EQ(job.Log().Entries().front().code, CADMSG_GEOMETRY_EMPTY);
        EXPECT_FALSE(std::filesystem::exists(scratch.Path("none.edx")));
    }
    auto root = Group("g");
    // From here on the geometry is valid, so an error can come just from the path, the stop
    // request or the target.
    root->Add(Wavy());
    // Empty path: code 1; a folder that does not exist: code 2.
    for (const auto& [path, code] : {std::pair<std::string, std::int32_t>{"", CADMSG_INVALID_PATH},
                                     {scratch.Path("no/such/folder.edx"), CADMSG_CANNOT_OPEN}}) {
        // The braces matter: with parentheses the line would declare a function named job with a
        // parameter named path.
        CCadJob job{CString(path)};
        WriteEdxFile(job, *root, numbers);
        ASSERT_EQ(job.Log().Size(), 1u);
        EXPECT_EQ(job.Log().Entries().front().code, code);
    }
    // A stop request: code 8 and the old target unchanged.
    const std::string old = scratch.Write("old.edx", "old content");
    std::stop_source stop;
    stop.request_stop();
    CCadJob job{CString(old), stop.get_token()};
    WriteEdxFile(job, *root, numbers);
    ASSERT_EQ(job.Log().Size(), 1u);
    EXPECT_EQ(job.Log().Entries().front().code, CADMSG_ABORTED);
    // The old bytes must survive, so the target may not be emptied before the export is known to
    // go through.
    EXPECT_EQ(FileContent(old), "old content");
    // A target that cannot be replaced (a folder): an error, and the folder stays.
    std::filesystem::create_directories(scratch.Path("dir.edx"));
    CCadJob blocked{CString(scratch.Path("dir.edx"))};
    WriteEdxFile(blocked, *root, numbers);
    EXPECT_TRUE(blocked.Log().HasError());
    // A failed replacement must not remove what stands at the target path.
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("dir.edx")));
}

// What the format cannot hold is left out and counted, never dropped without a word: a NURBS
// surface whose knots give no whole Bezier patches (a span next to a full-multiplicity end
// knot that is no span of its own) and a curve of a class without a Bezier form. The rest is
// written, and the export's log says what is missing out of how many.
TEST(EdxWrite, SurfacesAndCurvesWithoutABezierFormAreCountedAsLeftOut)
{
    // The multiplicities 4, 1, 3 and 4 add up to 12 knots, and less the order 4 that gives 8
    // columns. The knot at 1e-13 lies so close to the start that it forms no usable span.
    const CKnotenvektor u({0, 1e-13, 1, 2}, {4, 1, 3, 4}, 4);
    const auto columns = static_cast<std::uint32_t>(u.GetCount() - 4);
    CPointGrid net(columns, 2);
    for (std::uint32_t c = 0; c < columns; ++c)
        for (std::uint32_t r = 0; r < 2; ++r)
            net(c, r) = CVertex(10.0 * c, 20.0 * r, 2.0 * std::sin(c) + r);
    auto apart = std::make_unique<CNurbsSurf>(4, 2, u, CKnotenvektor(2, 1), net, CFaceLoops(), CString("apart"));
    // The test depends on this conversion failing. If it worked, the surface would be written and
    // the counts below would be wrong, so the test stops here.
    ASSERT_EQ(apart->ToBezier(0.01), nullptr);

    // Two surfaces and two curves, one of each that can be written and one that cannot. The good
    // ones stand between and around the others, so an early end of the export would show.
    auto root = Group("g");
    root->Add(Bumpy("kept"));
    root->Add(std::move(apart));
    root->Add(Wavy());
    root->Add(std::make_unique<CCircle>(CVertex(5, 5, 0), 2.0));
    std::vector<SCadMessage> log;
    const std::string text = Text(*root, 0, &log);
    // One message for each kind of geometry, surfaces before curves, each saying 1 of 2 left out.
    // They are warnings, as the rest of the file is valid.
    ASSERT_EQ(log.size(), 2u);
    for (const SCadMessage& m : log) {
        EXPECT_EQ(m.code, CADMSG_DROPPED);
        EXPECT_FALSE(m.IsError());
        EXPECT_EQ(m.count, 1);
        EXPECT_EQ(m.total, 2);
    }
    // The file field of these messages holds the kind of geometry and not a path.
    EXPECT_EQ(log[0].file, CString("surfaces"));
    EXPECT_EQ(log[1].file, CString("curves"));
    const std::unique_ptr<CGroupArray> back = Reread(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Count(GEO_BEZSURF), 1);
    EXPECT_EQ(back->Count(GEO_CSEG), 1);

    // Through the driver the file is written and the log handed on.
    CCadScratch scratch;
    CCadMessageLog driverLog;
    // The same model goes through the public export call. Left-out geometry must neither stop the
    // file from being written nor turn into an error on the way.
    ExportCadFile(root.get(), CString(scratch.Path("left.edx")), FILETYPE_EDX, S3DExportSettingsTolmir(), driverLog);
    EXPECT_EQ(driverLog.Size(), 2u);
    EXPECT_FALSE(driverLog.HasError());
    EXPECT_TRUE(std::filesystem::exists(scratch.Path("left.edx")));
}

// The full way through a file on disk, with the format given for the export and found from the
// extension for the import.
TEST(EdxWrite, DriverExportsAndImportsEdx)
{
    CCadScratch scratch;
    auto root = Group("g");
    root->Add(Bumpy("S"));
    S3DExportSettingsTolmir settings;
    // Twelve digits keep the rounding of the written coordinates well below the tolerance of 1e-9
    // used at the end.
    settings.precision = 12;
    CCadMessageLog log;
    const std::string path = scratch.Path("out.edx");
    ExportCadFile(root.get(), CString(path), FILETYPE_EDX, settings, log);
    EXPECT_EQ(log.Size(), 0u);
    std::unique_ptr<CGeo> back;
    ASSERT_TRUE(ImportCadFile(CString(path), FILETYPE_UNKNOWN, back, log));
    ASSERT_EQ(back->Count(GEO_BEZSURF), 1);
    ExpectSameSurface(static_cast<const CSurface&>(*back->GetNthOfType(GEO_BEZSURF, 0)), *Bumpy("S"), 1e-9);
}

} // namespace
