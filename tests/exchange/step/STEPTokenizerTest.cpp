/*
 * Feeds short texts to the STEP tokenizer and checks the tokens, positions and errors that come
 * back. Most cases go through TokenizeP21, which returns the whole token list at once; the others
 * drive a CSTEPTokenizer by hand, with Begin on a byte source and then PeekToken and Advance in
 * turn. Tables of cases are run through ExpectFirstToken and ExpectError, which add each case's
 * description to a failure. Further tests place tokens on the edge of the tokenizer's read block,
 * compare real numbers bit for bit with the standard library, and record the progress messages
 * sent while reading.
 */
#include "P21Parse.h"

#include "foundation/Progress.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace {

// One row of the token table. The kind decides whether number is compared at all, so it is a plain
// 0 in rows for keywords, strings, enumerations and punctuation. A double holds each 32-bit
// integer exactly, which lets one field serve all three numeric kinds.
struct SExpectedToken {
    const char* why;
    std::string input;
    std::int32_t kind;
    std::string text;      // keyword, string, enumeration
    double number;         // reference, real or integer
    std::uint64_t line, column;
};

// Compares only the first token, but the whole input is tokenized, so whatever follows must be
// valid too: "12-3" gives 12 here and leaves "-3" for a later token. The call to front() relies on
// the list holding at least the end token, which blank input also yields.
void ExpectFirstToken(const SExpectedToken& c)
{
    SCOPED_TRACE(c.why);
    const auto tokens = TokenizeP21(c.input);
    const SP21Token& t = tokens.front();
    EXPECT_EQ(t.kind, c.kind);
    // Compared for each kind, so numbers, punctuation and the end token must leave the text empty.
    EXPECT_EQ(t.text, c.text);
    if (c.kind == P21_REFERENCE) {
        EXPECT_EQ(t.reference, static_cast<std::int64_t>(c.number));
    } else if (c.kind == P21_REAL) {
        EXPECT_DOUBLE_EQ(t.real, c.number);
    } else if (c.kind == P21_INTEGER) {
        EXPECT_EQ(t.integer, static_cast<std::int32_t>(c.number));
    }
    EXPECT_EQ(t.line, c.line);
    EXPECT_EQ(t.column, c.column);
}

// One row of the error table. Line and column are those of the reader when it gives up, not those
// where the token began.
struct SExpectedError {
    const char* why;
    std::string input;
    const char* message;
    std::uint64_t line, column;
};

void ExpectError(const SExpectedError& c)
{
    SCOPED_TRACE(c.why);
    try {
        // The tokens are dropped because only the exception matters. Reaching the next statement
        // means the input was accepted, which fails the case.
        TokenizeP21(c.input, "bad.stp");
        ADD_FAILURE() << "no error";
    } catch (const CSTEPException& e) {
        EXPECT_EQ(e.StepMessage(), c.message);
        EXPECT_EQ(e.StepLine(), c.line);
        EXPECT_EQ(e.StepColumn(), c.column);
        EXPECT_EQ(e.StepFileName(), "bad.stp");
        // File() is compared as a C string by content, and it is separate from StepFileName(),
        // which carries the name passed to TokenizeP21.
        EXPECT_STREQ(e.File(), "step_p21");
    }
}

} // namespace

