// Reads the bytes as a STEP file from memory: first the tokenizer alone to its end, then the
// parser, then the literal parameters of every data record through the evaluator, then the
// header readers and the evaluation of the whole file from its root. Whatever the
// bytes, each step either ends in a CSTEPException or succeeds; tokens come in file order with
// positions inside the input, and parsed trees never nest deeper than the parser's limit.

#include "FuzzTarget.h"

#include "exchange/step/STEPEvaluator.h"
#include "exchange/step/STEPParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "STEP reader broken: %s\n", what);
    std::abort();
}

int Depth(const SP21Value& v)
{
    int deepest = 0;
    for (const SP21Value& element : v.list)
        deepest = std::max(deepest, Depth(element));
    return deepest + (v.kind == P21V_LIST || v.kind == P21V_COMPLEX || (v.kind == P21V_TYPED && !v.list.empty()));
}

void Tokenize(std::string_view bytes, std::uint64_t lines)
{
    CSTEPMemorySource source(bytes, "fuzz.stp");
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    std::uint64_t line = 0, column = 0;
    try {
        for (;;) {
            const SP21Token& token = tokenizer.PeekToken();
            if (token.kind == P21_END)
                break;
            if (token.line > lines || token.line < line || (token.line == line && token.column <= column))
                Fail("token positions out of order");
            if (token.kind == P21_COMMENT)
                Fail("comment handed out");
            line = token.line;
            column = token.column;
            tokenizer.Advance();
        }
        tokenizer.Advance();
        if (tokenizer.PeekToken().kind != P21_END)
            Fail("end token not repeated");
    } catch (const CSTEPException& e) {
        if (e.StepLine() == 0 || e.StepLine() > lines || e.StepFileName() != "fuzz.stp")
            Fail("lexical error without a position in the input");
    }
}

} // namespace

TOLMIR_FUZZ_TARGET(step_p21)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::uint64_t lines = 1 + static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    Tokenize(bytes, lines);

    CSTEPMemorySource source(bytes, "fuzz.stp");
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    SP21File file;
    try {
        file = CSTEPParser().Parse(tokenizer, "/fuzz/fuzz.stp");
    } catch (const CSTEPException& e) {
        if (e.StepLine() > lines || e.StepMessage().empty())
            Fail("error outside the input");
        return 0;
    }
    CSTEPEvaluator evaluator;
    for (const auto* records : {&file.header, &file.data}) {
        for (const SP21Record& record : *records) {
            if (Depth(record.value) > CSTEPParser::kMaxDepth)
                Fail("tree deeper than the limit");
            try {
                evaluator.ParamToResult(record.value);
            } catch (const CSTEPException&) {
            }
        }
    }
    // Then the whole evaluation: header readers, tables, levels from the root, every value and
    // link, curves and topology included.
    CSTEPEvaluator tables;
    try {
        tables.ReadHeader(file.header);
    } catch (const CSTEPException& e) {
        if (e.StepLine() != 0 || e.StepMessage().empty())
            Fail("header error with a position");
    }
    try {
        tables.GenerateEntities(file);
        tables.BuildGeometry();
    } catch (const CSTEPException& e) {
        if (e.StepLine() > lines || e.StepMessage().empty())
            Fail("evaluation error outside the input");
    }
    return 0;
}
