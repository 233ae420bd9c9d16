/*
 * Feeds short STEP texts held in strings to ParseP21 and checks what comes back. Accepted texts
 * give header and data records whose value trees are walked by index, with kinds, contents and
 * some source positions compared. Refused texts go through one helper that compares message, line,
 * column and file name of the exception. Each test parses its own strings, so no state passes
 * between them and their order is free.
 */
#include "P21Parse.h"

#include <gtest/gtest.h>

namespace {

// Passes only if parsing throws a CSTEPException with exactly these four properties. The failure
// on a normal return is non-fatal, so the cases after it in the same test still run, and the trace
// text tells which one failed. The default file name is the full path that syntax errors carry; a
// lexical error needs the bare name passed in.
void ExpectParseError(const char* why, const std::string& input, const char* message, std::uint64_t line,
                      std::uint64_t column, const char* file = "/data/parts/t.stp")
{
    SCOPED_TRACE(why);
    try {
        ParseP21(input);
        ADD_FAILURE() << "no error";
    } catch (const CSTEPException& e) {
        EXPECT_EQ(e.StepMessage(), message);
        EXPECT_EQ(e.StepLine(), line);
        EXPECT_EQ(e.StepColumn(), column);
        EXPECT_EQ(e.StepFileName(), file);
    }
}

} // namespace

TEST(STEPParser, RecordsAndTheirParameterTrees)
{
    const SP21File file = ParseP21("ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\n"
                                   "DATA;\n#7=CARTESIAN_POINT('',(0.,0.5,100.));\n"
                                   "#8=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
                                   "#9=DUMMY;\n#10=5;\n#11=A(#7,$,-3,(1,(2)),B(1),);\nENDSEC;\nEND-ISO-10303-21;\n");
    // Sizes are asserted, not just expected, before an element is indexed: a missing record ends
    // the test instead of reading past the vector.
    ASSERT_EQ(file.header.size(), 1u);
    const SP21Record& schema = file.header[0];
    EXPECT_EQ(schema.kind, P21R_KEYWORD);
    EXPECT_EQ(schema.value.kind, P21V_TYPED);
    EXPECT_EQ(schema.value.text, "FILE_SCHEMA");
    ASSERT_EQ(schema.value.list.size(), 1u);
    EXPECT_EQ(schema.value.list[0].kind, P21V_LIST);
    ASSERT_EQ(schema.value.list[0].list.size(), 1u);
    EXPECT_EQ(schema.value.list[0].list[0].text, "AUTOMOTIVE_DESIGN");

    ASSERT_EQ(file.data.size(), 5u);
    const SP21Record& point = file.data[0];
    EXPECT_EQ(point.kind, P21R_INSTANCE);
    EXPECT_EQ(point.instance, 7u);
    EXPECT_EQ(point.value.kind, P21V_TYPED);
    EXPECT_EQ(point.value.text, "CARTESIAN_POINT");
    EXPECT_EQ(point.value.line, 6u);
    EXPECT_EQ(point.value.column, 4u);
    ASSERT_EQ(point.value.list.size(), 2u);
    EXPECT_EQ(point.value.list[0].kind, P21V_STRING);
    EXPECT_EQ(point.value.list[0].text, "");
    const SP21Value& coords = point.value.list[1];
    EXPECT_EQ(coords.kind, P21V_LIST);
    EXPECT_EQ(coords.column, 23u);
    ASSERT_EQ(coords.list.size(), 3u);
    EXPECT_EQ(coords.list[1].kind, P21V_REAL);
    EXPECT_EQ(coords.list[1].real, 0.5);
    EXPECT_EQ(coords.list[2].column, 31u);

    // A complex record keeps its parts as children in source order, each with its own parameter
    // list.
    const SP21Value& complex = file.data[1].value;
    EXPECT_EQ(complex.kind, P21V_COMPLEX);
    ASSERT_EQ(complex.list.size(), 3u);
    EXPECT_EQ(complex.list[0].text, "LENGTH_UNIT");
    EXPECT_TRUE(complex.list[0].list.empty());
    EXPECT_EQ(complex.list[1].list[0].kind, P21V_DERIVED);
    EXPECT_EQ(complex.list[2].list[1].kind, P21V_ENUMERATION);
    EXPECT_EQ(complex.list[2].list[1].text, "METRE");

    // A keyword without parentheses is still a typed value, with an empty list.
    EXPECT_EQ(file.data[2].value.kind, P21V_TYPED);
    EXPECT_TRUE(file.data[2].value.list.empty());
    EXPECT_EQ(file.data[3].value.kind, P21V_INTEGER);
    EXPECT_EQ(file.data[3].value.integer, 5);

    const SP21Value& a = file.data[4].value;
    ASSERT_EQ(a.list.size(), 5u); // the comma before ")" adds nothing
    EXPECT_EQ(a.list[0].kind, P21V_REFERENCE);
    EXPECT_EQ(a.list[0].instance, 7u);
    EXPECT_EQ(a.list[1].kind, P21V_UNSET);
    EXPECT_EQ(a.list[2].integer, -3);
    EXPECT_EQ(a.list[3].list[1].kind, P21V_LIST); // nested lists are comma lists
    EXPECT_EQ(a.list[4].kind, P21V_TYPED);

    // Copies are deep.
    SP21Value copy = a;
    // The changed number lies two lists down, so inner lists shared between copy and source would
    // show up in the source.
    copy.list[3].list[0].integer = 99;
    EXPECT_EQ(a.list[3].list[0].integer, 1);
}

