#pragma once
// Reads the token stream of an exchange structure into its HEADER and DATA records. Checks the
// syntax only: no entity names, no schema. Sections may repeat, come in any order or be missing;
// nothing after END-ISO-10303-21 is read; a comma before ")" is accepted. Errors are
// CSTEPException naming the full path and the offending token's position (0 and 0 for the end
// of the input); lists nest at most kMaxDepth deep, so no input drives the recursion further.

#include "exchange/step/P21Value.h"
#include "exchange/step/STEPTokenizer.h"

#include <string>

class CSTEPParser {
public:
    static constexpr int kMaxDepth = 256;

    // Reads the whole structure from a tokenizer after Begin; path is for the messages.
    SP21File Parse(CSTEPTokenizer& tokenizer, const std::string& path);

private:
    void ParseSection(std::vector<SP21Record>& records);
    void ParseRecord(SP21Record& record);
    void ParseTyped(SP21Value& value, int depth);
    void ParseList(std::vector<SP21Value>& list, bool commas, int depth);
    void ParseValue(SP21Value& value, bool instance, int depth);
    const SP21Token& Take();
    void Expect(const SP21Token& token, std::int32_t kind) const;
    [[noreturn]] void Fail(const SP21Token& token, const char* message) const;

    CSTEPTokenizer* m_tokenizer = nullptr;
    std::string m_path;
    // Lists are read into the scratch vector of their depth and then moved into one allocation
    // of the exact size: no regrowth per element, no spare capacity kept in the records.
    std::vector<std::vector<SP21Value>> m_scratch;
};
