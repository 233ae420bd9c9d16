#pragma once
// IGES files, the reading side: records, the parameter tokenizer, the global and directory
// sections.
//
// Stored form: 80-column records; column 73 holds the section letter (S, G, D, P, T), columns
// 74-80 the sequence number. G and D records carry data in columns 1-72, P records in 1-64
// (65-72 hold the entry's directory pointer and are never read as data). A directory entry is
// a pair of D records; every pointer is the sequence number of an entry's first D record and is
// kept as the entry's 0-based index, pointer / 2.
//
// The file is read once into memory and split into lines (byte ranges); a line is accepted as a
// record when it holds at least 80 bytes and a sequence number that is not 0. The accepted P
// records are indexed by sequence number, so a seek to an entity's parameters costs O(1) however
// the directory order relates to the parameter order, with the outcome (messages included) of
// reading forward from the first P record. Columns and Hollerith counts are bytes.
//
// Tokenizer rules the files in circulation depend on: a parameter read after the record
// delimiter reads 0 (missing trailing parameters are 0); an integer reader steps over the one
// character after the number unexamined ("12.5," reads 12, then 5); 'D' exponents are accepted.
// Messages go to the job's log: code 10 (bad record before the global section, an error), 20
// (bad character), 22 (global section), 23 (directory), 24 (parameter data).

#include "exchange/text/TextLines.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CCadJob;
class CGeo;
class CGroupArray;
class CIgesItem;

// What one read made of the file, for the caller's report.
struct SIgesReadStats {
    std::int64_t read = 0;      // supported entries whose parameters were read
    std::int64_t failed = 0;    // supported entries whose parameters could not be read
    std::int64_t dropped = 0;   // used entries left without the geometry they should have
    std::int64_t trimmed = 0;   // trimmed surfaces (143, 144, 510) in the result
    std::int32_t passes = 0;    // build passes run
    double readSeconds = 0.0;   // entity creation (parameter data)
    double buildSeconds = 0.0;  // preparation and build passes
};

// One directory entry (two D records).
struct CIgesDirEntry {
    std::int32_t type = 0;
    std::int32_t parameterPointer = 0;  // sequence number of the first P record
    std::int32_t structure = 0;
    std::int32_t lineFont = 0;
    std::int32_t level = 0;
    std::int32_t view = 0;
    std::int32_t transformation = -1;   // entry index of the matrix, -1 for none
    std::int32_t labelDisplay = 0;
    std::int32_t blankStatus = 0;       // status digits 1-2
    std::int32_t subordinate = 0;       // status digits 3-4
    std::int32_t entityUse = 0;         // status digits 5-6
    std::int32_t hierarchy = 0;         // status digits 7-8
    std::int32_t ordinal = 0;           // 1 for the first entry, 2 for the second, ...
    std::int32_t lineWeight = 0;
    std::int32_t colour = 0;            // 1-8 a colour number, negative: -pointer of a 314
    std::int32_t parameterLineCount = 1;
    std::int32_t form = 0;
    std::string label;                  // up to 8 bytes, blanks around removed
    std::int32_t subscript = 0;         // 0 in the file: the sequence number of the first D record
    std::int32_t useStatus = 0;         // 0 unset, 1 parameter space, 2 model space
    std::int32_t mark = 0;
    std::int32_t consumed = 0;
    std::int32_t error = 0;
};

// The entity types the reader builds.
bool IsSupportedIgesType(std::int32_t type);

// Millimetres per file unit for a unit flag of the global section; 1.0 for 2, 3 and unknown flags.
double IgesUnitFactor(std::int32_t unitFlag);

// A Hollerith string as text: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
CString IgesText(std::string_view bytes);

class CIGSFile {
public:
    explicit CIGSFile(CCadJob& job);
    ~CIGSFile();
    CIGSFile(const CIGSFile&) = delete;
    CIGSFile& operator=(const CIGSFile&) = delete;

    // The whole file in memory; the view must outlive the reader's use of it.
    void SetBytes(std::string_view bytes);

    // Steps 1-4 of a read: the job's file into memory, global and directory sections. False with
    // messages logged when the file cannot be read or a section fails.
    bool ReadSections();

    int ReadGlobalSection();
    int ReadDirectorySection();

    // The whole read: sections, entities, graph, parallel build, result in millimetres. Null
    // when an error was logged (code 8 for a stop) or a section failed.
    std::unique_ptr<CGroupArray> Read();
    // Steps after the sections, for bytes given by SetBytes.
    std::unique_ptr<CGroupArray> ReadEntitiesAndBuild();
    void CreateEntities();
    // Threads of the build loops (0: the platform's setting); the result does not depend on it.
    void SetThreadCount(int n) { m_threads = n; }
    const SIgesReadStats& Stats() const { return m_stats; }

