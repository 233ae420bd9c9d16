#pragma once
// The page of one drawing (2D) export profile: the IGES colour numbers of the drawing's line and
// text classes, the two contours of the impression templates and the IGES entity choices. Every
// edit writes the global settings file at once; the contour switches also tell every open
// document that its templates changed (synchronously) and ask for a repaint.

#include "foundation/settings/DrawingExportSettings.h"
#include "inspector/SelectedProfile.h"

class CSelectedDrawingExport : public CSelectedProfile<CSelectedDrawingExport, CDrawingExportProfiles> {
    DECLARE_DYNAMIC(CSelectedDrawingExport)
public:
    static constexpr std::uint32_t kCaptionId = 30449;
    static constexpr std::uint32_t kToolbarId = 477;
    static constexpr std::uint32_t kGroupId = 30531;

    using CSelectedProfile::CSelectedProfile;

    static CDrawingExportProfiles& List() { return GetDrawingExportProfiles(); }
    static void Add(const S2DexportSettings* source) { AddDrawingExportProfile(source); }
    static void Remove(std::uint64_t index) { List().Remove(static_cast<std::size_t>(index)); }

    void AddRows(CPropertyItem* general, const S2DexportSettings& record);
    bool ApplyRow(CPropertyItem& row, S2DexportSettings& record, std::uint32_t& hint);
    void AfterStore();
    void AfterPost(CPropertyItem& row);
};
