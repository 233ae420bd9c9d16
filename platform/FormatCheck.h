#pragma once
// Compile-time checking of printf-style formats against the arguments that go with them.
// `CheckedFormat<A...>` is built only from a constant format; its consteval constructor walks
// the conversions and stops the compilation when a conversion has no argument, an argument
// has no conversion, or the kinds disagree (%d with a double, %s with a number, %ld with an
// int, %n at all). The compiler's message names the fault: the FormatError... function that
// the constant evaluation could not call.
// Arguments are those of CString::Format: numbers, pointers and texts (narrow or UTF-16 C
// strings, std::string, CString), all texts taken by %s.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

namespace platform {

// What is wrong with a format, the first fault from the left.
enum class FormatFault : std::uint8_t {
    none,
    tooFewArguments,
    tooManyArguments,
    unknownConversion, // also %n, %ls, %lc and length modifiers a conversion does not take
    kindMismatch,      // a number for %s, a text for %d, an integer for %f, ...
    sizeMismatch,      // %d with a 64-bit integer, %lld with an int, ...
    incompleteConversion,
};

// Not constexpr on purpose: reaching one of these in the constant evaluation is the error.
void FormatErrorTooFewArguments();
void FormatErrorTooManyArguments();
void FormatErrorUnknownConversion();
void FormatErrorArgumentKindMismatch();
void FormatErrorArgumentSizeMismatch();
void FormatErrorIncompleteConversion();

namespace format_detail {

enum class Kind : std::uint8_t { integer, floating, longDouble, text, pointer, other };

struct Arg {
    Kind kind;
    std::size_t size;
};

template <class T>
consteval Arg ArgOf()
{
    using D = std::remove_cv_t<std::decay_t<T>>;
    if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                  std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*> ||
                  std::is_same_v<D, std::string> || std::is_same_v<D, CString>)
        return {Kind::text, 0};
    else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
        return {Kind::integer, sizeof(D)};
    else if constexpr (std::is_same_v<D, long double>)
        return {Kind::longDouble, sizeof(D)};
    else if constexpr (std::is_floating_point_v<D>)
        return {Kind::floating, sizeof(D)};
    else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>)
        return {Kind::pointer, sizeof(D)};
    else
        return {Kind::other, sizeof(D)};
}

// An integer argument for a conversion of the given length modifier: without one (or with h,
// hh, or for %c and *) anything that promotes to int; with one exactly that width.
constexpr FormatFault CheckInteger(const Arg& a, std::size_t width)
{
    if (a.kind != Kind::integer)
        return FormatFault::kindMismatch;
    if (width == 0 ? a.size > sizeof(int) : a.size != width)
        return FormatFault::sizeMismatch;
    return FormatFault::none;
}

constexpr FormatFault Check(std::string_view f, const Arg* args, std::size_t count)
{
    std::size_t next = 0;
    auto at = [&](std::size_t i) -> char { return i < f.size() ? f[i] : '\0'; };
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        ++i;
        if (at(i) == '%')
            continue;
        while (at(i) == '-' || at(i) == '+' || at(i) == ' ' || at(i) == '#' || at(i) == '0' || at(i) == '\'')
            ++i;
        // Width and precision, each digits or * (an int argument).
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (at(i) != '.')
                    break;
                ++i;
            }
            if (at(i) == '*') {
                if (next >= count)
                    return FormatFault::tooFewArguments;
                if (const FormatFault fault = CheckInteger(args[next++], 0); fault != FormatFault::none)
                    return fault;
                ++i;
            } else {
                while (at(i) >= '0' && at(i) <= '9')
                    ++i;
            }
        }
        std::size_t width = 0; // 0: promoted to int
        bool longModifier = false;
        bool longDouble = false;
        switch (at(i)) {
        case 'h':
            i += at(i + 1) == 'h' ? 2 : 1;
            break;
        case 'l':
            if (at(i + 1) == 'l') {
                width = sizeof(long long);
                i += 2;
            } else {
                width = sizeof(long);
                longModifier = true;
                ++i;
            }
            break;
        case 'q':
            width = sizeof(long long);
            ++i;
            break;
        case 'L':
            longDouble = true;
            ++i;
            break;
        case 'z':
            width = sizeof(std::size_t);
            ++i;
            break;
        case 'j':
            width = sizeof(std::intmax_t);
            ++i;
            break;
        case 't':
            width = sizeof(std::ptrdiff_t);
            ++i;
            break;
        default:
            break;
        }
        const char conversion = at(i);
        if (conversion == '\0')
            return FormatFault::incompleteConversion;
        const bool integer = conversion == 'd' || conversion == 'i' || conversion == 'u' || conversion == 'o' ||
                             conversion == 'x' || conversion == 'X';
        const bool floating = conversion == 'f' || conversion == 'F' || conversion == 'e' || conversion == 'E' ||
                              conversion == 'g' || conversion == 'G' || conversion == 'a' || conversion == 'A';
        // %n among the unknown ones: a format never writes into memory. %ls and %lc would read
        // wide characters, but every text reaches printf as UTF-8.
        if (!integer && !floating && conversion != 'c' && conversion != 's' && conversion != 'p')
            return FormatFault::unknownConversion;
        if (integer ? longDouble : floating ? (width != 0 && !longModifier) : (width != 0 || longDouble))
            return FormatFault::unknownConversion;
        if (next >= count)
            return FormatFault::tooFewArguments;
        const Arg& a = args[next++];
        FormatFault fault = FormatFault::none;
        if (integer)
            fault = CheckInteger(a, width);
        else if (conversion == 'c')
            fault = CheckInteger(a, 0);
        else if (floating)
            fault = a.kind == (longDouble ? Kind::longDouble : Kind::floating) ? FormatFault::none
                                                                                : FormatFault::kindMismatch;
        else if (conversion == 's')
            fault = a.kind == Kind::text ? FormatFault::none : FormatFault::kindMismatch;
        else
            fault = a.kind == Kind::pointer || a.kind == Kind::text ? FormatFault::none : FormatFault::kindMismatch;
        if (fault != FormatFault::none)
            return fault;
    }
    return next == count ? FormatFault::none : FormatFault::tooManyArguments;
}

} // namespace format_detail

// The first fault of `format` with arguments of the types A... (none when it fits).
template <class... A>
constexpr FormatFault FindFormatFault(std::string_view format)
{
    constexpr format_detail::Arg args[sizeof...(A) + 1] = {format_detail::ArgOf<A>()..., {}};
    return format_detail::Check(format, args, sizeof...(A));
}

// A printf-style format known at compile time to fit the arguments A... .
template <class... A>
class CheckedFormat {
public:
    consteval CheckedFormat(const char* format) : m_format(format)
    {
        switch (FindFormatFault<A...>(format)) {
        case FormatFault::none: break;
        case FormatFault::tooFewArguments: FormatErrorTooFewArguments(); break;
        case FormatFault::tooManyArguments: FormatErrorTooManyArguments(); break;
        case FormatFault::unknownConversion: FormatErrorUnknownConversion(); break;
        case FormatFault::kindMismatch: FormatErrorArgumentKindMismatch(); break;
        case FormatFault::sizeMismatch: FormatErrorArgumentSizeMismatch(); break;
        case FormatFault::incompleteConversion: FormatErrorIncompleteConversion(); break;
        }
    }
    const char* Get() const { return m_format; }

private:
    const char* m_format;
};

} // namespace platform
