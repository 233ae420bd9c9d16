/*
 * Pins down how CString holds text in UTF-16 units and converts it to and from UTF-8,
 * Windows-1252, wide strings and printf-style output. Non-ASCII samples are written as escapes, so
 * the checks do not depend on the encoding of the source. Malformed UTF-8 and lone surrogates are
 * expected to become replacement characters, while an index past the end throws. FindFormatFault
 * is checked apart from Format, since it needs only the format text and the argument types.
 */
#include "platform/CString.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>

// Characters and numbers never turn into a text unasked.
static_assert(!std::is_convertible_v<char16_t, CString>);
// is_convertible asks about implicit conversion only, so an explicit constructor taking an int
// would not trip this.
static_assert(!std::is_convertible_v<int, CString>);
static_assert(std::is_constructible_v<CString, char16_t, int>);

TEST(CString, Utf8RoundTripKeepsNonAsciiAndSurrogatePairs)
{
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it. Nine units come before the emoji: four letters, the
    // sharp s, "e", a space, the euro sign and a space.
    const char* text = "Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    const CString s(text);
    EXPECT_EQ(s.GetLength(), 11); // the emoji takes two UTF-16 units
    EXPECT_EQ(s.ToUtf8(), text);
}

TEST(CString, BrokenUtf8BecomesReplacementCharactersAndLosesNothingAfter)
{
    // A broken sequence gives one U+FFFD however many bytes it spans, so E0 80 AF yields one and
    // not three. The byte that interrupts a sequence is not swallowed: after E2 82 the "A" is
    // decoded afresh, and so is the two-byte character behind it.
    const struct {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"ab\xE2" "A", u"ab\uFFFDA"},       // cut short by an ASCII byte near the end
        {"x\xE2\x82", u"x\uFFFD"},          // cut short by the end
        {"\xE2\x82" "A\xC3\xA4", u"\uFFFDA\u00E4"},
        {"\xC0\xAF", u"\uFFFD"},           // an overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD"},       // an overlong "/" in three bytes
        {"\xFFz", u"\uFFFDz"},
        {"\xED\xA0\x80z", u"\uFFFDz"},      // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},   // beyond U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.bytes).Str(), c.text) << c.bytes;
}

TEST(CString, EditingOperations)
{
    CString s(u"  Screen (1)  ");
    // Trim changes the string itself, and the positions below count from the trimmed text: "(" is
    // at 7 and the second "e" of "Screen" at 4.
    s.Trim();
    EXPECT_EQ(s, u"Screen (1)");
    EXPECT_EQ(s.Left(6), u"Screen");
    EXPECT_EQ(s.Mid(7, 3), u"(1)");
    EXPECT_EQ(s.Right(3), u"(1)");
    EXPECT_EQ(s.Find(u'('), 7);
    EXPECT_EQ(s.ReverseFind(u'e'), 4);
    EXPECT_EQ(CString(u"a,b,c").Replace(u",", u"."), 2);
    EXPECT_EQ(CString(u"Abc").CompareNoCase(u"aBC"), 0);
    // "B" is 0x42 and "a" is 0x61, so code unit order puts the capital first, where a dictionary
    // order would not.
    EXPECT_LT(CString(u"B").Compare(u"a"), 0); // ordinal
    EXPECT_THROW(s.GetAt(100), std::out_of_range);
}

TEST(CString, FormatIgnoresTheUserLocaleAndTakesCStrings)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string that the returned
    // pointer refers to.
    const std::string saved = old ? old : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // With the German locale active, plain printf would write "1,5" here. The check does not abort
    // the test when it fails, so the locale is still put back below.
    EXPECT_EQ(CString::Format("%g;%s", 1.5, CString(u"x\u00e4")), CString("1.5;x\xC3\xA4"));
    // The locale belongs to the whole process, and tests that run later would inherit the German
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german)
        GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

TEST(CString, Cp1252HighBytes)
{
    EXPECT_EQ(CString::FromCp1252("\x80\xE4"), CString(u"\u20AC\u00E4"));
    EXPECT_EQ(CString(u"a\u20AC\u00E4\u0178").ToCp1252(), "a\x80\xE4\x9F");
    // Each code point outside the page costs one "?", so the emoji's two units give a single mark.
    // U+0080 is refused as well, since byte 0x80 already means the euro sign.
    EXPECT_EQ(CString(u"\u65E5\U0001F600\u0080x").ToCp1252(), "???x"); // outside the code page
}

