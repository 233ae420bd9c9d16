/*
 * Turns a failure cause or a system error number into the finished message that is handed to the
 * exception base class. Empty parts are left out together with their separators.
 */
#include "platform/ArchiveException.h"

#include <cstring>

CArchiveException::CArchiveException(Cause cause, const std::string& fileName, const std::string& detail)
    : CExceptionBase(Compose(cause, fileName, detail), cause, -1, "archive"), m_cause(cause), m_fileName(fileName)
{
}

// Runs while the base class is being initialised, before m_cause and m_fileName exist, so it works
// from its arguments alone. Cause endOfFile with file "a" and detail "b" gives "Unexpected end of
// archive: a: b."
std::string CArchiveException::Compose(Cause cause, const std::string& fileName, const std::string& detail)
{
    // Stays in force for a value outside the enumeration, since the switch has no default.
    const char* text = "Unknown archive error";
    switch (cause) {
    case none: text = "No archive error"; break;
    case genericException: text = "Unexpected format in archive"; break;
    case readOnly: text = "Attempt to write to an archive opened for loading"; break;
    case endOfFile: text = "Unexpected end of archive"; break;
    case writeOnly: text = "Attempt to read from an archive opened for storing"; break;
    case badIndex: text = "Invalid object or class index in archive"; break;
    case badClass: text = "Unknown or unexpected class in archive"; break;
    case badSchema: text = "Unsupported class version in archive"; break;
    case notFinite: text = "Not a finite number in archive"; break;
    }
    std::string message = text;
    if (!fileName.empty())
        message += ": " + fileName;
    if (!detail.empty())
        message += ": " + detail;
    return message + ".";
}

// An osError of 0 means that the system gave no reason, and the message then ends after the file
// name.
CFileException::CFileException(const std::string& what, const std::string& fileName, int osError)
    : CExceptionBase(what + " " + fileName + (osError ? std::string(": ") + std::strerror(osError) : std::string()), osError,
                     -1, "file"),
      m_fileName(fileName), m_osError(osError)
{
}
