/*
 * Exercises the process-wide event hub through its public calls: handlers are registered for an
 * event class, events are either sent at once or posted and delivered by a later pass, and a log
 * of "name:tag" strings shows who was called and in what order. Registrations live in tokens that
 * are local to each test, so they end with the test body, before the fixture drains the queue.
 * Logs and counters are declared ahead of the tokens whose handlers refer to them, because locals
 * are destroyed in reverse order. The closing tests pin the numeric kind codes and the event
 * payload.
 */
#include "foundation/events/CEventManager.h"

#include "foundation/events/EventHubFixture.h"
#include "foundation/events/IdleProcessing.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Counts its destructions, to see when the hub deletes what it owns.
class CCountedEvent : public CCADEvent {
    // Together with IMPLEMENT_DYNAMIC below, this gives the class a CRuntimeClass of its own whose
    // base is CCADEvent, as the hub's other events have.
    DECLARE_DYNAMIC(CCountedEvent)
public:
    explicit CCountedEvent(int nTag) : m_nTag(nTag) {}
    ~CCountedEvent() override { ++s_nDestroyed; }
    int m_nTag;
    // Shared by all tests in the process, so a test that counts deletions sets it back to 0 first
    // and then compares absolute values.
    static inline int s_nDestroyed = 0;
};
IMPLEMENT_DYNAMIC(CCountedEvent, CCADEvent)

CTolmirDoc* const kDoc = reinterpret_cast<CTolmirDoc*>(0x1000);

using Log = std::vector<std::string>;

// Registers a handler that appends "<name>:<tag>" to the log.
template <class E, class TagOf>
CEventHandlerToken Record(Log& log, std::string name, TagOf tagOf)
{
    // The handler keeps a reference to the log, so the log must outlive the returned token. The
    // registration lasts only as long as that token: a caller that dropped the result would remove
    // the handler straight away.
    return CEventHandlerToken(CEventManager::AddHandler<E>(
        [&log, name = std::move(name), tagOf](E* event) { log.push_back(name + ":" + std::to_string(tagOf(event))); }));
}

// Geometry events told apart by their entity id.
std::unique_ptr<CGeoChangedEvent> Geo(std::int64_t nTag)
{
    // The kind is the same for all of these events; only the id varies, and the tests read it back
    // through GeoTag.
    return std::make_unique<CGeoChangedEvent>(nTag, CGeoChangedEvent::KIND_SELECTION);
}

int GeoTag(CGeoChangedEvent* event)
{
    // The id is 64 bits wide and is narrowed here. The tags used in these tests are small, the
    // largest being 4 * 500 - 1 = 1999, so nothing is cut off.
    return static_cast<int>(event->m_nEntityId);
}

using EventManager = EventHubTest;

TEST_F(EventManager, RuntimeClassesNameTheirBase)
{
    struct Row {
        const CRuntimeClass* cls;
        const CRuntimeClass* base;
        const char* name;
    };
    // The base column holds the direct base, not just some ancestor: CDocClosedEvent must name
    // CTolmirDocChangedEvent, although it also descends from CCADEvent. Inserting a class between
    // two others therefore means changing the rows below it.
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
        {RUNTIME_CLASS(CViewSetupsChangedEvent), RUNTIME_CLASS(CCADEvent), "CViewSetupsChangedEvent"},
        {RUNTIME_CLASS(CExportSettingsChangedEvent), RUNTIME_CLASS(CCADEvent), "CExportSettingsChangedEvent"},
        {RUNTIME_CLASS(C2DExportSettingsChangedEvent), RUNTIME_CLASS(CCADEvent), "C2DExportSettingsChangedEvent"},
        {RUNTIME_CLASS(CColorSetupsChangedEvent), RUNTIME_CLASS(CCADEvent), "CColorSetupsChangedEvent"},
        {RUNTIME_CLASS(COutputEvent), RUNTIME_CLASS(CCADEvent), "COutputEvent"},
        {RUNTIME_CLASS(C3DWidgetChangedEvent), RUNTIME_CLASS(CCADEvent), "C3DWidgetChangedEvent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares the characters, since the two names need not be the same pointer.
        EXPECT_STREQ(row.cls->m_lpszClassName, row.name);
        EXPECT_EQ(row.cls->m_pBaseClass, row.base);
        EXPECT_FALSE(row.cls->IsSerializable());
    }
    // The table looks only at the static class records. This checks that an object also reports
    // its own class through the virtual call, and not that of its base.
    const CDocClosedEvent closed(kDoc);
    EXPECT_EQ(closed.GetRuntimeClass(), RUNTIME_CLASS(CDocClosedEvent));
}

