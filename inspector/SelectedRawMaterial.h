#pragma once
// The page of the plan's starting stock: shape, size, scale, thermal expansion and contraction,
// density and the weight factor of squares, with the areas, lengths and weight that follow.
// It keeps no state and follows no event: every operation reads the stock afresh.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CSelectedRawMaterial : public CSelectedTolmirObject {
    DECLARE_DYNCREATE(CSelectedRawMaterial)
public:
    enum ERow : std::uint64_t {
        ROW_SIZE = 21,
        ROW_SCALE = 22,
        ROW_EXPANSION = 23,
        ROW_CONTRACTION = 24,
        ROW_DENSITY = 25,
        ROW_SHAPE = 26,
        ROW_WEIGHT_RULE = 56,
        ROW_FACTOR = 57,
        ROW_WEIGHT = 58,
        ROW_LENGTH_COLD = 59,
        ROW_LENGTH_WARM = 60,
        ROW_AREA_COLD = 61,
        ROW_AREA_WARM = 62,
    };
    // The weight factors the options of row 56 stand for (keys 1, 2, 3; 4 is user defined).
    static constexpr double kMinimumFactor = 0.968264;
    static constexpr double kMaximumFactor = 0.995101;
    static constexpr double kMeanFactor = 0.9816825;

    bool IsDocumentPage() const override { return true; }
    EPageKind GetPageKind() const override { return EPageKind::RawMaterial; }
    void GetName(CString& caption) override;
    std::uint32_t OnPropertyChanged(CPropertyItem* row) override;
    void FillPropertyGrid() override;
    void OnActivate() override;
    bool OnSelectedRowChanged(CPropertyItem* newItem, CPropertyItem* oldItem) override;

    // Writes the stock's weight per metre into its row.
    void RefreshWeight();
    // The string id row 56 shows for the shape code and weight factor.
    static std::uint32_t WeightRuleText(std::uint32_t shape, double factor);
};
