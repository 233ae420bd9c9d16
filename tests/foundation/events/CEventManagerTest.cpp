#include "foundation/events/CEventManager.h"

#include "foundation/events/EventHubFixture.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts its destructions, to see when the hub deletes what it owns.
class CCountedEvent : public CCADEvent {
    DECLARE_DYNAMIC(CCountedEvent)
public:
    explicit CCountedEvent(int nTag) : m_nTag(nTag) {}
    ~CCountedEvent() override { ++s_nDestroyed; }
    int m_nTag;
    static inline int s_nDestroyed = 0;
};
IMPLEMENT_DYNAMIC(CCountedEvent, CCADEvent)

CTolmirDoc* const kDoc = reinterpret_cast<CTolmirDoc*>(0x1000);

using Log = std::vector<std::string>;

// Registers a handler that appends "<name>:<tag>" to the log.
template <class E, class TagOf>
CEventHandlerToken Record(Log& log, std::string name, TagOf tagOf)
{
    return CEventHandlerToken(CEventManager::AddHandler<E>(
        [&log, name = std::move(name), tagOf](E* event) { log.push_back(name + ":" + std::to_string(tagOf(event))); }));
}

int GeoTag(CGeoChangedEvent* event)
{
    return event->m_nKind;
}

using EventManager = EventHubTest;

