/*
 * Shows one mass-distribution curve in the property grid and carries edits, commands and row
 * buttons back to the document. The page holds the curve's id, and its handlers look the curve up
 * under the document lock and give up when it is gone. A typical edit copies the old curve,
 * changes the live one, records the copy for undo and sends an event, which returns through
 * HandleCurveChanged and refreshes the volume and date rows. Filter and point rows carry an index
 * in their data id, so they must be rebuilt when indices shift.
 */
#include "inspector/SelectedMassDissCurve.h"

#include "document/DocStrings.h"
#include "document/MassDistCommands.h"
#include "document/TolmirDoc.h"
#include "foundation/StringTable.h"
#include "foundation/TimeFormat.h"
#include "foundation/events/UITaskQueue.h"
#include "inspector/CadUI.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyGrid.h"
#include "massdist/MasListItem.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cfloat>
#include <memory>

IMPLEMENT_DYNAMIC(CSelectedMassDissCurve, CSelectedTolmirObject)

namespace {

constexpr std::uint32_t kUnitMm = 31339;
constexpr std::uint32_t kUnitMm2 = 31340;
constexpr std::uint32_t kUnitCm3 = 31333;
constexpr std::uint32_t kUnitBlank = 8619;
constexpr std::uint32_t kBlank = 12901;
constexpr double kMm3PerCm3 = 1000.0;
constexpr std::int32_t kTicked = 1;
constexpr std::int32_t kUnticked = 2;
// The filter rows and their group carry the filter index above the kind.
using Row = CSelectedMassDissCurve::ERow;

CString Trimmed(const CString& text)
{
    CString t = text;
    t.Trim();
    return t;
}

// Start and end of the filter range rows: the initial point and the initial point moved by
// the curve's extent.
std::pair<double, double> XRange(const CMasListItem& curve)
{
    // The points keep their own x values; only their extent is used. With dStart 100 and points
    // running from x 20 to x 320, the range is 100 to 400. A curve without points gives an empty
    // range at its start.
    const double x0 = curve.GetProperties().dStart;
    const auto& points = curve.GetPoints().Points();
    if (points.empty())
        return {x0, x0};
    return {x0, x0 + (points.back().x - points.front().x)};
}

CString DateText(std::int64_t time)
{
    try {
        return FormatTime(time, LoadResString(30119));
    } catch (const std::exception&) {
        return CString(); // a time the C library cannot show stays empty
    }
}

} // namespace

CSelectedMassDissCurve::CSelectedMassDissCurve(std::int32_t curveId) : m_curveId(curveId)
{
    m_bViewBound = 1;
    KeepHandler(CEventManager::AddHandler(&CSelectedMassDissCurve::HandleCurveChanged, this));
}

CSelectedMassDissCurve::~CSelectedMassDissCurve() = default;

// Gives the curve's position in the list, which moves when curves are reordered, or -1 when there
// is no document or the curve has been deleted.
std::int64_t CSelectedMassDissCurve::GetPageItemIndex() const
{
    CCPOwnerLock lock(m_pDoc);
    const CMasListItem* curve = FindCurve();
    return curve ? GetMassDist()->Curves().IndexOf(curve) : -1;
}

// Curves of these types come from the plan and are read only here: they get no composites group,
// their points cannot be edited, and mirror and delete are refused. OnCommand and
// OnUpdateCommandUI both ask this method, so the buttons and the commands agree.
bool CSelectedMassDissCurve::IsDerivedType(std::int32_t type)
{
    return (type >= MDTYPE_FINISHED && type <= 11) || type == MDTYPE_OLD_FINISHED;
}

CMassenverteilung* CSelectedMassDissCurve::GetMassDist() const
{
    return m_pDoc ? m_pDoc->GetMassenverteilung() : nullptr;
}

// Takes no lock itself. Callers hold a CCPOwnerLock for as long as they use the pointer, and must
// expect null, since the curve may have been deleted while its page is still shown.
CMasListItem* CSelectedMassDissCurve::FindCurve() const
{
    CMassenverteilung* md = GetMassDist();
    return md ? md->Curves().FindById(m_curveId) : nullptr;
}

// This page listens to the same event: one sent for its own curve comes back to
// HandleCurveChanged, which runs RefreshDerived for every kind except KIND_DELETED.
void CSelectedMassDissCurve::Send(std::int32_t id, std::int32_t kind) const
{
    CEventManager::SendEvent(CMDCurveChangedEvent(GetMassDist(), {id}, static_cast<CMDCurveChangedEvent::EKind>(kind)));
}

