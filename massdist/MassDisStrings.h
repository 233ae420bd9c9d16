#pragma once
// String resources of the mass distribution. The English texts are registered at start-up so
// that the model works without the user-interface tables; those replace them when loaded.

#include <cstdint>

inline constexpr std::uint32_t IDS_MD_USER_DATA = 30054;          // "User data"
inline constexpr std::uint32_t IDS_MD_COLD = 30081;               // "(cold)"
inline constexpr std::uint32_t IDS_MD_COPY_OF = 30082;            // "Copy_of_"
inline constexpr std::uint32_t IDS_MD_FINISHED_PRODUCT = 30510;   // "Finished product"
inline constexpr std::uint32_t IDS_MD_DIE_DATA = 30527;           // "Die data"
inline constexpr std::uint32_t IDS_MD_OLD = 30744;                // "Old:"
inline constexpr std::uint32_t IDS_MD_SUPERIMPOSE = 30760;        // "Superimpose"
inline constexpr std::uint32_t IDS_MD_UNNAMED_CURVE = 30793;      // "Unnamed curve"
inline constexpr std::uint32_t IDS_MD_TARGET_PRODUCT = 30944;     // "Target product"
inline constexpr std::uint32_t IDS_MD_UNIT_MM = 31339;            // "mm"
inline constexpr std::uint32_t IDS_MD_UNIT_MM2 = 31340;           // "mm²"
inline constexpr std::uint32_t IDS_MD_WARM = 31404;               // "(warm)"
inline constexpr std::uint32_t IDS_MD_UNNAMED_SETUP = 31555;      // "Unnamed mass distribution setup"
inline constexpr std::uint32_t IDS_MD_PROFILE_LONG_AUTO = 31558;  // built-in profiles 1 to 6
inline constexpr std::uint32_t IDS_MD_PROFILE_SPINE_PERP = 31559;
inline constexpr std::uint32_t IDS_MD_PROFILE_SPINE_SHORT = 31560;
inline constexpr std::uint32_t IDS_MD_PROFILE_SCAN_SMALL = 31561;
inline constexpr std::uint32_t IDS_MD_PROFILE_SCAN_LARGE = 31562;
inline constexpr std::uint32_t IDS_MD_PROFILE_FEM = 31563;

// The English text of a string of this table (what a profile made under English was named);
// null for an id the table does not hold.
const char* MassDisEnglishText(std::uint32_t id);
