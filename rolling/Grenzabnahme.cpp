/*
 * Holds the built-in table of reduction limits, keyed by the shapes of two consecutive sections.
 * The constructor copies the table into a map, and Lookup answers from it with a fallback record
 * for unknown pairs. Saving writes the map, while loading only moves the archive past the stored
 * records, so the limits in memory come from the constructor alone.
 */
#include "rolling/Grenzabnahme.h"

#include "platform/Archive.h"
#include "rolling/SectionData.h"

#include <array>

IMPLEMENT_SERIAL(CGrenzabnahme, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

struct SLimitCell {
    double min;
    double max;
    std::uint8_t cost;
};

// The order fixes the meaning of rows and columns in kLimits and must change together with it: row
// 0, column 1 is round to square, 0.06 to 0.15 at cost 4.
constexpr std::array<std::uint32_t, 7> kShapes = {SECTION_ROUND,     SECTION_SQUARE, SECTION_LENS, SECTION_FLAT_SQUARE,
                                                  SECTION_RECTANGLE, SECTION_RHOMB,  SECTION_OVAL};

// Rows: the previous pass's shape, columns: this pass's, both in the order of kShapes.
constexpr SLimitCell kLimits[7][7] = {
    {{0, 0.05, 1}, {0.06, 0.15, 4}, {0, 0.42, 3}, {0.001, 0.002, 10}, {0.03, 0.4, 4}, {0.12, 0.45, 4}, {0, 0.45, 2}},
    {{0.001, 0.002, 10}, {0, 0.03, 1}, {0.12, 0.45, 2}, {0.001, 0.002, 10}, {0.15, 0.4, 5}, {0, 0.25, 2}, {0.12, 0.45, 2}},
    {{0, 0.4, 3}, {0.12, 0.4, 2}, {0, 0.45, 3}, {0.12, 0.3, 4}, {0.15, 0.3, 4}, {0.15, 0.4, 4}, {0, 0.45, 4}},
    {{0.1, 0.25, 3}, {0.1, 0.3, 3}, {0.12, 0.41, 3}, {0, 0.05, 1}, {0, 0.45, 2}, {0.12, 0.4, 3}, {0.12, 0.41, 2}},
    {{0.12, 0.3, 3}, {0.12, 0.3, 4}, {0.12, 0.45, 3}, {0, 0.3, 2}, {0, 0.4, 3}, {0.12, 0.4, 3}, {0.12, 0.41, 3}},
    {{0.12, 0.3, 4}, {0, 0.25, 2}, {0.12, 0.4, 3}, {0.12, 0.2, 4}, {0.15, 0.3, 5}, {0, 0.4, 2}, {0.12, 0.4, 4}},
    {{0, 0.4, 2}, {0.12, 0.4, 2}, {0.001, 0.45, 4}, {0.12, 0.3, 4}, {0.1, 0.3, 4}, {0.12, 0.4, 4}, {0, 0.45, 3}},
};

constexpr SLimitRecord kMissing{0, 0.0, 0.001, 0};
// Summed by hand because sizeof(SLimitRecord) would also count the cost and padding, and loading
// would then skip too far.
constexpr std::uint64_t kStoredRecordBytes = 2 + 8 + 8;

} // namespace

CGrenzabnahme::CGrenzabnahme()
{
    for (std::size_t i = 0; i < kShapes.size(); ++i)
        for (std::size_t j = 0; j < kShapes.size(); ++j) {
            const std::uint16_t key = Key(kShapes[i], kShapes[j]);
            const SLimitCell& cell = kLimits[i][j];
            m_records[key] = SLimitRecord{key, cell.min, cell.max, cell.cost};
        }
}

// Shape codes 3 then 5 give 3 x 16 + 5 = 53, the reverse order 83, so direction matters. Bits
// above the shape code are ignored, and a key never exceeds 255.
std::uint16_t CGrenzabnahme::Key(std::uint32_t previousType, std::uint32_t type)
{
    return static_cast<std::uint16_t>((previousType & SECTION_SHAPE_MASK) * 16 + (type & SECTION_SHAPE_MASK));
}

SLimitRecord CGrenzabnahme::Lookup(std::uint16_t key) const
{
    const auto it = m_records.find(key);
    if (it != m_records.end())
        return it->second;
    // The fallback carries the requested key, and the map is not extended by a failed lookup.
    SLimitRecord r = kMissing;
    r.key = key;
    return r;
}

void CGrenzabnahme::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<std::uint16_t>(m_records.size());
        for (const auto& [key, r] : m_records)
            ar << key << r.min_reduction << r.max_reduction;
        return;
    }
    // A loaded plan keeps the built-in table: the stored one is skipped.
    std::uint16_t count = 0;
    ar >> count;
    // Checks the whole block before the loop starts: 49 records need 49 x 18 = 882 bytes.
    ar.EnsureAvailable(count * kStoredRecordBytes);
    std::uint8_t skipped[kStoredRecordBytes];
    // The bytes are read and dropped, which leaves the archive at whatever follows this record.
    for (std::uint16_t i = 0; i < count; ++i)
        ar.ReadExact(skipped, sizeof skipped);
}
