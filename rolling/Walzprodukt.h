#pragma once
// A rolled product: the workpiece after one pass, an ordered array of owned rolling positions,
// with the initial-contact record of the pass, a dirty word, the link to its plan and the caches
// that hang on a product: six surfaces (product and tool sides) and six drawings. The product
// is the unit of invalidation: every change hint that concerns it ends here.
//
// Surface slots by key (CacheKey below): 0 = 1|4, 1 = 1|8, 2 = 2|4, 3 = 2|8, 4 = 2|0x100|4,
// 5 = 2|0x100|8; the zone bits (0x20, 0x40) are ignored, any other combination selects no slot.
//
// Project-file record (after the class tag; versionable schema 0; little-endian): the position
// array (count, then one object record per position), then 228 bytes:
//   INT 1 (record version); INT pass index (the plan's pass count when not in the list; 0
//   without a plan); INT segment index (0 without a plan); DOUBLE the segment's width, its
//   angle in degrees, its front corner radius, outer_diameter, inner_diameter, flash_size (all
//   six 1.0 without a plan); DOUBLE contact_segment_angle, front_stop, back_stop; 144 BYTE 0.
// Loading reads the version and, only when it is 1, the rest: fields 2 to 9 are skipped and the
// three contact values taken. A damaged record leaves the product as it was.

#include "geometry/core/Geo.h"
#include "platform/CString.h"
#include "platform/RuntimeClass.h"
#include "rolling/CachedDrawing.h"
#include "rolling/ChangeHint.h"
#include "rolling/InitialContact.h"
#include "rolling/ToolSegmentFrame.h"
#include "rolling/Walzposition.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CArchive;
class CBezSurf;
class CGroupArray;
class CVertexArray;
class CComposite;
class CKaliberplan;
class CSurface;
struct STemplateLayout;

// The drawings a product caches.
enum ProductDrawing : int {
    PRODUCT_SCALED_DRAWING = 0,
    PRODUCT_DRAWING = 1,
    PRODUCT_TOOL_DRAWING_8 = 2,
    PRODUCT_TOOL_DRAWING_4 = 3,
    PRODUCT_FRONT_VIEW_8 = 4,
    PRODUCT_FRONT_VIEW_4 = 5,
    PRODUCT_DRAWING_COUNT = 6,
};

// Bits of the dirty words of products and plans.
enum PlanDirtyBits : std::uint32_t {
    DIRTY_PRODUCTS = 1,
    DIRTY_TOOLS = 2,
    DIRTY_REFRESH = 4,
    DIRTY_MASS_CURVES = 8,
    DIRTY_SECTION_POSITIONS = 16,
    DIRTY_GEOMETRY = 32,
    // The plan's alone: its rebuild thread meshes new 3D groups beside the shown ones.
    DIRTY_MESHES = 64,
};

// The bits that key a product's cached surfaces, its roll segments and the transition planes of
// its positions: which body, which half, which variant of the groove, which zone. Code and tests
// spell keys with these names only.
enum CacheKey : int {
    CACHE_PRODUCT = 1,     // the rolled product's surface
    CACHE_GROOVE = 2,      // the roll groove's (tool) surface
    // One bit, two readings. The 3D builders, the caches and the view setup read 4 as the upper
    // roll's side and 8 as the lower roll's; a section's contours, heights and extents and the
    // drawings read the same bits as its halves: 4 the bottom half, 8 the top half.
    CACHE_UPPER = 4,       // the upper roll's side
    CACHE_LOWER = 8,       // the lower roll's side
    CACHE_BOTTOM_HALF = CACHE_UPPER, // of a section's contour
    CACHE_TOP_HALF = CACHE_LOWER,
    CACHE_HALVES = CACHE_UPPER | CACHE_LOWER,
    CACHE_FRONT = 0x20,    // the front zone of a transition (the same surfaces)
    CACHE_REAR = 0x40,     // the rear zone
    CACHE_DEVELOPED = 0x100, // the groove developed flat: the second tool variant

    CACHE_UPPER_PRODUCT = CACHE_PRODUCT | CACHE_UPPER,
    CACHE_LOWER_PRODUCT = CACHE_PRODUCT | CACHE_LOWER,
    CACHE_UPPER_GROOVE = CACHE_GROOVE | CACHE_UPPER,
    CACHE_LOWER_GROOVE = CACHE_GROOVE | CACHE_LOWER,
    CACHE_UPPER_DEVELOPED = CACHE_UPPER_GROOVE | CACHE_DEVELOPED,
    CACHE_LOWER_DEVELOPED = CACHE_LOWER_GROOVE | CACHE_DEVELOPED,
};

