#pragma once
// A list of observers of an object. The observed object frees the list with itself and owns
// none of the observers; an observer removes itself before it goes.

#include <algorithm>
#include <vector>

template <class T>
class CObserver {
public:
    virtual ~CObserver() = default;
};

template <class T>
class COberservable {
public:
    void AddObserver(CObserver<T>* observer) { m_observers.push_back(observer); }
    void RemoveObserver(CObserver<T>* observer) { std::erase(m_observers, observer); }
    const std::vector<CObserver<T>*>& GetObservers() const { return m_observers; }

protected:
    COberservable() = default;
    // A copy observes nothing: observers attach to one object.
    COberservable(const COberservable&) {}
    COberservable& operator=(const COberservable&) { return *this; }
    ~COberservable() = default;

private:
    std::vector<CObserver<T>*> m_observers;
};
