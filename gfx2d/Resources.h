#pragma once
// Fonts, pens and brushes: plain values that the caches of Caches.h hand out.

#include "gfx2d/Graphics.h"

#include <cstdint>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace gfx2d {

// Font styles (combinable).
enum : int { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeout = 8 };

class CFont {
public:
    // em = size in world units. A face the font map does not know still gives a font (the
    // font map substitutes one); its status is then FontFamilyNotFound.
    CFont(std::string face, float size, int style);
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    const std::string& GetFace() const { return m_face; }
    float GetSize() const { return m_size; }
    int GetStyle() const { return m_style; }
    EStatus GetStatus() const { return m_status; }
    const PangoFontDescription* Description() const { return m_desc; }

private:
    std::string m_face;
    float m_size;
    int m_style;
    EStatus m_status = EStatus::Ok;
    PangoFontDescription* m_desc = nullptr;
};

enum class EDash : int { Solid = 0, Dash = 1, DashDot = 2, Dot = 3 };

// Width in world units; dashes are measured in widths: dash (3, 1), dash-dot (3, 1, 1, 1),
// dot (1, 1). Dashed pens stroke with butt caps (round caps would close the one-width gaps),
// solid ones with round caps; joins are bevelled. Arrow flags put a filled triangle, four
// widths long and wide, with its tip at the start (1) or the end (2) of each line.
struct CPen {
    std::uint32_t argb = 0xFF000000u;
    float width = 1.0f;
    EDash dash = EDash::Solid;
    int arrows = 0;
};
enum : int { kArrowStart = 1, kArrowEnd = 2 };

struct CBrush {
    std::uint32_t argb = 0xFF000000u;
};

} // namespace gfx2d
