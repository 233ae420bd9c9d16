#pragma once
// The style record of dimensions and their display elements: a plain record copied as a whole.
// A dimension holds one, hands a changed copy to each display element it makes, and creators
// pass one to the constructors. Only the text height and the line offset factor are stored
// (Bem.h); a loaded dimension has these defaults for every other field.

#include <cstdint>
#include <type_traits>

struct SBemStyle {
    std::int32_t kind = 0;               // display element kind (EBemKind); creators may leave anything here
    std::int32_t flags = 0;              // bem_flags bits
    std::int32_t reserved1 = 0;          // copied, read by nothing
    std::int32_t color = 0;              // CGeo colour code given to the element geometry
    std::int64_t reserved2 = -1;         // copied, read by nothing
    double lineOffsetFactor = 0.0;       // the dimension line (a free text: the text) moves by this x text height
    double arrowLength = 3.0;
    double markerSize = 1.0;             // cross, pin and dot
    double textHeight = 3.0;
    double textAngle = 0.0;              // radians counter-clockwise from +x
    double textGapFactor = 0.25;         // line to text distance, x text height
    std::int32_t alignment = 24;         // text alignment code (bem_align)
    std::int32_t decimals = 1;
    std::int32_t overrideSwitch = 0;     // nonzero: the display text is the override text
    std::int32_t reserved3 = 2;          // read by nothing; a flag's label sets it to 1
};
static_assert(std::is_trivially_copyable_v<SBemStyle>);

// Bits of SBemStyle::flags.
namespace bem_flags {
inline constexpr std::int32_t kArrowAtFirst = 1;        // line and arc elements
inline constexpr std::int32_t kArrowAtSecond = 2;       // line and arc elements
inline constexpr std::int32_t kShortExtensions = 4;     // extension lines one text height long about the line
inline constexpr std::int32_t kNoFirstExtension = 8;
inline constexpr std::int32_t kNoSecondExtension = 16;
inline constexpr std::int32_t kInside = 64;             // linear: line, arrows and text inside
inline constexpr std::int32_t kOutside = 128;           // linear: outside; radius and flag: direction reversed
inline constexpr std::int32_t kCentreCross = 256;       // radius
inline constexpr std::int32_t kParentheses = 512;       // display text in parentheses
inline constexpr std::int32_t kRadiusPrefix = 1024;     // prefix "R"
inline constexpr std::int32_t kDegreeSuffix = 2048;     // suffix "°"
inline constexpr std::int32_t kDiameterPrefix = 4096;   // prefix "Ø"
inline constexpr std::int32_t kAngleMode = 8192;        // running: value in degrees
inline constexpr std::int32_t kNoArc = 16384;           // arc element: only its arrow heads
inline constexpr std::int32_t kHalf = 32768;            // doubled diameter; linear: one arrow; radius: through the centre
inline constexpr std::int32_t kArcMode = 65536;         // running
} // namespace bem_flags

// Text alignment codes: horizontal part (code & 6) 6 centred, 2 right end at the anchor, else
// left end; vertical part (code & 24) 24 baseline, 0 top, else bottom at the anchor.
namespace bem_align {
inline constexpr std::int32_t kHorizontalMask = 6;
inline constexpr std::int32_t kVerticalMask = 24;
inline constexpr std::int32_t kCentre = 6;
inline constexpr std::int32_t kRight = 2;
inline constexpr std::int32_t kBaseline = 24;
inline constexpr std::int32_t kTop = 0;
inline constexpr std::int32_t kLeftBaseline = 24;
inline constexpr std::int32_t kRightBaseline = 26;
inline constexpr std::int32_t kCentreBaseline = 30;
inline constexpr std::int32_t kCentreTop = 6;
inline constexpr std::int32_t kLeftBottom = 8;
} // namespace bem_align

// Kinds of display elements (SBemStyle::kind of an element's own record).
enum EBemKind : std::int32_t {
    BEM_KIND_NONE = 0,
    BEM_KIND_TEXT = 1,
    BEM_KIND_DIMENSION_LINE = 7,
    BEM_KIND_CROSS = 8,
    BEM_KIND_PIN = 9,
    BEM_KIND_ARC = 10,
    BEM_KIND_LINE = 11,
    BEM_KIND_DOT = 12,
};

// Palette colour codes the dimensions give their geometry.
inline constexpr std::int32_t kBemColorMeasured = 0x1000016; // measured dimensions and flags
inline constexpr std::int32_t kBemColorText = 0x1000017;     // free texts
