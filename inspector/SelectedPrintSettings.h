#pragma once
// The page of the print margins: four whole-millimetre margins; every edit writes the print
// settings file.

#include "inspector/SelectedObject.h"

class CSelectedPrintSettings : public CSelectedObject {
    DECLARE_DYNCREATE(CSelectedPrintSettings)
public:
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
};