// The copy in before must be taken ahead of the edit, as it is the state that undo goes back to.
// Pass points as true only when the edit touched the curve's points; otherwise the command is told
// to keep them.
void CSelectedMassDissCurve::RecordCurveChange(const CString& description, const CMasListItem& before, bool points)
{
    if (m_pDoc)
        m_pDoc->RecordChange(std::make_unique<CMDCurveChange>(
            description, m_pDoc, before, points ? CMDCurveChange::EPoints::Restored : CMDCurveChange::EPoints::Kept));
}

void CSelectedMassDissCurve::GetName(CString& caption)
{
    CCPOwnerLock lock(m_pDoc);
    if (const CMasListItem* curve = FindCurve())
        caption = curve->GetProperties().strName;
}

void CSelectedMassDissCurve::SetHighlight(std::int32_t on)
{
    CCPOwnerLock lock(m_pDoc);
    if (CMasListItem* curve = FindCurve()) {
        SMDCurveProps props = curve->GetProperties();
        props.bSelected = on;
        curve->SetProperties(props);
    }
}

void CSelectedMassDissCurve::OnActivate()
{
    SetHighlight(1);
}

void CSelectedMassDissCurve::OnDeactivate(CSelectedObject* next)
{
    // The next page of the same curve keeps the highlight (a refresh, or the curve shown again).
    const auto* same = dynamic_cast<const CSelectedMassDissCurve*>(next);
    // The cast gives null for a null next page and for a page of another kind, so in both cases
    // the highlight is switched off.
    if (same && same->m_curveId == m_curveId)
        return;
    SetHighlight(0);
}

void CSelectedMassDissCurve::Redraw(CPropertyItem* group)
{
    if (m_pGrid && group)
        group->Expand(group->IsExpanded()); // tells the mirror the group's rows changed
}

void CSelectedMassDissCurve::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterPlanPageStrings();
    // RemoveAll takes the old rows away, so the three group pointers are cleared with it. If the
    // curve is gone they stay null, and the fill methods below return early on that.
    m_pGrid->RemoveAll();
    m_filterGroup = m_compositeGroup = m_pointGroup = nullptr;
    CCPOwnerLock lock(m_pDoc);
    CMasListItem* curve = FindCurve();
    if (!curve)
        return;
    // Must come before the volume and date rows are made, because they show what this call brings
    // up to date.
    curve->UpdateDerived(false);
    const SMDCurveProps& props = curve->GetProperties();

    auto info = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30593, nullptr));
    // The volume is kept in cubic millimetres and shown in cubic centimetres: 250000 appears as
    // 250. RefreshDerived divides in the same way and must match.
    CPropertyGrid::AddNumberWithUnit(31028, 30160, props.dVolume / kMm3PerCm3, kUnitCm3, ROW_VOLUME, info.get(),
                                     -DBL_MAX, DBL_MAX, 0)
        ->Enable(false);
    CPropertyGrid::AddValue(31123, 30256, DateText(props.nTime), ROW_DATE, info.get())->Enable(false);
    m_pGrid->AddProperty(std::move(info));

    auto display = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30047, nullptr));
    CPropertyGrid::AddValue(31025, 30157, props.strName, ROW_NAME, display.get());
    CPropertyGrid::AddCheckbox(31026, 30158, kBlank, props.bVisible ? 1 : 0, ROW_SHOW, display.get());
    CPropertyGrid::AddCheckbox(31027, 30159, kBlank, props.bShowValues ? 1 : 0, ROW_SHOW_HEADER, display.get())
        ->Enable(props.bVisible != 0);
    CPropertyGrid::AddColor(31024, 30156, SGridRgb{props.nColor}, ROW_COLOR, display.get());
    CPropertyGrid::AddNumberWithUnit(30774, 30722, props.dStart, kUnitMm, ROW_INITIAL_POINT, display.get(), -DBL_MAX,
                                     DBL_MAX, 0);
    m_pGrid->AddProperty(std::move(display));

    m_filterGroup = m_pGrid->AddProperty(CPropertyGrid::AddGroup(30784, nullptr));
    for (std::size_t i = 0; i < curve->GetFilters().m_filters.size(); ++i)
        FillFilter(static_cast<std::int32_t>(i), false);

    // For a derived curve m_compositeGroup stays null, which turns FillComposites into a call
    // without effect.
    if (!IsDerivedType(props.nType)) {
        m_compositeGroup = m_pGrid->AddProperty(CPropertyGrid::AddGroup(30763, nullptr));
        FillComposites(false);
    }
    m_pointGroup = m_pGrid->AddProperty(CPropertyGrid::AddGroup(30771, nullptr));
    m_pointGroup->Expand(false);
    FillPointData(false);
}

