#pragma once
// User-visible output lines. The main frame installs a callback that routes them to its output
// pane; without one they go to standard output.

#include "platform/CString.h"

#include <cstdint>
#include <functional>

inline constexpr std::int32_t OUTPUT_DEBUG = 11;       // dropped by the output pane
inline constexpr std::int32_t OUTPUT_APPLICATION = 12; // the "Application" tab
inline constexpr std::int32_t OUTPUT_PROJECT = 13;     // the "Project" tab

// Called on the writer's thread; the callback moves the text to the UI thread itself.
using OutputCallback = std::function<void(std::int32_t channel, const CString& text)>;

// Installs the callback (an empty one restores the standard-output fallback).
void SetOutputCallback(OutputCallback callback);

void WriteOutput(std::int32_t channel, const CString& text);
// Writes the string resource `id` (id 0 writes an empty line).
void WriteOutputId(std::int32_t channel, std::uint32_t id);
