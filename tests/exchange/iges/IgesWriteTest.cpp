// The IGES writer: records and sections against bytes built by hand, and every entity writer
// read back through our own reader.

#include "exchange/iges/IgesWriter.h"

#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/iges/IGSFile.h"
#include "foundation/StringHelpers.h"
#include "foundation/VersionInfo.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GeoVertex.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/LegacyGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Surface.h"
#include "testsupport/MeshSolids.h"
#include "testsupport/geometry/BilinearNurbs.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 2026-12-15 01:02:03 UTC.
constexpr std::int64_t kFixedTime = 1797296523;

// Local time is UTC while a test holds one of these.
class CUtc {
public:
    // Remembers the old TZ before replacing it. The value is copied into a string because the
    // pointer from getenv may become invalid with the next setenv. The environment belongs to the
    // whole process, so objects of this class must be nested, not interleaved.
    CUtc()
    {
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (tz)
            m_old = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take over the changed variable; localtime_r, for one, need not look
        // at TZ again by itself.
        tzset();
    }
    // Puts TZ back as it was, removing it when it was not set before, and tells the C library
    // again.
    ~CUtc()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from m_old because a TZ set to an empty string is not the same as no TZ at all.
    bool m_had = false;
    std::string m_old;
};

// A record built field by field: data padded to 72 (P: 64, a blank, the DE pointer), letter, number.
std::string Rec(const std::string& data, char letter, int seq, int dePointer = 0)
{
    std::string r = data;
    char tail[32];
    if (letter == 'P') {
        // 64 data columns, a blank and seven digits fill exactly 72 columns, so the resize further
        // down leaves a P record as it is.
        r.resize(64, ' ');
        std::snprintf(tail, sizeof tail, " %7d", dePointer);
        r += tail;
    }
    r.resize(72, ' ');
    // The letter and a number seven wide complete the 80 columns, followed by CR LF: 82 bytes per
    // record.
    std::snprintf(tail, sizeof tail, "%c%7d\r\n", letter, seq);
    return r + tail;
}

// Picks the records of one section by the letter in column 73. getline takes away the LF but
// leaves the CR, so adding the LF again gives the same bytes as Rec and both can be compared
// directly.
std::vector<std::string> Records(const std::string& bytes, char letter)
{
    std::vector<std::string> out;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line))
        if (line.size() >= 73 && line[72] == letter)
            out.push_back(line + "\n");
    return out;
}

// The result of one export in memory: the file's bytes and the codes of the messages logged on the
// way, in log order.
struct SWritten {
    std::string bytes;
    std::vector<std::int32_t> codes;
};

// Writes one geometry through all sections without touching the disk. The name only serves the
// header fields. A geometry that yields no entity still has to return 1 here, as with an empty
// group.
SWritten WriteMemory(const CGeo& geo, const SIgesWriteOptions& options = {}, const char* name = "part.igs")
{
    CCadJob job{CString(name)};
    CIgesWriter w(job, options);
    // Must come before the start and global sections, since both contain the date.
    w.SetTime(kFixedTime);
    EXPECT_TRUE(w.WriteStartSection() && w.WriteGlobalSection());
    w.BeginParameterSection();
    EXPECT_EQ(w.WriteGeometry(&geo), 1);
    EXPECT_EQ(w.WriteTerminateSection(), 1);
    SWritten out{w.FileBytes(), {}};
    for (const SCadMessage& m : job.Log().Entries())
        out.codes.push_back(m.code);
    return out;
}

// Job and reader sit behind pointers, so the job keeps its address when the struct is returned.
// Members are destroyed from the last to the first: the group, then the reader, then the job it
// was built on.
struct SIgesInMemory {
    std::unique_ptr<CCadJob> job;
    std::unique_ptr<CIGSFile> file;
    std::unique_ptr<CGroupArray> group;
    bool HasError() const { return job->Log().HasError(); }
    // -1 tells a failed read from a group that was read but is empty, which gives 0.
    std::int32_t Size() const { return group ? group->GetSize() : -1; }
    // An index past the end or a missing group gives nullptr; the index must not be negative.
    const CGeo* At(std::int32_t i) const { return group && i < group->GetSize() ? group->GetAt(i) : nullptr; }
};

// The directory is read only if the global section was accepted, and the entities only after both.
// On failure the group stays null and the job's log holds the messages.
SIgesInMemory ReadMemory(const std::string& bytes)
{
    SIgesInMemory r;
    r.job = std::make_unique<CCadJob>(CString("mem.igs"));
    r.file = std::make_unique<CIGSFile>(*r.job);
    r.file->SetBytes(bytes);
    if (r.file->ReadGlobalSection() && r.file->ReadDirectorySection())
        r.group = r.file->ReadEntitiesAndBuild();
    return r;
}

// Takes ownership of a freshly created object, so that it can be handed to containers that expect
// a unique_ptr.
std::unique_ptr<CGeo> Own(CGeo* geo)
{
    return std::unique_ptr<CGeo>(geo);
}

double WrittenDist(const CVertex& a, const CVertex& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Longest side of the bounding box, but at least 1, used to scale tolerances. Without the lower
// limit the tolerance would shrink towards 0 for tiny geometry.
double Extent(const CGeo& geo)
{
    const SBox3D b = geo.GetBoundingBox();
    return std::max({b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin, 1.0});
}

// Every record is 80 bytes and CR LF.
void ExpectRecordLayout(const std::string& bytes)
{
    std::size_t start = 0;
    int n = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // Has to be an ASSERT: it leaves the function. If the loop went on with npos, end + 2
        // would wrap round to 1 and the walk would start again without end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(end - start, 80u) << "record " << n;
        start = end + 2;
        ++n;
    }
}

