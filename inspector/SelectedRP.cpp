/*
 * Builds the property grid for the selected rolling position, fills it from the plan and carries
 * edits back into the plan. FillPropertyGrid creates the rows with placeholder values, and
 * UpdateRows then writes values, limits and enable states under the document lock and remembers
 * which pass and position they came from. OnPropertyChanged compares that remembered pair with the
 * current selection before it touches the plan, so a stale grid cannot edit another position. A
 * successful edit is recorded and posted as a change event; the handlers registered in SetObject
 * bring such events back to UpdateValues, which refreshes the rows.
 */
#include "inspector/SelectedRP.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "inspector/CadUI.h"
#include "inspector/PageRegistry.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertiesPane.h"
#include "inspector/PropertyGrid.h"
#include "platform/CLocaleNumbers.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionFormulas.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <cmath>
#include <memory>

IMPLEMENT_PAGE_DYNCREATE(CSelectedRP, CSelectedTolmirObject)

namespace {

constexpr std::uint32_t kUnitMm = 31339;
constexpr std::uint32_t kUnitMm2 = 31340;
constexpr std::uint32_t kUnitPercent = 31342;
constexpr std::uint32_t kUnitDegree = 31334;
constexpr std::uint32_t kBlank = 12901;
// Check state of a number row: the individual value applies, or the computed one (grey).
constexpr std::int32_t kTicked = 1;
// Rows without a choice between an individual and a computed value are created with check state 0
// instead.
constexpr std::int32_t kUnticked = 2;
// The top radius stays above, the side radius below half the equivalent diameter by this.
constexpr double kRadiusMargin = 0.1;

bool InList(std::uint32_t value, std::initializer_list<std::uint32_t> list)
{
    for (std::uint32_t v : list)
        if (v == value)
            return true;
    return false;
}

// What the rows of the selected position may do (the enable rules of the page).
struct SConditions {
    // Pass 0 is the stock. Its rules stop at first, last and early, so the flags below stay false
    // there and the rows depending on them are disabled.
    bool first = false;
    bool last = false;
    // Positions 0 and 1. Type, reduction, link, radii, length correction and relative motion are
    // locked for them, while the impression corrections stay editable.
    bool early = false;
    bool draft = false;
    bool groove = false;
    bool edges = false;
    // True when the same position in the previous pass has a shape from which the reduction can be
    // linked.
    bool link = false;
    bool top = false;
    bool diagonal = false;
    bool side = false;
};

// Derives the enable rules from the pass, the position and the section's type word. The caller
// must hold the document lock, because the previous pass is read from the plan.
SConditions Conditions(const CKaliberplan& plan, int pass, int position, std::uint32_t type)
{
    SConditions c;
    c.first = pass == 0;
    // Products are numbered 0 to GetPassCount() inclusive: with a pass count of 3, product 0 is
    // the stock and product 3 the finished one.
    c.last = pass == plan.GetPassCount();
    c.early = position < 2;
    if (c.first)
        return c;
    const std::uint32_t shape = type & SECTION_SHAPE_MASK;
    const std::uint32_t code = type & SECTION_CODE_MASK;
    // The asymmetric bits are removed before one flag is added, so IsAllowedTypeWord judges the
    // shape with that flag alone and not the combination now set.
    const std::uint32_t bare = type & ~SECTION_ASYMMETRIC_MASK;
    c.draft = IsAllowedTypeWord(bare | SECTION_DRAFT_ANGLE);
    c.groove = IsAllowedTypeWord(bare | SECTION_LEADING_GROOVE);
    c.edges = InList(shape, {2, 4, 5, 6});
    // Pass 1 follows the stock and so gets no link; from pass 2 on, the shape of the preceding
    // pass decides.
    if (pass > 1) {
        const CWalzprodukt* previous = plan.GetProduct(pass - 1);
        // Products of different passes may differ in size, so the index is checked before the
        // previous section is read.
        if (previous && position < previous->GetSize())
            c.link = InList(previous->GetSectionData(position).type & SECTION_SHAPE_MASK, {3, 5, 6, 8});
    }
    c.top = InList(code, {2, 3, 6, 8, 18, 20, 21, 22});
    c.diagonal = InList(code, {4, 5, 18, 20, 21, 22});
    c.side = InList(code, {2, 6, 8, 18, 20, 21, 22});
    return c;
}

// Product area of the position in that pass; 0 when the plan lacks it.
double ProductArea(const CKaliberplan& plan, int pass, int position)
{
    const CWalzprodukt* product = plan.GetProduct(pass);
    if (!product || position < 0 || position >= product->GetSize())
        return 0.0;
    return product->GetSectionData(position).area;
}

// Takes a fraction, not a percentage; the scaling happens here.
CString Percent(double fraction)
{
    return CString(platform::FormatC("%.2f", fraction * kPercent));
}

// Why the plan refused the reduction of (pass, position) and what it takes.
CString ReductionRefusal(const CKaliberplan& plan, int pass, int position, double entered, double kept)
{
    const auto [lower, upper] = plan.GetReductionLimits(pass, position);
    if (entered < lower)
        return FillArgs(IDS_REDUCTION_BELOW, {Percent(entered), Percent(lower)});
    return FillArgs(IDS_REDUCTION_UNREACHABLE, {Percent(entered), Percent(kept), Percent(lower), Percent(upper)});
}

// ERow has a fixed 64-bit underlying type, so an id that names no row still converts validly and
// ends in the default case of the switch.
CSelectedRP::ERow RowOf(std::uint64_t data)
{
    return static_cast<CSelectedRP::ERow>(data);
}

} // namespace

