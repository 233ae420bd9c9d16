#pragma once
// The one root of the project's own failures: the archive and file failures of this layer, the
// family of foundation/Exceptions.h and the kinds of the higher layers all derive from it, so a
// caller that means "this was refused" catches CExceptionBase alone. Program errors (a broken
// precondition, an index out of range, exhausted memory) stay standard exceptions outside it and
// are never caught as refused data. What the kinds mean and where each is caught is written in
// foundation/Exceptions.h.
//
// Every exception of the root carries a message, a code, the source line and the source file;
// its what() is the message and never empty: raised without one, it says "Unexpected error.".

#include "platform/CString.h"

#include <cstdint>
#include <exception>
#include <string>

class CExceptionBase : public std::exception {
public:
    explicit CExceptionBase(std::string message = {}, std::int32_t code = 0, std::int32_t line = -1,
                            const char* file = "???");
    CExceptionBase(const CString& message, std::int32_t code, std::int32_t line, const char* file);
    ~CExceptionBase() override = default;
    CExceptionBase(const CExceptionBase&) = default;
    CExceptionBase& operator=(const CExceptionBase&) = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    virtual std::string GetErrorMessage() const { return m_message; }

    const std::string& Message() const { return m_message; }
    std::int32_t Code() const { return m_code; }
    std::int32_t Line() const { return m_line; }
    const char* File() const { return m_file; }

protected:
    std::string m_message;
    std::int32_t m_code = 0;
    std::int32_t m_line = -1;
    const char* m_file = "???";
};
