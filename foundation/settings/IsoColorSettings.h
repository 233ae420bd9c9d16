#pragma once
// The iso-colour display settings of the 3D views and the table of quantities it can show.
// They live here, below the views, because the global settings file stores them.

#include <any>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

// One quantity that surfaces can be coloured by.
struct SIsoQuantity {
    std::int32_t number;        // 1 to 24; the value of line_mode
    const char* key;            // its node under "per_mode" in the settings file
    std::uint32_t command;      // the view's iso command
    std::uint32_t nameId;       // string id of its name
    std::uint32_t unitId;       // string id of its unit
    bool defaultTopDown;        // the top-down flag that counts as not inverted
    double startLower;          // start value of the lower limit
    double startUpper;          // start value of the upper limit
};

// The quantities in number order.
std::span<const SIsoQuantity> IsoQuantities();
const SIsoQuantity* FindIsoQuantity(std::string_view key);
const SIsoQuantity* FindIsoQuantity(std::int32_t number);

struct SIsoLimits {
    double lower = 0.0;
    double upper = 0.0;
    bool topDown = false; // the colour map is inverted
};

struct SIsoColorSettings {
    std::int32_t line_mode = 5;   // the quantity shown (1 to 24, 0 none): the iso kind
    std::int32_t color_limit = 2; // colour beyond the limits
    std::int32_t gradient = 0;    // continuous or stepwise
    std::int32_t color_map = 0;
    std::int32_t show_convex = 2; // concave, convex or both radii
    std::int32_t placement = 3;   // edge of the legend
    std::int32_t color_level = 10;
    // Limits per quantity number; an entry is made when first stored.
    std::unordered_map<std::int32_t, SIsoLimits> limits;
    // The value function of quantities above 7 (technology values), set by the view for the
    // job it starts; empty = none. It names surfaces, which lie above this layer, so the record
    // carries it type-erased: set and read it only through SetIsoValueFunction and
    // GetIsoValueFunction (geometry/surfaces/IsoColour.h). Never stored in the settings file.
    std::any value_function;

    // The start values: the fields above and each quantity's start limits, not inverted.
    static SIsoColorSettings StartValues();
    // The limits of a quantity (0 means line_mode); zeros and false when it has no entry.
    SIsoLimits GetLimits(std::int32_t mode = 0) const;
};

// The process-wide settings. The 3D views draw with them on worker threads while the UI thread
// changes them: the getter returns a copy taken under a lock (const, so that assigning to it
// does not compile), and a job takes its copy once at its start. The other functions here lock
// too; setters and UpdateIsoColorSettings run on the UI thread, and `change` gets a reference
// that is valid only during the call and must not call the functions of this header.
const SIsoColorSettings GetIsoColorSettings();
void SetIsoColorSettings(const SIsoColorSettings& settings);
void UpdateIsoColorSettings(const std::function<void(SIsoColorSettings&)>& change);

// The quantity shown (line_mode), without copying the record: the renderer asks per mesh.
std::int32_t GetIsoLineMode();
// Limits of a quantity (0 means the current line_mode); 0 or false when it has no entry.
double GetIsoMin(std::int32_t mode = 0);
double GetIsoMax(std::int32_t mode = 0);
bool GetIsoModeSetting(std::int32_t mode = 0);
// Stores limits, creating the entry when missing.
void SetIsoLimits(double lower, double upper, std::int32_t mode = 0);
void SetIsoModeSetting(bool topDown, std::int32_t mode = 0);
