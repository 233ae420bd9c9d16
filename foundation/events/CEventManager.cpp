#include "foundation/events/CEventManager.h"

#include "foundation/events/ExitSafeStatic.h"
#include "foundation/events/IdleProcessing.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>

namespace {

struct SHandlerEntry {
    std::uint32_t nId;
    const CRuntimeClass* pClass;
    CEventManager::Handler callable;
    // Set by RemoveHandler. Delivery passes share the entry through their snapshot, so they
    // see removals made after the snapshot was taken. UI thread only, like the list.
    bool bRemoved = false;
};
using HandlerPtr = std::shared_ptr<SHandlerEntry>;

struct SQueuedEvent {
    const CRuntimeClass* pClass; // the class the event was posted as
    std::unique_ptr<CCADEvent> event;
};

struct SHub {
    std::vector<HandlerPtr> handlers; // registration order; UI thread only
    std::uint32_t nNextId = 0;
    std::mutex queueLock; // guards queue and bShutDown; leaf lock, never held while a handler runs
    std::vector<SQueuedEvent> queue;
    bool bShutDown = false; // posts are refused from here on
    // Taken out of the queue by the passes in progress and not yet delivered, in posting
    // order. A pass nested in a handler (a modal loop) goes on from here, so it delivers the
    // rest of its outer pass first. UI thread only.
    std::deque<SQueuedEvent> pending;
};

SHub& Hub()
{
    return CExitSafeStatic<SHub>::Get();
}

void DeliverTo(const std::vector<HandlerPtr>& snapshot, const CRuntimeClass* pClass, CCADEvent* event)
{
    for (const HandlerPtr& entry : snapshot) {
        if (entry->bRemoved || !pClass->IsDerivedFrom(entry->pClass))
            continue;
        if (!entry->callable) // an entry without a function is skipped
            continue;
        entry->callable(event);
    }
}

} // namespace

std::uint32_t CEventManager::Register(const CRuntimeClass* cls, Handler handler)
{
    SHub& hub = Hub();
    const std::uint32_t nId = hub.nNextId++;
    hub.handlers.push_back(std::make_shared<SHandlerEntry>(SHandlerEntry{nId, cls, std::move(handler)}));
    return nId;
}

void CEventManager::RemoveHandler(CEventHandlerToken& token)
{
    if (token.IsEmpty())
        return;
    const std::uint32_t nId = token.Release();
    std::vector<HandlerPtr>& handlers = Hub().handlers;
    const auto it = std::find_if(handlers.begin(), handlers.end(),
                                 [nId](const HandlerPtr& entry) { return entry->nId == nId; });
    if (it == handlers.end())
        return;
    (*it)->bRemoved = true;
    handlers.erase(it); // the callable goes with the last snapshot that still holds it
}

void CEventManager::Deliver(const CRuntimeClass* cls, CCADEvent* event)
{
    // A copy, so that handlers may add and remove handlers while the event is delivered.
    const std::vector<HandlerPtr> snapshot = Hub().handlers;
    DeliverTo(snapshot, cls, event);
}

void CEventManager::Enqueue(const CRuntimeClass* cls, std::unique_ptr<CCADEvent> event)
{
    if (!event)
        return;
    SHub& hub = Hub();
    {
        std::lock_guard<std::mutex> lock(hub.queueLock);
        if (hub.bShutDown)
            return; // refused: the event is deleted on the way out, after the unlock
        hub.queue.push_back(SQueuedEvent{cls, std::move(event)});
    }
    WakeUIThread();
}

void CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::ESetting nSetting)
{
    PostEvent(std::make_unique<CGlobalSettingChangedEvent>(nSetting));
}

void CEventManager::PostDocChanged(CTolmirDoc* pDoc, CDocChangedEvent::EKind nKind)
{
    PostEvent(std::make_unique<CDocChangedEvent>(pDoc, nKind));
}

void CEventManager::ProcessEvents()
{
    SHub& hub = Hub();
    std::vector<HandlerPtr> snapshot;
    std::vector<SQueuedEvent> taken;
    {
        std::lock_guard<std::mutex> lock(hub.queueLock);
        taken.swap(hub.queue);
        // Idle runs this many times a second: a pass with nothing to deliver allocates nothing.
        if (taken.empty() && hub.pending.empty())
            return;
        snapshot = hub.handlers;
    }
    hub.pending.insert(hub.pending.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    taken.clear();

    try {
        while (!hub.pending.empty()) {
            SQueuedEvent queued = std::move(hub.pending.front());
            hub.pending.pop_front();
            DeliverTo(snapshot, queued.pClass, queued.event.get());
        }
    } catch (...) {
        hub.pending.clear(); // the rest of the pass, and of any pass around it, is dropped
        throw;
    }
}

void CEventManager::Shutdown()
{
    SHub& hub = Hub();
    std::vector<SQueuedEvent> dropped;
    {
        std::lock_guard<std::mutex> lock(hub.queueLock);
        hub.bShutDown = true;
        dropped.swap(hub.queue);
    }
    hub.pending.clear();
    // `dropped` deletes the events here, outside the lock.
}

CEventHandlerToken::CEventHandlerToken(CEventHandlerToken&& other) noexcept
    : m_bBound(other.m_bBound), m_nId(other.m_nId)
{
    other.Release();
}

CEventHandlerToken& CEventHandlerToken::operator=(CEventHandlerToken&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_bBound = other.m_bBound;
        m_nId = other.m_nId;
        other.Release();
    }
    return *this;
}

CEventHandlerToken::~CEventHandlerToken()
{
    Reset();
}

std::uint32_t CEventHandlerToken::Release()
{
    const std::uint32_t nId = m_nId;
    m_bBound = false;
    m_nId = 0;
    return nId;
}
