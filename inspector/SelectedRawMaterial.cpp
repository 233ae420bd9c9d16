/*
 * Shows and edits the data of the plan's stock material and displays the areas, lengths and weight
 * computed from it. Edits are made on a copy of the stock data and handed to SetData; when that
 * reports a change, the derived rows are rewritten, change events are posted and the edit is
 * recorded. Derived does the calculations from the plan, and RefreshDerived writes the results to
 * the grid after releasing its own lock. Shape, weight rule and factor depend on one another:
 * round stock disables the rule and factor rows, and choosing a rule fills in the factor.
 */
#include "inspector/SelectedRawMaterial.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/events/CCADEvent.h"
#include "inspector/PageRegistry.h"
#include "inspector/PlanPageStrings.h"
#include "inspector/PropertyGrid.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "rolling/SectionNames.h"
#include "rolling/Walzprodukt.h"

#include <cfloat>
#include <cmath>
#include <memory>

IMPLEMENT_PAGE_DYNCREATE(CSelectedRawMaterial, CSelectedTolmirObject)

namespace {

constexpr std::uint32_t kShapeBitmap = 908;
constexpr std::uint32_t kUnitEdgeSquared = 31335;
constexpr std::uint32_t kUnitKgPerM = 31337;
constexpr std::uint32_t kUnitKgPerM3 = 31338;
// A stored factor names a standard weight when it lies this close to it (the factors are
// given to six digits).
constexpr double kFactorMatch = 0.001;
// The order matches the option list built in FillPropertyGrid. The row's value is an index into
// this array, so a new shape must be added in both places and to the bounds 3 in ShapeIndex and 2
// in OnPropertyChanged.
constexpr std::uint32_t kShapes[] = {SECTION_ROUND, SECTION_SQUARE, SECTION_FLAT_SQUARE};
constexpr std::uint32_t kTextCircleWeight = 30113;
constexpr std::uint32_t kTextUserDefined = 30116;

// Returns -1 for a shape that is not offered.
std::int32_t ShapeIndex(std::uint32_t shape)
{
    for (std::int32_t i = 0; i < 3; ++i)
        if (kShapes[i] == shape)
            return i;
    return -1;
}

// The fourth number is the key evaluated in OnPropertyChanged: 1 minimum, 2 maximum, 3 mean, 4
// user-defined. The display order differs from the key order, so options must be identified by key
// and not by index.
const SPropertyOption kWeightOptions[] = {
    {30115, -1, 0, 1, 0}, {30112, -1, 0, 3, 0}, {30114, -1, 0, 2, 0}, {30116, -1, 0, 4, 0}};

// The size row keeps its id and value while its name and description switch between the round and
// the other shapes.
void NameSizeRow(CPropertyItem* row, bool circle)
{
    if (!row)
        return;
    row->SetName(LoadResString(circle ? 31031 : 31032));
    row->SetDescription(LoadResString(circle ? 30163 : 30164));
}

} // namespace

// Picks the rule's text from the stored data, since only the factor is stored and not the rule.
// Round stock has one text whatever its factor; otherwise the first standard factor closer than
// 0.001 wins, so a deviation of 0.0004 still counts as standard and 0.002 reads as user-defined.
std::uint32_t CSelectedRawMaterial::WeightRuleText(std::uint32_t shape, double factor)
{
    if (shape == SECTION_ROUND)
        return kTextCircleWeight;
    if (std::fabs(factor - kMinimumFactor) < kFactorMatch)
        return 30115;
    if (std::fabs(factor - kMaximumFactor) < kFactorMatch)
        return 30114;
    if (std::fabs(factor - kMeanFactor) < kFactorMatch)
        return 30112;
    return kTextUserDefined;
}

void CSelectedRawMaterial::GetName(CString& caption)
{
    RegisterPlanPageStrings();
    caption = LoadResString(30109);
}

void CSelectedRawMaterial::OnActivate()
{
    CCPOwnerLock lock(m_pDoc);
    // Replaces an existing selection, because the stock is pass 0 of the plan.
    if (CKaliberplan* plan = lock.GetPlan())
        plan->SetSelectedPosition(0, 0);
}

