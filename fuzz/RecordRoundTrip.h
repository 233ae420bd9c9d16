#pragma once
// Writing an object record and reading it back whole, as the record targets check that what
// they write reads again. fail reports a broken round trip and does not return.

#include "platform/Archive.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

template <class T>
std::vector<std::uint8_t> StoreRecord(const T& obj)
{
    CArchive out;
    out.WriteObject(&obj);
    return out.Detach();
}

template <class T, class FailFn>
std::unique_ptr<T> ReadBackRecord(const std::vector<std::uint8_t>& bytes, FailFn fail)
{
    std::unique_ptr<T> back;
    try {
        CArchive in{std::span<const std::uint8_t>(bytes)};
        back = in.ReadOwnedObjectAs<T>();
        if (in.GetBytesLeft() != 0)
            fail("written record longer than what reading takes");
    } catch (const CArchiveException&) {
        fail("written record cannot be read again");
    }
    if (!back)
        fail("written record reads back to nothing");
    return back;
}
