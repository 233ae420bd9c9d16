#pragma once
// A rolling position: one cross-section of the workpiece in one pass and the process values of
// the stretch between the previous cross-section and this one. The position owns its section
// and caches six derived objects (three drawings, the product cross-section surface and the two
// tool cross-section surface groups); the section's own invalidations free them.
//
// Project-file record (after the class tag; versionable schema 0; little-endian), 234 bytes
// after the section object:
//   the section (object record); DOUBLE length, fillet_radius, relative_motion,
//   impression_length, roll_angle, attack_angle, volume, height_fillet_radius, 0.0, 0.0,
//   section reduction, flash_corner_radius_front, flash_corner_radius_rear, 0.0, 0.0,
//   section ratio, 0.0, 0.0, length_correction, 7 x 0.0;
//   INT section flash_radii_set, leading_groove_depth_set, draft_angle_set, reduction_linked;
//   BYTE spread_table; 9 BYTE 0.
// Loading takes width_fillet_radius from height_fillet_radius, leaves the values not in the
// record at their defaults, and hands the section values to the section's validated setter; a
// stored front flash radius of 0 reads as 1.0 and a rear one of 0 as the front one. A damaged
// record leaves the position as it was.

#include "geometry/core/Geo.h"
#include "platform/RuntimeClass.h"
#include "rolling/CachedDrawing.h"
#include "rolling/Observable.h"
#include "rolling/PositionParams.h"
#include "rolling/Querschnitt.h"

#include <cstdint>
#include <memory>

class CArchive;
class CBezSurf;
struct STemplateLayout;
class CKaliberplan;
class CPlane;
class CWalzprodukt;

// The drawings a position caches.
enum PositionDrawing : int {
    POSITION_SCALED_PRODUCT_TEMPLATE = 0, // the product template at cold size
    POSITION_PRODUCT_TEMPLATE = 1,
    POSITION_TOOL_TEMPLATE = 2,
    POSITION_DRAWING_COUNT = 3,
};

// The cross-section surfaces a position caches: the product's and the two tool variants'.
enum PositionSurface : int {
    POSITION_PRODUCT_SURFACE = 0,
    POSITION_TOOL_SURFACE = 1,        // a group of surfaces
    POSITION_SECOND_TOOL_SURFACE = 2, // a group of surfaces, flag 0x100
    POSITION_SURFACE_COUNT = 3,
};

// A neighbour a position lacks (before the first, after the last) stands this far along the
// axis, mm: far enough that its section plays no part in the transitions and volumes.
inline constexpr double kPhantomDistance = 1000.0;

class CWalzposition : public CObject, public CObserver<CQuerschnitt> {
    DECLARE_SERIAL(CWalzposition)
public:
    // length 1.0, everything else zero or null.
    CWalzposition();
    // The values and a clone of the other's section; plan, product and caches start null.
    static std::unique_ptr<CWalzposition> CWalzpositionCopy(const CWalzposition& other);
    // The values and a new section made from the record (its shape code only, no options);
    // the position does not observe that section yet.
    static std::unique_ptr<CWalzposition> CWalzpositionFromData(const SRPParams& params, const SCSData& data);
    ~CWalzposition() override;
    CWalzposition(const CWalzposition&) = delete;
    CWalzposition& operator=(const CWalzposition&) = delete;

    void Serialize(CArchive& ar) override;

    const SRPParams& GetParams() const { return m_params; }
    // The one way to change the values: 0 applied (and notified when in a plan), 1 nothing
    // changed, 2 length below 4 mm on a position after the first, 7 negative fillet radius,
    // 4 length correction beyond twice the length or below minus half of it, 100 a value that
    // is not finite. A rejection (the last failing check wins) leaves every value as it was and
    // tells nothing.
    int SetParams(const SRPParams& proposed);
    // SetParams without the notification: the hints of an applied change (code 0) are added to
    // `hints` for the caller to send (the plan changing many positions at once).
    int StoreParams(const SRPParams& proposed, CPHintPairs& hints);
    // Without checks or notification (scaling, snapshots).
    void SetParamsDirect(const SRPParams& params) { m_params = params; }

    CQuerschnitt* GetQuerschnitt() const { return m_section.get(); }
    // Installs the section (the position owns it from now on): it keeps its selection flag only
    // when the position had a section before; the old one is deleted.
    void SetQuerschnitt(std::unique_ptr<CQuerschnitt> section);
    // 0 changed, 1 unchanged, 2 a type word that is not allowed, else the section setter's code.
    int ChangeSectionType(std::uint32_t newType);

    // Exact equality of the lengths, fillet and section values that define a finished product.
    bool IsEqual(const CWalzposition& other) const;
    // 0 for a perfect match; larger for a worse one.
    int DifferenceScore(const CWalzposition& other) const;

    // The section's new ratio from its reduction and the previous pass (Spread.cpp): 0 when
    // the position is not in a product of the plan, else 1 (also when nothing changed).
    int CalcSpread();