void CSelectedMassDissCurve::FillFilter(std::int32_t index, bool redraw)
{
    if (!m_filterGroup || index < 0)
        return;
    CCPOwnerLock lock(m_pDoc);
    const CMasListItem* curve = FindCurve();
    if (!curve || static_cast<std::size_t>(index) >= curve->GetFilters().m_filters.size())
        return;
    const CFilter& filter = curve->GetFilters().m_filters[static_cast<std::size_t>(index)];
    const auto [x0, xe] = XRange(*curve);

    // The index counts from 0 in the row id and from 1 in the caption: the first filter has index
    // 0 and is shown as number 1.
    auto group = std::make_unique<CPropertyItem>(FillArgs(30783, {Num(index + 1)}), MakeRowId(index, ROW_FILTER));
    CNumberWithUnitProp* factor = CPropertyGrid::AddNumberWithUnit(30772, 30720, filter.m_dFactor, kUnitBlank,
                                                                   MakeRowId(index, ROW_FACTOR), group.get(), 0, 10, 0);
    factor->m_decimals = 3;
    CPropertyGrid::AddNumberWithUnit(30770, 30719, filter.m_dOffset, kUnitMm2, MakeRowId(index, ROW_OFFSET),
                                     group.get(), -10000, 10000, 0);
    // A limit at or beyond the curve's end counts as open: the row shows that end and is unticked.
    // On a curve from 100 to 400, a lower limit of -DBL_MAX shows 100 unticked, and 150 shows 150
    // ticked. The upper limit below works the same way against 400.
    CPropertyGrid::AddNumberWithUnit(30780, 30728, std::clamp(filter.m_dLower, x0, xe), kUnitMm,
                                     MakeRowId(index, ROW_MINIMUM), group.get(), x0, xe,
                                     x0 >= filter.m_dLower ? kUnticked : kTicked);
    CPropertyGrid::AddNumberWithUnit(30779, 30727, std::clamp(filter.m_dUpper, x0, xe), kUnitMm,
                                     MakeRowId(index, ROW_MAXIMUM), group.get(), x0, xe,
                                     xe <= filter.m_dUpper ? kUnticked : kTicked);
    m_filterGroup->AddSubItem(std::move(group));
    if (redraw)
        Redraw(m_filterGroup);
}

void CSelectedMassDissCurve::FillComposites(bool redraw)
{
    if (!m_compositeGroup)
        return;
    // The list is made anew on each call, so the old rows go first. Without a plan or a finished
    // product the group is left empty.
    CPropertyGrid::RemoveAllSubItems(m_compositeGroup);
    CCPOwnerLock lock(m_pDoc);
    const CMasListItem* curve = FindCurve();
    const CKaliberplan* plan = lock.GetPlan();
    const CWalzprodukt* finished = plan ? plan->GetLastProduct() : nullptr;
    if (!curve || !finished)
        return;
    const std::vector<std::int32_t>& marks = curve->GetMarks();
    // The row of sections c to c + 1 reads the mark at c + 1; marks the list lacks are plain.
    auto mark = [&marks](std::int32_t i) { return i >= 0 && static_cast<std::size_t>(i) < marks.size() ? marks[i] : 0; };
    const std::int32_t n = finished->GetSize();
    const CString suffix = CString("   [") + LoadResString(30763) + CString("]");
    const std::vector<CString> buttons = {CString(u"-\u25BA||\u25C4-"), CString(u"\u2610\u25C4-|"),
                                          CString(u"\u25C4-||-\u25BA")};
    // Mark 1 opens a composite and each following 2 extends it. With n = 6, mark 1 at section 3,
    // mark 2 at section 4 and the rest plain, the rows are 1 - 2, 2 - 4 with the suffix, 4 - 5 and
    // 5 - 6. The next row starts at the section where the last one ended.
    for (std::int32_t c = 1; c < n;) {
        std::int32_t e = c + 1;
        const bool composite = mark(c + 1) == 1;
        if (composite)
            while (mark(e + 1) == 2)
                ++e;
        CString text = FillArgs(CString("%d - %d"), {Num(c), Num(e)});
        if (composite)
            text += suffix;
        // The callback copies c and e, the sections this row covers at the time of the fill. They
        // go stale once marks change, which is why OnCompositeButton has the whole list filled
        // again.
        auto row = std::make_unique<CMultiButtonProperty>(
            text, buttons,
            [this, c, e](std::int32_t button) {
                if (button >= 0)
                    OnCompositeButton(c, e, button);
            },
            CString(), 0);
        m_compositeGroup->AddSubItem(std::move(row));
        c = e;
    }
    if (redraw)
        Redraw(m_compositeGroup);
}

