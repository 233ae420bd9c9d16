#pragma once
// The page of the spine line of the project's mass distribution: one group per point with the
// point and its corner radius, and the commands that digitize points in the CAD view, append,
// insert and delete points. The radius list is grown to the point count (with the current
// profile's default radius) before any radius is read or written, so no index reaches past it.
// No edit of this page is recorded for undo.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CMassenverteilung;

class CSelectedSpineLine : public CSelectedTolmirObject {
    DECLARE_DYNCREATE(CSelectedSpineLine)
public:
    static constexpr std::uint32_t kToolbar = 473;
    static constexpr std::uint16_t ROW_POINT = 157;
    static constexpr std::uint16_t ROW_RADIUS = 158;
    enum ECommand : std::uint32_t {
        CMD_DIGITIZE = 20300,
        CMD_APPEND = 20301,
        CMD_DELETE = 20302,
        CMD_INSERT = 20303,
        CMD_DELETE_ALL = 20304,
        CMD_IMPORT = 20305,
    };

    bool IsDocumentPage() const override { return true; }
    EPageKind GetPageKind() const override { return EPageKind::SpineLine; }
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    std::uint32_t GetToolbarID() override { return kToolbar; }
    std::int64_t OnCommand(std::uint32_t id) override;
    void OnUpdateCommandUI(SCommandState& state) override;

    // The corner radius of spine points without one of their own: the current profile's.
    static double DefaultRadius();

private:
    CMassenverteilung* GetMassDist() const;
    // The point index of the grid's selected row, or -1.
    std::int32_t SelectedPoint() const;
    bool CanDigitize() const;
};
