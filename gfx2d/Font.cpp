/*
 * Turns a face, size and style flags into a pango font description and records in a status whether
 * the request can be met. The constructor judges the size first, then looks the face up, ignoring
 * case, in a set of families read once per process. The description exists whatever the status, so
 * the destructor has one to free.
 */
#include "gfx2d/Resources.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace gfx2d {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The families the font map holds, and fontconfig's generic names; asked once.
bool KnownFamily(const std::string& face)
{
    // Families installed after the first lookup stay unknown until the process ends.
    static const std::set<std::string> families = [] {
        std::set<std::string> names{"sans", "sans-serif", "serif", "monospace", "cursive", "fantasy", "system-ui"};
        PangoFontFamily** list = nullptr;
        int n = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &n);
        for (int i = 0; i < n; ++i)
            names.insert(Lower(pango_font_family_get_name(list[i])));
        // Only the array is freed; the families belong to the font map.
        g_free(list);
        return names;
    }();
    return families.count(Lower(face)) != 0;
}

} // namespace

CFont::CFont(std::string face, float size, int style) : m_face(std::move(face)), m_size(size), m_style(style)
{
    m_desc = pango_font_description_new();
    pango_font_description_set_family(m_desc, m_face.c_str());
    // An absolute size is in device units, not points, so no screen resolution scales it.
    if (size > 0)
        pango_font_description_set_absolute_size(m_desc, double(size) * PANGO_SCALE);
    else
        m_status = EStatus::InvalidParameter;
    pango_font_description_set_weight(m_desc, (style & kBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(m_desc, (style & kItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // A size error is kept even if the face is unknown too.
    if (m_status == EStatus::Ok && !KnownFamily(m_face))
        m_status = EStatus::FontFamilyNotFound;
}

CFont::~CFont() { pango_font_description_free(m_desc); }

} // namespace gfx2d
