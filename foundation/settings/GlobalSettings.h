#pragma once
// The plain per-user options: file "settings" (light intensity, editor orientation, update
// check, tessellation, image export, interface language, iso colours) and file
// "print_settings" (page margins).

#include "foundation/settings/Archive2Tree.h"

#include <cstdint>
#include <functional>

struct SGlobalSettings {
    float light_intensity = 0.3f;         // 0.0 to 1.0
    std::int32_t editor_orientation = 0;  // roll-pass-plan editor: 0 vertical, 1 horizontal
    bool update_check = true;             // look for a newer version at start-up
    std::int32_t language = 0;            // 0 system, 1 en, 2 de, 3 tr, 4 fr, 5 es, 6 pt, 7 zh
};

struct SImageExportSettings {
    std::int32_t width = 1920;   // pixels
    std::int32_t height = 1080;
    std::int32_t maxsize = 1920; // the larger side when the size follows the content
    std::int32_t fitcontent = 0; // non-zero: width and height follow the content
};

// Page margins in millimetres.
struct SPrintSettings {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// Worker threads (tessellation, rebuilds, image export) read these records while the UI thread
// changes them: each getter returns a copy taken under a lock, never a reference into the held
// record (const, so that assigning to the copy does not compile), and a job takes its copies
// once at its start. Setters and UpdateGlobalSettings run on the UI thread; `change` gets a
// reference that is valid only during the call and must not call the accessors here.
const SGlobalSettings GetGlobalSettings();
void SetGlobalSettings(const SGlobalSettings& settings);
void UpdateGlobalSettings(const std::function<void(SGlobalSettings&)>& change);
const SImageExportSettings GetImageExportSettings();
void SetImageExportSettings(const SImageExportSettings& settings);
const SPrintSettings GetPrintSettings();
void SetPrintSettings(const SPrintSettings& settings);

// File "settings": read when it exists (raises CArchive2Exception when damaged); written with
// every option, a failure reported on the output.
void LoadGlobalSettings();
void SaveGlobalSettings();
// The interface language saved in the file "settings" (0 to 7), read without taking any other
// value over: for the texts the program shows before its settings are read. 0 when the file is
// missing or damaged.
std::int32_t ReadSavedLanguage();
// The tree of the file "settings" and back.
void ReadGlobalSettings(const CArchive2Node& root);
void WriteGlobalSettings(CArchive2Node& root);

// File "print_settings", the same way.
void LoadPrintSettings();
void SavePrintSettings();

// The groups of the file "settings"; missing keys keep the current values unless noted.
void ReadTriangulationSettings(const CArchive2Node& node);
void WriteTriangulationSettings(CArchive2Node& node);
void ReadImageExportSettings(const CArchive2Node& node);
void WriteImageExportSettings(CArchive2Node& node);
// "interface": a locale name; unknown names (and other letter case) give 0.
void ReadLanguageSetting(const CArchive2Node& node);
// The seven options (missing: their start values; line_mode outside 1..24 becomes 4) and the
// limits of each known quantity under "per_mode".
void ReadIsoColorSettings(const CArchive2Node& node);
void WriteIsoColorSettings(CArchive2Node& node);

// Back to the start-up values (the global tessellation and iso-colour settings included).
void ResetGlobalSettings();
