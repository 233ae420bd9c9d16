#pragma once
// CSchablone: one template drawing, a flat 2D picture of geometry objects (an owned
// CGroupArray) and dimensions (owned CBem), with a kind number that tells the sheet what it
// shows (kinds in drawing/sheet/TemplateLayout.h). The rolling model caches templates through
// CCachedDrawing; the sheet places copies of them.
//
// Stored form (framework archive, schema 0, little-endian):
//   int32 1 (version, ignored when read), int32 n = number of group members (0 without group);
//   when n != 0: kind (byte), name (archive string), four int32 0 (ignored when read),
//   the members as a framework object array (count + one CGeo record each), a framework word
//   array of n zero words (count + words, discarded), the dimensions as a framework object
//   array (count + one CBem record each).
// With n = 0 nothing follows, so a template with dimensions but no geometry loses its
// dimensions when stored: that is the file format and is kept. Not stored: the group's name,
// sheetOffset, auxPoint, scaledCopy and the source links. A member that is not a CGeo or a
// dimension that is not a CBem ends in CArchiveException.
//
// Where CSchablone lives (drawing/templates/): Schablone.cpp (copies, scaling, stored form),
// PassTemplate.cpp (the two templates of a rolling position), ProductTemplate.cpp (the side
// view of a product), ToolDrawing.cpp (the tool segment's centre section),
// FrontViewTemplate.cpp (the roll segment's front view),
// FrontViewDimensions.cpp (the front view's dimensions).
//
// CMittelschnitt and CSQuerschnitt exist only so that older files holding them can be read:
// CMittelschnitt appends 24 zero bytes, CSQuerschnitt int32 -1 and 16 zero bytes.

#include "geometry/core/Box.h"
#include "geometry/core/Vertex.h"
#include "platform/CString.h"
#include "platform/RuntimeClass.h"
#include "rolling/CachedDrawing.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CBem;
class CDrawAttachment;
class CGeo;
class CGroupArray;
class CWalzposition;
class CWalzprodukt;
struct SFrontViewSizes;
struct STemplateLayout;

class CSchablone : public CObject, public CCachedDrawing {
    DECLARE_SERIAL(CSchablone)
public:
    // Below this |factor - 1| Scale leaves the drawing alone.
    static constexpr double kScaleNoOp = 1e-6;

    CSchablone();
    // The copy a sheet places: kind, scaledCopy, source links and name copied; sheetOffset,
    // auxPoint and the reserved word at their defaults; members deep-copied into a new unnamed
    // group; dimensions cloned in order. A dimension whose clone is null is left out (a null
    // entry could not be scaled or drawn).
    CSchablone(const CSchablone& source);
    CSchablone& operator=(const CSchablone&) = delete;
    ~CSchablone() override;

    void Serialize(CArchive& ar) override;

    // CCachedDrawing: the cold copy is scaled with flags 1 (the measured values too).
    std::unique_ptr<CCachedDrawing> Clone() const override;
    void Scale(double factor) override { Scale(factor, 1); }
    void SetColdFlag(int cold) override { scaledCopy = cold; }

    // Takes ownership; the group is created on the first call.
    void AddGeometry(std::unique_ptr<CGeo> geo);
    void AddDimension(std::unique_ptr<CBem> bem);

    // The geometry's x and y range ({0,0,0,0} when the group's box is empty, the empty box
    // without a group); mode 1 widens it by each dimension's box (boxes not finite skipped).
    SBox2D GetExtents(int mode) const;
    // Scales about the origin: the group by (f, f, f), then each dimension Scale + Rebuild.
    // Nothing within kScaleNoOp of 1.
    void Scale(double factor, unsigned flags);
    // The same as Scale(f, 0) for each factor in turn, but the dimensions' display elements are
    // rebuilt once, after the last step: every step scales the same points in the same order,
    // so the result is the one of the single steps. Factors within kScaleNoOp of 1 are skipped.
    void ScaleInSteps(const std::vector<double>& factors);
    void SetBemVisible(int value);

    // The template of a rolling position: side 1 the product side (kind 11, scaledCopy 1 until
    // the caller clears it), side 2 the tool side (kind 12), only the two low bits read. The
    // elements carry idents: 0 the section drawing, 40 / 36 the upper / lower contour (on the
    // tool side the lower one closed by the segment body and hatched), 72 / 68 the rear
    // variant's, 1 the previous pass's section turned by 90 degrees. A position outside a
    // plan gives an empty template.
    static std::unique_ptr<CSchablone> ConstructFromPosition(CWalzposition& position, int side,
                                                             const STemplateLayout& layout);
    // Deletes the dimensions and builds them from the elements 40, 36 (and 72) and the
    // position's section: title, width, heights, the groove edge (tool side), radius notes,
    // heights of flats, numbered joints. Without 40 or 36 only the title; a step whose curve
    // has fewer joints than it reads is left out.
    void BuildPositionDimensions(const STemplateLayout& layout);
    // False without a position; else whether its section lacks the bits 0x180 (a lower half
    // of its own).
    bool IsPlainSection() const;

