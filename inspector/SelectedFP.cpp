/*
 * Shows one position of the plan's last product and carries out the edits and toolbar commands on
 * it. The sizes are held warm; while the plan shows cold dimensions they are divided by the warm
 * factor on the way into the grid and multiplied by it on the way back. OnPropertyChanged and
 * OnCommand take a snapshot before they change the plan, then record the step and post a change
 * event. OnFPChanged receives such events, brings m_position back into range and refreshes the
 * rows.
 */
#include "inspector/SelectedFP.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "inspector/CadUI.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyGrid.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <utility>

IMPLEMENT_DYNAMIC(CSelectedFP, CSelectedTolmirObject)

namespace {

// The fill factor of a rounded square when the plan has no stock.
constexpr double kDefaultFillFactor = 0.9816825;
constexpr std::uint32_t kTopSkewBitmap = 907;
constexpr std::uint32_t kBottomSkewBitmap = 906;

// Expects the bare shape. With option bits still in the word no comparison would match, so callers
// mask with SECTION_SHAPE_MASK first.
bool EdgeShape(std::uint32_t shape)
{
    return shape == SECTION_SQUARE || shape == SECTION_FLAT_SQUARE || shape == SECTION_RECTANGLE ||
           shape == SECTION_RHOMB;
}

// Which rows of one asymmetric side apply to its skew type (k: height 1, height 2, radius 1,
// radius 2, radius 3). The section builds radius 2 for spheric, nose and disc sides alike, so
// both sides offer it for those three.
bool SkewRowEnabled(int k, std::uint8_t skew)
{
    // Traced through the cases: a spheric side gets k 0, 2 and 3, a nose side gets all five, and a
    // disc side gets 0 and 3.
    switch (k) {
    case 0:
        return skew != SKEW_NONE;
    case 1:
    case 4:
        return skew == SKEW_NOSE;
    case 2:
        return skew != SKEW_NONE && skew != SKEW_DISC;
    default:
        return skew == SKEW_SPHERIC || skew == SKEW_NOSE || skew == SKEW_DISC;
    }
}

// Hands the event over to the manager. This page listens for the same events, so several commands
// rely on the post to refresh their own rows.
void Post(CTolmirDoc* doc, CFPChangedEvent::EKind kind, std::int32_t index)
{
    CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(doc, kind, index));
}

} // namespace

CSelectedFP::CSelectedFP(std::int32_t position) : m_position(position) {}

CSelectedFP::~CSelectedFP() = default;

// The base class sets the object first, since the document is tested afterwards. Old handlers are
// released before that test, so a page left without a document keeps none, and setting an object
// twice does not register the handler twice.
void CSelectedFP::SetObject(void* object)
{
    CSelectedTolmirObject::SetObject(object);
    ReleaseHandlers();
    if (!m_pDoc)
        return;
    KeepHandler(CEventManager::AddHandler(&CSelectedFP::OnFPChanged, this));
    RefreshSelection(false);
}

void CSelectedFP::GetName(CString& caption)
{
    // The page's strings have to be registered before one of them is loaded.
    RegisterPlanPageStrings();
    caption = LoadResString(30523);
}

// Tells whether a command applies to position i of a product with n positions. With n = 4, Merge
// is allowed at 1 and 2, because it needs a following position, and Remove at 2 and 3, because the
// first two positions stay. OnCommand relies on these ranges for its index arithmetic, so widening
// one means checking the command behind it.
bool CSelectedFP::CommandEnabled(std::uint32_t id, std::int32_t i, std::int32_t n)
{
    switch (id) {
    case CMD_MERGE:
        return i != 0 && i < n - 1;
    case CMD_REMOVE:
        return i > 1 && i < n;
    case CMD_MIRROR:
        return true;
    case CMD_NEXT:
    case CMD_LAST:
        return i < n - 1;
    case CMD_APPEND:
    case CMD_COPY:
    case CMD_SPLIT:
        return i != 0 && i < n; // the commands read position i (Split also i - 1)
    case CMD_FIRST:
    case CMD_PREVIOUS:
        return i != 0;
    default:
        return true;
    }
}