CSelectedRP::~CSelectedRP() = default;

void CSelectedRP::SetObject(void* object)
{
    // The base class runs first because the handlers below depend on the document it leaves in
    // m_pDoc.
    CSelectedTolmirObject::SetObject(object);
    // Earlier registrations go before new ones are kept; otherwise a second call would leave the
    // page answering one event twice. Without a document the page ends up with no handlers.
    ReleaseHandlers();
    if (!m_pDoc)
        return;
    KeepHandler(CEventManager::AddHandler(&CSelectedRP::OnCPChanged, this));
    KeepHandler(CEventManager::AddHandler(&CSelectedRP::OnRPSelection, this));
}

void CSelectedRP::GetName(CString& caption)
{
    RegisterPlanPageStrings();
    CCPOwnerLock lock(m_pDoc);
    // Used when there is no plan; the caption then shows -1 and 0.
    std::pair<int, int> selected{-1, -1};
    if (const CKaliberplan* plan = lock.GetPlan())
        selected = plan->GetSelectedPosition();
    // The pass is shown as stored but the position counts from 1: selection (2, 3) appears as 2
    // and 4.
    caption = FillArgs(30983, {Num(selected.first), Num(selected.second + 1)});
}

void CSelectedRP::OnActivate()
{
    {
        // The inner scope ends the lock before the editor is shown. An existing selection is kept;
        // (0, 0) is chosen only when nothing is selected and the stock product has at least one
        // position.
        CCPOwnerLock lock(m_pDoc);
        if (CKaliberplan* plan = lock.GetPlan())
            if (plan->GetSelectedPosition().first < 0 && plan->GetProduct(0) && plan->GetProduct(0)->GetSize() > 0)
                plan->SetSelectedPosition(0, 0);
    }
    if (m_pCadUI)
        m_pCadUI->ShowPassPlanEditor();
}