// Matching follows the class an event is sent or posted as: handlers of that class and of its
// bases receive it, siblings never, and a derived object posted as its base does not reach
// handlers of the derived class.
TEST_F(EventManager, HandlersReceiveTheirClassAndDerivedOnes)
{
    Log log;
    // Takes the base pointer, so the same lambda serves each event class through the implicit
    // upcast. The tag is a constant 0 because this test cares only about which handlers ran.
    auto tag = [](CCADEvent*) { return 0; };
    // Holds the tokens for the whole test; without it each handler would be gone before the first
    // event. The order of registration is also the order in which the names appear in the expected
    // logs.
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
    // The template argument of PostEvent and SendEvent decides the match. Without one it is
    // deduced from the argument, so a CFPChangedEvent reaches "any", "doc" and "fp"; with
    // CTolmirDocChangedEvent given explicitly the same object stops at "doc".
    const Row rows[] = {
        {"finished product", [] { CEventManager::PostEvent(std::make_unique<CFPChangedEvent>(kDoc, CFPChangedEvent::KIND_REPLACED, -1)); },
         {"any:0", "doc:0", "fp:0"}},
        {"closed", [] { CEventManager::PostEvent(std::make_unique<CDocClosedEvent>(kDoc)); },
         {"any:0", "doc:0", "closed:0"}},
        {"doc changed", [] { CEventManager::PostDocChanged(kDoc, CDocChangedEvent::KIND_OPENED); }, {"any:0", "docchanged:0"}},
        {"global setting", [] { CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_TESSELLATION); }, {"any:0"}},
        {"posted as base",
         [] { CEventManager::PostEvent<CTolmirDocChangedEvent>(std::make_unique<CFPChangedEvent>(kDoc, CFPChangedEvent::KIND_ADDED, 1)); },
         {"any:0", "doc:0"}},
        {"sent", [] { CFPChangedEvent event(kDoc, CFPChangedEvent::KIND_PROPERTY, 4); CEventManager::SendEvent(event); }, {"any:0", "doc:0", "fp:0"}},
        {"sent as base",
         [] { CFPChangedEvent event(kDoc, CFPChangedEvent::KIND_PROPERTY, 4); CEventManager::SendEvent<CTolmirDocChangedEvent>(event); },
         {"any:0", "doc:0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        row.produce();
        // Delivers what a row posted. It runs for the sent rows too, where a second delivery would
        // double the log and fail the comparison.
        CEventManager::ProcessEvents();
        EXPECT_EQ(log, row.expected);
    }
}

TEST_F(EventManager, PostedEventsArriveInPostingOrderInOnePass)
{
    Log log;
    CEventHandlerToken first = Record<CGeoChangedEvent>(log, "h1", GeoTag);
    CEventHandlerToken second = Record<CCADEvent>(log, "h2", [](CCADEvent* e) {
        // The downcast holds because this test posts nothing but geometry events; another event
        // class reaching this CCADEvent handler would make it invalid.
        return GeoTag(static_cast<CGeoChangedEvent*>(e));
    });
    CEventManager::PostEvent(Geo(1));
    CEventManager::PostEvent(Geo(2));
    EXPECT_TRUE(log.empty()); // nothing before idle time
    CEventManager::ProcessEvents();
    // Events form the outer loop and handlers the inner one: both handlers see event 1 before
    // either sees event 2.
    EXPECT_EQ(log, (Log{"h1:1", "h2:1", "h1:2", "h2:2"}));
}

// A handler that runs a modal loop: the nested pass delivers the rest of the outer pass first,
// then what was posted since; the outer pass then delivers nothing twice.
TEST_F(EventManager, NestedPassKeepsPostingOrder)
{
    Log log;
    CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>([&log](CGeoChangedEvent* e) {
        log.push_back(std::to_string(GeoTag(e)));
        if (GeoTag(e) == 1) {
            // Queued behind 2 and 3, which the outer pass has not delivered yet. Only tag 1 takes
            // this branch, so the nested pass does not nest again.
            CEventManager::PostEvent(Geo(4));
            RunIdleProcessing();
            log.push_back("modal loop ends");
        }
    }));
    for (int tag = 1; tag <= 3; ++tag)
        CEventManager::PostEvent(Geo(tag));
    CEventManager::ProcessEvents();
    // Event 1 is still being handled while the nested pass logs 2, 3 and 4. Only then does its
    // handler log the end of the modal loop, and the outer pass finds nothing left.
    EXPECT_EQ(log, (Log{"1", "2", "3", "4", "modal loop ends"}));
    // Another pass must find the queue empty, leaving the four events and the one marker in the
    // log.
    CEventManager::ProcessEvents();
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(EventManager, PostingOrderOfEachThreadIsKept)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    // One list per posting thread. It needs no lock, because the handler fills it during the pass
    // on this thread, after the posting threads have been joined.
    std::vector<std::vector<int>> seen(kThreads);
    CEventHandlerToken token(CEventManager::AddHandler<CGeoChangedEvent>(
        [&seen](CGeoChangedEvent* e) {
            // The tag packs thread and sequence number: 1203 / 500 gives thread 2 and 1203 % 500
            // gives its event 203.
            const int nTag = GeoTag(e);
            seen[static_cast<std::size_t>(nTag / kPerThread)].push_back(nTag % kPerThread);
        }));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                CEventManager::PostEvent(Geo(t * kPerThread + i));
        });
    }
    // With all threads joined, the 2000 events are in the queue before the pass starts, so a
    // single pass has to deliver them all.
    for (std::thread& thread : threads)
        thread.join();
    CEventManager::ProcessEvents();
    std::vector<int> expected(kPerThread);
    for (int i = 0; i < kPerThread; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    // Comparing whole lists catches lost, repeated and swapped events alike. How the threads'
    // events interleave is left open, since that depends on scheduling.
    for (const std::vector<int>& fromThread : seen)
        EXPECT_EQ(fromThread, expected);
}

