#pragma once
// Groove cross-sections: the abstract CQuerschnitt and its seven shape classes. A section
// holds one SCSData record and caches its built contours in twelve owned slots.
//
// Project-file record (after the class tag; versionable schema 0; little-endian; values as in
// memory: mm, mm², radians), always written in the current layout of 317 bytes:
//   BYTE 0; INT top_radius_set, diagonal_radius_set, side_radius_set, type, top_skew,
//   bottom_skew; 9 INT 0;
//   DOUBLE target_area, ratio, flash size (the plan's roll dimensions; 3.2 without a plan),
//   draft_angle, leading_groove_depth, 0.0, leading-groove radius (the roll dimensions';
//   489.0 without a plan), top_radius, diagonal_radius, side_radius, height_correction,
//   width_correction, draft_angle_front, asym_top[5], asym_bottom[5], draft_angle_rear;
//   8 DOUBLE 0.0.
// Reading follows the archive's document version: files from 273 on hold this layout (the
// type word and the rear and asymmetric values came in steps up to 279); older files hold
// a short record of an old type byte and a few doubles. Members not in the record keep their
// constructed values; area := target_area. A loaded type word always names the class's own
// shape, and a skew outside 0-4 reads as 0.
//
// Where CQuerschnitt lives (in rolling/):
//   Querschnitt.cpp:       creation by type, copies, the data record, invalidation, scaling
//   SectionRecord.cpp:     stored form (both layouts)
//   SectionValidation.cpp: checked data changes and their notification
//   SectionDimensions.cpp: dimensions
//   ProductContour.cpp:    product contour
//   ToolContour.cpp:       groove contour
//   SectionQueries.cpp:    contour curves, dimensions, extents, section drawing, draft and leading groove
//   MillingCurve.cpp:      milling curve

#include "geometry/core/Geo.h"
#include "platform/RuntimeClass.h"
#include "rolling/ChangeHint.h"
#include "rolling/Observable.h"
#include "rolling/SectionData.h"
#include "rolling/SectionSizing.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class CArchive;
class CComposite;
class CKaliberplan;
struct STDData;
class CWalzposition;

// The contour slots of a section.
enum ContourSlot : int {
    SLOT_PRODUCT_BOTTOM = 0,      // composite, half code 4
    SLOT_PRODUCT_TOP = 1,         // composite, half code 8
    SLOT_GROOVE_BOTTOM_FRONT = 2, // composites
    SLOT_GROOVE_BOTTOM_REAR = 3,
    SLOT_GROOVE_TOP_FRONT = 4,
    SLOT_GROOVE_TOP_REAR = 5,
    SLOT_PRODUCT_BOTTOM_CURVE = 6, // contour curves of slots 0 and 1
    SLOT_PRODUCT_TOP_CURVE = 7,
    SLOT_GROOVE_CURVE_FIRST = 8, // contour curves of slots 2 to 5: 8 to 11
    CONTOUR_SLOT_COUNT = 12,
};

class CQuerschnitt : public CObject, public COberservable<CQuerschnitt> {
    DECLARE_DYNAMIC(CQuerschnitt)
public:
    ~CQuerschnitt() override;
    CQuerschnitt& operator=(const CQuerschnitt&) = delete;

    void Serialize(CArchive& ar) override;

    // Appends the shape's quarter outline to the work composite; 1 on success, 0 when the
    // parameters do not admit the shape.
    virtual int BuildContour() = 0;

    // A new section of the class of the shape code, copied from this one; null for a code
    // that names no shape.
    std::unique_ptr<CQuerschnitt> Clone() const;
    // A new section of the record's shape with a copy of the record, except: the type is the
    // bare shape code (the caller applies the options through SetCSdata), the ratio is fitted
    // to the shape and nothing is valid. Null for a code that names no shape.
    static std::unique_ptr<CQuerschnitt> CreateFromData(const SCSData& data);
    // As CreateFromData, but the new section keeps the record's whole type word, which the
    // caller has checked against the allowed words.
    static std::unique_ptr<CQuerschnitt> CreateWithType(const SCSData& data);
    // Reads a section object: only the seven shape classes are accepted (badClass else).
    static std::unique_ptr<CQuerschnitt> ReadSection(CArchive& ar);

