/*
 * Keeps one process-wide record of iso-colour settings behind a lock, together with the fixed
 * table of quantities that supplies its start limits. The free functions reach the record through
 * Settings(): the full getter copies it, while the narrow ones run a small lambda on the held
 * record. Mode 0 is translated to the current line_mode inside that same locked call, so the mode
 * and the limits it selects come from one state.
 */
#include "foundation/settings/IsoColorSettings.h"

#include "foundation/settings/SharedSetting.h"

namespace {

// The rows are filled by position, so the column order must match SIsoQuantity, and they stay
// sorted by number because IsoQuantities hands the array out as it is. The keys name nodes in
// stored files: renaming one orphans the limits saved under it.
const SIsoQuantity kQuantities[] = {
    {1, "kinks_u", 20750, 30610, 31334, false, 1, 15},
    {2, "kinks_v", 20751, 30612, 31334, false, 1, 15},
    {3, "kinks_uv", 20752, 30611, 31334, false, 1, 15},
    {4, "radius_u", 20753, 30613, 31339, true, 3, 100},
    {5, "radius_v", 20754, 30615, 31339, true, 3, 100},
    {6, "radius_uv", 20755, 30614, 31339, true, 3, 100},
    {7, "draft_angle", 20756, 30609, 31334, true, 1, 90},
    {8, "reduction", 20757, 30100, 31342, false, 0, 45},
    {9, "height", 20758, 30091, 31339, true, 10, 200},
    {10, "width", 20759, 30103, 31339, true, 10, 200},
    {11, "leading_groove_depth", 20760, 30095, 31339, true, 0, 10},
    {12, "product_draft_angle", 20761, 30099, 31334, true, 0, 30},
    {13, "flash_radius", 20762, 30090, 31339, true, 3, 30},
    {14, "impr_draft_angle", 20763, 30094, 31334, true, 0, 30},
    {15, "height_correction", 20764, 30092, 31339, false, -30, 30},
    {16, "width_correction", 20765, 30104, 31339, false, -30, 30},
    {17, "length_correction", 20766, 30096, 31339, false, -30, 30},
    {18, "relative_motion", 20767, 30101, 31342, false, -10, 10},
    {19, "width_difference", 20768, 30105, 31339, false, -50, 50},
    {20, "attack_angle", 20769, 30088, 31334, false, -35, 35},
    {21, "filling_degree", 20770, 30089, 31342, false, 90, 110},
    {22, "product_cs_area", 20771, 30098, 31340, true, 100, 30000},
    {23, "impression_cs_area", 20772, 30093, 31340, true, 100, 30000},
    {24, "width_to_height", 20773, 30106, 8619, false, 1, 5},
};

CSharedSetting<SIsoColorSettings>& Settings()
{
    // Built on the first call, which the language makes safe when several threads arrive together.
    static CSharedSetting<SIsoColorSettings> settings(SIsoColorSettings::StartValues());
    return settings;
}

std::int32_t Resolve(const SIsoColorSettings& s, std::int32_t mode)
{
    // With line_mode 5, mode 0 gives 5 and mode 8 stays 8. If line_mode is 0 too, the result is 0,
    // for which StartValues makes no entry.
    return mode == 0 ? s.line_mode : mode;
}

} // namespace

std::span<const SIsoQuantity> IsoQuantities()
{
    return kQuantities;
}

const SIsoQuantity* FindIsoQuantity(std::string_view key)
{
    for (const SIsoQuantity& q : kQuantities)
        if (key == q.key)
            return &q;
    return nullptr;
}

const SIsoQuantity* FindIsoQuantity(std::int32_t number)
{
    for (const SIsoQuantity& q : kQuantities)
        if (q.number == number)
            return &q;
    return nullptr;
}

SIsoColorSettings SIsoColorSettings::StartValues()
{
    SIsoColorSettings s;
    // topDown starts false for each quantity, whatever its defaultTopDown says.
    for (const SIsoQuantity& q : kQuantities)
        s.limits[q.number] = SIsoLimits{q.startLower, q.startUpper, false};
    return s;
}

const SIsoColorSettings GetIsoColorSettings()
{
    return Settings().Get();
}

void SetIsoColorSettings(const SIsoColorSettings& settings)
{
    Settings().Set(settings);
}

void UpdateIsoColorSettings(const std::function<void(SIsoColorSettings&)>& change)
{
    Settings().Update(change);
}

SIsoLimits SIsoColorSettings::GetLimits(std::int32_t mode) const
{
    // Uses find, not operator[], so that asking for an unknown quantity does not add an entry.
    const auto it = limits.find(Resolve(*this, mode));
    return it == limits.end() ? SIsoLimits() : it->second;
}

std::int32_t GetIsoLineMode()
{
    return Settings().Read([](const SIsoColorSettings& s) { return s.line_mode; });
}

double GetIsoMin(std::int32_t mode)
{
    // GetIsoMin and GetIsoMax lock separately, so a change can fall between them. Code that needs
    // a matching pair takes it from one GetIsoColorSettings copy.
    return Settings().Read([mode](const SIsoColorSettings& s) { return s.GetLimits(mode).lower; });
}

double GetIsoMax(std::int32_t mode)
{
    return Settings().Read([mode](const SIsoColorSettings& s) { return s.GetLimits(mode).upper; });
}

bool GetIsoModeSetting(std::int32_t mode)
{
    return Settings().Read([mode](const SIsoColorSettings& s) { return s.GetLimits(mode).topDown; });
}

void SetIsoLimits(double lower, double upper, std::int32_t mode)
{
    Settings().Update([=](SIsoColorSettings& s) {
        // operator[] makes a missing entry with topDown false; an existing entry keeps its flag.
        // The limits are stored as given, without checking that lower is below upper.
        SIsoLimits& l = s.limits[Resolve(s, mode)];
        l.lower = lower;
        l.upper = upper;
    });
}

void SetIsoModeSetting(bool topDown, std::int32_t mode)
{
    // An entry first made here has limits 0 and 0 until SetIsoLimits fills them.
    Settings().Update([=](SIsoColorSettings& s) { s.limits[Resolve(s, mode)].topDown = topDown; });
}
