// STL reading and writing: hand-built bytes, the format's edge cases, the shared real files and
// round trips through the writer.

#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/ExchangeHooks.h"
#include "exchange/stl/STLFile.h"
#include "exchange/stl/STLParse.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "platform/MemoryPolicy.h"
#include "platform/ParallelFor.h"
#include "rolling/ExternalMesh.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutFloat(std::string& out, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// Binary STL by hand: header, count, and one record of 12 floats and attribute 0 per facet.
std::string Binary(const std::vector<std::array<float, 12>>& facets, std::uint32_t count)
{
    std::string out(80, ' ');
    PutU32(out, count);
    for (const auto& f : facets) {
        for (float v : f)
            PutFloat(out, v);
        out += std::string(2, '\0');
    }
    return out;
}

std::string Facet(const char* normal, const char* a, const char* b, const char* c)
{
    return std::string("facet normal ") + normal + "\nouter loop\nvertex " + a + "\nvertex " + b + "\nvertex " + c +
           "\nendloop\nendfacet\n";
}

struct SStlRead {
    std::unique_ptr<CTrirep> mesh;
    std::vector<SCadMessage> log;
};

SStlRead ReadStl(std::string_view bytes)
{
    CCadJob job(CString("/x/part.stl"));
    SStlRead r;
    r.mesh = ReadStlBytes(job, bytes);
    r.log = job.Log().Entries();
    return r;
}

} // namespace

TEST(STLDetect, Cases)
{
    const std::string longName = "solid " + std::string(1100, 'n') + "\nfacet normal 0 0 1\n";
    struct SRow {
        std::string head;
        EStlFormat format;
        const char* why;
    };
    const SRow rows[] = {
        {"", EStlFormat::None, "empty file"},
        {"solid a\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n", EStlFormat::Text, "vertex found"},
        {longName, EStlFormat::Binary, "no vertex in the first 1,024 bytes, a line feed"},
        {"solid short", EStlFormat::Text, "fewer than 1,024 printable bytes"},
        {std::string(1024, 'a'), EStlFormat::Binary, "1,024 printable bytes without vertex"},
        {std::string("ab\x80"), EStlFormat::Binary, "a byte above 0x7F"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(DetectStlFormat(row.head), row.format);
    }
}

TEST(STLBinary, NonFiniteFacetIsDroppedAndReportedSmallModelsAreScaled)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string bytes = Binary({{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, nan, 0, 0, 1, 0, 0, 0, 1, 0}}, 2);
    const SStlRead r = ReadStl(bytes);
    ASSERT_NE(r.mesh, nullptr);
    EXPECT_EQ(r.mesh->GetTriangleCount(), 1);
    EXPECT_EQ(r.mesh->GetName(), CString("part.stl"));
    // Extent 1 < 10: taken as metres.
    EXPECT_NEAR(r.mesh->GetBoundingBox().xmax, 1000.0, 1e-9);
    // The zero normal got the corner order's.
    EXPECT_NEAR(r.mesh->GetNormals()[r.mesh->GetTriangles()[0].normal[0]].z, 1.0, 1e-12);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].code, CADMSG_DROPPED);
    EXPECT_EQ(r.log[0].count, 1);
    EXPECT_EQ(r.log[0].total, 2);
    EXPECT_EQ(r.log[0].file, CString("facets"));

    const SStlRead big = ReadStl(Binary({{0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 20, 0}}, 1));
    ASSERT_NE(big.mesh, nullptr);
    EXPECT_NEAR(big.mesh->GetBoundingBox().xmax, 20.0, 1e-9);
}

