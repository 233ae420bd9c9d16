#pragma once
// The DATA section as the reader keeps it: every parameter of every record is one 24-byte
// SP21Node in one store per file, and the elements of a list (the parameters of a typed
// parameter, the parts of a complex instance) are a run of consecutive nodes named by the index
// of the first and the count. Texts of strings and enumerations live in one text pool per file,
// keywords once each in a keyword table. So a record costs its nodes and nothing per list, and
// the store grows in blocks that never move: nothing is moved or copied as the file grows.
//
// Blocks: the first holds 2^10 nodes (24 KiB: small files stay small), each next one as many as
// all before it, up to 2^16 nodes (1.5 MiB); from there on every block holds 2^16 nodes. Blocks
// of 64 KiB and more come from the large-array pool (platform/LargeArrays.h): a large file takes
// its fresh pages a large page at a time, not one fault per 4 KiB. A block's nodes are written
// before they are read, never cleared first.
//
// The kinds are those of SP21Value (P21Value.h), which stays the form built in memory (writer,
// HEADER section, tests); ToTree and the store's Append turn one form into the other.
//
// Limits: 2^32 - 1 nodes, 2^24 distinct keywords and 4 GiB of string and enumeration text per
// file, each refused with a CSTEPException beyond; positions saturate at 2^32 - 1.

#include "exchange/step/P21Value.h"
#include "platform/LargeArrays.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SP21Node {
    std::uint32_t kind : 8 = P21V_UNSET;
    // Typed parameters: the keyword's entry in the store's keyword table. Lists: 0, or a mark
    // the evaluator's link pass sets (CSTEPEvaluator::MarkGeometryItems).
    std::uint32_t keyword : 24 = 0;
    // The instance whose units apply (0 for none); set by the evaluator.
    std::uint32_t context = 0;
    // Position of the value's first token (0 and 0 for values built in memory).
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    struct SRange {
        std::uint32_t first; // node index (lists, typed, complex) or text pool offset
        std::uint32_t count;
    };
    union {
        std::uint64_t instance = 0; // references: the file's number, the dense index once linked
        double real;
        std::int32_t integer;
        SRange range; // lists, typed parameters, complex instances, strings, enumerations
    };
};
static_assert(sizeof(SP21Node) == 24, "a node is the unit of the store's size");

// A record of the DATA section: "#instance = node;" or "KEYWORD(...);" (kind P21R_KEYWORD).
struct SP21DataRecord {
    std::uint64_t instance = 0;
    std::uint32_t node = 0;
    std::int32_t kind = P21R_INSTANCE;
};

class CP21Store {
public:
    static constexpr unsigned kFirstShift = 10;
    static constexpr unsigned kBlockShift = 16;
    static constexpr std::uint32_t kBlockSize = std::uint32_t(1) << kBlockShift;
    // Blocks below kBlockSize nodes: [0, 2^10), [2^10, 2^11), ..., [2^15, 2^16).
    static constexpr unsigned kGrowingBlocks = kBlockShift - kFirstShift + 1;
    static constexpr std::uint32_t kMaxKeywords = std::uint32_t(1) << 24;

    CP21Store(); // keyword entry 0 is the empty keyword
    ~CP21Store();
    CP21Store(CP21Store&& other) noexcept;
    CP21Store& operator=(CP21Store&& other) noexcept;
    CP21Store(const CP21Store&) = delete;
    CP21Store& operator=(const CP21Store&) = delete;

    std::uint32_t NodeCount() const { return m_count; }
    SP21Node& Node(std::uint32_t index)
    {
        const unsigned block = BlockOf(index);
        return m_blocks[block][index - BlockStart(block)];
    }
    const SP21Node& Node(std::uint32_t index) const
    {
        const unsigned block = BlockOf(index);
        return m_blocks[block][index - BlockStart(block)];
    }

    // Elements of a list, typed parameter or complex instance; none for other kinds.
    std::uint32_t Count(const SP21Node& node) const { return HasElements(node) ? node.range.count : 0; }
    SP21Node& At(const SP21Node& node, std::uint32_t k) { return Node(node.range.first + k); }
    const SP21Node& At(const SP21Node& node, std::uint32_t k) const { return Node(node.range.first + k); }
    static bool HasElements(const SP21Node& node)
    {
        return node.kind == P21V_LIST || node.kind == P21V_COMPLEX || node.kind == P21V_TYPED;
    }

    // The text of a string or enumeration, the keyword of a typed parameter; empty otherwise.
    std::string_view Text(const SP21Node& node) const;
    std::string_view Keyword(std::uint32_t id) const { return m_keywords[id]; }
    // The entry of a keyword, added when new; kMaxKeywords when the table is full.
    std::uint32_t InternKeyword(std::string_view keyword);
    // The entry of a keyword already in the table, or kMaxKeywords.
    std::uint32_t FindKeyword(std::string_view keyword) const;

    // Copies n nodes to the end of the store, consecutive, and returns the index of the first.
    std::uint32_t Append(const SP21Node* nodes, std::uint32_t n)
    {
        // Most lists fit the room left in the newest block (an empty one may have no nodes at all).
        if (n <= m_room) {
            if (n > 0)
                std::memcpy(m_next, nodes, n * sizeof(SP21Node));
            m_next += n;
            m_room -= n;
            const std::uint32_t first = m_count;
            m_count += n;
            return first;
        }
        return AppendAcrossBlocks(nodes, n);
    }
    // A text into the pool: its range.
    SP21Node::SRange AppendText(std::string_view text);

    // A value built in memory into the store (its elements first): the root's index.
    std::uint32_t Append(const SP21Value& value);
    // The value of a node as a tree (tests, the fuzzer, writer round trips).
    SP21Value ToTree(const SP21Node& node) const;

private:
    static unsigned BlockOf(std::uint32_t index)
    {
        return index < kBlockSize ? static_cast<unsigned>(std::bit_width(index >> kFirstShift))
                                  : kGrowingBlocks - 1 + (index >> kBlockShift);
    }
    // The index of a block's first node, and the nodes it holds.
    static std::uint32_t BlockStart(unsigned block)
    {
        if (block >= kGrowingBlocks)
            return (block - (kGrowingBlocks - 1)) << kBlockShift;
        return block == 0 ? 0 : std::uint32_t(1) << (kFirstShift - 1 + block);
    }
    static std::uint32_t BlockNodes(unsigned block);

    std::uint32_t AppendAcrossBlocks(const SP21Node* nodes, std::uint32_t n);
    void AddBlock();
    void FreeBlocks() noexcept;
    // A value's node with its elements already in the store.
    SP21Node Build(const SP21Value& value);

    using NodeAllocator = platform::LargeArrayAllocator<SP21Node>;
    std::vector<SP21Node*> m_blocks; // owned; block k holds BlockNodes(k) nodes
    std::uint32_t m_count = 0;
    SP21Node* m_next = nullptr; // the newest block's first free node
    std::uint32_t m_room = 0;   // free nodes after m_next
    std::vector<char> m_text;
    std::deque<std::string> m_keywords; // stable addresses: the map's keys view them
    std::unordered_map<std::string_view, std::uint32_t> m_keywordIds;
};

// The DATA records of a file in reading order; a large file's from the large-array pool.
using SP21DataRecords = std::vector<SP21DataRecord, platform::LargeArrayAllocator<SP21DataRecord>>;

// The parsed file in the reader's form: the HEADER records as trees, the DATA records in a store.
struct SP21Data {
    std::vector<SP21Record> header;
    CP21Store store;
    SP21DataRecords data;
};
