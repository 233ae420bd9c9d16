#pragma once
// Texts between our strings and the toolkit's.

#include "foundation/StringTable.h"
#include "platform/CString.h"

#include <wx/string.h>

#include <cstdint>

inline wxString ToWx(const CString& text)
{
    return wxString::FromUTF8(text.ToUtf8());
}

inline CString FromWx(const wxString& text)
{
    return CString::FromUtf8(std::string(text.utf8_str()));
}

// The string resource `id`.
inline wxString ResText(std::uint32_t id)
{
    return ToWx(LoadResString(id));
}

// The short part of a command text "status text\nshort text"; the whole text without a break.
inline wxString ShortText(std::uint32_t id)
{
    const wxString text = ResText(id);
    const int at = text.Find('\n');
    return at == wxNOT_FOUND ? text : text.Mid(at + 1);
}

// The long part: the status-bar text.
inline wxString LongText(std::uint32_t id)
{
    return ResText(id).BeforeFirst('\n');
}
