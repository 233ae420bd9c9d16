#pragma once
// The page of the project's title block: cell size, optional field groups, the language of
// the standard cells and the 18 title texts. "Today" puts the local date into the date row
// and commits it at once, as one undo step like any other edit.

#include "inspector/SelectedSheetSettings.h"

class CSelectedTitleblock : public CSelectedSheetSettings {
    DECLARE_DYNCREATE(CSelectedTitleblock)
public:
    static constexpr std::uint64_t ID_DATE = 265;
    static constexpr std::uint64_t ID_DESCRIPTION_FIELDS = 257;

    void GetName(CString& caption) override;
    void FillPropertyGrid() override;
    void UpdateValues() override;

    // The local date as the locale writes it ("%x", at most 128 characters).
    static CString Today();
    // The title text a text row edits, or -1.
    static int TitleTextOfRow(std::uint64_t id);

protected:
    bool ApplyRow(CPropertyItem& row, STemplateLayout& layout) override;
    std::uint32_t DescriptionId() const override { return 30974; }
};
