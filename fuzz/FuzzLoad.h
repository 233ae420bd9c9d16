#pragma once
// Loading a record the way its owners read it: as an object record with its class tag, or in
// place. The fuzz targets take the choice from a bit of their input.

#include "platform/Archive.h"

#include <memory>

template <class T>
std::unique_ptr<T> FuzzLoad(CArchive& ar, bool asObject)
{
    if (asObject)
        return ar.ReadOwnedObjectAs<T>();
    auto obj = std::make_unique<T>();
    obj->Serialize(ar);
    return obj;
}

// Loads and hands the result to the target's Use overload for its type.
template <class T, class UseFn>
void FuzzLoadAndUse(CArchive& ar, bool asObject, UseFn use)
{
    if (const auto obj = FuzzLoad<T>(ar, asObject))
        use(*obj);
}
