/*
 * Reads a STEP exchange file by recursive descent, one token ahead, into flat nodes held in a
 * store. Sections split into records, and records into values whose lists are collected on a
 * shared stack and then appended to the store as one block, children before their parent. Data
 * records keep just the index of their node, while header records are turned into trees at once,
 * so their store can be dropped at the end. Errors are thrown with the path and position, and the
 * next parse starts by clearing the stack.
 */
#include "exchange/step/STEPParser.h"

#include "exchange/step/STEPException.h"

#include <algorithm>
#include <cstdint>

namespace {

// Clamps instead of wrapping, so a position beyond 32 bits shows as the largest value and not as a
// small, misleading one.
std::uint32_t Saturated(std::uint64_t position)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, UINT32_MAX));
}

} // namespace

// Runs the flat parse and then expands each data record into a tree of its own; the store is
// needed until the last record is converted, since the nodes refer into it.
SP21File CSTEPParser::Parse(CSTEPTokenizer& tokenizer, const std::string& path)
{
    SP21Data data = ParseData(tokenizer, path);
    SP21File file;
    file.header = std::move(data.header);
    file.data.reserve(data.data.size());
    for (const SP21DataRecord& record : data.data) {
        SP21Record& tree = file.data.emplace_back();
        tree.kind = record.kind;
        tree.instance = record.instance;
        tree.value = data.store.ToTree(data.store.Node(record.node));
    }
    return file;
}

SP21Data CSTEPParser::ParseData(CSTEPTokenizer& tokenizer, const std::string& path)
{
    m_tokenizer = &tokenizer;
    m_path = path;
    // A parse that threw can leave elements of unfinished lists behind.
    m_stack.clear();
    SP21Data data;

    const SP21Token& first = Take();
    if (first.kind != P21_KEYWORD || first.text != "ISO-10303-21")
        Fail(first, "Expected keyword ISO-10303-21.");
    Expect(Take(), P21_SEMICOLON);

    for (;;) {
        // End of input between sections ends the parse just as the closing keyword does; within a
        // section it is an error.
        const SP21Token& token = Take();
        if (token.kind == P21_END)
            break;
        if (token.kind != P21_KEYWORD)
            Fail(token, "Expected token of type keyword");
        // The keyword and its position are copied because the Take for the semicolon peeks again,
        // after which the token is no longer valid.
        const std::string keyword = token.text;
        const std::uint64_t line = token.line, column = token.column;
        Expect(Take(), P21_SEMICOLON);
        if (keyword == "HEADER") {
            ParseSection(data, true);
        } else if (keyword == "DATA") {
            ParseSection(data, false);
        } else if (keyword == "END-ISO-10303-21") {
            break;
        } else {
            throw CSTEPException(__LINE__, CSTEPException::kP21, m_path, line, column, "Unexpected keyword.");
        }
    }
    m_store = nullptr;
    m_headerStore = CP21Store();
    return data;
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
    Fail(token.line, token.column, message);
}

void CSTEPParser::Fail(std::uint64_t line, std::uint64_t column, const char* message) const
{
    throw CSTEPException(__LINE__, CSTEPException::kP21, m_path, line, column, message);
}

// Fail throws in every case, so no case runs on into the next.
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

void CSTEPParser::ParseSection(SP21Data& data, bool header)
{
    // Values parsed from here on go to this store. Several DATA sections share one store and one
    // record list, each adding to what came before.
    m_store = header ? &m_headerStore : &data.store;
    for (;;) {
        const SP21Token& next = m_tokenizer->PeekToken();
        if (next.kind == P21_END)
            Fail(next, "Unexpected end of file.");
        // Tested before ParseRecord, which would otherwise take ENDSEC for a record that starts
        // with a keyword.
        if (next.kind == P21_KEYWORD && next.text == "ENDSEC") {
            m_tokenizer->Advance();
            Expect(Take(), P21_SEMICOLON);
            return;
        }
        ParseRecord(data, header);
    }
}

void CSTEPParser::ParseRecord(SP21Data& data, bool header)
{
    const SP21Token& next = m_tokenizer->PeekToken();
    SP21DataRecord record;
    SP21Node value;
    if (next.kind == P21_KEYWORD) {
        record.kind = P21R_KEYWORD;
        value = ParseTyped(0);
    } else if (next.kind == P21_REFERENCE) {
        record.kind = P21R_INSTANCE;
        record.instance = static_cast<std::uint64_t>(next.reference);
        m_tokenizer->Advance();
        Expect(Take(), P21_EQUALS);
        // Only the value directly after the equals sign is parsed as an instance, where an opening
        // parenthesis starts a complex value instead of a plain list.
        value = ParseValue(true, 0);
    } else {
        Fail(next, "Expected keyword or pointer.");
    }
    Expect(Take(), P21_SEMICOLON);
    if (header) {
        SP21Record& tree = data.header.emplace_back();
        tree.kind = record.kind;
        tree.instance = record.instance;
        tree.value = m_headerStore.ToTree(value);
        return;
    }
    // The record's root is appended last, after all the lists below it, and the record keeps its
    // index.
    record.node = m_store->Append(&value, 1);
    data.data.push_back(record);
    // The count passes this number once per parse, as the list only grows, so the estimate is made
    // a single time.
    if (data.data.size() == kRecordsBeforeEstimate)
        ReserveRecords(data.data);
}