bool CSelectedRawMaterial::OnSelectedRowChanged(CPropertyItem* /*newItem*/, CPropertyItem* /*oldItem*/)
{
    RefreshDerived(); // waits for a rebuild pass that is running
    return false;
}

void CSelectedRawMaterial::SetObject(void* object)
{
    CSelectedTolmirObject::SetObject(object);
    ReleaseHandlers();
    if (!m_pDoc)
        return;
    // Edits elsewhere (undo, the finished product, a new plan) change what the derived rows show.
    KeepHandler(CEventManager::AddHandler<CTolmirDocChangedEvent>([this](CTolmirDocChangedEvent* event) {
        // Closing also arrives as a document change but is excluded, so the plan is not read for a
        // refresh while its document goes away.
        if (event->m_pDoc == m_pDoc && !dynamic_cast<CDocClosedEvent*>(event))
            RefreshDerived();
    }));
}

void CSelectedRawMaterial::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    RegisterPlanPageStrings();
    // Held for the whole method, because d refers to data inside the plan's stock.
    CCPOwnerLock lock(m_pDoc);
    const CKaliberplan* plan = lock.GetPlan();
    const CAusgangsmaterial* stock = plan ? plan->GetStock() : nullptr;
    // Without stock the grid gets no rows at all.
    if (!stock)
        return;
    const SRMData& d = stock->GetData();
    const double e = d.thermal_expansion;
    const double s = d.thermal_shrinkage;
    // Limits default to the full double range, so rows without explicit limits accept any number.
    // Values are final here, with no later update as in a two-step fill.
    auto number = [](std::uint32_t name, std::uint32_t description, double value, std::uint32_t unit,
                     std::uint64_t id, CPropertyItem* parent, std::int32_t decimals = 1, double step = 0.1,
                     double lower = -DBL_MAX, double upper = DBL_MAX, bool readOnly = false) {
        CNumberWithUnitProp* row =
            CPropertyGrid::AddNumberWithUnit(name, description, value, unit, id, parent, lower, upper, 0);
        row->m_decimals = decimals;
        row->m_step = step;
        if (readOnly)
            row->Enable(false);
        return row;
    };

    auto dimensions = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30110, nullptr));
    const std::vector<CString> shapes = {GetSectionShapeName(SECTION_ROUND), GetSectionShapeName(SECTION_SQUARE),
                                         GetSectionShapeName(SECTION_FLAT_SQUARE)};
    CPropertyGrid::AddOptionList(31019, kShapeBitmap, ShapeIndex(d.shape), &shapes, ROW_SHAPE, dimensions.get());
    const bool circle = d.shape == SECTION_ROUND;
    NameSizeRow(number(31031, 30163, d.size, IDS_UNIT_MM, ROW_SIZE, dimensions.get(), 1, 0.1, 1, DBL_MAX), circle);
    number(31018, 30150, d.oxide_layer, IDS_UNIT_MM, ROW_SCALE, dimensions.get(), 2);
    number(31275, 30396, e * kPercent, IDS_UNIT_PERCENT, ROW_EXPANSION, dimensions.get(), 2, 0.01);
    number(31276, 30397, s * kPercent, IDS_UNIT_PERCENT, ROW_CONTRACTION, dimensions.get(), 2, 0.01);
    number(31126, 30259, d.density, kUnitKgPerM3, ROW_DENSITY, dimensions.get());
    const SDerived v = Derived(*plan);
    number(31213, 30335, v.areaCold, IDS_UNIT_MM2, ROW_AREA_COLD, dimensions.get(), 1, 0.1, -DBL_MAX, DBL_MAX, true);
    number(31214, 30336, v.areaWarm, IDS_UNIT_MM2, ROW_AREA_WARM, dimensions.get(), 1, 0.1, -DBL_MAX, DBL_MAX, true);
    number(31215, 30337, v.lengthCold, IDS_UNIT_MM, ROW_LENGTH_COLD, dimensions.get(), 1, 0.1, -DBL_MAX, DBL_MAX,
           true);
    number(31216, 30338, v.lengthWarm, IDS_UNIT_MM, ROW_LENGTH_WARM, dimensions.get(), 1, 0.1, -DBL_MAX, DBL_MAX,
           true);
    m_pGrid->AddProperty(std::move(dimensions));

    auto effective = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30111, nullptr));
    // Created with no option selected; the text set next decides what is shown. The text for round
    // stock is not among the options, so the row then matches none of them.
    CComboBoxExProp* rule = CPropertyGrid::AddComboBox(31017, 30149, kWeightOptions, -1, ROW_WEIGHT_RULE, 0, 0,
                                                       effective.get());
    rule->SetValue(LoadResString(WeightRuleText(d.shape, d.fill_factor)));
    rule->Enable(!circle);
    number(31015, 30147, d.fill_factor, kUnitEdgeSquared, ROW_FACTOR, effective.get(), 3, 0.001, 0.8, 1.0)
        ->Enable(!circle);
    number(31016, 30148, v.weight, kUnitKgPerM, ROW_WEIGHT, effective.get(), 3, 0.1, -DBL_MAX, DBL_MAX,
           true);
    m_pGrid->AddProperty(std::move(effective));
}

