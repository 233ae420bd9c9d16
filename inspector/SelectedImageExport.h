#pragma once
// The page of the image size of exported and copied view images: width, height, whether the
// size follows the content and its largest side; every edit writes the global settings file.

#include "inspector/SelectedObject.h"

class CSelectedImageExport : public CSelectedObject {
    DECLARE_DYNCREATE(CSelectedImageExport)
public:
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
};