// Gives the string id that explains a disabled command, or 0 when it is enabled. Append, Copy and
// Split share the last case: they are off either because the position no longer exists (i >= n) or
// because it is the first one.
std::uint32_t CSelectedFP::DisabledReason(std::uint32_t id, std::int32_t i, std::int32_t n)
{
    if (CommandEnabled(id, i, n))
        return 0;
    switch (id) {
    case CMD_MERGE:
        return IDS_OFF_MERGE;
    case CMD_REMOVE:
        return IDS_OFF_REMOVE;
    case CMD_NEXT:
    case CMD_LAST:
        return IDS_OFF_LAST;
    case CMD_FIRST:
    case CMD_PREVIOUS:
        return IDS_OFF_FIRST;
    default:
        return i >= n ? IDS_OFF_GONE : IDS_OFF_START;
    }
}

// Fills out with a copy of the section's data in the measure the grid shows, and w with the factor
// that leads back to the warm measure. Returns false when there is no product, position or
// section; out and w are then untouched. The caller must hold the plan's lock.
bool CSelectedFP::ShownData(CKaliberplan& plan, SCSData& out, double& w) const
{
    CWalzprodukt* last = plan.GetLastProduct();
    CWalzposition* rp = last && m_position >= 0 ? last->GetAt(m_position) : nullptr;
    CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
    if (!section)
        return false;
    // Both contours are brought up to date before the data is copied, because the copy does not
    // follow later changes.
    section->UpdateProductContour();
    section->UpdateToolContour();
    out = section->GetCSdata();
    w = plan.GetColdDimensions() ? plan.GetWarmFactor() : 1.0;
    // With a factor of 1.01, a warm size of 50.5 is shown as 50. The test for a positive factor
    // prevents a division by zero.
    if (w != 1.0 && w > 0.0)
        CQuerschnitt::ScaleSection(out, 1.0 / w);
    return true;
}