    // The graph, for the entity classes: null / 0 / -1 outside the table or without an item.
    CIgesItem* Item(std::int32_t index) const;
    const CGeo* GeometryOf(std::int32_t index) const;
    std::int32_t TypeOf(std::int32_t index) const;
    CIgesDirEntry* Entry(std::int32_t index);
    void ClearNoOuterLoopFlags() { m_noOuterLoopFlags = false; }
    bool NoOuterLoopFlags() const { return m_noOuterLoopFlags; }
    // Whether `count` values of at least `perValue` parameters each can still be in the current
    // entity's parameter records (0 at the record delimiter); checked before anything is sized.
    bool CountFits(std::int64_t count, std::int64_t perValue = 1) const;
    // The name an entry's geometry gets ("T102:CRV_3:12").
    CString MakeName(std::int32_t index) const;

    // Tokenizer; each answers 1 on success, 0 on failure.
    int ReadLine();
    int SkipBlanks();
    int ReadInt(std::int32_t& value);
    int ReadReal(double& value);
    int ReadString(std::string& value);
    int ReadPointers(std::int32_t n, std::vector<std::int32_t>& pointers);
    int SeekParameterData(std::int32_t sequenceNumber);
    int ReadDirField(int field, std::int32_t& value);
    int ReadStatusPair(int pair, std::int32_t& value);

    // Bytes of parameter data left from the cursor to the end of the data columns of the
    // records that follow (a bound for counts before anything is reserved).
    std::size_t DataBytesLeft() const;

    const std::vector<CIgesDirEntry>& Entries() const { return m_entries; }
    std::vector<CIgesDirEntry>& Entries() { return m_entries; }
    double UnitFactor() const { return m_unitFactor; }
    char ParameterDelimiter() const { return m_paramDelim; }
    char RecordDelimiter() const { return m_recordDelim; }
    std::int32_t SequenceNumber() const { return m_seq; }
    char SectionLetter() const { return m_letter; }
    bool AtParameterDelimiter() const { return m_atParamDelim; }
    bool AtRecordDelimiter() const { return m_atRecordDelim; }
    CCadJob& Job() { return m_job; }

private:
    struct SLine {
        std::size_t offset;
        std::uint32_t length;
        std::int32_t seq;     // 0: rejected as a record
        char letter;
    };
    enum class ERead { Ok, End, Bad };

    void SplitLines();
    // Graph steps of a read (IgesGraph.cpp).
    void MarkRoots();
    void AssignUseStatus();
    void PrepareEntities();
    void BuildPasses();
    // One entry of a pass: its geometry, or none when the kernel refused the data.
    void BuildEntry(std::int32_t index);
    void FinishGeometry(std::int32_t index);
    void ApplyTransformation(std::int32_t index, bool scaleTranslation);
    void CountDropped();
    std::unique_ptr<CGroupArray> CollectResult();
    std::size_t EntityBytesLeft() const;
    void BuildParameterIndex();
    ERead Advance();           // makes the next line current, logs a bad record
    void MakeCurrent(std::size_t index);
    void LogBadRecord(std::int32_t previousSeq);
    std::string_view Line() const;
    char At(std::size_t column) const;

    CCadJob& m_job;
    SFileBytes m_file;
    std::string_view m_bytes;
    std::vector<SLine> m_lines;
    std::size_t m_next = 0;          // index of the next line to read
    bool m_hasCurrent = false;
    std::size_t m_current = 0;       // index of the current record
    std::int32_t m_seq = 0;
    char m_letter = 0;
    std::size_t m_cursor = 0;
    std::size_t m_width = 72;
    int m_sectionState = 0;
    char m_paramDelim = ',';
    char m_recordDelim = ';';
    bool m_atParamDelim = false;
    bool m_atRecordDelim = false;
    double m_unitFactor = 1.0;
    std::vector<CIgesDirEntry> m_entries;
    std::vector<std::unique_ptr<CIgesItem>> m_items; // parallel to m_entries
    std::int32_t m_reading = -1;                      // entry whose parameters are being read
    bool m_noOuterLoopFlags = true;
    int m_threads = 0;
    SIgesReadStats m_stats;

    // Parameter index, built at the first seek: the first P record, the lines from there up to
    // the first rejected one (or the end), and where each sequence number occurs among them.
    bool m_indexBuilt = false;
    std::size_t m_firstP = 0;        // m_lines.size(): none
    std::size_t m_badBeforeP = 0;    // first rejected line before the first P record, or m_lines.size()
    std::size_t m_cleanEnd = 0;      // first rejected line at or after the first P record, or m_lines.size()
    std::unordered_map<std::int32_t, std::vector<std::size_t>> m_seqLines;
};

// The CAD driver's IGES reader: the job's file read whole; null when nothing may be kept.
std::unique_ptr<CGeo> ReadIgesFile(CCadJob& job, int threads = 0, SIgesReadStats* stats = nullptr);
