/*
 * Builds the root exception; the CString form converts to UTF-8 and delegates, so defaults are
 * applied in one place.
 */
#include "platform/ExceptionBase.h"

#include <utility>

// Only the pointer `file` is kept, so its text must outlive every copy.
CExceptionBase::CExceptionBase(std::string message, std::int32_t code, std::int32_t line, const char* file)
    : m_message(message.empty() ? std::string("Unexpected error.") : std::move(message)), m_code(code), m_line(line),
      m_file(file ? file : "???")
{
}

CExceptionBase::CExceptionBase(const CString& message, std::int32_t code, std::int32_t line, const char* file)
    : CExceptionBase(message.ToUtf8(), code, line, file)
{
}