// Facets whose corners span no area (two corners alike, three on one line) are dropped as they
// are read and counted with the dropped ones, in the binary and the text form, stored or parsed
// in chunks: a file of 300,000 such facets (as a 2 GiB one of 43 million held, read whole at
// 10.5 GB) builds no mesh and says why.
TEST(STLBinary, FacetsWithoutAreaAreDroppedAsTheyAreRead)
{
    const std::array<float, 12> good{0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 20, 0};
    const std::array<float, 12> twice{0, 0, 1, 5, 5, 0, 5, 5, 0, 0, 20, 0};
    const std::array<float, 12> onALine{0, 0, 1, 0, 0, 0, 10, 0, 0, 20, 0, 0};
    const SStlRead r = ReadStl(Binary({good, twice, onALine}, 3));
    ASSERT_NE(r.mesh, nullptr);
    EXPECT_EQ(r.mesh->GetTriangleCount(), 1);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].code, CADMSG_DROPPED);
    EXPECT_EQ(r.log[0].count, 2);
    EXPECT_EQ(r.log[0].total, 3);

    const SStlRead text = ReadStl("solid a\n" + Facet("0 0 1", "0 0 0", "20 0 0", "0 20 0") +
                                  Facet("0 0 1", "5 5 0", "5 5 0", "0 20 0") + "endsolid a\n");
    ASSERT_NE(text.mesh, nullptr);
    EXPECT_EQ(text.mesh->GetTriangleCount(), 1);

    constexpr std::uint32_t kFlat = 300000;
    const std::vector<std::array<float, 12>> flat(kFlat, twice);
    const SStlRead none = ReadStl(Binary(flat, kFlat));
    EXPECT_TRUE(!none.mesh || none.mesh->GetTriangleCount() == 0);
    ASSERT_FALSE(none.log.empty());
    const auto dropped = std::find_if(none.log.begin(), none.log.end(), [](const SCadMessage& m) { return m.code == CADMSG_DROPPED; });
    ASSERT_NE(dropped, none.log.end());
    EXPECT_EQ(dropped->count, static_cast<std::int32_t>(kFlat));
}

// A mesh that cannot fit in the machine's memory is refused before it is built: 43 million
// facets need some 11 GB, more than an 8 GiB machine has and less than a 24 GiB one.
TEST(STLBinary, AMeshTheMemoryCannotHoldIsRefusedBeforeItIsBuilt)
{
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    EXPECT_FALSE(StlMeshFitsIn(43'000'000, 8 * kGiB));
    EXPECT_TRUE(StlMeshFitsIn(43'000'000, 24 * kGiB));
    EXPECT_TRUE(StlMeshFitsIn(1, 0)); // a system that does not tell refuses nothing
    EXPECT_GT(platform::PhysicalMemoryBytes(), kGiB);
}

// A file of four chunks: a wavy grid of 0.5 mm cells with jittered corners (welded inside the
// chunks and across them), a dropped facet in the first chunk, the whole second chunk dropped.
std::string ChunkedBinary()
{
    constexpr std::uint32_t kFacets = 35000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::array<float, 12>> facets;
    std::uint32_t seed = 7;
    const auto jitter = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return 0.01f * (static_cast<float>(seed >> 16) / 65536.0f - 0.5f);
    };
    for (std::uint32_t i = 0; i < kFacets; ++i) {
        const std::uint32_t cell = i / 2;
        const float x = 0.5f * static_cast<float>(cell % 300), y = 0.5f * static_cast<float>(cell / 300);
        const auto z = [](float u, float v) { return 2.0f * std::sin(0.3f * u) * std::cos(0.2f * v); };
        const float dx = i % 2 == 0 ? 0.0f : 0.5f;
        std::array<float, 12> f = {0, 0, i % 7 == 0 ? 0.0f : 1.0f,
                                   x + dx, y, z(x + dx, y),
                                   x + 0.5f, y + dx, z(x + 0.5f, y + dx),
                                   x, y + 0.5f, z(x, y + 0.5f)};
        for (std::size_t k = 3; k < 12; ++k)
            f[k] += i % 3 == 0 ? jitter() : 0.0f;
        if (i == 1234 || (i >= 10000 && i < 20000))
            f[4] = nan;
        facets.push_back(f);
    }
    return Binary(facets, kFacets);
}