void CSelectedMassDissCurve::FillPointData(bool redraw)
{
    if (!m_pointGroup)
        return;
    // Made only while this page is the current one: rows read after it was replaced make none.
    std::weak_ptr<CCadUI*> token = m_pCadUI ? m_pCadUI->CurrentPageToken() : std::weak_ptr<CCadUI*>();
    const bool bound = m_pCadUI != nullptr;
    // The token is tested before anything of this page is touched, because the builder may be
    // called after the page was replaced. A page without a CadUI has no token to test, so bound
    // lets it build its rows directly.
    m_pointGroup->SetSubItemBuilder([this, token, bound](CPropertyItem& group) {
        if (!bound || token.lock())
            MakePointRows(group);
    });
    if (redraw)
        Redraw(m_pointGroup);
}

void CSelectedMassDissCurve::MakePointRows(CPropertyItem& group)
{
    CCPOwnerLock lock(m_pDoc);
    const CMasListItem* curve = FindCurve();
    if (!curve)
        return;
    const bool editable = !IsDerivedType(curve->GetProperties().nType);
    const auto& points = curve->GetPoints().Points();
    // The texts once for all rows, shared by them: a long curve has thousands of rows, and a
    // copy a row made the fill grow faster than the curve.
    const CString pattern = LoadResString(30948);
    const auto shared = [](std::uint32_t id) { return std::make_shared<const CString>(LoadResString(id)); };
    const std::shared_ptr<const CString> description = shared(30257);
    const std::shared_ptr<const CString> xName = shared(31125);
    const std::shared_ptr<const CString> xDescription = shared(30258);
    const std::shared_ptr<const CString> areaName = shared(31122);
    const std::shared_ptr<const CString> areaDescription = shared(30255);
    const CString mm = LoadResString(IDS_UNIT_MM);
    const CString mm2 = LoadResString(IDS_UNIT_MM2);
    group.ReserveSubItems(points.size());
    for (std::size_t j = 0; j < points.size(); ++j) {
        const auto index = static_cast<std::int32_t>(j);
        // The button callback holds the point's index, not the point. Inserting or erasing a point
        // shifts the indices behind it, so OnPointButton must be followed by a refill.
        auto row = std::make_unique<CDoublePairButtonProp>(
            FillArgs(pattern, {Num(index + 1)}), [this, index](std::int32_t button) { OnPointButton(index, button); });
        row->ShareTexts(nullptr, description);
        auto x = std::make_unique<CNumberWithUnitProp>(CString(), points[j].x, mm, CString(),
                                                       MakeRowId(index, ROW_POINT_X), -10000, 10000, 0);
        x->ShareTexts(xName, xDescription);
        x->m_step = 1.0;
        auto area = std::make_unique<CNumberWithUnitProp>(CString(), points[j].y, mm2, CString(),
                                                          MakeRowId(index, ROW_POINT_AREA), 100, 40000, 0);
        area->ShareTexts(areaName, areaDescription);
        area->m_step = 10.0;
        // Rows of a derived curve stay visible but locked; OnPointButton also checks the type
        // itself.
        if (!editable) {
            row->m_buttonsEnabled = false;
            row->AllowEdit(false);
            x->AllowEdit(false);
            area->AllowEdit(false);
        }
        row->ReserveSubItems(2);
        row->AddSubItem(std::move(x));
        row->AddSubItem(std::move(area));
        group.AddSubItem(std::move(row));
    }
}

