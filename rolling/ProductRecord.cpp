// The project-file record of a rolled product and of the finished product (layouts in
// Walzprodukt.h and Fertigprodukt.h).
#include "platform/Archive.h"
#include "rolling/Fertigprodukt.h"
#include "rolling/Kaliberplan.h"

#include <array>
#include <numbers>

namespace {

constexpr std::int32_t kRecordVersion = 1;
constexpr int kProductReservedBytes = 144;
// A position record holds at least its tag, its section's tag and its own 234 bytes.
constexpr std::uint64_t kMinPositionBytes = 2 + 2 + 234;
// Where messages about a position's numbers place it, as the pages name it.
constexpr const char* kCrossSection = "Cross-section";

} // namespace

void CWalzprodukt::Serialize(CArchive& ar)
{
    SerializeProduct(ar);
}

void CWalzprodukt::SerializeProduct(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(m_positions.size());
        CArchive::CPlaceScope place(ar, kCrossSection);
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            if (!m_positions[i])
                throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
            place.SetNumber(static_cast<std::int64_t>(i) + 1);
            ar.WriteObject(m_positions[i].get());
        }
        std::int32_t pass = 0;
        std::int32_t segment = 0;
        std::array<double, 6> rolls = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
        if (m_pPlan) {
            pass = PassIndex();
            if (pass < 0)
                pass = m_pPlan->GetPassCount();
            segment = GetSegmentIndex();
            if (const CWalzenabmessung* dims = m_pPlan->GetRollDimensions()) {
                const STDData& r = dims->GetData();
                rolls = {r.segment_width[segment], r.segment_angle[segment] * 180.0 / std::numbers::pi,
                         r.front_corner_radius[segment], r.outer_diameter, r.inner_diameter, r.flash_size};
            }
        }
        ar << kRecordVersion << pass << segment;
        for (double v : rolls)
            ar << v;
        ar << m_contact.contact_segment_angle << m_contact.front_stop << m_contact.back_stop;
        for (int i = 0; i < kProductReservedBytes; ++i)
            ar << std::uint8_t{0};
        return;
    }

    // Everything is read before anything is taken over, so a damaged record changes nothing.
    const std::uint64_t count = ar.ReadCount(kMinPositionBytes);
    std::vector<std::unique_ptr<CWalzposition>> positions;
    positions.reserve(static_cast<std::size_t>(count));
    CArchive::CPlaceScope place(ar, kCrossSection);
    for (std::uint64_t i = 0; i < count; ++i) {
        place.SetNumber(static_cast<std::int64_t>(i) + 1);
        std::unique_ptr<CWalzposition> p = ar.ReadOwnedObjectAs<CWalzposition>();
        if (!p) // a product holds positions, never empty slots
            throw CArchiveException(CArchiveException::badClass, ar.GetFileName());
        positions.push_back(std::move(p));
    }
    std::int32_t version = 0;
    ar >> version;
    SICData contact = m_contact;
    if (version == kRecordVersion) {
        std::int32_t ignoredInt = 0;
        ar >> ignoredInt >> ignoredInt;
        ar.SkipDoubles(6);
        ar >> contact.contact_segment_angle >> contact.front_stop >> contact.back_stop;
        std::array<std::uint8_t, kProductReservedBytes> reserved{};
        ar.ReadExact(reserved.data(), reserved.size());
    }

    RemovePositions(0, GetSize());
    for (auto& p : positions)
        AddPosition(std::move(p));
    m_contact = contact;
}

void CFertigprodukt::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeProduct(ar);
        ar << m_coldDimensions;
        return;
    }
    // The product part is taken over before its byte is read: read the whole into a new
    // product first, so that a missing byte leaves this one as it was.
    CFertigprodukt loaded;
    loaded.SerializeProduct(ar);
    std::uint8_t cold = 0;
    ar >> cold;
    RemovePositions(0, GetSize());
    while (loaded.GetSize() > 0) {
        std::unique_ptr<CWalzposition> p = loaded.TakePosition(0);
        AddPosition(std::move(p));
    }
    SetInitialContactRecord(loaded.GetInitialContact());
    m_coldDimensions = cold;
}
