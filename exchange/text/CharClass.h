#pragma once
// Character classes of the text readers (IGES, VDA-FS, STL, EDX): ASCII alone, never the
// locale's, so a file reads the same whatever language the user runs. A byte outside ASCII is
// in no class.

// '0' to '9'.
constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 'A' to 'Z' and 'a' to 'z'.
constexpr bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What a real number may be written with: digits, signs, the point and the exponent letters
// (E, or D as Fortran writes a double), in either case.
constexpr bool IsNumberChar(char c)
{
    return IsDigit(c) || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// White space as the C locale has it: space, tab, the line ends, vertical tab and form feed.
constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The upper-case letter of an ASCII lower-case one; any other byte as it is.
constexpr char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
