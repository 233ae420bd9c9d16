#pragma once
// Failures of the project-file archive, members of the project's exception family: callers
// catch them around a whole load or save. The message composes the cause (or the system's
// error) and the file name; the code is the cause (the system's error number).

#include "platform/ExceptionBase.h"

#include <string>

class CArchiveException : public CExceptionBase {
public:
    enum Cause : int {
        none = 0,
        genericException = 1, // malformed data that fits no other cause
        readOnly = 2,         // a write to an archive opened for loading
        endOfFile = 3,        // the data ends early (or a count promises more than is left)
        writeOnly = 4,        // a read from an archive opened for storing
        badIndex = 5,         // an index tag that names no class or object loaded so far
        badClass = 6,         // an unknown, unregistered or unexpected class
        badSchema = 7,        // a stored schema that a non-versionable class does not accept
        notFinite = 8,        // NaN or an infinity where the record holds measures only
    };

    // `detail` says where in the data it happened; it closes the message when given.
    explicit CArchiveException(Cause cause, const std::string& fileName = {}, const std::string& detail = {});
    Cause GetCause() const { return m_cause; }
    const std::string& GetFileName() const { return m_fileName; }

private:
    static std::string Compose(Cause cause, const std::string& fileName, const std::string& detail);
    Cause m_cause;
    std::string m_fileName;
};

// Opening, writing, flushing or renaming the file behind an archive failed.
class CFileException : public CExceptionBase {
public:
    CFileException(const std::string& what, const std::string& fileName, int osError);
    const std::string& GetFileName() const { return m_fileName; }
    int GetOsError() const { return m_osError; }

private:
    std::string m_fileName;
    int m_osError;
};
