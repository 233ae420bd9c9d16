#pragma once
// How the roll pass plan and the code that edits it reach their document: the drawing sheet,
// the mass distribution, the plan, the document lock (recursive) and the change notification,
// which the plan calls last for every hint it has applied.

#include "rolling/ChangeHint.h"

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
    virtual void OnPlanChanged(CPChangeHint hint, int pass, int position) = 0;

protected:
    CCPOwner() = default;
    CCPOwner(const CCPOwner&) = default;
    CCPOwner& operator=(const CCPOwner&) = default;
};

// Holds the document lock for a scope: takes it, fetches the plan under it, and releases it
// on every way out, exceptions included. Release may come early; it runs once.
class CCPOwnerLock {
public:
    explicit CCPOwnerLock(CCPOwner* owner) : m_owner(owner)
    {
        if (m_owner) {
            m_owner->Lock();
            try {
                m_plan = m_owner->GetKaliberplan();
            } catch (...) {
                m_owner->Unlock(); // the destructor of an unfinished guard does not run
                throw;
            }
        }
    }
    ~CCPOwnerLock() { Release(); }
    CCPOwnerLock(const CCPOwnerLock&) = delete;
    CCPOwnerLock& operator=(const CCPOwnerLock&) = delete;

    // The plan fetched under the lock; null without an owner or once the document dropped it.
    CKaliberplan* GetPlan() const { return m_plan; }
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
    CCPOwner* m_owner;
    CKaliberplan* m_plan = nullptr;
};