std::uint32_t CSelectedMassDissCurve::OnPropertyChanged(CPropertyItem* row)
{
    if (!row)
        return 0;
    CCPOwnerLock lock(m_pDoc);
    CMasListItem* curve = FindCurve();
    if (!curve)
        return 0;
    const std::uint16_t kind = RowKind(row->GetData());
    const std::optional<std::int32_t> index = RowIndex(row->GetData());
    // Copied before the switch changes anything: it supplies the undo state and, for a rename, the
    // old name used in the undo text.
    const CMasListItem before = *curve;
    const PropertyValue& value = row->GetValue();
    // A value of another type reads as 0 here; name and colour rows fetch theirs from the variant
    // in their own cases.
    const double number = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
    const std::int32_t state = std::holds_alternative<std::int32_t>(value) ? std::get<std::int32_t>(value) : 0;
    SMDCurveProps props = curve->GetProperties();
    bool changed = false;
    bool recorded = false; // the undo record is wanted although no kind-2 event follows

    switch (kind) {
    case ROW_NAME:
        if (const auto* text = std::get_if<CString>(&value))
            props.strName = Trimmed(*text);
        // A result of 0 from SetProperties is taken as a change made. Any other result leaves no
        // undo record and sends no event, and the other property rows follow the same rule.
        if (curve->SetProperties(props) == 0) {
            recorded = true;
            Send(m_curveId, CMDCurveChangedEvent::KIND_NAME);
        }
        break;
    case ROW_SHOW: {
        props.bVisible = state > 0 ? 1 : 0;
        CPropertyItem* header = m_pGrid ? m_pGrid->FindItemByData(ROW_SHOW_HEADER) : nullptr;
        const auto* headerBox = dynamic_cast<const CCheckboxProperty*>(header);
        // Hiding the curve switches its values off in the properties but leaves the tick in the
        // disabled row. Showing the curve again reads that tick, so the earlier choice comes back.
        props.bShowValues = props.bVisible && headerBox && headerBox->GetState() == 1 ? 1 : 0;
        if (header)
            header->Enable(props.bVisible != 0);
        changed = curve->SetProperties(props) == 0;
        break;
    }
    case ROW_SHOW_HEADER:
        props.bShowValues = state > 0 ? 1 : 0;
        changed = curve->SetProperties(props) == 0;
        break;
    case ROW_COLOR:
        if (const auto* rgb = std::get_if<SGridRgb>(&value))
            props.nColor = rgb->rgb;
        changed = curve->SetProperties(props) == 0;
        break;
    case ROW_INITIAL_POINT:
        props.dStart = number;
        changed = curve->SetProperties(props) == 0;
        break;
    case ROW_FACTOR:
    case ROW_OFFSET:
    case ROW_MINIMUM:
    case ROW_MAXIMUM: {
        // The edit goes into a copy, which is compared with the live filters below. Only a real
        // difference is stored and followed by InvalidateCache; retyping the same factor therefore
        // makes no undo record and no event.
        CFilterArray filters = curve->GetFilters();
        if (!index || static_cast<std::size_t>(*index) >= filters.m_filters.size())
            return 0;
        CFilter& filter = filters.m_filters[static_cast<std::size_t>(*index)];
        const auto* numberRow = dynamic_cast<const CNumberWithUnitProp*>(row);
        const bool ticked = numberRow && numberRow->m_checkState == kTicked;
        if (kind == ROW_FACTOR)
            filter.m_dFactor = number;
        else if (kind == ROW_OFFSET)
            filter.m_dOffset = number;
        else if (kind == ROW_MINIMUM)
            filter.m_dLower = ticked ? number : -DBL_MAX;
        else
            filter.m_dUpper = ticked ? number : DBL_MAX;
        changed = !(filters.m_filters == curve->GetFilters().m_filters);
        if (changed) {
            curve->SetFilters(filters);
            curve->InvalidateCache();
        }
        if (kind == ROW_MINIMUM || kind == ROW_MAXIMUM) {
            // An open side shows the end of the curve it reaches.
            const auto [x0, xe] = XRange(*curve);
            if (!ticked)
                row->SetValue(kind == ROW_MINIMUM ? x0 : xe);
        }
        break;
    }
    case ROW_POINT_X:
    case ROW_POINT_AREA: {
        // The row may have been made for an earlier state of the points, so its index is checked
        // against the present count.
        if (!index || *index >= curve->GetPoints().GetSize())
            return 0;
        const CPoint2D& point = curve->GetPoints().Points()[static_cast<std::size_t>(*index)];
        const double old = kind == ROW_POINT_X ? point.x : point.y;
        changed = old != number;
        if (changed) {
            // The proxy lives only inside this block, so it is destroyed before the undo record is
            // made and the event is sent. It is requested only when the number really differs.
            CUpdateProxy update = curve->GetPointsUpdate();
            CPoint2D& p = update->Points()[static_cast<std::size_t>(*index)];
            (kind == ROW_POINT_X ? p.x : p.y) = number;
        }
        break;
    }
    default:
        return 0;
    }

    // A rename is recorded but sends no KIND_DATA event, as it already sent KIND_NAME above; hence
    // the two separate flags.
    if (changed || recorded)
        RecordCurveChange(FillArgs(30799, {before.GetProperties().strName, row->GetName()}), before,
                          kind == ROW_POINT_X || kind == ROW_POINT_AREA);
    if (changed)
        Send(m_curveId, CMDCurveChangedEvent::KIND_DATA);
    return HINT_REPAINT;
}

// Looks at the selected row and then at its parent, so a filter is found from its own group row or
// from any of its four value rows. With the second filter's factor row selected, the first pass
// sees ROW_FACTOR and the second finds ROW_FILTER with index 1. Gives -1 when no filter is
// selected.
std::int32_t CSelectedMassDissCurve::SelectedFilter() const
{
    const CPropertyItem* row = m_pGrid ? m_pGrid->GetCurSel() : nullptr;
    for (int depth = 0; row && depth < 2; ++depth, row = row->GetParent())
        if (row->GetData() != 0 && RowKind(row->GetData()) == ROW_FILTER) {
            const std::optional<std::int32_t> index = RowIndex(row->GetData());
            return index ? *index : -1;
        }
    return -1;
}