    // Lengths times the factor, areas times its square; angles, corrections, flash radii,
    // ratios, reduction and flags stay. Nothing happens for a factor of exactly 1.
    static void ScaleSection(SCSData& data, double factor);

    // The only way to change the record of an existing section; 0 applied, 1 unchanged,
    // other values for rejections.
    int SetCSdata(const SCSData& data, int notify);
    // Stores the record as given, without checks or notification (snapshots, scaling): the
    // contours are dropped first and stay to be built again.
    void OverwriteCSdata(const SCSData& data);
    SectionDimensions ComputeDimensions(double A, double k, double d, double w, double h) const;

    // Drop the product or the groove contours and clear their valid flag.
    void InvalidateProductContour();
    void InvalidateToolContour();
    // Both contours dropped as by the two above, with what the section's own position built
    // from them, but nothing further out: the owning product's caches and the next pass's tool
    // at this position are left to the caller. A product dropping every section's contours
    // drops those once for all instead of once per section (CWalzprodukt::InvalidateProductSide).
    void DropContoursOfSection();

    // Builds both product halves (slots 0 and 1) to the target area when product_valid is not 1;
    // a half that cannot be built leaves product_valid at 0 (ProductContour.cpp).
    void UpdateProductContour();
    // Builds the four groove halves (slots 2 to 5) when groove_valid is 0 (ToolContour.cpp).
    void UpdateToolContour();
    // The milling curve of the groove (or product) half the build code selects; null when the
    // contour cannot be built (MillingCurve.cpp).
    std::unique_ptr<CGeo> GetMillingCurve(int code);

    // Section queries (SectionQueries.cpp). Build codes: 1 product, 2 groove, 4 bottom, 8 top,
    // 0x20 front, 0x40 rear.
    // The half's curve, kept by the section until the next invalidation; null when the contour
    // cannot be built.
    const CGeo* GetContourCurve(int code);
    // The closed outline of the whole product section, clockwise from the top; null when the
    // product contour is not valid.
    std::unique_ptr<CGeo> BuildSectionDrawing();
    // The leading-groove zone of a product half; null without the leading-groove bit.
    std::unique_ptr<CGeo> BuildLeadingGrooveGeometry(int code);
    // The draft zone at the side; null without the draft bit.
    std::unique_ptr<CGeo> BuildDraftGeometry();
    // 1: product heights (8 top, 4 bottom, else mean; 0x80 less the leading-groove depth);
    // 2: groove heights; else 0. Builds what it reads.
    double GetDimension(int flags);
    // 1: half_width; 2: the groove extents (14 the largest); else 0. Reads stored values only.
    double GetExtent(int flags) const;

    const SCSData& GetCSdata() const { return m_data; }
    std::uint32_t GetType() const { return m_data.type; }
    std::uint32_t GetShape() const { return m_data.type & SECTION_SHAPE_MASK; }
    std::uint32_t GetTypeColor() const { return SectionTypeColor(m_data.type); }

    CKaliberplan* GetPlan() const { return m_pPlan; }
    void SetPlan(CKaliberplan* plan) { m_pPlan = plan; }
    CWalzposition* GetPosition() const { return m_pPosition; }
    void SetPosition(CWalzposition* position) { m_pPosition = position; }
    std::int32_t GetSelected() const { return m_selected; }
    void SetSelected(std::int32_t selected) { m_selected = selected; }

    // Null when not built.
    const CGeo* GetContourSlot(ContourSlot slot) const { return m_slots[slot].get(); }
    void SetContourSlot(ContourSlot slot, std::unique_ptr<CGeo> geo);

    // Zeroes every member of the record.
    static void InitSectionData(SCSData& data);

    // While a rebuild loop runs, each iteration rebuilds its own pass's contours, and a contour
    // reads the side radius of its crest reference, a section of another pass. Before the loop
    // that value is copied into the section (Pin); until Unpin its builds read the copy, so
    // that no build reads a record another iteration may be rewriting.
    void PinCrestReference();
    void UnpinCrestReference() { m_crestPin = {}; }

protected:
    // The composite the shape outline goes to (created empty when missing).
    CComposite& Work();
    // The starting stock's fill factor, 0.9816825 outside a plan.
    double FillFactor() const;
    // The plan's roll dimensions, null outside a plan.
    const STDData* RollData() const;
    // Flash size and default flash corner radius (3 and 3 outside a plan).
    double FlashSize() const;
    double DefaultFlashRadius() const;