void CSelectedRP::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterPlanPageStrings();
    // Creates a number row with the value 0.0, which may lie outside its limits;
    // UpdateValues(true) at the end of this method writes the real values. The limits are in the
    // displayed unit, so percent and degrees, not fractions and radians.
    auto number = [](std::uint32_t name, std::uint32_t description, std::uint32_t unit, std::uint64_t id,
                     CPropertyItem* parent, double lower, double upper, std::int32_t check = 0, bool readOnly = false) {
        CNumberWithUnitProp* row =
            CPropertyGrid::AddNumberWithUnit(name, description, 0.0, unit, id, parent, lower, upper, check);
        if (readOnly)
            row->Enable(false);
        return row;
    };

    // Each group is filled while still owned here and is then moved into the grid, so the raw
    // pointer from get() must not be used after AddProperty.
    auto shape = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30524, nullptr));
    AddCrossSectionTypeProperty(SECTION_ROUND, shape.get());
    CPropertyGrid::AddCheckbox(31046, 30177, kBlank, 0, ROW_DRAFT, shape.get());
    CPropertyGrid::AddCheckbox(31051, 30182, kBlank, 0, ROW_GROOVE, shape.get());
    CPropertyGrid::AddCheckbox(31055, 30186, kBlank, 0, ROW_EDGES, shape.get());
    m_pGrid->AddProperty(std::move(shape));

    auto reduction = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30549, nullptr));
    // Read-only rows get very wide limits because their computed values are not user entries to be
    // restricted.
    number(31239, 30360, kUnitPercent, ROW_TOTAL_REDUCTION, reduction.get(), -1e6, 1e6, 0, true);
    number(31229, 30350, kUnitPercent, ROW_OLD_REDUCTION, reduction.get(), -1e6, 1e6, 0, true);
    number(31233, 30354, kUnitPercent, ROW_REDUCTION, reduction.get(), 0, 60);
    CPropertyGrid::AddCheckbox(31217, 30339, kBlank, 0, ROW_LINK, reduction.get());
    m_pGrid->AddProperty(std::move(reduction));

    auto product = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30548, nullptr));
    // The rows created with kUnticked can switch between an individual and a computed value; the
    // tick is later read back in OnPropertyChanged.
    number(31226, 30347, kUnitMm, ROW_GROOVE_DEPTH, product.get(), 0, 10, kUnticked);
    number(31219, 30341, kUnitDegree, ROW_DRAFT_ANGLE, product.get(), 0, 60, kUnticked);
    CPropertyGrid::AddFullButton(31232, 30353, 30062, ROW_RESET_RADII, product.get());
    // The radius limits here are provisional. UpdateRows replaces those of the top and side radius
    // by limits derived from the section area.
    number(31238, 30359, kUnitMm, ROW_TOP_RADIUS, product.get(), 1, 1000, kUnticked);
    number(31218, 30340, kUnitMm, ROW_DIAGONAL_RADIUS, product.get(), 1, 10000, kUnticked);
    number(31237, 30358, kUnitMm, ROW_SIDE_RADIUS, product.get(), 1, 1000, kUnticked);
    m_pGrid->AddProperty(std::move(product));

    auto impression = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30546, nullptr));
    number(31231, 30352, kUnitMm2, ROW_PRODUCT_AREA, impression.get(), -1e12, 1e12, 0, true);
    number(31225, 30346, kUnitMm2, ROW_IMPRESSION_AREA, impression.get(), -1e12, 1e12, 0, true);
    number(31222, 30344, kUnitPercent, ROW_FILLING, impression.get(), -1e6, 1e6, 0, true);
    number(31224, 30345, kUnitMm, ROW_HEIGHT_CORRECTION, impression.get(), -20, 20);
    number(31240, 30361, kUnitMm, ROW_WIDTH_CORRECTION, impression.get(), -50, 50);
    number(31220, 30342, kUnitDegree, ROW_DRAFT_FRONT, impression.get(), 0, 60);
    number(31221, 30343, kUnitDegree, ROW_DRAFT_REAR, impression.get(), 0, 60);
    CPropertyGrid::AddFullButton(31223, kBlank, 30059, ROW_RESET_FLASH, impression.get());
    number(31235, 30356, kUnitMm, ROW_FLASH_FRONT, impression.get(), 1, 40);
    number(31236, 30357, kUnitMm, ROW_FLASH_REAR, impression.get(), 1, 40);
    m_pGrid->AddProperty(std::move(impression));

    auto length = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30547, nullptr));
    number(31228, 30349, kUnitMm, ROW_OLD_LENGTH_CORRECTION, length.get(), -1e6, 1e6, 0, true);
    number(31227, 30348, kUnitMm, ROW_LENGTH_CORRECTION, length.get(), -100, 100);
    number(31230, 30351, kUnitPercent, ROW_OLD_RELATIVE_MOTION, length.get(), -1e6, 1e6, 0, true);
    number(31234, 30355, kUnitPercent, ROW_RELATIVE_MOTION, length.get(), -20, 20);
    m_pGrid->AddProperty(std::move(length));

    // A full update is needed here, since the "old" rows were just created and would otherwise
    // keep their 0.0.
    UpdateValues(true);
}

