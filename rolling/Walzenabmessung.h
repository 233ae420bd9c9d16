#pragma once
// The roll dimensions of a plan: the two rolls, the default radii and angles that sections use
// without values of their own, up to five tool segments (one per pass) and the feather-key
// groove and tongue between neighbouring segments. Lengths in mm, angles in radians.
//
// Project-file record (after the class tag; versionable schema 0; little-endian), 270 bytes:
//   BYTE same_width, same_angle; 28 BYTE 0; DOUBLE outer_diameter, inner_diameter,
//   front_corner_radius[0], flash_size, default_flash_corner_radius, cutter_radius,
//   segment_width[0..4], segment_angle[0..4] (in degrees), default_leading_groove_depth,
//   default_draft_angle (radians), leading_groove_radius, groove_inner_diameter,
//   groove_outer_diameter, key_groove_depth, chamfer_depth, groove_ground_radius,
//   tongue_inner_diameter, tongue_depth; 32 BYTE 0.
// The one corner radius read goes into all five segments; outer_front_radius,
// same_corner_radius and the name are not stored and keep their values. After reading, the
// groove and tongue are completed (ValidateRollDimensions). A damaged record leaves the object
// as it was.

#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <type_traits>

class CArchive;
class CKaliberplan;

inline constexpr int ROLL_SEGMENT_COUNT = 5;

struct STDData {
    double outer_diameter;              // distance of the two roll axles
    double inner_diameter;              // shaft diameter
    double outer_front_radius;          // front face to flash shoulder
    double flash_size;                  // complete flash gap between the rolls
    double default_flash_corner_radius; // for sections without their own
    double cutter_radius;               // narrowest milling radius
    double segment_width[ROLL_SEGMENT_COUNT];
    double front_corner_radius[ROLL_SEGMENT_COUNT];
    double segment_angle[ROLL_SEGMENT_COUNT];
    double default_leading_groove_depth;
    double default_draft_angle;
    double leading_groove_radius; // above 500: a straight line
    std::uint8_t same_width;      // editor: all segments as segment 1
    std::uint8_t same_corner_radius;
    std::uint8_t same_angle;
    double groove_inner_diameter;
    double groove_outer_diameter;
    double key_groove_depth; // 0: no groove
    double chamfer_depth;    // 0: no chamfer
    double groove_ground_radius;
    double tongue_inner_diameter;
    double tongue_depth; // 0: no tongue
};

static_assert(std::is_trivially_copyable_v<STDData>);

// The constructor defaults; then ValidateRollDimensions (which keeps them).
void InitRollDimensions(STDData& data);
// Fills the groove and tongue values a record lacks, and the standard groove of the roll size.
void ValidateRollDimensions(STDData& data);
// The roll values a new plan starts from: the constructor defaults with the new-plan sizes over them.
STDData NewPlanRollData();

class CWalzenabmessung : public CObject {
    DECLARE_SERIAL(CWalzenabmessung)
public:
    // Name "Tool segment", InitRollDimensions, no plan.
    CWalzenabmessung();

    void Serialize(CArchive& ar) override;

    const STDData& GetData() const { return m_data; }
    // 0 applied and notified; 1 nothing changed; 2 to 14 rejected (see the .cpp), 100 a value
    // that is not finite. Nothing is applied unless the result is 0.
    int SetData(const STDData& proposed);
    // Without validation or notification (new plans, snapshots).
    void SetDataDirect(const STDData& data) { m_data = data; }

    const CString& GetName() const { return m_name; }
    CKaliberplan* GetPlan() const { return m_pPlan; }
    void SetPlan(CKaliberplan* plan) { m_pPlan = plan; }

private:
    CString m_name;
    STDData m_data{};
    CKaliberplan* m_pPlan = nullptr; // observed
};