// Creates the rows with placeholder values and leaves the real values and the enabled states to
// UpdateValues at the end. The row ids given here are the link between the two, and to
// OnPropertyChanged.
void CSelectedFP::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterPlanPageStrings();
    // Still held when UpdateValues takes its own lock at the end, so nested locking of one
    // document must keep working.
    CCPOwnerLock lock(m_pDoc);
    auto number = [](std::uint32_t name, std::uint32_t description, std::uint64_t id, CPropertyItem* parent,
                     double lower = -DBL_MAX, double upper = DBL_MAX, std::uint32_t unit = IDS_UNIT_MM) {
        return CPropertyGrid::AddNumberWithUnit(name, description, 0.0, unit, id, parent, lower, upper, 0);
    };

    auto info = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30593, nullptr));
    CPropertyGrid::AddValue(31053, 30184, std::int32_t{m_position + 1}, ROW_POSITION, info.get())->AllowEdit(false);
    CNumberWithUnitProp* width = number(31056, 30187, ROW_WIDTH, info.get());
    width->AllowEdit(false);
    width->Enable(false);
    CNumberWithUnitProp* height = number(31050, 30181, ROW_HEIGHT, info.get());
    height->AllowEdit(false);
    height->Enable(false);
    const SPropertyOption states[] = {{30814, -1, 0, ROW_COLD, 0}, {30853, -1, 0, ROW_WARM, 0}};
    CPropertyGrid::AddRadioButtons(31042, 30173, states, 28, info.get());
    m_pGrid->AddProperty(std::move(info));

    auto shape = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30524, nullptr));
    AddCrossSectionTypeProperty(SECTION_ROUND, shape.get());
    CPropertyGrid::AddCheckbox(31046, 30177, IDS_BLANK_LABEL, 0, ROW_DRAFT, shape.get());
    CPropertyGrid::AddCheckbox(31051, 30182, IDS_BLANK_LABEL, 0, ROW_GROOVE, shape.get());
    CPropertyGrid::AddCheckbox(31055, 30186, IDS_BLANK_LABEL, 0, ROW_EDGES, shape.get());
    m_pGrid->AddProperty(std::move(shape));

    auto dimensions = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30522, nullptr));
    // The lower limit of 1 keeps a zero or negative area from being entered.
    number(31044, 30175, ROW_AREA, dimensions.get(), 1, DBL_MAX, IDS_UNIT_MM2);
    number(31045, 30176, ROW_DIAMETER, dimensions.get());
    number(31047, 30178, ROW_EDGE, dimensions.get());
    number(31043, 30174, ROW_CORNER_RADIUS, dimensions.get());
    number(31054, 30185, ROW_LENGTH, dimensions.get());
    number(31048, 30179, ROW_FILLET, dimensions.get());
    CPropertyGrid::AddCheckbox(31049, 30180, IDS_BLANK_LABEL, 0, ROW_FILLET_LIMIT, dimensions.get());
    m_pGrid->AddProperty(std::move(dimensions));

    auto asymmetric = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30534, nullptr));
    // The list position is used directly as the skew type, both when the row is set and when it is
    // read back, so this order has to match the SKEW_ values.
    const std::vector<CString> skews = {LoadResString(30820), LoadResString(30819), LoadResString(30822),
                                        LoadResString(30821), LoadResString(30818)};
    // Both sides use the same five names and descriptions and differ in their row ids: k = 2 gives
    // ROW_TOP_FIRST + 2 on the top side and ROW_BOTTOM_FIRST + 2 on the bottom side.
    for (const bool top : {true, false}) {
        CPropertyGrid::AddOptionList(top ? 31041 : 31040, top ? kTopSkewBitmap : kBottomSkewBitmap, 0, &skews,
                                     top ? ROW_TOP_SKEW : ROW_BOTTOM_SKEW, asymmetric.get());
        const std::uint64_t first = top ? ROW_TOP_FIRST : ROW_BOTTOM_FIRST;
        for (std::uint32_t k = 0; k < 5; ++k)
            number(31035 + k, 30167 + k, first + k, asymmetric.get(), 1, 1000);
    }
    m_pGrid->AddProperty(std::move(asymmetric));

    auto move = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30535, nullptr));
    number(31052, 30183, ROW_OFFSET, move.get(), -100, 100);
    // The callback keeps a plain pointer to this page, so the button row must not outlive it.
    move->AddSubItem(std::make_unique<CMultiButtonProperty>(
        CString(), std::vector<CString>{LoadResString(30057), LoadResString(30058)},
        [this](std::int32_t button) {
            if (button >= 0)
                OnMoveButton(button);
        },
        CString(), 0));
    m_pGrid->AddProperty(std::move(move));

    UpdateValues();
}

