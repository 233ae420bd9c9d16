/*
 * Keeps one replaceable maker function per page kind and calls it to build a page on request.
 */
#include "inspector/PageFactory.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace {

// RawMaterial has to stay the last enumerator, or SlotIndex rejects the kinds after it.
constexpr std::size_t kSlotCount = static_cast<std::size_t>(EPageKind::RawMaterial) + 1;

// Filled and read on the UI thread only.
std::array<PageMaker, kSlotCount>& Slots()
{
    static std::array<PageMaker, kSlotCount> slots;
    return slots;
}

std::size_t SlotIndex(EPageKind kind)
{
    // A negative kind becomes a huge unsigned value, so the single comparison below catches it
    // too.
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kSlotCount) {
        throw std::out_of_range("page kind outside the page makers");
    }
    return index;
}

} // namespace

void SetPageMaker(EPageKind kind, PageMaker maker)
{
    Slots()[SlotIndex(kind)] = std::move(maker);
}

std::unique_ptr<CSelectedObject> MakePage(EPageKind kind, CTolmirDoc& doc, std::int64_t index)
{
    const PageMaker& maker = Slots()[SlotIndex(kind)];
    // Calling an empty std::function would throw, hence the test.
    return maker ? maker(doc, index) : nullptr;
}