TEST_F(EventManager, PostedEventsAreDeletedAfterTheirPassSentOnesNever)
{
    CCountedEvent::s_nDestroyed = 0;
    int nCalls = 0;
    CEventHandlerToken token(CEventManager::AddHandler<CCountedEvent>([&nCalls](CCountedEvent*) { ++nCalls; }));
    // The raw pointer passes ownership to the hub just as the unique_ptr on the next line does, so
    // the test must not delete it.
    CEventManager::PostEvent(new CCountedEvent(1));
    CEventManager::PostEvent(std::make_unique<CCountedEvent>(2));
    // No handler matches these: they are deleted all the same, payload included.
    CEventManager::PostEvent(std::make_unique<CGlobalSettingChangedEvent>(CGlobalSettingChangedEvent::SETTING_DISPLAY));
    CEventManager::PostEvent(std::make_unique<CColorSetupsChangedEvent>(5, CString(u"Old name of the setup"), CColorSetupsChangedEvent::KIND_RENAMED));
    // A null event is accepted and reaches no handler: the call count after the pass is 2, for the
    // two real events.
    CEventManager::PostEvent(static_cast<CCountedEvent*>(nullptr));
    // Posting alone deletes nothing; the queue owns the events until the pass.
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 0);
    CEventManager::ProcessEvents();
    EXPECT_EQ(nCalls, 2);
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 2);

    {
        // An automatic object, which the hub must not delete. It is sent twice to show that it
        // outlives the first call; the handler count goes from 2 to 4 while the destruction count
        // stays at 2.
        CCountedEvent local(3);
        CEventManager::SendEvent(local);
        CEventManager::SendEvent(local);
        EXPECT_EQ(nCalls, 4);
        EXPECT_EQ(CCountedEvent::s_nDestroyed, 2);
    }
    // The third destruction comes from the end of the block above, not from the hub.
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 3);
}

