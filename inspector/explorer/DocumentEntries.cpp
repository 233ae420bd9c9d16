/*
 * Builds the explorer tree of one document and keeps it in step through events. MakeDocumentEntry
 * lays out the fixed nodes; those for passes, finished-product positions, curves and CAD geometry
 * fill in their own children and refresh or rebuild them when an event concerns their document.
 * Entries keep a raw document pointer, so handlers compare it with the event's and test
 * CTolmirDoc::IsAlive before reading the document. Plan data is read under a CCPOwnerLock. Double
 * clicks reach the views through the one callback that SetExplorerShowInView installs.
 */
#include "inspector/explorer/DocumentEntries.h"

#include "document/TolmirDoc.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/events/CCADEvent.h"
#include "geometry/core/GroupArray.h"
#include "inspector/explorer/ExplorerPages.h"
#include "inspector/explorer/GeoEntry.h"
#include "massdist/MassDistEvents.h"
#include "massdist/Massenverteilung.h"
#include "massdist/MasListItem.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <mutex>

namespace {

// Nodes and kShapes refer to these texts by id, so an id changed here has to change at its uses
// too.
const SResString kStrings[] = {
    {8543, "%d] %s"},
    {30063, "CAD Geometry"},
    {30065, "Calibration plan"},
    {30109, "Raw material"},
    {30523, "Finished product"},
    {30740, "Mass distribution"},
    {30890, "Process control"},
    {30915, "Initial contact"},
    {30918, "2D drawing"},
    {30919, "Layout"},
    {30920, "Titleblock"},
    {30929, "Roller products"},
    {30945, "Spineline"},
    {31331, "Tool dimensions"},
    // The settings roots.
    {30528, "Global settings"},
    {30913, "2D-Drawing Export"},
    {30914, "Image creation"},
    {30916, "Isolines"},
    {30917, "Printer setup"},
    {30921, "View Setup"},
    {30933, "Display"},
    {30935, "3D-CAD Export"},
    {30936, "Language"},
    // Cross-section shapes of the finished-product items.
    {30649, "Circle"},
    {30923, "Square"},
    {30708, "Lens"},
    {30520, "Square flat"},
    {30925, "Rectangle"},
    {30924, "Rhomb"},
    {30856, "Oval"},
};

// A function-local static is built on first use, so the callback can be installed at any point of
// start-up. It starts out empty.
std::function<void(CTolmirDoc*, EExplorerView)>& ShowInView()
{
    static std::function<void(CTolmirDoc*, EExplorerView)> show;
    return show;
}

// Does nothing while no callback is installed or once the document is gone, so the double-click
// handlers need no checks of their own.
void Show(CTolmirDoc* document, EExplorerView view)
{
    if (ShowInView() && CTolmirDoc::IsAlive(document))
        ShowInView()(document, view);
}

// Ties the code in the low four bits of a section type to the string id of the shape name and to
// the tree icon.
struct SShape {
    std::uint32_t code;
    std::uint32_t nameId;
    std::int32_t icon;
};
constexpr SShape kShapes[] = {{1, 30649, 913}, {2, 30923, 954}, {3, 30708, 926}, {4, 30520, 918},
                              {5, 30925, 950}, {6, 30924, 951}, {8, 30856, 944}};

// Only the low four bits decide: type 0x13 has code 3 and finds the lens entry. Codes without an
// entry, such as 0 or 7, give null, which callers must handle.
const SShape* FindShape(std::uint32_t type)
{
    for (const SShape& shape : kShapes)
        if (shape.code == (type & 0xFu))
            return &shape;
    return nullptr;
}

// Types without an icon of their own, such as 1 or 3, share 942.
std::int32_t CurveIcon(std::int32_t type)
{
    switch (type) {
    case 2: return 929;
    case 4: return 940;
    case 5: return 931;
    case 6: return 933;
    case 7: return 934;
    case 8: return 935;
    case 9: return 936;
    case 10: return 937;
    case 13: return 932;
    case 14: return 939;
    case 15: return 938;
    case 16: return 930;
    default: return 942;
    }
}

// "%d] %s": the position number, then the shape name.
CString PositionText(std::int32_t number, const CString& shapeName)
{
    // The number goes in before the shape name, so a "%d" inside a name would stay untouched.
    // Number 3 with "Circle" gives "3] Circle"; an empty name leaves just the number and the
    // bracket.
    std::string pattern = LoadResString(8543).ToUtf8();
    if (const std::size_t at = pattern.find("%d"); at != std::string::npos)
        pattern.replace(at, 2, std::to_string(number));
    return FillPattern(CString(pattern), shapeName);
}

// The section belongs to the plan, so callers hold the CCPOwnerLock for as long as they use the
// pointer. Null covers a missing plan, product or position as well as an index that a shorter
// product no longer has.
CQuerschnitt* SectionAt(CKaliberplan* plan, std::int32_t index)
{
    CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
    if (!last || index < 0 || index >= last->GetSize())
        return nullptr;
    CWalzposition* position = last->GetAt(index);
    return position ? position->GetQuerschnitt() : nullptr;
}

// The page of the kind for the key, made as the item entries make theirs.
std::unique_ptr<CSelectedObject> MakeKeyedPage(const char* kind, CTolmirDoc* document, std::optional<std::int32_t> key)
{
    // Without a key the lookup is skipped, so an empty plan, an unknown kind and a kind without a
    // maker all end in a null page.
    const SExplorerPageKind* page = key ? FindExplorerPage(kind) : nullptr;
    return page && page->make ? page->make(document, *key) : nullptr;
}

// For the fixed nodes: they name a page kind but carry no key, whereas item nodes call SetPage
// with their pass, index or curve id.
std::unique_ptr<CProjectExplorerEntry> Selectable(std::uint32_t text, const char* page, std::int32_t icon,
                                                  CTolmirDoc* document)
{
    return std::make_unique<CProjectExplorerEntrySelectedObject>(text, page, icon, document);
}

} // namespace

