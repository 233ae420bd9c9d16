/*
 * Holds the data of mass-distribution curves and reads and writes them as archive records. A curve
 * combines properties, points, filters and section marks with a cache of derived data; the setters
 * here drop that cache when they change the curve, so it has to be derived again. Loading reads
 * into local variables and replaces the members only at the end, so a refused record leaves the
 * object as it was. Counts from the file are checked against the remaining data before memory is
 * reserved. Ids come from one process-wide counter and identify a curve across copies.
 */
#include "massdist/MasListItem.h"

#include "foundation/StringTable.h"
#include "massdist/MassDisStrings.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <atomic>
#include <ctime>

IMPLEMENT_SERIAL(CFilter, CObject, 0 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CFilterArray, CObject, 0 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CMasListItem, CObject, 0 | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CMasListArray, CObject, 0 | VERSIONABLE_SCHEMA)

namespace {

// Written as the first field of each curve record. Raising it needs a matching branch in
// CMasListItem::Serialize, which refuses higher numbers.
constexpr std::int32_t kItemVersion = 3;
// The smallest stored filter object (a class index and four doubles) and the smallest curve
// record (version, empty 8-bit name, four ints, two doubles, two null objects): what a count
// read from a file must be backed by before anything is sized from it.
constexpr std::uint64_t kMinFilterBytes = 2 + 4 * sizeof(double);
// Comes to 41 bytes, the size of a version 1 record; later versions only add fields, so the bound
// holds for them too.
constexpr std::uint64_t kMinItemBytes = 4 + 1 + 4 * 4 + 2 * sizeof(double) + 2 + 2;

std::int64_t Now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

[[noreturn]] void Refuse(const CArchive& ar)
{
    throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
}

// A non-negative 32-bit count whose elements (each at least `minBytes`) the data can hold.
std::size_t ReadInt32Count(CArchive& ar, std::uint64_t minBytes)
{
    std::int32_t count = 0;
    ar >> count;
    if (count < 0)
        Refuse(ar);
    // For filters of at least 34 bytes a count of 1000 needs 34000 bytes left. The product is
    // formed in 64 bits, where a 32-bit count cannot overflow it.
    ar.EnsureAvailable(static_cast<std::uint64_t>(count) * minBytes);
    return static_cast<std::size_t>(count);
}

} // namespace

bool IsColdWarmType(std::int32_t type)
{
    return type == MDTYPE_TARGET || type == MDTYPE_FINISHED || (type >= 6 && type <= 11) ||
           type == MDTYPE_OLD_FINISHED;
}

int PassIndexOfType(std::int32_t type)
{
    return type >= 6 && type <= 11 ? type - 6 : -1;
}

SMDCurveProps::SMDCurveProps() : strName(LoadResString(IDS_MD_UNNAMED_CURVE)) {}

void CFilter::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_dFactor << m_dOffset << m_dLower << m_dUpper;
    else
        ar >> m_dFactor >> m_dOffset >> m_dLower >> m_dUpper;
}

void CFilterArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(m_filters.size());
        for (const CFilter& f : m_filters)
            ar.WriteObject(&f);
        return;
    }
    const std::size_t count = ReadInt32Count(ar, kMinFilterBytes);
    std::vector<CFilter> filters;
    filters.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto filter = ar.ReadOwnedObjectAs<CFilter>();
        // A null filter is refused here, whereas CMasListItem::Serialize accepts a null point or
        // filter array as an empty one.
        if (!filter)
            Refuse(ar);
        filters.push_back(*filter);
    }
    m_filters.swap(filters);
}

// ---- CMasListItem

