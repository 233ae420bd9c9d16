// The project-file record of a section (layout in Querschnitt.h).
#include "platform/Archive.h"
#include "rolling/Querschnitt.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <iterator>

namespace {

// Document versions at which the record changed.
constexpr std::uint16_t kVersionRemappedCodes = 259; // old type codes renumbered
constexpr std::uint16_t kVersionMoreValues = 261;    // side radius, corrections and more
constexpr std::uint16_t kVersionCurrentLayout = 273;
constexpr std::uint16_t kVersionTypeWord = 274; // type word, front draft angle, Height 1
constexpr std::uint16_t kVersionRearDraft = 279;

// The values of the roll dimensions written with every section that hangs in no plan with
// roll dimensions.
constexpr double kDefaultFlashSize = 3.2;
constexpr double kDefaultLeadingGrooveRadius = 489.0;

constexpr int kZeroInts = 9;
constexpr int kZeroDoubles = 8;

const CRuntimeClass* const kShapeClasses[] = {
    RUNTIME_CLASS(CKreis), RUNTIME_CLASS(CQuadrat), RUNTIME_CLASS(CLinse), RUNTIME_CLASS(CFlach),
    RUNTIME_CLASS(CRechteck), RUNTIME_CLASS(CRaute), RUNTIME_CLASS(COval),
};
constexpr std::uint32_t kShapeCodes[] = {SECTION_ROUND,     SECTION_SQUARE, SECTION_LENS, SECTION_FLAT_SQUARE,
                                         SECTION_RECTANGLE, SECTION_RHOMB,  SECTION_OVAL};

// The shape code of a shape class; 0 for any other class.
std::uint32_t ShapeOfClass(const CRuntimeClass* cls)
{
    for (std::size_t i = 0; i < std::size(kShapeClasses); ++i)
        if (kShapeClasses[i] == cls)
            return kShapeCodes[i];
    return SECTION_NONE;
}

// Type codes of files before 259.
std::uint32_t RemapOldTypeCode(std::uint32_t code)
{
    switch (code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 8;
    case 8: return 33;
    case 9: return 18;
    case 15: return 0;
    default: return code;
    }
}

std::uint8_t ReadSkew(CArchive& ar)
{
    std::int32_t skew = 0;
    ar >> skew;
    return skew >= 0 && skew <= SKEW_DISC ? static_cast<std::uint8_t>(skew) : std::uint8_t{SKEW_NONE};
}

} // namespace

std::uint32_t CQuerschnitt::FitLoadedType(std::uint32_t type) const
{
    const std::uint32_t own = ShapeOfClass(GetRuntimeClass());
    const std::uint32_t code = type & SECTION_SHAPE_MASK;
    if (own == SECTION_NONE || (code != SECTION_NONE && code == own))
        return type;
    // A code of 0 (old code 15) or of another shape: Clone and the contour builders go by the
    // type word, so it must name this class. Of the stored options, keep those the shape allows.
    std::uint32_t fitted = own;
    for (std::uint32_t bit : {SECTION_ROUND_EDGES, SECTION_DRAFT_ANGLE, SECTION_LEADING_GROOVE,
                              SECTION_TOP_ASYMMETRIC, SECTION_BOTTOM_ASYMMETRIC}) {
        const std::uint32_t candidate = fitted | bit;
        if ((type & bit) != 0 &&
            std::find(AllowedTypeWords.begin(), AllowedTypeWords.end(), candidate) != AllowedTypeWords.end())
            fitted = candidate;
    }
    return fitted;
}

void CQuerschnitt::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        const SCSData& d = m_data;
        double flashSize = kDefaultFlashSize;
        double leadingGrooveRadius = kDefaultLeadingGrooveRadius;
        if (const CWalzenabmessung* rolls = m_pPlan ? m_pPlan->GetRollDimensions() : nullptr) {
            flashSize = rolls->GetData().flash_size;
            leadingGrooveRadius = rolls->GetData().leading_groove_radius;
        }
        ar << std::uint8_t{0} << d.top_radius_set << d.diagonal_radius_set << d.side_radius_set << d.type
           << std::int32_t{d.top_skew} << std::int32_t{d.bottom_skew};
        for (int i = 0; i < kZeroInts; ++i)
            ar << std::int32_t{0};
        ar << d.target_area << d.ratio << flashSize << d.draft_angle << d.leading_groove_depth << 0.0
           << leadingGrooveRadius << d.top_radius << d.diagonal_radius << d.side_radius
           << d.height_correction << d.width_correction << d.draft_angle_front;
        for (double v : d.asym_top)
            ar << v;
        for (double v : d.asym_bottom)
            ar << v;
        ar << d.draft_angle_rear;
        for (int i = 0; i < kZeroDoubles; ++i)
            ar << 0.0;
        return;
    }
    const std::uint16_t version = ar.GetDocumentVersion();
    if (version >= kVersionCurrentLayout)
        ReadCurrentLayout(ar, version);
    else
        ReadOldLayout(ar, version);
}

