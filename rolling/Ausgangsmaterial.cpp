/*
 * Keeps the starting bar of a plan and derives its warm and cold sizes, area and weight per metre.
 * SetData checks a proposed record, stores it, recomputes the weight and only then notifies the
 * plan; SetDataDirect and Serialize replace the record without telling the plan. The plan pointer
 * may be null: the shrinkage is then spread over one pass and no one is notified. The weight is
 * derived data, so code that stores a new size, shape, density or fill factor must call
 * UpdateWeight afterwards.
 */
#include "rolling/Ausgangsmaterial.h"

#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"

#include <cmath>
#include <cstring>
#include <numbers>

IMPLEMENT_SERIAL(CAusgangsmaterial, CObject, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr double kClearedFillFactor = 0.9816825;
constexpr double kOldFillFactor = 0.968264; // what files before 274 were computed with
constexpr std::uint16_t kVersionShapeAndSize = 259;
constexpr std::uint16_t kVersionFullRecord = 274;
constexpr std::int32_t kRecordMarker = 1;

// A NaN on either side counts as a difference, so a stored NaN can still be replaced by a finite
// value.
bool Differs(double a, double b) { return !(a == b); }

} // namespace

CAusgangsmaterial::CAusgangsmaterial() { InitData(m_data); }

void CAusgangsmaterial::InitData(SRMData& data)
{
    std::memset(&data, 0, sizeof data);
    data.fill_factor = kClearedFillFactor;
}

void CAusgangsmaterial::LoadDefaults()
{
    m_data.shape = SECTION_ROUND;
    m_data.size = 50.0;
    m_data.thermal_expansion = 0.015;
    m_data.thermal_shrinkage = 0.0015;
    m_data.oxide_layer = 0.1;
    m_data.density = 7850.0;
    m_data.fill_factor = kClearedFillFactor;
    UpdateWeight();
}

double CAusgangsmaterial::GetSize(int kind, int pass) const
{
    // `c` is the warm scale and `r` the warm size less the oxide on both sides. With the default
    // stock c = 1.015 and r = 50 x 1.015 - 0.2 = 50.55 mm; kind 3 then gives 49.803 and kind 2
    // gives 50.475.
    const double c = 1.0 + m_data.thermal_expansion;
    const double r = m_data.size * c - 2.0 * m_data.oxide_layer;
    switch (kind) {
    case 0: return m_data.size;
    case 1: return r;
    case 2: return (c - m_data.thermal_shrinkage) * r / c;
    case 3: return r / c;
    case 4: {
        // A plan without passes spreads the shrinkage over one.
        int n = m_pPlan ? m_pPlan->GetPassCount() : 1;
        if (n <= 0)
            n = 1;
        // Shrinkage grows linearly with the pass: pass 0 gives the size of kind 1, pass n that of
        // kind 2. With the default stock and three passes, pass 1 gives 49.803 x 1.0145 = 50.525
        // mm.
        return r / c * (c - pass * m_data.thermal_shrinkage / n);
    }
    default: return 0.0;
    }
}

double CAusgangsmaterial::AreaOfSize(double d) const
{
    if (m_data.shape == SECTION_ROUND)
        return std::numbers::pi / 4.0 * d * d;
    // Every shape but round is taken as a rounded square; an edge of 50 mm with the factor
    // 0.9816825 gives 2454.2 mm².
    return m_data.fill_factor * d * d;
}

void CAusgangsmaterial::UpdateWeight()
{
    constexpr double kSquareMetresPerSquareMillimetre = 1e-6; // not a tolerance: a unit
    // For the default stock: 1963.5 mm² x 7850 kg/m³ x 1e-6 = 15.41 kg/m.
    m_data.weight_per_metre = AreaOfSize(m_data.size) * m_data.density * kSquareMetresPerSquareMillimetre;
}

void CAusgangsmaterial::GetProductData(SCSData& out, int kind) const
{
    CQuerschnitt::InitSectionData(out);
    out.ratio = 1.0;
    if (m_pPlan && m_pPlan->GetRollDimensions()) {
        const STDData& r = m_pPlan->GetRollDimensions()->GetData();
        out.flash_corner_radius_front = r.default_flash_corner_radius;
        out.flash_corner_radius_rear = r.default_flash_corner_radius;
        out.draft_angle = r.default_draft_angle;
        out.leading_groove_depth = r.default_leading_groove_depth;
    }
    out.type = m_data.shape;
    // Pass 0 is fixed here, so kind 4 gives the same area as kind 1.
    out.target_area = AreaOfSize(GetSize(kind, 0));
}

