#pragma once
// The starting stock of a plan: the bar the first product is made from, with the thermal data
// that scale every pass. Sizes in mm, fractions for expansion and shrinkage, kg/m³, kg/m.
//
// Project-file record (after the class tag; versionable schema 0; little-endian), 133 bytes:
//   INT 1; BYTE shape; DOUBLE size, thermal_expansion, thermal_shrinkage, oxide_layer, density,
//   fill_factor; 80 BYTE reserved.
// Files before 274: fill_factor reads as 0.968264 and the record is BYTE shape, DOUBLE size,
// thermal_expansion, thermal_shrinkage, oxide_layer, density (259 to 273); before 259 DOUBLE
// thermal_expansion, thermal_shrinkage, oxide_layer, density, BYTE, and when that byte is not
// 0 a section object whose shape and area give the shape and size. weight_per_metre is always
// recomputed. A damaged record leaves the stock as it was.

#include "platform/RuntimeClass.h"
#include "rolling/SectionData.h"

#include <cstdint>
#include <type_traits>

class CArchive;
class CKaliberplan;

struct SRMData {
    std::uint8_t shape;       // 1 round, 2 square, 4 flat square
    double size;              // diameter or edge length, cold
    double oxide_layer;       // breaks off when rolling starts
    double thermal_expansion; // room to forging temperature
    double thermal_shrinkage; // while all passes are rolled
    double density;
    double fill_factor; // area of a rounded square = f x edge²
    double weight_per_metre;
    std::uint8_t reserved[80]; // kept as stored
};

static_assert(std::is_trivially_copyable_v<SRMData>);

class CAusgangsmaterial : public CObject {
    DECLARE_SERIAL(CAusgangsmaterial)
public:
    CAusgangsmaterial();

    void Serialize(CArchive& ar) override;

    // Every field 0 except fill_factor 0.9816825.
    static void InitData(SRMData& data);
    // A new plan's stock: round 50 mm, 1.5 % expansion, 0.15 % shrinkage, 0.1 mm oxide, steel.
    void LoadDefaults();

    // 0 cold size; 1 warm without oxide; 2 after the last pass; 3 warm brought back cold;
    // 4 after the given pass; 0 for other kinds.
    double GetSize(int kind, int pass) const;
    // The area of a bar of that size in the stock's shape.
    double AreaOfSize(double d) const;
    // A section record for the stock product at the size of the kind.
    void GetProductData(SCSData& out, int kind) const;

    const SRMData& GetData() const { return m_data; }
    // 1 applied and notified; 0 nothing changed or rejected (shrinkage not below expansion, or
    // a value that is not finite), nothing applied.
    int SetData(const SRMData& proposed);
    // Without validation or notification (snapshots); the weight is recomputed.
    void SetDataDirect(const SRMData& data);

    CKaliberplan* GetPlan() const { return m_pPlan; }
    void SetPlan(CKaliberplan* plan) { m_pPlan = plan; }

private:
    void UpdateWeight();

    CKaliberplan* m_pPlan = nullptr; // observed
    SRMData m_data{};
};