void CSTEPParser::ReserveRecords(SP21DataRecords& records) const
{
    // The records of a large file, estimated from those of its start, get their room at once:
    // the list then grows without copying itself and touching fresh pages at every doubling. An
    // estimate too low only leaves the rest to the doublings, one too high room never touched;
    // no record takes fewer than 5 bytes ("#1=A;"), so the file's length bounds the room.
    const std::uint64_t length = m_tokenizer->Length();
    const std::uint64_t read = m_tokenizer->BytesRead();
    // Avoids dividing by zero, and makes no estimate when there is nothing left to read.
    if (read == 0 || length <= read)
        return;
    // With 1000 records in the first 10000 of 1000000 bytes this gives 1000 * 100 * 1.125 =
    // 112500, below the bound of 200000 set by the length. Working in doubles keeps the product
    // from overflowing an integer.
    const double estimate = static_cast<double>(records.size()) * static_cast<double>(length) /
                            static_cast<double>(read) * 1.125;
    const double most = static_cast<double>(std::min<std::uint64_t>(length / 5, UINT32_MAX));
    const auto wanted = static_cast<std::size_t>(std::min(estimate, most));
    if (wanted > records.capacity())
        records.reserve(wanted);
}

SP21Node CSTEPParser::ParseTyped(int depth)
{
    const SP21Token& keyword = Take();
    SP21Node value;
    value.kind = P21V_TYPED;
    value.line = Saturated(keyword.line);
    value.column = Saturated(keyword.column);
    value.keyword = m_store->InternKeyword(keyword.text);
    // The store's limit doubles as the answer that no further keyword could be taken in.
    if (value.keyword == CP21Store::kMaxKeywords)
        Fail(keyword, "Too many keywords.");
    // A keyword without parentheses keeps this empty range, the same as one with an empty list.
    value.range = {0, 0};
    // The depth is passed on unchanged: a keyword adds no level of its own, only its parentheses
    // do.
    if (m_tokenizer->PeekToken().kind == P21_OPEN)
        value.range = ParseList(true, depth);
    return value;
}

SP21Node CSTEPParser::ParseValue(bool instance, int depth)
{
    const SP21Token& token = m_tokenizer->PeekToken();
    // Saved up front because ParseTyped and ParseList read on, which invalidates the token.
    const std::uint32_t line = Saturated(token.line), column = Saturated(token.column);
    SP21Node value;
    switch (token.kind) {
    case P21_KEYWORD:
        value = ParseTyped(depth);
        value.line = line;
        value.column = column;
        return value;
    case P21_OPEN:
        value.kind = instance ? P21V_COMPLEX : P21V_LIST;
        // The parts of a complex value follow one another without commas, as in #1=(A()B()), while
        // the elements of a plain list are separated by them.
        value.range = ParseList(!instance, depth);
        value.line = line;
        value.column = column;
        return value;
    case P21_REFERENCE:
        value.kind = P21V_REFERENCE;
        value.instance = static_cast<std::uint64_t>(token.reference);
        break;
    case P21_STRING:
        value.kind = P21V_STRING;
        // The node holds only a range into the store, since the token's text does not outlast the
        // next peek.
        value.range = m_store->AppendText(token.text);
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
        value.range = m_store->AppendText(token.text);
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
    value.line = line;
    value.column = column;
    // Keywords and lists have returned above with their tokens already used; the single-token
    // kinds are marked as used here.
    m_tokenizer->Advance();
    return value;
}

SP21Node::SRange CSTEPParser::ParseList(bool commas, int depth)
{
    const SP21Token& open = Take();
    Expect(open, P21_OPEN);
    // Bounds the recursion through ParseValue, so deeply nested input ends in an error and not in
    // an exhausted call stack.
    if (depth >= kMaxDepth)
        Fail(open, "Nesting too deep.");
    // Elements below this index belong to the enclosing lists that are still open.
    const std::size_t start = m_stack.size();
    for (;;) {
        // Lets an empty list end before ParseValue asks for an element.
        if (m_tokenizer->PeekToken().kind == P21_CLOSE)
            break;
        const SP21Node element = ParseValue(false, depth + 1); // may use the stack above start
        m_stack.push_back(element);
        if (m_tokenizer->PeekToken().kind == P21_CLOSE)
            break;
        if (commas)
            Expect(Take(), P21_COMMA);
    }
    m_tokenizer->Advance();
    const std::size_t count = m_stack.size() - start;
    if (count > UINT32_MAX)
        Fail(open, "Too many values.");
    SP21Node::SRange range{0, static_cast<std::uint32_t>(count)};
    // A list must lie in one block. For (1,(2,3),4) the inner 2 and 3 are appended first and taken
    // off the stack, then 1, the inner list's node and 4 are appended side by side.
    if (count > 0)
        range.first = m_store->Append(m_stack.data() + start, range.count);
    // Gives the stack back to the enclosing list exactly as it was, so the next push lands right
    // after that list's own elements.
    m_stack.resize(start);
    return range;
}