void RegisterExplorerStrings()
{
    // MakeDocumentEntry comes through here for each tree it builds, but the texts must be
    // registered just once.
    static std::once_flag once;
    std::call_once(once, [] { AddResStrings(kStrings); });
}

void SetExplorerShowInView(std::function<void(CTolmirDoc*, EExplorerView)> show)
{
    ShowInView() = std::move(show);
}

std::unique_ptr<CProjectExplorerEntry> MakeDocumentEntry(CTolmirDoc* document)
{
    // Has to come first, because entry constructors below already load their texts by id. The
    // document must not be null, since the root reads its title.
    RegisterExplorerStrings();
    auto root = std::make_unique<CTolmirDocEntry>(document);

    auto plan = std::make_unique<CProjectExplorerEntry>(30065u);
    plan->SetIcon(912);
    plan->AddChild(Selectable(30109, "CSelectedRawMaterial", 949, document));
    plan->AddChild(Selectable(31331, "CSelectedToolDimensions", 957, document));
    plan->AddChild(Selectable(30890, "CSelectedProcessControl", 946, document));
    auto contact = std::make_unique<CTolmirInitialContactEntry>(document);
    contact->SetIcon(915);
    plan->AddChild(std::move(contact));
    plan->AddChild(std::make_unique<CTolmirFinishedPartEntry>(document));
    plan->AddChild(Selectable(30929, "CSelectedRP", 952, document));
    root->AddChild(std::move(plan));

    root->AddChild(std::make_unique<CTolmirMassDisEntry>(document));

    auto drawing = std::make_unique<CProjectExplorerEntry>(30918u);
    drawing->SetIcon(955);
    drawing->AddChild(Selectable(30919, "CSelectedTemplateLayout", 925, document));
    drawing->AddChild(Selectable(30920, "CSelectedTitleblock", 956, document));
    root->AddChild(std::move(drawing));

    root->AddChild(std::make_unique<CProjectExplorerEntryCADGeo>(document));
    root->AddChild(Selectable(30945, "CSelectedSpineLine", 953, document));
    return root;
}

// --- document ---

CTolmirDocEntry::CTolmirDocEntry(CTolmirDoc* document)
    : CProjectExplorerEntry(document->GetTitle(), 947), m_document(document),
      m_subscription(CEventManager::AddHandler<CDocChangedEvent>(&CTolmirDocEntry::OnDocChanged, this))
{
}

// Ends the subscription while the members its handler reads still exist; the other destructors
// here do the same.
CTolmirDocEntry::~CTolmirDocEntry()
{
    m_subscription.Reset();
}

