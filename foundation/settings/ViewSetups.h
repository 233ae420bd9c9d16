#pragma once
// View setups: how the 3D view shows the roll pass plan (tool segments and rolled products as
// solids or wireframes, which symmetry part, the reference system, the initial contact).
// The user keeps a list of named setups, one current; four standard setups always exist.

#include "foundation/events/CEventManager.h"
#include "foundation/settings/Archive2Tree.h"
#include "platform/CString.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct SViewSetup {
    CString name;
    std::int32_t identifier = 0;       // 0 a user's setup, 1 to 4 the standard setups
    double extra_angle = 0.0;          // radians: extra rotation of the tools at initial contact
    double ref_dist = 0.0;             // mm between tool segments
    bool show_ref = true;              // reference system
    std::uint8_t ref_number = 0;       // tool annotation: 1 rotation, 0 tool number
    bool tool_solid = false;
    bool tool_wire = false;
    bool tool_flat = false;
    std::int32_t tool_symmetry = 12;   // quarters shown: 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left
    bool show_product = false;
    bool product_solid = true;
    bool product_wire = false;
    std::int32_t product_symmetry = 15;
    bool show_ic = true;               // at the initial contact
    bool ic_same_pos = false;          // all tools at the largest contact angle
    std::uint8_t ic_extra_angle = 0;   // 0 none, 1 extra_angle, 2 the angle from the initial contact

    // The defaults of a new setup, named "View setup"; the identifier stays.
    void SetDefaults();

    friend bool operator==(const SViewSetup&, const SViewSetup&) = default;
};

struct SViewSetupList {
    std::vector<SViewSetup> setups;
    std::uint64_t current = 0; // index of the setup the view draws with
    // Removals by RemoveViewSetup, which moves `current` at once; their events, still to come,
    // must not move it again.
    std::deque<std::uint64_t> followed_removals;
};

// The process-wide list; empty until the file is read.
SViewSetupList& GetViewSetups();
// What readers use: the current index held inside the list (0 when it is empty), and the
// current setup (null when the list is empty).
std::size_t GetCurrentViewSetupIndex();
const SViewSetup* GetCurrentViewSetup();

// The file "view_setups": replaces the list by the stored setups and takes the stored current
// index (0 when outside the list). Nothing happens when the file is missing.
void LoadViewSetups();
// Writes the file; a failure is reported on the output.
void SaveViewSetups();
// The file's tree: one child per setup (its name) and "current_view_idx".
void WriteViewSetups(CArchive2Node& root);
void ReadViewSetup(const CArchive2Node& node, SViewSetup& setup);
void WriteViewSetup(CArchive2Node& node, const SViewSetup& setup);
// Adds the standard setups that are missing, keeps the current index inside the list, and
// saves when it added something.
void CreateDefaultViewSetups();

// Changes of the list, each followed by its event. Names are made unique among the other
// setups, since the file keeps each setup under its name. A removal keeps the current setup
// current at once (the index moves back when a setup before it goes), so the index is never
// out of date while the event waits for the idle pass; the current setup is never removed.
std::size_t AddViewSetup(const SViewSetup& setup);
bool RemoveViewSetup(std::size_t index);
bool RenameViewSetup(std::size_t index, const CString& name);
bool SelectViewSetup(std::size_t index);

// The handler of CViewSetupsChangedEvent: keeps the current setup current when one at or before
// it was removed (unless RemoveViewSetup did so already), then saves the file.
void SaveViewSetupsOnChange(CViewSetupsChangedEvent* event);

// "cold" or "warm", by a template's cold/warm flag.
CString GetTemperatureLabel(bool cold);
