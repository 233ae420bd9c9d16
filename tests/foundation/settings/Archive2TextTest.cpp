/*
 * Checks the text form of the settings tree, which LoadFromMemory accepts through the same entry
 * point as the binary form. LoadText turns a string into a tree, Entry narrows it to the value of
 * "x", and ErrorKind reduces a load to 0 or the exception's kind, so tables can pair a snippet
 * with one expected result. The accepted snippets fix how lenient the parser is, the refused ones
 * where that ends. The nesting limit and the base64 decoder are tested separately.
 */
#include "foundation/Exceptions.h"
#include "foundation/settings/Archive2.h"
#include "foundation/settings/Archive2Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The span covers the characters without a terminating zero, so the parser has to stop at the
// given size. The string needs to live only for the call, as the result is a tree of its own.
CArchive2Node LoadText(const std::string& text)
{
    CArchive2Node root;
    CArchive2::LoadFromMemory(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), root);
    return root;
}

// The value of "x" in a file holding only the entry.
CArchive2Value Entry(const std::string& entry)
{
    // The braces are added here, so the snippets in the tables hold bare entries and may contain
    // more than one.
    const CArchive2Node root = LoadText("{ " + entry + " }");
    const CArchive2Value* v = root.GetValue("x");
    // The marker tells a missing entry from one that is present but untyped, as vertex(1) gives;
    // both would otherwise look like V().
    return v ? *v : CArchive2Value::MakeString("<absent>");
}

// Returns 0 if the text loads; other exception types than CArchive2Exception are not caught and
// fail the test.
std::int32_t ErrorKind(const std::string& text)
{
    try {
        LoadText(text);
    } catch (const CArchive2Exception& e) {
        return e.Kind();
    }
    return 0;
}

using V = CArchive2Value;

// Mixes the forms in one text: a comment, a nested node, node and int lists, and entries parted by
// white space alone. The node list needs its ";" before ")", and 0x10 in the int list is read as
// 16.
TEST(Archive2Text, SampleFileOfEveryKind)
{
    const CArchive2Node root = LoadText("{\n"
                                        "# settings prepared by hand\n"
                                        "light_intensity = double(0.8)\n"
                                        "update_check = bool(true)\n"
                                        "tridesign = { sektol = double(0.05) trisize = double(5) }\n"
                                        "profiles = node_array({ name = string(First) }, { name = string(Second) };)\n"
                                        "ids = array<int>(1, 2, 0x10)\n"
                                        "blob = raw(AAEC)\n"
                                        "}\n");
    CArchive2Node expected;
    expected.SetDouble("light_intensity", 0.8);
    expected.SetBool("update_check", true);
    CArchive2Node& tri = expected.GetOrAddChild("tridesign");
    tri.SetDouble("sektol", 0.05);
    tri.SetDouble("trisize", 5.0);
    CArchive2Node first, second;
    first.SetString("name", "First");
    second.SetString("name", "Second");
    expected.GetOrAddValue("profiles") = V::MakeNodeArray({first, second});
    expected.GetOrAddValue("ids") = V::MakeArray({V::MakeInt(1), V::MakeInt(2), V::MakeInt(16)});
    expected.GetOrAddValue("blob") = V::MakeRaw({0, 1, 2});
    EXPECT_EQ(root, expected);
}