void CTolmirDocEntry::OnDocChanged(CDocChangedEvent* event)
{
    // Compares the pointers without following them, so the closing branch needs no IsAlive test.
    // Renaming reads the title and therefore does.
    if (event->m_pDoc != m_document)
        return;
    if (event->m_nKind == CDocChangedEvent::KIND_CLOSING)
        Remove(); // gone: nothing after this
    else if (event->m_nKind == CDocChangedEvent::KIND_RENAMED && CTolmirDoc::IsAlive(m_document))
        SetText(m_document->GetTitle());
}

// --- initial contact ---

CTolmirInitialContactEntry::CTolmirInitialContactEntry(CTolmirDoc* document)
    : CProjectExplorerEntrySelectedObject(LoadResString(30915), 0, document)
{
    // Picks the pass when the page is asked for, not when the tree is built, so it follows the
    // current selection. With 5 passes, selection 3 opens pass 3, while 0 or 6 falls back to pass
    // 1; a plan without passes gives no page. The lock is released before the page is made.
    SetFactory([document]() {
        std::optional<std::int32_t> pass;
        {
            CCPOwnerLock lock(document);
            if (const CKaliberplan* plan = lock.GetPlan(); plan && plan->GetPassCount() > 0) {
                const int selected = plan->GetSelectedPosition().first;
                pass = selected >= 1 && selected <= plan->GetPassCount() ? selected : 1;
            }
        }
        return MakeKeyedPage("CSelectedInitialContactItem", document, pass);
    });
    Sync();
    // Any kind of plan event of this document triggers a sync, whereas product events count only
    // when the whole product was replaced.
    m_planSubscription = CEventHandlerToken(CEventManager::AddHandler<CCPChangedEvent>([this](CCPChangedEvent* event) {
        if (event->m_pDoc == GetDocument() && CTolmirDoc::IsAlive(GetDocument()))
            Sync();
    }));
    m_productSubscription = CEventHandlerToken(CEventManager::AddHandler<CFPChangedEvent>([this](CFPChangedEvent* event) {
        if (event->m_pDoc == GetDocument() && event->m_nKind == CFPChangedEvent::KIND_REPLACED &&
            CTolmirDoc::IsAlive(GetDocument()))
            Sync();
    }));
}

CTolmirInitialContactEntry::~CTolmirInitialContactEntry()
{
    m_planSubscription.Reset();
    m_productSubscription.Reset();
}

// Brings the pass items in line with the plan. Items stand for passes 1 to n in order, so an
// unchanged count means unchanged keys and only the titles need refreshing. Going from 4 to 5
// passes drops the four items and makes five new ones.
void CTolmirInitialContactEntry::Sync()
{
    int passes = 0;
    {
        CCPOwnerLock lock(GetDocument());
        const CKaliberplan* plan = lock.GetPlan();
        passes = plan ? static_cast<std::uint16_t>(plan->GetPassCount()) : 0;
    }
    if (static_cast<std::size_t>(passes) == GetChildren().size()) {
        // The cast relies on Sync being the one place that adds children to this node, and on its
        // adding nothing but pass items.
        for (const auto& child : GetChildren())
            static_cast<CTolmirInitialContactItemEntry*>(child.get())->Refresh();
        return;
    }
    RemoveChildren(false);
    for (int pass = 1; pass <= passes; ++pass)
        AddChild(std::make_unique<CTolmirInitialContactItemEntry>(GetDocument(), pass));
}

CTolmirInitialContactItemEntry::CTolmirInitialContactItemEntry(CTolmirDoc* document, std::int32_t pass)
    : CProjectExplorerEntrySelectedObject(CString(), 922, document), m_pass(pass)
{
    Refresh();
    SetPage("CSelectedInitialContactItem", pass);
}

// Copies the title under the lock and changes the tree after releasing it. Products are indexed by
// pass number, so pass 1 reads element 1 and the list must be longer than the pass. If the product
// is missing, the old title stays.
void CTolmirInitialContactItemEntry::Refresh()
{
    CString title;
    {
        CCPOwnerLock lock(GetDocument());
        const CKaliberplan* plan = lock.GetPlan();
        const auto* products = plan ? plan->GetProducts() : nullptr;
        const auto pass = static_cast<std::size_t>(m_pass);
        if (!products || m_pass < 0 || pass >= products->size() || !(*products)[pass])
            return;
        title = (*products)[pass]->FormatTitle();
    }
    // Sync refreshes the items even when nothing about their titles changed, so equal texts are
    // filtered out here.
    if (GetText() != title)
        SetText(title);
}

// --- finished product ---