// The types of the directory entries, in file order.
std::vector<int> Types(const std::string& bytes)
{
    std::vector<int> types;
    const std::vector<std::string> d = Records(bytes, 'D');
    // The type stands in the first eight columns of both D records of an entry; taking every
    // second record counts each entry once.
    for (std::size_t i = 0; i < d.size(); i += 2)
        types.push_back(std::atoi(d[i].substr(0, 8).c_str()));
    return types;
}

// The P data of one entity (DE pointer), joined.
std::string ParameterData(const std::string& bytes, int de)
{
    std::string out;
    for (const std::string& p : Records(bytes, 'P'))
        if (std::atoi(p.substr(65, 7).c_str()) == de) {
            std::string data = p.substr(0, 64);
            // Strips the padding only; blanks inside the data stay, so names with blanks can be
            // compared.
            while (!data.empty() && data.back() == ' ')
                data.pop_back();
            out += data;
        }
    return out;
}

// Two segments of the given degree, despite the name: Cubic(4) is a quartic. The segments share
// their middle point, so degree 3 takes 7 points and degree 4 takes 9.
std::unique_ptr<CCseg> Cubic(int degree)
{
    CVertexArray points;
    for (int i = 0; i <= 2 * degree; ++i)
        points.Add(CVertex(i * 1.5, std::sin(i * 0.7) * 3.0, std::cos(i * 0.4) * 2.0));
    COrder order(std::vector<std::uint8_t>{static_cast<std::uint8_t>(degree), static_cast<std::uint8_t>(degree)});
    CKnotenvektor knots;
    // Spans of unequal length, 0.75 and 1.25, so that a mix-up of local and global parameter shows
    // in the comparison.
    knots.SetKnots(0, {0.0, 0.75, 2.0});
    return std::make_unique<CCseg>(points, order, knots);
}

// A wavy surface with the same number of patches and the same degree both ways. Neighbouring
// patches share a row of points: Surface(3, 2) has 7 by 7 points, Surface(5, 1) has 6 by 6.
CBezSurf Surface(int degree, int patches)
{
    const std::uint32_t side = static_cast<std::uint32_t>(patches * degree + 1);
    CPointGrid net(side, side);
    for (std::uint32_t r = 0; r < side; ++r)
        for (std::uint32_t c = 0; c < side; ++c)
            net(c, r) = CVertex(c * 2.0, r * 1.5, std::sin(c * 0.5) * std::cos(r * 0.3) * 3.0);
    const std::vector<std::uint8_t> degrees(static_cast<std::size_t>(patches), static_cast<std::uint8_t>(degree));
    return CBezSurf(net, degrees, degrees, nullptr);
}

// Largest distance between the curves at equal parameters (both keep the parameter range).
double CurveGap(const CGeo& a, const CGeo& b, double t0, double t1)
{
    // Samples 41 points, both ends included. The range must be valid for both curves.
    double gap = 0.0;
    for (int i = 0; i <= 40; ++i) {
        const double t = t0 + (t1 - t0) * i / 40.0;
        gap = std::max(gap, WrittenDist(a.GetPoint(t), b.GetPoint(t)));
    }
    return gap;
}

// Compares 13 by 13 points at equal parameters over the range of the first surface. A second
// surface with the same shape but another parameter range would therefore fail.
double SurfaceGap(const CSurface& a, const CSurface& b)
{
    double gap = 0.0;
    const double u0 = a.GetKnotsU().SpanKnot(0), u1 = a.GetKnotsU().SpanKnot(a.GetKnotsU().GetSpans());
    const double v0 = a.GetKnotsV().SpanKnot(0), v1 = a.GetKnotsV().SpanKnot(a.GetKnotsV().GetSpans());
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 12; ++j) {
            const double u = u0 + (u1 - u0) * i / 12.0, v = v0 + (v1 - v0) * j / 12.0;
            gap = std::max(gap, WrittenDist(a.EvaluateUV(u, v), b.EvaluateUV(u, v)));
        }
    return gap;
}

} // namespace

// ---- records and sections

TEST(IgesWrite, SingleEdgeGoldenRecords)
{
    CGroupArray root;
    // The group has a single member, so the line is written alone, without the 308 and 408 that
    // two members bring.
    root.Add(Own(new CEdge({0, 0, 0}, {10, 0, 0})));
    const SWritten w = WriteMemory(root);
    EXPECT_TRUE(w.codes.empty());
    ExpectRecordLayout(w.bytes);
    const std::vector<std::string> d = Records(w.bytes, 'D');
    const std::vector<std::string> p = Records(w.bytes, 'P');
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0] + "", Rec("110,0.,0.,0.,10.,0.,0.;", 'P', 1, 1));
    // Type, first P record, structure, line font 1, level, view, matrix, label display and status,
    // each eight columns wide.
    EXPECT_EQ(d[0], Rec("     110       1       0       1       0       0       0       0       0", 'D', 1));
    // Type, line weight, colour 1, one P record, form 0, then 24 blank columns for the two
    // reserved fields and the label, and the subscript 1.
    EXPECT_EQ(d[1], Rec("     110       0       1       1       0" + std::string(24, ' ') + "       1", 'D', 2));
}