void CSelectedRP::UpdateValues(bool full)
{
    // When nothing can be shown the caption is left alone as well.
    if (!UpdateRows(full))
        return;
    // The caption after the document lock is let go: setting it repaints the frame, and the
    // views' paint takes the view lock, which is always taken before the document's.
    if (m_pCadUI)
        if (CPropertiesPane* pane = m_pCadUI->GetPropertiesWnd()) {
            CString caption;
            GetName(caption);
            pane->SetCaption(caption);
        }
}

bool CSelectedRP::UpdateRows(bool full)
{
    CCPOwnerLock lock(m_pDoc);
    // Cleared before the first early return, so that after a failed update OnPropertyChanged and
    // OnDocumentRebuilt find no shown position and do nothing.
    m_shownPass = -1;
    m_shownPosition = -1;
    const CKaliberplan* plan = lock.GetPlan();
    if (!plan)
        return false;
    const auto [pass, position] = plan->GetSelectedPosition();
    const CWalzprodukt* product = plan->GetProduct(pass);
    const CWalzposition* rp = product ? product->GetAt(position) : nullptr;
    // Rejects no selection, a position the pass lacks and a position without a section, so the
    // code below can dereference all three.
    if (pass < 0 || !rp || !rp->GetQuerschnitt())
        return false;

    if (m_pGrid) {
        const SCSData& cs = rp->GetQuerschnitt()->GetCSdata();
        const SRPParams& params = rp->GetParams();
        const SConditions c = Conditions(*plan, pass, position, cs.type);
        CPropertyGrid& grid = *m_pGrid;

        // A row that is not in the grid is skipped silently.
        auto set = [&grid](std::uint64_t id, const PropertyValue& value, bool enabled) {
            if (CPropertyItem* row = grid.FindItemByData(id)) {
                row->SetValue(value);
                row->Enable(enabled);
            }
        };
        // For the rows with a tick: the tick mirrors the matching _set flag of the section, so an
        // unticked row shows the value the section currently holds.
        auto setNumber = [&grid](std::uint64_t id, double value, bool enabled, bool ticked) {
            if (auto* row = dynamic_cast<CNumberWithUnitProp*>(grid.FindItemByData(id))) {
                row->m_checkState = ticked ? kTicked : kUnticked;
                row->SetValue(value);
                row->Enable(enabled);
            }
        };
        auto enable = [&grid](std::uint64_t id, bool enabled) {
            if (CPropertyItem* row = grid.FindItemByData(id))
                row->Enable(enabled);
        };

        if (CPropertyItem* typeRow = grid.FindItemByData(ROW_TYPE)) {
            // The combo box takes the shape bits only; the draft, groove and edge bits of the same
            // type word appear in the three check boxes below.
            CPropertyGrid::SelectOptionByData(typeRow, cs.type & SECTION_SHAPE_MASK);
            typeRow->Enable(!c.early && !c.first && !c.last);
        }
        set(ROW_DRAFT, std::int32_t{(cs.type & SECTION_DRAFT_ANGLE) ? 1 : 0}, !c.early && c.draft);
        set(ROW_GROOVE, std::int32_t{(cs.type & SECTION_LEADING_GROOVE) ? 1 : 0}, !c.early && c.groove);
        set(ROW_EDGES, std::int32_t{(cs.type & SECTION_ROUND_EDGES) ? 1 : 0}, !c.early && c.edges);

        // Total reduction compares stock and finished product at this position: areas 1000 and 400
        // give 1 - 0.4 = 0.6, shown as a percentage. A stock area of 0 shows 0 instead of
        // dividing.
        const double stockArea = ProductArea(*plan, 0, position);
        const double finishedArea = ProductArea(*plan, plan->GetPassCount(), position);
        set(ROW_TOTAL_REDUCTION, stockArea > 0 ? (1.0 - finishedArea / stockArea) * kPercent : 0.0, false);
        set(ROW_REDUCTION, cs.reduction * kPercent, !c.early && !c.first);
        set(ROW_LINK, std::int32_t{plan->IsRuleLinked(pass, position) ? 1 : 0}, !c.early && c.link);

        setNumber(ROW_GROOVE_DEPTH, cs.leading_groove_depth, !c.early && c.groove, cs.leading_groove_depth_set != 0);
        setNumber(ROW_DRAFT_ANGLE, RadToDeg(cs.draft_angle), !c.early && c.draft, cs.draft_angle_set != 0);
        const bool topOn = !c.early && c.top;
        const bool diagonalOn = !c.early && c.diagonal;
        // The side radius row has its own on-state because the reset button is enabled as soon as
        // one of the three radii can be edited.
        const bool sideOn = !c.early && c.side && !c.first;
        setNumber(ROW_TOP_RADIUS, cs.top_radius, topOn, cs.top_radius_set != 0);
        setNumber(ROW_DIAGONAL_RADIUS, cs.diagonal_radius, diagonalOn, cs.diagonal_radius_set != 0);
        setNumber(ROW_SIDE_RADIUS, cs.side_radius, sideOn, cs.side_radius_set != 0);
        enable(ROW_RESET_RADII, topOn || diagonalOn || sideOn);
        // The radii stay on their side of the circle of the target area.
        const double d = DiameterFromArea(cs.area, 0.0);
        // Limits are rounded to whole numbers away from the half diameter. For d = 50, the top
        // radius starts at ceil(25.1) = 26 and the side radius ends at floor(24.9) = 24.
        if (auto* top = dynamic_cast<CNumberWithUnitProp*>(grid.FindItemByData(ROW_TOP_RADIUS))) {
            top->m_lower = std::ceil(d / 2 + kRadiusMargin);
            top->m_upper = 1000;
        }
        if (auto* side = dynamic_cast<CNumberWithUnitProp*>(grid.FindItemByData(ROW_SIDE_RADIUS))) {
            side->m_lower = 1;
            side->m_upper = std::floor(d / 2 - kRadiusMargin);
        }

        set(ROW_PRODUCT_AREA, cs.area, false);
        set(ROW_IMPRESSION_AREA, cs.impression_area, false);
        set(ROW_FILLING, cs.filling_ratio * kPercent, false);
        set(ROW_HEIGHT_CORRECTION, cs.height_correction, !c.first);
        set(ROW_WIDTH_CORRECTION, cs.width_correction, !c.first);
        set(ROW_DRAFT_FRONT, RadToDeg(cs.draft_angle_front), !c.first);
        set(ROW_DRAFT_REAR, RadToDeg(cs.draft_angle_rear), !c.first);
        enable(ROW_RESET_FLASH, !c.first);
        // Sections without flash radii of their own show the roll default; without roll dimensions
        // that default is 0.
        const CWalzenabmessung* rolls = plan->GetRollDimensions();
        const double defaultFlash = rolls ? rolls->GetData().default_flash_corner_radius : 0.0;
        set(ROW_FLASH_FRONT, cs.flash_radii_set ? cs.flash_corner_radius_front : defaultFlash, !c.first);
        set(ROW_FLASH_REAR, cs.flash_radii_set ? cs.flash_corner_radius_rear : defaultFlash, !c.first);

        set(ROW_LENGTH_CORRECTION, params.length_correction, !c.early && !c.first);
        set(ROW_RELATIVE_MOTION, params.relative_motion * kPercent, !c.early && !c.first);
        // Skipped after edits, so the "old" rows hold the starting values against which the
        // current ones can be compared.
        if (full) {
            set(ROW_OLD_REDUCTION, cs.reduction * kPercent, false);
            set(ROW_OLD_LENGTH_CORRECTION, params.length_correction, false);
            set(ROW_OLD_RELATIVE_MOTION, params.relative_motion * kPercent, false);
        }
    }

    // Set last, once the rows show this position. From here on edits of the grid are accepted for
    // it.
    m_shownPass = pass;
    m_shownPosition = position;
    return true;
}

