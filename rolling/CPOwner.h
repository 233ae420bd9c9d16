#pragma once
// How the roll pass plan and the code that edits it reach their document: the drawing sheet,
// the mass distribution, the plan, the document lock (recursive) and the change notification,
// which the plan calls last for every hint it has applied.

#include "rolling/ChangeHint.h"

#include <mutex>

class C2DTemplateContainer;
class CKaliberplan;
class CMassenverteilung;

class CCPOwner {
public:
    virtual ~CCPOwner() = default;
    virtual C2DTemplateContainer* GetTemplateDrawing() = 0;
    virtual CMassenverteilung* GetMassenverteilung() = 0;
    // Null once the document has dropped its plan.
    virtual CKaliberplan* GetKaliberplan() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The lock when it is free, without waiting; an owner that cannot try waits for it.
    virtual bool TryLock()
    {
        Lock();
        return true;
    }
    virtual void OnPlanChanged(CPChangeHint hint, int pass, int position) = 0;

protected:
    CCPOwner() = default;
    CCPOwner(const CCPOwner&) = default;
    CCPOwner& operator=(const CCPOwner&) = default;
};

// The one way to hold the document lock: for a scope, it takes the lock, fetches the plan under
// it, and releases it on every way out, exceptions included. Release may come early; it runs
// once. The try form takes the lock only when it is free (OwnsLock says whether it did): a
// reader that must not wait for a rebuild pass (the autosave) comes back later.
class CCPOwnerLock {
public:
    explicit CCPOwnerLock(CCPOwner* owner) : m_owner(owner)
    {
        if (m_owner) {
            m_owner->Lock();
            FetchPlan();
        }
    }
    CCPOwnerLock(CCPOwner* owner, std::try_to_lock_t) : m_owner(owner)
    {
        if (m_owner && !m_owner->TryLock())
            m_owner = nullptr;
        if (m_owner)
            FetchPlan();
    }
    ~CCPOwnerLock() { Release(); }
    CCPOwnerLock(const CCPOwnerLock&) = delete;
    CCPOwnerLock& operator=(const CCPOwnerLock&) = delete;

    // The plan fetched under the lock; null without an owner or once the document dropped it.
    CKaliberplan* GetPlan() const { return m_plan; }
    // Whether the lock is held (false after Release, without owner, or when a try found it taken).
    bool OwnsLock() const { return m_owner != nullptr; }
    void Release()
    {
        if (m_owner) {
            CCPOwner* owner = m_owner;
            m_owner = nullptr;
            m_plan = nullptr;
            owner->Unlock();
        }
    }

private:
    void FetchPlan()
    {
        try {
            m_plan = m_owner->GetKaliberplan();
        } catch (...) {
            m_owner->Unlock(); // the destructor of an unfinished guard does not run
            throw;
        }
    }

    CCPOwner* m_owner;
    CKaliberplan* m_plan = nullptr;
};