// Writes the shown position into the existing rows and sets which of them can be edited. When the
// plan or the position is missing, the rows keep their previous contents.
void CSelectedFP::UpdateValues()
{
    if (!m_pGrid)
        return;
    CCPOwnerLock lock(m_pDoc);
    CKaliberplan* plan = lock.GetPlan();
    SCSData cs{};
    double w = 1.0;
    if (!plan || !ShownData(*plan, cs, w))
        return;
    // No null tests are needed here: ShownData has just walked the same path successfully, and the
    // lock is still held.
    const CWalzposition* rp = plan->GetLastProduct()->GetAt(m_position);
    // Unlike cs, which ShownData has already converted, these values are still warm, so the length
    // and the fillet radius are divided by w below.
    const SRPParams& params = rp->GetParams();
    const std::uint32_t shape = cs.type & SECTION_SHAPE_MASK;
    // At the first two positions the type, its options, the area and the main sizes are locked.
    const bool early = m_position < 2;
    const bool notFirst = m_position != 0;
    CPropertyGrid& grid = *m_pGrid;
    // A row that is not in the grid is skipped without notice.
    auto set = [&grid](std::uint64_t id, const PropertyValue& value, bool enabled) {
        if (CPropertyItem* row = grid.FindItemByData(id)) {
            row->SetValue(value);
            row->Enable(enabled);
        }
    };
    auto flag = [](bool on) { return std::int32_t{on ? 1 : 0}; };

    if (CPropertyItem* row = grid.FindItemByData(ROW_POSITION))
        row->SetValue(std::int32_t{m_position + 1});
    set(ROW_WIDTH, 2 * cs.half_width, false);
    set(ROW_HEIGHT, 2 * cs.half_height, false);
    CPropertyGrid::SyncRadioGroup(grid.FindItemByData(ROW_COLD), plan->GetColdDimensions() ? ROW_COLD : ROW_WARM);

    if (CPropertyItem* row = grid.FindItemByData(ROW_TYPE)) {
        // The combo box holds bare shapes as keys, so the option bits must be masked off before
        // the lookup; they appear in the checkboxes instead.
        CPropertyGrid::SelectOptionByData(row, shape);
        row->Enable(!early);
    }
    set(ROW_DRAFT, flag(cs.type & SECTION_DRAFT_ANGLE), !early && IsAllowedTypeWord(shape | SECTION_DRAFT_ANGLE));
    set(ROW_GROOVE, flag(cs.type & SECTION_LEADING_GROOVE), !early && IsAllowedTypeWord(shape | SECTION_LEADING_GROOVE));
    set(ROW_EDGES, flag(cs.type & SECTION_ROUND_EDGES), !early && EdgeShape(shape));

    set(ROW_AREA, cs.target_area, !early);
    set(ROW_DIAMETER, 2 * cs.half_diameter, shape == SECTION_ROUND && !early);
    set(ROW_EDGE, 2 * cs.half_edge, (shape == SECTION_SQUARE || shape == SECTION_FLAT_SQUARE) && !early);
    set(ROW_CORNER_RADIUS, cs.corner_radius, EdgeShape(shape) && !early);
    set(ROW_LENGTH, params.length / w, notFirst);
    set(ROW_FILLET, params.fillet_radius / w, notFirst);
    set(ROW_FILLET_LIMIT, flag(params.fillet_radius_limited != 0), notFirst);

    set(ROW_TOP_SKEW, std::int32_t{cs.top_skew}, !early);
    set(ROW_BOTTOM_SKEW, std::int32_t{cs.bottom_skew}, !early);
    for (int k = 0; k < 5; ++k) {
        set(ROW_TOP_FIRST + k, cs.asym_top[k], SkewRowEnabled(k, cs.top_skew));
        set(ROW_BOTTOM_FIRST + k, cs.asym_bottom[k], SkewRowEnabled(k, cs.bottom_skew));
    }
}

// Makes the current position the plan's selected one and announces the selection. With refresh
// set, the rows are rewritten first, which is needed whenever m_position has changed.
void CSelectedFP::RefreshSelection(bool refresh)
{
    if (refresh)
        UpdateValues();
    {
        // This block ends the lock before the event goes out, so it is not held by this method
        // while the handlers run.
        CCPOwnerLock lock(m_pDoc);
        if (CKaliberplan* plan = lock.GetPlan())
            plan->SetSelectedPosition(plan->GetPassCount(), m_position);
    }
    CEventManager::SendEvent(CSelectionEvent(this, this));
}

void CSelectedFP::PutInHistory(std::uint64_t id)
{
    if (m_history[0] == id || m_history[1] == id)
        return;
    m_history[1] = m_history[0];
    m_history[0] = id;
}

