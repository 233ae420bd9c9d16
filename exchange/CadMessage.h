#pragma once
// The CAD message log: one process-wide list of the problems the CAD readers and writers
// report. Each import and export empties it first; the shell lists it afterwards. It has no
// lock: only one import or export runs at a time, and the shell reads the log only after the
// operation has joined its worker.

#include "platform/CString.h"

#include <cstdint>
#include <vector>

// Message codes; 1 to 11, 14, 19 and 25 are errors, the others warnings.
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
    CADMSG_GEOMETRY_EMPTY = 14,
};

struct SCadMessage {
    CString file;           // path or file name known to the reporter (code 13: the surface's name)
    std::int32_t code = 0;
    std::int32_t line = -1; // -1 when no line applies

    bool IsError() const { return code >= 0 && code <= 25 && ((0x2084ffeu >> code) & 1u) != 0; }
};

const std::vector<SCadMessage>& CadMessages();
void AppendCadMessage(const SCadMessage& message);
void ClearCadMessages();
