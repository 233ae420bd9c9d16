#include "exchange/step/STEPParser.h"

#include "exchange/step/STEPException.h"

#include <algorithm>
#include <iterator>

SP21File CSTEPParser::Parse(CSTEPTokenizer& tokenizer, const std::string& path)
{
    m_tokenizer = &tokenizer;
    m_path = path;
    m_scratch.clear();
    m_scratch.resize(kMaxDepth + 1);
    SP21File file;

    const SP21Token& first = Take();
    if (first.kind != P21_KEYWORD || first.text != "ISO-10303-21")
        Fail(first, "Expected keyword ISO-10303-21.");
    Expect(Take(), P21_SEMICOLON);

    for (;;) {
        const SP21Token& token = Take();
        if (token.kind == P21_END)
            break;
        if (token.kind != P21_KEYWORD)
            Fail(token, "Expected token of type keyword");
        const std::string keyword = token.text;
        const std::uint64_t line = token.line, column = token.column;
        Expect(Take(), P21_SEMICOLON);
        if (keyword == "HEADER") {
            ParseSection(file.header);
        } else if (keyword == "DATA") {
            ParseSection(file.data);
        } else if (keyword == "END-ISO-10303-21") {
            break;
        } else {
            throw CSTEPException(__LINE__, CSTEPException::kP21, m_path, line, column, "Unexpected keyword.");
        }
    }
    return file;
}

const SP21Token& CSTEPParser::Take()
{
    // The token stays valid until the next Peek: Advance only marks it as used.
    const SP21Token& token = m_tokenizer->PeekToken();
    m_tokenizer->Advance();
    return token;
}

void CSTEPParser::Fail(const SP21Token& token, const char* message) const
{
    throw CSTEPException(__LINE__, CSTEPException::kP21, m_path, token.line, token.column, message);
}

void CSTEPParser::Expect(const SP21Token& token, std::int32_t kind) const
{
    if (token.kind == kind)
        return;
    switch (kind) {
    case P21_SEMICOLON:
        Fail(token, "Expected token of type ';'");
    case P21_EQUALS:
        Fail(token, "Expected token of type '='");
    case P21_OPEN:
        Fail(token, "Expected token of type '('");
    case P21_CLOSE:
        Fail(token, "Expected token of type ')'");
    case P21_COMMA: // only ever wanted between list elements, where ')' would do as well
        Fail(token, "Expected token of type ',' or ')'");
    default:
        Fail(token, "Expected token of type keyword");
    }
}

void CSTEPParser::ParseSection(std::vector<SP21Record>& records)
{
    for (;;) {
        const SP21Token& next = m_tokenizer->PeekToken();
        if (next.kind == P21_END)
            Fail(next, "Unexpected end of file.");
        if (next.kind == P21_KEYWORD && next.text == "ENDSEC") {
            m_tokenizer->Advance();
            Expect(Take(), P21_SEMICOLON);
            return;
        }
        ParseRecord(records.emplace_back());
    }
}

void CSTEPParser::ParseRecord(SP21Record& record)
{
    const SP21Token& next = m_tokenizer->PeekToken();
    if (next.kind == P21_KEYWORD) {
        record.kind = P21R_KEYWORD;
        ParseTyped(record.value, 0);
    } else if (next.kind == P21_REFERENCE) {
        record.kind = P21R_INSTANCE;
        record.instance = static_cast<std::uint64_t>(next.reference);
        m_tokenizer->Advance();
        Expect(Take(), P21_EQUALS);
        ParseValue(record.value, true, 0);
    } else {
        Fail(next, "Expected keyword or pointer.");
    }
    Expect(Take(), P21_SEMICOLON);
}

void CSTEPParser::ParseTyped(SP21Value& value, int depth)
{
    const SP21Token& keyword = Take();
    value.kind = P21V_TYPED;
    value.line = keyword.line;
    value.column = keyword.column;
    value.text = keyword.text;
    if (m_tokenizer->PeekToken().kind == P21_OPEN)
        ParseList(value.list, true, depth);
}

void CSTEPParser::ParseValue(SP21Value& value, bool instance, int depth)
{
    const SP21Token& token = m_tokenizer->PeekToken();
    value.line = token.line;
    value.column = token.column;
    switch (token.kind) {
    case P21_KEYWORD:
        ParseTyped(value, depth);
        return;
    case P21_OPEN:
        value.kind = instance ? P21V_COMPLEX : P21V_LIST;
        ParseList(value.list, !instance, depth);
        return;
    case P21_REFERENCE:
        value.kind = P21V_REFERENCE;
        value.instance = static_cast<std::uint64_t>(token.reference);
        break;
    case P21_STRING:
        value.kind = P21V_STRING;
        value.text = token.text;
        break;
    case P21_REAL:
        value.kind = P21V_REAL;
        value.real = token.real;
        break;
    case P21_INTEGER:
        value.kind = P21V_INTEGER;
        value.integer = token.integer;
        break;
    case P21_ENUMERATION:
        value.kind = P21V_ENUMERATION;
        value.text = token.text;
        break;
    case P21_DOLLAR:
        value.kind = P21V_UNSET;
        break;
    case P21_STAR:
        value.kind = P21V_DERIVED;
        break;
    default:
        Fail(token, "Expected pointer, string, number or named constant");
    }
    m_tokenizer->Advance();
}

void CSTEPParser::ParseList(std::vector<SP21Value>& list, bool commas, int depth)
{
    const SP21Token& open = Take();
    Expect(open, P21_OPEN);
    if (depth >= kMaxDepth)
        Fail(open, "Nesting too deep.");
    std::vector<SP21Value>& scratch = m_scratch[static_cast<std::size_t>(depth)];
    scratch.clear();
    for (;;) {
        if (m_tokenizer->PeekToken().kind == P21_CLOSE)
            break;
        ParseValue(scratch.emplace_back(), false, depth + 1);
        if (m_tokenizer->PeekToken().kind == P21_CLOSE)
            break;
        if (commas)
            Expect(Take(), P21_COMMA);
    }
    m_tokenizer->Advance();
    list.reserve(list.size() + scratch.size());
    std::move(scratch.begin(), scratch.end(), std::back_inserter(list));
    scratch.clear();
}