void ExpectSameMesh(const CTrirep& a, const CTrirep& b)
{
    ASSERT_EQ(a.GetPoints().size(), b.GetPoints().size());
    ASSERT_EQ(a.GetNormals().size(), b.GetNormals().size());
    ASSERT_EQ(a.GetElementCount(), b.GetElementCount());
    for (std::size_t i = 0; i < a.GetPoints().size(); ++i)
        ASSERT_TRUE(a.GetPoints()[i] == b.GetPoints()[i]) << "point " << i;
    for (std::size_t i = 0; i < a.GetNormals().size(); ++i)
        ASSERT_TRUE(a.GetNormals()[i] == b.GetNormals()[i]) << "normal " << i;
    for (std::size_t i = 0; i < a.GetTriangles().size(); ++i) {
        const CTripel& s = a.GetTriangles()[i];
        const CTripel& t = b.GetTriangles()[i];
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(s.point[k], t.point[k]) << "triangle " << i;
            ASSERT_EQ(s.normal[k], t.normal[k]) << "triangle " << i;
            ASSERT_EQ(s.neighbour[k], t.neighbour[k]) << "triangle " << i;
            ASSERT_EQ(s.edgeFlags[k], t.edgeFlags[k]) << "triangle " << i;
        }
        ASSERT_EQ(s.active, t.active) << "triangle " << i;
    }
}

// The records are read straight from the bytes: the mesh is the one the stored facets give,
// chunk after chunk, at every thread count. A file this small is imported on the calling thread
// alone; STLRead.LargeWeldGivesOneMeshAtEveryThreadCount builds its chunks side by side.
TEST(STLBinary, ChunksGiveOneMeshAtEveryThreadCount)
{
    struct SThreads {
        explicit SThreads(int n) { platform::SetParallelThreadCount(n); }
        ~SThreads() { platform::SetParallelThreadCount(0); }
    };
    const std::string bytes = ChunkedBinary();
    std::unique_ptr<SThreads> threads = std::make_unique<SThreads>(1);
    SStlFacets<float> facets;
    CCadJob parseJob(CString("/x/part.stl"));
    ASSERT_TRUE(ParseStlBinary(parseJob, bytes, facets));
    ASSERT_EQ(facets.chunkEnds, (std::vector<std::size_t>{9999, 9999, 19999, 24999}));
    const std::unique_ptr<CTrirep> stored = BuildStlMesh(parseJob, facets);
    ASSERT_NE(stored, nullptr);
    EXPECT_GT(stored->GetTriangleCount(), 24000);
    for (const int n : {1, 4}) {
        SCOPED_TRACE(n);
        threads = std::make_unique<SThreads>(n);
        const SStlRead r = ReadStl(bytes);
        ASSERT_NE(r.mesh, nullptr);
        ExpectSameMesh(*r.mesh, *stored);
        ASSERT_EQ(r.log.size(), 1u);
        EXPECT_EQ(r.log[0].code, CADMSG_DROPPED);
        EXPECT_EQ(r.log[0].count, 10001);
    }
}