TEST(IgesWrite, TwoLinesGiveSubfigure)
{
    CGroupArray root;
    root.Add(Own(new CEdge({0, 0, 0}, {10, 0, 0})));
    root.Add(Own(new CEdge({0, 0, 0}, {0, 10, 0})));
    const SWritten w = WriteMemory(root);
    EXPECT_EQ(Types(w.bytes), (std::vector<int>{110, 110, 308, 408}));
    EXPECT_EQ(ParameterData(w.bytes, 5), "308,0,3HSUB,2,1,3;");
    // An instance of definition 5 at the origin with scale 1.
    EXPECT_EQ(ParameterData(w.bytes, 7), "408,5,0.,0.,0.,1.;");
    const std::vector<std::string> d = Records(w.bytes, 'D');
    // 308: logical dependency, entity use 2, hierarchy 1; 408: hierarchy 1; the lines logically dependent.
    EXPECT_EQ(d[0].substr(64, 8), "   20000");
    // Entry k starts at record 2k, so the third entity, the 308, is d[4] and the 408 is d[6].
    EXPECT_EQ(d[4].substr(64, 8), "   20201");
    EXPECT_EQ(d[6].substr(64, 8), "       1");
    const SIgesInMemory r = ReadMemory(w.bytes);
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(r.group ? r.group->Count(GEO_EDGE) : 0, 2);
}

TEST(IgesWrite, TerminateRecordAndSectionCounts)
{
    // 20 start records, 3 global records, 7 entities of 3 P records each.
    CCadJob job{CString("t.igs")};
    CIgesWriter w(job);
    w.SetTime(kFixedTime);
    ASSERT_TRUE(w.WriteStartSection());
    // Fills the section by hand instead of through WriteGlobalSection, so that its number of
    // records is known. Each piece passed with true ends up in a record of its own.
    w.BeginSection('G');
    for (int g = 0; g < 3; ++g)
        w.WritePiece("1HA,", true);
    w.BeginParameterSection();
    for (int e = 0; e < 7; ++e) {
        // WriteDirEntry has to follow the parameter pieces, because the directory entry states
        // where they begin and how many records they take.
        w.BeginDirEntry(116);
        w.WritePiece("116,", true);
        w.WritePiece("1.,", true);
        w.WritePiece("2.,3.;", true);
        w.WriteDirEntry();
    }
    ASSERT_EQ(w.RecordCount('G'), 3);
    ASSERT_TRUE(w.WriteTerminateSection());
    const std::vector<std::string> t = Records(w.FileBytes(), 'T');
    ASSERT_EQ(t.size(), 1u);
    // 20 start records, 3 global ones, 7 * 2 = 14 directory and 7 * 3 = 21 parameter records, each
    // number filled with zeros to seven digits.
    EXPECT_EQ(t[0], Rec("S0000020G0000003D0000014P0000021", 'T', 1));
    ExpectRecordLayout(w.FileBytes());
}

