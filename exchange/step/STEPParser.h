#pragma once
// Reads the token stream of an exchange structure into its HEADER and DATA records. Checks the
// syntax only: no entity names, no schema. Sections may repeat, come in any order or be missing;
// nothing after END-ISO-10303-21 is read; a comma before ")" is accepted. Errors are
// CSTEPException naming the full path and the offending token's position (0 and 0 for the end
// of the input); lists nest at most kMaxDepth deep, so no input drives the recursion further.
//
// Values are read into the store's nodes (P21Data.h): the elements of an open list wait on one
// stack of nodes and go to the store in one copy when the list closes, so no list allocates.
// The list of DATA records of a large file gets its room once, estimated from its first 65,536
// records and the file's length.

#include "exchange/step/P21Data.h"
#include "exchange/step/P21Value.h"
#include "exchange/step/STEPTokenizer.h"

#include <cstddef>
#include <string>

class CSTEPParser {
public:
    static constexpr int kMaxDepth = 256;

    // Reads the whole structure from a tokenizer after Begin; path is for the messages.
    SP21Data ParseData(CSTEPTokenizer& tokenizer, const std::string& path);
    // The same with the DATA records as trees (tests, the fuzzer, writer round trips).
    SP21File Parse(CSTEPTokenizer& tokenizer, const std::string& path);

private:
    // Records read before the room for the rest of the file is estimated.
    static constexpr std::size_t kRecordsBeforeEstimate = std::size_t(1) << 16;

    void ParseSection(SP21Data& data, bool header);
    void ParseRecord(SP21Data& data, bool header);
    void ReserveRecords(SP21DataRecords& records) const;
    SP21Node ParseTyped(int depth);
    SP21Node::SRange ParseList(bool commas, int depth);
    SP21Node ParseValue(bool instance, int depth);
    const SP21Token& Take();
    void Expect(const SP21Token& token, std::int32_t kind) const;
    [[noreturn]] void Fail(const SP21Token& token, const char* message) const;
    [[noreturn]] void Fail(std::uint64_t line, std::uint64_t column, const char* message) const;

    CSTEPTokenizer* m_tokenizer = nullptr;
    std::string m_path;
    CP21Store* m_store = nullptr;
    // The elements of the lists still open, innermost last.
    std::vector<SP21Node> m_stack;
    // HEADER records go through a store of their own and leave it as trees.
    CP21Store m_headerStore;
};