// Numbers take the longest valid prefix, so 12abc gives 12, and a leading 0 means octal, so 010
// gives 8. Values out of range are clamped as signed 32-bit numbers, for dword too: 0xFFFFFFFF
// becomes 2147483647, while -1 fits and becomes 0xFFFFFFFF. For bool the exact text true counts,
// and TRUE gives false. An unknown type name leaves an untyped value, and a repeated key keeps the
// last value.
TEST(Archive2Text, ValuesByTypeName)
{
    const std::vector<std::pair<std::string, V>> cases = {
        {"x = int(12)", V::MakeInt(12)},
        {"x = int(0x1F)", V::MakeInt(31)},
        {"x = int(010)", V::MakeInt(8)},
        {"x = int(12abc)", V::MakeInt(12)},
        {"x = int(-7)", V::MakeInt(-7)},
        {"x = int(4294967296)", V::MakeInt(2147483647)},
        {"x = int(-99999999999999999999)", V::MakeInt(-2147483647 - 1)},
        {"x = dword(-1)", V::MakeDWord(0xFFFFFFFFu)},
        {"x = dword(0xFFFFFFFF)", V::MakeDWord(2147483647u)},
        {"x = double(2.5e3)", V::MakeDouble(2500.0)},
        {"x = double(-.5)", V::MakeDouble(-0.5)},
        {"x = bool(true)", V::MakeBool(true)},
        {"x = bool(TRUE)", V::MakeBool(false)},
        {"x = bool(\"true\")", V::MakeBool(true)},
        {"x = string(hello)", V::MakeString("hello")},
        {"x = string(\"hello\")", V::MakeString("hello")},
        {"x = string(\"a \\\"b\\\" \\\\ c\\nd\")", V::MakeString("a \"b\" \\ c\nd")},
        {"x = string(\"two\nlines ) # no comment\")", V::MakeString("two\nlines ) # no comment")},
        {"x = \"string\"(quoted_type)", V::MakeString("quoted_type")},
        {"x = raw(AAEC)", V::MakeRaw({0, 1, 2})},
        {"x = raw(AA EC)", V::MakeRaw({0, 1, 2})},
        {"x = raw(AQ==)", V::MakeRaw({1})},
        {"x = raw(AQI)", V::MakeRaw({1, 2})},
        {"x = raw()", V::MakeRaw({})},
        {"x = array<double>(1.5 2.5;)", V::MakeArray({V::MakeDouble(1.5), V::MakeDouble(2.5)})},
        {"x = array<string>(a, \"b c\")", V::MakeArray({V::MakeString("a"), V::MakeString("b c")})},
        {"x = array<int>()", V::MakeArray({})},
        {"x = array<point>()", V::MakeArray({})}, // no element to read: the element type is not used
        {"x = array<array<int>>(1 2; 3)",
         V::MakeArray({V::MakeArray({V::MakeInt(1), V::MakeInt(2)}), V::MakeArray({V::MakeInt(3)})})},
        {"x = node_array(;)", V::MakeNodeArray({})},
        {"x = node_array({} })", V::MakeNodeArray({CArchive2Node()})},
        {"x = vertex(1 2 3)", V()},
        {"x = vertex(1)", V()},
        {"x = point()", V()},
        {"# before\n x # after key\n = # after equals\n int(5)", V::MakeInt(5)},
        {"x = int(1) x = string(s)", V::MakeString("s")},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // In array<array<int>>(1 2; 3) the ";" closes the first inner list, which gives {1, 2} and
        // {3}.
        EXPECT_EQ(Entry(text), expected);
    }
}

// A child named twice is one child with the entries of both, just as in the binary form. Text
// behind the brace that closes the root is not parsed, so the trailing words raise nothing.
TEST(Archive2Text, ChildrenMergeAndLineEndsMayBeCrLf)
{
    const CArchive2Node root = LoadText("{\r\n c = { a = int(1) }\r\n c = { b = int(2) } # end\r\n}\r\ntrailing junk");
    // Stops the test here if the child is absent, since the next lines dereference the pointer.
    ASSERT_NE(root.GetChild("c"), nullptr);
    EXPECT_EQ(root.GetChild("c")->GetInt("a", 0), 1);
    EXPECT_EQ(root.GetChild("c")->GetInt("b", 0), 2);
    EXPECT_EQ(LoadText("{ \"key with blanks\" = int(3) }").GetInt("key with blanks", 0), 3);
}

