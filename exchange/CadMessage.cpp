/*
 * Guards one vector of messages with a mutex, so appending and looking can happen on different
 * threads. Callers get copies or plain values, not references into the vector, which an append
 * could reallocate. TakeFrom joins two logs under both mutexes.
 */
#include "exchange/CadMessage.h"

#include <algorithm>
#include <iterator>

void CCadMessageLog::Append(const SCadMessage& message)
{
    const std::lock_guard lock(m_mutex);
    m_entries.push_back(message);
}

void CCadMessageLog::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::vector<SCadMessage> CCadMessageLog::Entries() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries;
}

std::size_t CCadMessageLog::Size() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

bool CCadMessageLog::HasError() const
{
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(), [](const SCadMessage& m) { return m.IsError(); });
}

void CCadMessageLog::TakeFrom(CCadMessageLog& other)
{
    if (&other == this)
        return;
    // Locks both without deadlock even if two logs take from each other at once.
    const std::scoped_lock lock(m_mutex, other.m_mutex);
    if (m_entries.empty())
        m_entries = std::move(other.m_entries);
    else
        m_entries.insert(m_entries.end(), std::make_move_iterator(other.m_entries.begin()),
                         std::make_move_iterator(other.m_entries.end()));
    other.m_entries.clear();
}
