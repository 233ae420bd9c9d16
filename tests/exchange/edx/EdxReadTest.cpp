// EDX reading from hand-built texts: every record kind, the tolerances of the scanner, and the
// faults a damaged file must end in (codes 12, 16, 26, 8) without a crash or a wrong object.

#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/edx/EdxFile.h"
#include "foundation/Progress.h"
#include "foundation/StringHelpers.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/surfaces/BezSurf.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>
#include <string>

namespace {

// What one read leaves behind: the tree and a copy of the messages. The job that owned the log is
// gone by the time a test looks at either, so both are held here by value. After a stop request
// root is null, while a damaged text still gives a root with whatever was read.
struct SEdxRead {
    std::unique_ptr<CGroupArray> root;
    std::vector<SCadMessage> log;
    // Searches the whole log, so a test does not depend on the order of the messages or on how
    // many there are.
    bool Has(std::int32_t code) const
    {
        return std::any_of(log.begin(), log.end(), [code](const SCadMessage& m) { return m.code == code; });
    }
};

// Reads the text straight from memory with a job of its own, so messages of one call cannot mix
// with those of another.
SEdxRead ReadEdx(const std::string& text, std::stop_token stop = {})
{
    // The path serves as a label here, since the bytes come from the text argument; the file root
    // takes its name "m.edx" from it.
    CCadJob job(CString("C:\\parts\\m.edx"), std::move(stop));
    SEdxRead r;
    r.root = ReadEdxBytes(job, text);
    // The entries are copied after the read and before the job is destroyed at the end of the
    // function.
    r.log = job.Log().Entries();
    return r;
}

// The name before the suffix the reader adds to every leaf ("_<counter>").
std::string Stem(const CGeo& geo)
{
    const std::string name = geo.GetName().ToUtf8();
    // The last underscore is the one that counts, so a name with underscores of its own keeps
    // them: "a_b_7" gives "a_b".
    const std::size_t bar = name.rfind('_');
    return bar == std::string::npos ? name : name.substr(0, bar);
}

// Compares coordinate by coordinate, so a failure shows which axis is off.
void ExpectEdxNear(const CVertex& a, const CVertex& b, double tolerance = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The smallest valid curve record: two points and the degree list {1}, which satisfies the rule
// points = degree sum + 1. Coordinates left out of a point are read as zero, so .(10) is (10, 0,
// 0).
const std::string kLine = "{0:UT1024,{0:.(0),.(10)},{1}}";
// One bilinear patch 10 x 10 trimmed to its domain.
std::string Square(const std::string& tail = ",8:{1:4:2}", const std::string& name = "S1")
{
    // The blocks follow in a fixed order: tag, point grid by rows, u degrees, v degrees, trim
    // loop, name, then the tail. The loop repeats its first point to close itself. The default
    // tail sets colour index 2; other tails let a test vary just what comes after the name.
    return "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,10),.(10,10)}},{1},{1},"
           "{{0:UT1034,.(0,0),.(1,0),.(1,1),.(0,1),.(0,0)},6:},{\"" +
           name + "\",3:}" + tail + "}";
}

TEST(EdxRead, GroupWithOneLineGivesAYellowCurveUnderTheFileRoot)
{
    const SEdxRead r = ReadEdx("{0:\"A\",\n" + kLine + "}\n");
    ASSERT_TRUE(r.root);
    EXPECT_TRUE(r.log.empty());
    // The root stands for the file and is named after it; group "A" from the text is its one
    // member.
    EXPECT_EQ(r.root->GetName().ToUtf8(), "m.edx");
    ASSERT_EQ(r.root->GetSize(), 1);
    const auto* a = dynamic_cast<const CGroupArray*>(r.root->GetAt(0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetName().ToUtf8(), "A");
    ASSERT_EQ(a->GetSize(), 1);
    const auto* curve = dynamic_cast<const CCseg*>(a->GetAt(0));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->GetSegmentCount(), 1);
    ExpectEdxNear(curve->GetStartPoint(), CVertex(0, 0, 0));
    ExpectEdxNear(curve->GetEndPoint(), CVertex(10, 0, 0));
    // Red is in the low byte and green in the next, so the value is yellow. The record holds no
    // colour, which makes this the colour the reader gives to a curve.
    EXPECT_EQ(curve->GetColor(), 255u | 255u << 8);
}

// The entry 19 in the degree list marks an arc that takes four points, and the entry 1 after it
// adds one more, which makes the five points of the record. The edge has no start point of its
// own: it begins at the arc's end (0, 10) and leads to (0, 20).
TEST(EdxRead, ArcEntriesBuildArcsAndEdges)
{
    // start, centre, (z = -radius), end; then an edge from the arc's end.
    const SEdxRead r = ReadEdx("{0:\"A\",{0:UT1024,{0:.(10),.(),.(0,0,-10),.(0,10),.(0,20)},{19,1}}}");
    ASSERT_TRUE(r.root);
    EXPECT_TRUE(r.log.empty());
    const auto* a = dynamic_cast<const CGroupArray*>(r.root->GetAt(0));
    ASSERT_TRUE(a && a->GetSize() == 1);
    const CGeo* curve = a->GetAt(0);
    // The type check comes before the static_cast further down, which is valid just for a Cseg.
    ASSERT_TRUE(curve->IsCseg());
    ExpectEdxNear(curve->GetStartPoint(), CVertex(10, 0, 0), 1e-9);
    ExpectEdxNear(curve->GetEndPoint(), CVertex(0, 20, 0), 1e-9);
    // The arc's middle lies on the circle of radius 10.
    const auto& cseg = static_cast<const CCseg&>(*curve);
    const CVertex mid = cseg.GetSegmentPoints(0).Cells().front();
    EXPECT_NEAR(std::hypot(mid.x, mid.y), 10.0, 1e-9);
}

// A curve record of `segments` linear segments: the points and the degrees agree.
std::string ManySegments(int segments)
{
    // The first point is written before the loop, so the loop starts at 1. ManySegments(2) gives
    // {0:UT1024,{0:.(0),.(1),.(2)},{1,1}}: three points for a degree sum of 2.
    std::string record = "{0:UT1024,{0:.(0)";
    for (int i = 1; i <= segments; ++i)
        record += ",.(" + std::to_string(i) + ")";
    record += "},{1";
    for (int i = 1; i < segments; ++i)
        record += ",1";
    return record + "}}";
}

// Two kinds of failure are told apart: a record whose points do not fit its degrees ends the group
// without a message, while one with a degree, arc or size that cannot be built is also logged as
// dropped.
TEST(EdxRead, CurveRecordsThatCannotBeBuilt)
{
    struct SCase {
        const char* why;
        std::string record;
        bool dropped; // counted as code 26 rather than silently ending the group
    };
    // Degree 256 comes with a single point on purpose: cut down to a byte it would become 0, and
    // one point fits a degree sum of 0, so the count rule alone would let it pass. Degree 16 with
    // two points breaks the count rule as well, yet is expected to be logged. In {19,2} the arc
    // uses up all four points and leaves none for the quadratic entry.
    const SCase cases[] = {
        {"point count is not the degree sum + 1", "{0:UT1024,{0:.(0),.(1),.(2)},{1}}", false},
        {"no point", "{0:UT1024,{0:},{1}}", false},
        {"degree 0 would reach the Bezier constructor", "{0:UT1024,{0:.(0)},{0}}", true},
        {"degree 16 is above the kernel's limit", "{0:UT1024,{0:.(0),.(1)},{16}}", true},
        {"degree 256 is not a byte's 0", "{0:UT1024,{0:.(0)},{256}}", true},
        {"negative degree", "{0:UT1024,{0:.(0),.(1)},{-1}}", true},
        {"an arc needs four points", "{0:UT1024,{0:.(10),.(),.(0,0,-10)},{19}}", true},
        {"an entry after the arc runs past the points", "{0:UT1024,{0:.(10),.(),.(0,0,-10),.(0,10)},{19,2}}", true},
        {"more segments than a Bezier curve holds", ManySegments(32769), true},
    };
    // SCOPED_TRACE adds the case's description to each failure reported within the loop body,
    // which is how a failing row is found.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The bad record ends its group; the next record is read by the group above.
        const SEdxRead r = ReadEdx("{0:\"A\"," + c.record + kLine + "}");
        ASSERT_TRUE(r.root);
        const auto* a = dynamic_cast<const CGroupArray*>(r.root->GetAt(0));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetSize(), 0);
        // The two members are the empty group "A" and the line that followed the bad record. Had
        // the line stayed in "A", the root would have one member.
        EXPECT_EQ(r.root->GetSize(), 2);
        EXPECT_EQ(r.Has(CADMSG_DROPPED), c.dropped);
        EXPECT_FALSE(r.Has(CADMSG_SYNTAX_EDX));
    }
}

