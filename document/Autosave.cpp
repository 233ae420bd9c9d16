#include "document/Autosave.h"

#include "document/DocStrings.h"
#include "document/TolmirDoc.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/events/CCADEvent.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace {

CString ErrorText(const std::error_code& ec)
{
    return CString::FromUtf8(ec.message());
}

} // namespace

CAutosave::CAutosave(std::filesystem::path folder) : m_store(std::move(folder))
{
    m_subscriptions.emplace_back(CEventManager::AddHandler<CDocClosedEvent>([this](CDocClosedEvent* e) {
        RemoveCopy(e->m_pDoc);
    }));
    // Posted: the document may be gone by the time it arrives.
    m_subscriptions.emplace_back(CEventManager::AddHandler<CDocDetailChangedEvent>([this](CDocDetailChangedEvent* e) {
        if (e->m_nDetail != CDocDetailChangedEvent::DETAIL_SAVED || !CTolmirDoc::IsAlive(e->m_pDoc) ||
            e->m_pDoc->IsModified())
            return;
        const auto found = m_docs.find(e->m_pDoc);
        if (found != m_docs.end())
            Saved(*e->m_pDoc, found->second);
    }));
}

CAutosave::~CAutosave()
{
    for (CEventHandlerToken& token : m_subscriptions)
        token.Reset();
}

std::error_code CAutosave::Start()
{
    const std::error_code begun = m_store.Begin();
    if (begun)
        WriteOutput(OUTPUT_APPLICATION, FillArgs(docstr::kRecoveryOff, {CString(m_store.Folder().string()),
                                                                        ErrorText(begun)}));
    m_left = m_store.FindLeftCopies();
    return begun;
}

CAutosave::SDocCopy& CAutosave::Entry(const CTolmirDoc* doc)
{
    auto found = m_docs.find(doc);
    if (found == m_docs.end()) {
        found = m_docs.emplace(doc, SDocCopy {}).first;
        found->second.slot = m_nextSlot++;
    }
    return found->second;
}

void CAutosave::RemoveCopy(const CTolmirDoc* doc)
{
    const auto found = m_docs.find(doc);
    if (found == m_docs.end())
        return;
    m_store.Remove(found->second.slot); // the copy, if any, and the project's line
    m_docs.erase(found);
}

void CAutosave::Saved(const CTolmirDoc& doc, SDocCopy& copy)
{
    if (copy.hasCopy)
        m_store.DropCopy(copy.slot, doc.GetPathName(), doc.GetTitle());
    else
        m_store.RecordOpen(copy.slot, doc.GetPathName(), doc.GetTitle());
    copy.hasCopy = false;
    copy.written = 0;
    copy.dueAt = 0;
}

CAutosave::EWrite CAutosave::WriteCopy(CTolmirDoc& doc, SDocCopy& copy)
{
    {
        // A rebuild pass holds the lock: the next poll tries again, the window does not wait.
        const CCPOwnerLock lock(&doc, std::try_to_lock);
        if (!lock.OwnsLock())
            return EWrite::waiting;
        const CKaliberplan* plan = lock.GetPlan();
        if (!plan)
            return EWrite::waiting; // a project being replaced: nothing to copy yet
        // An edit the rebuild has not followed yet: a copy now would hold the edit without the
        // products and curves that belong to it.
        if (doc.UpdateThreadRunning() && plan->GetDirty() != 0)
            return EWrite::waiting;
    }
    // Released before the save takes it again, so that the save never runs with a lock held
    // from outside: edits come from this thread only, so the plan stays settled until then.
    const std::uint64_t count = doc.GetModificationCount();
    const auto told = [&doc, &copy](const CString& reason) {
        if (!copy.failureTold) {
            copy.failureTold = true;
            WriteOutput(OUTPUT_APPLICATION, FillArgs(docstr::kRecoveryWriteFailed, {doc.GetTitle(), reason}));
        }
        return EWrite::failed;
    };
    // The line first: a copy is never in place without its project's title and path.
    const auto savedAt = static_cast<std::int64_t>(std::time(nullptr));
    if (const std::error_code recorded = m_store.Record(copy.slot, doc.GetPathName(), doc.GetTitle(), savedAt))
        return told(ErrorText(recorded));
    if (!m_store.GoOn(CRecoveryStore::EStep::described))
        return EWrite::failed;
    CString error;
    if (!doc.SaveProjectTo(m_store.CopyPath(copy.slot), CTolmirDoc::ESaveTarget::recoveryCopy, &error)) {
        // The copy in place (if any) is the one the line described before.
        if (copy.hasCopy)
            m_store.Record(copy.slot, doc.GetPathName(), doc.GetTitle(), copy.savedAt);
        else
            m_store.RecordOpen(copy.slot, doc.GetPathName(), doc.GetTitle());
        return told(error.IsEmpty() ? ErrorText(std::make_error_code(std::errc::io_error)) : error);
    }
    if (!m_store.GoOn(CRecoveryStore::EStep::copyInPlace))
        return EWrite::failed;
    copy.savedAt = savedAt;
    copy.hasCopy = true;
    copy.written = count;
    copy.failureTold = false;
    LogMessage(LOG_VERBOSE, ("Recovery copy written: " + m_store.CopyPath(copy.slot).string()).c_str());
    return EWrite::written;
}

