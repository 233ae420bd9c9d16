#pragma once
// The page of one 3D export profile: what the CAD export writes, solid or surface output and
// symmetry, how products and tool segments are placed, what is cut from the tool segments, and
// the IGES and STL options. The distance row (103) is editable only in displacement mode 2.

#include "foundation/settings/CadExportSettings.h"
#include "inspector/SelectedProfile.h"

class CSelectedExportSettings : public CSelectedProfile<CSelectedExportSettings, CCadExportProfiles> {
    DECLARE_DYNAMIC(CSelectedExportSettings)
public:
    static constexpr std::uint32_t kCaptionId = 30977;
    static constexpr std::uint32_t kToolbarId = 478;
    static constexpr std::uint32_t kGroupId = 30531;

    using CSelectedProfile::CSelectedProfile;

    static CCadExportProfiles& List() { return GetCadExportProfiles(); }
    static void Add(const S3DExportSettingsTolmir* source) { AddCadExportProfile(source); }
    static void Remove(std::uint64_t index) { List().Remove(static_cast<std::size_t>(index)); }

    void AddRows(CPropertyItem* general, const S3DExportSettingsTolmir& record);
    bool ApplyRow(CPropertyItem& row, S3DExportSettingsTolmir& record, std::uint32_t& hint);
    void AfterPost(CPropertyItem& row);
};