TEST(STEPTokenizer, TokenShapesValuesAndPositions)
{
    const SExpectedToken cases[] = {
        {"reference", "#12", P21_REFERENCE, "", 12, 1, 1},
        {"negative reference", "#-3", P21_REFERENCE, "", -3, 1, 1},
        {"integer", "3", P21_INTEGER, "", 3, 1, 1},
        {"real", "3.", P21_REAL, "", 3, 1, 1},
        {"real with exponent", "-0.5E-3", P21_REAL, "", -0.0005, 1, 1},
        {"exponent without point is an integer", "1E3", P21_INTEGER, "", 1000, 1, 1},
        {"longest leading number", "12-3", P21_INTEGER, "", 12, 1, 1},
        {"longest leading real", "1.5-2", P21_REAL, "", 1.5, 1, 1},
        {"plus sign", "+7", P21_INTEGER, "", 7, 1, 1},
        {"32-bit limits", "-2147483648", P21_INTEGER, "", -2147483648.0, 1, 1},
        {"E never starts a number", "E5", P21_KEYWORD, "E5", 0, 1, 1},
        {"keyword upper-cased", "cartesian_Point-2", P21_KEYWORD, "CARTESIAN_POINT-2", 0, 1, 1},
        {"enumeration keeps case", ".t.", P21_ENUMERATION, "t", 0, 1, 1},
        {"string drops CR LF", "'A\r\nB'", P21_STRING, "AB", 0, 1, 1},
        {"doubled apostrophe", "'it''s'", P21_STRING, "it's", 0, 1, 1},
        {"doubled backslash", "'a\\\\b'", P21_STRING, "a\\b", 0, 1, 1},
        {"X2 to UTF-8", "'\\X2\\00E400FC\\X0\\'", P21_STRING, "\xC3\xA4\xC3\xBC", 0, 1, 1},
        {"X2 surrogate pair", "'\\X2\\D83DDE00\\X0\\'", P21_STRING, "\xF0\x9F\x98\x80", 0, 1, 1},
        {"X4 to UTF-8", "'\\X4\\0001F600\\X0\\'", P21_STRING, "\xF0\x9F\x98\x80", 0, 1, 1},
        {"X hex byte", "'x\\X\\E9y'", P21_STRING, "x\xC3\xA9y", 0, 1, 1},
        {"S shifts by 128", "'\\S\\i'", P21_STRING, "\xC3\xA9", 0, 1, 1},
        {"S of a doubled apostrophe", "'\\S\\''x'", P21_STRING, "\xC2\xA7x", 0, 1, 1},
        {"S before the closing apostrophe", "'a\\S\\' ;", P21_STRING, "a\\S\\", 0, 1, 1},
        {"sign and point", "-.5", P21_REAL, "", -0.5, 1, 1},
        {"unknown escape stays", "'\\N\\x'", P21_STRING, "\\N\\x", 0, 1, 1},
        {"cut X2 stays as written", "'\\X2\\00E4'", P21_STRING, "\\X2\\00E4", 0, 1, 1},
        {"comment skipped", "/* a * b **/ ;", P21_SEMICOLON, "", 0, 1, 14},
        {"second line starts in column 1", "\n  x", P21_KEYWORD, "X", 0, 2, 3},
        {"tab is one column", "\t=", P21_EQUALS, "", 0, 1, 2},
        {"CR is a column", "\r=", P21_EQUALS, "", 0, 1, 2},
        {"blank input ends after its last byte", "  \n ", P21_END, "", 0, 2, 2},
        {"end after a comment stands after the last byte", " /* a */ ", P21_END, "", 0, 1, 10},
        {"zero byte ends the input", std::string("\0A", 2), P21_END, "", 0, 0, 0},
    };
    for (const auto& c : cases)
        ExpectFirstToken(c);
}