TEST(STLBinary, CountsTheFileCannotHold)
{
    const std::array<float, 12> f{0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 20, 0};
    struct SRow {
        std::string bytes;
        std::int32_t code;
        const char* why;
    };
    const SRow rows[] = {
        {Binary({}, 0), CADMSG_MAX_TRIANGLES, "count 0"},
        {Binary({f}, 100000001), CADMSG_MAX_TRIANGLES, "count above 100,000,000"},
        {Binary({f}, 2), CADMSG_UNEXPECTED_END, "count beyond the file's records"},
        {Binary({f}, 3000000), CADMSG_UNEXPECTED_END, "a big count in a small file reserves nothing"},
        {std::string(50, '\x01'), CADMSG_UNEXPECTED_END, "shorter than header and count"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        const SStlRead r = ReadStl(row.bytes);
        EXPECT_EQ(r.mesh, nullptr);
        ASSERT_EQ(r.log.size(), 1u);
        EXPECT_EQ(r.log[0].code, row.code);
        EXPECT_EQ(r.log[0].line, 1);
    }
}

namespace {

// Bytes this process has read from files so far (the kernel's count of read calls).
std::uint64_t BytesReadByProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

} // namespace

// The first 84 bytes decide: a header that promises more records than the file holds is
// refused before the file is read. Sparse files of gigabytes cost nothing on disk here; the
// reader reads no more than its first kilobyte of them.
TEST(STLBinary, AHeaderTheFileCannotHoldIsRefusedBeforeTheFileIsRead)
{
    CCadScratch scratch;
    const struct {
        std::uint32_t count;
        std::uint64_t size;
        std::int32_t code;
        const char* why;
    } rows[] = {
        {0x80000000u, 2ull << 30, CADMSG_MAX_TRIANGLES, "2 GiB claiming 2^31 facets"},
        {50000000u, 84ull + 50ull * 50000000u - 1, CADMSG_UNEXPECTED_END, "one byte short of its 50,000,000 records"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        std::string head(80, '\0');
        PutU32(head, row.count);
        const std::string path = scratch.Write("sparse.stl", head);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(row.size)), 0);
        const std::uint64_t before = BytesReadByProcess();
        ASSERT_GT(before, 0u) << "the kernel's read count is not available";
        CCadMessageLog log;
        EXPECT_EQ(ReadStlMesh(CString(path), &log), nullptr);
        EXPECT_LT(BytesReadByProcess() - before, 64u * 1024);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].code, row.code);
    }
    // A text file is read as before, also one that is all printable after "solid".
    const std::string text = "solid t\n" + Facet("0 0 1", "0 0 0", "20 0 0", "0 20 0") + "endsolid t\n";
    CCadMessageLog log;
    const std::unique_ptr<CTrirep> mesh = ReadStlMesh(CString(scratch.Write("text.stl", text)), &log);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTriangleCount(), 1);
    // A binary file whose records are all there is read whole.
    const std::array<float, 12> f{0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 20, 0};
    const std::unique_ptr<CTrirep> binary = ReadStlMesh(CString(scratch.Write("one.stl", Binary({f}, 1))), &log);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->GetTriangleCount(), 1);
}

// Binary with a header of our choosing.
std::string BinaryWithHeader(const std::string& header, const std::vector<std::array<float, 12>>& facets,
                             std::uint32_t count)
{
    std::string out = Binary(facets, count);
    out.replace(0, std::min<std::size_t>(header.size(), 80), header.substr(0, 80));
    return out;
}

// A header that names its unit is honoured; without one (or with an unknown one) a model below
// 10 in every direction is in metres, as before. Records beyond the count are reported.
TEST(STLBinary, UnitMarkOfTheHeaderAndRecordsBeyondTheCount)
{
    const std::array<float, 12> small{0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0};
    const struct {
        const char* header;
        double xmax;
    } rows[] = {
        {"part.stl, V1.0, 01.01.2026, UNITS=mm", 2.0},
        {"units=MM", 2.0},
        {"COLOR= UNITS=cm", 20.0},
        {"UNITS=m", 2000.0},
        {"UNITS=in", 50.8},
        {"UNITS=furlong", 2000.0},
        {"no mark", 2000.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header);
        const SStlRead r = ReadStl(BinaryWithHeader(row.header, {small}, 1));
        ASSERT_NE(r.mesh, nullptr);
        EXPECT_TRUE(r.log.empty());
        EXPECT_NEAR(r.mesh->GetBoundingBox().xmax, row.xmax, 1e-6);
    }
    EXPECT_EQ(StlHeaderUnitScale("UNITS="), 0.0);

    const std::array<float, 12> other{0, 0, 1, 0, 0, 0, 30, 0, 0, 0, 30, 0};
    const SStlRead extra = ReadStl(Binary({small, other, other}, 1) + std::string(20, '\0'));
    ASSERT_NE(extra.mesh, nullptr);
    EXPECT_EQ(extra.mesh->GetTriangleCount(), 1);
    ASSERT_EQ(extra.log.size(), 1u);
    EXPECT_EQ(extra.log[0].code, CADMSG_EXTRA_RECORDS);
    EXPECT_FALSE(extra.log[0].IsError());
    EXPECT_EQ(extra.log[0].count, 2);
    EXPECT_EQ(extra.log[0].total, 1);
    // Bytes short of a whole record after the last one are no record.
    EXPECT_TRUE(ReadStl(Binary({small}, 1) + std::string(49, '\0')).log.empty());
}