    // The side view of a rolled product (kind 15, scaledCopy 1 until the caller clears it):
    // upper contour (ident 9), lower contour (ident 5, or 9 for the mirrored copy of a plain
    // product), a section line per position, the transition markers, the axis. The positions'
    // contours must be up to date; nothing here builds them.
    static std::unique_ptr<CSchablone> ConstructFromProduct(CWalzprodukt& product);
    // Deletes the dimensions and builds the title, distances, running distances, heights of
    // constant stretches and single positions, and the radii of the upper contour's arcs.
    void BuildProductDimensions(CWalzprodukt& product, const STemplateLayout& layout);

    // Deletes the dimensions and dimensions the roll segment's front view anew from the
    // product's roll dimensions (the entry of its pass); none without a plan or roll
    // dimensions. The face offset measures from the element with ident 3 (the impression's
    // section curve) and is left out when there is none. flags: the cached surface's selector,
    // not read by the dimensions.
    void BuildFrontViewDimensions(const CWalzprodukt& product, int flags, const STemplateLayout& layout);
    void BuildFrontViewDimensions(const SFrontViewSizes& sizes, const STemplateLayout& layout);

    // The pass centre section of the product's tool segment (kind 0, named as the product),
    // from the cached tool surface of flags (256: unwound into a straight segment): axes, roll
    // line, the roll circle (wound), the front-face corner's iso curve, a section line per
    // position from 2 on, the hatched tool body (turned to -pi/4 by the first reverseHatch
    // switch) and the impression's start outline. Null outside a plan, for pass index -1,
    // without roll dimensions or without a cached Bezier surface for flags.
    static std::unique_ptr<CSchablone> ConstructToolDrawing(CWalzprodukt& product, int flags,
                                                            const STemplateLayout& layout);
    // Deletes the dimensions and builds the title, the roll diameters, the front-face corner
    // radii and the positions' running angles (wound) or distances (unwound).
    void BuildToolDimensions(CWalzprodukt& product, int flags, const STemplateLayout& layout);

    // The front view of the roll segment that rolls the product's pass (kind 13 with flag value
    // 8, else 14; name "FRONTVIEW"): the impression outline of the cached tool surface of flags
    // and its mirror image, the centre lines, the impression's section curves (the last one
    // ident 3), the visible outline and, when not empty, the hidden outline. Null outside a
    // plan, for pass index -1, without roll dimensions, for an outer radius <= 0 or without
    // a cached Bezier surface for flags. No dimensions (BuildFrontViewDimensions adds them).
    static std::unique_ptr<CSchablone> BuildFrontViewTemplate(CWalzprodukt& product, int flags,
                                                              const STemplateLayout& layout);

    CGroupArray* GetGeometry() const { return geometry.get(); }
    // Replaces the members (null leaves the template without a group).
    void SetGeometry(std::unique_ptr<CGroupArray> group);
    // A number no other template of this run has (copies get their own): whoever keeps a copy
    // tells by it whether the cached template it came from was built anew since.
    std::uint64_t GetSerial() const { return m_serial; }
    const std::vector<std::unique_ptr<CBem>>& GetDimensions() const { return dimensions; }

    std::int32_t kind = 9;
    std::int32_t scaledCopy = 1;
    CString name;
    CWalzprodukt* sourceProduct = nullptr;   // not owned
    CWalzposition* sourcePosition = nullptr; // not owned
    CVertex sheetOffset;
    CVertex auxPoint;
    std::int32_t reserved = 0;

protected:
    std::uint64_t m_serial = NextSerial();
    std::unique_ptr<CGroupArray> geometry;
    std::vector<std::unique_ptr<CBem>> dimensions;

private:
    static std::uint64_t NextSerial();
};

class CMittelschnitt : public CSchablone {
    DECLARE_SERIAL(CMittelschnitt)
public:
    void Serialize(CArchive& ar) override;
};

class CSQuerschnitt : public CSchablone {
    DECLARE_SERIAL(CSQuerschnitt)
public:
    void Serialize(CArchive& ar) override;
};

// Gives the object a draw attachment when it has none and copies the source's drawing mode
// and colours into it; into every member of a group, recursively.
void CopyDrawAttachmentRecursive(CGeo& geo, const CDrawAttachment& source);