CTolmirFinishedPartEntry::CTolmirFinishedPartEntry(CTolmirDoc* document)
    : CProjectExplorerEntrySelectedObject(LoadResString(30523), 919, document),
      m_subscription(CEventManager::AddHandler<CFPChangedEvent>(&CTolmirFinishedPartEntry::OnFPChanged, this)),
      m_planSubscription(CEventManager::AddHandler<CCPChangedEvent>([this](CCPChangedEvent* event) {
          // A new plan may come with another finished product.
          if (event->m_pDoc == GetDocument() && event->m_nKind == CCPChangedEvent::KIND_CREATED &&
              CTolmirDoc::IsAlive(GetDocument()))
              SyncCount();
      }))
{
    // Positions count from 0, unlike passes. The selected position is used only if the selection
    // lies in the last pass and within the product; otherwise the last position opens. With 5
    // passes and 4 positions, selection (5, 2) opens 2, while (3, 2) and (5, 7) open 3. An empty
    // product gives no page.
    SetFactory([document]() {
        std::optional<std::int32_t> position;
        {
            CCPOwnerLock lock(document);
            const CKaliberplan* plan = lock.GetPlan();
            const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
            if (last && last->GetSize() > 0) {
                const auto [pass, selected] = plan->GetSelectedPosition();
                position = pass == plan->GetPassCount() && selected >= 0 && selected < last->GetSize()
                               ? selected
                               : last->GetSize() - 1;
            }
        }
        return MakeKeyedPage("CSelectedFP", document, position);
    });
    BuildItems();
}

CTolmirFinishedPartEntry::~CTolmirFinishedPartEntry()
{
    m_subscription.Reset();
    m_planSubscription.Reset();
}

// Rebuilds only if the number of positions differs. Items are keyed by index alone, so with an
// equal count the existing ones still cover the positions 0 to count - 1.
void CTolmirFinishedPartEntry::SyncCount()
{
    std::size_t count = 0;
    {
        CCPOwnerLock lock(GetDocument());
        const CWalzprodukt* last = lock.GetPlan() ? lock.GetPlan()->GetLastProduct() : nullptr;
        count = last ? static_cast<std::size_t>(last->GetSize()) : 0;
    }
    if (count == GetChildren().size())
        return;
    RemoveChildren(false);
    BuildItems();
}

// Only appends, so callers clear the old children first or positions would show twice. The lock is
// released before the items are made, and each item takes it again in its own Refresh; one whose
// position has vanished by then keeps an empty text.
void CTolmirFinishedPartEntry::BuildItems()
{
    std::int32_t count = 0;
    {
        CCPOwnerLock lock(GetDocument());
        const CWalzprodukt* last = lock.GetPlan() ? lock.GetPlan()->GetLastProduct() : nullptr;
        count = last ? last->GetSize() : 0;
    }
    for (std::int32_t i = 0; i < count; ++i)
        AddChild(std::make_unique<CTolmirFinishedPartItemEntry>(GetDocument(), i));
}

void CTolmirFinishedPartEntry::OnFPChanged(CFPChangedEvent* event)
{
    // A removed position shifts the ones behind it: their items are made again with the new
    // indexes, as after an addition, so that a click never shows another position.
    if (event->m_pDoc != GetDocument() || !CTolmirDoc::IsAlive(GetDocument()))
        return;
    // If position 1 of 0, 1, 2 is removed, the former 2 is now 1, and an item still keyed 2 would
    // point past the end.
    if (event->m_nKind == CFPChangedEvent::KIND_ADDED || event->m_nKind == CFPChangedEvent::KIND_REMOVED) {
        RemoveChildren(false);
        BuildItems();
    } else if (event->m_nKind == CFPChangedEvent::KIND_REPLACED) {
        SyncCount(); // items that stay show the new sections themselves
    }
}

void CTolmirFinishedPartEntry::OnDoubleClick()
{
    Show(GetDocument(), EExplorerView::calibrationPlan);
}

CTolmirFinishedPartItemEntry::CTolmirFinishedPartItemEntry(CTolmirDoc* document, std::int32_t index)
    : CProjectExplorerEntrySelectedObject(CString(), 0, document), m_index(index),
      m_subscription(CEventManager::AddHandler<CFPChangedEvent>(&CTolmirFinishedPartItemEntry::OnFPChanged, this))
{
    SetPage("CSelectedFP", index);
    Refresh();
}

CTolmirFinishedPartItemEntry::~CTolmirFinishedPartItemEntry()
{
    m_subscription.Reset();
}

