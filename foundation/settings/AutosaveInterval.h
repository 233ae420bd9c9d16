#pragma once
// The interval of the autosave's recovery copies, in seconds (0: no copies). The application
// keeps it in its workspace file (key "Autosave/Interval") and hands it to the autosave; the
// global settings pages show and change it here. UI thread only.

#include <cstdint>
#include <functional>

inline constexpr std::int32_t kAutosaveDefaultSeconds = 300;
// One day: the largest interval a page accepts.
inline constexpr std::int32_t kAutosaveMaxSeconds = 24 * 60 * 60;

std::int32_t GetAutosaveInterval();
// Takes a value from 0 to kAutosaveMaxSeconds and tells the listener; false, and nothing
// changes, for any other value.
bool SetAutosaveInterval(std::int32_t seconds);
// Called with every value taken (the application stores it and passes it on); empty: none.
void SetAutosaveIntervalListener(std::function<void(std::int32_t)> listener);