TEST(STEPTokenizer, PunctuationAndTheEndRepeating)
{
    CSTEPMemorySource source("( ) ; $ , = * A", "p.stp");
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    for (std::int32_t kind : {P21_OPEN, P21_CLOSE, P21_SEMICOLON, P21_DOLLAR, P21_COMMA, P21_EQUALS, P21_STAR,
                              P21_KEYWORD}) {
        // PeekToken does not consume, so without the Advance below the same token would come back
        // for the next kind.
        EXPECT_EQ(tokenizer.PeekToken().kind, kind);
        tokenizer.Advance();
    }
    // The end token is not used up by Advance, so a caller that steps past the end keeps seeing
    // P21_END.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tokenizer.PeekToken().kind, P21_END);
        tokenizer.Advance();
    }
    // Punctuation straight after another token: its own column, and nothing kept of the
    // string, number or keyword before it.
    const auto tokens = TokenizeP21("A('x',1.5,#7)=*$;\n);");
    // Kind and starting column of each token. The string 'x' starts at 3 and takes three columns
    // with its apostrophes, so the comma is at 6. Columns restart at 1 after the line feed.
    const std::pair<std::int32_t, std::uint64_t> expected[] = {
        {P21_KEYWORD, 1}, {P21_OPEN, 2},   {P21_STRING, 3},  {P21_COMMA, 6},     {P21_REAL, 7},
        {P21_COMMA, 10},  {P21_REFERENCE, 11}, {P21_CLOSE, 13}, {P21_EQUALS, 14}, {P21_STAR, 15},
        {P21_DOLLAR, 16}, {P21_SEMICOLON, 17}, {P21_CLOSE, 1}, {P21_SEMICOLON, 2}, {P21_END, 3}};
    // Must stop the test on a mismatch, since the loop indexes expected by the number of tokens.
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tokens[i].kind, expected[i].first);
        EXPECT_EQ(tokens[i].column, expected[i].second);
        // The first twelve tokens, up to the first semicolon, stand before the line feed.
        EXPECT_EQ(tokens[i].line, i < 12 ? 1u : 2u);
        // Relies on the order of the kinds: keyword, string, real and reference must be numbered
        // below P21_OPEN, or their own text and values would fail the checks for emptiness.
        if (tokens[i].kind >= P21_OPEN) {
            EXPECT_EQ(tokens[i].text, "");
            EXPECT_EQ(tokens[i].real, 0.0);
            EXPECT_EQ(tokens[i].reference, 0);
        }
    }
}

TEST(STEPTokenizer, LexicalErrorsNameFileAndPositionAfterTheOffendingCharacter)
{
    // The column equals the characters taken on that line, so a refused eleven-digit integer
    // reports 11. Running out of input counts one further: "'abc" has four bytes and reports 5. A
    // number without a point may fail in two ways: 1E10 fits a double but not 32 bits and gives
    // the integer message, while 1E400 overflows the double itself and gives the double message.
    const SExpectedError cases[] = {
        {"blank after #", "# 1", "Unexpected char, expected integer.", 1, 1},
        {"sign without digits after #", "#+", "Invalid integer sequence.", 1, 2},
        {"reference beyond 32 bits", "#99999999999", "Invalid integer sequence.", 1, 12},
        {"eleven-digit integer", "12345678901", "Invalid integer sequence.", 1, 11},
        {"integer written with exponent beyond 32 bits", "1E10", "Invalid integer sequence.", 1, 4},
        {"overflowing number", "1E400", "Invalid double sequence.", 1, 5},
        {"overflowing real", "1.E400", "Invalid double sequence.", 1, 6},
        {"underflowing real", "1.E-400", "Invalid double sequence.", 1, 7},
        {"sign alone", "-", "Invalid double sequence.", 1, 1},
        {"two signs", "+-1", "Invalid double sequence.", 1, 3},
        {"slash without star", "/ ", "Expected *.", 1, 2},
        {"exclamation mark", "\n !", "Unexpected char.", 2, 2},
        {"byte above 127", "\xC3\xA4", "Unexpected char.", 1, 1},
        {"form feed is no white space", "\f", "Unexpected char.", 1, 1},
        {"open string", "'abc", "Unexpected end of file.", 1, 5},
        {"open enumeration", ".T", "Unexpected end of file.", 1, 3},
        {"open comment", "/* abc", "Unexpected end of file.", 1, 7},
        {"zero byte in a string", std::string("'a\0b'", 5), "Unexpected end of file.", 1, 3},
        {"keyword run too long", std::string(4097, 'A'), "Token too long.", 1, 4097},
        {"number run too long", std::string(4097, '1'), "Token too long.", 1, 4097},
        {"enumeration too long", "." + std::string(4097, 'A') + ".", "Token too long.", 1, 4098},
    };
    for (const auto& c : cases)
        ExpectError(c);
    // The longest accepted runs.
    EXPECT_EQ(TokenizeP21(std::string(4096, 'A')).front().text.size(), 4096u);
    // The limit counts the characters between the apostrophes, not the apostrophes themselves.
    EXPECT_EQ(TokenizeP21("'" + std::string(CSTEPTokenizer::kMaxString, 'a') + "'").front().text.size(),
              CSTEPTokenizer::kMaxString);
    // The opening apostrophe takes column 1, so the first character over the limit stands in
    // column kMaxString + 2.
    ExpectError({"string too long", "'" + std::string(CSTEPTokenizer::kMaxString + 1, 'a') + "'", "Token too long.",
                 1, CSTEPTokenizer::kMaxString + 2});
}

