#pragma once
// The page of the autosave: the interval of the recovery copies in minutes (0: off). A value
// outside 0 to 1440 minutes is refused with a message and changes nothing; a taken one is in
// force at once (the application stores it in its workspace).

#include "inspector/SelectedObject.h"

class CSelectedAutosaveSettings : public CSelectedObject {
    DECLARE_DYNCREATE(CSelectedAutosaveSettings)
public:
    static constexpr std::uint64_t ROW_INTERVAL = 361;

    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
};