int CAusgangsmaterial::SetData(const SRMData& n)
{
    // `c` refers to the live record, so all comparisons must come before the assignment to m_data.
    const SRMData& c = m_data;
    for (double v : {n.size, n.oxide_layer, n.thermal_expansion, n.thermal_shrinkage, n.density, n.fill_factor})
        if (!std::isfinite(v))
            return 0; // no bound holds a NaN back
    CPHintSet hints;
    if (n.shape != c.shape || Differs(n.size, c.size) || Differs(n.oxide_layer, c.oxide_layer))
        hints.Add(CP_STOCK_SHAPE);
    // Tested even when neither value changed: a record with both at 0, as InitData leaves them, is
    // refused whatever else differs.
    if (n.thermal_shrinkage >= n.thermal_expansion)
        return 0;
    if (Differs(n.thermal_expansion, c.thermal_expansion) || Differs(n.thermal_shrinkage, c.thermal_shrinkage))
        hints.Add(CP_STOCK_SHAPE);
    if (Differs(n.density, c.density) || Differs(n.fill_factor, c.fill_factor))
        hints.Add(CP_VALUES);
    // A change in `reserved` or weight_per_metre alone raises no hint and is dropped; the weight
    // passed in is overwritten below in any case.
    if (hints.Empty())
        return 0;
    m_data = n;
    UpdateWeight();
    // The record and weight are already new when the plan hears of them. CP_VALUES goes out before
    // CP_STOCK_SHAPE when both were raised.
    if (m_pPlan)
        hints.ForEach([this](CPChangeHint hint) { m_pPlan->NotifyChange(hint, -1, -1); });
    return 1;
}

void CAusgangsmaterial::SetDataDirect(const SRMData& data)
{
    m_data = data;
    UpdateWeight();
}

void CAusgangsmaterial::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    SRMData& c = m_data;
    if (ar.IsStoring()) {
        // This order is the file format and must match the reading branch below; it differs from
        // the order in SRMData, where the oxide layer precedes the thermal values.
        ar << kRecordMarker << c.shape << c.size << c.thermal_expansion << c.thermal_shrinkage << c.oxide_layer
           << c.density << c.fill_factor;
        ar.Write(c.reserved, sizeof c.reserved);
        return;
    }
    // Into a copy: a damaged record leaves the stock as it was.
    SRMData d = m_data;
    const std::uint16_t version = ar.GetDocumentVersion();
    if (version >= kVersionFullRecord) {
        std::int32_t marker = 0;
        ar >> marker >> d.shape >> d.size >> d.thermal_expansion >> d.thermal_shrinkage >> d.oxide_layer >>
            d.density >> d.fill_factor;
        ar.ReadExact(d.reserved, sizeof d.reserved);
    } else if (version >= kVersionShapeAndSize) {
        d.fill_factor = kOldFillFactor;
        ar >> d.shape >> d.size >> d.thermal_expansion >> d.thermal_shrinkage >> d.oxide_layer >> d.density;
    } else {
        // Must be set before the section is read, because the edge length below is computed with
        // it. Without a section, shape and size keep the values the object had.
        d.fill_factor = kOldFillFactor;
        ar >> d.thermal_expansion >> d.thermal_shrinkage >> d.oxide_layer >> d.density;
        std::uint8_t hasSection = 0;
        ar >> hasSection;
        if (hasSection != 0) {
            const std::unique_ptr<CQuerschnitt> section = CQuerschnitt::ReadSection(ar);
            if (!section)
                throw CArchiveException(CArchiveException::badClass, ar.GetFileName());
            // The shape code alone: old round sections carry option bits in the low byte.
            d.shape = static_cast<std::uint8_t>(section->GetType() & SECTION_SHAPE_MASK);
            const double area = section->GetCSdata().target_area;
            // The area is turned back into a size, the reverse of AreaOfSize: 2420.66 mm² /
            // 0.968264 = 2500, so the edge is 50 mm.
            d.size = d.shape == SECTION_ROUND ? DiameterFromArea(area, 0.0) : std::sqrt(area / d.fill_factor);
        }
    }
    m_data = d;
    UpdateWeight();
}
