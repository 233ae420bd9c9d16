#pragma once
// Cuts the bytes of an ISO 10303-21 exchange structure into tokens. The bytes come from a
// CSTEPByteSource in blocks of 64 KiB through one reused buffer; only the token under the cursor
// is kept (PeekToken, Advance), so memory does not grow with the file. Outside input is expected:
// every lexical error is a CSTEPException naming the file without its folders and the position
// just after the offending character; no run of bytes is stored beyond the limits below.
//
// Positions: line from 1; column 0 at the start of a line, so the first character of a line is
// in column 1; CR and tab count as one column each. The end token has line and column 0 (or the
// position of a comment just before the end) and is returned for ever once reached. A zero byte
// ends the input like the end of the file.
//
// Shapes: keywords (letters, digits, '-', '_', starting with a letter or '_'; upper-cased in
// ASCII), "#" integer, strings in apostrophes ('' is one apostrophe, \\ one backslash, \S\c,
// \X\hh, \X2\...\X0\ and \X4\...\X0\ decode to UTF-8, CR and LF are dropped, other backslash
// sequences stay as written), enumerations between dots (case kept), numbers (the longest
// leading part that forms a number, in the C locale; a number without '.' is an integer and must
// fit 32 bits), comments /* */ (skipped, never stored), and ( ) ; $ , = *.

#include "exchange/step/STEPByteSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

enum SP21TokenKind : std::int32_t {
    P21_KEYWORD = 0,
    P21_REFERENCE = 1,
    P21_COMMENT = 2, // only while a comment is skipped; never handed out
    P21_STRING = 3,
    P21_REAL = 4,
    P21_INTEGER = 5,
    P21_ENUMERATION = 6,
    P21_OPEN = 7,
    P21_CLOSE = 8,
    P21_SEMICOLON = 9,
    P21_DOLLAR = 10,
    P21_COMMA = 11,
    P21_EQUALS = 12,
    P21_STAR = 13,
    P21_END = 14,
};

struct SP21Token {
    std::int32_t kind = P21_KEYWORD;
    std::string text;            // keyword, string, enumeration
    std::int64_t reference = 0;  // instance reference, widened with its sign
    double real = 0.0;           // real
    std::int32_t integer = 0;    // integer
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

class CSTEPTokenizer {
public:
    static constexpr std::size_t kBlockSize = 65536;
    // Longest keyword, enumeration or number run, and longest string (decoded bytes).
    static constexpr std::size_t kMaxRun = 4096;
    static constexpr std::size_t kMaxString = std::size_t(16) << 20;

    // Binds the source (kept, not owned) and starts from its first byte; reports the start of the
    // parse to the progress callbacks.
    void Begin(CSTEPByteSource& source);
    // The token under the cursor, read when first asked for.
    const SP21Token& PeekToken()
    {
        if (!m_haveToken) {
            // Most tokens of a file are single characters right after the last token: those
            // are taken here, with the same fields ReadToken gives them.
            const int kind = m_position < m_count ? kSingleCharKinds[m_buffer[m_position]] : -1;
            if (kind >= 0) {
                ++m_position;
                ++m_column;
                StartToken(m_token, kind);
                m_token.line = m_line;
                m_token.column = m_column;
            } else {
                ReadToken(m_token);
            }
            m_haveToken = true;
        }
        return m_token;
    }
    // Moves past the token under the cursor, except past the end token.
    void Advance()
    {
        PeekToken();
        if (m_token.kind != P21_END)
            m_haveToken = false;
    }

    // The source's name (without folders), as the messages show it.
    const std::string& FileName() const;
    std::uint64_t BytesRead() const { return m_bytesRead; }
    // The source's length as known at Begin (an estimate: progress, room reserved ahead).
    std::uint64_t Length() const { return m_fileLength; }

    // Stops reading at the next buffer refill once requested (a CSTEPException).
    void SetStopToken(std::stop_token stop) { m_stop = std::move(stop); }

private:
    // The kind of each byte that is a token of its own (a $, (, ), *, comma, ; or =); -1 for
    // every other byte.
    static constexpr std::array<std::int8_t, 256> kSingleCharKinds = [] {
        std::array<std::int8_t, 256> kinds{};
        kinds.fill(-1);
        kinds['$'] = P21_DOLLAR;
        kinds['('] = P21_OPEN;
        kinds[')'] = P21_CLOSE;
        kinds['*'] = P21_STAR;
        kinds[','] = P21_COMMA;
        kinds[';'] = P21_SEMICOLON;
        kinds['='] = P21_EQUALS;
        return kinds;
    }();

    // A token of the kind with no text, number or reference, and no position yet.
    static void StartToken(SP21Token& token, std::int32_t kind)
    {
        token.kind = kind;
        token.text.clear();
        token.reference = 0;
        token.real = 0.0;
        token.integer = 0;
        token.line = 0;
        token.column = 0;
    }
    int PeekChar() { return m_position < m_count ? m_buffer[m_position] : Refill(); }
    int TakeChar()
    {
        const int c = PeekChar();
        if (c != 0)
            ++m_position;
        if (c == '\n') {
            ++m_line;
            m_column = 0;
        } else {
            ++m_column;
        }
        return c;
    }
    int Refill();
    int ProgressValue(std::uint64_t bytes) const;

    void ReadToken(SP21Token& token);
    void SkipComment();
    void ReadString(std::string& text);
    bool ReadEscape(std::string& text);
    void ReadEnumeration(std::string& text);
    // A run of the characters of a class (after first, when given) into m_run.
    void ReadRun(unsigned charClass, int first);
    // The same run where it lies in the buffer when it ends there and is no longer than kMaxRun
    // (with the character just taken in front when withTaken); empty, with nothing taken,
    // otherwise. The view lasts until the next refill.
    std::string_view TakeRunInPlace(unsigned charClass, bool withTaken);
    // Appends the next n bytes of the buffer (no line end among them) to text, whose longest
    // form is limit bytes: "Token too long." beyond, just after the first byte too many.
    void TakeStretch(std::string& text, std::size_t n, std::size_t limit);
    std::int32_t ReadInteger();
    void ReadNumber(int first, SP21Token& token);
    void AppendToString(std::string& text, std::string_view bytes);
    [[noreturn]] void Fail(const char* message) const;

    CSTEPByteSource* m_source = nullptr;
    std::stop_token m_stop;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_position = 0;
    std::size_t m_count = 0;
    std::uint64_t m_bytesRead = 0;
    std::uint64_t m_fileLength = 0;
    unsigned m_progressShift = 0; // progress values are bytes >> shift, so they fit 32 bits
    SP21Token m_token;
    bool m_haveToken = false;
    std::uint64_t m_line = 1;
    std::uint64_t m_column = 0;
    std::string m_run;
};

// The number conversions of the tokenizer, in the C locale: the longest leading part that
// forms a number is used. False when there is none or it does not fit.
bool ParseP21Double(std::string_view text, double& value);
bool ParseP21Integer(std::string_view text, std::int32_t& value);