// Computes the read-only values without touching the grid. The caller must hold the document lock
// for as long as the plan is read.
CSelectedRawMaterial::SDerived CSelectedRawMaterial::Derived(const CKaliberplan& plan)
{
    SDerived v;
    const CAusgangsmaterial* stock = plan.GetStock();
    if (!stock)
        return v;
    const SRMData& d = stock->GetData();
    // The first argument of GetSize selects the cold (0) or warm (1) size; the area follows from
    // that size.
    v.areaCold = stock->AreaOfSize(stock->GetSize(0, 0));
    v.areaWarm = stock->AreaOfSize(stock->GetSize(1, 0));
    const CWalzprodukt* first = plan.GetProduct(0);
    const double total = first ? first->TotalLength() : 0.0;
    // Converts the plan's total length to the cold length, and expansion alone then leads to the
    // warm one. With expansion 0.015, shrinkage 0.013 and a total of 1002, w is 1.002, the cold
    // length 1000 and the warm length 1015. A w of 0 gives 0 for both.
    const double w = 1.0 + d.thermal_expansion - d.thermal_shrinkage;
    v.lengthCold = w != 0.0 ? total / w : 0.0;
    v.lengthWarm = (1.0 + d.thermal_expansion) * v.lengthCold;
    v.weight = d.weight_per_metre;
    return v;
}

void CSelectedRawMaterial::RefreshWeight()
{
    RefreshDerived();
}

void CSelectedRawMaterial::RefreshDerived()
{
    if (!m_pGrid)
        return;
    // The results are copied out under the lock and written to the grid after this block has
    // released it.
    SDerived v;
    {
        CCPOwnerLock lock(m_pDoc);
        const CKaliberplan* plan = lock.GetPlan();
        if (!plan || !plan->GetStock())
            return;
        v = Derived(*plan);
    }
    const std::pair<std::uint64_t, double> rows[] = {{ROW_AREA_COLD, v.areaCold},
                                                     {ROW_AREA_WARM, v.areaWarm},
                                                     {ROW_LENGTH_COLD, v.lengthCold},
                                                     {ROW_LENGTH_WARM, v.lengthWarm},
                                                     {ROW_WEIGHT, v.weight}};
    WriteChangedNumbers(*m_pGrid, rows);
}

void CSelectedRawMaterial::OnDocumentRebuilt()
{
    RefreshDerived();
}

