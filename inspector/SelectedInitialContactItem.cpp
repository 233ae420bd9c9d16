/*
 * Shows the initial contact of one pass and writes the user's gap, angle and external file back to
 * its product. The rows are built with empty values and filled by UpdateValues, which also runs
 * after plan and product events and after the commands. Each use of the plan takes a CCPOwnerLock
 * and looks the product up again by pass number, so a pass that has gone is noticed. Angles are
 * radians in the plan and degrees in the rows.
 */
#include "inspector/SelectedInitialContactItem.h"

#include "document/TolmirDoc.h"
#include "foundation/StringTable.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "inspector/CadUI.h"
#include "inspector/PropertyGrid.h"
#include "inspector/SettingsRules.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <limits>

IMPLEMENT_DYNAMIC(CSelectedInitialContactItem, CSelectedTolmirObject)

namespace {

// lowest() and not min(), which for double is the smallest positive normal number and would shut
// out zero and negative values.
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr std::uint32_t IDS_SEARCH_FILE = 30930;
constexpr std::uint32_t IDS_GEOMETRY_FILTER = 30512;

// The filter as the file row takes it: without the closing "||".
CString FileFilter()
{
    CString filter = LoadResString(IDS_GEOMETRY_FILTER);
    // Removes every trailing bar, however many there are; the length test comes first so that an
    // empty string ends the loop.
    while (filter.GetLength() > 0 && filter[filter.GetLength() - 1] == u'|')
        filter.Delete(filter.GetLength() - 1, 1);
    return filter;
}

CNumberWithUnitProp* ReadOnly(CNumberWithUnitProp* row)
{
    row->AllowEdit(false);
    row->Enable(false);
    return row;
}

} // namespace

CSelectedInitialContactItem::CSelectedInitialContactItem(std::int32_t pass) : m_pass(pass)
{
}

CWalzprodukt* CSelectedInitialContactItem::Product(CKaliberplan* plan, CWalzprodukt** previous) const
{
    // The pass starts at 1 because the product before it is needed too: a plan with 3 passes
    // accepts 1 to 3 and reads the products 0 to 3.
    if (!plan || m_pass < 1 || m_pass > plan->GetPassCount())
        return nullptr;
    CWalzprodukt* product = plan->GetProduct(m_pass);
    CWalzprodukt* before = plan->GetProduct(m_pass - 1);
    if (!product || !before)
        return nullptr;
    // Written only on success; after a null result the caller's pointer is unchanged.
    if (previous)
        *previous = before;
    return product;
}

void CSelectedInitialContactItem::GetName(CString& caption)
{
    CCPOwnerLock lock(GetOwner());
    if (const CWalzprodukt* product = Product(lock.GetPlan()))
        caption = FormatResourceText(30978, product->FormatTitle());
}

void CSelectedInitialContactItem::SetObject(void* object)
{
    CSelectedTolmirObject::SetObject(object);
    // Handlers of an earlier call go first, so that setting an object again does not leave two
    // sets that both update the rows. Without a document none are added.
    ReleaseHandlers();
    if (!m_pDoc)
        return;
    // An undo, a new plan or a replaced product may bring other contacts, passes and titles.
    KeepHandler(CEventManager::AddHandler<CCPChangedEvent>([this](CCPChangedEvent* event) {
        // Events of other open documents are ignored by comparing the document pointer.
        if (event->m_pDoc == m_pDoc)
            UpdateValues();
    }));
    KeepHandler(CEventManager::AddHandler<CFPChangedEvent>([this](CFPChangedEvent* event) {
        if (event->m_pDoc == m_pDoc && event->m_nKind == CFPChangedEvent::KIND_REPLACED)
            UpdateValues();
    }));
}

void CSelectedInitialContactItem::FillPropertyGrid()
{
    if (!m_pGrid)
        return;
    auto group = std::unique_ptr<CPropertyItem>(CPropertyGrid::AddGroup(30536, nullptr));
    group->Expand();
    CPropertyGrid::AddValue(31067, 30197, CString(), ID_WORKPIECE, group.get())->AllowEdit(false);
    CPropertyGrid::AddValue(31066, 30196, CString(), ID_SEGMENT, group.get())->AllowEdit(false);
    ReadOnly(CPropertyGrid::AddNumberWithUnit(31064, 30194, 0, 31339, ID_FRONT_STOP, group.get(), kLowest, kMax, 0));
    ReadOnly(CPropertyGrid::AddNumberWithUnit(31059, 30189, 0, 31339, ID_BACK_STOP, group.get(), kLowest, kMax, 0));
    ReadOnly(CPropertyGrid::AddNumberWithUnit(31065, 30195, 0, 31334, ID_SEGMENT_ANGLE, group.get(), kLowest, kMax, 0));
    CPropertyGrid::AddNumberWithUnit(31063, 30193, 0, 31339, ID_EXTRA_GAP, group.get(), kLowest, kMax, 0);
    CPropertyGrid::AddNumberWithUnit(31062, 30192, 0, 31334, ID_EXTRA_ANGLE, group.get(), kLowest, kMax, 0);
    CPropertyGrid::AddCheckbox(31060, 30190, 12901, 0, ID_EXTERNAL, group.get());
    group->AddSubItem(std::make_unique<CFileProp>(LoadResString(31061), true, CString(), FileFilter(),
                                                  LoadResString(30191), ID_FILE));
    m_pGrid->AddProperty(std::move(group));
    // Must follow AddProperty, because UpdateValues finds the rows through the grid.
    UpdateValues();
}

