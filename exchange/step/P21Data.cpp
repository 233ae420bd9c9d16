/*
 * Keeps parsed values as fixed-size nodes in numbered blocks and turns them to and from the
 * SP21Value tree. Build works depth first: it puts the descendants of a value into the store and
 * hands back the value's own node, which the caller places, so an element run is appended in one
 * piece. Append copies nodes into the newest block and goes to AppendAcrossBlocks when they don't
 * fit; strings go to the text pool and keywords to a table without duplicates. Node indices, pool
 * offsets and keyword ids are bounded, and going past a bound throws through Refuse.
 */
#include "exchange/step/P21Data.h"

#include "exchange/step/STEPException.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// The line passed on is that of the refusing statement in this source (__LINE__), not a position
// in the file being read.
[[noreturn]] void Refuse(std::int32_t sourceLine, const char* message)
{
    throw CSTEPException(sourceLine, CSTEPException::kP21, std::string(), 0, 0, message);
}

std::uint32_t Saturated(std::uint64_t position)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace

CP21Store::CP21Store()
{
    // Takes id 0, the value a node's keyword field starts with, so later keywords count from 1.
    InternKeyword(std::string_view());
}

CP21Store::~CP21Store()
{
    FreeBlocks();
}

// The map's keys view strings inside the deque; moving the deque hands over its elements where
// they are, so the keys stay valid.
CP21Store::CP21Store(CP21Store&& other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_count(std::exchange(other.m_count, 0)),
      m_next(std::exchange(other.m_next, nullptr)), m_room(std::exchange(other.m_room, 0)),
      m_text(std::move(other.m_text)), m_keywords(std::move(other.m_keywords)),
      m_keywordIds(std::move(other.m_keywordIds))
{
    other.m_blocks.clear();
}

CP21Store& CP21Store::operator=(CP21Store&& other) noexcept
{
    if (this != &other) {
        // The old blocks go first, while m_blocks still lists them; the assignment below would
        // lose them.
        FreeBlocks();
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
        m_count = std::exchange(other.m_count, 0);
        m_next = std::exchange(other.m_next, nullptr);
        m_room = std::exchange(other.m_room, 0);
        m_text = std::move(other.m_text);
        m_keywords = std::move(other.m_keywords);
        m_keywordIds = std::move(other.m_keywordIds);
    }
    return *this;
}

void CP21Store::FreeBlocks() noexcept
{
    NodeAllocator allocator;
    // The allocator needs the node count each block was allocated with; it is worked out again
    // from the block's position, so the order of m_blocks must not change.
    for (std::size_t k = 0; k < m_blocks.size(); ++k)
        allocator.deallocate(m_blocks[k], BlockNodes(static_cast<unsigned>(k)));
    m_blocks.clear();
}

std::uint32_t CP21Store::BlockNodes(unsigned block)
{
    if (block >= kGrowingBlocks)
        return kBlockSize;
    // Blocks 0 and 1 both hold 1024 nodes, block 2 holds 2048 and block 6 holds 32768: 65536
    // together, where the full-size blocks begin. Must agree with BlockStart and BlockOf.
    return std::uint32_t(1) << (kFirstShift - 1 + std::max(block, 1u));
}

// Call only with m_room at 0: free nodes left in the previous block would put m_count out of step
// with the block positions that Node computes.
void CP21Store::AddBlock()
{
    const auto block = static_cast<unsigned>(m_blocks.size());
    const std::uint32_t nodes = BlockNodes(block);
    m_blocks.reserve(m_blocks.size() + 1); // so that the push cannot fail with the block unowned
    // Raw room: every node is written by Append before anything reads it.
    m_next = NodeAllocator().allocate(nodes);
    m_blocks.push_back(m_next);
    // The last block ends at the last index the store has: the count stays below 2^32.
    m_room = std::min(nodes, std::numeric_limits<std::uint32_t>::max() - m_count);
}

std::string_view CP21Store::Text(const SP21Node& node) const
{
    switch (node.kind) {
    case P21V_TYPED:
        return m_keywords[node.keyword];
    case P21V_STRING:
    case P21V_ENUMERATION:
        // This view points into the pool, which may move when AppendText grows it; keyword views
        // stay put.
        return {m_text.data() + node.range.first, node.range.count};
    default:
        return {};
    }
}

std::uint32_t CP21Store::InternKeyword(std::string_view keyword)
{
    if (const auto it = m_keywordIds.find(keyword); it != m_keywordIds.end())
        return it->second;
    // Ids must fit the node's 24-bit field, so kMaxKeywords itself is never an id and can serve as
    // the failure answer.
    if (m_keywords.size() >= kMaxKeywords)
        return kMaxKeywords;
    const auto id = static_cast<std::uint32_t>(m_keywords.size());
    m_keywords.emplace_back(keyword);
    // The key has to view the stored copy, since the caller's characters may not outlive the call.
    m_keywordIds.emplace(m_keywords.back(), id);
    return id;
}

std::uint32_t CP21Store::FindKeyword(std::string_view keyword) const
{
    const auto it = m_keywordIds.find(keyword);
    return it == m_keywordIds.end() ? kMaxKeywords : it->second;
}

std::uint32_t CP21Store::AppendAcrossBlocks(const SP21Node* nodes, std::uint32_t n)
{
    // Tested before anything is copied, and as a subtraction, because m_count + n could wrap.
    if (n > std::numeric_limits<std::uint32_t>::max() - m_count)
        Refuse(__LINE__, "Too many values.");
    const std::uint32_t first = m_count;
    // Fills what is left of each block in turn: 1500 nodes into an empty store put 1024 in block 0
    // and 476 in block 1, and the result is 0.
    while (n > 0) {
        if (m_room == 0)
            AddBlock();
        const std::uint32_t room = std::min(n, m_room);
        std::memcpy(m_next, nodes, room * sizeof(SP21Node));
        m_next += room;
        m_room -= room;
        nodes += room;
        n -= room;
        m_count += room;
    }
    return first;
}

SP21Node::SRange CP21Store::AppendText(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - m_text.size())
        Refuse(__LINE__, "Too much text.");
    const SP21Node::SRange range{static_cast<std::uint32_t>(m_text.size()), static_cast<std::uint32_t>(text.size())};
    m_text.insert(m_text.end(), text.begin(), text.end());
    return range;
}

