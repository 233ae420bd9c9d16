// VDA-FS reading: the line rules, statements and conversion on hand-built files, and the shared
// real files (which leave out the sequence columns) as they are and padded.

#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/vdafs/VDAFile.h"
#include "geometry/core/GroupArray.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Statement lines as the format wants them: text to column 72, sequence 10, 20, ... in 73 to 80,
// the file closed by its END statement unless `end` is false (a file's first part).
std::string Lines(std::vector<std::string> texts, int width = 72, bool end = true)
{
    if (end)
        texts.push_back("QUORIX = END");
    std::string out;
    int seq = 0;
    for (const std::string& t : texts) {
        std::string line = t;
        line.resize(static_cast<std::size_t>(width), ' ');
        char number[16];
        std::snprintf(number, sizeof number, "%8d", seq += 10);
        out += line + number + "\r\n";
    }
    return out;
}

struct SVdaRead {
    std::unique_ptr<CGroupArray> group;
    std::vector<SCadMessage> log;
};

SVdaRead ReadVda(const std::string& bytes)
{
    CCadJob job(CString("/x/part.vda"));
    SVdaRead r;
    r.group = ReadVdaBytes(job, bytes);
    r.log = job.Log().Entries();
    return r;
}

const std::string kCurve = "C1 = CURVE / 1, 0., 1., 2, 0., 10., 0., 5., 0., 0.";
const std::string kSurf = "S1 = SURF / 1, 1, 0., 1., 0., 1., 2, 2, 0., 10., 0., 0.,";
const std::string kSurfZ = "0., 0., 10., 0., 0., 0., 0., 0.";

} // namespace

TEST(VDARead, LineRulesAndStatements)
{
    std::string curve16 = "C2 = CURVE / 1, 0., 1., 16,";
    std::vector<std::string> c16{curve16};
    for (int d = 0; d < 3; ++d)
        c16.push_back("1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1." + std::string(d < 2 ? "," : ""));
    std::vector<std::string> c15{"C2 = CURVE / 1, 0., 1., 15,"};
    for (int d = 0; d < 3; ++d)
        c15.push_back("1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1., 1." + std::string(d < 2 ? "," : ""));
    struct SRow {
        std::string bytes;
        std::int32_t members; // top-level members of the result, -1: none
        std::vector<std::int32_t> codes;
        std::int32_t line;
        const char* why;
    };
    const SRow rows[] = {
        {Lines({kCurve}, 71), 1, {}, 0, "79 columns: read as if padded"},
        {Lines({kCurve, "C2 = CURVE / 1, 0., 1., 1, 0., 0., 0.", "$$ c"}).substr(0, 80 * 2 + 4) +
             "$$ comment                                                              00000020\r\n",
         2, {17}, 3, "sequence 10, 20, 20: the third line"},
        {kCurve + "\n" + Lines({"C2 = CURVE / 1, 0., 1., 1, 0., 0., 0."}).substr(0, 72) + "    XY  \n", 1, {17}, 2,
         "columns 73 to 80 neither blank nor a number"},
        {Lines(c16), 0, {17, 17}, 1, "order 16 fails"},
        {Lines(c15), 1, {}, 0, "order 15 is read"},
        {Lines({"C1 = CURVE / 1, 0., 1., 2, 0., 10., 0., 5., 0.", "0."}), 0, {17, 17}, 1, "a line end without comma"},
        {Lines({kCurve, "P1 = POINT / 1., 2., 3.", "G1 = GROUP / 2, C1, P1"}), 1, {}, 0, "group of a curve and a point"},
        {Lines({"P1 = POINT / 1., 2., 3.", "H = HEADER / 1", "text", "C1 = circle / 1"}), 0, {17}, 4,
         "lower-case keyword"},
        {Lines({kCurve, "C1 = CURVE / 1, 0., 1., 1, 0., 0., 0."}), 1, {}, 0, "the later of two names"},
        {Lines({kSurf, kSurfZ}), 1, {}, 0, "an untrimmed surface"},
        {Lines({"S1 = SURF / 0, 1, 0., 0., 1., 2, 2, 0., 10., 0., 0.,", kSurfZ}), 0, {17, 17}, 1,
         "a surface without patches along s"},
        {Lines({"S1 = SURF / 1, 0, 0., 1., 0., 2, 2, 0., 10., 0., 0.,", kSurfZ}), 0, {17, 17}, 1,
         "a surface without patches along t"},
        {Lines({"G1 = GROUP / 1, X1"}), 0, {17, 17}, 1, "unknown member"},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.why);
        const SVdaRead r = ReadVda(row.bytes);
        ASSERT_NE(r.group, nullptr);
        EXPECT_EQ(r.group->GetSize(), row.members);
        std::vector<std::int32_t> codes;
        for (const SCadMessage& m : r.log)
            codes.push_back(m.code);
        EXPECT_EQ(codes, row.codes);
        if (!r.log.empty()) {
            EXPECT_EQ(r.log[0].line, row.line);
        }
    }
    // The group holds only the curve, which is not at the top level again.
    const SVdaRead g = ReadVda(Lines({kCurve, "P1 = POINT / 1., 2., 3.", "G1 = GROUP / 2, C1, P1"}));
    auto* group = dynamic_cast<CGroupArray*>(g.group->GetAt(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetSize(), 1);
    EXPECT_TRUE(group->GetAt(0)->IsSpline());
}