TEST(STEPTokenizer, TokensRunAcrossTheBlockBoundary)
{
    const std::size_t block = CSTEPTokenizer::kBlockSize;
    // Each token begins at most three bytes before the end of the first block. With "CR LF split"
    // at block - 3, the apostrophe, x and CR are the last three bytes of one block and LF is the
    // first of the next, yet the pair must still vanish from the string.
    const struct {
        const char* why;
        std::size_t at; // offset of the token's first byte
        std::string token;
        std::int32_t kind;
        std::string text;
    } cases[] = {
        {"keyword", block - 3, "ABCDEF", P21_KEYWORD, "ABCDEF"},
        {"string", block - 2, "'abcd'", P21_STRING, "abcd"},
        {"doubled apostrophe split", block - 2, "'x''y'", P21_STRING, "x'y"},
        {"CR LF split", block - 3, "'x\r\ny'", P21_STRING, "xy"},
        {"escape split", block - 3, "'\\X2\\00E4\\X0\\'", P21_STRING, "\xC3\xA4"},
        {"enumeration", block - 1, ".MILLI.", P21_ENUMERATION, "MILLI"},
        {"number", block - 2, "1.25E2", P21_REAL, ""},
        {"number from the last byte", block - 1, "1.25E2", P21_REAL, ""},
        {"keyword from the last byte", block - 1, "ABCDEF", P21_KEYWORD, "ABCDEF"},
        {"reference", block - 3, "#12345", P21_REFERENCE, ""},
        {"reference's digits after the boundary", block - 1, "#12345", P21_REFERENCE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The blanks put the token's first byte at offset c.at. The comment and semicolon behind
        // it show that reading goes on correctly after the boundary; with the end token that makes
        // three.
        const auto tokens = TokenizeP21(std::string(c.at, ' ') + c.token + " /* x */ ;");
        ASSERT_EQ(tokens.size(), 3u);
        EXPECT_EQ(tokens[0].kind, c.kind);
        EXPECT_EQ(tokens[0].text, c.text);
        EXPECT_EQ(tokens[0].line, 1u);
        EXPECT_EQ(tokens[0].column, c.at + 1);
        EXPECT_EQ(tokens[1].kind, P21_SEMICOLON);
    }
    // Numbers leave the text empty, so the table above can't tell a wrong value; the values are
    // checked here.
    EXPECT_DOUBLE_EQ(TokenizeP21(std::string(block - 2, ' ') + "1.25E2").front().real, 125.0);
    EXPECT_DOUBLE_EQ(TokenizeP21(std::string(block - 1, ' ') + "1.25E2").front().real, 125.0);
    EXPECT_EQ(TokenizeP21(std::string(block - 1, ' ') + "#12345").front().reference, 12345);

    // A comment over two blocks, lines counted on both sides.
    const auto tokens = TokenizeP21("/*" + std::string(block, '\n') + "*/\n\n  =");
    EXPECT_EQ(tokens.front().kind, P21_EQUALS);
    EXPECT_EQ(tokens.front().line, block + 3);
    EXPECT_EQ(tokens.front().column, 3u);
    // An error on the far side names its own line.
    ExpectError({"error after the boundary", std::string(block + 10, '\n') + " !", "Unexpected char.", block + 11, 2});
    ExpectError({"run too long across the boundary", std::string(block - 100, ' ') + std::string(4097, 'A'),
                 "Token too long.", 1, block - 100 + 4097});
    // Exactly 4096 characters, the longest run allowed, with 100 of them before the boundary.
    EXPECT_EQ(TokenizeP21(std::string(block - 100, ' ') + "1." + std::string(4094, '0')).front().kind, P21_REAL);
}

TEST(STEPTokenizer, RealsConvertToTheSameBitsAsTheGeneralConversion)
{
    // The general conversion of the standard library, with the sign handled as the reader does.
    const auto general = [](const std::string& text, double& value) {
        const bool negative = text[0] == '-';
        const char* begin = text.data() + (text[0] == '-' || text[0] == '+');
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return false;
        value = negative ? -value : value;
        return true;
    };
    // Chosen around the limits of a double: 9007199254740993 is 2^53 + 1, which has no exact
    // double, and the list reaches the smallest subnormal, the smallest normal and the largest
    // finite value.
    std::vector<std::string> texts = {
        "0.", "-0.", "0.0", "1.", "+2.5", "-0.001", "0.1", "0.2", "0.3", "3.14159265358979323846",
        "9007199254740992.", "9007199254740993.", "9007199254740994.", "900719925474099.3",
        "1234567890123456789.", "12345678901234567890.", "0.0000000000000000000000001", "1.E22", "1.E23",
        "1.E-22", "1.E-23", "123.456E-20", "4.9E-324", "1.7976931348623157E308", "2.2250738585072014E-308",
        "1.000000E-3", "1.5e+2", "00000000000000000000001.25", "7.E-0", "1.E0000000000000000000",
    };
    // Decimals as files write them: a few to seventeen digits, with and without exponents.
    std::uint64_t state = 88172645463325252ull;
    // A xorshift generator with a fixed start, so each run tests the same texts. The state must
    // not be zero, as it would then stay zero.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int k = 0; k < 20000; ++k) {
        // One draw supplies several choices from different bits: digit count, position of the
        // point, sign, and whether there is an exponent and which.
        const std::uint64_t r = next();
        const int digits = 1 + static_cast<int>(r % 19);
        // Below 10^19, so at most 19 digits; the cut that follows keeps the first one to nineteen
        // of them.
        std::string mantissa = std::to_string(next() % 10000000000000000000ull);
        mantissa = mantissa.substr(0, std::min<std::size_t>(mantissa.size(), digits));
        // Ranges from 0 to the mantissa's length, so the point may stand before the first digit or
        // after the last.
        const std::size_t point = (r >> 8) % (mantissa.size() + 1);
        std::string text = (r >> 16 & 1 ? "-" : "") + mantissa.substr(0, point) + "." + mantissa.substr(point);
        // Puts a zero before a leading point, behind any sign: for "-.123" the index is 5 - 3 - 1
        // = 1, giving "-0.123".
        if (point == 0)
            text.insert(text.size() - mantissa.size() - 1, "0");
        // Exponents run from -30 to 30; those of zero or more are written without a plus.
        if (r >> 17 & 1)
            text += "E" + std::to_string(static_cast<int>((r >> 20) % 61) - 30);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        double expected = 0.0, value = 0.0;
        ASSERT_TRUE(general(text, expected));
        ASSERT_TRUE(ParseP21Double(text, value));
        // Comparing bits also catches a lost sign of zero, since 0.0 == -0.0 holds for doubles.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected));
    }
}

