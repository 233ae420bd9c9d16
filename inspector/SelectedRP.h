#pragma once
// The page of the rolling position selected in the pass plan: technology values of the
// position and the geometry of its groove cross-section. It holds no position: it always shows
// the plan's selected one and follows the selection (CRPSelectionEvent refreshes every row, a
// CCPChangedEvent for that position or for all of them refreshes all but the "old" rows, which
// keep the values the position had when it became shown). An edit applies only while the
// selected position is still the one the rows show.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CCPChangedEvent;
class CRPSelectionEvent;

class CSelectedRP : public CSelectedTolmirObject {
    DECLARE_DYNCREATE(CSelectedRP)
public:
    enum ERow : std::uint64_t {
        ROW_TYPE = 26,
        ROW_DRAFT = 29,
        ROW_GROOVE = 30,
        ROW_EDGES = 31,
        ROW_TOTAL_REDUCTION = 185,
        ROW_OLD_REDUCTION = 186,
        ROW_REDUCTION = 187,
        ROW_LINK = 188,
        ROW_GROOVE_DEPTH = 189,
        ROW_DRAFT_ANGLE = 190,
        ROW_RESET_RADII = 191,
        ROW_TOP_RADIUS = 192,
        ROW_DIAGONAL_RADIUS = 193,
        ROW_SIDE_RADIUS = 194,
        ROW_RESET_FLASH = 195,
        ROW_FLASH_FRONT = 196,
        ROW_FLASH_REAR = 197,
        ROW_PRODUCT_AREA = 198,
        ROW_IMPRESSION_AREA = 199,
        ROW_FILLING = 200,
        ROW_HEIGHT_CORRECTION = 201,
        ROW_WIDTH_CORRECTION = 202,
        ROW_DRAFT_FRONT = 203,
        ROW_DRAFT_REAR = 204,
        ROW_OLD_LENGTH_CORRECTION = 205,
        ROW_LENGTH_CORRECTION = 206,
        ROW_OLD_RELATIVE_MOTION = 207,
        ROW_RELATIVE_MOTION = 208,
    };

    CSelectedRP() = default;
    ~CSelectedRP() override;

    bool IsDocumentPage() const override { return true; }
    EPageKind GetPageKind() const override { return EPageKind::RollingPosition; }
    void SetObject(void* object) override;
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    void OnActivate() override;
    // Rewrites the computed rows (total reduction, areas, filling) that differ from the plan.
    void OnDocumentRebuilt() override;

    // Rewrites values, enable states, limits and check states of the rows from the selected
    // position; `full` also rewrites the "old" rows.
    void UpdateValues(bool full);

    int GetShownPass() const { return m_shownPass; }
    int GetShownPosition() const { return m_shownPosition; }

private:
    // UpdateValues under the document lock; false when there is no plan or nothing selected.
    bool UpdateRows(bool full);

    void OnCPChanged(CCPChangedEvent* event);
    void OnRPSelection(CRPSelectionEvent* event);

    int m_shownPosition = -1;
    int m_shownPass = -1;
};
