#pragma once
// The project document's mass-distribution commands: the curve commands of the diagram's menu
// (20550-20556) and of the selected curve (20650-20659), the curve text files, the derivation
// from CAD geometry (20000, 31484), a new finished product from the target curve (20001) and
// the scan of other project files (31483). Everything runs on the user-interface thread and
// changes the mass distribution under the document lock (the rebuild thread reads it); the
// dialogs, views and the properties pane are reached through IDocumentShell, so the commands
// run headless in tests.
//
// Where it lives: MassDistCommands.cpp (curve commands and files), DeriveCommands.cpp
// (derivation, new finished product), ProjectScan.cpp (the scan).
//
// Curve text file (".mas", ".txt"): one point per line, "%g;%g" (position;area) in the C
// locale, lines ended by CR LF, written through a temporary file. Reading stops at the first
// line that is not two finite numbers; at most kMaxCurveFilePoints points are taken.

#include "geometry/core/Point2DArray.h"
#include "platform/CString.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CMassenverteilung;
class CTolmirDoc;

namespace mdcmd {

// Command numbers.
inline constexpr std::int32_t ID_COLD_WARM = 20550;
inline constexpr std::int32_t ID_SHOW_ALL = 20551;
inline constexpr std::int32_t ID_HIDE_ALL = 20552;
inline constexpr std::int32_t ID_MD_NONE = 20553;
inline constexpr std::int32_t ID_NEW_CURVE = 20554;
inline constexpr std::int32_t ID_IMPORT_CURVE = 20555;
inline constexpr std::int32_t ID_DELETE_ALL = 20556;
inline constexpr std::int32_t ID_ONLY_THIS = 20650;
inline constexpr std::int32_t ID_SHOW_HIDE = 20651;
inline constexpr std::int32_t ID_CURVE_UP = 20652;
inline constexpr std::int32_t ID_CURVE_DOWN = 20653;
inline constexpr std::int32_t ID_CURVE_COPY = 20654;
inline constexpr std::int32_t ID_CURVE_DELETE = 20655;
inline constexpr std::int32_t ID_DELETE_LABELS = 20656;
inline constexpr std::int32_t ID_EXPORT_CURVE = 20657;
inline constexpr std::int32_t ID_SUPERIMPOSE = 20658;
inline constexpr std::int32_t ID_SHIFT_CURVE = 20659;
inline constexpr std::int32_t ID_DERIVE = 20000;
inline constexpr std::int32_t ID_NEW_FINISHED_PART = 20001;
inline constexpr std::int32_t ID_SCAN_PROJECTS = 31483;
inline constexpr std::int32_t ID_DERIVE_FILES = 31484;

// The view-update hint after a curve command: redraw, drop cached scenes, fit.
inline constexpr std::int32_t kCurveViewHint = 514;
// A curve file gives at most this many points; the rest of the file is not read.
inline constexpr std::size_t kMaxCurveFilePoints = 1'000'000;

// ---- the curve commands
// True when the command belongs to 20550-20556 or 20650-20659.
bool IsCurveCommand(std::int32_t command);
// Command state by the rules of the two ranges (no project: disabled).
bool CurveCommandEnabled(CTolmirDoc* doc, std::int32_t command);
// Runs one of the two ranges; redraws every view of every document with kCurveViewHint where
// the command changed something. False when the command did not run (disabled).
bool RunCurveCommand(CTolmirDoc& doc, std::int32_t command);

// A curve at half the stock area from 0 to the finished length; its id.
std::int32_t NewEmptyCurve(CTolmirDoc& doc);
// The open dialog, then every file in order; true when a curve was added.
bool ImportMassDistribution(CTolmirDoc& doc);
// Reads the files given (no dialog); the ids of the curves added.
std::vector<std::int32_t> ImportCurveFiles(CTolmirDoc& doc, const std::vector<CString>& paths);
// The save dialog for the curve at the index, then the file. False when nothing was written.
bool ExportMassDistribution(CTolmirDoc& doc, std::int64_t index);
// Asks, then removes every curve but the plan's finished-product curve, last to first.
bool DeleteAllCurves(CTolmirDoc& doc);

// The text of a curve file for the points ("%g;%g" CR LF per point, C locale).
std::string FormatCurveFile(const CPoint2DArray& points);
// Writes it safely (temporary file renamed over the target); false when it could not.
bool WriteCurveFile(const std::filesystem::path& path, const CPoint2DArray& points);
struct SCurveFile {
    std::optional<CPoint2DArray> points; // none: fewer than two points
    bool truncated = false;              // the point cap was reached
};
// Reads a curve file; none when it cannot be opened.
std::optional<SCurveFile> ReadCurveFile(const std::filesystem::path& path);

// ---- derivation and the new finished product (DeriveCommands.cpp)
// Command state text of 20000: "Derive (<profile name>)".
CString DeriveCommandText();
// 20000 enabled: the project has CAD geometry.
bool DeriveEnabled(const CTolmirDoc* doc);
// 20000 (project geometry) or 31484 (files the user selects). The ids of the new curves.
std::vector<std::int32_t> OnDerive(CTolmirDoc& doc, std::int32_t command);
// 20001: true when the plan took the new finished product.
bool OnNewFinishedPart(CTolmirDoc& doc);

// ---- the project scan (ProjectScan.cpp)
struct SScanResult {
    int files = 0;   // project files found
    int scanned = 0; // files scanned (at most "scan_files")
    int added = 0;   // curves added
};
// 31483 with the folder browser.
SScanResult OnScanProjects(CTolmirDoc& doc);
// The scan of a chosen folder.
SScanResult ScanProjects(CTolmirDoc& doc, const std::filesystem::path& folder);
// One file into the mass distribution of `target`; the new curve's id, or none when it failed.
std::optional<std::int32_t> ScanProjectFile(CTolmirDoc& target, const std::filesystem::path& file);

} // namespace mdcmd
