#pragma once
// Writing the generated STEP files of the exchange benchmarks: printf-formatted records, the
// header up to DATA, and the parse the evaluation benchmarks start from.

#include "exchange/step/STEPParser.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace benchstep {

// Appends printf-formatted text (one record or a piece of one); a longer one is cut at 511 bytes.
template <class... A>
void Put(std::string& out, const char* format, A... args)
{
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, args...);
    out.append(line, static_cast<std::size_t>(std::min(n, static_cast<int>(sizeof line) - 1)));
}

// The file up to and including "DATA;", for a file of the given name written at the given time.
inline std::string FileStart(const char* name, const char* timestamp)
{
    std::string out = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('benchmark'),'2;1');\n";
    Put(out, "FILE_NAME('%s','%s',(''),(''),'','','');\n", name, timestamp);
    out += "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\nDATA;\n";
    return out;
}

// The product chain down to the shape definition representation, which names #6 as its shape.
inline constexpr const char* kProductRecords = "#1=PRODUCT('P-1','Forging','',());\n"
                                               "#2=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
                                               "#3=PRODUCT_DEFINITION('','',#2,$);\n"
                                               "#4=PRODUCT_DEFINITION_SHAPE('','',#3);\n"
                                               "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n";

// The records of a whole file held in memory, parsed as from /bench/<name>.
inline SP21File ParseText(const std::string& text, const std::string& name)
{
    CSTEPMemorySource source(text, name);
    CSTEPTokenizer tokenizer;
    tokenizer.Begin(source);
    return CSTEPParser().Parse(tokenizer, "/bench/" + name);
}

} // namespace benchstep
