#pragma once
// The page of one mass-distribution settings profile: spine-line defaults, how curves are
// derived from CAD geometry (symmetry case, spine-line mode, main and forging direction), the
// post-processing of derived curves, the scan of existing projects and the defaults of an
// automatically created finished product. Main and forging direction must differ: choosing the
// other's axis beeps and shows the stored axis again (the edit still counts as one).

#include "inspector/SelectedProfile.h"
#include "massdist/MDSettings.h"

class CSelectedMDSettings : public CSelectedProfile<CSelectedMDSettings, CMDProfiles> {
    DECLARE_DYNAMIC(CSelectedMDSettings)
public:
    static constexpr std::uint32_t kCaptionId = 30806;
    static constexpr std::uint32_t kToolbarId = 476;
    static constexpr std::uint32_t kGroupId = 30801;

    using CSelectedProfile::CSelectedProfile;

    static CMDProfiles& List() { return GetMDProfiles(); }
    // A copy becomes a user profile (identifier 0).
    static void Add(const SMDdesc* source) { AddMDSettingsProfile(source).identifier = 0; }
    static void Remove(std::uint64_t index) { DeleteMDSettingsProfile(static_cast<std::size_t>(index)); }

    void AddRows(CPropertyItem* general, const SMDdesc& record);
    bool ApplyRow(CPropertyItem& row, SMDdesc& record, std::uint32_t& hint);
};
