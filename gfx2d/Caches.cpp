/*
 * Shares fonts, brushes and pens through hash maps held in one function-local static: a lookup
 * builds a key, returns the entry it finds, or makes and stores one on the first request.
 * FitString and DrawTextBox work with these shared objects and, when given no font, take the
 * registered provider's or the built-in fallback. References handed out stay valid while the maps
 * grow and end with ClearGraphicsCaches. BitmapFromDib touches none of this state: it copies
 * pixels into a cairo surface owned by the bitmap it returns.
 */
#include "gfx2d/Caches.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace gfx2d {

// An earlier result passed as h continues the hash over further bytes; a count of zero returns h
// unchanged.
std::uint64_t Fnv1a(const void* bytes, std::size_t count, std::uint64_t h)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

namespace {

std::uint64_t Fnv1aWord(std::uint32_t v, std::uint64_t h = 0xcbf29ce484222325ull)
{
    // The bytes are taken lowest first by shifting, so the hash does not depend on the machine's
    // byte order.
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return Fnv1a(b, 4, h);
}

// trunc(size x 100) as a 32-bit integer, sizes beyond its range clamped.
std::int64_t SizeKey(float size)
{
    const float s = size * 100.0f;
    // Written as a negated comparison so that NaN lands here with the infinities and the large
    // values; converting any of them to an integer would be undefined. A size of 12.345 passes and
    // gives 1234.
    if (!(std::fabs(s) < 2147483647.0f))
        return std::isnan(s) ? 0 : (s > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min());
    return std::int32_t(s);
}

struct SFontKey {
    std::string face;
    float size;
    int style;
    // Comparing bits lets a NaN size find its own entry again, which == would never do. Sizes
    // 12.001 and 12.004 both hash as 1200 but stay separate entries.
    bool operator==(const SFontKey& o) const
    {
        // Exact: sizes differing in the last bit are different fonts.
        return face == o.face && std::memcmp(&size, &o.size, sizeof size) == 0 && style == o.style;
    }
};
struct SFontKeyHash {
    std::size_t operator()(const SFontKey& k) const { return std::size_t(FontKeyHash(k.face, k.size, k.style)); }
};

struct SPenKey {
    int flags;
    int lineType;
    std::uint32_t argb;
    bool operator==(const SPenKey&) const = default;
};
struct SPenKeyHash {
    std::size_t operator()(const SPenKey& k) const
    {
        // The flags enter unmixed. Pens whose hashes coincide are still told apart by ==, so a
        // collision costs time only.
        return std::size_t(std::uint64_t(std::int64_t(k.flags)) ^ Fnv1aWord(std::uint32_t(k.lineType)) ^ Fnv1aWord(k.argb));
    }
};
struct SBrushHash {
    std::size_t operator()(std::uint32_t argb) const { return std::size_t(Fnv1aWord(argb)); }
};

// The maps own the objects through pointers, so a rehash never moves a font, brush or pen that a
// caller refers to.
struct SCaches {
    std::unordered_map<SFontKey, std::unique_ptr<CFont>, SFontKeyHash> fonts;
    std::unordered_map<std::uint32_t, std::unique_ptr<CBrush>, SBrushHash> brushes;
    std::unordered_map<SPenKey, std::unique_ptr<CPen>, SPenKeyHash> pens;
    DefaultFontFn defaultFont = nullptr;
};

SCaches& Caches()
{
    static SCaches caches;
    return caches;
}

} // namespace

std::uint64_t FontKeyHash(const std::string& face, float size, int style)
{
    std::uint64_t h = Fnv1a(face.data(), face.size());
    // Size 12 and style 1 over a face hash H give (H x 47 + 1200) x 47 + 1. Negative values are
    // sign-extended before the unsigned sum wraps.
    h = (h * 47 + std::uint64_t(SizeKey(size))) * 47 + std::uint64_t(std::int64_t(style));
    return h;
}

