#pragma once
// The process-wide event hub. Subscribers register a handler for an event class and keep a
// token that removes it again. Producers either send an event (delivered at once, on the
// calling UI thread) or post it (queued from any thread, owned by the hub, delivered in
// idle time on the UI thread in posting order, then deleted). A handler receives every
// event whose class, as sent or posted, is its registered class or derived from it.
//
// Threads: PostEvent, PostGlobalSettingChanged and PostDocChanged may be called from any
// thread; everything else belongs to the UI thread.
//
// Exit: the hub is never destroyed, so a worker may still post while the process exits. The
// application shuts it down on its way out (ShutdownIdleProcessing); from then on a post
// deletes its event at once.

#include "foundation/events/CCADEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class CEventHandlerToken;

namespace events_detail {
template <class F>
struct IsStdFunction : std::false_type {};
template <class Sig>
struct IsStdFunction<std::function<Sig>> : std::true_type {};

// A null function pointer or an empty std::function registers an entry without a function,
// which delivery skips.
template <class F>
bool IsEmptyCallable(const F& f)
{
    if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F> || IsStdFunction<F>::value)
        return !f;
    else
        return false;
}
} // namespace events_detail

class CEventManager {
public:
    using Handler = std::function<void(CCADEvent*)>;

    CEventManager() = delete;

    // Registers f (callable with an E pointer) for E and its subclasses; returns the handler
    // id, which the caller wraps in a CEventHandlerToken. UI thread only.
    template <class E, class F>
    static std::uint32_t AddHandler(F f)
    {
        static_assert(std::is_base_of_v<CCADEvent, E>, "events derive from CCADEvent");
        static_assert(std::is_invocable_v<F&, E*>, "a handler of E takes an E pointer");
        Handler handler;
        if (!events_detail::IsEmptyCallable(f)) {
            handler = [f = std::move(f)](CCADEvent* event) mutable {
                if (E* typed = DynamicDowncast<E>(event))
                    std::invoke(f, typed);
            };
        }
        return Register(E::GetThisClass(), std::move(handler));
    }

    // A member function bound to its object.
    template <class E, class T>
    static std::uint32_t AddHandler(void (T::*member)(E*), T* object)
    {
        if (!member || !object)
            return AddHandler<E>(Handler{});
        return AddHandler<E>([member, object](E* event) { (object->*member)(event); });
    }

    // Removes the token's handler and empties the token. An empty token, or an id that is no
    // longer registered, changes nothing. A handler removed while events are being delivered
    // is not called again. UI thread only.
    static void RemoveHandler(CEventHandlerToken& token);

    // Delivers an event the caller owns to the matching handlers, in registration order,
    // before returning. Matching uses E, the class it is sent as. UI thread only.
    template <class E>
    static void SendEvent(E& event)
    {
        static_assert(std::is_base_of_v<CCADEvent, E>, "events derive from CCADEvent");
        Deliver(E::GetThisClass(), &event);
    }
    template <class E>
        requires(!std::is_reference_v<E>)
    static void SendEvent(E&& event)
    {
        SendEvent<E>(event);
    }

    // Queues a heap event as class E; the hub owns it from here on. Null is ignored; after
    // Shutdown the event is deleted instead. Any thread.
    template <class E>
    static void PostEvent(std::unique_ptr<E> event)
    {
        static_assert(std::is_base_of_v<CCADEvent, E>, "events derive from CCADEvent");
        Enqueue(E::GetThisClass(), std::unique_ptr<CCADEvent>(std::move(event)));
    }
    template <class E>
    static void PostEvent(E* event)
    {
        PostEvent<E>(std::unique_ptr<E>(event));
    }

    static void PostGlobalSettingChanged(CGlobalSettingChangedEvent::ESetting nSetting);
    static void PostDocChanged(CTolmirDoc* pDoc, CDocChangedEvent::EKind nKind);

    // One delivery pass over the events queued so far; each is deleted after its delivery.
    // Events posted during the pass wait for the next one. A pass nested in a handler (a modal
    // loop) first delivers the rest of the pass around it, then the events queued since, so
    // each thread's posting order holds; the outer pass then has nothing left. A handler's
    // exception ends the pass: the events not yet delivered are dropped. UI thread only (idle
    // processing).
    static void ProcessEvents();

    // Refuses posts from now on and deletes the events not yet delivered. Sending, handlers and
    // tokens keep working. Called once on the application's way out; UI thread.
    static void Shutdown();

private:
    static std::uint32_t Register(const CRuntimeClass* cls, Handler handler);
    static void Deliver(const CRuntimeClass* cls, CCADEvent* event);
    static void Enqueue(const CRuntimeClass* cls, std::unique_ptr<CCADEvent> event);
};

// The registration handle a subscriber keeps: destroying it removes the handler, so a
// handler lives exactly as long as its subscriber. Move-only.
class CEventHandlerToken {
public:
    CEventHandlerToken() = default;
    explicit CEventHandlerToken(std::uint32_t nId) : m_bBound(true), m_nId(nId) {}
    CEventHandlerToken(CEventHandlerToken&& other) noexcept;
    CEventHandlerToken& operator=(CEventHandlerToken&& other) noexcept;
    CEventHandlerToken(const CEventHandlerToken&) = delete;
    CEventHandlerToken& operator=(const CEventHandlerToken&) = delete;
    ~CEventHandlerToken();

    bool IsEmpty() const { return !m_bBound; }
    std::uint32_t GetId() const { return m_nId; }
    // Removes the handler now; the token is empty afterwards.
    void Reset() { CEventManager::RemoveHandler(*this); }

private:
    friend class CEventManager;
    // Empties the token without removing anything; returns the id it held.
    std::uint32_t Release();

    bool m_bBound = false;
    std::uint32_t m_nId = 0;
};

// Base of windows that subscribe to events with their own member functions: the handlers
// are removed, in the order they were added, when the window is destroyed.
template <class T>
class CEventReceiver {
public:
    CEventReceiver(const CEventReceiver&) = delete;
    CEventReceiver& operator=(const CEventReceiver&) = delete;

protected:
    CEventReceiver() = default;
    ~CEventReceiver() { RemoveManagedHandlers(); }

    template <class E>
    void AddManagedHandler(void (T::*member)(E*))
    {
        m_tokens.emplace_back(CEventManager::AddHandler<E>(member, static_cast<T*>(this)));
    }

    void RemoveManagedHandlers()
    {
        for (CEventHandlerToken& token : m_tokens)
            token.Reset();
        m_tokens.clear();
    }

private:
    std::vector<CEventHandlerToken> m_tokens;
};
