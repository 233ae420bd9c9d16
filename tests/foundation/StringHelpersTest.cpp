/*
 * Checks the text helpers mostly through tables of input and expected output: number recognition
 * and formatting, file name parts and types, unique names, locale names and pattern filling. The
 * helpers are free functions that share no state here. The one process-wide setting touched is the
 * C locale, which its test puts back.
 */
#include "foundation/StringHelpers.h"

#include <clocale>
#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(StringHelpers, IsNumber)
{
    const struct {
        const char16_t* text;
        bool number;
    } cases[] = {
        {u"1.", true},      {u".5", true},   {u"-3e+10", true}, {u"2D5", true},  {u"+7", true},
        {u"  12.5  ", true}, {u"1d-3", true}, {u"0", true},      {u"e5", false},  {u"1e", false},
        {u"-", false},      {u".", false},   {u"1-2", false},   {u"", false},    {u"   ", false},
        {u"1.2.3", false},  {u"1e5.0", false}, {u"1e2e3", false}, {u"--1", false}, {u"1 2", false},
        {u"1e+", false},    {u"12a", false}, {u"\t1", false},   {u"-.e1", false},
    };
    for (const auto& c : cases) {
        // IsNumber changes its argument, so each case works on a copy and the failure message is
        // built from the untouched table text.
        CString text(c.text);
        EXPECT_EQ(IsNumber(text), c.number) << CString(c.text).ToUtf8();
    }
}

TEST(StringHelpers, IsNumberCutsTrailingSpacesInPlace)
{
    CString text(u"  12.5  ");
    EXPECT_TRUE(IsNumber(text));
    // Only the two spaces at the end go; the two in front stay, although they do not stop the text
    // from being a number.
    EXPECT_EQ(text, u"  12.5");
    CString blank(u"   ");
    EXPECT_FALSE(IsNumber(blank));
    EXPECT_EQ(blank, u"");
}

TEST(StringHelpers, FileNamePartsAndTypes)
{
    EXPECT_EQ(GetFileExtension(u"a.b.stp"), u"stp");
    EXPECT_EQ(GetFileExtension(u"noext"), u"");
    EXPECT_EQ(GetFileExtension(u"dot."), u"");
    EXPECT_EQ(GetFileName(u"C:\\x\\y.prj"), u"y.prj");
    EXPECT_EQ(GetFileName(u"/home/u/y.prj"), u"y.prj");
    EXPECT_EQ(GetFileName(u"y.prj"), u"y.prj");
    EXPECT_EQ(GetFileName(u"dir/"), u"");

    // Case does not matter, but the whole extension must match: "ige" and "igesx" are near "iges"
    // and still give 0, the result for an unknown type.
    const struct {
        const char16_t* extension;
        std::int32_t type;
    } types[] = {{u"edx", 1},  {u"IGS", 2},   {u"iges", 2}, {u"IGES", 2}, {u"Vda", 3}, {u"VDAFS", 3},
                 {u"stl", 4},  {u"STL", 4},   {u"STEP", 5}, {u"stp", 5},  {u"Stp", 5}, {u"vdp", 7},
                 {u"ige", 0},  {u"igesx", 0}, {u"", 0},     {u"prj", 0}};
    for (const auto& t : types)
        EXPECT_EQ(GetFileType(t.extension), t.type) << CString(t.extension).ToUtf8();
}