void CSelectedInitialContactItem::UpdateValues()
{
    if (!m_pGrid)
        return;
    // Held to the end of the method, since product and previous point into the plan while the rows
    // are being set.
    CCPOwnerLock lock(GetOwner());
    CWalzprodukt* previous = nullptr;
    const CWalzprodukt* product = Product(lock.GetPlan(), &previous);
    CPropertyGrid& g = *m_pGrid;
    // A row already showing its value keeps it (and an editor open on it).
    const auto set = [&g](std::uint64_t id, const PropertyValue& value) {
        // The comparison covers the type held as well as the number, so callers pass a double for
        // number rows and a std::int32_t for the checkbox.
        if (CPropertyItem* row = g.FindItemByData(id); row && row->GetValue() != value)
            row->SetValue(value);
    };
    if (!product) {
        // The pass is gone: nothing to show.
        for (std::uint64_t id : {ID_WORKPIECE, ID_SEGMENT, ID_FILE})
            set(id, CString());
        for (std::uint64_t id : {ID_FRONT_STOP, ID_BACK_STOP, ID_SEGMENT_ANGLE, ID_EXTRA_GAP, ID_EXTRA_ANGLE})
            set(id, 0.0);
        set(ID_EXTERNAL, std::int32_t{0});
        return;
    }
    const SICData& ic = product->GetInitialContact();
    set(ID_WORKPIECE, previous->FormatName(false));
    set(ID_SEGMENT, product->FormatTitle());
    set(ID_FRONT_STOP, ic.front_stop);
    set(ID_BACK_STOP, ic.back_stop);
    set(ID_SEGMENT_ANGLE, RadToDeg(ic.contact_segment_angle));
    set(ID_EXTRA_GAP, ic.extra_gap);
    set(ID_EXTRA_ANGLE, RadToDeg(ic.extra_angle));
    set(ID_EXTERNAL, std::int32_t{ic.use_external_geometry ? 1 : 0});
    set(ID_FILE, ic.external_geometry_file.IsEmpty() ? LoadResString(IDS_SEARCH_FILE) : ic.external_geometry_file);
}

std::uint32_t CSelectedInitialContactItem::OnPropertyChanged(CPropertyItem* row)
{
    if (!row)
        return 0;
    CCPOwnerLock lock(GetOwner());
    CWalzprodukt* product = Product(lock.GetPlan());
    if (!product)
        return 0;
    // Works on a copy: one field is changed and the whole struct is handed back, so the other
    // contact values go back as they were read.
    SICData ic = product->GetInitialContact();
    switch (row->GetData()) {
    case ID_EXTRA_GAP:
        ic.extra_gap = RowNumber(*row, ic.extra_gap);
        break;
    case ID_EXTRA_ANGLE:
        // The row holds degrees, so the stored angle is converted on the way in and the result on
        // the way back: 90 in the row is stored as about 1.5708.
        ic.extra_angle = DegToRad(RowNumber(*row, RadToDeg(ic.extra_angle)));
        break;
    case ID_EXTERNAL:
        ic.use_external_geometry = RowTicked(*row) ? 1 : 0;
        break;
    case ID_FILE: {
        // The path as chosen in the dialog; the placeholder text is no path.
        const CString path = RowText(*row);
        // UpdateValues shows this same string for an empty path, so turning it back into an empty
        // path keeps the two directions consistent.
        ic.external_geometry_file = path == LoadResString(IDS_SEARCH_FILE) ? CString() : path;
        break;
    }
    // Rows that only display something end here, before the product is written.
    default:
        return 0;
    }
    product->SetInitialContact(ic);
    return 0;
}

std::int64_t CSelectedInitialContactItem::OnCommand(std::uint32_t id)
{
    if (id != ID_CALCULATE && id != ID_RESET)
        return 0;
    {
        // The inner block ends this lock before UpdateValues takes its own.
        CCPOwnerLock lock(GetOwner());
        CKaliberplan* plan = lock.GetPlan();
        // The commands work on the whole plan, but they are refused when the page's own pass no
        // longer exists.
        if (!Product(plan))
            return 0;
        if (id == ID_CALCULATE)
            plan->CalcInitialContact();
        else
            plan->ResetInitialContact();
    }
    UpdateValues();
    // The hint is returned only when a command has run; the early exits return 0.
    return HINT_DROP_SCENE;
}
