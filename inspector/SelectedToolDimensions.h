#pragma once
// The page of the plan's roll dimensions: roll diameters, flash gap, impression defaults, the
// widths, front corner radii and angles of the five tool segments (each group of five can be
// coupled by its "Same size" flag), the cutter radius and the feather-key groove and tongue.
// Edits are not recorded for undo; each accepted one posts CTDChangedEvent, which refreshes
// the rows (of any document's event: the page rereads its own).

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CTDChangedEvent;
struct STDData;

class CSelectedToolDimensions : public CSelectedTolmirObject {
    DECLARE_DYNCREATE(CSelectedToolDimensions)
public:
    enum ERow : std::uint64_t {
        ROW_OUTER_DIAMETER = 63,
        ROW_INNER_DIAMETER = 64,
        ROW_FLASH_SIZE = 65,
        ROW_WIDTH_FIRST = 66, // 66-70
        ROW_SAME_WIDTH = 71,
        ROW_OUTER_FRONT_RADIUS = 72,
        ROW_CORNER_FIRST = 73, // 73-77
        ROW_SAME_CORNER = 78,
        ROW_CUTTER_RADIUS = 79,
        ROW_FLASH_RADIUS = 80,
        ROW_DRAFT_ANGLE = 81,
        ROW_GROOVE_DEPTH = 82,
        ROW_GROOVE_RADIUS = 83,
        ROW_ANGLE_FIRST = 84, // 84-88
        ROW_SAME_ANGLE = 89,
        ROW_GROOVE_INNER = 90,
        ROW_GROOVE_OUTER = 91,
        ROW_KEY_DEPTH = 92,
        ROW_CHAMFER = 93,
        ROW_GROOVE_GROUND = 94,
        ROW_TONGUE_DEPTH = 95,
        ROW_TONGUE_INNER = 96,
    };

    ~CSelectedToolDimensions() override;
    bool IsDocumentPage() const override { return true; }
    EPageKind GetPageKind() const override { return EPageKind::ToolDimensions; }
    void SetObject(void* object) override;
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    void UpdateValues();

private:
    void OnTDChanged(CTDChangedEvent* event);
};
