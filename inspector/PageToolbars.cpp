/*
 * Maps a toolbar id to a fixed row of command ids; the spans refer to static arrays, so callers
 * may keep them.
 */
#include "inspector/PageToolbars.h"

namespace {

// Thirteen entries but eleven buttons: the two zeros split the row into groups of five, two and
// four.
constexpr std::int32_t kCurve[] = {20652, 20653, 20654, 20655, 20656, 0, 20100, 20101, 0, 20102, 20103, 20104, 20105};
constexpr std::int32_t kFinishedProduct[] = {20050, 20051, 20052, 20053, 20054, 20055, 20056, 20057, 20058, 20059};
constexpr std::int32_t kColorSettings[] = {20200, 20201, 20202};
constexpr std::int32_t kProfile[] = {20250, 20251, 20252};
constexpr std::int32_t kSpineLine[] = {20300, 20301, 20302, 20303, 20304, 20305};
constexpr std::int32_t kInitialContact[] = {20150, 20151};

} // namespace

std::span<const std::int32_t> PageToolbarButtons(std::uint32_t toolbarId)
{
    switch (toolbarId) {
    case 469:
        return kCurve;
    case 470:
        return kFinishedProduct;
    case 471:
        return kColorSettings;
    case 472:
    // These ids share one row, so a change to kProfile shows on four toolbars.
    case 476:
    case 477:
    case 478:
        return kProfile;
    case 473:
        return kSpineLine;
    case 474:
        return kInitialContact;
    default:
        return {};
    }
}