std::int64_t CSelectedMassDissCurve::OnCommand(std::uint32_t id)
{
    CMassenverteilung* md = GetMassDist();
    if (!md)
        return 0;
    // The file commands show dialogs and take the document lock themselves: not under ours.
    if (id == CMD_IMPORT) {
        mdcmd::ImportMassDistribution(*m_pDoc);
        return 0;
    }
    if (id == CMD_EXPORT) {
        std::int64_t index = -1;
        {
            // The lock covers only the lookup; the inner block ends it before the export starts.
            // An index of -1 means the curve is gone and nothing is exported.
            CCPOwnerLock lock(m_pDoc);
            if (const CMasListItem* curve = FindCurve())
                index = md->Curves().IndexOf(curve);
        }
        if (index >= 0)
            mdcmd::ExportMassDistribution(*m_pDoc, index);
        return 0;
    }
    CCPOwnerLock lock(m_pDoc);
    CMasListItem* curve = FindCurve();
    if (!curve)
        return 0;
    const std::int64_t index = md->Curves().IndexOf(curve);
    const CMasListItem before = *curve;
    const CString undoText = FillArgs(30800, {curve->GetProperties().strName, CommandLabel(id)});

    switch (id) {
    case CMD_MIRROR:
        if (IsDerivedType(curve->GetProperties().nType))
            return 0;
        curve->Mirror();
        RunForThisPage([this] { FillPointData(true); });
        Send(m_curveId, CMDCurveChangedEvent::KIND_DATA);
        return 0;
    case CMD_INITIAL_POINT_ZERO: {
        SMDCurveProps props = curve->GetProperties();
        if (props.dStart == 0.0)
            return 0; // nothing to shift: no record either
        RecordCurveChange(undoText, before);
        props.dStart = 0.0;
        curve->SetProperties(props);
        curve->InvalidateCache();
        if (CPropertyItem* row = m_pGrid ? m_pGrid->FindItemByData(ROW_INITIAL_POINT) : nullptr)
            row->SetValue(0.0);
        Send(m_curveId, CMDCurveChangedEvent::KIND_DATA);
        return 0;
    }
    case CMD_NEW_FILTER:
    case CMD_FILTER_X2:
    case CMD_FILTER_X4: {
        RecordCurveChange(undoText, before);
        // The three commands differ only in the starting factor of 1, 2 or 4, with offset 0. The
        // filter is appended, so earlier row ids stay valid and only the new last group has to be
        // added.
        const double factor = id == CMD_NEW_FILTER ? 1.0 : id == CMD_FILTER_X2 ? 2.0 : 4.0;
        curve->AddFilter(CFilter(factor, 0.0));
        curve->InvalidateCache();
        FillFilter(static_cast<std::int32_t>(curve->GetFilters().m_filters.size()) - 1, true);
        Send(m_curveId, CMDCurveChangedEvent::KIND_DATA);
        return 0;
    }
    case CMD_DELETE_FILTER: {
        // Read before anything is changed, since it depends on the grid's selection. Removing
        // filter 0 of three turns filters 1 and 2 into 0 and 1, so the whole page is filled again
        // to renew the row ids.
        const std::int32_t filter = SelectedFilter();
        CFilterArray filters = curve->GetFilters();
        if (filter < 0 || static_cast<std::size_t>(filter) >= filters.m_filters.size())
            return 0;
        RecordCurveChange(undoText, before);
        filters.m_filters.erase(filters.m_filters.begin() + filter);
        curve->SetFilters(filters);
        curve->InvalidateCache();
        FillPropertyGrid();
        return HINT_REPAINT;
    }
    case CMD_UP:
    case CMD_DOWN: {
        // Moving the first curve up gives target -1, and moving the last one down gives the list's
        // size; both end here without an event.
        const std::int64_t target = index + (id == CMD_UP ? -1 : 1);
        if (target < 0 || target >= md->Curves().GetSize())
            return 0;
        md->MoveCurve(index, id == CMD_UP ? -1 : 1);
        Send(m_curveId, CMDCurveChangedEvent::KIND_ORDER);
        return 0;
    }
    case CMD_COPY: {
        const std::int64_t copyIndex = md->DuplicateCurve(index);
        const std::int32_t copyId = md->Curves()[copyIndex].GetId();
        Send(copyId, CMDCurveChangedEvent::KIND_ADDED);
        // Setting the new page ends this one, so the document and the CadUI are copied to locals
        // first and no member is used after the call. The lock is released before the page
        // changes.
        CTolmirDoc* doc = m_pDoc;
        CCadUI* ui = m_pCadUI;
        lock.Release();
        if (ui)
            ui->SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(copyId), doc); // this page ends here
        return 0;
    }
    case CMD_DELETE: {
        if (curve->GetProperties().nType == MDTYPE_FINISHED || IsDerivedType(curve->GetProperties().nType))
            return 0;
        // After RemoveCurve the curve pointer is no longer usable, so from here on only the saved
        // id and the index are used.
        const std::int32_t id0 = m_curveId;
        md->RemoveCurve(index);
        Send(id0, CMDCurveChangedEvent::KIND_DELETED);
        const std::int64_t count = md->Curves().GetSize();
        std::int32_t next = -1;
        // Looks for the next visible curve from the deleted position onwards and wraps round.
        // Deleting index 3 of four leaves three curves, tried in the order 0, 1, 2. If none is
        // visible, next stays -1 and HandleCurveChanged clears the page instead.
        for (std::int64_t k = 0; k < count; ++k) {
            const CMasListItem& c = md->Curves()[(index + k) % count];
            if (c.GetProperties().bVisible) {
                next = c.GetId();
                break;
            }
        }
        CTolmirDoc* doc = m_pDoc;
        CCadUI* ui = m_pCadUI;
        lock.Release();
        if (next >= 0 && ui)
            ui->SetSelectedObject(std::make_unique<CSelectedMassDissCurve>(next), doc); // this page ends here
        return 0;
    }
    case CMD_SUPERIMPOSE: {
        // Counted before Superimpose runs, because afterwards a new envelope could not be told
        // from an existing one. With none beforehand the result is announced as added, otherwise
        // as changed data.
        std::int64_t envelopes = 0;
        for (std::int64_t k = 0; k < md->Curves().GetSize(); ++k)
            envelopes += md->Curves()[k].GetProperties().nType == MDTYPE_ENVELOPE ? 1 : 0;
        const std::int64_t at = md->Superimpose(index);
        if (at >= 0 && at < md->Curves().GetSize())
            Send(md->Curves()[at].GetId(), envelopes == 0 ? CMDCurveChangedEvent::KIND_ADDED
                                                          : CMDCurveChangedEvent::KIND_DATA);
        return 0;
    }
    case CMD_DELETE_LABELS:
        // As the document's command does for the selected curve: the page's own curve.
        if (curve->GetMeasureLabels().empty())
            return 0;
        curve->ClearMeasureLabels();
        m_pDoc->SetModifiedFlag();
        Send(m_curveId, CMDCurveChangedEvent::KIND_DATA);
        return mdcmd::kCurveViewHint;
    default:
        return 0;
    }
}