// Applies one edited row. The change is made on copies of the parameters and the section data,
// which SetParams or SetCSdata then hands back to the plan; r is 0 when the plan took it. Rows on
// which other rows depend set refresh, so that the whole page is rewritten afterwards.
std::uint32_t CSelectedFP::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    CEditCourse course(m_pDoc);
    CKaliberplan* plan = course.GetPlan();
    CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
    CWalzposition* rp = last && m_position >= 0 ? last->GetAt(m_position) : nullptr;
    CQuerschnitt* section = rp ? rp->GetQuerschnitt() : nullptr;
    if (!section)
        return 0;
    // Has to come before the first change, as the recorded step needs the state from before the
    // edit.
    course.TakeSnapshot();
    const CAusgangsmaterial* stock = plan->GetStock();
    const double k = stock ? stock->GetData().fill_factor : kDefaultFillFactor;
    const double w = plan->GetColdDimensions() ? plan->GetWarmFactor() : 1.0;
    SRPParams params = rp->GetParams();
    SCSData cs = section->GetCSdata();
    const PropertyValue& value = row->GetValue();
    // A row holding a different kind of value gives 0 here, so each case must use the variable
    // that fits its row.
    const double number = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
    const std::int32_t integer = std::holds_alternative<std::int32_t>(value) ? std::get<std::int32_t>(value) : 0;
    // A missing row, or a row that is not a checkbox, counts as not ticked.
    auto ticked = [this](std::uint64_t id) {
        const auto* box = dynamic_cast<const CCheckboxProperty*>(m_pGrid ? m_pGrid->FindItemByData(id) : nullptr);
        return box && box->GetState() == 1;
    };
    // Solves the section from either its area or its size; the one not given is passed as 0. The
    // result goes into the copy cs and takes effect with the SetCSdata call that follows.
    auto solve = [&](double area, double size) {
        const SectionDimensions d = section->ComputeDimensions(area, k, size, 0.0, 0.0);
        // The section is sized to its target area; the built area follows it.
        cs.target_area = d.area;
        cs.area = d.area;
        cs.ratio = d.ratio;
    };
    const std::uint64_t id = row->GetData();
    bool refresh = false;
    int r = 1;

    switch (id) {
    case ROW_TYPE:
    case ROW_DRAFT:
    case ROW_GROOVE:
    case ROW_EDGES: {
        // The four rows share one path because the type word combines them. It is built anew from
        // the grid: the shape from the combo box, then each ticked option that this shape allows.
        // An option ticked for the old shape but not allowed for the new one is thus dropped, and
        // the refresh clears its box.
        const auto* typeRow = dynamic_cast<const CComboBoxExProp*>(m_pGrid ? m_pGrid->FindItemByData(ROW_TYPE) : nullptr);
        const std::int32_t option = typeRow ? typeRow->FindOptionIndex() : -1;
        if (option < 0)
            return 0;
        std::uint32_t code = static_cast<std::uint32_t>(typeRow->GetKey(option));
        if (IsAllowedTypeWord(code | SECTION_DRAFT_ANGLE) && ticked(ROW_DRAFT))
            code |= SECTION_DRAFT_ANGLE;
        if (IsAllowedTypeWord(code | SECTION_LEADING_GROOVE) && ticked(ROW_GROOVE))
            code |= SECTION_LEADING_GROOVE;
        if (EdgeShape(code & SECTION_SHAPE_MASK) && ticked(ROW_EDGES))
            code |= SECTION_ROUND_EDGES;
        r = rp->ChangeSectionType(code);
        refresh = true;
        break;
    }
    case ROW_AREA:
        // An area grows with the square of the factor: at 1.01, an entered 100 becomes 102.01
        // warm.
        solve(number * w * w, 0.0);
        PutInHistory(ROW_AREA);
        r = section->SetCSdata(cs, 1);
        refresh = true;
        break;
    case ROW_DIAMETER:
        solve(0.0, number * w);
        r = section->SetCSdata(cs, 1);
        refresh = true;
        break;
    case ROW_EDGE:
        solve(0.0, number * w);
        PutInHistory(ROW_EDGE);
        r = section->SetCSdata(cs, 1);
        refresh = true;
        break;
    case ROW_LENGTH:
        params.length = number * w;
        r = rp->SetParams(params);
        break;
    case ROW_CORNER_RADIUS: {
        const std::uint32_t shape = cs.type & SECTION_SHAPE_MASK;
        // Which radius is meant depends on the shape: a square sets the top and side radii, a
        // rhomb the top one alone, and the flat square and the rectangle the diagonal one. The
        // matching _set flag is raised along with the value.
        if (shape == SECTION_SQUARE || shape == SECTION_RHOMB) {
            cs.top_radius = number * w;
            cs.top_radius_set = 1;
            if (shape == SECTION_SQUARE) {
                cs.side_radius = number * w;
                cs.side_radius_set = 1;
            }
        } else if (shape == SECTION_FLAT_SQUARE || shape == SECTION_RECTANGLE) {
            cs.diagonal_radius = number * w;
            cs.diagonal_radius_set = 1;
        }
        // The edge length entered last defines the section: it is solved again from it.
        if (m_history[0] == ROW_EDGE)
            solve(0.0, 2 * cs.half_edge);
        r = section->SetCSdata(cs, 1);
        break;
    }
    case ROW_FILLET:
        params.fillet_radius = number * w;
        r = rp->SetParams(params);
        break;
    case ROW_FILLET_LIMIT:
        params.fillet_radius_limited = integer > 0 ? 1 : 0;
        r = rp->SetParams(params);
        break;
    case ROW_TOP_SKEW:
    case ROW_BOTTOM_SKEW:
        // Checked before the narrowing to eight bits, which could turn an out-of-range number into
        // a valid skew type.
        if (integer < SKEW_NONE || integer > SKEW_DISC)
            return 0;
        (id == ROW_TOP_SKEW ? cs.top_skew : cs.bottom_skew) = static_cast<std::uint8_t>(integer);
        r = section->SetCSdata(cs, 1);
        refresh = true;
        break;
    case ROW_COLD:
    case ROW_WARM: {
        const std::uint8_t cold = id == ROW_COLD ? 1 : 0;
        // Choosing the mode that is already set gives r = 1 and is treated as no change, so no
        // step is recorded and no event is posted.
        r = plan->GetColdDimensions() == cold ? 1 : 0;
        plan->SetColdDimensions(cold);
        refresh = true;
        break;
    }
    default:
        // Treats both blocks of five ids as one run, which requires ROW_BOTTOM_FIRST to follow
        // directly after the five top ids; a gap would let index run past 4. For example,
        // ROW_BOTTOM_FIRST + 2 writes asym_bottom[2].
        if (id >= ROW_TOP_FIRST && id < ROW_BOTTOM_FIRST + 5) {
            const bool top = id < ROW_BOTTOM_FIRST;
            const std::uint64_t index = id - (top ? ROW_TOP_FIRST : ROW_BOTTOM_FIRST);
            (top ? cs.asym_top : cs.asym_bottom)[index] = number * w;
            r = section->SetCSdata(cs, 1);
            refresh = true;
            break;
        }
        return 0;
    }

    // The edit was not taken: the rows go back to the plan's values, and nothing is recorded or
    // posted.
    if (r != 0) {
        UpdateValues();
        return 0;
    }
    // The radio rows' own name is the group's first row text, which names the choice.
    const CString name = id == ROW_COLD || id == ROW_WARM ? LoadResString(31042) : row->GetName();
    course.Record(FillArgs(30521, {name}));
    if (refresh)
        UpdateValues();
    Post(m_pDoc, CFPChangedEvent::KIND_PROPERTY, m_position);
    return 0;
}

