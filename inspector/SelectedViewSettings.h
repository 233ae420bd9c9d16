#pragma once
// The page of one view setup: how the tool-segment view draws the reference system, the tool
// segments, the rolled products and the initial contact. Edits go to a working copy first; when
// it then differs from the stored setup in anything but the name, kind 2 is posted, the view
// setups file is written at once and, for the current setup, every open document is refreshed.
// A rename posts kind 3 only (names stay distinct among the setups, since the file keeps each
// setup under its name). An index outside the list shows no rows and ignores edits and commands.

#include "foundation/settings/ViewSetups.h"
#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CSelectedViewSettings : public CSelectedTolmirObject {
    DECLARE_DYNAMIC(CSelectedViewSettings)
public:
    static constexpr std::uint32_t kCaptionId = 30986;
    static constexpr std::uint32_t kToolbarId = 472;
    static constexpr std::uint64_t ID_NAME = 306;
    static constexpr std::uint64_t ID_ACTIVE = 6;

    // The page holds a copy of the setup at the index.
    explicit CSelectedViewSettings(std::uint64_t index);

    // A new setup as the "new" command adds it: named "Unnamed", 50 mm between tools, products
    // shown as solids and wireframes.
    static SViewSetup NewSetup();

    std::uint64_t GetIndex() const { return m_index; }
    const SViewSetup& GetWorkingCopy() const { return m_setup; }
    bool IsValid() const;

    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    std::uint32_t GetToolbarID() override { return kToolbarId; }
    std::int64_t OnCommand(std::uint32_t id) override;
    void OnUpdateCommandUI(SCommandState& state) override;

private:
    // The row's value into the working copy; false for an id no field has.
    bool ApplyRow(CPropertyItem& row);
    void QueueAdd(bool copy);

    std::uint64_t m_index;
    SViewSetup m_setup;
};
