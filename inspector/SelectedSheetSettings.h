#pragma once
// What the sheet-layout and title-block pages share: both edit the project's sheet layout
// record, commit every effective change as one undo step (the layout from before in a
// CTPChange), have the sheet laid out again and send CTemplateChangedEvent at once; both show
// the stored values again whenever that event arrives (their own edits, undo, redo), whichever
// document it names. A value equal to the stored one records nothing and returns 0.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CTemplateChangedEvent;
struct STemplateLayout;

class CSelectedSheetSettings : public CSelectedTolmirObject {
    DECLARE_DYNAMIC(CSelectedSheetSettings)
public:
    // Follows CTemplateChangedEvent for as long as the page lives.
    CSelectedSheetSettings();

    bool IsDocumentPage() const override { return true; }
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;

    // Writes the stored values into the rows, found by data id.
    virtual void UpdateValues() = 0;
    void OnTemplateChanged(CTemplateChangedEvent* event);

protected:
    // The row's value into the layout; false for an id that names no field.
    virtual bool ApplyRow(CPropertyItem& row, STemplateLayout& layout) = 0;
    // "...: %s changed", filled with the row's name: the undo step's text.
    virtual std::uint32_t DescriptionId() const = 0;
    // The layout held by the project's sheet; null without a document.
    const STemplateLayout* StoredLayout() const;
};