TEST(IgesWrite, RealFormats)
{
    struct SCase {
        int digits;
        double tolerance;
        double value;
        const char* text;
        const char* why;
    };
    // digits = 0 gives ten significant digits: -1234.5678901234 is rounded to -1234.567890, and
    // the closing zero is dropped. A value closer to a whole number than the tolerance is written
    // as that number with a point: 2.9999999 is 1e-7 away from 3, within 1e-6.
    const SCase cases[] = {
        {0, 1e-6, 2.9999999, "3.", "within the integer tolerance"},
        {0, 1e-6, -0.5, "-0.5", "a half is not an integer"},
        {0, 1e-6, 0.0, "0.", "zero"},
        {0, 1e-6, 1e-7, "0.", "below the tolerance"},
        {0, 1e-6, 1e20, "1.E+20", "beyond 32 bits: no overflow, point before the exponent"},
        {0, 1e-6, 3e9, "3000000000.", "an integer beyond 32 bits"},
        {0, 1e-6, 0.1, "0.1", "ten digits"},
        {8, 1e-8, 1e-7, "1.E-07", "eight digits"},
        {8, 1e-8, 1234567.891, "1234567.9", "eight digits"},
        {255, 1e-20, 1.5e250, "1.4999999999999999E+250", "at most the 17 digits a double holds"},
        {0, 1e-6, -1234.5678901234, "-1234.56789", "ten digits, negative"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CCadJob job{CString("r.igs")};
        SIgesWriteOptions o;
        o.digits = c.digits;
        o.integerTolerance = c.tolerance;
        CIgesWriter w(job, o);
        EXPECT_EQ(w.FormatReal(c.value), c.text);
        w.BeginParameterSection();
        w.WriteReal(c.value, ';');
        // Looks at the number and its delimiter only; what follows in the bytes is not part of the
        // case.
        EXPECT_EQ(w.FileBytes().substr(0, std::string(c.text).size() + 1), std::string(c.text) + ";");
    }
}

TEST(IgesWrite, StartAndGlobalSectionsAtFixedTime)
{
    // Must exist before the export and until its end, since the dates in both sections are local
    // time.
    const CUtc utc;
    CGroupArray root;
    // The directory part of the path must not appear: both sections show part.igs alone.
    const SWritten w = WriteMemory(root, {}, "/tmp/x/part.igs");
    const std::vector<std::string> s = Records(w.bytes, 'S');
    ASSERT_EQ(s.size(), 20u);
    const std::string stars(72, '*');
    const std::string version = GetProductVersion().ToUtf8();
    const std::string expected[] = {
        stars,
        "VDAIS VERSION      :4.3",
        "-------CONTACT DATA FROM SENDER--------",
        "SENDING COMPANY    :",
        "OFFICAL IN CHARGE  :",
        "-TELEFON           :",
        "-ADRESS            :",
        "CREATING SYSTEM    :BRUNOK Software Version " + version,
        "DATE OF CREATION   :2026/12/15 01:02 AM",
        "SENDING FILENAME   :part.igs",
        "--------INFORMATION ABOUT THE PART------",
        "PROJECT            :BRUNOK",
        "OBJECT TAGS        :SET1 = SURF1, SET2 = SURF2",
        "VARIANT            :-",
        "CONFIDENCE         :-",
        "DATE OF EXPIRATION :-",
        "---INFORMATION ABOUT/FOR THE RECEIVER---",
        "RECEIVEING COMPANY :-",
        "ADRESSE/DEPARTMENT :-",
        stars,
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(s[static_cast<std::size_t>(i)], Rec(expected[i], 'S', i + 1));
    std::string global;
    for (const std::string& g : Records(w.bytes, 'G'))
        global += g.substr(0, 72);
    const std::string native = "Tolmir Version " + version;
    // Eight digits for the date, a point and six for the time make the 15 characters of the
    // Hollerith count.
    const std::string stamp = "15H20261215.010203";
    // The two leading commas leave both delimiter fields empty, which stands for the defaults,
    // comma and semicolon. The count of the version text is computed, so a new version number does
    // not break the test.
    const std::string want = ",,15HBRUNOK Software,8Hpart.igs," + std::to_string(native.size()) + "H" + native +
                             ",43HBRUNOK-Engineering Preprocessor Version 4.5,32,38,6,308,15,15HBRUNOK Software,1.0,2,"
                             "2HMM,32768,10.0," + stamp + ",0.1E-9,1000.0,7HUnknown,7HUnknown,41,0," + stamp + ",1HA;";
    // Pieces are never split: compare without the padding of the records.
    std::string packed;
    for (const std::string& g : Records(w.bytes, 'G')) {
        std::string data = g.substr(0, 72);
        while (!data.empty() && data.back() == ' ')
            data.pop_back();
        packed += data;
    }
    EXPECT_EQ(packed, want);
    const SIgesInMemory r = ReadMemory(w.bytes);
    EXPECT_FALSE(r.HasError());
}

TEST(IgesWrite, LongAndNonAsciiNamesKeepRecordsOf80Bytes)
{
    struct SCase {
        std::string name;
        const char* why;
    };
    const SCase cases[] = {
        {std::string(150, 'n') + ".igs", "longer than a record: the Hollerith runs on"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC" + std::string(60, 'x') + "\xC3\x9F.igs", "non-ASCII: widths in bytes"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CGroupArray root;
        // The group's name becomes the name of the 308. It needs two members, as a subfigure is
        // written for several.
        auto* group = new CGroupArray(CString(c.name));
        group->Add(Own(new CEdge({0, 0, 0}, {1, 0, 0})));
        group->Add(Own(new CEdge({0, 0, 0}, {0, 1, 0})));
        root.Add(Own(group));
        const SWritten w = WriteMemory(root, {}, c.name.c_str());
        ExpectRecordLayout(w.bytes);
        // The start record holds at most 51 bytes of the name, cut before a whole character.
        const std::string s10 = Records(w.bytes, 'S')[9];
        // The label takes the first 20 of the 72 data columns, which leaves 52 for the name.
        const std::string shown = s10.substr(20, 52);
        EXPECT_LE(shown.find_last_not_of(' ') + 1, 51u);
        // What is shown must be an unchanged beginning of the name, compared byte by byte.
        EXPECT_EQ(c.name.compare(0, shown.find_last_not_of(' ') + 1, shown, 0, shown.find_last_not_of(' ') + 1), 0);
        // The Hollerith count is in bytes: the second name has 75, though fewer characters.
        // ParameterData joins the records, so a name that runs over several of them is compared
        // whole.
        EXPECT_EQ(ParameterData(w.bytes, 5), "308,0," + std::to_string(c.name.size()) + "H" + c.name + ",2,1,3;");
        const SIgesInMemory r = ReadMemory(w.bytes);
        EXPECT_FALSE(r.HasError());
        EXPECT_EQ(r.group ? r.group->Count(GEO_EDGE) : 0, 2);
    }
}

// ---- entities read back

TEST(IgesWrite, CurvesReadBack)
{
    std::vector<std::unique_ptr<CGeo>> curves;
    curves.push_back(std::make_unique<CEdge>(CVertex{1, 2, 3}, CVertex{-4, 5.5, 6}));
    curves.push_back(std::make_unique<CCircle>(CVertex{1, 2, 0.5}, 3.0, 0.3, 2.0));
    // A negative radius makes the arc clockwise, here from 2.0 down to 0.3.
    curves.push_back(std::make_unique<CCircle>(CVertex{1, 2, 0.5}, -3.0, 2.0, 0.3));
    curves.push_back(Cubic(3));
    curves.push_back(Cubic(4));
    curves.push_back(std::make_unique<CCnurb>(*Cubic(3)));
    {
        // Two quadratic power-basis segments on [0, 0.75, 2].
        CPointGrid coefficients(6, 1);
        // Three coefficients per segment. The first segment ends at the sum of its three, (3, -1,
        // 1.5), which is the first coefficient of the second, so the curve has no gap.
        const CVertex a[6] = {{0, 0, 1}, {3, 1, 0}, {0, -2, 0.5}, {3, -1, 1.5}, {2, 0, 1}, {-1, 1, 0}};
        for (std::uint32_t i = 0; i < 6; ++i)
            coefficients(i, 0) = a[i];
        CKnotenvektor knots;
        knots.SetKnots(0, {0.0, 0.75, 2.0});
        curves.push_back(std::make_unique<CCpoly>(2, coefficients, 2, knots));
    }
    for (bool nurbs : {false, true})
        for (const auto& curve : curves) {
            SCOPED_TRACE(std::string(nurbs ? "NURBS only, type " : "type ") + std::to_string(curve->GetType()));
            SIgesWriteOptions o;
            o.exportNurbs = nurbs;
            const SWritten w = WriteMemory(*curve, o);
            const std::vector<int> types = Types(w.bytes);
            ASSERT_EQ(types.size(), 1u);
            // Lines and arcs keep their own entity even when only NURBS are asked for. A spline
            // becomes a 112 only if it is not already a NURBS curve and has a degree of 3 at most,
            // since a 112 holds no more than cubics; the rest become a 126. The order matters, as
            // the cast is valid only once lines and arcs are ruled out.
            if (curve->IsEdge())
                EXPECT_EQ(types[0], 110);
            else if (curve->IsCircle())
                EXPECT_EQ(types[0], 100);
            else if (curve->IsCnurb() || nurbs || static_cast<CSpline&>(*curve).GetSegmentDegree(0) > 3)
                EXPECT_EQ(types[0], 126);
            else
                EXPECT_EQ(types[0], 112);
            const SIgesInMemory r = ReadMemory(w.bytes);
            EXPECT_FALSE(r.HasError());
            ASSERT_EQ(r.Size(), 1);
            const CGeo& back = *r.At(0);
            const double tol = 1e-9 * Extent(*curve);
            // A clockwise arc comes back counterclockwise: the same points, the ends exchanged.
            const bool swapped = curve->IsCircle() && curve->GetRadius() < 0.0;
            EXPECT_LT(WrittenDist(back.GetStartPoint(), swapped ? curve->GetEndPoint() : curve->GetStartPoint()), tol);
            EXPECT_LT(WrittenDist(back.GetEndPoint(), swapped ? curve->GetStartPoint() : curve->GetEndPoint()), tol);
            if (curve->IsSpline()) {
                const auto& s = static_cast<const CSpline&>(*curve);
                // The range runs from knot order - 1 to knot count - order. For knots stored
                // without repeated ends the order is 0, and the two max calls then select the
                // first and the last knot: with 0, 0.75, 2 the range is 0 to 2.
                const double t0 = s.GetKnots().GetKnot(std::max(s.GetKnots().GetOrder() - 1, 0));
                const double t1 = s.GetKnots().GetKnot(s.GetKnots().GetCount() - std::max(s.GetKnots().GetOrder(), 1));
                EXPECT_LT(CurveGap(*curve, back, t0, t1), tol);
            } else if (curve->IsCircle() && back.IsSpline()) {
                // Read back as a rational curve: every point at the radius from the centre.
                const auto& s = static_cast<const CSpline&>(back);
                const double t0 = s.GetKnots().GetKnot(s.GetKnots().GetOrder() - 1);
                const double t1 = s.GetKnots().GetKnot(s.GetKnots().GetCount() - s.GetKnots().GetOrder());
                // The rational curve runs through the arc at another speed, so its points are
                // checked by their distance from the centre and not against the arc at equal
                // parameters.
                for (int i = 0; i <= 20; ++i)
                    EXPECT_NEAR(WrittenDist(back.GetPoint(t0 + (t1 - t0) * i / 20.0), curve->GetCenter()), std::fabs(curve->GetRadius()), tol);
            }
        }
}

TEST(IgesWrite, CubicTerminalDataAreTaylorCoefficients)
{
    // One cubic segment x = t^3 on [0, 2]: at t = 2 the point 8, then 12, 12 / 2 and 6 / 6.
    CPointGrid coefficients(4, 1);
    // Only the constant and the cubic coefficient are set. The export has to convert from u to t:
    // 8 u^3 with u = t / 2 is 8 / 2^3 = 1 times t^3.
    coefficients(0, 0) = CVertex(0, 0, 0);
    coefficients(3, 0) = CVertex(8, 0, 0); // in the local parameter u = t / 2: 8 u^3
    CKnotenvektor knots;
    knots.SetKnots(0, {0.0, 2.0});
    CCpoly poly(1, coefficients, 3, knots);
    const SWritten w = WriteMemory(poly);
    // Behind the breakpoints 0 and 2 come four coefficients each for x, y and z, then the four end
    // values for each of them. Only x differs from zero: 0, 0, 0, 1 and at the end 8, 12, 6, 1.
    EXPECT_EQ(ParameterData(w.bytes, 1), "112,3,0,3,1,0.,2.,0.,0.,0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,8.,12.,6.,1.,0.,0.,0.,0.,0.,0.,0.,"
                                         "0.;");
}

TEST(IgesWrite, SurfacesReadBack)
{
    struct SCase {
        std::unique_ptr<CSurface> surface;
        bool nurbs;
        int type;
        const char* why;
    };
    std::vector<SCase> cases;
    // A 114 holds patches up to bicubic. The quintic one therefore goes out as a 128 even without
    // the NURBS option, and so does a surface that is NURBS already.
    cases.push_back({std::make_unique<CBezSurf>(Surface(3, 2)), false, 114, "bicubic"});
    cases.push_back({std::make_unique<CBezSurf>(Surface(3, 2)), true, 128, "bicubic as NURBS"});
    cases.push_back({std::make_unique<CBezSurf>(Surface(5, 1)), false, 128, "quintic"});
    cases.push_back({std::make_unique<CNurbsSurf>(Surface(3, 2)), false, 128, "NURBS"});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SIgesWriteOptions o;
        o.exportNurbs = c.nurbs;
        const SWritten w = WriteMemory(*c.surface, o);
        EXPECT_EQ(Types(w.bytes), std::vector<int>{c.type});
        ExpectRecordLayout(w.bytes);
        const SIgesInMemory r = ReadMemory(w.bytes);
        EXPECT_FALSE(r.HasError());
        ASSERT_EQ(r.Size(), 1);
        const auto* back = dynamic_cast<const CSurface*>(r.At(0));
        // ASSERT, because the pointer is dereferenced next; the cast gives nullptr if something
        // other than a surface came back.
        ASSERT_NE(back, nullptr);
        EXPECT_LT(SurfaceGap(*c.surface, *back), 1e-9 * Extent(*c.surface));
    }
}

TEST(IgesWrite, TrimmedSurfaceWithHoleReadsBack)
{
    for (bool boundary : {false, true})
        for (bool nurbs : {false, true}) {
            SCOPED_TRACE(std::string(boundary ? "3D boundary " : "") + (nurbs ? "NURBS only" : "power basis"));
            // Built anew for each combination, since adding the hole changes the surface.
            CBezSurf surface = Surface(3, 2);
            CVertexArray hole;
            // The points are u, v pairs in the parameter plane, not points in space; the last
            // repeats the first to close the loop.
            for (const CVertex& p : {CVertex(0.8, 0.8, 0), CVertex(0.8, 1.2, 0), CVertex(1.2, 1.2, 0), CVertex(1.2, 0.8, 0),
                                     CVertex(0.8, 0.8, 0)})
                hole.Add(p);
            ASSERT_EQ(surface.AddInnerTrimLoop(&hole), 1);
            // Only the hole was added, so the second loop is the outer one that comes with it.
            ASSERT_EQ(surface.GetTrimLoopCount(), 2);
            SIgesWriteOptions o;
            o.exportNurbs = nurbs;
            o.export3dBoundary = boundary;
            const SWritten w = WriteMemory(surface, o);
            const std::vector<int> types = Types(w.bytes);
            // The 144 comes last because it points to its surface and loops, which therefore have
            // directory numbers already. Each of the two loops is a 142 with its parameter curve
            // as copious data, a 106.
            EXPECT_EQ(types.back(), 144);
            EXPECT_EQ(std::count(types.begin(), types.end(), 142), 2);
            EXPECT_EQ(std::count(types.begin(), types.end(), 106), 2);
            const SIgesInMemory r = ReadMemory(w.bytes);
            EXPECT_FALSE(r.HasError());
            ASSERT_EQ(r.Size(), 1);
            const auto* back = dynamic_cast<const CSurface*>(r.At(0));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->GetTrimLoopCount(), 2);
            // Compares the underlying surfaces over their full range; the trimming is checked only
            // by the number of loops.
            EXPECT_LT(SurfaceGap(surface, *back), 1e-9 * Extent(surface));
        }
}

TEST(IgesWrite, EmptyTrimLoopIsLeftOut)
{
    // A hole without points writes no copious data and no 142; the outer loop stays.
    CBezSurf surface = Surface(3, 1);
    CVertexArray outer;
    for (const CVertex& p : {CVertex(0, 0, 0), CVertex(1, 0, 0), CVertex(1, 1, 0), CVertex(0, 1, 0), CVertex(0, 0, 0)})
        outer.Add(p);
    // The second, empty array still counts as a loop of the surface, which makes the loop count 2
    // while only one can be written.
    surface.SetTrimLoopMatrix(std::make_unique<CVertexMatrix>(std::vector<CVertexArray>{outer, CVertexArray()}));
    ASSERT_EQ(surface.GetTrimLoopCount(), 2);
    const SWritten w = WriteMemory(surface);
    EXPECT_EQ(Types(w.bytes), (std::vector<int>{114, 106, 142, 144}));
    // Surface 1, a 1 for an outer loop of its own, no inner loops, and the outer loop's 142 at
    // directory number 5.
    EXPECT_EQ(ParameterData(w.bytes, 7), "144,1,1,0,5;");
    const SIgesInMemory r = ReadMemory(w.bytes);
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(r.Size(), 1);
}

// Without trim loops the 144 still wraps the surface: the first 0 says that the outer boundary is
// the surface's own edge, and there is neither an inner loop nor a pointer to an outer one.
TEST(IgesWrite, UntrimmedSurfaceWithBoundaryRequestIsA144WithoutLoops)
{
    const CBezSurf surface = Surface(3, 1);
    SIgesWriteOptions o;
    o.export3dBoundary = true;
    const SWritten w = WriteMemory(surface, o);
    EXPECT_EQ(Types(w.bytes), (std::vector<int>{114, 144}));
    EXPECT_EQ(ParameterData(w.bytes, 3), "144,1,0,0,0;");
}

TEST(IgesWrite, MeshGroupAndColours)
{
    // Every triangle of the box is a region of its own ("Tri": a parallelogram trimmed to the
    // triangle); the trimmed surfaces stay inside the box.
    {
        CGroupArray root;
        root.Add(testsupport::BoxMesh({0, 0, 0}, {4, 3, 2}));
        auto* white = new CEdge({0, 0, 5}, {1, 0, 5});
        white->SetColor(0xFFFFFF);
        root.Add(Own(white));
        auto* red = new CEdge({0, 0, 6}, {1, 0, 6});
        // Red sits in the lowest byte. 0xF0 is less than full red and must still be given the
        // colour number for red.
        red->SetColor(0x0000F0);
        root.Add(Own(red));
        const SWritten w = WriteMemory(root);
        const std::vector<int> types = Types(w.bytes);
        // Six sides of two triangles each.
        const int faces = 12;
        EXPECT_EQ(std::count(types.begin(), types.end(), 144), faces);
        const std::vector<std::string> d = Records(w.bytes, 'D');
        // The two lines come right before the 308 and 408: colours 0 (white) and 2 (red).
        const std::size_t n = d.size();
        // Counted from the end, two records per entry: the 408 takes the last two, the 308 the two
        // before, then the red and the white line. The colour is in columns 17-24 of an entry's
        // second record, so n - 5 is red and n - 7 is white.
        EXPECT_EQ(std::atoi(d[n - 7].substr(16, 8).c_str()), 0);
        EXPECT_EQ(std::atoi(d[n - 5].substr(16, 8).c_str()), 2);
        SIgesInMemory r = ReadMemory(w.bytes);
        EXPECT_FALSE(r.HasError());
        ASSERT_TRUE(r.group);
        ASSERT_EQ(r.group->Count(GEO_SPLINE_SURFACE), faces);
        for (int i = 0; i < faces; ++i) {
            const auto* surface = dynamic_cast<const CSurface*>(r.group->GetNthOfType(GEO_SPLINE_SURFACE, i));
            // Stops before the loop is dereferenced if either the surface or its first trim loop
            // is missing.
            ASSERT_TRUE(surface && surface->GetTrimLoop(0));
            const CVertexArray& loop = *surface->GetTrimLoop(0);
            for (std::int64_t k = 0; k < loop.GetSize(); ++k) {
                // The loop's points are parameters, so they are evaluated on the surface before
                // they can be compared with the box.
                const CVertex p = surface->EvaluateUV(loop.GetAt(k).x, loop.GetAt(k).y);
                EXPECT_TRUE(p.x > -1e-9 && p.x < 4 + 1e-9 && p.y > -1e-9 && p.y < 3 + 1e-9 && p.z > -1e-9 && p.z < 2 + 1e-9)
                    << p.x << " " << p.y << " " << p.z;
            }
        }
    }
}

TEST(IgesWrite, CompositeLeavesOutShortMembers)
{
    CComposite composite;
    composite.Add(Own(new CEdge({0, 0, 0}, {5, 0, 0})));
    // Only 0.0005 long, so it is left out. Its neighbours then no longer meet exactly, and the
    // reader must still give one object for the composite.
    composite.Add(Own(new CEdge({5, 0, 0}, {5.0005, 0, 0})));
    composite.Add(Own(new CEdge({5.0005, 0, 0}, {5.0005, 4, 0})));
    const SWritten w = WriteMemory(composite);
    EXPECT_EQ(Types(w.bytes), (std::vector<int>{110, 110, 102}));
    // Two members, the lines with directory numbers 1 and 3.
    EXPECT_EQ(ParameterData(w.bytes, 5), "102,2,1,3;");
    const SIgesInMemory r = ReadMemory(w.bytes);
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(r.Size(), 1);
}

TEST(IgesWrite, FixtureSolidReadsBackAsTrimmedFace)
{
    // A solid without faces is written without a single entity, and the export still succeeds.
    CMSBO empty;
    EXPECT_TRUE(Types(WriteMemory(empty).bytes).empty());

    CMSBO solid;
    // The first corner is repeated at the end, so edge k runs from k to k + 1 for all four edges
    // without a special case for the last. The parameter corners follow the same order, so each
    // edge matches its parameter curve.
    const CVertex corners[5] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    const CVertex params[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        solid.AddMember(std::make_unique<CEdge>(corners[k], corners[k + 1]));
        auto curve = std::make_unique<CVertexArray>();
        curve->Add(params[k]);
        curve->Add(params[k + 1]);
        solid.AddParamCurve(std::move(curve));
        // The edge and the parameter curve of one side are added in the same round, so both have
        // the index k.
        solid.AddLoopUse({0, 0, true, false, k, k});
    }
    solid.AddFace(std::make_unique<CBezSurf>(corners[0], corners[1], corners[2], corners[3], CString("Face")));
    solid.SetShellFlag(1);
    for (bool nurbs : {false, true}) {
        SCOPED_TRACE(nurbs ? "NURBS only" : "power basis");
        SIgesWriteOptions o;
        o.exportNurbs = nurbs;
        const SWritten w = WriteMemory(solid, o);
        const std::vector<int> types = Types(w.bytes);
        ASSERT_FALSE(types.empty());
        // The solid's own entity, the 186, comes behind all the parts it refers to. The single
        // face has one loop, hence one 508.
        EXPECT_EQ(types.back(), 186);
        EXPECT_EQ(std::count(types.begin(), types.end(), 508), 1);
        const SIgesInMemory r = ReadMemory(w.bytes);
        EXPECT_FALSE(r.HasError());
        ASSERT_TRUE(r.group);
        EXPECT_EQ(r.group->Count(GEO_SPLINE_SURFACE), 1);
        // A surface count of 1 alone would not show it if the reader had left something else out.
        EXPECT_EQ(r.file->Stats().dropped, 0);
    }
}

// ---- the driver

TEST(IgesWrite, DriverWritesReadableFileAndKeepsOldTargetOnFailure)
{
    CCadScratch scratch;
    const std::string path = scratch.Path("out.igs");
    CGroupArray root;
    root.Add(Own(new CEdge({0, 0, 0}, {10, 0, 0})));
    root.Add(Own(new CBezSurf(Surface(3, 1))));
    S3DExportSettingsTolmir settings;
    CCadMessageLog log;
    ExportCadFile(&root, CString(path), FILETYPE_IGES, settings, log);
    EXPECT_EQ(log.Entries().size(), 0u);
    std::unique_ptr<CGeo> back;
    EXPECT_TRUE(ImportCadFile(CString(path), FILETYPE_IGES, back, log));

    // A stopped export: code 8 and the file stays as it was.
    std::ifstream before(path, std::ios::binary);
    // Read in binary mode, so that the later comparisons cover every byte, line ends included.
    const std::string old((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    std::stop_source stop;
    // Requested before the export starts, so the result does not depend on timing.
    stop.request_stop();
    CGroupArray other;
    // Differs from what the file holds, so an overwritten target would show in the comparison.
    other.Add(Own(new CEdge({0, 0, 0}, {1, 1, 1})));
    ExportCadFile(&other, CString(path), FILETYPE_IGES, settings, log, stop.get_token());
    // The same log serves several exports, and a size of 1 after each of them means that an export
    // begins with an emptied log.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_ABORTED);
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), old);

    // Geometry that cannot be written (a spline of no known kind): code 10, the file stays.
    CGroupArray unknown;
    unknown.Add(std::make_unique<CSpline>());
    ExportCadFile(&unknown, CString(path), FILETYPE_IGES, settings, log);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_FAILED);
    std::ifstream kept(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), old);

    // An empty path: code 1, nothing written.
    ExportCadFile(&other, CString(""), FILETYPE_IGES, settings, log);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_INVALID_PATH);
}


