/*
 * Checks the reading of IGES files as 80-column records with a section letter in column 73: the
 * global section, the directory entries, then tokens of parameter data. Most tests build a small
 * file in memory with the fixture, hand it over with SetBytes, and call ReadGlobalSection before
 * ReadDirectorySection; only then do they use Entries and SeekParameterData. SParameterReader
 * takes a shortcut and seeks straight to a P record to test single tokens. Tests of ReadSections
 * go through real paths on disk, and one imports a whole file. Expected faults are compared as
 * message codes from the job's log.
 */
#include "exchange/iges/IGSFile.h"

#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "geometry/core/Box.h"
#include "geometry/core/Geo.h"
#include "tests/FileContent.h"
#include "tests/exchange/CadDataFolder.h"
#include "tests/exchange/CadScratch.h"
#include "tests/exchange/iges/IgesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace iges_fixture;

namespace {

// Keeps log order and repeats, so a comparison with the result checks how many messages came and
// in what order, not just that one is present.
std::vector<std::int32_t> Codes(CCadJob& job)
{
    std::vector<std::int32_t> codes;
    for (const SCadMessage& m : job.Log().Entries())
        codes.push_back(m.code);
    return codes;
}

// A file of one point entity with the given global section.
std::string PointFile(const std::string& global)
{
    SFile f;
    f.global = global;
    f.entities.push_back(Entity(116, "116,1.,2.,3.;"));
    return f.Build();
}

// A reader standing at column 1 of one P record holding `data`.
struct SParameterReader {
    // Neither the global section nor the directory is read here, so tokens are split with the
    // delimiters the reader starts with. Both Section calls share `seq`, which makes `more` the
    // record that follows `data`.
    explicit SParameterReader(const std::string& data, const std::string& more = {})
    {
        int seq = 0;
        int g = 0;
        bytes = Record("", 'S', 1) + Section(Global(), 'G', 72, g) + Section(data, 'P', 64, seq, 1, true);
        if (!more.empty())
            bytes += Section(more, 'P', 64, seq, 1, true);
        file.SetBytes(bytes);
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // googletest does not allow that in a constructor.
        EXPECT_EQ(file.SeekParameterData(1), 1);
    }
    // Must stay above `file`: members are constructed in declaration order, and the reader is
    // built from this job.
    CCadJob job{CString("mem.igs")};
    CIGSFile file{job};
    std::string bytes;
};

} // namespace

