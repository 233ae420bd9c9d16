#pragma once
// IGES files, the writing side: the fixed 80-column form with the sections S, G, D, P and T.
//
// Stored form:
//   every record is 80 bytes and CR LF; S, G, D and T records carry data in columns 1-72, P
//   records in 1-64, a blank in 65 and the directory-entry number of their entity ("%7u") in
//   66-72; column 73 holds the section letter and 74-80 the sequence number within the section
//   ("%7u"). Widths are counted in bytes of the UTF-8 text, so every record stays 80 bytes.
//   Directory entries are two D records ("%8d" x 9, then "%8d%8d%8d%8d%8d%16s%8s%8d"), written
//   when their entity is complete: children before the entities that point to them, so every
//   pointer names an entry already written. The terminate record holds "S%07uG%07uD%07uP%07u".
// Parameter pieces (a value with its delimiter) are never split between records, except a piece
// longer than the data width (a long name as Hollerith), which runs on into the next records as
// the format allows. Reals: the nearest integer (rounded half away from zero, in 64 bits) when
// within the integer tolerance, else "%.*G" with the digits ("%.10G" at 0 digits); a '.' is
// always present. Strings: Hollerith with the count in UTF-8 bytes; the empty string is "1H ".
//
// The S, G and D records and the P and T records are collected in memory apart and joined when
// the file is committed through platform::CSafeFile: a failed or stopped write keeps the old
// target. A writer serves one file on one thread.
//
// Where CIgesWriter lives (in exchange/iges/):
//   IgesWriter.cpp:        records, sections, directory entries, numbers, the file
//   IgesEntityWriters.cpp: geometry entities (curves, surfaces, trimmed surfaces, meshes, solids, groups)
//   IgesDrawingExport.cpp: drawing pages (IgesDrawingExport.h)

#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCadJob;
class CCnurb;
class CComposite;
class CCpoly;
class CCseg;
class CGeo;
class CGroupArray;
class CMSBO;
class CBezSurf;
class CNurbsSurf;
class CSurface;
class CTrirep;
class CVertex;
class CVertexArray;

// The format's values the options start from: |x - round(x)| below the first writes an integer;
// mesh triangles within the second of one plane make one planar region.
inline constexpr double kFormatIgesIntegerTolerance = 1e-6;
inline constexpr double kFormatCoplanarTolerance = 0.001;

// What the writer takes from the export profile.
struct SIgesWriteOptions {
    std::int32_t digits = 0;            // significant digits; 0: "%.10G"
    double integerTolerance = kFormatIgesIntegerTolerance; // |x - round(x)| below this writes an integer
    bool exportNurbs = false;           // every curve as 126 and every surface as 128
    bool export3dBoundary = false;      // trimmed surfaces also with their model-space loop curves
    double coplanarTolerance = kFormatCoplanarTolerance; // planar regions of meshes
};

// The attributes copied into each directory entry.
struct SIgesAttributes {
    std::int32_t matrix = 0;
    std::int32_t view = 0;
    std::int32_t lineFont = 1;
    std::int32_t level = 0;
    std::int32_t textFont = 0;
    std::int32_t colour = 0;
};

// The inputs of the status number.
struct SIgesStatus {
    std::int32_t blank = 0;
    std::int32_t physical = 0;   // physical-dependency depth
    std::int32_t logical = 0;    // logical-dependency depth
    std::int32_t entityUse = 0;
    std::int32_t hierarchy = 0;
};

// Sets a value for a scope and restores the old one.
class CIgesScopedValue {
public:
    CIgesScopedValue(std::int32_t& target, std::int32_t value) : m_target(target), m_old(target) { target = value; }
    ~CIgesScopedValue() { m_target = m_old; }
    CIgesScopedValue(const CIgesScopedValue&) = delete;
    CIgesScopedValue& operator=(const CIgesScopedValue&) = delete;

private:
    std::int32_t& m_target;
    std::int32_t m_old;
};

// Raises a depth for a scope (when `on`).
class CIgesDepth {
public:
    explicit CIgesDepth(std::int32_t& depth, bool on = true) : m_depth(depth), m_on(on)
    {
        if (on)
            ++depth;
    }
    ~CIgesDepth()
    {
        if (m_on)
            --m_depth;
    }
    CIgesDepth(const CIgesDepth&) = delete;
    CIgesDepth& operator=(const CIgesDepth&) = delete;

private:
    std::int32_t& m_depth;
    bool m_on;
};

class CIgesWriter {
public:
    explicit CIgesWriter(CCadJob& job, const SIgesWriteOptions& options = {});
    CIgesWriter(const CIgesWriter&) = delete;
    CIgesWriter& operator=(const CIgesWriter&) = delete;

    // The local time of the start and global sections (seconds since 1970); now by default.
    void SetTime(std::int64_t time) { m_time = time; }
    const SIgesWriteOptions& Options() const { return m_options; }

    // ---- sections; each answers 0 when the job was stopped (code 8 logged once)
    int WriteStartSection();
    int WriteGlobalSection();
    // Parameter data follow (section P).
    void BeginParameterSection() { BeginSection('P'); }
    // Records of the section with that letter follow (S, G, P or T; D records are the entries').
    void BeginSection(char letter);
    int WriteTerminateSection();
    // The whole file as written so far: S, G, D, then P and T.
    std::string FileBytes() const;
    std::size_t ByteCount() const { return m_head.Size() + m_params.Size(); }
    // Replaces the job's target with the file; false with code 3 logged when that fails.
    bool Commit();
    // The surfaces written as entities of their own (not the faces of a solid), in the order
    // written.
    const std::vector<const CSurface*>& FacesWritten() const { return m_faces; }