// Applies one row to the stock. Percent rows are divided back to fractions, and ids of read-only
// rows end in the default case without a change.
std::uint32_t CSelectedRawMaterial::OnPropertyChanged(CPropertyItem* row)
{
    if (!row || !m_pDoc)
        return 0;
    CEditCourse course(m_pDoc);
    CKaliberplan* plan = course.GetPlan();
    CAusgangsmaterial* stock = plan ? plan->GetStock() : nullptr;
    if (!stock)
        return 0;
    SRMData d = stock->GetData();
    course.TakeSnapshot();
    const PropertyValue& value = row->GetValue();
    const double number = std::holds_alternative<double>(value) ? std::get<double>(value) : 0.0;
    CPropertyItem* ruleRow = m_pGrid ? m_pGrid->FindItemByData(ROW_WEIGHT_RULE) : nullptr;
    CPropertyItem* factorRow = m_pGrid ? m_pGrid->FindItemByData(ROW_FACTOR) : nullptr;
    bool changed = false;
    // Captures d by reference, so it submits the copy as edited by the case that calls it. SetData
    // returns 1 for a change, and changed stays false when the case never calls apply.
    auto apply = [&] { changed = stock->SetData(d) == 1; };

    switch (row->GetData()) {
    case ROW_SIZE:
        d.size = number;
        apply();
        RefreshWeight();
        break;
    case ROW_SCALE:
        d.oxide_layer = number;
        apply();
        break;
    case ROW_EXPANSION:
        d.thermal_expansion = number / kPercent;
        apply();
        break;
    case ROW_CONTRACTION:
        d.thermal_shrinkage = number / kPercent;
        apply();
        break;
    case ROW_DENSITY:
        d.density = number;
        apply();
        RefreshWeight();
        break;
    case ROW_SHAPE: {
        const auto* index = std::get_if<std::int32_t>(&value);
        // Also covers the -1 of an unknown shape, which would otherwise index outside kShapes.
        if (!index || *index < 0 || *index > 2)
            return 0;
        const std::uint32_t shape = kShapes[*index];
        d.shape = static_cast<std::uint8_t>(shape);
        apply();
        const bool circle = shape == SECTION_ROUND;
        // The size row is renamed only if the stock accepted the shape, so its name stays in step
        // with the stored data.
        if (changed)
            NameSizeRow(m_pGrid ? m_pGrid->FindItemByData(ROW_SIZE) : nullptr, circle);
        // The weight rows follow the chosen shape, also when the stock kept its own.
        if (ruleRow) {
            ruleRow->Enable(!circle);
            if (circle) {
                ruleRow->SetValue(LoadResString(kTextCircleWeight));
            } else if (const auto* combo = dynamic_cast<const CComboBoxExProp*>(ruleRow);
                       combo && combo->FindOptionIndex() < 0) {
                // Reached when the row still shows the text for round stock, which matches no
                // option. The rule is then named from the stored factor; an option already shown
                // is kept.
                ruleRow->SetValue(LoadResString(WeightRuleText(shape, stock->GetData().fill_factor)));
            }
        }
        if (factorRow)
            factorRow->Enable(!circle);
        RefreshWeight();
        break;
    }
    case ROW_WEIGHT_RULE: {
        const auto* combo = dynamic_cast<const CComboBoxExProp*>(row);
        const std::int32_t option = combo ? combo->FindOptionIndex() : -1;
        if (option < 0)
            return 0;
        const std::uint64_t key = combo->GetKey(option);
        // Key 4, user-defined, has no factor of its own and leaves the stored one in place.
        if (key >= 1 && key <= 3) {
            d.fill_factor = key == 1 ? kMinimumFactor : key == 2 ? kMaximumFactor : kMeanFactor;
            // Keeps the factor row in step with the chosen rule.
            if (factorRow)
                factorRow->SetValue(d.fill_factor);
            apply();
        }
        RefreshWeight();
        break;
    }
    case ROW_FACTOR:
        // A typed factor is labelled user-defined even when it equals a standard one; the next
        // FillPropertyGrid names the rule from the stored factor again.
        if (ruleRow)
            ruleRow->SetValue(LoadResString(kTextUserDefined));
        d.fill_factor = number;
        apply();
        RefreshWeight();
        break;
    default:
        return 0;
    }
    // A value that SetData did not take over leaves no record and posts no event. The finished
    // product event is posted as well, so that listeners interested in that product alone also
    // hear of a stock change.
    if (changed) {
        RefreshDerived();
        CEventManager::PostEvent(std::make_unique<CRMChangedEvent>(m_pDoc));
        CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(m_pDoc, CFPChangedEvent::KIND_REPLACED, -1));
        course.Record(FillArgs(30928, {row->GetName()}));
    }
    return 0;
}
