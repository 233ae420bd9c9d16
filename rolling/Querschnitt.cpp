/*
 * Creates, copies, scales and overwrites section records and drops the contours cached from them.
 * The shape bits of the type word choose the class, both for new sections and for clones. Product
 * and groove contours are dropped separately, each with its own slots and valid flag. The Drop
 * functions clear the section and its position, while the Invalidate functions also reach the
 * product's caches and, for the groove, the next pass's tool. Halves from the last product build
 * may be parked in the memo instead of freed. Contours have to be dropped while the old record is
 * still in place, because its valid flag decides the parking.
 */
#include "rolling/Querschnitt.h"
#include "rolling/ProductContourMemo.h"

#include "geometry/curves/Composite.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_RUNTIMECLASS_(CQuerschnitt, CObject, VERSIONABLE_SCHEMA | 0, nullptr)
IMPLEMENT_SERIAL(CKreis, CQuerschnitt, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(CQuadrat, CQuerschnitt, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(CLinse, CQuerschnitt, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(CFlach, CQuerschnitt, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(CRechteck, CQuerschnitt, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(CRaute, CQuerschnitt, VERSIONABLE_SCHEMA | 0)
IMPLEMENT_SERIAL(COval, CQuerschnitt, VERSIONABLE_SCHEMA | 0)

namespace {

// Just above 1, and also the lower bound to which CreateFromData lifts the ratio of a lens or an
// oval.
constexpr double kDefaultRatio = 1.001;

// Product slots: the two halves and their contour curves; groove slots: the rest.
constexpr bool IsProductSlot(int slot)
{
    return slot == SLOT_PRODUCT_BOTTOM || slot == SLOT_PRODUCT_TOP || slot == SLOT_PRODUCT_BOTTOM_CURVE ||
           slot == SLOT_PRODUCT_TOP_CURVE;
}

} // namespace

void CQuerschnitt::InitSectionData(SCSData& data)
{
    // A raw byte fill, so SCSData has to stay a plain record without members that need
    // construction.
    std::memset(&data, 0, sizeof data);
}

CQuerschnitt::CQuerschnitt()
{
    InitSectionData(m_data);
    m_data.flash_corner_radius_front = 1.0;
    m_data.flash_corner_radius_rear = 1.0;
    m_data.ratio = kDefaultRatio;
}

CQuerschnitt::CQuerschnitt(SectionShape shape, double ratio) : CQuerschnitt()
{
    // The delegated default constructor has already zeroed the record and set the flash radii, so
    // only type and ratio are left to set here.
    m_data.type = shape;
    m_data.ratio = ratio;
}

CQuerschnitt::CQuerschnitt(const CQuerschnitt& other)
    : CObject(other), COberservable<CQuerschnitt>(other), m_data(other.m_data), m_pPlan(other.m_pPlan),
      m_selected(other.m_selected)
{
    for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot) {
        // The copied record keeps its valid flags, so the slots behind a set flag have to come
        // along with it.
        const bool valid = IsProductSlot(slot) ? other.m_data.product_valid != 0 : other.m_data.groove_valid != 0;
        // A contour curve may be missing although its flag is set, as curves are made on request;
        // such a slot stays null.
        if (valid && other.m_slots[slot])
            m_slots[slot] = CGeo::Clone(other.m_slots[slot].get());
    }
}

CQuerschnitt::~CQuerschnitt()
{
    // Both calls follow m_pPosition, so the position must still exist, or the pointer be null,
    // when a section dies.
    InvalidateProductContour();
    InvalidateToolContour();
}

void CQuerschnitt::InvalidateProductContour()
{
    DropProductContour();
    // What was built from the product contour goes with it.
    if (m_pPosition)
        if (CWalzprodukt* product = m_pPosition->GetProduct()) {
            // One flag covers both halves, so the upper and the lower side go together.
            product->InvalidateCache(CACHE_UPPER_PRODUCT);
            product->InvalidateCache(CACHE_LOWER_PRODUCT);
        }
}

void CQuerschnitt::DropProductContour()
{
    // Outline builders append to this composite, so a leftover from an earlier build would end up
    // in the next contour.
    m_pWork.reset();
    if (SProductMemo* memo = m_productMemo.get(); memo && memo->live) {
        // Valid halves are those of the memo's build: parked for a request from the same inputs.
        if (m_data.product_valid == 1 && m_slots[SLOT_PRODUCT_BOTTOM] && m_slots[SLOT_PRODUCT_TOP]) {
            memo->bottom = std::move(m_slots[SLOT_PRODUCT_BOTTOM]);
            memo->top = std::move(m_slots[SLOT_PRODUCT_TOP]);
        }
        // With live cleared, a second drop passes over the memo and leaves the parked halves as
        // they are.
        memo->live = false;
    }
    // Parked halves have already left their slots as null; the contour curves are not parked and
    // are freed here.
    for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot)
        if (IsProductSlot(slot))
            m_slots[slot].reset();
    // Cleared only now, since the parking test above still needs the old flag.
    m_data.product_valid = 0;
    if (m_pPosition)
        m_pPosition->FreeProductSide();
}

void CQuerschnitt::SetContourSlot(ContourSlot slot, std::unique_ptr<CGeo> geo)
{
    // Halves put in from outside are no build's: the memo no longer stands for the slots.
    if (IsProductSlot(slot))
        m_productMemo.reset();
    // Takes ownership, and null empties the slot. The valid flags do not change here, so they
    // remain the caller's business.
    m_slots[slot] = std::move(geo);
}

void CQuerschnitt::InvalidateToolContour()
{
    // Comes before the early returns, so a section without a position or product still loses its
    // groove.
    DropToolContour();
    if (!m_pPosition)
        return;
    CWalzprodukt* product = m_pPosition->GetProduct();
    if (!product)
        return;
    // The next pass's tool at this position is milled against this groove.
    if (CKaliberplan* plan = product->GetPlan())
        plan->DropNextPassTool(plan->GetPassIndex(product), product->IndexOf(m_pPosition));
    product->InvalidateCache(CACHE_GROOVE);
}

void CQuerschnitt::DropToolContour()
{
    m_pWork.reset();
    for (int slot = 0; slot < CONTOUR_SLOT_COUNT; ++slot)
        if (!IsProductSlot(slot))
            m_slots[slot].reset();
    // Groove halves have no memo: once this flag is 0, the next request builds them anew.
    m_data.groove_valid = 0;
    if (m_pPosition)
        m_pPosition->FreeToolSide();
}

void CQuerschnitt::DropContoursOfSection()
{
    DropProductContour();
    DropToolContour();
}

namespace {

// A new, default-constructed section of the shape code; null for a code that names none.
std::unique_ptr<CQuerschnitt> NewOfShape(std::uint32_t code)
{
    switch (code) {
    case SECTION_ROUND: return std::make_unique<CKreis>();
    case SECTION_SQUARE: return std::make_unique<CQuadrat>();
    case SECTION_LENS: return std::make_unique<CLinse>();
    case SECTION_FLAT_SQUARE: return std::make_unique<CFlach>();
    case SECTION_RECTANGLE: return std::make_unique<CRechteck>();
    case SECTION_RHOMB: return std::make_unique<CRaute>();
    case SECTION_OVAL: return std::make_unique<COval>();
    default: return nullptr;
    }
}

template <class T>
std::unique_ptr<CQuerschnitt> CopyAs(const CQuerschnitt& section)
{
    // The source's class need not be T: the class follows the type word, not the source.
    return std::make_unique<T>(section);
}

} // namespace

std::unique_ptr<CQuerschnitt> CQuerschnitt::Clone() const
{
    // The copy constructor brings the valid contours along, but the clone starts without a
    // position, memo or crest pin.
    switch (GetShape()) {
    case SECTION_ROUND: return CopyAs<CKreis>(*this);
    case SECTION_SQUARE: return CopyAs<CQuadrat>(*this);
    case SECTION_LENS: return CopyAs<CLinse>(*this);
    case SECTION_FLAT_SQUARE: return CopyAs<CFlach>(*this);
    case SECTION_RECTANGLE: return CopyAs<CRechteck>(*this);
    case SECTION_RHOMB: return CopyAs<CRaute>(*this);
    case SECTION_OVAL: return CopyAs<COval>(*this);
    default: return nullptr;
    }
}

std::unique_ptr<CQuerschnitt> CQuerschnitt::CreateFromData(const SCSData& data)
{
    // Option bits are masked off first, otherwise a word with options would match no shape.
    const std::uint32_t code = data.type & SECTION_SHAPE_MASK;
    std::unique_ptr<CQuerschnitt> section = NewOfShape(code);
    if (!section)
        return nullptr;
    SCSData& d = section->m_data;
    // Replaces the constructor's defaults too, flash radii and ratio included, which is why the
    // ratio is fitted afterwards.
    d = data;
    d.type = code;
    switch (code) {
    case SECTION_ROUND:
    case SECTION_FLAT_SQUARE: d.ratio = 1.0; break;
    case SECTION_LENS:
    // A lens given with ratio 1.0 comes out at 1.001, while one with 1.8 keeps it.
    case SECTION_OVAL: d.ratio = std::max(data.ratio, kDefaultRatio); break;
    case SECTION_RECTANGLE:
    // Equal sides are allowed here: 0.8 becomes 1.0, and 1.0 stays.
    case SECTION_RHOMB: d.ratio = std::max(data.ratio, 1.0); break;
    default: break; // square keeps its ratio
    }
    // The copied flags speak of the source's contours, whereas the slots here are empty.
    d.product_valid = 0;
    d.groove_valid = 0;
    return section;
}

std::unique_ptr<CQuerschnitt> CQuerschnitt::CreateWithType(const SCSData& data)
{
    std::unique_ptr<CQuerschnitt> section = CreateFromData(data);
    if (section)
        section->m_data.type = data.type;
    return section;
}

void CQuerschnitt::OverwriteCSdata(const SCSData& data)
{
    // Has to run before the record is replaced, because parking the halves depends on the old
    // product_valid.
    InvalidateProductContour();
    InvalidateToolContour();
    const std::uint32_t shape = GetShape(); // the class stays what it is
    m_data = data;
    // Options come from the new word and the shape from the old one: a rectangle's word stored
    // into an oval leaves an oval with the rectangle's options.
    m_data.type = (data.type & ~SECTION_SHAPE_MASK) | shape;
    m_data.product_valid = 0;
    m_data.groove_valid = 0;
}

void CQuerschnitt::ScaleSection(SCSData& data, double factor)
{
    if (factor == 1.0)
        return;
    // With factor 2 an area of 100 becomes 400 and a half_width of 10 becomes 20.
    const double square = factor * factor;
    data.area *= square;
    data.target_area *= square;
    data.impression_area *= square;
    // A length member added to SCSData must be listed here as well, or it keeps its old size while
    // the rest scales.
    double* const lengths[] = {
        &data.half_height,        &data.crest_half_height,  &data.bottom_half_height, &data.top_half_height,
        &data.min_half_height,    &data.max_half_height,    &data.mean_half_height,   &data.groove_top_height,
        &data.groove_bottom_height, &data.groove_mean_height, &data.half_width,       &data.groove_extent[0],
        &data.groove_extent[1],   &data.groove_extent[2],   &data.groove_extent[3],   &data.top_radius,
        &data.diagonal_radius,    &data.side_radius,        &data.reserved_length,    &data.corner_radius,
        &data.leading_groove_depth, &data.half_diameter,    &data.half_edge,
    };
    for (double* length : lengths)
        *length *= factor;
    for (double* group : {data.asym_top, data.asym_bottom, data.asym_top_built, data.asym_bottom_built})
        for (int i = 0; i < 5; ++i)
            group[i] *= factor;
}

// These starting ratios do not survive CreateFromData, which assigns the whole record over them.
CKreis::CKreis() : CQuerschnitt(SECTION_ROUND, kDefaultRatio) {}
CQuadrat::CQuadrat() : CQuerschnitt(SECTION_SQUARE, kDefaultRatio) {}
CLinse::CLinse() : CQuerschnitt(SECTION_LENS, 1.5) {}
CFlach::CFlach() : CQuerschnitt(SECTION_FLAT_SQUARE, kDefaultRatio) {}
CRechteck::CRechteck() : CQuerschnitt(SECTION_RECTANGLE, 1.5) {}
CRaute::CRaute() : CQuerschnitt(SECTION_RHOMB, kDefaultRatio) {}
COval::COval() : CQuerschnitt(SECTION_OVAL, 2.0) {}
