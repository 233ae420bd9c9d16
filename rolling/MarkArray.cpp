/*
 * Writes and reads a mark array through one function, the records copied byte for byte, with the
 * loaded state built aside and committed last.
 */
#include "rolling/MarkArray.h"

#include "platform/Archive.h"

IMPLEMENT_SERIAL(CMarkArray, CObject, VERSIONABLE_SCHEMA | 0)

void CMarkArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(m_items.size()) << m_growBy;
        for (const CMarkitem& item : m_items)
            ar.Write(item.bytes.data(), item.bytes.size());
        return;
    }
    std::int32_t count = 0;
    std::int32_t growBy = 0;
    ar >> count >> growBy;
    // A count from a file sizes nothing until the bytes behind it are there.
    if (count < 0)
        throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
    ar.EnsureAvailable(static_cast<std::uint64_t>(count) * sizeof(CMarkitem));
    // Filled aside so that a read failing midway leaves m_items and m_growBy as a matching old
    // pair.
    std::vector<CMarkitem> items(static_cast<std::size_t>(count));
    for (CMarkitem& item : items)
        ar.ReadExact(item.bytes.data(), item.bytes.size());
    m_items = std::move(items);
    m_growBy = growBy;
}
