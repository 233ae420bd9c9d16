#pragma once
// The messages of CAD imports and exports: the code table, one entry, and the log of one job.
//
// Every import or export is a job (exchange/CadJob.h) with a log of its own, so two operations
// never mix their messages; the driver hands a job's entries to its caller's log after the job.
// A log appends under its own mutex, so a reader on a worker thread and the owner may both use
// it; the owner reads it whole (Entries) once the operation is over.

#include "platform/CString.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

// Message codes.
enum ECadMessage : std::int32_t {
    CADMSG_INVALID_PATH = 1,
    CADMSG_CANNOT_OPEN = 2,
    CADMSG_CANNOT_CREATE = 3,
    CADMSG_UNKNOWN_ERROR = 4,
    CADMSG_AMBIGUOUS_FORMAT = 5,
    CADMSG_UNEXPECTED_END = 6,
    CADMSG_NO_TEMPORARY_FILE = 7,
    CADMSG_ABORTED = 8,
    CADMSG_VERSION = 9,
    CADMSG_FAILED = 10,
    CADMSG_NO_SURFACE = 11,
    CADMSG_INVALID_GEOMETRY = 12,
    CADMSG_MAX_DEGREE = 13,
    CADMSG_GEOMETRY_EMPTY = 14,
    CADMSG_ZERO_AREA = 15,
    CADMSG_SYNTAX_EDX = 16,
    CADMSG_SYNTAX_VDA = 17,
    CADMSG_SYNTAX_STL = 18,
    CADMSG_MAX_TRIANGLES = 19,
    CADMSG_SYNTAX_IGES = 20,
    CADMSG_IGES_START = 21,
    CADMSG_IGES_GLOBAL = 22,
    CADMSG_IGES_DIRECTORY = 23,
    CADMSG_IGES_PARAMETER = 24,
    CADMSG_IGES_TERMINATE = 25,
    CADMSG_DROPPED = 26,
    CADMSG_BUSY = 27,
    CADMSG_NOT_READ = 28,
    CADMSG_UNSUPPORTED = 29,
    CADMSG_NO_SHAPE = 30,
    CADMSG_MESH_NOT_WRITTEN = 31,
    CADMSG_EXTRA_RECORDS = 32,
    CADMSG_FACE_NOT_BUILT = 33,
    CADMSG_FACE_AREA_READ_BACK = 34,
    CADMSG_FACE_MOVED_READ_BACK = 35,
    CADMSG_EXTRA_FACES_READ_BACK = 36,
    CADMSG_NO_END_STATEMENT = 37,
    CADMSG_FACE_CUT_SHORT = 38,
    CADMSG_FACE_FROM_MODEL_CURVES = 39,
    CADMSG_NOT_PLACED = 40,
};

// One row of the code table. The text's placeholders take, in order: code 13 the file field
// and the line; 15 the line; 16, 17, 18, 20 the file field and the line; 21 to 25 the line; 26
// the count, the total and the file field (which holds the kind); 28 and 40 the same; 29 the file
// field (the entity type) and the count; 30 the count and the total; 31 the count and the
// file field (which holds the format); 32 the file field, the count and the total; 33 the file
// field (which holds the face's name) and the line; 34 the face's name and the count (the
// percent of its area read back); 35 the face's name and the count (how far its read-back box
// lies from the box written, in percent of the written box's diagonal); 36 the count (the faces
// read back beyond those written) and the total (the faces written); 38 and 39 as 33; all others
// the file field. The file field is shown from behind its last '\' or '/' (33 to 35, 38 and 39: whole, a name is no path). Rows without a string id are shown
// through the catalog by their English text.
struct SCadMessageText {
    std::int32_t code;
    bool error;             // an error discards the result of an import
    std::int32_t stringId;  // 0: no entry of the string table
    const char* text;       // English
};