TEST(VDARead, FaceTrimsItsSurfaceOnce)
{
    const std::string bytes = Lines({kSurf, kSurfZ,
                                     "K1 = CURVE / 1, 0., 1., 2, 0., 10., 0., 0., 0., 0.",
                                     "B1 = CONS / S1, K1, 0., 4., 4, 0., 1., 2., 3., 4.,",
                                     "2, .1, .8, .1, 0., 2, .9, 0., .1, .8,",
                                     "2, .9, -.8, .9, 0., 2, .1, 0., .9, -.8",
                                     "F1 = FACE / S1, 1, 1, B1, 0., 4."});
    const SVdaRead r = ReadVda(bytes);
    ASSERT_NE(r.group, nullptr);
    EXPECT_TRUE(r.log.empty());
    ASSERT_EQ(r.group->GetSize(), 1); // the face; the surface and the CONS's curve not again
    EXPECT_TRUE(r.group->GetAt(0)->IsSurface());
    EXPECT_EQ(r.group->GetAt(0)->GetName(), CString("F1"));
}

// Lines without columns 73 to 80 (trailing blanks and sequence numbers stripped, as many
// systems write them) read as if padded; numbered and bare lines may mix; a message names
// the file line, whether or not the lines carry numbers.
TEST(VDARead, ShortLinesReadAsPaddedAndMessagesNameTheFileLine)
{
    const std::string bare = kCurve + "\n" + kSurf + "\r\n" + kSurfZ + "\n";
    const SVdaRead plain = ReadVda(bare + "Q = END\n");
    ASSERT_NE(plain.group, nullptr);
    EXPECT_TRUE(plain.log.empty());
    EXPECT_EQ(plain.group->GetSize(), 2);

    // A numbered header, then bare lines (as the shared surface file has it).
    const SVdaRead mixed = ReadVda(Lines({"H = HEADER / 1", "free text"}, 72, false) + bare + "Q = END\n");
    ASSERT_NE(mixed.group, nullptr);
    EXPECT_TRUE(mixed.log.empty());
    EXPECT_EQ(mixed.group->GetSize(), 2);

    // A bad number on the fourth file line; and a statement the file ends inside.
    const SVdaRead bad = ReadVda(bare + "C3 = CURVE / 1, 0., 1., 1, 0., x, 0.\n");
    ASSERT_EQ(bad.log.size(), 2u);
    EXPECT_EQ(bad.log[0].code, CADMSG_SYNTAX_VDA);
    EXPECT_EQ(bad.log[0].line, 4);
    EXPECT_EQ(bad.group->GetSize(), 2);
    const SVdaRead cut = ReadVda(bare + "C3 = CURVE / 1, 0., 1., 2,\n0., 1.,\n");
    ASSERT_FALSE(cut.log.empty());
    EXPECT_EQ(cut.log[0].line, 5);
    // A number that falls after a bare line must still rise above the last one met.
    const SVdaRead fall = ReadVda(Lines({kCurve, "C2 = CURVE / 1, 0., 1., 1, 0., 0., 0."}, 72, false) + "$$ bare\n" +
                            Lines({"C3 = CURVE / 1, 0., 1., 1, 0., 0., 0."}));
    ASSERT_EQ(fall.log.size(), 1u);
    EXPECT_EQ(fall.log[0].line, 4);
}