TEST_F(EventManager, RemovingHandlers)
{
    Log log;
    CEventHandlerToken a = Record<CGeoChangedEvent>(log, "a", GeoTag);
    CEventHandlerToken b = Record<CGeoChangedEvent>(log, "b", GeoTag);
    CEventHandlerToken c = Record<CGeoChangedEvent>(log, "c", GeoTag);

    // Removing through an empty token, or through one whose id belongs to no handler, must leave
    // a, b and c registered. The unknown token is emptied all the same, so it does not try again
    // when destroyed.
    CEventHandlerToken empty;
    CEventManager::RemoveHandler(empty);
    CEventHandlerToken unknown(0xFFFFFFF0u);
    CEventManager::RemoveHandler(unknown);
    EXPECT_TRUE(unknown.IsEmpty());
    // One event serves all the sends below, because sending leaves it with the caller.
    CGeoChangedEvent event(0, CGeoChangedEvent::KIND_SELECTION);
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
    // Reads the source after the move on purpose: it must be empty, or its destructor would remove
    // the handler that "moved" now holds.
    EXPECT_TRUE(a.IsEmpty());
    // Assigning an empty token drops the registration c held. With b removed earlier, only the
    // handler of "a" is left, now held by "moved".
    c = CEventHandlerToken();
    CEventManager::SendEvent(event);
    EXPECT_EQ(log, (Log{"a:0"}));
    {
        // Takes the last registration and loses it at the closing brace. "moved" still exists
        // afterwards but is empty, so no handler answers the next send.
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
        // Registered in the constructor body, when m_log and m_name are already initialised for
        // the handlers. The registrations end with the receiver, so there is no token to keep
        // here.
        AddManagedHandler(&CTestWindow::OnGeo);
        AddManagedHandler(&CTestWindow::OnDoc);
    }
    void OnGeo(CGeoChangedEvent* e) { m_log.push_back(m_name + ":" + std::to_string(GeoTag(e))); }
    void OnDoc(CTolmirDocChangedEvent*) { m_log.push_back(m_name + ":doc"); }

private:
    Log& m_log;
    std::string m_name;
};

TEST_F(EventManager, DestroyedReceiverGetsNothingMore)
{
    Log log;
    // On the heap so that the test can destroy it between two passes.
    auto window = std::make_unique<CTestWindow>(log, "w");
    CEventManager::PostEvent(Geo(4));
    // Reaches OnDoc through its base CTolmirDocChangedEvent; OnGeo is registered for an unrelated
    // class and stays silent.
    CEventManager::PostEvent(new CRMChangedEvent(kDoc));
    CEventManager::ProcessEvents();
    EXPECT_EQ(log, (Log{"w:4", "w:doc"}));
    window.reset();
    CEventManager::PostEvent(Geo(4));
    CEventManager::PostEvent(new CRMChangedEvent(kDoc));
    CEventManager::ProcessEvents();
    EXPECT_EQ(log.size(), 2u);
}

