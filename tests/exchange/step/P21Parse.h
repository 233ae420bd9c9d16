#pragma once
// Tokenizing and parsing bytes held in memory, as the STEP tests use it.

#include "exchange/step/STEPException.h"
#include "exchange/step/STEPParser.h"

#include <string>
#include <string_view>
#include <vector>

// Every token up to and including the end token.
inline std::vector<SP21Token> TokenizeP21(std::string_view bytes, const std::string& name = "t.stp")
{
    CSTEPMemorySource source(bytes, name);
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    std::vector<SP21Token> tokens;
    for (;;) {
        tokens.push_back(tokenizer.PeekToken());
        if (tokens.back().kind == P21_END)
            return tokens;
        tokenizer.Advance();
    }
}

inline SP21File ParseP21(std::string_view bytes, const std::string& path = "/data/parts/t.stp")
{
    CSTEPMemorySource source(bytes, FileNameOfPath(path));
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    return CSTEPParser().Parse(tokenizer, path);
}

// The DATA section of a file around the given records.
inline std::string P21Data(std::string_view records)
{
    return "ISO-10303-21;\nDATA;\n" + std::string(records) + "\nENDSEC;\nEND-ISO-10303-21;\n";
}