// Applies one row to the plan. The switch either changes a copy of the section data, which is
// written back after it, or calls the plan or position directly and clears sectionEdit. The return
// value is 0 on each path; refusals are reported through the pane.
std::uint32_t CSelectedRP::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    CEditCourse course(m_pDoc);
    CKaliberplan* plan = course.GetPlan();
    if (!plan)
        return 0;
    const auto [pass, position] = plan->GetSelectedPosition();
    // A selection that moved since the rows were written would direct the entry to the wrong
    // position, so the edit is dropped.
    if (pass < 0 || pass != m_shownPass || position != m_shownPosition)
        return 0;
    CWalzprodukt* product = plan->GetProduct(pass);
    CWalzposition* rp = product ? product->GetAt(position) : nullptr;
    CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
    if (!section)
        return 0;

    // Button and check box rows hold no double and yield 0.0, which their cases do not use.
    const PropertyValue& value = row->GetValue();
    const double number = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
    const auto* numberRow = dynamic_cast<const CNumberWithUnitProp*>(row);
    const bool ticked = numberRow && numberRow->m_checkState == kTicked;
    // Reads another row's state from the grid, because the type word is assembled from several
    // rows whichever of them was changed.
    auto checked = [this](std::uint64_t id) {
        const auto* box = m_pGrid ? dynamic_cast<const CCheckboxProperty*>(m_pGrid->FindItemByData(id)) : nullptr;
        return box && box->GetState() == 1;
    };

    // Edits are made on copies, so a return before SetCSdata or SetParams leaves the plan
    // untouched.
    SCSData cs = section->GetCSdata();
    SRPParams params = rp->GetParams();
    const CWalzenabmessung* rolls = plan->GetRollDimensions();
    const double defaultFlash = rolls ? rolls->GetData().default_flash_corner_radius : 0.0;
    // Result codes: 0 means changed, 1 means nothing changed, and other values mean refused. Both
    // start at 1, so a call that was not made counts as no change. r1 belongs to section and plan
    // calls, r2 to SetParams.
    int r1 = 1;
    int r2 = 1;
    bool allPositions = false;
    bool sectionEdit = true;

    switch (RowOf(row->GetData())) {
    case ROW_TYPE:
    case ROW_DRAFT:
    case ROW_GROOVE:
    case ROW_EDGES: {
        const auto* typeRow = m_pGrid ? dynamic_cast<const CComboBoxExProp*>(m_pGrid->FindItemByData(ROW_TYPE)) : nullptr;
        const std::int32_t option = typeRow ? typeRow->FindOptionIndex() : -1;
        // Without a recognised shape no type word can be built, so this returns before a snapshot
        // is taken.
        if (option < 0)
            return 0;
        std::uint32_t type = static_cast<std::uint32_t>(typeRow->GetKey(option));
        if (checked(ROW_DRAFT))
            type |= SECTION_DRAFT_ANGLE;
        if (checked(ROW_GROOVE))
            type |= SECTION_LEADING_GROOVE;
        if (checked(ROW_EDGES))
            type |= SECTION_ROUND_EDGES;
        course.TakeSnapshot();
        // The word is the shape key with the ticked flags added. NormalizeSectionFlags runs on it
        // before the position sees it, since flags left over from the former shape may still be
        // ticked.
        r1 = rp->ChangeSectionType(NormalizeSectionFlags(type));
        sectionEdit = false;
        break;
    }
    case ROW_REDUCTION:
        course.TakeSnapshot();
        r1 = plan->SetPassValue(pass, position, number / kPercent);
        // The refresh must cover other positions too, so the event below names none in particular.
        allPositions = true;
        sectionEdit = false;
        break;
    case ROW_LINK: {
        const auto* box = dynamic_cast<const CCheckboxProperty*>(row);
        const bool on = box && box->GetState() == 1;
        params.reduction_linked = on ? 1 : 0;
        course.TakeSnapshot();
        r2 = rp->SetParams(params);
        // Recalculation waits until the link is stored and runs also when it was already stored
        // (code 1). Switching the link off recalculates nothing and is announced for this position
        // only.
        if (on && (r2 == 0 || r2 == 1)) {
            r1 = plan->RecalcPasses(position);
            allPositions = true;
        }
        sectionEdit = false;
        break;
    }
    case ROW_LENGTH_CORRECTION:
    case ROW_RELATIVE_MOTION:
        if (row->GetData() == ROW_LENGTH_CORRECTION)
            params.length_correction = number;
        else
            params.relative_motion = number / kPercent;
        course.TakeSnapshot();
        r2 = rp->SetParams(params);
        sectionEdit = false;
        break;
    case ROW_GROOVE_DEPTH:
        cs.leading_groove_depth_set = ticked ? 1 : 0;
        cs.leading_groove_depth = number;
        break;
    case ROW_DRAFT_ANGLE:
        cs.draft_angle_set = ticked ? 1 : 0;
        cs.draft_angle = DegToRad(number);
        break;
    // Only the flags are cleared; the radius numbers in the copy stay as they are and SetCSdata
    // receives them as not individually set.
    case ROW_RESET_RADII:
        cs.top_radius_set = 0;
        cs.diagonal_radius_set = 0;
        cs.side_radius_set = 0;
        break;
    case ROW_TOP_RADIUS:
        cs.top_radius_set = ticked ? 1 : 0;
        cs.top_radius = number;
        break;
    case ROW_DIAGONAL_RADIUS:
        cs.diagonal_radius_set = ticked ? 1 : 0;
        cs.diagonal_radius = number;
        break;
    case ROW_SIDE_RADIUS:
        cs.side_radius_set = ticked ? 1 : 0;
        cs.side_radius = number;
        break;
    // Both numbers go to the roll default in addition to clearing the flag, so section data and
    // display agree.
    case ROW_RESET_FLASH:
        cs.flash_corner_radius_front = defaultFlash;
        cs.flash_corner_radius_rear = defaultFlash;
        cs.flash_radii_set = 0;
        break;
    // One side is changed and the other taken from the section. With a default of 3, front 3 and
    // rear 3 clear the flag, while front 5 and rear 3 set it.
    case ROW_FLASH_FRONT:
    case ROW_FLASH_REAR:
        if (row->GetData() == ROW_FLASH_FRONT)
            cs.flash_corner_radius_front = number;
        else
            cs.flash_corner_radius_rear = number;
        // Radii equal to the roll default are no radii of the section's own.
        cs.flash_radii_set = cs.flash_corner_radius_front == cs.flash_corner_radius_rear &&
                                     cs.flash_corner_radius_front == defaultFlash
                                 ? 0
                                 : 1;
        break;
    case ROW_HEIGHT_CORRECTION:
        cs.height_correction = number;
        break;
    case ROW_WIDTH_CORRECTION:
        cs.width_correction = number;
        break;
    case ROW_DRAFT_FRONT:
        cs.draft_angle_front = DegToRad(number);
        break;
    case ROW_DRAFT_REAR:
        cs.draft_angle_rear = DegToRad(number);
        break;
    default:
        return 0; // read-only rows and ids of no row of this page
    }
    if (sectionEdit) {
        // The snapshot has to precede the write, otherwise it would already contain the new
        // values.
        course.TakeSnapshot();
        r1 = section->SetCSdata(cs, 1);
    }

    // Nothing changed, so there is no record and no event.
    if (r1 == 1 && r2 == 1)
        return 0;
    const auto known = [](int r) { return r == 0 || r == 1; };
    if (!known(r1) || !known(r2)) {
        // Read before the refresh, as the value the plan kept. The entered figure is still in
        // number, although UpdateValues overwrites the row with the kept one.
        const double shown = section->GetCSdata().reduction;
        UpdateValues(false);
        if (RowOf(row->GetData()) == ROW_REDUCTION && m_pCadUI)
            if (CPropertiesPane* pane = m_pCadUI->GetPropertiesWnd())
                pane->ShowRefusal(ReductionRefusal(*plan, pass, position, number / kPercent, shown));
        return 0;
    }
    course.Record(FillArgs(30118, {Num(pass), Num(position + 1), row->GetName()}));
    // Pass and position -1 stand for all positions; OnCPChanged recognises them by the negative
    // values. This page's own rows are refreshed through the same event.
    CEventManager::PostEvent(std::make_unique<CCPChangedEvent>(m_pDoc, allPositions ? -1 : pass,
                                                               allPositions ? -1 : position,
                                                               CCPChangedEvent::KIND_EDITED));
    return 0;
}

