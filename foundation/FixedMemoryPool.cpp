/*
 * Hands out indices from a sorted list of free ranges, whose front holds the lowest one; Free puts
 * single indices back and Compact keeps the list short.
 */
#include "foundation/FixedMemoryPool.h"

#include "foundation/Exceptions.h"

#include <algorithm>

CFixedMemoryPool::CFixedMemoryPool(std::int64_t first, std::int64_t count)
{
    if (count > 0)
        m_ranges.push_back({first, count});
}

std::int64_t CFixedMemoryPool::Allocate()
{
    if (m_ranges.empty())
        throw CMemoryAllocateException();
    SRange& front = m_ranges.front();
    const std::int64_t index = front.first;
    ++front.first;
    if (--front.count <= 0)
        m_ranges.erase(m_ranges.begin());
    return index;
}

void CFixedMemoryPool::Free(std::int64_t index)
{
    const auto at = std::find_if(m_ranges.begin(), m_ranges.end(), [index](const SRange& r) { return r.first > index; });
    m_ranges.insert(at, SRange{index, 1});
    Compact();
}

void CFixedMemoryPool::Compact()
{
    // Backwards, so that one pass closes a chain: freeing 5 between {3,2} and {6,4} gives {5,5}
    // first, then {3,7}. Forwards, the emptied {5,0} would no longer touch 6.
    for (std::size_t i = m_ranges.size(); i-- > 1;) {
        SRange& previous = m_ranges[i - 1];
        if (previous.first + previous.count == m_ranges[i].first) {
            previous.count += m_ranges[i].count;
            m_ranges[i].count = 0;
        }
    }
    std::erase_if(m_ranges, [](const SRange& r) { return r.count == 0; });
}