inline constexpr int PRODUCT_SURFACE_COUNT = 6;

class CWalzprodukt : public CObject {
    DECLARE_SERIAL(CWalzprodukt)
public:
    // Empty, dirty word 8 | 16, no plan, nothing cached.
    CWalzprodukt();
    // n positions made from the values and the record; the first gets length 0 and fillet 0.
    static std::unique_ptr<CWalzprodukt> CWalzproduktWithPositions(int n, const SRPParams& params,
                                                                   const SCSData& data);
    // Copies of the positions (no plan), the dirty word and the contact record (its computed
    // values reset once a position is added), a new placement, and copies of the caches.
    static std::unique_ptr<CWalzprodukt> CWalzproduktCopy(const CWalzprodukt& other);
    ~CWalzprodukt() override;
    CWalzprodukt(const CWalzprodukt&) = delete;
    CWalzprodukt& operator=(const CWalzprodukt&) = delete;

    void Serialize(CArchive& ar) override;

    // Stores the plan and links every position (and, with a plan, its section) to it.
    void SetPlan(CKaliberplan* plan);
    CKaliberplan* GetPlan() const { return m_pPlan; }

    // Positions; an index outside the array raises CInvalidArgException. Each change links the
    // new position and drops the product's product and tool caches.
    int GetSize() const { return static_cast<int>(m_positions.size()); }
    CWalzposition* GetAt(int index) const;
    int AddPosition(std::unique_ptr<CWalzposition> p);
    void InsertPosition(int index, std::unique_ptr<CWalzposition> p);
    // Deletes the position at index and stores p (which may be null) in its place.
    void SetPositionAt(int index, std::unique_ptr<CWalzposition> p);
    void RemovePositions(int start, int count);
    // Grows the array with empty slots.
    void SetSize(int n);
    int IndexOf(const CWalzposition* p) const;
    const SCSData& GetSectionData(int index) const;

    // The index of the smallest difference score to p (ties to the higher index); -1 when empty.
    int FindBestMatch(const CWalzposition& p) const;
    // Whether this is the last product of its plan.
    bool IsLastProduct() const;

    // Surfaces by flag combination; null for a combination without a slot.
    CGeo* GetCachedGeometry(unsigned flags) const;
    void SetCachedGeometry(unsigned flags, std::unique_ptr<CGeo> surface);
    CCachedDrawing* GetDrawing(ProductDrawing which) const { return m_drawings[which].get(); }
    // Drawings built on request by the installed drawing builder (DrawingCaches.cpp), owned
    // by the product; null, and nothing cached, without builder or geometry. The product
    // drawing and its cold copy (scaled by 1 / the plan's thermal factor of the pass).
    CCachedDrawing* GetProductDrawing(const STemplateLayout& layout, bool cold);
    // The tool drawing of the side of flags (bit 8 set: side 8, else side 4); null for the
    // stock product and without plan, and without the cached tool surface for flags.
    CCachedDrawing* GetToolDrawing(const STemplateLayout& layout, unsigned flags);
    // The front view of the roll segment of that side, on the same terms.
    CCachedDrawing* GetDrawing(const STemplateLayout& layout, unsigned flags);
    // 1 / (1 + e - k s / N): warm pass-k size to cold size; 1 without plan.
    double ColdScale() const;
    void SetDrawing(ProductDrawing which, std::unique_ptr<CCachedDrawing> d) { m_drawings[which] = std::move(d); }

    // 1 the whole product side, 2 the whole tool side, or one slot's combination: frees the
    // slot and its drawings, resets the computed contact values and marks what must be rebuilt.
    void InvalidateCache(unsigned flags);
    // Bit 1 the two product drawings; else bit 8 and bit 4 the tool and front-view drawings of
    // that side.
    void FreeDrawings(unsigned flags);
    void FreeFrontViewDrawings();
    // The product's share of one change hint.
    void InvalidateGeometry(int kind, int index);
    // Product and tool contour of the position's section (every position for index < 0).
    void InvalidateProductSide(int index);
    void InvalidateToolSide(int index);
    // The tool cross-section surfaces of the position (every position for index -1).
    void InvalidatePositionCaches(int index);