void CSelectedRP::OnDocumentRebuilt()
{
    CCPOwnerLock lock(m_pDoc);
    const CKaliberplan* plan = lock.GetPlan();
    // If the selection has moved on, the rows still show the former position and are left to the
    // selection event.
    if (!plan || !m_pGrid || m_shownPass < 0 || plan->GetSelectedPosition() != std::make_pair(m_shownPass, m_shownPosition))
        return;
    const CWalzprodukt* product = plan->GetProduct(m_shownPass);
    const CWalzposition* rp = product ? product->GetAt(m_shownPosition) : nullptr;
    if (!rp || !rp->GetQuerschnitt())
        return;
    const SCSData& cs = rp->GetQuerschnitt()->GetCSdata();
    const double stockArea = ProductArea(*plan, 0, m_shownPosition);
    const double finishedArea = ProductArea(*plan, plan->GetPassCount(), m_shownPosition);
    // Only read-only rows, and only those that changed: a row being edited keeps its editor.
    const std::pair<std::uint64_t, double> rows[] = {
        {ROW_TOTAL_REDUCTION, stockArea > 0 ? (1.0 - finishedArea / stockArea) * kPercent : 0.0},
        {ROW_PRODUCT_AREA, cs.area},
        {ROW_IMPRESSION_AREA, cs.impression_area},
        {ROW_FILLING, cs.filling_ratio * kPercent}};
    WriteChangedNumbers(*m_pGrid, rows);
}