// Changes the length at the shown position by the number in the offset row. Button 0 subtracts and
// button 1 adds, so an offset of 5 passes -5 or 5. The posted event then updates the rows through
// OnFPChanged.
void CSelectedFP::OnMoveButton(std::int32_t button)
{
    const auto* offsetRow = dynamic_cast<const CNumberWithUnitProp*>(m_pGrid ? m_pGrid->FindItemByData(ROW_OFFSET) : nullptr);
    if (!offsetRow || button < 0 || button > 1)
        return;
    const double offset = offsetRow->GetNumber();
    CCPOwnerLock lock(m_pDoc);
    CKaliberplan* plan = lock.GetPlan();
    const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
    if (!last || m_position < 0 || m_position >= last->GetSize())
        return;
    plan->AdjustPositionLength(m_position, button == 0 ? -offset : offset);
    Post(m_pDoc, CFPChangedEvent::KIND_PROPERTY, m_position);
}

// Runs a toolbar command on the shown position. The four navigation commands return before the
// snapshot, since they leave the plan as it is; the others change the product, post an event and
// are recorded at the end.
std::int64_t CSelectedFP::OnCommand(std::uint32_t id)
{
    if (id < CMD_APPEND || id > CMD_LAST || !m_pDoc)
        return 0;
    CEditCourse course(m_pDoc);
    CKaliberplan* plan = course.GetPlan();
    CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
    if (!last)
        return 0;
    const std::int32_t n = last->GetSize();
    const std::int32_t i = m_position;
    // The toolbar state may be stale: every command checks its own rule again.
    if (!CommandEnabled(id, i, n))
        return 0;

    switch (id) {
    case CMD_FIRST:
    case CMD_PREVIOUS:
    case CMD_NEXT:
    case CMD_LAST:
        // The results are held within 0 and n - 1.
        m_position = id == CMD_FIRST ? 0 : id == CMD_PREVIOUS ? std::max(i - 1, 0) : id == CMD_NEXT ? std::min(i + 1, n - 1) : n - 1;
        RefreshSelection(true);
        return HINT_REPAINT;
    default:
        break;
    }

    course.TakeSnapshot();
    switch (id) {
    case CMD_APPEND:
        // When the plan refuses, the method leaves without recording a step or moving the page.
        if (!plan->OnFinishedProductChanged(CP_FP_APPEND, i))
            return 0;
        // n was read before the append, so it is now the index of the new last position.
        m_position = n;
        RefreshSelection(true);
        Post(m_pDoc, CFPChangedEvent::KIND_ADDED, n);
        break;
    case CMD_COPY: {
        const CWalzposition* source = last->GetAt(i);
        // The copy goes in at i and pushes the original to i + 1, which is where the page moves.
        // The plan is told after the insertion, when the product already has its new size.
        last->InsertPosition(i, source ? CWalzposition::CWalzpositionCopy(*source) : std::make_unique<CWalzposition>());
        plan->OnFinishedProductChanged(CP_FP_INSERT, i);
        m_position = i + 1;
        Post(m_pDoc, CFPChangedEvent::KIND_ADDED, m_position);
        break;
    }
    case CMD_SPLIT: {
        const CWalzposition* old = last->GetAt(i);
        SRPParams half = old->GetParams();
        half.length /= 2;
        SCSData data = old->GetQuerschnitt()->GetCSdata();
        // Reading i - 1 is valid because CommandEnabled refuses Split at position 0. Areas of 100
        // and 80 give the new section 90.
        const double mean = (last->GetSectionData(i).area + last->GetSectionData(i - 1).area) / 2;
        data.area = mean;
        data.target_area = mean;
        auto split = CWalzposition::CWalzpositionFromData(half, data);
        split->GetQuerschnitt()->OverwriteCSdata(data); // with the options of the type word
        last->InsertPosition(i, std::move(split));
        plan->OnFinishedProductChanged(CP_FP_INSERT, i);
        // The old position has moved to i + 1 and gets the other half, so the total length stays
        // the same: 40 becomes 20 and 20. It is fetched by its new index.
        last->GetAt(i + 1)->SetParams(half);
        plan->RecomputeVolumes();
        plan->RecomputeLengths();
        Post(m_pDoc, CFPChangedEvent::KIND_ADDED, i + 1);
        break;
    }
    case CMD_MERGE: {
        // The length of i is added to its successor while both still exist, and then i is removed:
        // 10 and 25 leave one position of 35.
        SRPParams next = last->GetAt(i + 1)->GetParams();
        next.length += last->GetAt(i)->GetParams().length;
        last->GetAt(i + 1)->SetParams(next);
        plan->RecomputeVolumes();
        plan->RecomputeLengths();
        plan->OnFinishedProductChanged(CP_FP_REMOVE, i);
        last->InvalidateGeometry(16, -1);
        Post(m_pDoc, CFPChangedEvent::KIND_REMOVED, i);
        break;
    }
    case CMD_REMOVE:
        plan->OnFinishedProductChanged(CP_FP_REMOVE, i);
        last->InvalidateGeometry(16, -1);
        Post(m_pDoc, CFPChangedEvent::KIND_REMOVED, i);
        // After the removal the last index is n - 2. With five positions, removing number 4 moves
        // the page to 3, while removing number 2 leaves it at 2, which is now the former
        // successor.
        m_position = std::min(i, n - 2);
        break;
    case CMD_MIRROR:
        // Goes backwards from the last but one position and adds to the end, so three positions
        // become five. The bound comes from the old n, so the loop does not run into the positions
        // it adds. If the plan refuses one, those already added stay.
        for (std::int32_t k = n - 2; k >= 0; --k) {
            if (!plan->OnFinishedProductChanged(CP_FP_APPEND, k))
                break;
            CWalzposition* appended = last->GetAt(last->GetSize() - 1);
            SRPParams params = appended->GetParams();
            // A length belongs to the stretch before its position, so in the mirrored half it
            // comes from the neighbour k + 1: lengths 0, 10, 20 continue with 20, 10.
            params.length = last->GetAt(k + 1)->GetParams().length;
            appended->SetParams(params);
            SCSData data = appended->GetQuerschnitt()->GetCSdata();
            // Seen in the mirrored direction front and rear change places, so the paired values
            // are swapped.
            std::swap(data.draft_angle_front, data.draft_angle_rear);
            std::swap(data.flash_corner_radius_front, data.flash_corner_radius_rear);
            appended->GetQuerschnitt()->SetCSdata(data, 1);
        }
        // Index -1 stands for the whole product: OnFPChanged then keeps the shown position and
        // rewrites its rows.
        Post(m_pDoc, CFPChangedEvent::KIND_ADDED, -1);
        break;
    default:
        return 0;
    }
    course.Record(FillArgs(30521, {CommandLabel(id)}));
    return HINT_DROP_SCENE;
}

