/*
 * Turns a STEP file name, position and message into one error text, used for the base when no base
 * message is given and rebuilt on request.
 */
#include "exchange/step/STEPException.h"

#include "platform/CLocaleNumbers.h"

namespace {

std::string Formatted(const std::string& file, std::uint64_t line, std::uint64_t column, const std::string& message)
{
    // The positions are shown as 32-bit numbers, as users of older versions know them.
    return platform::FormatC("Error reading STEP file %s at line %u in column %u: %s.", file.c_str(),
                             static_cast<unsigned>(static_cast<std::uint32_t>(line)),
                             static_cast<unsigned>(static_cast<std::uint32_t>(column)), message.c_str());
}

} // namespace

// The base is initialised before the members, so Formatted reads stepFile and message before they
// are moved from.
CSTEPException::CSTEPException(std::int32_t sourceLine, const char* sourceFile, std::string stepFile,
                               std::uint64_t line, std::uint64_t column, std::string message,
                               const CString& baseMessage)
    : CExceptionBase(baseMessage.IsEmpty() ? Formatted(stepFile, line, column, message) : baseMessage.ToUtf8(), 0,
                     sourceLine, sourceFile),
      m_stepFile(std::move(stepFile)), m_stepLine(line), m_stepColumn(column), m_stepMessage(std::move(message))
{
}

CSTEPException::CSTEPException(std::int32_t sourceLine, std::string message, const CString& baseMessage)
    : CSTEPException(sourceLine, kEvaluator, std::string(), 0, 0, std::move(message), baseMessage)
{
}

std::string CSTEPException::GetErrorMessage() const
{
    // Uses only the stored members, so a non-empty base message never shows up here.
    return Formatted(m_stepFile, m_stepLine, m_stepColumn, m_stepMessage);
}
