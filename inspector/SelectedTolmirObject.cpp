/*
 * Implements what project and settings pages have in common: the document pointer, event
 * subscriptions, row id decoding, shared row helpers and deferred tasks. Handlers kept through
 * KeepHandler are removed by ReleaseHandlers, at the latest in the destructor. Deferred tasks hold
 * a weak token of the current page showing, so they do nothing once that showing has ended.
 * CEditCourse wraps a plan edit, which has to go in the order lock, snapshot, setter, record.
 */
#include "inspector/SelectedTolmirObject.h"

#include "document/TolmirDoc.h"
#include "foundation/StringTable.h"
#include "foundation/events/UITaskQueue.h"
#include "inspector/CadUI.h"
#include "inspector/InspectorStrings.h"
#include "inspector/PropertyGrid.h"
#include "inspector/PropertyItem.h"
#include "rolling/Kaliberplan.h"

#include <numbers>

IMPLEMENT_DYNAMIC(CSelectedTolmirObject, CSelectedObject)

CSelectedTolmirObject::~CSelectedTolmirObject()
{
    ReleaseHandlers();
}

// The pointer arrives untyped and is cast unchecked, so a document page must be given exactly a
// CTolmirDoc pointer or null.
void CSelectedTolmirObject::SetObject(void* object)
{
    CSelectedObject::SetObject(object);
    m_pDoc = IsDocumentPage() ? static_cast<CTolmirDoc*>(object) : nullptr;
}

std::atomic<std::int64_t>* CSelectedTolmirObject::GetDocumentChangeStamp()
{
    return m_pDoc ? &m_pDoc->ChangeStampRef() : nullptr;
}

std::optional<std::int32_t> CSelectedTolmirObject::RowIndex(std::uint64_t data)
{
    // The row word is 32 bits wide: the index is its upper half, sign-extended.
    const std::int32_t index = static_cast<std::int32_t>(static_cast<std::uint32_t>(data)) >> 16;
    // Data 0x00030042 gives index 3. With bit 31 set, as in 0x80000000, the shift gives -32768 and
    // the caller gets no index.
    if (index < 0)
        return std::nullopt;
    return index;
}

// With a parent, the parent owns the row and the returned pointer merely refers to it; without
// one, the caller owns it and must hand it on or delete it.
CCrossSectionProperty* CSelectedTolmirObject::AddCrossSectionTypeProperty(std::uint32_t shapeCode,
                                                                          CPropertyItem* parent)
{
    RegisterInspectorStrings();
    auto row = std::make_unique<CCrossSectionProperty>(LoadResString(31019), shapeCode & 0xFu, LoadResString(30151));
    CCrossSectionProperty* raw = row.get();
    if (parent)
        parent->AddSubItem(std::move(row));
    else
        row.release();
    return raw;
}

void CSelectedTolmirObject::WriteChangedNumbers(CPropertyGrid& grid,
                                                std::span<const std::pair<std::uint64_t, double>> rows)
{
    for (const auto& [id, value] : rows) {
        CPropertyItem* row = grid.FindItemByData(id);
        // A row that does not hold a double yet counts as different and is written. The comparison
        // is exact, with no tolerance.
        const double* shown = row ? std::get_if<double>(&row->GetValue()) : nullptr;
        if (row && (!shown || *shown != value))
            row->SetValue(value);
    }
}

// "Create a new pass\nNew" gives "New"; a string without a line break gives an empty label.
CString CSelectedTolmirObject::CommandLabel(std::uint32_t commandId)
{
    const CString text = LoadResString(commandId);
    const int at = text.Find(CString(u"\n"));
    return at < 0 ? CString() : text.Mid(at + 1);
}

CCPOwner* CSelectedTolmirObject::GetOwner() const
{
    return m_pDoc;
}

void CSelectedTolmirObject::KeepHandler(std::uint32_t handlerId)
{
    m_tokens.emplace_back(handlerId);
}

// Clearing the list makes a repeated call harmless, so a page may release early and subscribe
// again before its destructor calls this once more.
void CSelectedTolmirObject::ReleaseHandlers()
{
    for (CEventHandlerToken& token : m_tokens)
        CEventManager::RemoveHandler(token);
    m_tokens.clear();
}

void CSelectedTolmirObject::RunForThisPage(std::function<void()> task)
{
    if (!m_pCadUI || !task)
        return;
    std::weak_ptr<CCadUI*> token = m_pCadUI->CurrentPageToken();
    // The task may capture the page itself, because it runs only if the token still locks.
    RunOnMainThread([token, task = std::move(task)] {
        if (token.lock())
            task();
    });
}

void CSelectedTolmirObject::CloseLater()
{
    if (!m_pCadUI)
        return;
    std::weak_ptr<CCadUI*> token = m_pCadUI->CurrentPageToken();
    // Captures the token and not the page, since the page may be gone by the time this runs.
    RunOnMainThread([token] {
        if (std::shared_ptr<CCadUI*> alive = token.lock())
            (*alive)->SetSelectedObject(nullptr);
    });
}

// The members are initialised in declaration order, so the lock is taken before the plan is read
// from it.
CEditCourse::CEditCourse(CTolmirDoc* doc) : m_doc(doc), m_lock(doc), m_plan(m_lock.GetPlan()) {}

void CEditCourse::TakeSnapshot()
{
    if (m_plan && !m_snapshot) {
        m_plan->TakeSnapshot();
        m_snapshot = true;
    }
}

void CEditCourse::Record(const CString& description)
{
    // Without an earlier TakeSnapshot nothing is recorded, as there would be no earlier state to
    // keep.
    if (m_doc && m_plan && m_snapshot)
        m_doc->RecordCPChange(description, m_plan->GetSnapshot());
}

double DegToRad(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double RadToDeg(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}
