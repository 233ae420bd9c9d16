/*
 * Draws a text label whose lines are broken at blanks to fit the width right of its position.
 * Layout() puts the broken text into m_prepared and its size into m_size; Draw() only paints
 * m_prepared, so a layout has to come first. Both use the default font when none was given.
 */
#include "drawing/widgets/Widget.h"

#include "gfx2d/Caches.h"

#include <cmath>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

C2DLabel::C2DLabel(std::string text, std::uint32_t argb, const gfx2d::CFont* font)
    : m_text(std::move(text)), m_argb(argb), m_font(font)
{
}

void C2DLabel::Draw(gfx2d::CGraphics& g, const S2DDrawArea&)
{
    const gfx2d::CFont& font = m_font ? *m_font : gfx2d::DefaultFont(g);
    g.DrawString(m_prepared, font, gfx2d::GetCachedBrush(m_argb),
                 gfx2d::SRectF{float(m_position.x + m_left), float(m_position.y + m_top), 0.0f, 0.0f},
                 gfx2d::EAlign::Near, gfx2d::EAlign::Near);
}

void C2DLabel::Layout(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    const double wrap = area.width - m_position.x;
    const gfx2d::CFont& font = m_font ? *m_font : gfx2d::DefaultFont(g);
    // Unwrapped texts do not depend on the wrap width once it is not positive or not narrower.
    if (m_laidOutFont == &font && (wrap == m_laidOutWrap || (!m_wrapped && !(wrap > 0 && wrap < m_textWidth))))
        return;
    m_laidOutFont = &font;
    m_laidOutWrap = wrap;
    m_prepared = m_text;
    gfx2d::SSizeF measured = g.MeasureString(m_prepared, font);
    // The width of the unbroken text is kept for the early return above; measured is overwritten
    // once the text is wrapped.
    m_textWidth = measured.width;
    m_wrapped = wrap > 0 && wrap < measured.width;
    if (m_wrapped) {
        const double blank = g.MeasureString(" ", font).width;
        std::vector<std::string> lines(1);
        double lineWidth = 0.0;
        bool lineHasWord = false;
        for (std::size_t i = 0; i < m_text.size();) {
            // When wrapping, a run of blanks, line breaks included, shrinks to one space or a new
            // break.
            if (IsBlank(m_text[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < m_text.size() && !IsBlank(m_text[j]))
                ++j;
            const std::string word = m_text.substr(i, j - i);
            i = j;
            const double w = g.MeasureString(word, font).width;
            // The sum counts the blanks after earlier words but none after this one. With wrap 50,
            // blank 4 and words of 20, the line grows to 24, then 48; a third word would need 68
            // and starts a new line.
            if (lineHasWord && wrap < w + lineWidth) {
                lines.emplace_back();
                lineWidth = 0.0;
            }
            lines.back() += word;
            lines.back() += ' ';
            lineWidth += blank + w;
            lineHasWord = true;
        }
        m_prepared.clear();
        for (const std::string& line : lines)
            m_prepared += line + '\n';
        measured = g.MeasureString(m_prepared, font);
    }
    m_size = {std::trunc(double(measured.width)), std::trunc(double(measured.height))};
}