TEST(EdxRead, SurfaceWithColourNameAndLoop)
{
    const SEdxRead r = ReadEdx(Square());
    ASSERT_TRUE(r.root);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.root->GetSize(), 1);
    const auto* s = dynamic_cast<const CBezSurf*>(r.root->GetAt(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(Stem(*s), "S1");
    EXPECT_EQ(s->GetColor(), EdxPaletteColour(2));
    // The literal value pins palette entry 2 to pure red. The comparison above uses the palette
    // function itself and would not notice a changed table.
    EXPECT_EQ(s->GetColor(), 255u);
    // With a single patch the domain ends at 1 in both directions, so (1, 1) is the corner
    // opposite the origin.
    ExpectEdxNear(s->Evaluate(1, 1), CVertex(10, 10, 0));
    EXPECT_EQ(s->GetTrimLoopCount(), 1);
}

TEST(EdxRead, ColourFieldsAreCounted)
{
    struct SCase {
        const char* why;
        const char* tail;
        std::uint32_t colour;
    };
    // In {1:4:2} the colour index is the value of sub-field 4. The last row has no "8:" marker:
    // three filler entries bring the scanner to field 8 by their commas.
    const SCase cases[] = {
        {"no colour block keeps the default", "", GEO_COLOR_DEFAULT},
        {"index 0 keeps the default", ",8:{1:4:0}", GEO_COLOR_DEFAULT},
        {"index above 15 counts as 15", ",8:{1:4:20}", EdxPaletteColour(15)},
        {"field 5 is not the colour field", ",5:{1:4:9}", GEO_COLOR_DEFAULT},
        {"sub-field 4 found after other sub-fields", ",8:{1:2:7,4:3}", EdxPaletteColour(3)},
        {"field 8 reached by counting commas", ",x,x,x,{1:4:6}", EdxPaletteColour(6)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const SEdxRead r = ReadEdx(Square(c.tail));
        ASSERT_TRUE(r.root);
        ASSERT_EQ(r.root->GetSize(), 1);
        EXPECT_EQ(r.root->GetAt(0)->GetColor(), c.colour);
    }
}

// A degree list of n ones.
std::string Ones(int n)
{
    // Ones(3) gives "{1,1,1}", which asks for three linear patches in that direction.
    std::string s = "{1";
    for (int i = 1; i < n; ++i)
        s += ",1";
    return s + "}";
}

// Three outcomes are kept apart: a readable record whose sizes do not fit is invalid geometry, a
// degree outside the limits counts as dropped, and broken text is a syntax error. In none of them
// may a surface reach the root.
TEST(EdxRead, SurfaceRecordsTheKernelRefusesOrThatAreMalformed)
{
    struct SCase {
        const char* why;
        std::string record;
        std::int32_t code;
    };
    // A valid ending shared by most rows: trim loop, name and the record's closing brace. With it
    // in place, the fault of a row lies in what stands before it.
    const std::string loop = ",{{0:UT1034,.(0,0),.(1,0),.(1,1),.(0,1),.(0,0)},6:},{\"S\",3:}}";
    // Degree 1 needs two rows and degree 2 needs three columns, so the first two grids are one
    // short. Two lists of 200 ones ask for 200 x 200 = 40000 patches, above the limit of 32768.
    const SCase cases[] = {
        {"fewer rows than the v degrees need", "{0:UT1042,{0:{0:.(0),.(10)}},{1},{1}" + loop, CADMSG_INVALID_GEOMETRY},
        {"fewer columns than the u degrees need", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{2},{1}" + loop,
         CADMSG_INVALID_GEOMETRY},
        {"an empty degree list", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{},{1}" + loop,
         CADMSG_INVALID_GEOMETRY},
        {"more than 32768 patches", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}}," + Ones(200) + "," + Ones(200) + loop,
         CADMSG_INVALID_GEOMETRY},
        {"u degree 0", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{0},{1}" + loop, CADMSG_DROPPED},
        {"v degree 16", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{1},{16}" + loop, CADMSG_DROPPED},
        {"no grid", "{0:UT1042,{1},{1}" + loop, CADMSG_SYNTAX_EDX},
        {"a row without points", "{0:UT1042,{0:{0:}},{1},{1}" + loop, CADMSG_SYNTAX_EDX},
        {"no trim block", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{1},{1},{\"S\",3:}}", CADMSG_SYNTAX_EDX},
        {"a loop of one point", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{1},{1},{{0:UT1034,.(0,0)},6:},{\"S\",3:}}",
         CADMSG_SYNTAX_EDX},
        {"a loop point of three numbers",
         "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{1},{1},{{0:UT1034,.(0,0,0),.(1,0)},6:},{\"S\",3:}}",
         CADMSG_SYNTAX_EDX},
        {"a '}' inside the surface name", "{0:UT1042,{0:{0:.(0),.(10)},{0:.(0,1),.(1,1)}},{1},{1},"
                                          "{{0:UT1034,.(0,0),.(1,0),.(1,1)},6:},{\"S}\",3:}}",
         CADMSG_SYNTAX_EDX},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const SEdxRead r = ReadEdx("\n\n" + c.record);
        ASSERT_TRUE(r.root);
        EXPECT_EQ(r.root->GetSize(), 0);
        EXPECT_TRUE(r.Has(c.code));
        if (c.code == CADMSG_INVALID_GEOMETRY) {
            // Reported at the record's line; a warning, so an import would keep the rest.
            EXPECT_EQ(r.log.front().line, 3);
            EXPECT_FALSE(r.log.front().IsError());
        }
    }
}

TEST(EdxRead, LargerGridThanNeededAndHolesAreAccepted)
{
    // Degrees 1 and 1 need a 2 x 2 net, so the third column and the third row are surplus, and
    // rows of three, two and one points are accepted. The bare 0 between the points separates the
    // outer loop from the hole.
    const SEdxRead r = ReadEdx("{0:UT1042,{0:{0:.(0),.(10),.(20)},{0:.(0,10),.(10,10)},{0:.(0,20)}},{1},{1},"
                         "{{0:UT1034,.(0,0),.(1,0),.(1,1),.(0,1),.(0,0),0,"
                         ".(.2,.2),.(.2,.4),.(.4,.4),.(.4,.2),.(.2,.2)},6:},{\"S\",3:}}");
    ASSERT_TRUE(r.root);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.root->GetSize(), 1);
    const auto* s = dynamic_cast<const CBezSurf*>(r.root->GetAt(0));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetPatchCount(), 1);
    EXPECT_EQ(s->GetTrimLoopCount(), 2);
    // The far corner is (10, 10) and not a point with a 20 in it, so the surplus points are left
    // out of the net.
    ExpectEdxNear(s->Evaluate(1, 1), CVertex(10, 10, 0));
}

TEST(EdxRead, NumbersPointsAndTags)
{
    struct SCase {
        const char* why;
        const char* points;
        CVertex end;
    };
    // For "1.5D+02" the number ends at the D and the rest up to the next separator is passed over,
    // which leaves 1.5 and not 150.
    const SCase cases[] = {
        {"an exponent with E", ".(),.(1.5E+02)", CVertex(150, 0, 0)},
        {"an exponent with D ends the number", ".(),.(1.5D+02)", CVertex(1.5, 0, 0)},
        {"an apostrophe starts a point", ".(),'(1,2,3)", CVertex(1, 2, 3)},
        {"a line break inside a point", ".(),.(1,\n2,\r\n3)", CVertex(1, 2, 3)},
        {"a sign and a leading point", ".(),.(+.5,-2.)", CVertex(0.5, -2, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row supplies exactly two points to go with degree 1. The first is the origin, so
        // checking the end point is enough.
        const SEdxRead r = ReadEdx(std::string("{0:UT1024,{0:") + c.points + "},{1}}");
        ASSERT_TRUE(r.root);
        ASSERT_EQ(r.root->GetSize(), 1);
        ExpectEdxNear(r.root->GetAt(0)->GetEndPoint(), c.end);
    }
    // A tag in lower case is not dispatched from a group and ends it.
    const SEdxRead lower = ReadEdx("{0:\"A\",{0:ut1024,{0:.(),.(1)},{1}}}");
    ASSERT_TRUE(lower.root);
    ASSERT_EQ(lower.root->GetSize(), 1);
    // The group itself is kept; what is lost is its content from the unknown record on.
    EXPECT_EQ(static_cast<const CGroupArray*>(lower.root->GetAt(0))->GetSize(), 0);
    // A tag of many digits names no record (and overflows nothing).
    const SEdxRead longTag = ReadEdx("{0:\"A\",{0:UT" + std::string(40, '2') + "1,{0:.(),.(1)},{1}}}");
    ASSERT_TRUE(longTag.root);
    ASSERT_EQ(longTag.root->GetSize(), 1);
    EXPECT_EQ(static_cast<const CGroupArray*>(longTag.root->GetAt(0))->GetSize(), 0);
    // A number of more than 100 characters fails the point list.
    const SEdxRead longNumber = ReadEdx("{0:UT1024,{0:.(),.(" + std::string(101, '1') + ")},{1}}");
    ASSERT_TRUE(longNumber.root);
    // Here no group surrounds the record, so the failed curve leaves the root empty.
    EXPECT_EQ(longNumber.root->GetSize(), 0);
}

TEST(EdxRead, NamesSplitOverLinesAndInEitherEncoding)
{
    struct SCase {
        const char* why;
        std::string quoted;
        std::string name;
    };
    // The literals are split after \xDF and \x9F because a hex escape takes in every hex digit
    // that follows, and the letter "e" is one. Bytes that are not valid UTF-8 are read as
    // Windows-1252, where 0x80 is the Euro sign, three bytes in UTF-8.
    const SCase cases[] = {
        {"two quoted parts are joined", "\"Wal\"\n\"ze\"", "Walze"},
        {"Windows-1252 bytes", "\"Gr\xF6\xDF" "e \x80\"", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC"},
        {"valid UTF-8 stays UTF-8", "\"Gr\xC3\xB6\xC3\x9F" "e\"", "Gr\xC3\xB6\xC3\x9F" "e"},
        {"braces inside the quotes are text", "\"a{b\"", "a{b"},
        {"256 bytes are the most", "\"" + std::string(256, 'n') + "\"", std::string(256, 'n')},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const SEdxRead r = ReadEdx("{0:" + c.quoted + "," + kLine + "}");
        ASSERT_TRUE(r.root);
        ASSERT_EQ(r.root->GetSize(), 1);
        EXPECT_EQ(r.root->GetAt(0)->GetName().ToUtf8(), c.name);
        // The line after the name must still arrive in the group, which shows that the scanner
        // found the true end of the name.
        EXPECT_EQ(static_cast<const CGroupArray*>(r.root->GetAt(0))->GetSize(), 1);
    }
    // A longer group name or one broken by a line feed reads nothing.
    for (const std::string& bad : {"\"" + std::string(257, 'n') + "\"", std::string("\"a\nb\"")}) {
        const SEdxRead r = ReadEdx("{0:" + bad + "," + kLine + "}");
        ASSERT_TRUE(r.root);
        // The failure takes the whole group along: neither it nor the line inside it appears under
        // the root.
        EXPECT_EQ(r.root->GetSize(), 0);
    }
}

TEST(EdxRead, NestingStopsAtTheDepthLimit)
{
    // nested(2) gives {0:"g",{0:"g",<line>}}, so the line sits in the innermost group.
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "{0:\"g\",";
        text += kLine;
        text += std::string(static_cast<std::size_t>(levels), '}');
        return text;
    };
    // Goes down as long as a group's sole member is another group. It returns the number of groups
    // passed and the member count of the last one; it uses a loop, so the check needs no deep
    // recursion of its own.
    auto depth = [](const CGroupArray& root) {
        int d = 0;
        const CGroupArray* g = &root;
        while (g->GetSize() == 1 && g->GetAt(0)->IsGroupArray()) {
            g = static_cast<const CGroupArray*>(g->GetAt(0));
            ++d;
        }
        return std::make_pair(d, g->GetSize());
    };
    const SEdxRead deep = ReadEdx(nested(edx::kMaxDepth));
    ASSERT_TRUE(deep.root);
    EXPECT_TRUE(deep.log.empty());
    // The 1 is the line, which shows that the limit itself still counts as allowed depth.
    EXPECT_EQ(depth(*deep.root), std::make_pair(edx::kMaxDepth, 1));

    // So many open groups would exhaust the call stack if each level recursed without a bound. The
    // groups down to the limit are kept and the excess is a syntax error.
    const SEdxRead tooDeep = ReadEdx(nested(100000));
    ASSERT_TRUE(tooDeep.root);
    EXPECT_TRUE(tooDeep.Has(CADMSG_SYNTAX_EDX));
    EXPECT_EQ(depth(*tooDeep.root).first, edx::kMaxDepth);
}

TEST(EdxRead, UnnamedGroupsAndEndOfText)
{
    // Two braces open and one closes. The outer unnamed group holds the inner group and the second
    // line, and the end of the text closes it without a failure.
    const SEdxRead r = ReadEdx("{{" + kLine + "}" + kLine);
    ASSERT_TRUE(r.root);
    ASSERT_EQ(r.root->GetSize(), 1);
    EXPECT_EQ(static_cast<const CGroupArray*>(r.root->GetAt(0))->GetSize(), 2);
    // A zero byte ends the text as the end of the buffer does.
    const SEdxRead zero = ReadEdx(kLine + std::string(1, '\0') + kLine);
    ASSERT_TRUE(zero.root);
    // Just the line before the zero byte is read. The byte is added through the string constructor
    // because a literal "\0" appended as a C string would add nothing.
    EXPECT_EQ(zero.root->GetSize(), 1);
    const SEdxRead empty = ReadEdx("");
    ASSERT_TRUE(empty.root);
    EXPECT_EQ(empty.root->GetSize(), 0);
}

TEST(EdxRead, StopRequestGivesCode8AndNoResult)
{
    std::stop_source stop;
    // The stop is requested before the read starts, so the result does not depend on timing.
    stop.request_stop();
    const SEdxRead r = ReadEdx("{0:\"A\"," + kLine + "}", stop.get_token());
    EXPECT_FALSE(r.root);
    EXPECT_TRUE(r.Has(CADMSG_ABORTED));
}

TEST(EdxRead, SurfaceCountOfTheProgressTextStartsAgainWithEachRead)
{
    std::vector<std::string> texts;
    SetProgressCallbacks([](ProgressMsg, std::int32_t) { return 1; },
                         [&texts](ProgressMsg msg, const CString& text) {
                             if (msg == PROGRESS_LABEL2)
                                 texts.push_back(text.ToUtf8());
                             return 1;
                         });
    const std::string file = Square() + Square() + Square();
    ASSERT_TRUE(ReadEdx(file).root);
    // The texts of the first read are kept as the reference. A surface counter carried over
    // between reads would give 4, 5 and 6 in the second one and break the comparison.
    const std::vector<std::string> first = texts;
    texts.clear();
    ASSERT_TRUE(ReadEdx(file).root);
    // The callback refers to the local vector, so it has to be removed before the test ends.
    SetProgressCallbacks({}, {});
    EXPECT_EQ(texts, first);
    // An ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "Read surface: 3");
}

TEST(EdxRead, DriverReadsEdxFromItsExtension)
{
    CCadScratch scratch;
    const std::string path = scratch.Write("part.EDX", Square());
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    // The file type is left unknown and the extension is in upper case, so the driver has to work
    // out the format from the name without regard to case.
    ASSERT_TRUE(ImportCadFile(CString(path), FILETYPE_UNKNOWN, geometry, log));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->Count(GEO_BEZSURF), 1);
    EXPECT_EQ(log.Size(), 0u);
    // Missing file: code 2, no result.
    EXPECT_FALSE(ImportCadFile(CString(scratch.Path("none.edx")), FILETYPE_EDX, geometry, log));
    // The log is shared with the import above, which left it empty, so the single entry belongs to
    // the missing file.
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries().front().code, CADMSG_CANNOT_OPEN);
}

} // namespace