// An earlier handler destroys a window and removes handlers (itself among them) during a pass:
// the removed handlers are not called for that event nor for the later events of the pass.
TEST_F(EventManager, HandlerRemovedDuringAPassIsNotCalledAgain)
{
    // Sending and posting must obey the same removal rule, so both run through the same
    // expectation.
    for (const bool bSend : {false, true}) {
        SCOPED_TRACE(bSend ? "sent" : "posted");
        Log log;
        std::unique_ptr<CTestWindow> window;
        CEventHandlerToken later;
        // Registered before the window, "later" and "kept", so it runs first for an event and can
        // remove handlers that are still due for it. The lambda refers to its own token, which is
        // filled by the time the first event arrives.
        CEventHandlerToken closer(CEventManager::AddHandler<CGeoChangedEvent>([&](CGeoChangedEvent* e) {
            log.push_back("closer:" + std::to_string(GeoTag(e)));
            window.reset();
            later.Reset();
            // Drops the registration of the handler that is running. It stands last, so the lambda
            // touches none of its captures afterwards.
            closer.Reset();
        }));
        window = std::make_unique<CTestWindow>(log, "w");
        later = Record<CGeoChangedEvent>(log, "later", GeoTag);
        CEventHandlerToken kept = Record<CGeoChangedEvent>(log, "kept", GeoTag);
        if (bSend) {
            // The temporary owner lives until the end of the full expression, which covers the
            // whole synchronous send.
            CEventManager::SendEvent(*Geo(1));
            CEventManager::SendEvent(*Geo(2));
        } else {
            CEventManager::PostEvent(Geo(1));
            CEventManager::PostEvent(Geo(2));
            CEventManager::ProcessEvents();
        }
        // For event 1 the closer runs, the window and "later" are skipped, and "kept" still gets
        // its turn. For event 2 only "kept" remains.
        EXPECT_EQ(log, (Log{"closer:1", "kept:1", "kept:2"}));
    }
}

TEST_F(EventManager, EventsPostedAndHandlersAddedDuringAPassWaitForTheNext)
{
    Log log;
    // Keeps the token of the handler added inside the callback; a local there would remove the
    // handler again on return.
    std::vector<CEventHandlerToken> added;
    CEventHandlerToken poster(CEventManager::AddHandler<CGeoChangedEvent>([&](CGeoChangedEvent* e) {
        log.push_back("poster:" + std::to_string(GeoTag(e)));
        if (GeoTag(e) == 1) {
            CEventManager::PostEvent(Geo(2));
            added.push_back(Record<CGeoChangedEvent>(log, "added", GeoTag));
        }
    }));
    CEventManager::PostEvent(Geo(1));
    CEventManager::PostEvent(Geo(3));
    CEventManager::ProcessEvents();
    // Event 2 is posted while event 1 is being handled, behind the waiting 3, and stays queued.
    // The handler added at that moment is not called for event 3 either, although 3 is delivered
    // after it was registered. This differs from a nested pass, which also delivers what was
    // posted meanwhile.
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
    // Calling an empty std::function throws std::bad_function_call, which is not a
    // std::runtime_error. If that escaped, the pass would end before the thrower registered after
    // it logged anything.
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
    // The exception leaves the pass at event 2 and reaches the caller, so event 3 is never
    // delivered.
    EXPECT_THROW(CEventManager::ProcessEvents(), std::runtime_error);
    EXPECT_EQ(log, (Log{"thrower:1", "thrower:2"}));
    EXPECT_EQ(CCountedEvent::s_nDestroyed, 3); // the undelivered one is dropped, not leaked

    // The pass after the failure starts normally and finds nothing: neither the failed event nor
    // the one behind it is tried again.
    CEventManager::ProcessEvents();
    EXPECT_EQ(log.size(), 2u);

    // Tag 2 makes the same handler throw during a send, where the exception must reach the sender
    // directly.
    CCountedEvent sent(2);
    EXPECT_THROW(CEventManager::SendEvent(sent), std::runtime_error);
}