TEST(STLText, EdgeCases)
{
    const std::string one = Facet("0 0 1", "0 0 0", "10 0 0", "0 10 0");
    const std::string two = Facet("0 0 1", "10 0 0", "10 10 0", "0 10 0");
    struct SRow {
        std::string text;
        std::int32_t triangles; // -1: no mesh
        std::int32_t code;      // 0: no message
        std::int32_t line;
        const char* why;
    };
    const SRow rows[] = {
        {"solid a\n" + one + two + "endsolid a\n", 2, 0, 0, "plain file"},
        {"solid a\r\n" + one + "\r\n" + two + "endsolid\r\n", 1, CADMSG_SYNTAX_STL, 9, "a blank line ends with a warning"},
        {"solid a\n" + one + std::string("\0x\n", 3) + two, -1, CADMSG_UNEXPECTED_END, 9, "a line starting with a zero byte"},
        {"solid a\n" + one + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\n", 1, CADMSG_SYNTAX_STL, 11,
         "end of file inside outer loop"},
        {"SOLID a\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0D0 0 0\nVERTEX 1.E+01 0 0\nVertex 0 1.0d1 0\nENDLOOP\nENDFACET\n"
         "ENDSOLID a\n",
         1, 0, 0, "any letter case, D exponents"},
        {"solid a", 0, CADMSG_SYNTAX_STL, 1,
         "a solid without facets or end: a mesh without triangles (a line feed would read as binary)"},
        // Every cut is reported at the last line; a facet whose corners were all read stays.
        {"solid a\n" + one, 1, CADMSG_SYNTAX_STL, 8, "cut after endfacet: the solid has no end"},
        {"solid a\n" + one + "facet normal 0 0 1\n", 1, CADMSG_SYNTAX_STL, 9, "cut after facet normal"},
        {"solid a\n" + one + "facet normal 0 0 1\nouter loop\nvertex 10 0 0\nvertex 10 10 0\nvertex 0 10 0\n", 2,
         CADMSG_SYNTAX_STL, 13, "cut after the third vertex: the facet stays"},
        {"solid a\n" + one + two.substr(0, two.find("endfacet")), 2, CADMSG_SYNTAX_STL, 14, "cut after endloop"},
        {"solid a\n" + one + "facet normal 0 0 1\nouter loop\nvertex 1 0 0\n", 1,
         CADMSG_SYNTAX_STL, 11, "cut inside the loop"},
        {"solid a\n" + one + "endsolid a\nsolid b\n" + two + "endsolid b\n", 2, 0, 0, "two solids"},
        {"solid vertex\n" + std::string(81, ' ') + "facet normal 0 0 1\n", 0, CADMSG_SYNTAX_STL, 2, "keyword after column 80"},
        {"solid vertex\nfacet normal 0 0 x\n", 0, CADMSG_SYNTAX_STL, 2, "a bad number"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        const SStlRead r = ReadStl(row.text);
        if (row.triangles < 0) {
            EXPECT_EQ(r.mesh, nullptr);
        } else {
            ASSERT_NE(r.mesh, nullptr);
            EXPECT_EQ(r.mesh->GetTriangleCount(), row.triangles);
            EXPECT_NEAR(r.mesh->GetBoundingBox().xmax > 0 ? r.mesh->GetBoundingBox().xmax : 10.0, 10.0, 1e-9);
        }
        if (row.code == 0) {
            EXPECT_TRUE(r.log.empty());
        } else {
            ASSERT_FALSE(r.log.empty());
            EXPECT_EQ(r.log[0].code, row.code);
            EXPECT_EQ(r.log[0].line, row.line);
        }
    }
}

TEST(STLText, ImportAcceptsTheBlankLineWarningAndRefusesCountZero)
{
    CCadScratch scratch;
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    const std::string text = "solid a\n" + Facet("0 0 1", "0 0 0", "10 0 0", "0 10 0") + "\n";
    EXPECT_TRUE(ImportCadFile(CString(scratch.Write("a.stl", text)), 0, geometry, log));
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_SYNTAX_STL);

    EXPECT_FALSE(ImportCadFile(CString(scratch.Write("b.stl", Binary({}, 0))), 0, geometry, log));
    ASSERT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, CADMSG_MAX_TRIANGLES);
    EXPECT_EQ(geometry, nullptr);
}