void CSelectedFP::OnUpdateCommandUI(SCommandState& state)
{
    // Other ids, and Mirror, which has no position rule, keep the state they came with.
    if (state.id < CMD_APPEND || state.id > CMD_LAST || state.id == CMD_MIRROR)
        return;
    CCPOwnerLock lock(m_pDoc);
    const CKaliberplan* plan = lock.GetPlan();
    const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
    state.enabled = last && CommandEnabled(state.id, m_position, last->GetSize());
    // Without a product the command is disabled but no reason is given.
    state.reason = last ? DisabledReason(state.id, m_position, last->GetSize()) : 0;
}

// Follows changes of this page's document and ignores those of others. A negative index means the
// whole product; otherwise the page moves to an added position, stays in range after a removal,
// and rewrites its rows for a property change.
void CSelectedFP::OnFPChanged(CFPChangedEvent* event)
{
    if (!event || !m_pDoc || event->m_pDoc != m_pDoc)
        return;
    if (event->m_nIndex < 0) {
        // The whole product (an undo, a stock edit): the shown position stays when the product
        // still has it, else the page shows its last one.
        bool moved = false;
        {
            CCPOwnerLock lock(m_pDoc);
            const CKaliberplan* plan = lock.GetPlan();
            const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
            if (last && last->GetSize() > 0 && m_position >= last->GetSize()) {
                m_position = last->GetSize() - 1;
                moved = true;
            }
        }
        // A changed position also has to be announced as the new selection; otherwise new values
        // are enough. Both happen after the lock above has ended.
        if (moved)
            RefreshSelection(true);
        else
            UpdateValues();
        return;
    }
    switch (event->m_nKind) {
    case CFPChangedEvent::KIND_ADDED: {
        // A position the product does not have is not followed.
        {
            CCPOwnerLock lock(m_pDoc);
            const CKaliberplan* plan = lock.GetPlan();
            const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
            if (!last || event->m_nIndex >= last->GetSize())
                return;
        }
        m_position = event->m_nIndex;
        RefreshSelection(true);
        break;
    }
    case CFPChangedEvent::KIND_REMOVED: {
        {
            CCPOwnerLock lock(m_pDoc);
            const CKaliberplan* plan = lock.GetPlan();
            const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
            // The outer max covers an empty product, where the last index would be -1.
            if (last)
                m_position = std::max(0, std::min(m_position, last->GetSize() - 1));
        }
        RefreshSelection(true);
        break;
    }
    case CFPChangedEvent::KIND_PROPERTY:
        // A change at another position does not touch the rows shown here.
        if (event->m_nIndex == m_position)
            UpdateValues();
        break;
    default:
        break;
    }
}