    // The record zeroed, flash radii 1.0, ratio 1.001, type 0.
    CQuerschnitt();
    // Plan, selected and the record; the position stays null. Only the slots whose valid flag
    // is set are deep-copied.
    CQuerschnitt(const CQuerschnitt& other);
    // Shape constructors: the shape code and, where the shape has its own, the ratio.
    CQuerschnitt(SectionShape shape, double ratio);

    SCSData m_data;

private:
    // The type word read from a file, made to fit this class.
    std::uint32_t FitLoadedType(std::uint32_t type) const;
    void ReadCurrentLayout(CArchive& ar, std::uint16_t version);
    void ReadOldLayout(CArchive& ar, std::uint16_t version);
    // Sends the hints of an applied edit to the plan (or the finished product's own handling).
    void Notify(const CPHintSet& hints, bool changed);

    // One product half (code 5 or 9) into its slot; false when it cannot be built. Without
    // the crest the half is left in the work composite (the groove's rebuild).
    bool BuildProductHalf(int code, bool withCrest = true);
    // The section's and its position's part of InvalidateProductContour and InvalidateToolContour.
    void DropProductContour();
    void DropToolContour();

    // The half-pipeline steps after the outline.
    bool ApplyAsymmetricStep(CComposite& c, int code);
    void ApplyLeadingGrooveCrest(CComposite& c);
    double CrestRadius(double depth);
    double LeadingGrooveDepthUsed() const;
    // One groove half (0x26, 0x46, 0x2A, 0x4A) into its slot; its area.
    double BuildGrooveHalf(int code);
    // The section in the same column that the crest radius compares with; null for none.
    const CQuerschnitt* CrestReference() const;
    // Its side radius (the pinned copy while pinned); nothing without a crest reference.
    std::optional<double> CrestSideRadius() const;

    // The last product contour built: what it was built from and what it left. An edit that
    // only goes back and forth (a search over a reduction, a value set and restored) asks for
    // a contour from inputs it was already built from; that one is taken back
    // (ProductContour.cpp).
    struct SProductInputs;
    struct SProductMemo;
    SProductInputs CurrentProductInputs() const;
    bool TakeBackProductContour(const SProductInputs& inputs);
    void KeepProductContour(const SProductInputs& inputs);

    CKaliberplan* m_pPlan = nullptr;      // observed; null outside a plan
    CWalzposition* m_pPosition = nullptr; // observed; the owner
    std::int32_t m_selected = 0;          // 1 on the plan's selected section
    std::unique_ptr<CComposite> m_pWork;  // the composite a builder is filling
    std::array<std::unique_ptr<CGeo>, CONTOUR_SLOT_COUNT> m_slots;
    std::unique_ptr<SProductMemo> m_productMemo; // never copied: a copy builds its own
    struct SCrestPin {
        bool pinned = false;
        std::optional<double> sideRadius;
    };
    SCrestPin m_crestPin; // never copied: a copy reads its reference live
};

// The seven shapes. Each sets its code (and ratio) and builds its own outline.
#define TOLMIR_SECTION_SHAPE(class_name)                                                                    \
    class class_name : public CQuerschnitt {                                                                \
        DECLARE_SERIAL(class_name)                                                                          \
    public:                                                                                                 \
        class_name();                                                                                       \
        class_name(const class_name& other) = default;                                                      \
        /* A copy of any section's data under this class (Clone). */                                        \
        explicit class_name(const CQuerschnitt& other) : CQuerschnitt(other) {}                             \
        int BuildContour() override;                                                                        \
    };

TOLMIR_SECTION_SHAPE(CKreis)    // round, code 1
TOLMIR_SECTION_SHAPE(CQuadrat)  // square, code 2
TOLMIR_SECTION_SHAPE(CLinse)    // lens, code 3, ratio 1.5
TOLMIR_SECTION_SHAPE(CFlach)    // flat square, code 4
TOLMIR_SECTION_SHAPE(CRechteck) // rectangle, code 5, ratio 1.5
TOLMIR_SECTION_SHAPE(CRaute)    // rhomb, code 6
TOLMIR_SECTION_SHAPE(COval)     // oval, code 8, ratio 2.0

#undef TOLMIR_SECTION_SHAPE