TEST(CString, Utf8Validity)
{
    // The last row shows how Windows-1252 text gives itself away: 0xE4 announces a three-byte
    // sequence, but "r" is no continuation byte.
    struct Row {
        const char* bytes;
        bool valid;
    } rows[] = {
        {"plain", true},          {"Stra\xC3\x9F" "e", true}, {"\xF0\x9F\x98\x80", true},
        {"ab\xE2", false},        {"\xC0\xAF", false},        {"\xED\xA0\x80", false}, // cut, overlong, surrogate
        {"\xE4" "rger", false}, // Windows-1252 text
    };
    for (const Row& r : rows)
        EXPECT_EQ(CString::IsValidUtf8(r.bytes), r.valid) << r.bytes;
}

TEST(CString, WideTextCombinesSurrogatePairsAndReplacesLoneOnes)
{
    // D83D DE00 form a pair, DC00 is a low surrogate with no high one before it, and the 0 ends
    // the text.
    const char16_t units[] = {u'a', 0xD83D, 0xDE00, 0xDC00, 0};
    EXPECT_EQ(CString(units).ToWide(), std::wstring(L"a\U0001F600\uFFFD"));
    EXPECT_EQ(CString(L"x\U0001F600").ToUtf8(), "x\xF0\x9F\x98\x80");
}

TEST(CString, FormatChecksConversionsAgainstArgumentTypes)
{
    using platform::FindFormatFault;
    using F = platform::FormatFault;
    // Being inside static_assert, these two lines also require that the check can run at compile
    // time.
    static_assert(FindFormatFault<int, double, CString>("%d: %.3f %s") == F::none);
    static_assert(FindFormatFault<std::int64_t>("%d") == F::sizeMismatch);
    // sizeMismatch stands for an integer of the wrong width, kindMismatch for an argument of
    // another sort altogether. A "*" consumes an int argument of its own ahead of the value, so
    // "%*.*f" needs three arguments and a long in the width's place is refused.
    const struct {
        const char* name;
        F found;
        F expected;
    } cases[] = {
        {"every text kind for %s", FindFormatFault<CString, const char*, std::string, const char16_t*, char[3]>("%s%s%s%s%s"), F::none},
        {"100%% needs no argument", FindFormatFault<>("100%% done"), F::none},
        {"star width and precision take ints", FindFormatFault<int, int, double>("%*.*f"), F::none},
        {"star with a long", FindFormatFault<long, double>("%*f"), F::sizeMismatch},
        {"float promotes, %lf is a double", FindFormatFault<float, double>("%g %lf"), F::none},
        {"%Lg wants long double", FindFormatFault<double>("%Lg"), F::kindMismatch},
        {"64-bit with %lld, %zu and %ld", FindFormatFault<long long, std::size_t, long>("%lld %zu %ld"), F::none},
        {"64-bit with %d", FindFormatFault<std::int64_t>("%d"), F::sizeMismatch},
        {"int with %lld", FindFormatFault<int>("%lld"), F::sizeMismatch},
        {"unsigned with %u, char with %c", FindFormatFault<unsigned, char>("%u%c"), F::none},
        {"double for %d", FindFormatFault<double>("%d"), F::kindMismatch},
        {"int for %s", FindFormatFault<int>("%s"), F::kindMismatch},
        {"text for %d", FindFormatFault<CString>("%d"), F::kindMismatch},
        {"int for %f", FindFormatFault<int>("%f"), F::kindMismatch},
        {"pointer for %p", FindFormatFault<const void*>("%p"), F::none},
        {"too few", FindFormatFault<int>("%d %d"), F::tooFewArguments},
        {"too many", FindFormatFault<int, int>("%d"), F::tooManyArguments},
        {"arguments without any conversion", FindFormatFault<CString>("Copy of"), F::tooManyArguments},
        {"%n writes memory", FindFormatFault<int*>("%n"), F::unknownConversion},
        {"%ls reads wchar_t", FindFormatFault<CString>("%ls"), F::unknownConversion},
        {"unknown letter", FindFormatFault<int>("%y"), F::unknownConversion},
        {"lone % at the end", FindFormatFault<>("50%"), F::incompleteConversion},
    };
    // Compared as ints so that a failure prints plain numbers.
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(c.found), static_cast<int>(c.expected)) << c.name;
}

TEST(CString, FormatFillsEveryKindOfArgument)
{
    const std::string narrow = "n";
    // -9000000000 does not fit in 32 bits, so a narrowed argument would show. "%*d" takes 3 as the
    // width and 4 as the value, which gives two spaces before the digit.
    EXPECT_EQ(CString::Format("%s|%s|%s|%s|%5.2f|%lld|%zu|%c|%%|%*d", CString(u"\u00e4"), u"w", "u", narrow, 3.14159,
                              -9000000000LL, std::size_t{7}, 'z', 3, 4),
              CString(u"\u00e4|w|u|n| 3.14|-9000000000|7|z|%|  4"));
    CString s;
    s.FormatInPlace("%s (%d)", CString(u"Copy"), 2);
    EXPECT_EQ(s, u"Copy (2)");
}
