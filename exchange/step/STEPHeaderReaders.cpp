// The readers of the three HEADER entities.

#include "exchange/step/STEPEvaluator.h"

namespace {

// The error carries no position in the file, so the message has to name the header entity that was
// refused.
[[noreturn]] void Invalid(const char* message)
{
    throw CSTEPException(__LINE__, message);
}

// An enumeration passes as text just like a quoted string; a number, an unset value or a nested
// list does not.
bool IsText(const SP21Value& v)
{
    return v.kind == P21V_STRING || v.kind == P21V_ENUMERATION;
}

CString TextOf(const SP21Value& v, const char* message)
{
    if (!IsText(v))
        Invalid(message);
    return StepText(v.text);
}

// Appends to out without emptying it, so callers clear the list first; otherwise a second entity
// of the same keyword would add to the texts of the first. An empty list is accepted and adds
// nothing.
void ReadTexts(const SP21Value& v, std::vector<CString>& out, const char* message)
{
    if (v.kind != P21V_LIST && v.kind != P21V_COMPLEX)
        Invalid(message);
    for (const SP21Value& element : v.list)
        out.push_back(TextOf(element, message));
}

} // namespace

// Bytes that form valid UTF-8 are decoded as such, all others as Windows-1252: a lone byte E9 is
// not valid UTF-8 and becomes é, while plain ASCII reads the same either way.
CString StepText(std::string_view bytes)
{
    return CString::IsValidUtf8(bytes) ? CString::FromUtf8(bytes) : CString::FromCp1252(bytes);
}

void CSTEPEvaluator::ReadFileDescription(const std::vector<SP21Value>& params)
{
    static constexpr const char* kMessage = "Invalid FILE_DESCRIPTION header.";
    if (params.size() < 2)
        Invalid(kMessage);
    m_header.description.clear();
    ReadTexts(params[0], m_header.description, kMessage);
    m_header.implementationLevel = TextOf(params[1], kMessage);
}

void CSTEPEvaluator::ReadFileName(const std::vector<SP21Value>& params)
{
    static constexpr const char* kMessage = "Invalid FILE_NAME header.";
    // Checked before a field is written: parameters 0 to 6 are read by position below, and further
    // ones are ignored.
    if (params.size() < 7)
        Invalid(kMessage);
    m_header.name = TextOf(params[0], kMessage);
    m_header.timeStamp = TextOf(params[1], kMessage);
    m_header.authors.clear();
    m_header.organisations.clear();
    ReadTexts(params[2], m_header.authors, kMessage);
    ReadTexts(params[3], m_header.organisations, kMessage);
    m_header.preprocessorVersion = TextOf(params[4], kMessage);
    m_header.originatingSystem = TextOf(params[5], kMessage);
    m_header.authorisation = TextOf(params[6], kMessage);
}

void CSTEPEvaluator::ReadFileSchema(const std::vector<SP21Value>& params)
{
    static constexpr const char* kMessage = "Invalid FILE_SCHEMA header.";
    if (params.empty())
        Invalid(kMessage);
    m_header.schemas.clear();
    ReadTexts(params[0], m_header.schemas, kMessage);
}

void CSTEPEvaluator::ReadHeader(const std::vector<SP21Record>& header)
{
    for (const SP21Record& record : header) {
        // Numbered instances are passed over, as are keywords that match no branch below.
        if (record.kind != P21R_KEYWORD)
            continue;
        const std::string& keyword = record.value.text;
        if (keyword == "FILE_DESCRIPTION")
            ReadFileDescription(record.value.list);
        else if (keyword == "FILE_NAME")
            ReadFileName(record.value.list);
        else if (keyword == "FILE_SCHEMA")
            ReadFileSchema(record.value.list);
    }
}