// Producers and subscribers in every layer agree on these numbers: a renumbered kind breaks
// them without a compile error.
TEST_F(EventManager, KindCodesKeepTheirNumbers)
{
    // The numbers are written out as literals so that a reordered enum fails here. They need not
    // run on from 0: the CCPChangedEvent rows start at 1, and those of CDocChangedEvent go from 0
    // to 2.
    const std::pair<std::int32_t, std::int32_t> codes[] = {
        {CDocDetailChangedEvent::DETAIL_SAVED, 0},
        {CFPChangedEvent::KIND_ADDED, 0}, {CFPChangedEvent::KIND_REMOVED, 1},
        {CFPChangedEvent::KIND_PROPERTY, 2}, {CFPChangedEvent::KIND_REPLACED, 3},
        {CCPChangedEvent::KIND_SLIP, 1}, {CCPChangedEvent::KIND_EDITED, 2}, {CCPChangedEvent::KIND_CREATED, 3},
        {CProjectSettingsChangedEvent::SETTING_DISPLAY, 0},
        {CDocChangedEvent::KIND_GEOMETRY, 0}, {CDocChangedEvent::KIND_OPENED, 2}, {CDocChangedEvent::KIND_CLOSING, 3},
        {CGeoChangedEvent::KIND_SELECTION, 0}, {CGeoChangedEvent::KIND_VISIBILITY, 1},
        {CGeoChangedEvent::KIND_COLOR, 2}, {CGeoChangedEvent::KIND_NAME, 3},
        {CGeoChangedEvent::KIND_HIGHLIGHT, 4}, {CGeoChangedEvent::KIND_MEMBERS, 5},
        {CGeoChangedEvent::KIND_DELETED, 6}, {CGeoChangedEvent::KIND_TREE, 7},
        {CGlobalSettingChangedEvent::SETTING_DISPLAY, 0}, {CGlobalSettingChangedEvent::SETTING_ISO_DISPLAY, 1},
        {CGlobalSettingChangedEvent::SETTING_ISO_OTHER, 2}, {CGlobalSettingChangedEvent::SETTING_TESSELLATION, 3},
        {CViewSetupsChangedEvent::KIND_ADDED, 0}, {CViewSetupsChangedEvent::KIND_DELETED, 1},
        {CViewSetupsChangedEvent::KIND_MODIFIED, 2}, {CViewSetupsChangedEvent::KIND_RENAMED, 3},
        {CViewSetupsChangedEvent::KIND_CURRENT, 4},
        {PROFILE_ADDED, 0}, {PROFILE_DELETED, 1}, {PROFILE_MODIFIED, 2}, {PROFILE_CURRENT, 3},
        {CColorSetupsChangedEvent::KIND_ADDED, 0}, {CColorSetupsChangedEvent::KIND_REMOVING, 1},
        {CColorSetupsChangedEvent::KIND_MODIFIED, 2}, {CColorSetupsChangedEvent::KIND_RENAMED, 3},
        {CColorSetupsChangedEvent::KIND_LIGHT, 4}, {CColorSetupsChangedEvent::KIND_USAGE, 5},
    };
    // A failure prints two bare integers, so the zero-based row index is what leads back to the
    // enumerator.
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(codes[i].first, codes[i].second) << "row " << i;
    // Stored and passed as 32-bit integers, as before they had names.
    static_assert(sizeof(CGeoChangedEvent::EKind) == 4 && sizeof(EProfileChange) == 4);
}

TEST_F(EventManager, EventsCarryTheirPayload)
{
    // Linked into desc by address, so it has to stay alive for as long as copies of desc may be
    // followed to it.
    const SViewDescriptor alternate{4, 0x05, nullptr};
    const SViewDescriptor desc{3, 0x21, &alternate};
    SViewDescriptor received;
    CEventHandlerToken token(CEventManager::AddHandler<CViewModeChangedEvent>(
        [&received](CViewModeChangedEvent* e) { received = e->m_desc; }));
    auto event = std::make_unique<CViewModeChangedEvent>(nullptr, desc);
    CEventManager::PostEvent(std::move(event));
    CEventManager::ProcessEvents();
    EXPECT_EQ(received, desc); // copied by value
    // Read after the pass, when the event itself has been deleted: the pointer in the copy must
    // still lead to a descriptor with the kind 4 of "alternate", not the 3 of desc.
    EXPECT_EQ(received.pAlternate->nKind, 4);
}

} // namespace