int CAutosave::Poll(const std::vector<CTolmirDoc*>& docs, std::int64_t nowMs)
{
    // Projects that went without a close event (destroyed by their owner) lose their copies.
    std::vector<const CTolmirDoc*> gone;
    for (const auto& [doc, copy] : m_docs)
        if (std::find(docs.begin(), docs.end(), doc) == docs.end())
            gone.push_back(doc);
    for (const CTolmirDoc* doc : gone)
        RemoveCopy(doc);
    if (!Running())
        return 0;
    int written = 0;
    for (CTolmirDoc* doc : docs) {
        SDocCopy& copy = Entry(doc);
        if (!doc->IsModified()) {
            // Saved (or never changed): a copy would only offer old work again.
            Saved(*doc, copy);
            continue;
        }
        if (!copy.hasCopy)
            m_store.RecordOpen(copy.slot, doc->GetPathName(), doc->GetTitle());
        if (m_intervalMs <= 0)
            continue;
        if (copy.hasCopy && copy.written == doc->GetModificationCount())
            continue;
        if (copy.dueAt == 0)
            copy.dueAt = nowMs + m_intervalMs;
        if (nowMs < copy.dueAt)
            continue;
        switch (WriteCopy(*doc, copy)) {
        case EWrite::written:
            ++written;
            copy.dueAt = 0;
            break;
        case EWrite::waiting:
            break; // tried again at the next poll
        case EWrite::failed:
            copy.dueAt = nowMs + m_intervalMs;
            break;
        }
    }
    return written;
}

int CAutosave::WriteNow(const std::vector<CTolmirDoc*>& docs)
{
    if (!Running())
        return 0;
    int written = 0;
    for (CTolmirDoc* doc : docs) {
        SDocCopy& copy = Entry(doc);
        if (!doc->IsModified() || (copy.hasCopy && copy.written == doc->GetModificationCount()))
            continue;
        if (WriteCopy(*doc, copy) == EWrite::written) {
            ++written;
            copy.dueAt = 0;
        }
    }
    return written;
}

void CAutosave::End(const std::vector<CTolmirDoc*>& stillOpen)
{
    std::vector<CTolmirDoc*> kept;
    for (CTolmirDoc* doc : stillOpen)
        if (doc->IsModified())
            kept.push_back(doc);
    WriteNow(kept);
    std::vector<const CTolmirDoc*> dropped;
    for (const auto& [doc, copy] : m_docs)
        if (std::find(kept.begin(), kept.end(), doc) == kept.end())
            dropped.push_back(doc);
    for (const CTolmirDoc* doc : dropped)
        RemoveCopy(doc);
    if (m_store.CopyCount() == 0)
        m_store.End();
    else
        m_store.Abandon();
    m_docs.clear();
    LeaveRest();
    for (CEventHandlerToken& token : m_subscriptions)
        token.Reset();
}

void CAutosave::Abandon()
{
    m_store.Abandon();
    m_docs.clear();
    LeaveRest();
    for (CEventHandlerToken& token : m_subscriptions)
        token.Reset();
}

std::filesystem::path CAutosave::CopyOf(const CTolmirDoc& doc) const
{
    const auto found = m_docs.find(&doc);
    if (found == m_docs.end() || !found->second.hasCopy)
        return {};
    return m_store.CopyPath(found->second.slot);
}

CString CAutosave::ShownName(const SRecoveryCopy& copy)
{
    return copy.title.IsEmpty() ? CString(copy.file.filename().string()) : copy.title;
}

bool CAutosave::Restore(const SRecoveryCopy& copy, CTolmirDoc& doc, CString& message)
{
    const auto left = std::find_if(m_left.begin(), m_left.end(),
                                   [&copy](const SRecoveryCopy& c) { return c.file == copy.file; });
    if (left == m_left.end() || !left->hasCopy)
        return false;
    const SRecoveryCopy found = *left;
    if (!doc.OpenRecoveryCopy(found.file, found.original, found.title)) {
        message = FillArgs(docstr::kRecoveryUnreadable,
                           {ShownName(found), CString(found.file.string()), doc.GetLastError()});
        return false;
    }
    m_left.erase(left);
    if (!Running())
        return true; // the copy stays where it is, offered again at the next start
    SDocCopy& entry = Entry(&doc);
    if (const std::error_code ec = m_store.Adopt(found, entry.slot)) {
        WriteOutput(OUTPUT_APPLICATION, FillArgs(docstr::kRecoveryWriteFailed, {doc.GetTitle(), ErrorText(ec)}));
        return true;
    }
    entry.hasCopy = true;
    entry.written = doc.GetModificationCount();
    entry.dueAt = 0;
    entry.savedAt = found.savedAt;
    return true;
}

void CAutosave::Discard(const SRecoveryCopy& copy)
{
    const auto left = std::find_if(m_left.begin(), m_left.end(),
                                   [&copy](const SRecoveryCopy& c) { return c.file == copy.file; });
    if (left == m_left.end())
        return;
    m_store.Discard(*left);
    m_left.erase(left);
}

void CAutosave::LeaveRest()
{
    m_left.clear();
    m_store.ReleaseLeftCopies();
}
