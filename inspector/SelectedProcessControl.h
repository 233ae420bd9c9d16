#pragma once
// The page of three plan settings that steer how the plan builds its passes: the rolling
// strategy (a new one drops the rolled products), a user-fixed pass count and the reducer-roll
// database. Edits take effect at once, without snapshot or undo; every edit posts one
// CCPChangedEvent for all positions, changed or not.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CSelectedProcessControl : public CSelectedTolmirObject {
    DECLARE_DYNCREATE(CSelectedProcessControl)
public:
    enum ERow : std::uint64_t {
        ROW_STRATEGY = 152,
        ROW_PASSES = 153,
        ROW_NEW_DATABASE = 155,
        ROW_OLD_DATABASE = 156,
    };

    bool IsDocumentPage() const override { return true; }
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
};