// Every shared real file imports with geometry, as it is (none has columns 73 to 80 on all its
// lines) and padded to the format's 80 columns with sequence numbers.
TEST(VDARealFiles, AsTheyAreAndPadded)
{
    const auto folder = cad_data::Folder("vda");
    if (folder.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    const auto files = cad_data::Files(folder, {".vda"});
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        CCadMessageLog log;
        std::unique_ptr<CGeo> geometry;
        EXPECT_TRUE(ImportCadFile(CString(path.string()), 0, geometry, log));
        // Two of them stop without their END statement, and say so.
        const std::string text = FileContent(path);
        const bool ended = text.find("= END") != std::string::npos;
        for (const SCadMessage& m : log.Entries())
            if (ended || m.code != CADMSG_NO_END_STATEMENT)
                ADD_FAILURE() << "code " << m.code << " line " << m.line;
        ASSERT_NE(geometry, nullptr);
        const std::int32_t found = geometry->Count(GEO_SPLINE) + geometry->Count(GEO_SPLINE_SURFACE);
        EXPECT_GE(found, 1);

        std::istringstream in(text);
        std::vector<std::string> texts;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find("= END") == std::string::npos) // Lines() closes the file
                texts.push_back(line.substr(0, std::min<std::size_t>(line.size(), 72)));
        }
        CCadScratch scratch;
        std::unique_ptr<CGeo> padded;
        EXPECT_TRUE(ImportCadFile(CString(scratch.Write("padded.vda", Lines(texts))), 0, padded, log));
        for (const SCadMessage& m : log.Entries())
            ADD_FAILURE() << "code " << m.code << " line " << m.line;
        ASSERT_NE(padded, nullptr);
        EXPECT_EQ(padded->Count(GEO_SPLINE) + padded->Count(GEO_SPLINE_SURFACE), found);
    }
}

// A file cut at the end of a statement reads as whole files do, but for its END statement: the
// read names it as cut short and keeps what it holds. (The first six lines of a real file that is
// one trimmed face read as one curve, with nothing said.)
TEST(VDARead, AFileWithoutItsEndStatementIsNamedAsCutShort)
{
    const SVdaRead whole = ReadVda(Lines({kCurve}));
    EXPECT_TRUE(whole.log.empty());
    const SVdaRead cut = ReadVda(Lines({kCurve}, 72, false));
    ASSERT_NE(cut.group, nullptr);
    EXPECT_EQ(cut.group->GetSize(), 1);
    ASSERT_EQ(cut.log.size(), 1u);
    EXPECT_EQ(cut.log[0].code, CADMSG_NO_END_STATEMENT);
    EXPECT_FALSE(cut.log[0].IsError());

    const auto real = cad_data::File("vda", "FC267.vda");
    if (real.empty())
        return;
    std::istringstream in(FileContent(real));
    std::string head;
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i)
        head += line + "\n";
    CCadScratch scratch;
    CCadMessageLog log;
    std::unique_ptr<CGeo> geometry;
    EXPECT_TRUE(ImportCadFile(CString(scratch.Write("cut.vda", head)), 0, geometry, log));
    const auto entries = log.Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const SCadMessage& m) { return m.code == CADMSG_NO_END_STATEMENT; }));
}

TEST(VDARead, GroupNestingOver256LevelsStopsReading)
{
    std::vector<std::string> texts{kCurve, "G0 = GROUP / 1, C1"};
    for (int k = 1; k <= 256; ++k)
        texts.push_back("G" + std::to_string(k) + " = GROUP / 1, G" + std::to_string(k - 1));
    const SVdaRead r = ReadVda(Lines(texts));
    ASSERT_NE(r.group, nullptr);
    ASSERT_EQ(r.log.size(), 2u); // the 257th level, logged by the step and by the statement loop
    EXPECT_EQ(r.log[0].code, CADMSG_SYNTAX_VDA);
    EXPECT_EQ(r.log[0].line, static_cast<int>(texts.size()));
    EXPECT_EQ(r.group->GetSize(), 1); // G255 holds all below it
}
