#pragma once
// The page of one mass-distribution curve: display settings, filters, composites (runs of
// sections of the finished product taken as one) and points, with a toolbar that moves,
// copies, deletes, mirrors and shifts the curve and adds and removes filters. It keeps the
// curve's id, never the curve (a curve pointer is good only until the list changes), and
// reads and writes the mass distribution under the document lock. Undo records hold the
// curve's state from before an edit and are made only when the edit changed something.
// Rebuilds asked for by a row's own button run later (RunOnMainThread), so the row whose
// callback is running is never deleted under it. The rows that follow from the curve's points
// (volume, date, and the points of a curve the plan writes) follow every change of the curve
// announced by its event, the plan's rebuild and an undo among them.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CMasListItem;
class CMassenverteilung;
class CMDCurveChangedEvent;

class CSelectedMassDissCurve : public CSelectedTolmirObject {
    DECLARE_DYNAMIC(CSelectedMassDissCurve)
public:
    static constexpr std::uint32_t kToolbar = 469;
    enum ERow : std::uint16_t {
        ROW_VOLUME = 3, // read only
        ROW_DATE = 4,   // read only
        ROW_NAME = 5,
        ROW_SHOW = 7,
        ROW_SHOW_HEADER = 8,
        ROW_COLOR = 9,
        ROW_INITIAL_POINT = 10,
        ROW_FILTER = 13,
        ROW_FACTOR = 14,
        ROW_OFFSET = 15,
        ROW_MINIMUM = 16,
        ROW_MAXIMUM = 17,
        ROW_POINT_X = 173,
        ROW_POINT_AREA = 174,
    };
    enum ECommand : std::uint32_t {
        CMD_MIRROR = 20100,
        CMD_INITIAL_POINT_ZERO = 20101,
        CMD_NEW_FILTER = 20102,
        CMD_FILTER_X2 = 20103,
        CMD_FILTER_X4 = 20104,
        CMD_DELETE_FILTER = 20105,
        CMD_UP = 20652,
        CMD_DOWN = 20653,
        CMD_COPY = 20654,
        CMD_DELETE = 20655,
        CMD_DELETE_LABELS = 20656,
        CMD_EXPORT = 20657,
        CMD_SUPERIMPOSE = 20658,
        CMD_IMPORT = 33264,
    };

    explicit CSelectedMassDissCurve(std::int32_t curveId);
    ~CSelectedMassDissCurve() override;

    bool IsDocumentPage() const override { return true; }
    EPageKind GetPageKind() const override { return EPageKind::MassDistCurve; }
    // The curve's index in the curve list, -1 when it is gone.
    std::int64_t GetPageItemIndex() const override;
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    void OnActivate() override;
    void OnDeactivate(CSelectedObject* next) override;
    std::uint32_t GetToolbarID() override { return kToolbar; }
    std::int64_t OnCommand(std::uint32_t id) override;
    void OnUpdateCommandUI(SCommandState& state) override;

    std::int32_t GetCurveId() const { return m_curveId; }

    void FillFilter(std::int32_t index, bool redraw);
    void FillComposites(bool redraw);
    // The point rows ("Edit point data", collapsed) are made when first read: a long curve's
    // page opens without them, and they show the points as they are then.
    void FillPointData(bool redraw);
    // A composite row's button: 0 create, 1 expand, 2 remove, for its sections first to last.
    void OnCompositeButton(std::int32_t first, std::int32_t last, std::int32_t button);
    // A point row's button: 0 inserts a copy of the point, 1 removes it (3 points at least).
    void OnPointButton(std::int32_t point, std::int32_t button);

    // Derived curves (finished product, pass plan and the other computed kinds) cannot be
    // edited point by point, mirrored or deleted here.
    static bool IsDerivedType(std::int32_t type);

private:
    void HandleCurveChanged(CMDCurveChangedEvent* event);
    // Writes the volume and date rows from the curve when they show other values, and makes the
    // point rows of a curve the plan writes again.
    void RefreshDerived();
    CMassenverteilung* GetMassDist() const;
    CMasListItem* FindCurve() const;
    void Send(std::int32_t id, std::int32_t kind) const;
    // `points`: whether the edit moved points, so that undo puts them back.
    void RecordCurveChange(const CString& description, const CMasListItem& before, bool points = false);
    // The filter index of the selected row or its parent, when that is a filter group.
    std::int32_t SelectedFilter() const;
    void SetHighlight(std::int32_t on);
    void Redraw(CPropertyItem* group);
    // One row a point, with its x and area rows, into the group.
    void MakePointRows(CPropertyItem& group);

    std::int32_t m_curveId;
    CPropertyItem* m_filterGroup = nullptr;
    CPropertyItem* m_compositeGroup = nullptr;
    CPropertyItem* m_pointGroup = nullptr;
};