TEST(IGSFile, GlobalDelimitersAndUnits)
{
    struct SCase {
        const char* why;
        std::string global;
        char param, record;
        // Millimetres per unit of the file.
        double unit;
    };
    // In "1H,,1H;," the text 1H, is a one-character string holding the comma, the next comma ends
    // that parameter, and 1H; gives the record delimiter. In "1H,,," the comma after the first
    // parameter's end closes an empty second one, so ';' stays.
    const SCase cases[] = {
        {"two empty parameters keep the defaults", Global(",,"), ',', ';', 1.0},
        {"the usual Hollerith delimiters", Global("1H,,1H;,"), ',', ';', 1.0},
        {"a comma and an empty second keeps ';'", Global("1H,,,"), ',', ';', 1.0},
        {"inch", Global("1H,,1H;,", 1, "4HINCH"), ',', ';', 25.4},
        {"flag 3 ignores the units name", Global("1H,,1H;,", 3, "2HFT"), ',', ';', 1.0},
        {"metre", Global("1H,,1H;,", 6, "1HM"), ',', ';', 1000.0},
        {"an unknown flag is millimetres", Global("1H,,1H;,", 99, "2HMM"), ',', ';', 1.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        CCadJob job(CString("mem.igs"));
        CIGSFile file(job);
        const std::string bytes = PointFile(c.global);
        file.SetBytes(bytes);
        ASSERT_EQ(file.ReadGlobalSection(), 1);
        EXPECT_EQ(file.ParameterDelimiter(), c.param);
        EXPECT_EQ(file.RecordDelimiter(), c.record);
        EXPECT_DOUBLE_EQ(file.UnitFactor(), c.unit);
        // Defaults and even the unknown flag 99 are accepted silently.
        EXPECT_TRUE(job.Log().Entries().empty());
        // The directory can be read only if the global section ended at the right record, so this
        // also checks where each variant stopped.
        ASSERT_EQ(file.ReadDirectorySection(), 1);
        EXPECT_EQ(file.Entries().size(), 1u);
    }
}

TEST(IGSFile, SemicolonAndColonDelimiters)
{
    CCadJob job(CString("mem.igs"));
    CIGSFile file(job);
    // The new parameter delimiter counts from the second parameter on: 1H: is already closed by
    // ';', and the whole section ends at ':' instead of ';'.
    const std::string bytes = PointFile("1H;,1H:;4HTEST;8HTEST.IGS;4HTOOL;4HPREP;32;38;6;308;15;4HTEST;1.0;2;2HMM;1;0.01;"
                                        "1H1;0.001;1000.0;4HNAME;4HCORP:");
    file.SetBytes(bytes);
    ASSERT_EQ(file.ReadGlobalSection(), 1);
    EXPECT_EQ(file.ParameterDelimiter(), ';');
    EXPECT_EQ(file.RecordDelimiter(), ':');
}

// The start record shrinks to 20 characters of text plus the 8 of "S      1", so its section
// letter stands in column 21 instead of 73. The records after it keep their full width. The
// general failure is logged first, then the global-section error.
TEST(IGSFile, ShortRecordsAreRejectedBeforeTheGlobalSection)
{
    CCadScratch scratch;
    std::string bytes = PointFile(Global());
    // Trailing blanks cut as an editor would: the start record loses its padding.
    bytes = "hand-built test file" + std::string("S      1\n") + bytes.substr(bytes.find('\n') + 1);
    CCadJob job(CString(scratch.Write("short.igs", bytes).c_str()));
    CIGSFile file(job);
    EXPECT_FALSE(file.ReadSections());
    EXPECT_EQ(Codes(job), (std::vector<std::int32_t>{CADMSG_FAILED, CADMSG_IGES_GLOBAL}));
    EXPECT_TRUE(job.Log().HasError());
}

namespace {

// What copies and transfers leave behind the last of a file's fixed records: a line end of
// either kind, padding blanks, an end-of-file mark (^Z).
const char* const kRecordTrailers[] = {"", "\n", "\r\n", "    ", "   \n", "\x1a", "\r\n\x1a", "\n\n"};

// Makes line ends and ^Z visible in the trace, where the trailers would otherwise look alike.
std::string Shown(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\x1a' ? "^Z" : std::string(1, c);
    return out;
}

} // namespace

// Fixed 80-byte records without line ends read like lines, with or without something after the
// last record; they were refused with "Unknown error in file" and a global-section error at
// line 1, and so was such a file with one line feed at its end.
TEST(IGSFile, FixedRecordsWithoutLineEndsAreRead)
{
    CCadScratch scratch;
    std::string records = PointFile(Global("1H,,1H;,", 1, "4HINCH"));
    records.erase(std::remove(records.begin(), records.end(), '\n'), records.end());
    // Without line ends a record is found by its offset alone, so one record of another length
    // would shift all that follow.
    ASSERT_EQ(records.size() % 80, 0u);
    for (const char* trailer : kRecordTrailers) {
        SCOPED_TRACE(Shown(trailer));
        CCadJob job(CString(scratch.Write("records.igs", records + trailer).c_str()));
        CIGSFile file(job);
        ASSERT_TRUE(file.ReadSections());
        EXPECT_TRUE(job.Log().Entries().empty());
        // The default factor is 1, so 25.4 proves that the global section was really read.
        EXPECT_DOUBLE_EQ(file.UnitFactor(), 25.4);
        EXPECT_EQ(file.Entries().size(), 1u);
    }
}

// A real file rewritten as fixed records (its lines cut to 80 columns and joined) imports as the
// file itself does, whatever trails its last record.
TEST(IGSFile, RealFileAsFixedRecordsImportsTheSame)
{
    const auto path = cad_data::File("iges", "bug24012_face.igs");
    if (path.empty())
        GTEST_SKIP() << "no folder of real CAD files";
    std::string bytes = FileContent(path);
    std::string records;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A last line without a line feed runs to the end of the file; `start` then becomes size +
        // 1, which ends the loop.
        end = end == std::string::npos ? bytes.size() : end;
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A shorter line would pull the next record forward in the joined text, so the test stops
        // here rather than compare a damaged file.
        ASSERT_GE(line.size(), 80u);
        records += line.substr(0, 80);
        start = end + 1;
    }
    std::unique_ptr<CGeo> original;
    CCadMessageLog log;
    ASSERT_TRUE(ImportCadFile(CString(path.string()), 0, original, log));
    // Without at least one surface the comparisons below could hold for two empty results.
    ASSERT_GE(original->Count(GEO_SPLINE_SURFACE), 1);
    CCadScratch scratch;
    for (const char* trailer : kRecordTrailers) {
        SCOPED_TRACE(Shown(trailer));
        std::unique_ptr<CGeo> fixed;
        CCadMessageLog fixedLog;
        ASSERT_TRUE(ImportCadFile(CString(scratch.Write("records.igs", records + trailer)), 0, fixed, fixedLog));
        EXPECT_EQ(fixedLog.Size(), log.Size());
        EXPECT_EQ(fixed->Count(GEO_SPLINE_SURFACE), original->Count(GEO_SPLINE_SURFACE));
        // The bounds are compared exactly, without a tolerance, because both imports convert the
        // same digits.
        const SBox3D a = original->GetBoundingBox(), b = fixed->GetBoundingBox();
        EXPECT_EQ(a.xmin, b.xmin);
        EXPECT_EQ(a.ymax, b.ymax);
        EXPECT_EQ(a.zmax, b.zmax);
    }
}