    std::uint32_t GetDirty() const { return m_dirty; }
    void SetDirty(std::uint32_t dirty) { m_dirty = dirty; }

    const SICData& GetInitialContact() const { return m_contact; }
    // 1 when nothing changed, else 0.
    int SetInitialContact(const SICData& d);
    const SICPlacement& GetPlacement() const { return m_placement; }
    void SetPlacement(const SICPlacement& p) { m_placement = p; }

    // Derived values of the positions (ProductDerived.cpp), each through the position's
    // setter so the change hints flow. A product without a plan, without roll dimensions or
    // with fewer than two positions is left unchanged. On unchanged data a second call gives
    // bit-identical values and sends nothing; each touches only this product's positions and
    // sections, so a parallel loop may run them product by product.
    // Roll radius allowance, effective radius, radius ratio, impression length and attack angle
    // of positions 1 .. n-1.
    void CalcBiteAngles();
    // CalcBiteAngles, then the positions along product, impression and roll, then UpdateFillets.
    void UpdateGeometry();
    // The effective height and width fillets and their tangent lengths.
    void UpdateFillets();

    // Picking and technology values on the built surfaces (ProductPicking.cpp). The surface
    // carries a CWProdAttachment whose kind tells product (5, 9), tool (6, 10) or second tool
    // (262, 266) side. None of them allocates: the iso display calls them per texel, from
    // several threads at once, and they only read.
    // (position index, fraction of the stretch from the previous position); (n - 1, 1) beyond
    // the last position, for fewer than two positions or a surface without attachment.
    std::pair<int, double> LocatePoint(const CSurface* s, const double uv[2]) const;
    // Whether display types 11 to 14 (leading groove, draft, groove corner values) apply at the
    // point; true for every other type.
    bool AppliesAtPoint(int type, const CSurface* s, const double uv[2]) const;
    // The value of display type 1 .. 24 at the point (second value 0 for the technology
    // types); (0, 0) without attachment, for another type, or before position 1.
    std::pair<double, double> TechnologyValueAt(int type, const double uv[2], const CSurface* s) const;
    // The contact point and normal on the cached surface of flags at the stored contact
    // parameters (side 4: contact_point_b, else contact_point_a), turned by the placement's
    // tool angle about -z; the origin and the zero vector without that surface.
    std::pair<CVertex, CVektor> GetContactFrame(int flags) const;
    // The dimension polyline of code (as UpdateFillets reads it) with the positions' fillet
    // radii, limited to fit; its kind is code.
    std::unique_ptr<CComposite> BuildComposite(int code) const;

    // The 3D product geometry (ProductSurfaces.cpp). Keys: bit 1 product or 2 groove side,
    // bit 4 upper or 8 lower roll, 0x100 the second groove variant; quadrants 1, 2, 4, 8 around
    // the rolling axis (1 and 2 from the lower side, 8 and 4 from the upper side).
    // One surface through the contours of every position of the side, v along the product;
    // null below two positions (product) or two sections (groove).
    std::unique_ptr<CBezSurf> BuildSectionLoft(int key);
    // Fills the cache slot of key 5 or 9 (13: both, 5 first) with the loft turned onto the
    // x axis; a plain product clones the other side when that is cached.
    void EnsureProductSurface(int key);
    // Copies of the cached sides placed in the quadrants and joined where they meet.
    std::unique_ptr<CGroupArray> BuildProductSolid(int quadrants);
    // The solid closed by "Front", "Back" and, for a partial solid, "Center" and "Base"; null
    // when the solid holds nothing (no quadrant, or no surface could be built).
    std::unique_ptr<CGroupArray> Build3DProduct(int quadrants);
    // A copy of the cached surface of key for the quadrants (mirrored at z = 0 for 2 and 4),
    // trim bit 2 dropping the first patch column, bit 1 the first patch row: a surface, a group
    // of two, or null when the surface cannot be had.
    std::unique_ptr<CGeo> GetTrimmedSurface(int quadrants, int key, int trim);