// A conic is written as its exact rational form (a 126) and reads back on the ellipse; a curve
// with nothing to write (a NURBS curve without points) is counted as left out and the log says
// so with the total of curves met, instead of the export leaving either out without a word.
TEST(IgesWrite, ConicIsWrittenAndAnEmptyCurveIsCountedAsLeftOut)
{
    // The ellipse x^2 / 16 + y^2 / 4 = 1 with half axes 4 and 2. Both end points satisfy it, so
    // the curve is the quarter from (4, 0) to (0, 2).
    const CConic conic(1.0 / 16, 0, 1.0 / 4, 0, 0, -1, {4, 0, 0}, {0, 2, 0});
    CGroupArray root;
    root.Add(std::make_unique<CConic>(conic));
    root.Add(std::make_unique<CCnurb>());
    root.Add(Own(new CBezSurf(Surface(3, 1))));
    CCadScratch scratch;
    const std::string path = scratch.Path("conic.igs");
    CCadMessageLog log;
    ExportCadFile(&root, CString(path), FILETYPE_IGES, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    const SCadMessage m = log.Entries()[0];
    EXPECT_EQ(m.code, CADMSG_DROPPED);
    // A dropped curve is a notice and not an error: the file is written all the same and is read
    // below.
    EXPECT_FALSE(m.IsError());
    EXPECT_EQ(m.file, CString("curves"));
    EXPECT_EQ(m.count, 1);
    // The conic and the empty curve; the surface is not counted among the curves.
    EXPECT_EQ(m.total, 2);

    std::unique_ptr<CGeo> back;
    CCadMessageLog readLog;
    ASSERT_TRUE(ImportCadFile(CString(path), FILETYPE_IGES, back, readLog));
    const CGeo* curve = nullptr;
    // A lambda cannot name itself, so it is handed itself as the first argument. The stated return
    // type is needed because the body calls itself. It searches nested groups, as the reader may
    // put the curve at any depth.
    const auto find = [&curve](const auto& self, const CGeo* geo) -> void {
        if (const auto* group = dynamic_cast<const CGroupArray*>(geo)) {
            for (std::int32_t i = 0; i < group->GetSize(); ++i)
                self(self, group->GetAt(i));
        } else if (geo && geo->IsSpline()) {
            curve = geo;
        }
    };
    find(find, back.get());
    ASSERT_TRUE(curve);
    EXPECT_LT(WrittenDist(curve->GetStartPoint(), {4, 0, 0}), 1e-9);
    EXPECT_LT(WrittenDist(curve->GetEndPoint(), {0, 2, 0}), 1e-9);
    // The end points would fit a straight chord too, but that is only 4.47 long, while the quarter
    // ellipse measures about 4.84.
    EXPECT_NEAR(curve->GetLength(), CCnurb(conic).GetLength(), 1e-6);
}

// A NURBS surface whose net is collapsed one way (a sliver narrower than a reader tells apart)
// is a curve: our reader deletes it as a surface with zero area. The export leaves it out and
// says so in its own log; the surface beside it is written and comes back.
TEST(IgesWrite, SurfaceCollapsedOneWayIsNamedAtExport)
{
    CGroupArray root;
    root.Add(testsupport::BilinearNurbs({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}));
    // 10 long but only 0.00002 wide, at z = 5, apart from the regular square at z = 0.
    root.Add(testsupport::BilinearNurbs({0, 0, 5}, {10, 0, 5}, {0, 0.00002, 5}, {10, 0.00002, 5}));
    CCadScratch scratch;
    const std::string path = scratch.Path("sliver.igs");
    CCadMessageLog log;
    ExportCadFile(&root, CString(path), FILETYPE_IGES, S3DExportSettingsTolmir(), log);
    ASSERT_EQ(log.Size(), 1u);
    const SCadMessage m = log.Entries()[0];
    EXPECT_EQ(m.code, CADMSG_DROPPED);
    EXPECT_EQ(m.file, CString("surfaces"));
    EXPECT_EQ(m.count, 1);
    // Both surfaces are counted as met, the one left out included.
    EXPECT_EQ(m.total, 2);

    std::unique_ptr<CGeo> back;
    CCadMessageLog readLog;
    ASSERT_TRUE(ImportCadFile(CString(path), FILETYPE_IGES, back, readLog));
    EXPECT_EQ(readLog.Size(), 0u); // nothing is deleted on reading: the export said it all
    EXPECT_EQ(back->Count(GEO_SPLINE_SURFACE), 1);
    // Shows which surface came back: the sliver would reach only to y = 0.00002.
    EXPECT_NEAR(back->GetBoundingBox().ymax, 10.0, 1e-9);
}