TEST(IGSFile, ReadSectionsFromDiskAndMissingFile)
{
    CCadScratch scratch;
    {
        // Inch again, so that the factor cannot be mistaken for the default.
        CCadJob job(CString(scratch.Write("point.igs", PointFile(Global("1H,,1H;,", 1, "4HINCH"))).c_str()));
        CIGSFile file(job);
        ASSERT_TRUE(file.ReadSections());
        EXPECT_DOUBLE_EQ(file.UnitFactor(), 25.4);
        EXPECT_TRUE(job.Log().Entries().empty());
    }
    {
        CCadJob job(CString(scratch.Path("absent.igs").c_str()));
        CIGSFile file(job);
        EXPECT_FALSE(file.ReadSections());
        EXPECT_EQ(Codes(job), std::vector<std::int32_t>{CADMSG_CANNOT_OPEN});
    }
    {
        // An empty path gets a code of its own, apart from that of a file that cannot be opened.
        CCadJob job{CString()};
        CIGSFile file(job);
        EXPECT_FALSE(file.ReadSections());
        EXPECT_EQ(Codes(job), std::vector<std::int32_t>{CADMSG_INVALID_PATH});
    }
}

TEST(IGSFile, NumberTokens)
{
    // One reader takes all tokens in turn, so each read must also leave the position at the start
    // of the next token; a wrong step shows up in the reads after it.
    SParameterReader r("12.5,1.0D-3,1.0E+,-7,,1.5d+02,+2.,x;");
    std::int32_t i = -1;
    double d = -1.0;
    ASSERT_EQ(r.file.ReadInt(i), 1);
    EXPECT_EQ(i, 12) << "the '.' is stepped over unexamined";
    // The first read took "12" and the '.', so the rest of "12.5" is read as a separate integer,
    // 5.
    ASSERT_EQ(r.file.ReadInt(i), 1);
    EXPECT_EQ(i, 5);
    ASSERT_EQ(r.file.ReadReal(d), 1);
    EXPECT_DOUBLE_EQ(d, 0.001);
    ASSERT_EQ(r.file.ReadReal(d), 1);
    EXPECT_DOUBLE_EQ(d, 1.0) << "an exponent without digits reads as far as it converts";
    ASSERT_EQ(r.file.ReadInt(i), 1);
    EXPECT_EQ(i, -7);
    ASSERT_EQ(r.file.ReadReal(d), 1);
    EXPECT_EQ(d, 0.0) << "empty parameter";
    ASSERT_EQ(r.file.ReadReal(d), 1);
    EXPECT_DOUBLE_EQ(d, 150.0);
    ASSERT_EQ(r.file.ReadReal(d), 1);
    EXPECT_DOUBLE_EQ(d, 2.0);
    EXPECT_EQ(r.file.ReadReal(d), 0) << "a letter starts no real";
    // Only the letter is logged; the incomplete exponent and the empty parameter pass without a
    // message.
    EXPECT_EQ(Codes(r.job), std::vector<std::int32_t>{CADMSG_SYNTAX_IGES});
}

