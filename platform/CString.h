#pragma once
// The UTF-16 string of all user texts, names, profile keys and paths.
// Storage is UTF-16 so that project files (which store UTF-16 units) round-trip exactly;
// conversion to UTF-8 happens at the edges (files, GUI, log).

#include "platform/FormatCheck.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

class CString {
public:
    using value_type = char16_t;
    static constexpr int npos = -1;

    CString() = default;
    CString(const char16_t* s) : m_s(s ? s : u"") {}
    CString(std::u16string s) : m_s(std::move(s)) {}
    CString(std::u16string_view s) : m_s(s) {}
    CString(const char16_t* s, int length) : m_s(s, static_cast<std::size_t>(length < 0 ? 0 : length)) {}
    // Narrow texts are UTF-8 (invalid bytes become U+FFFD).
    CString(const char* utf8) : m_s(FromUtf8(utf8 ? utf8 : "").m_s) {}
    CString(std::string_view utf8) : m_s(FromUtf8(utf8).m_s) {}
    CString(const std::string& utf8) : m_s(FromUtf8(utf8).m_s) {}
    CString(const wchar_t* s);
    // Explicit: a number or a character never turns into a text unasked.
    explicit CString(char16_t ch, int repeat = 1) : m_s(static_cast<std::size_t>(repeat < 0 ? 0 : repeat), ch) {}

    static CString FromUtf8(std::string_view utf8);
    // True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or cut sequences).
    static bool IsValidUtf8(std::string_view bytes);
    // Windows-1252 bytes (the 8-bit form of older files).
    static CString FromCp1252(std::string_view bytes);

    std::string ToUtf8() const;
    // Windows-1252 bytes, one per character; a character the code page lacks becomes '?'.
    std::string ToCp1252() const;
    std::wstring ToWide() const;
    const std::u16string& Str() const { return m_s; }
    std::u16string& Str() { return m_s; }
    const char16_t* GetString() const { return m_s.c_str(); }
    operator std::u16string_view() const { return m_s; }

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char16_t GetAt(int i) const;
    void SetAt(int i, char16_t ch);
    char16_t operator[](int i) const { return GetAt(i); }

    CString& operator+=(const CString& o) { m_s += o.m_s; return *this; }
    CString& operator+=(char16_t ch) { m_s += ch; return *this; }
    CString& operator+=(const char16_t* s) { m_s += s; return *this; }
    CString& operator+=(const char* utf8) { return *this += CString(utf8); }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const char16_t* b) { a += b; return a; }
    friend CString operator+(CString a, const char* b) { a += b; return a; }
    friend CString operator+(CString a, char16_t b) { a += b; return a; }
    friend CString operator+(const char16_t* a, const CString& b) { return CString(a) + b; }
    friend CString operator+(const char* a, const CString& b) { return CString(a) + b; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.m_s == b; }
    friend bool operator==(const CString& a, const char* b) { return a == CString(b); }
    // Ordinal order of UTF-16 units, like the framework's Compare.
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_s <=> b.m_s; }
    int Compare(const CString& o) const;
    // Case-insensitive (simple case folding of Latin and Latin-1 letters).
    int CompareNoCase(const CString& o) const;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    int Find(char16_t ch, int start = 0) const;
    int Find(const CString& sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int Replace(char16_t from, char16_t to);
    int Replace(const CString& from, const CString& to);
    int Remove(char16_t ch);
    int Insert(int index, const CString& s);
    int Delete(int index, int count = 1);
    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(char16_t ch);
    CString& TrimLeft(char16_t ch);
    CString& TrimRight(char16_t ch);

    // printf-style formatting with a UTF-8 format string, always in the C locale. Texts
    // (CString, UTF-16 and UTF-8 C strings, std::string) are accepted for %s. The format must be
    // a constant and is checked against the arguments at compile time; a text from outside (a
    // translated pattern) is no format: fill it with FillPattern (foundation/StringHelpers.h).
    template <class... A>
    static CString Format(platform::CheckedFormat<std::type_identity_t<A>...> format, const A&... args)
    {
        auto held = std::make_tuple(Hold(args)...);
        return std::apply([format](const auto&... h) { return FormatV(format.Get(), Pass(h)...); }, held);
    }
    template <class... A>
    void FormatInPlace(platform::CheckedFormat<std::type_identity_t<A>...> format, const A&... args)
    {
        *this = Format<A...>(format, args...);
    }

private:
    static CString FormatV(const char* format, ...) __attribute__((format(printf, 1, 2)));
    template <class T>
    static auto Hold(const T& v)
    {
        if constexpr (std::is_same_v<T, CString>)
            return v.ToUtf8();
        else if constexpr (std::is_same_v<std::decay_t<T>, const char16_t*> || std::is_same_v<std::decay_t<T>, char16_t*>)
            return CString(v).ToUtf8();
        else if constexpr (std::is_same_v<T, std::string>)
            return v;
        else if constexpr (std::is_array_v<T>)
            return static_cast<const std::remove_extent_t<T>*>(v);
        else
            return v;
    }
    template <class T>
    static auto Pass(const T& v)
    {
        if constexpr (std::is_same_v<T, std::string>)
            return v.c_str();
        else
            return v;
    }

    std::u16string m_s;
};

template <>
struct std::hash<CString> {
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.Str()); }
};