TEST(STEPParser, SectionsRepeatInAnyOrderOrNotAtAll)
{
    EXPECT_TRUE(ParseP21("ISO-10303-21;").data.empty());
    EXPECT_TRUE(ParseP21("iso-10303-21;").header.empty());
    // Reading stops at the end keyword: the unclosed quote after it would otherwise be met by the
    // lexer.
    const SP21File garbage = ParseP21("ISO-10303-21;END-ISO-10303-21; !! '");
    EXPECT_TRUE(garbage.header.empty() && garbage.data.empty());
    // Records of both DATA sections go into one vector in file order, although a HEADER stands
    // between them.
    const SP21File twice = ParseP21("ISO-10303-21;DATA;#1=A;ENDSEC;HEADER;B;ENDSEC;DATA;#2=C;ENDSEC;");
    ASSERT_EQ(twice.data.size(), 2u);
    EXPECT_EQ(twice.data[1].instance, 2u);
    EXPECT_EQ(twice.header.size(), 1u);
}

TEST(STEPParser, SyntaxErrorsNameThePathAndTheToken)
{
    // With no token at all the position is 0, 0 rather than 1, 1.
    ExpectParseError("empty file", "", "Expected keyword ISO-10303-21.", 0, 0);
    ExpectParseError("other first keyword", "\n HEADER;", "Expected keyword ISO-10303-21.", 2, 2);
    ExpectParseError("no semicolon after the start", "ISO-10303-21 DATA;", "Expected token of type ';'", 1, 14);
    ExpectParseError("section name not a keyword", "ISO-10303-21;(;", "Expected token of type keyword", 1, 14);
    ExpectParseError("unknown section", "ISO-10303-21;FOO;", "Unexpected keyword.", 1, 14);
    // The text is 23 characters long, and the end of file is reported one column past it, at 24.
    ExpectParseError("data without ENDSEC", "ISO-10303-21;DATA;#1=A;", "Unexpected end of file.", 1, 24);
    ExpectParseError("record starting with a string", "ISO-10303-21;DATA;'x';", "Expected keyword or pointer.", 1,
                     19);
    ExpectParseError("no = after the number", "ISO-10303-21;DATA;#1 A;", "Expected token of type '='", 1, 22);
    ExpectParseError("no value", "ISO-10303-21;DATA;#1=);", "Expected pointer, string, number or named constant", 1,
                     22);
    // The expected line is 3 because P21Data puts its own text ahead of the records; columns count
    // from the record's start.
    ExpectParseError("list without commas", P21Data("#1=A((1 2));"), "Expected token of type ',' or ')'", 3, 9);
    ExpectParseError("missing semicolon", P21Data("#1=A(1)\n#2=B;"), "Expected token of type ';'", 4, 1);
    ExpectParseError("end inside a list", "ISO-10303-21;DATA;#1=A(1,", "Expected pointer, string, number or named constant",
                     1, 26);
    // A truncation after a line break stands at the start of the next line.
    ExpectParseError("end after a record", "ISO-10303-21;\nDATA;\n#1=A;\n", "Unexpected end of file.", 4, 1);
    ExpectParseError("end before a semicolon", "ISO-10303-21;\nDATA;\n#1=A(1)", "Expected token of type ';'", 3, 8);
    ExpectParseError("end inside a header", "ISO-10303-21;\nHEADER;\nFILE_NAME(1", "Expected token of type ',' or ')'",
                     3, 12);
    // A lexical error names the file without its folders.
    ExpectParseError("stray character", P21Data("#1=A(!);"), "Unexpected char.", 3, 6, "t.stp");
}

TEST(STEPParser, NestingIsLimitedWithoutDeepRecursion)
{
    // The first parenthesis opens A's own parameter list and counts as a level. As "#1=A" takes
    // four columns, parenthesis k stands in column 4 + k, so the first one refused, the 257th, is
    // at 261.
    const auto nested = [](int depth) {
        return P21Data("#1=A" + std::string(depth, '(') + "1" + std::string(depth, ')') + ";");
    };
    const SP21File deepest = ParseP21(nested(CSTEPParser::kMaxDepth));
    const SP21Value* v = &deepest.data[0].value;
    int depth = 0;
    // Each level holds a single element, so following the first child visits every level; the
    // number at the bottom has an empty list and ends the walk.
    while (!v->list.empty()) {
        v = &v->list[0];
        ++depth;
    }
    EXPECT_EQ(depth, CSTEPParser::kMaxDepth);
    EXPECT_EQ(v->integer, 1);
    // The 257th parenthesis is refused where it stands; 300 deep is refused the same way.
    ExpectParseError("one level too deep", nested(CSTEPParser::kMaxDepth + 1), "Nesting too deep.", 3,
                     4 + CSTEPParser::kMaxDepth + 1);
    // The column is the same as for one level too many, which shows that parsing stops at the
    // first excess parenthesis and does not go on to the deepest.
    ExpectParseError("300 deep", nested(300), "Nesting too deep.", 3, 4 + CSTEPParser::kMaxDepth + 1);
    // Complex parts count their parentheses too.
    ExpectParseError("complex", P21Data("#1=(" + std::string(300, '(') + ");"), "Nesting too deep.", 3,
                     3 + CSTEPParser::kMaxDepth + 1);
}
