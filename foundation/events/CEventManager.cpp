#include "foundation/events/CEventManager.h"

#include "foundation/events/ExitSafeStatic.h"
#include "foundation/events/IdleProcessing.h"

#include <algorithm>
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
    std::mutex queueLock; // guards queue; leaf lock, never held while a handler runs
    std::vector<SQueuedEvent> queue;
};

SHub* Hub()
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
    SHub* hub = Hub();
    if (!hub)
        return 0;
    const std::uint32_t nId = hub->nNextId++;
    hub->handlers.push_back(std::make_shared<SHandlerEntry>(SHandlerEntry{nId, cls, std::move(handler)}));
    return nId;
}

void CEventManager::RemoveHandler(CEventHandlerToken& token)
{
    if (token.IsEmpty())
        return;
    const std::uint32_t nId = token.Release();
    SHub* hub = Hub();
    if (!hub)
        return;
    std::vector<HandlerPtr>& handlers = hub->handlers;
    const auto it = std::find_if(handlers.begin(), handlers.end(),
                                 [nId](const HandlerPtr& entry) { return entry->nId == nId; });
    if (it == handlers.end())
        return;
    (*it)->bRemoved = true;
    handlers.erase(it); // the callable goes with the last snapshot that still holds it
}

void CEventManager::Deliver(const CRuntimeClass* cls, CCADEvent* event)
{
    SHub* hub = Hub();
    if (!hub)
        return;
    // A copy, so that handlers may add and remove handlers while the event is delivered.
    const std::vector<HandlerPtr> snapshot = hub->handlers;
    DeliverTo(snapshot, cls, event);
}

void CEventManager::Enqueue(const CRuntimeClass* cls, std::unique_ptr<CCADEvent> event)
{
    SHub* hub = Hub();
    if (!event || !hub)
        return;
    {
        std::lock_guard<std::mutex> lock(hub->queueLock);
        hub->queue.push_back(SQueuedEvent{cls, std::move(event)});
    }
    WakeUIThread();
}

void CEventManager::PostGlobalSettingChanged(std::int32_t nSetting)
{
    PostEvent(std::make_unique<CGlobalSettingChangedEvent>(nSetting));
}

void CEventManager::PostDocChanged(CTolmirDoc* pDoc, std::int32_t nKind)
{
    PostEvent(std::make_unique<CDocChangedEvent>(pDoc, nKind));
}

void CEventManager::ProcessEvents()
{
    SHub* hub = Hub();
    if (!hub)
        return;
    std::vector<HandlerPtr> snapshot;
    std::vector<SQueuedEvent> events;
    {
        std::lock_guard<std::mutex> lock(hub->queueLock);
        snapshot = hub->handlers;
        events.swap(hub->queue);
    }
    // On a handler's exception the rest of the pass is dropped; `events` still deletes them.
    for (SQueuedEvent& queued : events) {
        DeliverTo(snapshot, queued.pClass, queued.event.get());
        queued.event.reset();
    }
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
