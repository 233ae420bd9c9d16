#pragma once
// The page of the project's drawing sheet: paper, drawing elements, scales, line widths,
// dimension style, hatching and frame. The paper is stored as its table id, its short and long
// side and a landscape flag; the page shows width and height and finds the table entry whose
// sides equal the typed ones exactly ("User defined" otherwise).

#include "inspector/SelectedSheetSettings.h"

class CSelectedTemplateLayout : public CSelectedSheetSettings {
    DECLARE_DYNCREATE(CSelectedTemplateLayout)
public:
    static constexpr std::uint64_t ID_PAPER = 209;
    static constexpr std::uint64_t ID_WIDTH = 210;
    static constexpr std::uint64_t ID_HEIGHT = 211;
    static constexpr std::uint64_t ID_ORIENTATION = 212;

    void GetName(CString& caption) override;
    void FillPropertyGrid() override;
    void UpdateValues() override;

    // The paper table entry (1 to 31) whose sides equal the stored ones exactly, else 0.
    static int ShownPaperRow(const STemplateLayout& layout);

protected:
    bool ApplyRow(CPropertyItem& row, STemplateLayout& layout) override;
    std::uint32_t DescriptionId() const override { return 30968; }
};