// A font whose constructor set a failing status is stored and returned like any other, so asking
// again does not build it again.
const CFont& GetCachedFont(const std::string& face, float size, int style)
{
    auto& fonts = Caches().fonts;
    SFontKey key{face, size, style};
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.emplace(std::move(key), std::make_unique<CFont>(face, size, style)).first;
    return *it->second;
}

// A style of 0 replaces the font's flags with none, and a size of 0 is passed on as given; only
// negative values mean "keep".
const CFont& GetCachedFontVariant(const CFont& font, float size, int style)
{
    return GetCachedFont(font.GetFace(), size < 0 ? font.GetSize() : size, style < 0 ? font.GetStyle() : style);
}

const CBrush& GetCachedBrush(std::uint32_t argb)
{
    auto& brushes = Caches().brushes;
    auto it = brushes.find(argb);
    if (it == brushes.end())
        it = brushes.emplace(argb, std::make_unique<CBrush>(CBrush{argb})).first;
    return *it->second;
}

const CPen& GetCachedPen(std::uint32_t argb, int lineType, int flags)
{
    auto& pens = Caches().pens;
    // The key holds the arguments as given: line types 0 and 12 produce identical pens in two
    // entries.
    const SPenKey key{flags, lineType, argb};
    auto it = pens.find(key);
    if (it == pens.end()) {
        CPen pen;
        pen.argb = argb;
        pen.arrows = flags & (kArrowStart | kArrowEnd);
        float nominal = 0.35f;
        switch (lineType) {
        case 1: pen.dash = EDash::Dash; break;
        case 2: pen.dash = EDash::DashDot; break;
        case 3: pen.dash = EDash::Dot; break;
        case 4: nominal = 0.7f; break;
        case 5: nominal = 4.0f; break;
        case 6: nominal = 8.0f; break;
        case 7: pen.dash = EDash::Dash, nominal = 0.7f; break;
        case 8: pen.dash = EDash::DashDot, nominal = 0.7f; break;
        case 9: pen.dash = EDash::Dot, nominal = 0.7f; break;
        default: break;
        }
        // Type 5 becomes 4.0 / 2 = 2 world units wide, and type 7 a dashed pen of 0.35.
        pen.width = nominal / 2.0f;
        it = pens.emplace(key, std::make_unique<CPen>(pen)).first;
    }
    return *it->second;
}

std::size_t CachedObjectCount()
{
    const SCaches& c = Caches();
    return c.fonts.size() + c.brushes.size() + c.pens.size();
}

// References handed out earlier dangle after this. The registered font provider stays, and later
// lookups fill the maps again.
void ClearGraphicsCaches()
{
    SCaches& c = Caches();
    c.fonts.clear();
    c.brushes.clear();
    c.pens.clear();
}

const CFont& FontFromLogFont(const SLogFont& f)
{
    int style = f.weight > 400 ? kBold : 0;
    style |= f.italic ? kItalic : 0;
    style |= f.underline ? kUnderline : 0;
    style |= f.strikeout ? kStrikeout : 0;
    // The magnitude of the smallest 32-bit integer does not fit the type, so std::abs would
    // overflow; its value is given directly as 2^31. Other heights just lose their sign: -16 gives
    // 16.
    const float height = f.height == std::numeric_limits<std::int32_t>::min() ? 2147483648.0f : float(std::abs(f.height));
    return GetCachedFont(f.face, height, style);
}

// Passing null brings back the built-in fallback.
void SetDefaultFontProvider(DefaultFontFn provider) { Caches().defaultFont = provider; }

const CFont& DefaultFont(const CGraphics& g)
{
    // The provider is asked on each call, so its answer may differ from one graphics to another.
    if (DefaultFontFn f = Caches().defaultFont)
        return f(g);
    return GetCachedFont("Sans", 16.0f, 0);
}