namespace {

// A source that claims more bytes than 32 bits hold and hands out a few.
class CHugeSource final : public CSTEPByteSource {
public:
    std::size_t Read(std::uint8_t* buffer, std::size_t size) override
    {
        // Gives one semicolon, then reports the end of the data with 0, whatever Length() claims.
        if (m_done)
            return 0;
        m_done = true;
        buffer[0] = ';';
        (void)size;
        return 1;
    }
    // Widened before the shift, because 5 << 30 does not fit a 32-bit int.
    std::uint64_t Length() const override { return std::uint64_t(5) << 30; }
    const std::string& Name() const override { return m_name; }

private:
    bool m_done = false;
    std::string m_name = "huge.stp";
};

// Records progress messages for as long as it lives. The callbacks capture this, so the object
// must not be copied or moved, and the destructor removes them before the vectors are destroyed.
// Declare it before the tokenizer starts, or early messages are missed.
struct SProgressLog {
    std::vector<std::pair<int, int>> values;
    std::vector<std::pair<int, std::string>> texts;
    SProgressLog()
    {
        SetProgressCallbacks(
            [this](ProgressMsg m, std::int32_t v) {
                values.emplace_back(m, v);
                return 1;
            },
            [this](ProgressMsg m, const CString& t) {
                texts.emplace_back(m, t.ToUtf8());
                return 1;
            });
    }
    ~SProgressLog() { SetProgressCallbacks(nullptr, nullptr); }
};

} // namespace

