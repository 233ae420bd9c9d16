#pragma once
// The texts of the mass-distribution commands (string-table ids with their English texts).

#include "platform/CString.h"

#include <cstdint>

namespace mdstr {
inline constexpr std::uint32_t kNothingToDerive = 9836;  // ours: no text in the older tables
inline constexpr std::uint32_t kExportTitle = 9839;      // ours: the export dialog's title
inline constexpr std::uint32_t kPointCapReached = 9840;  // ours: a curve file longer than the cap
inline constexpr std::uint32_t kNotFinite = 9841;        // ours: a curve the file could not hold
inline constexpr std::uint32_t kDeriveCommand = 20000;
inline constexpr std::uint32_t kCannotOpen = 30084;      // "Could not open file %s"
inline constexpr std::uint32_t kDeleteAllAsk = 30122;
inline constexpr std::uint32_t kCannotCreate = 30507;    // "Cannot create File: %s"
inline constexpr std::uint32_t kDerivedFor = 30713;
inline constexpr std::uint32_t kCurveFilter = 30742;
inline constexpr std::uint32_t kImportTitle = 30743;
inline constexpr std::uint32_t kScanFailed = 30746;
inline constexpr std::uint32_t kProjectFile = 30747;
inline constexpr std::uint32_t kScanDone = 30748;
inline constexpr std::uint32_t kScanStart = 30749;
inline constexpr std::uint32_t kScanningFile = 30750;
inline constexpr std::uint32_t kScanTitle = 30751;
inline constexpr std::uint32_t kScanError = 30752;
inline constexpr std::uint32_t kNewCurves = 30753;
inline constexpr std::uint32_t kStartScanning = 30754;
inline constexpr std::uint32_t kNoSpine = 30757;
inline constexpr std::uint32_t kColdLabel = 30758;
inline constexpr std::uint32_t kWarmLabel = 30759;
inline constexpr std::uint32_t kUnnamed = 30810;
} // namespace mdstr

// The text of one of these ids (the table is registered on first use).
CString MDText(std::uint32_t id);
