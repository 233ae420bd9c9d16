#pragma once
// Change hints: how a setter of the technology model tells the plan what changed. The plan
// turns each kind into the smallest invalidation of cached geometry and drawings. A setter
// collects the kinds it raises in a CPHintSet and sends them in ascending order, only after the
// change has been stored.

#include <cstdint>
#include <utility>

enum CPChangeHint : int {
    CP_VALUES = 0,
    CP_FRONT_VIEWS = 1,
    CP_PRODUCT_TOOLS = 3,
    CP_ALL_TOOLS = 4,
    CP_POSITION_TOOLS = 5,
    CP_PRODUCT_SIDES = 6,
    CP_PRODUCT_GROOVES = 7,
    CP_ALL_GROOVES = 8,
    CP_POSITION_TOOL_SIDE = 9,
    CP_TOOL_GEOMETRY = 10,
    CP_ALL_PRODUCT_SIDES = 12,
    CP_COLUMN_PRODUCT_SIDE = 13,
    CP_POSITION_PRODUCT_SIDE = 14,
    CP_SECTION_POSITIONS = 16,
    CP_PASS_CACHES = 17,
    CP_PRODUCT_CACHES = 18,
    CP_REFRESH = 19,
    CP_REDUCTION = 20,
    CP_FP_COLUMN = 21,
    CP_FP_GEOMETRY = 22,
    CP_FP_REMOVE = 23,
    CP_FP_INSERT = 24,
    CP_FP_APPEND = 25,
    CP_STOCK_SHAPE = 26,
    CP_DRAWING_SCALES = 27,
    CP_SHEET_LAYOUT = 28,
    CP_FLASH_RADII = 29,
};

static_assert(CP_FLASH_RADII < 32, "CPHintSet holds one bit per kind");

// An ordered set of hint kinds without duplicates, one bit per kind (kinds are 0 to 31), so a
// setter collects its hints without allocating.
class CPHintSet {
public:
    void Add(CPChangeHint hint) { m_bits |= std::uint32_t{1} << hint; }
    bool Contains(CPChangeHint hint) const { return (m_bits >> hint) & 1u; }
    bool Empty() const { return m_bits == 0; }
    bool operator==(const CPHintSet&) const = default;

    // Calls visit(hint) for every kind in ascending order.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (int kind = 0; kind < 32; ++kind)
            if ((m_bits >> kind) & 1u)
                visit(static_cast<CPChangeHint>(kind));
    }

private:
    std::uint32_t m_bits = 0;
};

// An ordered set of (kind, pass) pairs without duplicates, ascending by kind, then pass: what
// a setter of positions or roll dimensions collects before it sends anything.
class CPHintPairs {
public:
    void Add(CPChangeHint hint, int pass)
    {
        const Pair p{hint, pass};
        for (int i = 0; i < m_count; ++i)
            if (m_pairs[i] == p)
                return;
        if (m_count == kCapacity)
            return; // cannot happen: no setter raises more than kCapacity distinct pairs
        int at = m_count++;
        for (; at > 0 && p < m_pairs[at - 1]; --at)
            m_pairs[at] = m_pairs[at - 1];
        m_pairs[at] = p;
    }
    bool Empty() const { return m_count == 0; }
    int Size() const { return m_count; }

    // Calls visit(hint, pass) in set order.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (int i = 0; i < m_count; ++i)
            visit(static_cast<CPChangeHint>(m_pairs[i].first), m_pairs[i].second);
    }

private:
    using Pair = std::pair<int, int>;
    // Kinds below 32 with up to five segments or one pass each.
    static constexpr int kCapacity = 64;
    Pair m_pairs[kCapacity];
    int m_count = 0;
};
