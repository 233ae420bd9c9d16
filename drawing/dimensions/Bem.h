#pragma once
// Dimensions: the annotations of a template drawing (linear, aligned, radius and running
// dimensions, free texts, flags). A dimension stores only what defines it: points, a style
// record, four texts and a value. What is drawn is a list of display elements (CBemGde) that
// Rebuild derives from these and the dimension owns. Builders make dimensions on worker threads,
// one template per thread: nothing here holds shared mutable state.
//
// Class codes (the type byte; not stored, set by every constructor and CreateObject):
//   0 CBem, CBemWinkel   1 CBemText   2 CBemHorz   3 CBemVert   4 CBemRadius
//   5 CBemGuideText      6 CBemAngular   7 CBemGde   8 CBemRising   9 CBemFlag   10 CBemParallel
//
// Stored form (framework archive, schema 0 unless named): every class starts with the base
// block `u16 0, double text height, double line offset factor` (the u16 is ignored when read),
// then its own fields; "four texts" are value text, prefix, suffix, override text:
//   CBem          nothing more
//   CBemText      anchor (3 doubles), int32 alignment copy, double angle copy, value text
//   CBemGde       first point, second point (6 doubles)
//   CBemHorz      3 points, u16 0, double line offset factor (again), four texts
//   CBemVert, CBemRadius  3 points, four texts
//   CBemParallel  3 points, double direction angle, four texts
//   CBemFlag      2 points, four texts
//   CBemRising    4 points, u16 0, double line offset factor (again), four texts
//   CBemAngular   5 points, four texts
//   CBemWinkel    15 doubles written as 0.0 and skipped when read, four texts
//   CBemGuideText (schema 1) one byte 0; read nonzero: an owned CVertexArray (discarded) and
//                 the value text follow
// Nothing else is stored: a loaded dimension has the default style but for those two fields,
// value 0, visible 1 and no display elements until Rebuild. A record cut short or holding a
// wrong class ends in CArchiveException; the object is then left partly filled.
//
// Where the classes live (drawing/dimensions/):
//   Bem.cpp        CBem: texts, value format, text extents, extents, stored base block
//   BemClone.cpp   CBem::Clone by the type byte
//   BemGde.cpp     CBemGde (display elements)
//   BemLinear.cpp  CBemHorz, CBemVert, CBemParallel, and the layout pieces of BemLayout.h
//   BemRadius.cpp  CBemRadius, CreateRadiusDimension, CBemAngular, CBemWinkel
//   BemText.cpp    CBemText, CBemFlag, CBemGuideText
//   BemRising.cpp  CBemRising

#include "drawing/dimensions/BemStyle.h"
#include "geometry/core/Box.h"
#include "geometry/core/Vertex.h"
#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CBemGde;
class CMatrix;

// The class codes of the type byte.
enum EBemType : std::uint8_t {
    BEM_TYPE_NONE = 0,
    BEM_TYPE_TEXT = 1,
    BEM_TYPE_HORZ = 2,
    BEM_TYPE_VERT = 3,
    BEM_TYPE_RADIUS = 4,
    BEM_TYPE_GUIDE_TEXT = 5,
    BEM_TYPE_ANGULAR = 6,
    BEM_TYPE_GDE = 7,
    BEM_TYPE_RISING = 8,
    BEM_TYPE_FLAG = 9,
    BEM_TYPE_PARALLEL = 10,
};

// The four texts of a dimension, in their stored order.
struct SBemTexts {
    CString value;    // the formatted value, or the text of a free text or flag
    CString prefix;
    CString suffix;
    CString override; // shown alone while the style's override switch is set
};

class CBem : public CObject {
    DECLARE_SERIAL(CBem)
public:
    CBem();
    ~CBem() override;
    CBem& operator=(const CBem&) = delete;

    void Serialize(CArchive& ar) override;

    // Deletes the display elements and makes them anew from the dimension's data.
    virtual void Rebuild() {}
    // Affine map of every stored point (p' = m p with the translation in the last column);
    // angles are not turned and the display list is not rebuilt.
    virtual void Transform(const CMatrix&) {}
    // Every stored point times f about the origin; the value too when scaleValue is nonzero.
    // Style lengths stay; the display list is not rebuilt.
    virtual void Scale(double, std::int32_t) {}

    // A new dimension of the class of the type byte, owned by the caller; null for a type
    // outside 1 to 10 (a bare CBem, a CBemWinkel).
    std::unique_ptr<CBem> Clone() const;

    // Override text alone while the override switch is set; else prefix + value + suffix, in
    // parentheses with bem_flags::kParentheses.
    CString GetDisplayText() const;
    // Length in UTF-16 units of GetDisplayText, without building it.
    std::int32_t GetDisplayTextLength() const;
    // Rewrites the value text from the value; returns the length of the display text. A
    // prefix or suffix once set by a bit stays when the bit is cleared.
    std::int32_t FormatValue();
    // Estimated box of the display text about its anchor (0.52 h per character, descent
    // 0.2 h, h = text height / scale), shifted by the alignment and turned by the text angle.
    // Allocates nothing.
    SBox2D GetTextExtents(double scale) const;
    // Union of the boxes of the display elements; the empty box when none adds one. Element
    // boxes that are not finite (a damaged point from a file) are left out. Allocates nothing.
    SBox2D GetExtents() const;

    // --- data ---
    std::uint8_t GetType() const { return m_type; }
    SBemStyle& Style() { return m_style; }
    const SBemStyle& Style() const { return m_style; }
    SBemTexts& Texts() { return m_texts; }
    const SBemTexts& Texts() const { return m_texts; }
    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }
    std::int32_t GetVisible() const { return m_visible; }
    void SetVisible(std::int32_t visible) { m_visible = visible; }

    std::size_t GetElementCount() const { return m_elements.size(); }
    const CBemGde& GetElement(std::size_t index) const { return *m_elements.at(index); }
    const std::vector<std::unique_ptr<CBemGde>>& Elements() const { return m_elements; }

protected:
    // The copy constructor of every class: style, type, texts, value, visible switch and
    // reserved word; each display element copied by its own copy constructor.
    CBem(const CBem& source);

    // The base block of the stored form.
    void SerializeBase(CArchive& ar);
    // The four texts in their order.
    void SerializeTexts(CArchive& ar);
    // A reserved word and the line offset factor again: the block the horizontal and rising
    // dimensions store after their points.
    void SerializeLineOffset(CArchive& ar);

    void ClearElements();
    void AddElement(std::unique_ptr<CBemGde> element);

    SBemStyle m_style;
    std::uint8_t m_type = BEM_TYPE_NONE;
    SBemTexts m_texts;
    double m_value = 0.0;
    std::vector<std::unique_ptr<CBemGde>> m_elements;
    std::int32_t m_visible = 1;
    std::int32_t m_reserved = 0;
};

// --- shared helpers of the dimension classes ---
namespace bem {
// Counter-clockwise angle from +x to d in [0, 2 pi); pi / 2 for a zero vector.
double DirectionAngle(const CVektor& d);
// p mapped by the affine 4x4 matrix.
CVertex TransformedPoint(const CVertex& p, const CMatrix& m);
// Reads or writes n points as raw doubles.
void SerializePoints(CArchive& ar, CVertex* points, std::size_t n);
// Components of magnitude below tol::kRoundOff set to 0.
CVektor SnappedDirection(double angle);
// +h/2 when the coordinate difference is >= 0 (equality included), else -h/2.
inline double HalfHeightTowards(double difference, double h) { return difference >= 0.0 ? h / 2 : -h / 2; }
} // namespace bem