TEST(STLRealFiles, SharedCollection)
{
    const struct {
        const char* name;
        std::int32_t facets;
    } files[] = {{"sh1.stl", 3290}, {"shape.stl", 494}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const auto path = cad_data::File("stl", file.name);
        if (path.empty())
            GTEST_SKIP() << "no folder of real CAD files";
        CCadMessageLog log;
        std::unique_ptr<CTrirep> mesh = ReadStlMesh(CString(path.string()), &log);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(log.Size(), 0u);
        // Degenerate facets go; nearly all stay.
        EXPECT_LE(mesh->GetTriangleCount(), file.facets);
        EXPECT_GE(mesh->GetTriangleCount(), file.facets * 9 / 10);
    }
}

// Two strips of squares 0.15 apart, the corners of every other facet moved by 0.06 along the
// strip, so that the import's weld joins them and the export's merge closes the gap.
std::string TwoStripsWithGap()
{
    std::vector<std::array<float, 12>> facets;
    for (const float y0 : {0.0f, 1.15f})
        for (int i = 0; i < 6; ++i) {
            const float x = float(i), s = i % 2 ? 0.06f : 0.0f;
            facets.push_back({0, 0, 1, x + s, y0, 0, x + 1, y0, 0, x + 1, y0 + 1, 0});
            facets.push_back({0, 0, 1, x, y0, 0, x + 1, y0 + 1, 0, x + s, y0 + 1, 0});
        }
    return Binary(facets, std::uint32_t(facets.size()));
}

// An imported mesh is exported without a second weld and link: the merge of the mesh as read
// equals the merge of a copy that carries no note (the whole path), for the shared files and a
// strip that welds and zips. A point moved after the import makes the note stale.
TEST(STLExportMerge, AnImportedMeshMergesAsAFreshCopyDoes)
{
    std::vector<std::pair<std::string, std::unique_ptr<CTrirep>>> meshes;
    meshes.emplace_back("two strips", ReadStl(TwoStripsWithGap()).mesh);
    for (const char* name : {"sh1.stl", "shape.stl"})
        if (const auto path = cad_data::File("stl", name); !path.empty())
            meshes.emplace_back(name, ReadStlMesh(CString(path.string()), nullptr));
    const CTridesign design;
    for (auto& [name, mesh] : meshes) {
        SCOPED_TRACE(name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->IsWeldedAndLinked(kMergeWeld));
        EXPECT_FALSE(mesh->IsWeldedAndLinked(2 * kMergeWeld));
        CGroupArray fresh(CString("fresh"));
        fresh.Add(std::make_unique<CTrirep>(*mesh));
        const auto copy = static_cast<const CTrirep*>(fresh.GetAt(0));
        ASSERT_FALSE(copy->IsWeldedAndLinked(kMergeWeld));
        CGroupArray imported(CString("imported"));
        CTrirep& read = *mesh;
        imported.Add(std::move(mesh));
        const std::unique_ptr<CTrirep> a = MergeTrireps(imported, design), b = MergeTrireps(fresh, design);
        ASSERT_TRUE(a && b);
        ExpectSameMesh(*a, *b);
        ASSERT_TRUE(read.IsWeldedAndLinked(kMergeWeld));
        read.Points()[0].x += 0.5;
        EXPECT_FALSE(read.IsWeldedAndLinked(kMergeWeld));
    }
}

