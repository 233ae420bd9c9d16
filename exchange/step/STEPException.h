#pragma once
// The one failure of the STEP reader and writer. It names the STEP file and the position in it
// (line from 1, column of the character just read) so that the user can be told where the file
// is wrong; line and column are 0 where no position applies and all bits set when the file
// could not be opened. GetErrorMessage prints them as unsigned 32-bit numbers.

#include "foundation/Exceptions.h"

#include <cstdint>
#include <string>

// The message of a read ended by its job's stop request.
inline constexpr const char* kStepStoppedText = "Reading stopped.";

class CSTEPException : public CExceptionBase {
public:
    // The module that threw, kept as the source file of the base (diagnostic only).
    static constexpr const char* kStep = "step";
    static constexpr const char* kP21 = "step_p21";
    static constexpr const char* kEvaluator = "step_evaluator";
    static constexpr const char* kCommon = "step_common";

    // With a STEP position. The base message is empty in the reader; when it is, what() reads
    // like GetErrorMessage.
    CSTEPException(std::int32_t sourceLine, const char* sourceFile, std::string stepFile, std::uint64_t line,
                   std::uint64_t column, std::string message, const CString& baseMessage = CString());
    // Without a STEP position (the evaluator and its header readers): empty file name, line 0,
    // column 0, source step_evaluator.
    CSTEPException(std::int32_t sourceLine, std::string message, const CString& baseMessage = CString());
    CSTEPException(const CSTEPException&) = default;
    CSTEPException& operator=(const CSTEPException&) = default;

    // "Error reading STEP file %s at line %u in column %u: %s."
    std::string GetErrorMessage() const override;

    const std::string& StepFileName() const { return m_stepFile; }
    std::uint64_t StepLine() const { return m_stepLine; }
    std::uint64_t StepColumn() const { return m_stepColumn; }
    const std::string& StepMessage() const { return m_stepMessage; }

private:
    std::string m_stepFile;
    std::uint64_t m_stepLine = 0;
    std::uint64_t m_stepColumn = 0;
    std::string m_stepMessage;
};

// A strict read that met the empty value of a numbered instance the reader could not build (an
// unregistered type, refused data): the evaluator makes the reading instance empty in turn,
// so the loss climbs to the first reader that takes empty values. A reader that does not
// catch it sees the plain "Unexpected value." at the value's position.
class CSTEPEmptyValue : public CSTEPException {
public:
    using CSTEPException::CSTEPException;
};