// Takes just the type under the lock and updates the entry afterwards. Index 2 with a type of code
// 1 shows "3] Circle" and icon 913. Without a section, text and icon stay as they were.
void CTolmirFinishedPartItemEntry::Refresh()
{
    std::uint32_t type = 0;
    {
        CCPOwnerLock lock(GetDocument());
        const CQuerschnitt* section = SectionAt(lock.GetPlan(), m_index);
        if (!section)
            return;
        type = section->GetType();
    }
    const SShape* shape = FindShape(type);
    // A code outside the table names no shape: the number alone, the icon as it was.
    SetText(PositionText(m_index + 1, shape ? LoadResString(shape->nameId) : CString()));
    if (shape)
        SetIcon(shape->icon);
}

// Looks the colour up at each call instead of storing it, so there is nothing to update when a
// section changes. White stands in for a missing section.
std::uint32_t CTolmirFinishedPartItemEntry::GetColor() const
{
    CCPOwnerLock lock(GetDocument());
    const CQuerschnitt* section = SectionAt(lock.GetPlan(), m_index);
    return section ? section->GetTypeColor() : 0xFFFFFF;
}

void CTolmirFinishedPartItemEntry::OnDoubleClick()
{
    Show(GetDocument(), EExplorerView::calibrationPlan);
}

void CTolmirFinishedPartItemEntry::OnFPChanged(CFPChangedEvent* event)
{
    if (event->m_pDoc != GetDocument() || !CTolmirDoc::IsAlive(GetDocument()))
        return;
    if (event->m_nKind == CFPChangedEvent::KIND_REPLACED) {
        Refresh(); // the whole product: this position's section may be another
        return;
    }
    // The kinds below concern a single position, so only the item holding that index reacts. The
    // whole-product case has to be handled before this test.
    if (event->m_nIndex != m_index)
        return;
    if (event->m_nKind == CFPChangedEvent::KIND_REMOVED)
        Remove(); // gone: nothing after this
    else if (event->m_nKind == CFPChangedEvent::KIND_PROPERTY)
        Refresh();
}

// --- mass distribution ---

CTolmirMassDisEntry::CTolmirMassDisEntry(CTolmirDoc* document)
    : CProjectExplorerEntry(30740u), m_document(document),
      m_subscription(CEventManager::AddHandler<CMDCurveChangedEvent>(&CTolmirMassDisEntry::OnCurvesChanged, this))
{
    SetIcon(941);
    BuildItems();
}

CTolmirMassDisEntry::~CTolmirMassDisEntry()
{
    m_subscription.Reset();
}

void CTolmirMassDisEntry::AddItem(const CMasListItem& curve)
{
    AddChild(std::make_unique<CTolmirMassDisItemEntry>(m_document, curve));
}

void CTolmirMassDisEntry::BuildItems()
{
    CCPOwnerLock lock(m_document); // the rebuild refreshes the plan's curves under it
    const CMassenverteilung* md = m_document->GetMassenverteilung();
    if (!md)
        return;
    // This is a reference into the live list, so the lock stays held through the loop. An item
    // takes the name, icon and id from its curve and keeps no pointer to it.
    const CMasListArray& curves = md->Curves();
    for (std::int64_t i = 0; i < curves.GetSize(); ++i)
        AddItem(curves[i]);
}

void CTolmirMassDisEntry::OnCurvesChanged(CMDCurveChangedEvent* event)
{
    // The event names a mass distribution rather than a document, so the match is made by
    // comparing pointers. IsAlive stands before the comparison because that one reads the
    // document.
    if (event->m_nKind != CMDCurveChangedEvent::KIND_ADDED || !CTolmirDoc::IsAlive(m_document) ||
        !event->m_pMassenverteilung || event->m_pMassenverteilung != m_document->GetMassenverteilung())
        return;
    // A list of exactly one -1 stands for the whole set and rebuilds the node. Otherwise the named
    // curves are appended: {7, 9} adds two items behind the existing ones, and an id that is not
    // found is skipped.
    if (event->m_curves == std::vector<std::int32_t>{-1}) {
        RemoveChildren(false);
        BuildItems();
        return;
    }
    CCPOwnerLock lock(m_document);
    for (const std::int32_t id : event->m_curves)
        if (const CMasListItem* curve = m_document->GetMassenverteilung()->Curves().FindById(id))
            AddItem(*curve);
}

