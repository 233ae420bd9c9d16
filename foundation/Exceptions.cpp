#include "foundation/Exceptions.h"

#include "platform/CLocaleNumbers.h"

CExceptionBase::CExceptionBase(std::string message, std::int32_t code, std::int32_t line, const char* file)
    : m_message(std::move(message)), m_code(code), m_line(line), m_file(file ? file : "???")
{
}

CExceptionBase::CExceptionBase(const CString& message, std::int32_t code, std::int32_t line, const char* file)
    : CExceptionBase(message.ToUtf8(), code, line, file)
{
}

CArchive2Exception::CArchive2Exception(std::int32_t kind, std::int32_t line, std::string message)
    : CExceptionBase(std::move(message), 0, line, "serialize"), m_kind(kind)
{
}

std::string CArchive2Exception::KindText(std::int32_t kind)
{
    switch (kind) {
    case 1:
        return "The file contains invalid content.";
    case 2:
        return "An input/output error occured.";
    case 3:
        return "Encoded data inside the archive could not be decoded.";
    default:
        return "Unknown error.";
    }
}

std::string CArchive2Exception::GetErrorMessage() const
{
    return KindText(m_kind);
}

CMemoryAllocateException::CMemoryAllocateException(std::string message, std::int32_t line)
    : CExceptionBase(std::move(message), 0, line, "FixedMemoryPool")
{
}

sarvo::CClipboardException::CClipboardException(std::int32_t kind, std::int32_t line)
    : CExceptionBase(std::string(), 0, line, "clipboard"), m_kind(kind)
{
}

CMassDisException::CMassDisException(std::string message, std::int32_t kind, std::int32_t line)
    : CExceptionBase(std::move(message), 0, line, "Massenverteilung"), m_kind(kind)
{
}

CSTEPException::CSTEPException(const CString& fileName, std::uint32_t line, std::uint32_t column,
                               const CString& reason)
    : CExceptionBase(platform::FormatC("Error reading STEP file %s at line %u in column %u: %s.",
                                       fileName.ToUtf8().c_str(), line, column, reason.ToUtf8().c_str())),
      m_fileName(fileName), m_fileLine(line), m_column(column), m_reason(reason)
{
}