TEST(StringHelpers, DoubleToString)
{
    // Zeros at the end are dropped for 1.5 but kept below one, so 0.5 with 3 decimals gives
    // "0.500". A value that rounds to zero loses its sign and decimals, as -0.004 with 2 does, and
    // a negative count of decimals acts like none.
    const struct {
        double value;
        std::int32_t decimals;
        const char* text;
    } cases[] = {
        {1.5, 3, "1.5"},          {100, 2, "100"},      {1234.5678, 2, "1234.57"}, {0.5, 3, "0.500"},
        {-0.004, 2, "0"},         {0.05, 3, "0.050"},   {-2.26, 1, "-2.3"},       {-0.25, 2, "-0.25"},
        {0.0, 4, "0"},            {-0.0, 2, "0"},       {12.0, 0, "12"},          {99.996, 2, "100"},
        {1e-7, 3, "0"},           {-1234.4, -3, "-1234"}, {1e20, 1, "100000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DoubleToString(c.value, c.decimals).ToUtf8(), c.text) << c.value << " with " << c.decimals;
}

TEST(StringHelpers, NumberTextsIgnoreTheUserLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The text is copied because a later setlocale call may overwrite the one it returned.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // a decimal comma where installed
    EXPECT_EQ(DoubleToString(1234.5678, 2), u"1234.57");
    EXPECT_EQ(IntToString(-42), u"-42");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(StringHelpers, StripFirstLine)
{
    EXPECT_EQ(StripFirstLine(u"head\nbody\nmore"), u"body\nmore");
    // Without a line end there is no first line to cut, and the text comes back whole.
    EXPECT_EQ(StripFirstLine(u"single"), u"single");
    EXPECT_EQ(StripFirstLine(u"\n"), u"");
}

TEST(StringHelpers, MakeUniqueNameCountsFromTheGivenName)
{
    // "Screen" and "Screen (1)" are taken, so counting stops at "Screen (2)". A number already in
    // the given name is not continued: "Screen (1)" becomes "Screen (1) (1)".
    const std::set<CString> used = {u"Screen", u"Screen (1)", u"Screen (2) (1)"};
    const auto isUsed = [&used](const CString& n) { return used.count(n) > 0; };
    EXPECT_EQ(MakeUniqueName(u"Screen", isUsed), u"Screen (2)");
    EXPECT_EQ(MakeUniqueName(u"Printer", isUsed), u"Printer");
    EXPECT_EQ(MakeUniqueName(u"Screen (1)", isUsed), u"Screen (1) (1)");
}

TEST(StringHelpers, MakeMultiString)
{
    // The length is given because the text holds zeros: a, 0, b, c, 0 and the closing 0 make 6. An
    // empty list leaves just the closing zero.
    EXPECT_EQ(MakeMultiString({u"a", u"bc"}), std::u16string(u"a\0bc\0\0", 6));
    EXPECT_EQ(MakeMultiString({}), std::u16string(1, u'\0'));
}

TEST(StringHelpers, LocaleNames)
{
    const char* expected[] = {"!x-sys-default-locale", "en-US", "de-DE", "tr-TR", "fr-FR",
                              "es-ES_tradnl",          "pt-PT", "zh-CN", "!x-sys-default-locale"};
    // Code 0, and codes outside the table such as 8 and -1, give the system default.
    for (std::int32_t code = 0; code <= 8; ++code)
        EXPECT_STREQ(GetLocaleName(code), expected[code]) << code;
    EXPECT_STREQ(GetLocaleName(-1), "!x-sys-default-locale");
}

TEST(StringHelpers, FillPatternNeverReadsTextsAsFormats)
{
    // With no %s to fill, the text is appended after a space, so an error's detail is not lost; an
    // empty pattern adds no space.
    const struct {
        const char16_t* pattern;
        const char16_t* text;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {u"Copy of %s", u"Screen", u"Copy of Screen", "the usual case"},
        {u"Kopie von %s", u"50% %s %n %d", u"Kopie von 50% %s %n %d", "the text is inserted as it stands"},
        {u"%s: 100%% read", u"plan", u"plan: 100% read", "%% is a percent sign, as printf wrote it"},
        {u"%s and %s", u"x", u"x and %s", "only the first %s is filled"},
        {u"%d of %s", u"y", u"%d of y", "other conversions stay as written"},
        {u"Error while saving", u"disk full", u"Error while saving disk full", "no %s: the text is kept"},
        {u"", u"disk full", u"disk full", "empty pattern"},
        {u"50%", u"z", u"50% z", "a lone % at the end"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillPattern(CString(c.pattern), CString(c.text)), CString(c.expected)) << c.why;
}
