// The project-file record of a rolling position (layout in Walzposition.h).
#include "platform/Archive.h"
#include "rolling/Walzposition.h"

#include <array>
#include <iterator>

namespace {

constexpr int kPositionReservedBytes = 9;

void WriteZeros(CArchive& ar, int doubles)
{
    ar.WriteSkippedDoubles(doubles);
}

// The position's own numbers in record order, named as its pages name them (the reserved
// slots between them are not counted).
constexpr const char* kFieldNames[] = {
    "Length",         "Fillet radius",       "Relative motion", "Impression length",        "Roll angle",
    "Attack angle",   "Volume",              "Fillet radius",   "Reduction",                "Flash corner radius front",
    "Flash corner radius rear", "Width-to-height ratio", "Length correction"};

} // namespace

void CWalzposition::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    ar.NameValues(kFieldNames, std::size(kFieldNames));
    if (ar.IsStoring()) {
        if (!m_section)
            throw CArchiveException(CArchiveException::genericException, ar.GetFileName());
        const SRPParams& p = m_params;
        const SCSData& d = m_section->GetCSdata();
        ar.WriteObject(m_section.get());
        ar << p.length << p.fillet_radius << p.relative_motion << p.impression_length << p.roll_angle
           << p.attack_angle << p.volume << p.height_fillet_radius;
        WriteZeros(ar, 2);
        ar << d.reduction << d.flash_corner_radius_front << d.flash_corner_radius_rear;
        WriteZeros(ar, 2);
        ar << d.ratio;
        WriteZeros(ar, 2);
        ar << p.length_correction;
        WriteZeros(ar, 7);
        ar << d.flash_radii_set << d.leading_groove_depth_set << d.draft_angle_set
           << std::int32_t{p.reduction_linked} << p.spread_table;
        for (int i = 0; i < kPositionReservedBytes; ++i)
            ar << std::uint8_t{0};
        return;
    }

    // Everything is read before anything is taken over, so a damaged record changes nothing.
    std::unique_ptr<CQuerschnitt> section = CQuerschnitt::ReadSection(ar);
    if (!section)
        throw CArchiveException(CArchiveException::badClass, ar.GetFileName());
    SRPParams p; // the defaults for what the record does not hold
    SCSData d = section->GetCSdata();
    ar >> p.length >> p.fillet_radius >> p.relative_motion >> p.impression_length >> p.roll_angle >>
        p.attack_angle >> p.volume >> p.height_fillet_radius;
    ar.SkipDoubles(2);
    ar >> d.reduction >> d.flash_corner_radius_front >> d.flash_corner_radius_rear;
    ar.SkipDoubles(2);
    ar >> d.ratio;
    ar.SkipDoubles(2);
    ar >> p.length_correction;
    ar.SkipDoubles(7);
    std::int32_t linked = 0;
    ar >> d.flash_radii_set >> d.leading_groove_depth_set >> d.draft_angle_set >> linked >> p.spread_table;
    std::array<std::uint8_t, kPositionReservedBytes> reserved{};
    ar.ReadExact(reserved.data(), reserved.size());
    p.reduction_linked = linked != 0 ? 1 : 0;
    p.width_fillet_radius = p.height_fillet_radius;
    if (d.flash_corner_radius_front == 0.0)
        d.flash_corner_radius_front = 1.0;
    if (d.flash_corner_radius_rear == 0.0)
        d.flash_corner_radius_rear = d.flash_corner_radius_front;

    m_params = p;
    if (m_section)
        m_section->RemoveObserver(this);
    m_section = std::move(section);
    m_section->SetPosition(this);
    m_section->SetPlan(nullptr); // not in a plan yet: the setter below tells nobody
    m_section->AddObserver(this);
    m_section->SetCSdata(d, 1);
}