TEST(IGSFile, ParametersAfterTheRecordDelimiterReadZero)
{
    SParameterReader r("116,5;");
    std::int32_t i = 0;
    ASSERT_EQ(r.file.ReadInt(i), 1);
    ASSERT_EQ(r.file.ReadInt(i), 1);
    EXPECT_EQ(i, 5);
    // Reading past ';' succeeds with zero or empty text and does not move on, so it can be
    // repeated, and reals and strings can be mixed. The starting values -1 and "old" show that the
    // output is really overwritten.
    for (int k = 0; k < 3; ++k) {
        double d = -1.0;
        ASSERT_EQ(r.file.ReadReal(d), 1);
        EXPECT_EQ(d, 0.0);
        std::string s = "old";
        ASSERT_EQ(r.file.ReadString(s), 1);
        EXPECT_EQ(s, "");
    }
    // A huge count after ';' reads 0 and reserves nothing.
    std::vector<std::int32_t> pointers;
    EXPECT_EQ(r.file.ReadPointers(1000000000, pointers), 0);
}

TEST(IGSFile, HollerithStrings)
{
    // 11 characters that start 5 columns before the end of the data columns.
    const std::string head = std::string(56, ' ') + "11HHELLO";
    ASSERT_EQ(head.size(), 64u);
    // The count and "HELLO" fill columns 57 to 64, so the remaining 6 of the 11 characters come
    // from the next record.
    SParameterReader r(head, " WORLD,3Habc,3habc,0H,2H\xc3\xa9;");
    std::string s;
    ASSERT_EQ(r.file.ReadString(s), 1);
    EXPECT_EQ(s, "HELLO WORLD") << "the record break adds nothing";
    ASSERT_EQ(r.file.ReadString(s), 1);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(r.file.ReadString(s), 0) << "lower-case h";
    EXPECT_EQ(IgesText("\xc3\xa9"), CString::FromUtf8("\xc3\xa9"));
    // A lone E9 byte is not valid UTF-8, so it is taken as code page 1252, while the valid pair
    // above is decoded as UTF-8.
    EXPECT_EQ(IgesText("\xe9"), CString::FromCp1252("\xe9"));
}

TEST(IGSFile, PointerColumnsAreNotData)
{
    // Data up to column 64, the entry pointer in columns 66-72: the next token is in the next record.
    const std::string head = "116," + std::string(59, ' ') + "7";
    ASSERT_EQ(head.size(), 64u);
    SParameterReader r(head, ",8;");
    std::int32_t i = 0;
    ASSERT_EQ(r.file.ReadInt(i), 1);
    ASSERT_EQ(r.file.ReadInt(i), 1);
    // The number ends with column 64 although no delimiter follows it there; reading on would take
    // in digits of the entry pointer. The comma that closes it opens the next record.
    EXPECT_EQ(i, 7);
    ASSERT_EQ(r.file.ReadInt(i), 1);
    EXPECT_EQ(i, 8);
}