// Several cases sit right beside an accepted form: vertex(1 2 3) loads but commas are refused, and
// node_array({} }) loads but node_array({}) lacks its end mark. Blanks are not skipped around a
// number in parentheses, so int( 12) sees an empty number and int(12 ) misses its ")".
TEST(Archive2Text, SyntaxErrorsAreInvalidContent)
{
    const std::vector<std::string> cases = {
        "x{}",                              // no opening brace
        "{",                                // end inside the root
        "{ x = int(1)",                     // end inside the root after an entry
        "{ x int(1) }",                     // "=" missing
        "{ x = int (1) }",                  // blank before "("
        "{ x = int(12 ) }",                 // ")" missing
        "{ x = int( 12) }",                 // empty number
        "{ x = int() }",                    // empty number
        "{ x = double(e5) }",               // unconvertible number
        "{ x = int(0x) }",                  // a hex prefix without digits converts nothing
        "{ x = dword(-0X) }",               // the same with a sign
        "{ x = int(1); y = int(2) }",       // no separators between entries
        "{ x = vertex(1, 2, 3) }",          // vertex numbers take no commas
        "{ x = string(\"open }",            // end inside a quoted string
        "{ x = string(\"ends in \\",         // end right after a backslash
        "{ x = raw(AAEC",                   // end inside raw text
        "{ x = array<int>(1 2",             // end inside a list
        "{ x = array<int>(1 2; }",          // ")" missing after ";"
        "{ x = array<int>(,) }",            // element that is no number
        "{ x = array<foo>(1) }",            // unknown element type
        "{ x = array<string>(!) }",         // element that reads nothing
        "{ x = array(1) }",                 // no element type
        "{ x = node_array({}) }",           // a node list ends with ";" or "}"
        "{ x = node_array(x) }",            // element that is no node
        "{ x = node_array({ a = int(1) }", // end inside a node list
        "{ x",                              // end inside a bare word
        "{ x = ",                           // end instead of a value
        "{ x = int",                        // end inside the type name
        "{ x = point( ) }",                 // an unknown type reads nothing: ")" must follow
    };
    // Text faults carry the same kind 1 as damaged binary data, so a caller need not know which
    // form the file had.
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrorKind(text), 1);
    }
}

TEST(Archive2Text, NestingDeeperThanTheLimitIsRefused)
{
    // Depth 2 gives "{ n = { n = {}}}": depth children below the root, and depth + 1 closing
    // braces because the root has one as well.
    auto nested = [](int depth) {
        std::string s = "{";
        for (int i = 0; i < depth; ++i)
            s += " n = {";
        return s + std::string(static_cast<std::size_t>(depth) + 1, '}');
    };
    // The text form shares kMaxDepth with the binary form and puts the edge at the same level.
    EXPECT_EQ(ErrorKind(nested(CArchive2::kMaxDepth)), 0);
    EXPECT_EQ(ErrorKind(nested(CArchive2::kMaxDepth + 1)), 1);

    // The angle brackets balance, 100 opened and 100 closed, so a missing one cannot be the cause
    // of the refusal. Here the nesting lies in the type name, before any element is read.
    std::string arrays = "{ x = ";
    for (int i = 0; i < 100; ++i)
        arrays += "array<";
    arrays += "int";
    arrays += std::string(100, '>') + "(1) }";
    EXPECT_EQ(ErrorKind(arrays), 1);
}

// Four characters carry three bytes. "TWE=" has 18 usable bits, which give two bytes with two bits
// dropped; "T" has 6, too few for a byte, so the result is empty and no error. The last line
// covers the two highest digits, "/" and "+".
TEST(Archive2Text, Base64IgnoresPaddingAndKeepsWholeBytes)
{
    EXPECT_EQ(DecodeBase64Lenient("TWFu"), (std::vector<std::uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(DecodeBase64Lenient("TWE="), (std::vector<std::uint8_t>{'M', 'a'}));
    EXPECT_EQ(DecodeBase64Lenient("T"), std::vector<std::uint8_t>{});
    EXPECT_EQ(DecodeBase64Lenient("/+/+"), (std::vector<std::uint8_t>{0xFF, 0xEF, 0xFE}));
}

} // namespace
