#pragma once
// A process-wide object created on first use and never destroyed. A worker that outlives main
// (still posting while the process exits) or a late destructor of another static can use it
// at any time: static destruction never takes it away under them. What it holds at exit stays
// reachable; an owner that must release things before exit shuts its object down explicitly.

#include <new>

template <class T>
class CExitSafeStatic {
public:
    CExitSafeStatic() = delete;

    static T& Get()
    {
        // Raw storage has no destructor; the object is built in it once, thread-safely.
        alignas(T) static unsigned char s_storage[sizeof(T)];
        static T* const s_pObject = ::new (static_cast<void*>(s_storage)) T();
        return *s_pObject;
    }
};