void CTolmirMassDisEntry::OnDoubleClick()
{
    Show(m_document, EExplorerView::massDistribution);
}

CTolmirMassDisItemEntry::CTolmirMassDisItemEntry(CTolmirDoc* document, const CMasListItem& curve)
    : CProjectExplorerEntrySelectedObject(curve.GetProperties().strName, CurveIcon(curve.GetProperties().nType),
                                          document),
      m_curveId(curve.GetId()),
      m_subscription(CEventManager::AddHandler<CMDCurveChangedEvent>(&CTolmirMassDisItemEntry::OnCurvesChanged, this))
{
    SetPage("CSelectedMassDissCurve", m_curveId);
}

CTolmirMassDisItemEntry::~CTolmirMassDisItemEntry()
{
    m_subscription.Reset();
}

// Finds the curve by id at each call, since it may have been deleted in the meantime, and returns
// a copy that stays usable after the lock is released. Empty when the document, the mass
// distribution or the curve is missing.
std::optional<SMDCurveProps> CTolmirMassDisItemEntry::CurveProperties() const
{
    CTolmirDoc* doc = GetDocument();
    if (!doc)
        return std::nullopt;
    CCPOwnerLock lock(doc);
    CMassenverteilung* md = doc->GetMassenverteilung();
    const CMasListItem* curve = md ? md->Curves().FindById(m_curveId) : nullptr;
    if (!curve)
        return std::nullopt;
    return curve->GetProperties();
}

std::vector<std::int32_t> CTolmirMassDisItemEntry::GetStateIcons() const
{
    const std::optional<SMDCurveProps> props = CurveProperties();
    // A curve that cannot be found gets no icon, so it is not shown as hidden.
    if (props && props->bVisible == 0)
        return {kIconHidden};
    return {};
}

std::uint32_t CTolmirMassDisItemEntry::GetColor() const
{
    const std::optional<SMDCurveProps> props = CurveProperties();
    return props ? props->nColor : 0xFFFFFF;
}

void CTolmirMassDisItemEntry::OnDoubleClick()
{
    Show(GetDocument(), EExplorerView::massDistribution);
}

void CTolmirMassDisItemEntry::OnCurvesChanged(CMDCurveChangedEvent* event)
{
    // The empty test must come first, as front() on an empty vector is undefined.
    if (event->m_curves.empty() || event->m_curves.front() != m_curveId || !CTolmirDoc::IsAlive(GetDocument()))
        return;
    switch (event->m_nKind) {
    case CMDCurveChangedEvent::KIND_DELETED:
        Remove(); // gone: nothing after this
        return;
    // Colour and visibility are fetched on demand by GetColor and GetStateIcons, so invalidating
    // the tree is enough and no stored copy needs updating.
    case CMDCurveChangedEvent::KIND_DATA:
        InvalidateTree();
        break;
    // Unlike the colour, the text is stored in the entry and has to be set anew. If the curve is
    // already gone, the old name stays.
    case CMDCurveChangedEvent::KIND_NAME:
        if (const std::optional<SMDCurveProps> props = CurveProperties())
            SetText(props->strName);
        break;
    default:
        break;
    }
}

// --- CAD geometry ---

CProjectExplorerEntryCADGeo::CProjectExplorerEntryCADGeo(CTolmirDoc* document)
    : CProjectExplorerEntry(30063u), m_document(document),
      m_subscription(CEventManager::AddHandler<CDocChangedEvent>(&CProjectExplorerEntryCADGeo::OnDocChanged, this))
{
    SetIcon(616);
    AddGeometry();
}

CProjectExplorerEntryCADGeo::~CProjectExplorerEntryCADGeo()
{
    m_subscription.Reset();
}

// Adds one subtree for the whole geometry. A document without geometry leaves the node childless.
void CProjectExplorerEntryCADGeo::AddGeometry()
{
    if (CGroupArray* geometry = m_document->GetGeometry())
        AddChild(CProjectExplorerEntryGeo::Build(geometry, geometry, m_document));
}

void CProjectExplorerEntryCADGeo::OnDocChanged(CDocChangedEvent* event)
{
    if (event->m_pDoc != m_document || event->m_nKind != CDocChangedEvent::KIND_GEOMETRY ||
        !CTolmirDoc::IsAlive(m_document))
        return;
    // The old subtree goes before the new one is added, because AddGeometry only appends and would
    // otherwise leave two side by side.
    RemoveChildren(true);
    AddGeometry();
}