void CSelectedRP::OnCPChanged(CCPChangedEvent* event)
{
    // Events of other documents arrive here too and are ignored.
    if (!event || event->m_pDoc != m_pDoc || !m_pDoc)
        return;
    if (event->m_nPass >= 0 && event->m_nPosition >= 0) {
        // The shown position's own event refreshes. One naming a pass or position the plan
        // does not have (the plan changed shape since it was posted) is taken as an event for
        // all positions: the rows are rewritten from the selection, nothing is read at its index.
        CCPOwnerLock lock(m_pDoc);
        const CKaliberplan* plan = lock.GetPlan();
        if (!plan)
            return;
        const CWalzprodukt* product = plan->GetProduct(event->m_nPass);
        const bool exists = product && event->m_nPosition < product->GetSize();
        // An event for an existing position other than the selected one changes nothing on this
        // page.
        if (!exists || plan->GetSelectedPosition() == std::make_pair(event->m_nPass, event->m_nPosition))
            UpdateValues(false);
        return;
    }
    UpdateValues(false);
}

void CSelectedRP::OnRPSelection(CRPSelectionEvent* event)
{
    // A newly selected position needs the full update, so that its current values become the "old"
    // ones.
    if (event && m_pDoc && event->m_pDoc == m_pDoc)
        UpdateValues(true);
}
