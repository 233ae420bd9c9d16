#pragma once
// The page of the interface language: one radio row per language (data id 353 + its number,
// 0 the system's language); a choice is stored and the global settings file written.

#include "inspector/SelectedObject.h"

class CSelectedLanguageSettings : public CSelectedObject {
    DECLARE_DYNCREATE(CSelectedLanguageSettings)
public:
    static constexpr std::uint64_t ID_FIRST = 353;
    static constexpr std::uint64_t ID_LAST = 360;

    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
};