TEST(IGSFile, DirectoryEntryFields)
{
    SFile f;
    SEntity a = Entity(110, "110,0.,0.,0.,1.,0.,0.;");
    // Four fields of two digits each: blank status 1, subordinate 2, entity use 3, hierarchy 4.
    a.status = "01020304";
    a.colour = -5;
    a.form = 3;
    a.label = "  AB  ";
    a.transformation = 5;
    a.lineCount = 0;
    SEntity b = Entity(130, "130,1;");
    b.subscript = 42;
    SEntity c = Entity(124, "124,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;");
    f.entities = {a, b, c};
    const std::string bytes = f.Build();
    CCadJob job(CString("mem.igs"));
    CIGSFile file(job);
    file.SetBytes(bytes);
    ASSERT_EQ(file.ReadGlobalSection(), 1);
    ASSERT_EQ(file.ReadDirectorySection(), 1) << "a directory followed by P data";
    const auto& e = file.Entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, 110);
    EXPECT_EQ(e[0].parameterPointer, 1);
    // Each entry takes two D records, so the entry at index k starts at D number 2k + 1. The
    // pointer 5 therefore becomes index 2, the 124; an entry without a matrix gets -1.
    EXPECT_EQ(e[0].transformation, 2);
    EXPECT_EQ(e[0].blankStatus, 1);
    EXPECT_EQ(e[0].subordinate, 2);
    EXPECT_EQ(e[0].entityUse, 3);
    EXPECT_EQ(e[0].hierarchy, 4);
    EXPECT_EQ(e[0].colour, -5);
    EXPECT_EQ(e[0].form, 3);
    EXPECT_EQ(e[0].label, "AB");
    EXPECT_EQ(e[0].parameterLineCount, 1) << "0 lines count as 1";
    EXPECT_EQ(e[0].subscript, 1) << "0: the first D number";
    EXPECT_EQ(e[0].ordinal, 1);
    EXPECT_EQ(e[1].transformation, -1);
    EXPECT_EQ(e[1].subscript, 42);
    EXPECT_EQ(e[2].ordinal, 3);
    EXPECT_TRUE(IsSupportedIgesType(110));
    // An unsupported type still has its place among the entries, which keeps the indices of later
    // entries in step with their D numbers.
    EXPECT_FALSE(IsSupportedIgesType(130));
    EXPECT_TRUE(job.Log().Entries().empty());
}

