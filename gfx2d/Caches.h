#pragma once
// Process-wide caches of fonts, brushes and pens, and a few helpers that use them.
//
// Every drawing asks the caches for each element it strokes or fills, so an object of a given
// kind is made once and shared. Entries live until ClearGraphicsCaches at shutdown; callers
// never delete what a cache returns. User-interface thread only: the maps take no lock.
// Keys are compared exactly; the hashes are FNV-1a (64 bit) over the key's bytes.

#include "gfx2d/Graphics.h"
#include "gfx2d/Resources.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace gfx2d {

std::uint64_t Fnv1a(const void* bytes, std::size_t count, std::uint64_t h = 0xcbf29ce484222325ull);
// (FNV-1a(face) x 47 + trunc(size x 100)) x 47 + style, wrapping.
std::uint64_t FontKeyHash(const std::string& face, float size, int style);

const CFont& GetCachedFont(const std::string& face, float size, int style);
// The same face with another size and style; a negative size or style keeps the font's.
const CFont& GetCachedFontVariant(const CFont& font, float size, int style);
const CBrush& GetCachedBrush(std::uint32_t argb);

// Line types of 2D geometry, by nominal width; pens get half of it in world units:
// 1-3 thin dash, dash-dot, dot (0.35); 4 solid 0.7; 5 solid 4; 6 solid 8; 7-9 as 1-3 at 0.7;
// 0 and any other thin solid (0.35). Flags: kArrowStart, kArrowEnd.
const CPen& GetCachedPen(std::uint32_t argb, int lineType, int flags);

// Number of entries (fonts, brushes, pens), for tests of sharing.
std::size_t CachedObjectCount();
// Deletes every cached object; at shutdown, after the last drawing.
void ClearGraphicsCaches();

// A framework font description: height in world units (its sign is ignored), weight (above
// 400 is bold), italic, underline, strikeout and face.
struct SLogFont {
    std::int32_t height = -16;
    std::int32_t weight = 400;
    bool italic = false, underline = false, strikeout = false;
    std::string face;
};
const CFont& FontFromLogFont(const SLogFont& font);

// The font drawings fall back on when they have none: the one the drawing layer registers
// (chosen by the graphics' printing flag), else a 16-unit sans.
using DefaultFontFn = const CFont& (*)(const CGraphics&);
void SetDefaultFontProvider(DefaultFontFn provider);
const CFont& DefaultFont(const CGraphics& g);

// The text unchanged when it fits the width, else its first k code points followed by "..."
// for the largest k that fits (shortest "..."); "..." when even that does not fit. Any length.
std::string FitString(CGraphics& g, std::string text, float maxWidth, const CFont* font = nullptr);

// A rectangle filled with the colour, framed in black, with the text inside at the left (moved
// in by 0.3 x the height) and centred vertically.
bool DrawTextBox(CGraphics& g, std::string_view text, const SRectF& rect, std::uint32_t fillArgb,
                 const CFont* font = nullptr);

// A device-independent bitmap as it arrives from the clipboard or an image reader: 32 bit per
// pixel, not premultiplied, bottom row first. `valid` false: its description could not be read.
struct SDib {
    bool valid = true;
    std::int32_t width = 0, height = 0;
    std::int32_t stride = 0; // bytes per row
    const std::uint8_t* bits = nullptr;
};
struct CBitmap {
    cairo_surface_t* surface = nullptr; // ARGB32, premultiplied, top row first
    CBitmap() = default;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    ~CBitmap();
};
// Status 1 when the description is unreadable, 2 when the rows' stride is not width x 4, 3 when
// the image cannot be allocated; a bitmap only with status 0.
std::pair<EStatus, std::unique_ptr<CBitmap>> BitmapFromDib(const SDib& dib);

} // namespace gfx2d