inline constexpr std::array<SCadMessageText, 41> kCadMessageTable{{
    {0, false, 30592, "Unknown error in file: %s"},
    {1, true, 30578, "Invalid path for file: %s"},
    {2, true, 30484, "Cannot open File: %s"},
    {3, true, 30507, "Cannot create File: %s"},
    {4, true, 30592, "Unknown error in file: %s"},
    {5, true, 30488, "File %s, CAD-Format is ambiguous."},
    {6, true, 30572, "Unexpected end of file: %s"},
    {7, true, 30509, "Cannot create temporary file."},
    {8, true, 30506, "File operation aborted by user."},
    {9, true, 30508, "Windows Version not supported."},
    {10, true, 30592, "Unknown error in file: %s"},
    {11, true, 30582, "File %s does not contain a surface."},
    {12, false, 30577, "Invalid geometry data in file: %s"},
    {13, false, 30579, "Maximum spline degree exceeded in surface %s, line %d."},
    {14, true, 30571, "Geometry is empty."},
    {15, false, 0, "Surface with zero area - deleted, line: %d."},
    {16, false, 0, "Syntax error in %s, line: %d"},
    {17, false, 0, "Syntax error in %s, line: %d"},
    {18, false, 0, "Syntax error in %s, line: %d"},
    {19, true, 30580, "Maximum number of triangles exceeded."},
    {20, false, 0, "Syntax error in %s, line: %d"},
    {21, false, 30587, "Error in Start-section, line: %d"},
    {22, false, 30576, "Error in Global-section, line: %d"},
    {23, false, 30569, "Error in Directory-section, line: %d"},
    {24, false, 30584, "Error in Parameter-section, line: %d"},
    {25, true, 30591, "Error in Terminate-section, line: %d"},
    {26, false, 0, "%d of %d %s could not be built."},
    {27, true, 0, "Another CAD import or export is running: %s"},
    {28, false, 0, "%d of %d %s not read: not part of the product read."},
    {29, false, 0, "Entity type %s is not supported (%d instances)."},
    {30, false, 0, "%d instances of %d entity types that carry no shape were not read."},
    {31, false, 0, "%d meshes not written: %s files hold no meshes."},
    {32, false, 0, "File %s holds %d facet records beyond the %d its header counts; they were not read."},
    {33, false, 0, "Face %s, line %d, could not be built."},
    {34, false, 0, "Face %s reads back with %d percent of the area written."},
    {35, false, 0, "Face %s reads back %d percent of its size away from where it was written."},
    {36, false, 0, "%d faces read back beyond the %d written."},
    {37, false, 0, "File %s ends without its END statement: it may be cut short."},
    {38, false, 0, "Face %s, line %d, is cut short: part of its bounds lies off its border."},
    {39, false, 0, "Face %s, line %d, was built from its model-space curves: its parameter curves could not be used."},
    {40, false, 0, "%d of %d %s could not be placed: the parts they place were left out."},
}};

// The row of a code; codes outside the table share row 0.
constexpr const SCadMessageText& CadMessageText(std::int32_t code)
{
    return code >= 0 && code < static_cast<std::int32_t>(kCadMessageTable.size()) ? kCadMessageTable[code]
                                                                                   : kCadMessageTable[0];
}

static_assert([] {
    for (std::size_t i = 0; i < kCadMessageTable.size(); ++i)
        if (kCadMessageTable[i].code != static_cast<std::int32_t>(i))
            return false;
    return true;
}(), "the table is indexed by code");

struct SCadMessage {
    CString file;           // path or file name known to the reporter (13: the surface; 26, 28, 29, 40: the kind;
                            // 31: the format; 33, 34: the face)
    std::int32_t code = 0;
    std::int32_t line = -1; // -1 when no line applies
    std::int32_t count = 0; // 26: how many of the kind could not be built (28: not read; 29, 30: met;
                            // 31: meshes left out; 32: records beyond the count;
                            // 34: the percent of its area read back; 40: occurrences left out)
    std::int32_t total = 0; // 26, 28: how many of the kind were read (30: kinds; 32: the header's count;
                            // 40: the occurrences of the assembly)

    bool IsError() const { return CadMessageText(code).error; }
};

class CCadMessageLog {
public:
    CCadMessageLog() = default;
    CCadMessageLog(const CCadMessageLog&) = delete;
    CCadMessageLog& operator=(const CCadMessageLog&) = delete;

    void Append(const SCadMessage& message);
    void Clear();
    // A copy of the entries in the order they were appended.
    std::vector<SCadMessage> Entries() const;
    std::size_t Size() const;
    bool HasError() const;
    // Moves the other's entries after this log's own, in their order; the other is left empty.
    // Logs gathered one after another (the pages of one export) keep every message.
    void TakeFrom(CCadMessageLog& other);

private:
    mutable std::mutex m_mutex;
    std::vector<SCadMessage> m_entries;
};