TEST(IGSFile, DirectoryFaults)
{
    struct SCase {
        const char* why;
        int line;          // 0-based line to change
        std::size_t column;
        char c;
        std::vector<std::int32_t> codes;
    };
    // Lines: S, G (x3), D, D, ... (the global text takes three G records).
    const SCase cases[] = {
        {"letter in a directory field", 4, 3, 'x', {CADMSG_SYNTAX_IGES, CADMSG_IGES_DIRECTORY}},
        {"letter in the status", 4, 66, 'x', {CADMSG_IGES_DIRECTORY, CADMSG_IGES_DIRECTORY}},
        {"second record of another type", 5, 7, '7', {CADMSG_IGES_DIRECTORY}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        SFile f;
        f.entities.push_back(Entity(116, "116,1.,2.,3.;"));
        std::string bytes = f.Build();
        std::size_t pos = 0;
        for (int l = 0; l < c.line; ++l)
            pos = bytes.find('\n', pos) + 1;
        // Guards the line numbers in the table: if the global text took another number of records,
        // the change would hit the wrong section.
        ASSERT_EQ(bytes[pos + 72], 'D');
        // One character replaces another, so the record keeps its 80 columns. In the last case 116
        // becomes 117 in the second record and no longer agrees with the first.
        bytes[pos + c.column] = c.c;
        CCadJob job(CString("mem.igs"));
        CIGSFile file(job);
        file.SetBytes(bytes);
        ASSERT_EQ(file.ReadGlobalSection(), 1);
        EXPECT_EQ(file.ReadDirectorySection(), 0);
        EXPECT_EQ(Codes(job), c.codes);
    }
}

TEST(IGSFile, DirectoryEndingTheFile)
{
    SFile f;
    f.entities.push_back(Entity(116, "116,1.,2.,3.;"));
    std::string bytes = f.Build();
    // The first cut leaves the data columns of the P record behind; the second goes back to the
    // last line end, so the file stops right after a complete D record.
    bytes = bytes.substr(0, bytes.find("P      1"));
    bytes = bytes.substr(0, bytes.rfind('\n', bytes.size()) + 1);
    CCadJob job(CString("mem.igs"));
    CIGSFile file(job);
    file.SetBytes(bytes);
    ASSERT_EQ(file.ReadGlobalSection(), 1);
    EXPECT_EQ(file.ReadDirectorySection(), 1);
    EXPECT_EQ(file.Entries().size(), 1u);
}

TEST(IGSFile, SeekOutOfDirectoryOrder)
{
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "P data against DE order" : "P data in DE order");
        SFile f;
        f.reverseParameters = reverse;
        for (int k = 0; k < 5; ++k)
            f.entities.push_back(Entity(116, "116," + std::to_string(k) + ".,0.,0.;"));
        const std::string bytes = f.Build();
        CCadJob job(CString("mem.igs"));
        CIGSFile file(job);
        file.SetBytes(bytes);
        ASSERT_EQ(file.ReadGlobalSection(), 1);
        ASSERT_EQ(file.ReadDirectorySection(), 1);
        // Covers a jump to the last entry, steps backwards and forwards, and a return to the first
        // entry after others were read.
        for (const int k : {0, 4, 2, 1, 3, 0}) {
            SCOPED_TRACE(k);
            const CIgesDirEntry& e = file.Entries()[static_cast<std::size_t>(k)];
            ASSERT_EQ(file.SeekParameterData(e.parameterPointer), 1);
            std::int32_t type = 0;
            double x = -1.0;
            ASSERT_EQ(file.ReadInt(type), 1);
            EXPECT_EQ(type, 116);
            ASSERT_EQ(file.ReadReal(x), 1);
            // All entries are of type 116, so only x, which equals the entry's index, tells whose
            // record was reached.
            EXPECT_EQ(x, k);
        }
        EXPECT_EQ(file.SeekParameterData(99), 0) << "no such record: no message at the end of the file";
        EXPECT_TRUE(job.Log().Entries().empty());
    }
}

TEST(IGSFile, SeekStopsAtARejectedParameterRecord)
{
    SFile f;
    f.entities.push_back(Entity(116, "116,1.,2.,3.;"));
    f.entities.push_back(Entity(116, "116,4.,5.,6.;"));
    std::string bytes = f.Build();
    // The first P record loses its sequence number.
    const std::size_t p = bytes.find("P      1");
    // Seven characters replace seven, so the record keeps its width and only its number is wrong.
    bytes.replace(p + 1, 7, "      0");
    CCadJob job(CString("mem.igs"));
    CIGSFile file(job);
    file.SetBytes(bytes);
    ASSERT_EQ(file.ReadGlobalSection(), 1);
    ASSERT_EQ(file.ReadDirectorySection(), 0) << "the rejected record ends the directory with code 23";
    // The P record after the last D record is checked while the directory is being read, so its
    // bad number fails the directory itself, before any seek, and the same code is logged twice.
    EXPECT_EQ(Codes(job), (std::vector<std::int32_t>{CADMSG_IGES_DIRECTORY, CADMSG_IGES_DIRECTORY}));
}