TEST_F(EventManager, RuntimeClassesNameTheirBase)
{
    struct Row {
        const CRuntimeClass* cls;
        const CRuntimeClass* base;
        const char* name;
    };
    const Row rows[] = {
        {RUNTIME_CLASS(CCADEvent), RUNTIME_CLASS(CObject), "CCADEvent"},
        {RUNTIME_CLASS(CTolmirDocChangedEvent), RUNTIME_CLASS(CCADEvent), "CTolmirDocChangedEvent"},
        {RUNTIME_CLASS(CDocClosedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CDocClosedEvent"},
        {RUNTIME_CLASS(CDocDetailChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CDocDetailChangedEvent"},
        {RUNTIME_CLASS(CFPChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CFPChangedEvent"},
        {RUNTIME_CLASS(CRMChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CRMChangedEvent"},
        {RUNTIME_CLASS(CTDChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CTDChangedEvent"},
        {RUNTIME_CLASS(CCPChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CCPChangedEvent"},
        {RUNTIME_CLASS(CRPSelectionEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CRPSelectionEvent"},
        {RUNTIME_CLASS(CProjectSettingsChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CProjectSettingsChangedEvent"},
        {RUNTIME_CLASS(CTemplateChangedEvent), RUNTIME_CLASS(CTolmirDocChangedEvent), "CTemplateChangedEvent"},
        {RUNTIME_CLASS(CDocChangedEvent), RUNTIME_CLASS(CCADEvent), "CDocChangedEvent"},
        {RUNTIME_CLASS(CGeoChangedEvent), RUNTIME_CLASS(CCADEvent), "CGeoChangedEvent"},
        {RUNTIME_CLASS(CSelectionEvent), RUNTIME_CLASS(CCADEvent), "CSelectionEvent"},
        {RUNTIME_CLASS(CViewModeChangedEvent), RUNTIME_CLASS(CCADEvent), "CViewModeChangedEvent"},
        {RUNTIME_CLASS(CGlobalSettingChangedEvent), RUNTIME_CLASS(CCADEvent), "CGlobalSettingChangedEvent"},
        {RUNTIME_CLASS(CMDCurveChangedEvent), RUNTIME_CLASS(CCADEvent), "CMDCurveChangedEvent"},
        {RUNTIME_CLASS(CViewSetupsChangedEvent), RUNTIME_CLASS(CCADEvent), "CViewSetupsChangedEvent"},
        {RUNTIME_CLASS(CExportSettingsChangedEvent), RUNTIME_CLASS(CCADEvent), "CExportSettingsChangedEvent"},
        {RUNTIME_CLASS(C2DExportSettingsChangedEvent), RUNTIME_CLASS(CCADEvent), "C2DExportSettingsChangedEvent"},
        {RUNTIME_CLASS(CMDSettingsChangedEvent), RUNTIME_CLASS(CCADEvent), "CMDSettingsChangedEvent"},
        {RUNTIME_CLASS(CColorSetupsChangedEvent), RUNTIME_CLASS(CCADEvent), "CColorSetupsChangedEvent"},
        {RUNTIME_CLASS(COutputEvent), RUNTIME_CLASS(CCADEvent), "COutputEvent"},
        {RUNTIME_CLASS(C3DWidgetChangedEvent), RUNTIME_CLASS(CCADEvent), "C3DWidgetChangedEvent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.cls->m_lpszClassName, row.name);
        EXPECT_EQ(row.cls->m_pBaseClass, row.base);
        EXPECT_FALSE(row.cls->IsSerializable());
    }
    const CDocClosedEvent closed(kDoc);
    EXPECT_EQ(closed.GetRuntimeClass(), RUNTIME_CLASS(CDocClosedEvent));
}

// Matching follows the class an event is sent or posted as: handlers of that class and of its
// bases receive it, siblings never, and a derived object posted as its base does not reach
// handlers of the derived class.
TEST_F(EventManager, HandlersReceiveTheirClassAndDerivedOnes)
{
    Log log;
    auto tag = [](CCADEvent*) { return 0; };
    std::vector<CEventHandlerToken> tokens;
    tokens.push_back(Record<CCADEvent>(log, "any", tag));
    tokens.push_back(Record<CTolmirDocChangedEvent>(log, "doc", tag));
    tokens.push_back(Record<CFPChangedEvent>(log, "fp", tag));
    tokens.push_back(Record<CDocClosedEvent>(log, "closed", tag));
    tokens.push_back(Record<CDocChangedEvent>(log, "docchanged", tag));

    struct Row {
        const char* what;
        std::function<void()> produce;
        Log expected;
    };
    const Row rows[] = {
        {"finished product", [] { CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(kDoc, 3, -1)); },
         {"any:0", "doc:0", "fp:0"}},
        {"closed", [] { CEventManager::PostEvent(std::make_unique<CDocClosedEvent>(kDoc)); },
         {"any:0", "doc:0", "closed:0"}},
        {"doc changed", [] { CEventManager::PostDocChanged(kDoc, 2); }, {"any:0", "docchanged:0"}},
        {"global setting", [] { CEventManager::PostGlobalSettingChanged(3); }, {"any:0"}},
        {"posted as base",
         [] { CEventManager::PostEvent<CTolmirDocChangedEvent>(std::make_unique<CFPChangedEvent>(kDoc, 0, 1)); },
         {"any:0", "doc:0"}},
        {"sent", [] { CFPChangedEvent event(kDoc, 2, 4); CEventManager::SendEvent(event); }, {"any:0", "doc:0", "fp:0"}},
        {"sent as base",
         [] { CFPChangedEvent event(kDoc, 2, 4); CEventManager::SendEvent<CTolmirDocChangedEvent>(event); },
         {"any:0", "doc:0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        row.produce();
        CEventManager::ProcessEvents();
        EXPECT_EQ(log, row.expected);
    }
}

TEST_F(EventManager, PostedEventsArriveInPostingOrderInOnePass)
{
    Log log;
    CEventHandlerToken first = Record<CGeoChangedEvent>(log, "h1", GeoTag);
    CEventHandlerToken second = Record<CCADEvent>(log, "h2", [](CCADEvent* e) {
        return static_cast<CGeoChangedEvent*>(e)->m_nKind;
    });
    CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(7, 1));
    CEventManager::PostEvent(std::make_unique<CGeoChangedEvent>(7, 2));
    EXPECT_TRUE(log.empty()); // nothing before idle time
    CEventManager::ProcessEvents();
    EXPECT_EQ(log, (Log{"h1:1", "h2:1", "h1:2", "h2:2"}));
}

TEST_F(EventManager, PostingOrderOfEachThreadIsKept)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>(
        [&seen](CGeoChangedEvent* e) { seen[static_cast<std::size_t>(e->m_nEntityId)].push_back(e->m_nKind); }));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                CEventManager::PostEvent(new CGeoChangedEvent(t, i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    CEventManager::ProcessEvents();
    std::vector<int> expected(kPerThread);
    for (int i = 0; i < kPerThread; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    for (const std::vector<int>& fromThread : seen)
        EXPECT_EQ(fromThread, expected);
}

TEST_F(EventManager, PostedEventsAreDeletedAfterTheirPassSentOnesNever)
{
    CCountedEvent::s_nDestroyed = 0;
    int nCalls = 0;
    CEventHandlerToken token(CEventManager::AddHandler<CCountedEvent>([&nCalls](CCountedEvent*) { ++nCalls; }));
    CEventManager::PostEvent(new CCountedEvent(1));
    CEventManager::PostEvent(std::make_unique<CCountedEvent>(2));
    // No handler matches these: they are deleted all the same, payload included.
    CEventManager::PostEvent(std::make_unique<CMDCurveChangedEvent>(nullptr, std::vector<std::int32_t>{-1}, 0));
    CEventManager::PostEvent(std::make_unique<CColorSetupsChangedEvent>(5, CString(u"Old name of the setup"), 3));
    CEventManager::PostEvent(static_cast<CCountedEvent*>(nullptr));
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 0);
    CEventManager::ProcessEvents();
    EXPECT_EQ(nCalls, 2);
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 2);

    {
        CCountedEvent local(3);
        CEventManager::SendEvent(local);
        CEventManager::SendEvent(local);
        EXPECT_EQ(nCalls, 4);
        EXPECT_EQ(CCountedEvent::s_nDestroyed, 2);
    }
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 3);
}

TEST_F(EventManager, RemovingHandlers)
{
    Log log;
    CEventHandlerToken a = Record<CGeoChangedEvent>(log, "a", GeoTag);
    CEventHandlerToken b = Record<CGeoChangedEvent>(log, "b", GeoTag);
    CEventHandlerToken c = Record<CGeoChangedEvent>(log, "c", GeoTag);

    CEventHandlerToken empty;
    CEventManager::RemoveHandler(empty);
    CEventHandlerToken unknown(0xFFFFFFF0u);
    CEventManager::RemoveHandler(unknown);
    EXPECT_TRUE(unknown.IsEmpty());
    CGeoChangedEvent event(1, 0);
    CEventManager::SendEvent(event);
    EXPECT_EQ(log, (Log{"a:0", "b:0", "c:0"}));

    log.clear();
    CEventManager::RemoveHandler(b);
    EXPECT_TRUE(b.IsEmpty());
    CEventManager::SendEvent(event);
    EXPECT_EQ(log, (Log{"a:0", "c:0"}));

    // Moving hands the registration on; destroying or overwriting the holder removes it.
    log.clear();
    CEventHandlerToken moved(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    c = CEventHandlerToken();
    CEventManager::SendEvent(event);
    EXPECT_EQ(log, (Log{"a:0"}));
    {
        CEventHandlerToken gone(std::move(moved));
    }
    log.clear();
    CEventManager::SendEvent(event);
    EXPECT_TRUE(log.empty());
}

// A window subscribed through CEventReceiver, as the frame and the views are.
class CTestWindow : public CEventReceiver<CTestWindow> {
public:
    CTestWindow(Log& log, std::string name) : m_log(log), m_name(std::move(name))
    {
        AddManagedHandler(&CTestWindow::OnGeo);
        AddManagedHandler(&CTestWindow::OnDoc);
    }
    void OnGeo(CGeoChangedEvent* e) { m_log.push_back(m_name + ":" + std::to_string(e->m_nKind)); }
    void OnDoc(CTolmirDocChangedEvent*) { m_log.push_back(m_name + ":doc"); }

private:
    Log& m_log;
    std::string m_name;
};

TEST_F(EventManager, DestroyedReceiverGetsNothingMore)
{
    Log log;
    auto window = std::make_unique<CTestWindow>(log, "w");
    CEventManager::PostEvent(new CGeoChangedEvent(1, 4));
    CEventManager::PostEvent(new CRMChangedEvent(kDoc));
    CEventManager::ProcessEvents();
    EXPECT_EQ(log, (Log{"w:4", "w:doc"}));
    window.reset();
    CEventManager::PostEvent(new CGeoChangedEvent(1, 4));
    CEventManager::PostEvent(new CRMChangedEvent(kDoc));
    CEventManager::ProcessEvents();
    EXPECT_EQ(log.size(), 2u);
}

// An earlier handler destroys a window and removes handlers (itself among them) during a pass:
// the removed handlers are not called for that event nor for the later events of the pass.
TEST_F(EventManager, HandlerRemovedDuringAPassIsNotCalledAgain)
{
    for (const bool bSend : {false, true}) {
        SCOPED_TRACE(bSend ? "sent" : "posted");
        Log log;
        std::unique_ptr<CTestWindow> window;
        CEventHandlerToken later;
        CEventHandlerToken closer(CEventManager::AddHandler<CGeoChangedEvent>([&](CGeoChangedEvent* e) {
            log.push_back("closer:" + std::to_string(e->m_nKind));
            window.reset();
            later.Reset();
            closer.Reset();
        }));
        window = std::make_unique<CTestWindow>(log, "w");
        later = Record<CGeoChangedEvent>(log, "later", GeoTag);
        CEventHandlerToken kept = Record<CGeoChangedEvent>(log, "kept", GeoTag);
        if (bSend) {
            CEventManager::SendEvent(CGeoChangedEvent(0, 1));
            CEventManager::SendEvent(CGeoChangedEvent(0, 2));
        } else {
            CEventManager::PostEvent(new CGeoChangedEvent(0, 1));
            CEventManager::PostEvent(new CGeoChangedEvent(0, 2));
            CEventManager::ProcessEvents();
        }
        EXPECT_EQ(log, (Log{"closer:1", "kept:1", "kept:2"}));
    }
}

TEST_F(EventManager, EventsPostedAndHandlersAddedDuringAPassWaitForTheNext)
{
    Log log;
    std::vector<CEventHandlerToken> added;
    CEventHandlerToken poster(CEventManager::AddHandler<CGeoChangedEvent>([&](CGeoChangedEvent* e) {
        log.push_back("poster:" + std::to_string(e->m_nKind));
        if (e->m_nKind == 1) {
            CEventManager::PostEvent(new CGeoChangedEvent(0, 2));
            added.push_back(Record<CGeoChangedEvent>(log, "added", GeoTag));
        }
    }));
    CEventManager::PostEvent(new CGeoChangedEvent(0, 1));
    CEventManager::PostEvent(new CGeoChangedEvent(0, 3));
    CEventManager::ProcessEvents();
    EXPECT_EQ(log, (Log{"poster:1", "poster:3"}));
    log.clear();
    CEventManager::ProcessEvents();
    EXPECT_EQ(log, (Log{"poster:2", "added:2"}));
}

TEST_F(EventManager, EmptyHandlersAreSkippedOtherExceptionsEndThePass)
{
    CCountedEvent::s_nDestroyed = 0;
    Log log;
    CEventHandlerToken nullFunction(CEventManager::AddHandler<CCountedEvent>(static_cast<void (*)(CCountedEvent*)>(nullptr)));
    CEventHandlerToken emptyFunction(CEventManager::AddHandler<CCountedEvent>(std::function<void(CCountedEvent*)>()));
    CEventHandlerToken nullMember(
        CEventManager::AddHandler<CGeoChangedEvent, CTestWindow>(&CTestWindow::OnGeo, nullptr));
    CEventHandlerToken thrower(CEventManager::AddHandler<CCountedEvent>([&log](CCountedEvent* e) {
        log.push_back("thrower:" + std::to_string(e->m_nTag));
        if (e->m_nTag == 2)
            throw std::runtime_error("handler failed");
    }));
    for (int tag = 1; tag <= 3; ++tag)
        CEventManager::PostEvent(new CCountedEvent(tag));
    EXPECT_THROW(CEventManager::ProcessEvents(), std::runtime_error);
    EXPECT_EQ(log, (Log{"thrower:1", "thrower:2"}));
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 3); // the undelivered one is dropped, not leaked

    CEventManager::ProcessEvents();
    EXPECT_EQ(log.size(), 2u);

    CCountedEvent sent(2);
    EXPECT_THROW(CEventManager::SendEvent(sent), std::runtime_error);
}

TEST_F(EventManager, EventsCarryTheirPayload)
{
    const SViewDescriptor alternate{4, 0x05, nullptr};
    const SViewDescriptor desc{3, 0x21, &alternate};
    SViewDescriptor received;
    CEventHandlerToken token(CEventManager::AddHandler<CViewModeChangedEvent>(
        [&received](CViewModeChangedEvent* e) { received = e->m_desc; }));
    auto event = std::make_unique<CViewModeChangedEvent>(nullptr, desc);
    CEventManager::PostEvent(std::move(event));
    CEventManager::ProcessEvents();
    EXPECT_EQ(received, desc); // copied by value
    EXPECT_EQ(received.pAlternate->nKind, 4);
}

} // namespace
