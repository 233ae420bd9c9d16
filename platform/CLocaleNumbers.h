#pragma once
// Number formatting and parsing that never depends on the user's locale.
// Everything written to files or compared in tests goes through these.

#include <cstdarg>
#include <cstddef>
#include <locale.h>
#include <string>
#include <string_view>

namespace platform {

// The process's "C" locale object, for the *_l functions of the C library.
locale_t CLocale();

// vsnprintf/snprintf under the "C" locale (thread-local switch, so other threads are unaffected).
int VFormatC(char* buffer, std::size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
std::string VFormatC(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strtod/strtol under the "C" locale. `end` receives the number of characters consumed (0 = no number).
double ParseDoubleC(std::string_view text, std::size_t* end = nullptr);
long long ParseIntegerC(std::string_view text, int base = 10, std::size_t* end = nullptr);

} // namespace platform
