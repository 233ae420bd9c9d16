#pragma once
// The page of the plan's starting stock: shape, size, scale, thermal expansion and contraction,
// density and the weight factor of squares, with the areas, lengths and weight that follow.
// It keeps no state: every operation reads the stock afresh. The rows that follow from others
// (areas, lengths, weight) are written again after every edit, after a change of the stock or the
// plan made elsewhere (another page, undo) and after a rebuild of the plan.

#include "inspector/SelectedTolmirObject.h"

#include <cstdint>

class CKaliberplan;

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
    void SetObject(void* object) override;
    void OnDocumentRebuilt() override;

    // The values of the rows that follow from the stock and the plan's first product.
    struct SDerived {
        double areaCold = 0.0;
        double areaWarm = 0.0;
        double lengthCold = 0.0;
        double lengthWarm = 0.0;
        double weight = 0.0;
    };
    static SDerived Derived(const CKaliberplan& plan);
    // Writes the stock's weight per metre into its row (with the other derived rows).
    void RefreshWeight();
    // Writes every derived row (areas, lengths, weight) from the stock and the plan, under the
    // document lock; rows already showing their value are left alone.
    void RefreshDerived();
    // The string id row 56 shows for the shape code and weight factor.
    static std::uint32_t WeightRuleText(std::uint32_t shape, double factor);
};