std::string FitString(CGraphics& g, std::string text, float maxWidth, const CFont* font)
{
    const CFont& f = font ? *font : DefaultFont(g);
    if (text.empty() || g.MeasureString(text, f).width <= maxWidth)
        return text;
    // Byte offsets of the code points, so that no character is cut in half.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    // The closing offset makes starts.size() - 1 the number of code points.
    starts.push_back(text.size());
    const std::size_t n = starts.size() - 1;
    // The largest prefix of at most n - 3 code points that fits with "..." after it; the width
    // grows with the prefix, so a bisection finds it.
    auto form = [&](std::size_t m) { return text.substr(0, starts[m]) + "..."; };
    // Texts of one or two code points that are too wide also end here, since n - 3 would wrap
    // below zero.
    if (n < 3 || g.MeasureString(form(0), f).width > maxWidth)
        return "...";
    std::size_t lo = 0, hi = n - 3; // form(lo) fits
    while (lo < hi) {
        // Rounding up makes lo = mid advance: with lo = 2 and hi = 3, mid is 3, whereas rounding
        // down would give 2 and never finish.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (g.MeasureString(form(mid), f).width <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return form(lo);
}

bool DrawTextBox(CGraphics& g, std::string_view text, const SRectF& rect, std::uint32_t fillArgb, const CFont* font)
{
    const CFont& f = font ? *font : DefaultFont(g);
    // Filled before framed, or the fill would cover the inner half of the frame.
    g.FillRectangle(GetCachedBrush(fillArgb), rect);
    g.DrawRectangle(GetCachedPen(0xFF000000u, 0, 0), rect);
    // A box 20 high moves the text in by 6; the width shrinks by the same amount, so the right
    // edge stays put.
    const float inset = 0.3f * std::fabs(rect.height);
    g.DrawString(text, f, GetCachedBrush(0xFF000000u), SRectF{rect.x + inset, rect.y, rect.width - inset, rect.height},
                 EAlign::Near, EAlign::Center);
    return true;
}

CBitmap::~CBitmap()
{
    if (surface)
        cairo_surface_destroy(surface);
}

std::pair<EStatus, std::unique_ptr<CBitmap>> BitmapFromDib(const SDib& dib)
{
    if (!dib.valid || dib.width <= 0 || dib.height <= 0 || !dib.bits)
        return {EStatus::GenericError, nullptr};
    // Multiplied in 64 bits, because four times a large width can exceed 32.
    if (std::int64_t(dib.stride) != std::int64_t(dib.width) * 4)
        return {EStatus::InvalidParameter, nullptr};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dib.width, dib.height);
    // On failure cairo returns an error surface, not null, so the status has to be asked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {EStatus::OutOfMemory, nullptr};
    }
    auto bitmap = std::make_unique<CBitmap>();
    bitmap->surface = s;
    // Cairo requires a flush before its pixels are written directly and cairo_surface_mark_dirty
    // afterwards.
    cairo_surface_flush(s);
    unsigned char* out = cairo_image_surface_get_data(s);
    // Cairo chooses its own row length, so target rows are addressed by this stride and not by
    // width x 4.
    const int outStride = cairo_image_surface_get_stride(s);
    for (std::int32_t y = 0; y < dib.height; ++y) {
        // Bottom row first in the source.
        const std::uint8_t* src = dib.bits + std::size_t(dib.height - 1 - y) * std::size_t(dib.stride);
        auto* dst = reinterpret_cast<std::uint32_t*>(out + std::size_t(y) * std::size_t(outStride));
        for (std::int32_t x = 0; x < dib.width; ++x) {
            const std::uint8_t* p = src + 4 * x; // B, G, R, A
            const unsigned a = p[3];
            // Rounds c x a / 255 to the nearest integer: c = 200 and a = 128 give 25727 / 255 =
            // 100. The result never exceeds a, as premultiplied data require.
            auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
            // An ARGB32 pixel is a native-endian word with alpha on top, so it is put together by
            // shifts and not copied bytewise.
            dst[x] = (a << 24) | (pm(p[2]) << 16) | (pm(p[1]) << 8) | pm(p[0]);
        }
    }
    cairo_surface_mark_dirty(s);
    return {EStatus::Ok, std::move(bitmap)};
}

} // namespace gfx2d