std::uint32_t CP21Store::Append(const SP21Value& value)
{
    const SP21Node node = Build(value);
    return Append(&node, 1);
}

// For the list (1, (2, 3)) in an empty store, 2 and 3 take indices 0 and 1, then 1 and the inner
// list take 2 and 3; the returned node has first 2 and count 2, and Append places it at 4.
SP21Node CP21Store::Build(const SP21Value& value)
{
    SP21Node node;
    node.kind = static_cast<std::uint32_t>(value.kind) & 0xFF;
    node.context = value.context;
    node.line = Saturated(value.line);
    node.column = Saturated(value.column);
    switch (value.kind) {
    case P21V_REFERENCE:
        node.instance = value.instance;
        break;
    case P21V_REAL:
        node.real = value.real;
        break;
    case P21V_INTEGER:
        node.integer = value.integer;
        break;
    case P21V_STRING:
    case P21V_ENUMERATION:
        node.range = AppendText(value.text);
        break;
    case P21V_TYPED:
    case P21V_LIST:
    case P21V_COMPLEX: {
        if (value.kind == P21V_TYPED) {
            node.keyword = InternKeyword(value.text);
            if (node.keyword == kMaxKeywords)
                Refuse(__LINE__, "Too many keywords.");
        }
        // The elements' own elements go first, so the elements themselves stay consecutive.
        std::vector<SP21Node> elements;
        elements.reserve(value.list.size());
        for (const SP21Value& element : value.list)
            elements.push_back(Build(element));
        node.range.count = static_cast<std::uint32_t>(elements.size());
        node.range.first = Append(elements.data(), node.range.count);
        break;
    }
    default:
        break;
    }
    return node;
}

SP21Value CP21Store::ToTree(const SP21Node& node) const
{
    SP21Value value;
    value.kind = static_cast<std::int32_t>(node.kind);
    value.context = node.context;
    value.line = node.line;
    value.column = node.column;
    switch (node.kind) {
    case P21V_REFERENCE:
        // Once references are linked this is the dense index, not the file's number.
        value.instance = node.instance;
        break;
    case P21V_REAL:
        value.real = node.real;
        break;
    case P21V_INTEGER:
        value.integer = node.integer;
        break;
    default:
        // Also covers typed values, whose text is their keyword; lists and complex instances get
        // an empty text.
        value.text = std::string(Text(node));
        break;
    }
    const std::uint32_t n = Count(node);
    value.list.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k)
        value.list.push_back(ToTree(At(node, k)));
    return value;
}
