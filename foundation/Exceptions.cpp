/*
 * Turns failure kinds into the text a user reads. A constructor settles the message before the
 * base class takes it, replacing an empty one by a fixed text, and DescribeException later picks
 * what to show by the exception's dynamic type.
 */
#include "foundation/Exceptions.h"

#include <new>

namespace {

std::string OrDefault(std::string message, const char* fallback)
{
    return message.empty() ? std::string(fallback) : std::move(message);
}

} // namespace

CArchive2Exception::CArchive2Exception(std::int32_t kind, std::int32_t line, std::string message)
    : CExceptionBase(OrDefault(std::move(message), KindText(kind).c_str()), 0, line, "serialize"), m_kind(kind)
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

// Goes by the kind alone: a message handed to the constructor does not appear here, nor in
// DescribeException.
std::string CArchive2Exception::GetErrorMessage() const
{
    return KindText(m_kind);
}

CMemoryAllocateException::CMemoryAllocateException(std::string message, std::int32_t line)
    : CExceptionBase(OrDefault(std::move(message), "No free index is left in the pool."), 0, line, "FixedMemoryPool")
{
}

// A kind outside 1 to 3 gets the general text, yet Kind() still returns the number as given.
sarvo::CClipboardException::CClipboardException(std::int32_t kind, std::int32_t line)
    : CExceptionBase(std::string(kind == 1   ? "The clipboard could not be opened."
                                 : kind == 2 ? "The clipboard could not be emptied."
                                 : kind == 3 ? "The data could not be put on the clipboard."
                                             : "The clipboard could not be used."),
                     0, line, "clipboard"),
      m_kind(kind)
{
}

CString DescribeException(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const CExceptionBase*>(&e))
        return CString(own->GetErrorMessage());
    // Asked before what(), whose text for bad_alloc is the library's own wording.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return CString("Not enough memory.");
    const char* text = e.what();
    return CString(text && *text ? text : "Unexpected error.");
}