void CQuerschnitt::ReadCurrentLayout(CArchive& ar, std::uint16_t version)
{
    // Read into a copy, so that a damaged record leaves this section as it was.
    SCSData d = m_data;
    // The numbers this layout reads, in order, as the pages name them.
    static constexpr const char* kFieldNames[] = {
        "Cross-section area", "Width-to-height ratio", "Draft angle", "Leading groove depth", "Top radius",
        "Diagonal radius", "Side radius", "Height correction", "Width correction", "Draft angle front",
        "Top side skew: Height 1", "Top side skew: Height 2", "Top side skew: Radius 1", "Top side skew: Radius 2",
        "Top side skew: Radius 3", "Bottom side skew: Height 1", "Bottom side skew: Height 2",
        "Bottom side skew: Radius 1", "Bottom side skew: Radius 2", "Bottom side skew: Radius 3", "Draft angle rear"};
    ar.NameValues(kFieldNames, std::size(kFieldNames));
    std::uint8_t oldType = 0;
    std::uint32_t type = 0;
    ar >> oldType >> d.top_radius_set >> d.diagonal_radius_set >> d.side_radius_set >> type;
    d.top_skew = ReadSkew(ar);
    d.bottom_skew = ReadSkew(ar);
    if (version < kVersionTypeWord || type == 0 || type > 512)
        type = oldType;
    for (double* group : {d.asym_top, d.asym_bottom, d.asym_top_built, d.asym_bottom_built})
        std::fill_n(group, 5, 1.0);
    std::int32_t ignoredInt = 0;
    for (int i = 0; i < kZeroInts; ++i)
        ar >> ignoredInt;
    // The flash size and leading-groove radius belong to the roll dimensions: not taken over.
    ar >> d.target_area >> d.ratio;
    ar.SkipDoubles(1);
    ar >> d.draft_angle >> d.leading_groove_depth;
    ar.SkipDoubles(2);
    ar >> d.top_radius >> d.diagonal_radius >> d.side_radius >> d.height_correction >> d.width_correction
        >> d.draft_angle_front;
    for (double& v : d.asym_top)
        ar >> v;
    for (double& v : d.asym_bottom)
        ar >> v;
    ar >> d.draft_angle_rear;
    ar.SkipDoubles(kZeroDoubles);
    if (version < kVersionTypeWord) {
        d.draft_angle_front = 0.0;
        d.draft_angle_rear = 0.0;
        d.asym_top[0] = 0.0;
    } else if (version < kVersionRearDraft) {
        d.draft_angle_rear = d.draft_angle_front;
    }
    d.type = FitLoadedType(type);
    d.area = d.target_area;
    m_data = d;
}

void CQuerschnitt::ReadOldLayout(CArchive& ar, std::uint16_t version)
{
    SCSData d = m_data;
    d.top_radius_set = 0;
    d.diagonal_radius_set = 0;
    d.side_radius_set = 0;
    d.top_radius = 0.0;
    d.diagonal_radius = 0.0;
    std::uint8_t oldType = 0;
    ar >> oldType;
    ar.SkipDoubles(2);
    ar >> d.target_area;
    std::uint32_t type = oldType;
    if (version < kVersionRemappedCodes)
        type = RemapOldTypeCode(type);
    if (version >= kVersionMoreValues) {
        ar >> d.side_radius >> d.draft_angle >> d.leading_groove_depth;
        ar.SkipDoubles(2);
        ar >> d.height_correction >> d.width_correction;
    }
    // What follows depends on the shape as stored, whatever class holds it.
    switch (type & SECTION_SHAPE_MASK) {
    case SECTION_ROUND:
        if (version < kVersionMoreValues)
            ar >> d.draft_angle;
        else
            ar.SkipDoubles(1);
        break;
    case SECTION_SQUARE:
    case SECTION_FLAT_SQUARE:
        if (version >= kVersionRemappedCodes)
            ar.SkipDoubles(1);
        break;
    case SECTION_LENS:
    case SECTION_OVAL:
        if (version >= kVersionMoreValues) {
            ar >> d.ratio;
            ar.SkipDoubles(1);
            ar >> d.top_radius;
        }
        break;
    case SECTION_RECTANGLE:
        if (version >= kVersionMoreValues) {
            ar.SkipDoubles(1);
            ar >> d.ratio;
        }
        break;
    case SECTION_RHOMB: ar >> d.ratio >> d.top_radius >> d.diagonal_radius; break;
    default: break;
    }
    d.type = FitLoadedType(type);
    d.area = d.target_area;
    m_data = d;
}

std::unique_ptr<CQuerschnitt> CQuerschnitt::ReadSection(CArchive& ar)
{
    std::unique_ptr<CQuerschnitt> section = ar.ReadOwnedObjectAs<CQuerschnitt>();
    if (section && ShapeOfClass(section->GetRuntimeClass()) == SECTION_NONE)
        throw CArchiveException(CArchiveException::badClass, ar.GetFileName());
    return section;
}
