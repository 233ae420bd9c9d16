#pragma once
// Reads hand-built record bytes into an object through its Serialize, as a load does, and gives
// the archive's cause of failure (none when the record reads).

#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

// With `wholeRecord` a record that leaves bytes unread fails the test.
template <class T>
CArchiveException::Cause SerializeCause(const std::vector<std::uint8_t>& bytes, T& into, bool wholeRecord = false)
{
    try {
        CArchive ar{std::span<const std::uint8_t>(bytes)};
        into.Serialize(ar);
        if (wholeRecord && ar.GetBytesLeft() != 0)
            ADD_FAILURE() << ar.GetBytesLeft() << " bytes left unread";
    } catch (const CArchiveException& e) {
        return e.GetCause();
    }
    return CArchiveException::none;
}