TEST(STLWrite, BinaryAndTextRoundTripsAndTheOldFileSurvivesAStop)
{
    CCadScratch scratch;
    CTrirep mesh(CString("part"));
    mesh.AddTriangle(CVertex(0, 0, 0), CVertex(1.25, 0, 0), CVertex(0, 1e-7 + 2, 0), CVektor(0, 0, 1));
    mesh.AddTriangle(CVertex(1.25, 0, 0), CVertex(1.25, 1, 0.5), CVertex(0, 1e-7 + 2, 0), CVektor(0, 0, 1));
    SWriterNumbers numbers;
    numbers.exactAtZeroDigits = true;
    numbers.integerTolerance = 1.0;

    const std::string bin = scratch.Path("b.stl");
    {
        CCadJob job{CString(bin)};
        WriteStlFile(job, mesh, false, numbers);
        EXPECT_EQ(job.Log().Size(), 0u);
    }
    const std::string bytes = FileContent(bin);
    ASSERT_EQ(bytes.size(), 84u + 2 * 50u);
    EXPECT_EQ(bytes[80], 2);
    EXPECT_EQ(bytes[84 + 48], 10); // attribute word 10
    // "b.stl, V<version>, <date>, UNITS=mm" in bytes of text, zero-filled.
    EXPECT_EQ(bytes.substr(0, 8), "b.stl, V");
    const std::string header = bytes.substr(0, 80);
    EXPECT_NE(header.find(", UNITS=mm"), std::string::npos);
    EXPECT_EQ(header.find('\0'), header.find(", UNITS=mm") + 10);
    EXPECT_EQ(header.back(), '\0');

    // A long name is cut between characters and the unit mark stays whole.
    for (const std::string& name : {std::string(100, 'n') + ".stl", [] {
                                        std::string u;
                                        for (int i = 0; i < 50; ++i)
                                            u += "\xC3\xA4"; // a-umlaut
                                        return u + ".stl";
                                    }()}) {
        const std::string path = scratch.Path(name);
        CCadJob job{CString::FromUtf8(path)};
        WriteStlFile(job, mesh, false, numbers);
        const std::string head = FileContent(path).substr(0, 80);
        EXPECT_EQ(head.substr(80 - 10), ", UNITS=mm") << name;
        const std::string cutName = head.substr(0, head.find(", V"));
        EXPECT_EQ(CString::FromUtf8(cutName).ToUtf8(), cutName) << "cut inside a character";
        EXPECT_TRUE(name.compare(0, cutName.size(), cutName) == 0);
    }

    const std::string txt = scratch.Path("t.stl");
    {
        CCadJob job{CString(txt)};
        WriteStlFile(job, mesh, true, numbers);
    }
    const std::string text = FileContent(txt);
    EXPECT_EQ(text.substr(0, 13), "solid part\r\nf");
    EXPECT_NE(text.find("vertex 0. 2. 0.\r\n"), std::string::npos);
    EXPECT_NE(text.find("vertex 1.25 1. 0.5\r\n"), std::string::npos);
    for (const std::string& path : {bin, txt}) {
        SCOPED_TRACE(path);
        CCadMessageLog log;
        std::unique_ptr<CTrirep> back = ReadStlMesh(CString(path), &log);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetTriangleCount(), 2);
        EXPECT_EQ(log.Size(), 0u);
        // Below 10 mm, yet read back in millimetres: the binary header names its unit.
        EXPECT_NEAR(back->GetBoundingBox().xmax, 1.25, 1e-6);
        EXPECT_NEAR(back->GetBoundingBox().ymax, 2.0, 1e-6);
    }

    // A stopped write and one without triangles keep the old file.
    std::stop_source stop;
    stop.request_stop();
    {
        CCadJob job{CString(txt), stop.get_token()};
        WriteStlFile(job, mesh, true, numbers);
        ASSERT_EQ(job.Log().Size(), 1u);
        EXPECT_EQ(job.Log().Entries()[0].code, CADMSG_ABORTED);
    }
    {
        CCadJob job{CString(txt)};
        WriteStlFile(job, CTrirep(), true, numbers);
        ASSERT_EQ(job.Log().Size(), 1u);
        EXPECT_EQ(job.Log().Entries()[0].code, CADMSG_GEOMETRY_EMPTY);
    }
    EXPECT_EQ(FileContent(txt), text);

    // A truncated written file: the count no longer fits.
    const SStlRead cut = ReadStl(std::string_view(bytes).substr(0, bytes.size() - 10));
    EXPECT_EQ(cut.mesh, nullptr);
    ASSERT_EQ(cut.log.size(), 1u);
    EXPECT_EQ(cut.log[0].code, CADMSG_UNEXPECTED_END);
}