    // The roll segment (ToolSegments.cpp, ToolSegmentFaces.cpp), in the frame of its roll
    // (ToolSegmentFrame.h). Groove keys 2|4 (upper roll) and 2|8 (lower roll), with 0x100 the
    // developed variant laid out straight. Quadrant masks: 9 the half as built (z from 0 to -w),
    // 6 its mirror image, 15 (3, 12) both.
    STSFrame ToolSegmentFrame(int key) const;
    // A roll segment's groove runs from position 1 over at least one more position.
    static constexpr int kMinToolPositions = 3;
    // 1 when the groove surface of key is cached (built now or before, or cloned from the other
    // roll's for a product of plain sections), 0 below three positions (nothing cached).
    int BuildRollerSurface(int key);
    // The cached surface of key, built first when missing (a product key by
    // EnsureProductSurface, a groove key by BuildRollerSurface); null when it cannot be built.
    const CGeo* EnsureCachedSurface(int key);
    // The segment group named by FormatTitle: the groove surfaces, then one group of "Inside",
    // "Front_face" (sharp front corner), "Backface", the mid-plane face for one half and the side
    // faces ("Leftside" at z = -w unless options has 0x10, "Rightside" at +w unless 0x20).
    // Null when the groove surface cannot be built (fewer than three positions).
    std::unique_ptr<CGroupArray> BuildToolSegment(int quadrants, int key, int options);
    // "Backface": ruled from the rear groove contour of the last position down to its shadow on
    // the bore, through the milling curve when the contour ends steeply; doubled by its mirror
    // image for both halves; standing at the segment's end.
    std::unique_ptr<CSurface> BuildBackFace(int quadrants, int key);
    // A side face in the plane z = 0 (the caller places it), from the bore to the barrel.
    std::unique_ptr<CGeo> BuildSideFaces(int key);
    // The mid-plane face "Center" between the bore and the groove's edge at z = 0; null without
    // the groove surface.
    std::unique_ptr<CGeo> BuildCenterGroup(int key);

    // Every position from 1 on takes the finished product's fillet radius (and limit flag) of
    // its column, scaled by the thermal factors, at least the warm stock size where the
    // finished section is more than 10 % smaller (PlanRebuild.cpp). Nothing for the finished
    // product itself or without a plan.
    void AdoptFinishedFillets();

    // The volume of each position 1 .. n-1 from the cached product sides (ProductVolumes.cpp):
    // the strip of the surfaces between its section plane and the previous one, times 4 for a
    // plain product (one side), else 2 (both sides). Needs the sides built; fewer than two
    // positions or a missing side leave the product unchanged.
    void UpdateVolumes();
    // The product's section area along its length (x, area, 0), cleaned of points within 0.01
    // of their neighbours or of the line through them; clears dirty bit 8. Empty when the
    // sides cannot be built.
    std::unique_ptr<CVertexArray> MassDistributionPoints();

    // Lengths from position 1 on (position 0 is the starting face).
    double TotalLength() const;
    double LengthUpTo(int k) const;
    double ImpressionLengthUpTo(int k) const;
    double MaxSectionValue() const;  // largest max_half_height
    double MaxSectionValue2() const; // largest half_width
    double GetToolSegmentLength() const;
    // No section with an asymmetric side: the geometry is built for one quarter.
    bool HasOnlyPlainSections() const;
    // Needs a plan.
    bool HasSegmentCornerRadius() const;
    double GetHalfSegmentWidth() const;

    // The plan's segment index of this product, 0..4; 0 without a plan.
    int GetSegmentIndex() const;
    // "0", "1", "1a" ...: the pass label.
    CString FormatPassName() const;
    // "Finished Product"/"FP", "Pass 2", "Billet".
    CString FormatName(bool shortForm) const;
    // "Segment 2": the tool segment's name.
    CString FormatTitle() const;

protected:
    // The product record without the class tag's owner; CFertigprodukt appends its byte.
    void SerializeProduct(CArchive& ar);
    // Takes the position out without deleting it; the caches go as for a removal.
    std::unique_ptr<CWalzposition> TakePosition(int index);
    void SetInitialContactRecord(const SICData& d) { m_contact = d; }

private:
    void Link(CWalzposition& p);
    void CheckIndex(int index) const;
    int PassIndex() const;

    std::vector<std::unique_ptr<CWalzposition>> m_positions;
    SICData m_contact;
    SICPlacement m_placement;
    std::uint32_t m_dirty = DIRTY_MASS_CURVES | DIRTY_SECTION_POSITIONS;
    CKaliberplan* m_pPlan = nullptr; // observed
    std::unique_ptr<CCachedDrawing> m_drawings[PRODUCT_DRAWING_COUNT];
    std::unique_ptr<CGeo> m_surfaces[PRODUCT_SURFACE_COUNT];
};