void CSelectedMassDissCurve::OnUpdateCommandUI(SCommandState& state)
{
    switch (state.id) {
    case CMD_MIRROR:
    case CMD_DELETE: {
        CCPOwnerLock lock(m_pDoc);
        const CMasListItem* curve = FindCurve();
        state.enabled = curve && !IsDerivedType(curve->GetProperties().nType);
        break;
    }
    // Follows the grid's selection and needs no document lock; OnCommand checks the index against
    // the filter list again.
    case CMD_DELETE_FILTER:
        state.enabled = SelectedFilter() >= 0;
        break;
    default:
        break;
    }
}

// Button 0 passes mark 1 for the section after first, button 1 passes 2 and button 2 passes 0 for
// every section from first + 1 to last. For the row 2 - 4 that is section 3 alone with button 0,
// and sections 3 and 4 with the others. These are the numbers FillComposites reads as start,
// continuation and plain.
void CSelectedMassDissCurve::OnCompositeButton(std::int32_t first, std::int32_t last, std::int32_t button)
{
    CCPOwnerLock lock(m_pDoc);
    CMasListItem* curve = FindCurve();
    CMassenverteilung* md = GetMassDist();
    if (!curve || !md || button < 0 || button > 2)
        return;
    const auto count = static_cast<std::int32_t>(md->StoredSectionPositions().size());
    auto inList = [count](std::int32_t i) { return i >= 0 && i < count; };
    const CMasListItem before = *curve;
    static constexpr std::uint32_t kTexts[] = {30796, 30797, 30798};
    bool touched = false;
    if (button == 0) {
        if (inList(first + 1))
            touched = curve->MarkSections(first + 1, 1) != 0;
    } else if (button == 1 && first == 0) {
        if (inList(1))
            touched = curve->MarkSections(1, 1) != 0;
    } else {
        const std::int32_t operation = button == 1 ? 2 : 0;
        for (std::int32_t i = first + 1; i <= last; ++i)
            if (inList(i))
                touched = curve->MarkSections(i, operation) != 0 || touched;
    }
    if (!touched)
        return;
    // Hands the marks back unchanged to renew the flag beside them, which is 1 while at least one
    // section is marked.
    curve->SetMarks(curve->GetMarks(), curve->CountMarkedSections() > 0 ? 1 : 0);
    RecordCurveChange(FillArgs(kTexts[button], {before.GetProperties().strName}), before);
    // The refill removes the very row whose button callback is running, so it goes through
    // RunForThisPage and is not called directly.
    RunForThisPage([this] { FillComposites(true); });
}