TEST(STEPTokenizer, ReportsParseProgressPerBlock)
{
    SProgressLog log;
    const std::string bytes(CSTEPTokenizer::kBlockSize + 100, ' ');
    CSTEPMemorySource source(bytes, "part.stp");
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    EXPECT_EQ(tokenizer.PeekToken().kind, P21_END);
    // A block is 65536 bytes, so the source holds 65636. The total comes first, then the bytes
    // read after each of the two blocks. The figures are literals and must be changed along with
    // kBlockSize.
    const std::vector<std::pair<int, int>> values = {{13, 65636}, {5, 65536}, {5, 65636}};
    EXPECT_EQ(log.values, values);
    const std::vector<std::pair<int, std::string>> texts = {
        {8, "(1/3) Parsing STEP file: part.stp."}, {9, "65536/65636 bytes"}, {9, "65636/65636 bytes"}};
    EXPECT_EQ(log.texts, texts);
}

TEST(STEPTokenizer, ProgressOfHugeFilesIsScaledNotWrapped)
{
    SProgressLog log;
    CHugeSource source;
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    EXPECT_EQ(tokenizer.PeekToken().kind, P21_SEMICOLON);
    ASSERT_EQ(log.values.size(), 2u);
    EXPECT_EQ(log.values[0].first, 13);
    EXPECT_GT(log.values[0].second, 1 << 29); // 5 GiB scaled into the positive 32-bit range
    // One byte out of 5 GiB scales down to 0, while the text below still gives the unscaled
    // counts.
    EXPECT_EQ(log.values[1], std::make_pair(5, 0));
    EXPECT_EQ(log.texts[1].second, "1/5368709120 bytes");
}

TEST(STEPTokenizer, ReadsFilesInBlocks)
{
    EXPECT_FALSE(CSTEPFileSource("/nonexistent/folder/a.stp").IsOpen());
    EXPECT_EQ(FileNameOfPath("/data/parts/arm.step"), "arm.step");
    EXPECT_EQ(FileNameOfPath("arm.step"), "arm.step");

    const std::string path = ::testing::TempDir() + "tolmir_step_blocks.stp";
    // Two full blocks and a short third one that holds the token.
    const std::string bytes = std::string(CSTEPTokenizer::kBlockSize * 2 + 7, ' ') + "'end'";
    {
        // Binary mode keeps the bytes as they are, and closing the file flushes it, so that
        // Length() below matches bytes.size().
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    CSTEPFileSource source(path);
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(source.Length(), bytes.size());
    EXPECT_EQ(source.Name(), "tolmir_step_blocks.stp");
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    EXPECT_EQ(tokenizer.PeekToken().text, "end");
    // The token follows 2 * kBlockSize + 7 blanks, and columns count from 1.
    EXPECT_EQ(tokenizer.PeekToken().column, CSTEPTokenizer::kBlockSize * 2 + 8);
    tokenizer.Advance();
    EXPECT_EQ(tokenizer.PeekToken().kind, P21_END);
    EXPECT_EQ(tokenizer.BytesRead(), bytes.size());
    std::remove(path.c_str());
}
