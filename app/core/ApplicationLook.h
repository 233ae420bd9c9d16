#pragma once
// The application looks of the menu "Application Look" (commands 20600-20610): each is a set of
// colours and styles for the docking captions, the tabs and the toolbars, stored in the
// workspace under "ApplicationLook".

#include <cstdint>

inline constexpr std::int32_t LOOK_FIRST = 20600;
inline constexpr std::int32_t LOOK_LAST = 20610;
inline constexpr std::int32_t LOOK_DEFAULT = 20605;

// A stored value outside 20600-20610 is the default.
std::int32_t NormalizeApplicationLook(std::int32_t look);

enum class ECaptionGradient : std::int32_t { none, vertical, horizontal };

struct SApplicationLook {
    std::int32_t command;
    const char* name;            // menu text
    bool simpleTabs;             // flat tabs instead of rounded ones
    bool plainToolbars;          // toolbars without a gradient
    ECaptionGradient gradient;
    std::uint32_t activeCaption; // 0xRRGGBB
    std::uint32_t inactiveCaption;
    std::uint32_t background;
};

// The look of a command; the default look for any other id.
const SApplicationLook& GetApplicationLook(std::int32_t look);