void CSelectedMassDissCurve::OnPointButton(std::int32_t point, std::int32_t button)
{
    CCPOwnerLock lock(m_pDoc);
    CMasListItem* curve = FindCurve();
    if (!curve || point < 0 || point >= curve->GetPoints().GetSize() || IsDerivedType(curve->GetProperties().nType))
        return;
    if (button == 0) {
        CUpdateProxy update = curve->GetPointsUpdate();
        auto& points = update->Points();
        // The copy goes in at the point's own place: with five points, button 0 on index 2 gives
        // six, and indices 2 and 3 are equal until one of them is edited.
        points.insert(points.begin() + point, points[static_cast<std::size_t>(point)]);
    } else if (button == 1) {
        // A curve keeps at least two points: erasing works from three points upwards.
        if (curve->GetPoints().GetSize() < 3)
            return;
        CUpdateProxy update = curve->GetPointsUpdate();
        update->Points().erase(update->Points().begin() + point);
    } else {
        return;
    }
    RunForThisPage([this] { FillPointData(true); });
    CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(GetMassDist(), std::vector<std::int32_t>{m_curveId},
                                                                    CMDCurveChangedEvent::KIND_DATA));
}

void CSelectedMassDissCurve::RefreshDerived()
{
    if (!m_pGrid)
        return;
    double volume = 0.0;
    std::int64_t time = 0;
    bool derived = false;
    {
        // The numbers are copied out under the lock, and the lock ends with this block before the
        // rows are written.
        CCPOwnerLock lock(m_pDoc);
        CMasListItem* curve = FindCurve();
        if (!curve)
            return;
        curve->UpdateDerived(false);
        volume = curve->GetProperties().dVolume / kMm3PerCm3;
        time = curve->GetProperties().nTime;
        derived = IsDerivedType(curve->GetProperties().nType);
    }
    const std::pair<std::uint64_t, double> numbers[] = {{ROW_VOLUME, volume}};
    WriteChangedNumbers(*m_pGrid, numbers);
    if (CPropertyItem* row = m_pGrid->FindItemByData(ROW_DATE)) {
        const CString date = DateText(time);
        // The row is written only when the text differs, so repeated events leave an unchanged
        // date alone.
        if (row->GetValue() != PropertyValue(date))
            row->SetValue(date);
    }
    // The plan's own curves are read only: their rows are made again from the new points.
    if (derived)
        FillPointData(true);
}

void CSelectedMassDissCurve::HandleCurveChanged(CMDCurveChangedEvent* event)
{
    // Events of another document's curves are dropped by comparing the owner. The check for an
    // empty list must stay ahead of the front() calls below.
    if (!event || !m_pDoc || event->m_pMassenverteilung != GetMassDist() || event->m_curves.empty())
        return;
    const bool mine = event->m_curves.front() == m_curveId;
    if (event->m_nKind != CMDCurveChangedEvent::KIND_DELETED) {
        // A change of this curve, or of all curves (the plan's rebuild: ids {-1}).
        if (mine || event->m_curves.front() == -1)
            RefreshDerived();
        return;
    }
    if (!mine)
        return;
    if (!m_pCadUI)
        return;
    // Cleared later, and only while this curve's page is still the current one: a delete that
    // showed the next curve's page meanwhile keeps it.
    const std::int32_t id = m_curveId;
    std::weak_ptr<CCadUI*> token = m_pCadUI->CurrentPageToken();
    // The task captures the token and the id but not this, since the page may have been destroyed
    // by the time it runs. An expired token means another page has taken over, and the id check
    // guards the remaining case.
    RunOnMainThread([token, id] {
        std::shared_ptr<CCadUI*> alive = token.lock();
        if (!alive)
            return;
        const auto* page = dynamic_cast<const CSelectedMassDissCurve*>((*alive)->GetSelectedObject());
        if (page && page->GetCurveId() == id)
            (*alive)->SetSelectedObject(nullptr);
    });
}
