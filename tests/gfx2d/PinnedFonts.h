#pragma once
// Points fontconfig at the tests' own configuration before anything asks it for a font, so
// that measures are the same on every machine. Included by every test file that draws text.

#include <cstdlib>

namespace tolmir_test {
inline const bool kFontsPinned = [] {
    ::setenv("FONTCONFIG_FILE", TOLMIR_TEST_FONTS, 1);
    return true;
}();
} // namespace tolmir_test