std::int32_t CMasListItem::NextId()
{
    static std::atomic<std::int32_t> counter{0};
    // fetch_add returns the old value, so the first id is 1.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

CMasListItem::CMasListItem(CMassenverteilung* owner) : m_pOwner(owner), m_nId(NextId())
{
    m_props.nTime = Now();
    m_strLabel = m_props.strName;
}

CMasListItem::CMasListItem(CMassenverteilung* owner, const SMDCurveProps& props)
    : m_pOwner(owner), m_props(props), m_nId(NextId()), m_strLabel(props.strName)
{
}

CMasListItem::CMasListItem(const CMasListItem& other)
    : CObject(other), m_pOwner(other.m_pOwner), m_props(other.m_props), m_points(other.m_points),
      m_filters(other.m_filters), m_marks(other.m_marks), m_nId(NextId()), m_strLabel(other.m_strLabel),
      m_labels(other.m_labels)
{
    // The copy stands for the same curve, so the id drawn above is given up and the counter simply
    // skips it. The derived cache is not copied. Since the class has no move constructor, a vector
    // that grows copies its curves too: they keep their ids but lose their derived data.
    m_nId = other.m_nId;
}

CMasListItem& CMasListItem::operator=(const CMasListItem& other)
{
    if (this != &other) {
        m_props = other.m_props;
        m_points = other.m_points;
        m_filters = other.m_filters;
        m_marks = other.m_marks;
        m_nId = other.m_nId;
        m_strLabel = other.m_strLabel;
        m_labels = other.m_labels;
    }
    InvalidateCache();
    return *this;
}

void CMasListItem::DrawNewId()
{
    m_nId = NextId();
}

int CMasListItem::SetProperties(const SMDCurveProps& props)
{
    // Equal properties leave the cache intact. All fields count, so a change of the selected flag
    // alone also drops it.
    if (props == m_props)
        return 1;
    m_props = props;
    InvalidateCache();
    return 0;
}

void CMasListItem::AddFilter(const CFilter& filter)
{
    m_filters.m_filters.push_back(filter);
    InvalidateCache();
}

void CMasListItem::SetFilters(const CFilterArray& filters)
{
    m_filters = filters;
    InvalidateCache();
}

// Marks and group flag are set together because Serialize stores the marks only when the flag is
// non-zero; marks set with group 0 are lost on saving.
void CMasListItem::SetMarks(std::vector<std::int32_t> marks, std::int32_t group)
{
    m_marks = std::move(marks);
    m_props.nGroup = group;
    InvalidateCache();
}

// clear() keeps the vectors' capacity for the next rebuild. The measurement labels and the last
// dVolume are not part of the cache and stay.
void CMasListItem::InvalidateCache()
{
    m_bDerived = false;
    m_derived.Points().clear();
    m_sectionVolumes.clear();
    m_sectionLabels.clear();
}

void CMasListItem::Mirror()
{
    std::vector<CPoint2D>& p = m_points.Points();
    if (p.size() < 2)
        return;
    // Taken before the loop, which overwrites both end points. Positions 0, 10, 30 give the sum 30
    // and become 30, 20, 0; reversing makes them 0, 20, 30, so the curve keeps its extent and its
    // order.
    const double sum = p.front().x + p.back().x;
    for (CPoint2D& q : p)
        q.x = sum - q.x;
    std::reverse(p.begin(), p.end());
    InvalidateCache();
}

void CMasListItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kItemVersion;
        ar.WriteCString(m_props.strName);
        ar << m_props.nColor << m_props.nType << m_props.bVisible << m_props.bShowValues << m_props.dVolume
           << m_props.dStart << m_props.nTime;
        ar.WriteObject(&m_points);
        ar.WriteObject(&m_filters);
        ar << m_props.nGroup;
        // The reader tests the same flag to decide whether a mark count follows, so both
        // conditions must stay alike.
        if (m_props.nGroup != 0) {
            ar << static_cast<std::int32_t>(m_marks.size());
            for (std::int32_t m : m_marks)
                ar << m;
        }
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version < 1 || version > kItemVersion)
        Refuse(ar);
    // Starting from the current properties lets a version 1 record, which has no time, keep the
    // time the curve already has.
    SMDCurveProps props = m_props;
    props.strName = ar.ReadCString();
    ar >> props.nColor >> props.nType >> props.bVisible >> props.bShowValues >> props.dVolume >> props.dStart;
    if (version >= 2)
        ar >> props.nTime;
    const auto points = ar.ReadOwnedObjectAs<CPoint2DArray>();
    const auto filters = ar.ReadOwnedObjectAs<CFilterArray>();
    std::vector<std::int32_t> marks;
    // Cleared so that a record older than version 3 does not inherit the group flag from the
    // current properties.
    props.nGroup = 0;
    if (version >= 3) {
        ar >> props.nGroup;
        if (props.nGroup != 0) {
            marks.resize(ReadInt32Count(ar, sizeof(std::int32_t)));
            for (std::int32_t& m : marks)
                ar >> m;
        }
    }
    props.bSelected = 0;
    props.dShift = 0.0;
    // From here on nothing is read any more, so a read error cannot leave the curve half replaced.
    m_props = props;
    m_points = points ? *points : CPoint2DArray();
    m_filters = filters ? *filters : CFilterArray();
    m_marks = std::move(marks);
    m_strLabel = m_props.strName;
    m_labels.clear();
    // A loaded curve counts as a new one: looking it up by the id it had before finds nothing.
    DrawNewId();
    InvalidateCache();
}

// ---- CMasListArray

CMasListItem& CMasListArray::operator[](std::int64_t i)
{
    if (i < 0 || i >= GetSize())
        ThrowSubscript();
    return m_items[static_cast<std::size_t>(i)];
}

const CMasListItem& CMasListArray::operator[](std::int64_t i) const
{
    if (i < 0 || i >= GetSize())
        ThrowSubscript();
    return m_items[static_cast<std::size_t>(i)];
}

CMasListItem* CMasListArray::FindById(std::int32_t key, bool byId)
{
    // An index out of range gives null here, while operator[] throws.
    if (!byId)
        return key >= 0 && key < GetSize() ? &m_items[static_cast<std::size_t>(key)] : nullptr;
    // Copies share an id, so when the list holds two of them the first one is returned.
    for (CMasListItem& item : m_items)
        if (item.GetId() == key)
            return &item;
    return nullptr;
}

std::int64_t CMasListArray::IndexOf(const CMasListItem* curve) const
{
    // Compares addresses, so a copy of a listed curve gives -1 even though it has the same id.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (&m_items[i] == curve)
            return static_cast<std::int64_t>(i);
    return -1;
}

std::int64_t CMasListArray::FirstSelected() const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].GetProperties().bSelected > 0)
            return static_cast<std::int64_t>(i);
    return -1;
}

void CMasListArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const auto n = static_cast<std::uint32_t>(m_items.size());
        // The hint is n / 2 but at least 1: 5 curves give 2, 1 curve gives 1. Loading must still
        // read it to reach the first record.
        ar << static_cast<std::int32_t>(n) << std::max<std::uint32_t>(n / 2, 1);
        for (CMasListItem& item : m_items)
            item.Serialize(ar);
        return;
    }
    std::int32_t count = 0;
    std::uint32_t growHint = 0;
    ar >> count >> growHint;
    if (count < 0)
        Refuse(ar);
    ar.EnsureAvailable(static_cast<std::uint64_t>(count) * kMinItemBytes);
    std::vector<CMasListItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Loaded curves have no owner until SetOwner is called. Each one draws three ids: here, in
        // Serialize and in the copy made by push_back, which keeps the second. With the counter at
        // 0 the first two curves get ids 2 and 5.
        CMasListItem item(nullptr);
        item.Serialize(ar);
        items.push_back(item);
    }
    // The old curves are replaced only once all records have been read; pointers to them are no
    // longer valid after this.
    m_items.swap(items);
}