// More facets than one output block holds (the count then goes into a header already in the
// file), across two meshes, with triangles left out between them and every kind of normal: the
// records built here by hand, field by field.
TEST(STLWrite, ABinaryFileOfManyBlocksHoldsEveryWrittenFacetInOrderAndTheirCount)
{
    struct SKind {
        const char* why;
        CVektor b, c;     // corners a + b and a + c beside a = (x, 0, 0)
        CVektor normal;   // unit (b - a) x (c - b)
    };
    const SKind kinds[] = {
        {"tilted: (5, 0, 0) x (-5, 4, 3) = (0, -15, 20)", {5, 0, 0}, {0, 4, 3}, {0, -0.6, 0.8}},
        {"along +x", {0, 1, 0}, {0, 1, 1}, {1, 0, 0}},
        {"no area: (0, 0, 1)", {1, 1, 1}, {2, 2, 2}, {0, 0, 1}},
        {"along -z", {0, 2, 0}, {2, 2, 0}, {0, 0, -1}},
        {"a hair's area is none: (0, 0, 1)", {1e-11, 0, 0}, {1e-11, 1e-11, 0}, {0, 0, 1}},
    };
    CTrirep first(CString("first")), second(CString("second"));
    std::string records;
    std::uint32_t count = 0;
    const auto add = [&](CTrirep& mesh, int i) {
        const SKind& kind = kinds[i % 5];
        const CVertex a(0.25 * i, 0, 0); // exact, and so are the differences
        const CVertex corner[3] = {a, a + kind.b, a + kind.c};
        const std::int32_t t = mesh.AddTriangle(corner[0], corner[1], corner[2], CVektor(0, 0, 1));
        if (i % 7 == 3) {
            mesh.Triangles()[std::size_t(t)].active = 0; // left out
            return;
        }
        if (i % 11 == 5) {
            mesh.Triangles()[std::size_t(t)].point[i % 3] = i % 2 ? -1 : 1 << 30; // a corner missing: left out
            return;
        }
        for (double v : {kind.normal.x, kind.normal.y, kind.normal.z})
            PutFloat(records, static_cast<float>(v));
        for (const CVertex& p : corner)
            for (double v : {p.x, p.y, p.z})
                PutFloat(records, static_cast<float>(v));
        records += std::string("\x0A\x00", 2); // attribute word 10
        ++count;
    };
    for (int i = 0; i < 30'000; ++i)
        add(first, i);
    for (int i = 30'000; i < 30'013; ++i)
        add(second, i);
    ASSERT_GT(records.size(), std::size_t(1) << 20);
    CGroupArray part(CString("part"));
    part.Add(std::make_unique<CTrirep>(first));
    part.Add(std::make_unique<CTrirep>(second));

    CCadScratch scratch;
    const std::string path = scratch.Path("many.stl");
    CCadJob job{CString(path)};
    WriteStlFile(job, part, false, SWriterNumbers {});
    EXPECT_EQ(job.Log().Size(), 0u);
    const std::string bytes = FileContent(path);
    ASSERT_EQ(bytes.size(), 84 + records.size());
    std::string counted;
    PutU32(counted, count);
    EXPECT_EQ(bytes.substr(80, 4), counted);
    for (std::size_t at = 84; at < bytes.size(); at += 50)
        if (bytes.compare(at, 50, records, at - 84, 50) != 0) {
            ADD_FAILURE() << "record " << (at - 84) / 50 << " differs";
            break;
        }
}

TEST(STLHook, TheInitialContactReadsItsOutsideMeshThroughTheInstalledReader)
{
    const CCadScratch scratch;
    const std::string file = scratch.Write(
        "contact.stl", "solid c\n" + Facet("0 0 1", "0 0 0", "10 0 0", "0 10 0") +
                           Facet("0 0 1", "10 0 0", "10 10 0", "0 10 0") + "endsolid c\n");
    SetExternalMeshReader({});
    EXPECT_EQ(ReadExternalMesh(CString::FromUtf8(file)), nullptr); // nothing installed yet

    InstallExchangeHooks();
    const std::unique_ptr<CTrirep> mesh = ReadExternalMesh(CString::FromUtf8(file));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
    EXPECT_EQ(ReadExternalMesh(CString::FromUtf8(scratch.Path("missing.stl"))), nullptr);
    EXPECT_EQ(ReadExternalMesh(CString::FromUtf8(scratch.Write("empty.stl", ""))), nullptr);
    SetExternalMeshReader({});
}