    // Bit 1 drops the product cross-section surface; otherwise bit 2 drops both tool surfaces.
    void InvalidateGeometry(int kind);
    // Drops all six caches and the product's product and tool caches.
    void OnSectionChanged();
    // What the section's product or tool contour invalidation frees here.
    void FreeProductSide();
    void FreeToolSide();
    // The three drawings (a changed drawing scale).
    void FreeDrawings();

    // Where the cross-section lies (TransitionPlanes.cpp). Flags: bit 1 product, 2 tool, 4 and
    // 8 the halves, 0x100 the second tool variant, 0x20 and 0x40 the zone in front of and
    // behind the section. The product axis is x; the roll turns about an axis parallel to z at
    // half the outer roll diameter from it.
    // Flag 1: on the product axis; 0x100: on the developed impression; else on the roll circle
    // at roll_angle.
    CVertex GetAxisPoint(int flags) const;
    // Through the axis point, normal x; for the tool (without 0x100) radial to the roll.
    CPlane GetSectionPlane(int flags) const;
    // The plane that bounds the transition zone in front of (0x20) or behind (0x40) the
    // section: 1 with out set, 0 when it cannot be built or neither zone is asked for. Reads
    // the neighbours' front values and fillet tangents; a missing neighbour stands 1000 mm
    // away on the straight continuation. Allocates nothing once the contours are built.
    int GetTransitionPlane(int flags, CPlane& out) const;
    // GetTransitionPlane that builds nothing: 0 as well when a contour it reads (this
    // position's or a neighbour's, on the side of the flags) is not built. What drawing
    // builders on worker threads ask, since building a contour frees the product's caches.
    int PeekTransitionPlane(int flags, CPlane& out) const;
    // False only when both transition planes exist and coincide (parallel normals, the rear
    // origin within 0.1 mm of the front plane).
    bool HasTransitionZone(int flags) const;

    // Geometry built from the cross-section (SectionSurfaces.cpp); each new object belongs to
    // the caller, null when its contour or its product surface cannot be had.
    // The ruled surface of the stretch in front of the position (x > 0: from this section
    // to the same contour at axial place x), bounded by the transition planes; null for
    // position 0.
    std::unique_ptr<CBezSurf> BuildTransitionSurface(int flags, double x) const;
    // The closed contour of one half (4 or 8) mirrored into a whole, or of both halves.
    std::unique_ptr<CGeo> BuildContourCurve(int flags) const;
    // The planar "Crosssection" face of the product, placed by the product's placement.
    std::unique_ptr<CGeo> BuildProductSectionSurface() const;
    // The planar "Crosssection" face of one tool side.
    std::unique_ptr<CGeo> BuildToolSectionSurface(int flags) const;
    // The product face (flag 1) or the group of tool faces of the flags' sides; built when
    // missing and kept until the section's contours change. Tool faces: null for position 0.
    CGeo* GetSectionSurface(int flags);
    std::unique_ptr<CGeo> BuildSectionSurface(int flags) const;

    CKaliberplan* GetPlan() const { return m_pPlan; }
    void SetPlan(CKaliberplan* plan) { m_pPlan = plan; }
    CWalzprodukt* GetProduct() const { return m_pProduct; }
    void SetProduct(CWalzprodukt* product) { m_pProduct = product; }

    // The product template of the position (DrawingCaches.cpp): built by the installed drawing
    // builder on first request, its cold copy (scaled by 1 / the plan's thermal factor of the
    // pass) made from it on the first cold request. Null, and nothing cached, without builder
    // or product contour. Owned by the position.
    CCachedDrawing* GetTemplate(const STemplateLayout& layout, bool cold);
    // The groove template; no cold copy.
    CCachedDrawing* GetToolTemplate(const STemplateLayout& layout);

    // Null when not built.
    CCachedDrawing* GetDrawing(PositionDrawing which) const { return m_drawings[which].get(); }
    void SetDrawing(PositionDrawing which, std::unique_ptr<CCachedDrawing> d) { m_drawings[which] = std::move(d); }
    CGeo* GetSurface(PositionSurface which) const { return m_surfaces[which].get(); }
    void SetSurface(PositionSurface which, std::unique_ptr<CGeo> s) { m_surfaces[which] = std::move(s); }

private:
    // The index in the product, -1 without a product or when not in it.
    int IndexInProduct() const;
    // The plan's pass index of the product; -1 without a plan.
    int PassIndex() const;

    SRPParams m_params;
    std::unique_ptr<CQuerschnitt> m_section;
    CKaliberplan* m_pPlan = nullptr;      // observed
    CWalzprodukt* m_pProduct = nullptr;   // observed; the owner
    std::unique_ptr<CCachedDrawing> m_drawings[POSITION_DRAWING_COUNT];
    std::unique_ptr<CGeo> m_surfaces[POSITION_SURFACE_COUNT];
};