    // ---- directory entries
    void BeginDirEntry(std::int32_t type, std::int32_t form = 0);
    void SetLabel(std::string_view label) { m_label = label; }
    // Writes the entry's two D records; returns its number.
    std::int32_t WriteDirEntry();
    // The number of the last directory entry written (0 before the first).
    std::int32_t LastEntry() const { return m_lastEntry; }
    std::int32_t EntityCount() const { return m_entities; }

    // ---- parameter pieces. A ';' delimiter closes the record after the piece.
    void WriteReal(double value, char delimiter);
    void WriteReals(const double* values, std::size_t n, char last);
    void WriteInt(std::int64_t value, char delimiter);
    void WriteHollerith(std::string_view utf8, char delimiter);
    // A piece as it is; `close` ends the record after it (the line feed of the format's writers).
    void WritePiece(std::string_view piece, bool close = false);
    // Ends the current record when it holds anything.
    void NewRecord();
    // The text of a real as written (no delimiter).
    std::string FormatReal(double value) const;

    SIgesAttributes& Attributes() { return m_attr; }
    SIgesStatus& Status() { return m_status; }
    // Keeps the current colour for all objects while set (drawing members).
    void SetColourFixed(bool fixed) { m_colourFixed = fixed; }
    bool ColourFixed() const { return m_colourFixed; }

    // True when the job was asked to stop (code 8 logged once).
    bool CheckAborted();
    std::int32_t RecordCount(char letter) const;

    // ---- geometry (IgesEntityWriters.cpp); 1 on success (also for what is skipped), 0 on failure.
    // After a call LastEntry() is the entity that stands for the object, when one was written.
    int WriteGeometry(const CGeo* geo);
    int WriteGroup(const CGroupArray& group);
    int WriteComposite(const CComposite& composite);
    int WriteEdge(const CVertex& start, const CVertex& end);
    int WriteArc(const CGeo& circle);
    int WriteCseg(const CCseg& curve);
    int WriteCpoly(const CCpoly& curve);
    int WriteCnurb(const CCnurb& curve);
    int WriteSurface(const CSurface& surface);
    int WriteBezSurf(const CBezSurf& surface);
    int WriteNurbsSurf(const CNurbsSurf& surface);
    int WriteTrirep(const CTrirep& mesh);
    int WriteShell(const CMSBO& solid);
    // 106 with the form: IP 1 (common z, then x, y), 2 (x, y, z) or 3 (x, y, z and three zeros per
    // point). Returns the entry's number; an empty list writes nothing and gives 0.
    std::int32_t WriteCopiousData(std::int32_t ip, std::int32_t form, const CVertexArray& points);
    // 308 with entity use 2; "SUB" for an empty name. Returns the entry's number.
    std::int32_t WriteSubfigureDefinition(const CString& name, const std::vector<std::int32_t>& members);
    // 408 of a definition at (x, y, z), scale 1. Returns the entry's number.
    std::int32_t WriteSubfigureInstance(std::int32_t definition, double x, double y, double z);

private:
    void Emit();
    void EmitText(std::string_view text); // a record of S, G, D or T data
    std::int32_t WriteFace(const CSurface& face, std::int32_t index, const CMSBO& solid,
                           const std::vector<std::int32_t>& vertexIndex, const std::vector<std::int32_t>& edgeIndex,
                           std::int32_t vertexList, std::int32_t edgeList);

    CCadJob& m_job;
    SIgesWriteOptions m_options;
    std::vector<const CSurface*> m_faces;
    std::int64_t m_time;
    // Records in blocks of a fixed capacity: a large file is never copied to grow.
    class CRecordBlocks {
    public:
        void Append(const char* data, std::size_t n);
        std::size_t Size() const { return m_size; }
        const std::vector<std::string>& Blocks() const { return m_blocks; }

    private:
        std::vector<std::string> m_blocks;
        std::size_t m_size = 0;
    };
    CRecordBlocks& Target();

    CRecordBlocks m_head;        // S, G, D records
    CRecordBlocks m_params;      // P, T records
    std::string m_record;        // data of the open record (UTF-8)
    char m_letter = 'S';
    std::int32_t m_counts[5] = {}; // S, G, D, P, T
    std::int32_t m_lastEntry = 0;
    std::int32_t m_entities = 0;
    SIgesAttributes m_attr;
    SIgesStatus m_status;
    bool m_colourFixed = false;
    // the entry under construction
    std::int32_t m_type = 0;
    std::int32_t m_form = 0;
    std::int32_t m_start = 0;
    std::int32_t m_entryStatus = 0;
    SIgesAttributes m_entryAttr;
    std::string m_label;
};

// The CAD driver's IGES export: the whole file, committed only when every part was written.
// A stopped job leaves the target unchanged (code 8); geometry that cannot be written and a
// refused write are code 10, and the target stays as it was. Conics are written as their exact
// rational form (126); a curve or surface that gives no entity is left out and logged (code 26,
// ExportLeftOut.h). The file committed is read back: a surface not built again is counted as a
// face read back left out, one built with another area is named (exchange/ExportReadBack.h).
void WriteIgesFile(CCadJob& job, const CGeo& geometry, const SIgesWriteOptions& options);
