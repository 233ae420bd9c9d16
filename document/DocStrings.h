#pragma once
// The texts of the project document: string-table ids with their English texts (registered at
// start-up), and a filler for the numbered patterns they use.

#include "platform/CString.h"

#include <cstdint>
#include <initializer_list>

namespace docstr {
inline constexpr std::uint32_t kNewerVersionHead = 11430;   // newer-version warning, first part
inline constexpr std::uint32_t kNewerVersionTail = 11431;   // ... its last part
inline constexpr std::uint32_t kUnsupportedKind = 11433;    // file kind other than 2 or 3
inline constexpr std::uint32_t kUndoText = 30475;           // "Undo: %s"
inline constexpr std::uint32_t kRedoText = 30472;           // "Redo: %s"
inline constexpr std::uint32_t kInitialProject = 30597;     // first row of the history
inline constexpr std::uint32_t kNewProject = 30809;         // "New project created."
inline constexpr std::uint32_t kProjectLoaded = 30911;      // "Project %s loaded"
inline constexpr std::uint32_t kSaved = 30954;              // "(Saved)"
inline constexpr std::uint32_t kProgramVersion = 31345;     // "Tolmir Version %s"
inline constexpr std::uint32_t kUndoHistory = 31445;        // the history command
inline constexpr std::uint32_t kImportCommand = 31447;      // status text of the CAD import
inline constexpr std::uint32_t kImportFilter = 30512;
inline constexpr std::uint32_t kImportTitle = 30513;
inline constexpr std::uint32_t kReplaceGeometry = 30585;
inline constexpr std::uint32_t kSettingsSection = 30586;    // "Settings"
inline constexpr std::uint32_t kCadFormatKey = 30575;       // "CAD Format"
inline constexpr std::uint32_t kCadDirectoryKey = 30574;    // "CAD directory"
inline constexpr std::uint32_t kSurfaceProgress = 30525;    // "Surface: %d/%d"
inline constexpr std::uint32_t kWireframeProgress = 30526;  // "Wireframe: %d/%d"
inline constexpr std::uint32_t kGroups = 30567;             // "Groups"
inline constexpr std::uint32_t kReadingDone = 30570;        // "Reading file: %s -done"
inline constexpr std::uint32_t kNoName = 30581;             // "NN"
inline constexpr std::uint32_t kOpenFile = 30583;           // "Open File: %s"
inline constexpr std::uint32_t kSurfaceCount = 30588;
inline constexpr std::uint32_t kTriangleCount = 30589;
inline constexpr std::uint32_t kSolidCount = 30590;
inline constexpr std::uint32_t kUnknownError = 30592;
inline constexpr std::uint32_t kCompositeCount = 33600;
inline constexpr std::uint32_t kProjectFilter = 216;         // the document template string
// The recovery copies (ours).
inline constexpr std::uint32_t kProjectRecovered = 32740;    // "%s" the project's title
inline constexpr std::uint32_t kRecoveryUnreadable = 32741;  // "%s" project, "%s" copy, "%s" reason
inline constexpr std::uint32_t kRecoveryWriteFailed = 32742; // "%s" project, "%s" reason
inline constexpr std::uint32_t kRecoveryOff = 32743;         // "%s" folder, "%s" reason
} // namespace docstr

// Fills a pattern from the string table: every "%s", "%d" or "%<digits>d" takes the next
// argument as text, in order, "%%" becomes "%"; placeholders without an argument are left out.
// Nothing is read as a printf format, so a translated pattern can never read past its arguments.
CString FillArgs(const CString& pattern, std::initializer_list<CString> args);
CString FillArgs(std::uint32_t id, std::initializer_list<CString> args);
CString Num(std::int64_t value);
