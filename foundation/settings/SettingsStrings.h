#pragma once
// String resources used by the settings code. English texts are registered at start-up so the
// settings work without the user-interface tables; those tables replace them when loaded.

#include <cstdint>

inline constexpr std::uint32_t IDS_ERROR_SAVE_COLORS = 30048;     // "Error while attempting to store color settings: %s"
inline constexpr std::uint32_t IDS_ERROR_READ_SETTINGS = 30049;   // "Error while reading application settings."
inline constexpr std::uint32_t IDS_ERROR_SAVE_SETTINGS = 30050;   // "... store project settings: %s"
inline constexpr std::uint32_t IDS_ERROR_SAVE_VIEWSETUPS = 30051; // "... store view setups: %s"
inline constexpr std::uint32_t IDS_ERROR_USER_FOLDER = 30067;     // the settings folder cannot be created
inline constexpr std::uint32_t IDS_TEMPERATURE_COLD = 30080;
inline constexpr std::uint32_t IDS_COPY_OF = 30083;               // "Copy of %s"
inline constexpr std::uint32_t IDS_UNNAMED_COLOR_SETUP = 31343;
inline constexpr std::uint32_t IDS_VIEW_SETUP = 31347;
inline constexpr std::uint32_t IDS_VIEW_CLASSIC = 31348;
inline constexpr std::uint32_t IDS_VIEW_FLAT = 31349;
inline constexpr std::uint32_t IDS_VIEW_PRODUCT = 31350;
inline constexpr std::uint32_t IDS_VIEW_STANDARD = 31351;
inline constexpr std::uint32_t IDS_TEMPERATURE_WARM = 31403;
inline constexpr std::uint32_t IDS_UNNAMED_2D_EXPORT = 31556;
inline constexpr std::uint32_t IDS_UNNAMED_3D_EXPORT = 31557;
