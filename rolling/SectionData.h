#pragma once
// The data record of a groove cross-section and its type word.
//
// SCSData is copied whole by value (snapshots, property pages, SetCSdata) and holds no
// pointers. Members in this order, widths fixed: 40 doubles (offsets 0-319), the four
// groups of five asymmetric values (320-479), the type word (uint32, 480), two skew bytes
// (484, 485), two bytes of alignment, eight 32-bit ints (488-519) and 8 reserved bytes:
// 528 bytes. Lengths in mm, areas in mm², angles in radians.
//
// Type word: bits 0-3 the shape code (SectionShape), then the option bits (SectionOption).
// The shape code plus the round-edge bit is the five-bit code that colours and validity
// masks test (0x12 square with round edges, 0x21 round with draft angle, ...).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

enum SectionShape : std::uint32_t {
    SECTION_NONE = 0, // only a bare base object
    SECTION_ROUND = 1,
    SECTION_SQUARE = 2,
    SECTION_LENS = 3,
    SECTION_FLAT_SQUARE = 4,
    SECTION_RECTANGLE = 5,
    SECTION_RHOMB = 6,
    SECTION_OVAL = 8,
};

enum SectionOption : std::uint32_t {
    SECTION_ROUND_EDGES = 0x10,
    SECTION_DRAFT_ANGLE = 0x20,
    SECTION_LEADING_GROOVE = 0x40,
    SECTION_TOP_ASYMMETRIC = 0x80,
    SECTION_BOTTOM_ASYMMETRIC = 0x100,
};

inline constexpr std::uint32_t SECTION_SHAPE_MASK = 0xF;
inline constexpr std::uint32_t SECTION_CODE_MASK = 0x1F; // shape code and round edges
inline constexpr std::uint32_t SECTION_OPTION_MASK = 0x1F0;
inline constexpr std::uint32_t SECTION_ASYMMETRIC_MASK = SECTION_TOP_ASYMMETRIC | SECTION_BOTTOM_ASYMMETRIC;

// Skew of the top or bottom side.
enum SectionSkew : std::uint8_t {
    SKEW_NONE = 0,
    SKEW_FLAT = 1,
    SKEW_SPHERIC = 2,
    SKEW_NOSE = 3,
    SKEW_DISC = 4,
};

struct SCSData {
    double area;              // area the product contour is built for; = target_area after loading
    double target_area;       // required cross-section area, at least the validated minimum
    double impression_area;   // computed: area of the groove contour
    double half_height;       // computed: half height of the half just built
    double crest_half_height; // computed: half_height plus the leading-groove depth used
    double bottom_half_height; // computed: bottom half (half code 4)
    double top_half_height;    // computed: top half (half code 8)
    double min_half_height;    // computed
    double max_half_height;    // computed
    double mean_half_height;   // computed: twice it is the shown height
    double groove_top_height;    // computed
    double groove_bottom_height; // computed
    double groove_mean_height;   // computed
    double half_width;           // computed: twice it is the shown width
    double groove_extent[4];     // computed: bottom front, bottom rear, top front, top rear
    double reserved1;            // zero
    double draft_angle;          // individual draft angle
    double draft_angle_used;     // computed: the angle the last product build used
    double draft_angle_front;
    double draft_angle_rear;
    double top_radius; // round section: its radius
    double diagonal_radius;
    double side_radius;
    double reserved_length; // scaled with the record, not used otherwise
    double flash_corner_radius_front;
    double flash_corner_radius_rear;
    double corner_radius; // squares, rectangles and rhombs (derived)
    double leading_groove_depth;
    double half_diameter; // derived
    double half_edge;     // derived
    double height_correction;
    double width_correction;
    double filling_ratio; // computed: impression_area / target_area
    double reduction;     // a fraction
    double ratio;         // width to height of lens, rectangle, rhomb and oval
    double reserved2[2];  // zero
    // Height 1, Height 2, Radius 1, Radius 2, Radius 3 of each side.
    double asym_top[5];
    double asym_bottom[5];
    double asym_top_built[5];    // computed: as the contour builder settled them
    double asym_bottom_built[5]; // computed
    std::uint32_t type;
    std::uint8_t top_skew;    // SectionSkew
    std::uint8_t bottom_skew; // SectionSkew
    std::int32_t top_radius_set;
    std::int32_t diagonal_radius_set;
    std::int32_t side_radius_set;
    std::int32_t flash_radii_set;          // else the roll dimensions' flash corner radius applies
    std::int32_t leading_groove_depth_set; // else the roll dimensions' depth applies
    std::int32_t draft_angle_set;          // else the roll dimensions' draft angle applies
    std::int32_t product_valid;            // 1: product contour slots up to date
    std::int32_t groove_valid;             // 1: groove contour slots up to date
    std::uint8_t reserved3[8];             // zero
};

static_assert(std::is_trivially_copyable_v<SCSData> && std::is_standard_layout_v<SCSData>);
static_assert(offsetof(SCSData, groove_extent) == 14 * 8 && offsetof(SCSData, ratio) == 37 * 8);
static_assert(offsetof(SCSData, asym_top) == 40 * 8 && offsetof(SCSData, type) == 60 * 8);
static_assert(offsetof(SCSData, top_skew) == 484 && offsetof(SCSData, top_radius_set) == 488);
static_assert(offsetof(SCSData, reserved3) == 520 && sizeof(SCSData) == 528);

// Whether two records hold the same bytes in every field. The two padding bytes after
// bottom_skew are left out: copies do not carry them, so they may differ between equal records.
inline bool SameSectionData(const SCSData& a, const SCSData& b)
{
    constexpr std::size_t skewEnd = offsetof(SCSData, bottom_skew) + 1;
    constexpr std::size_t flagsStart = offsetof(SCSData, top_radius_set);
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    return std::memcmp(x, y, skewEnd) == 0 && std::memcmp(x + flagsStart, y + flagsStart, sizeof(SCSData) - flagsStart) == 0;
}

// The 48 allowed type words in their fixed order: round, oval, lens, square, flat square,
// rectangle, rhomb.
inline constexpr std::array<std::uint32_t, 48> AllowedTypeWords = {
    0x1,  0x21,  0x41,  0x61,                                                     // round
    0x8,  0x28,  0x48,  0x68,                                                     // oval
    0x3,  0x23,  0x43,  0x63,                                                     // lens
    0x2,  0x22,  0x82,  0xA2,  0x102, 0x122, 0x182, 0x1A2,                        // square
    0x12, 0x32,  0x92,  0xB2,  0x112, 0x132, 0x192, 0x1B2,                        //
    0x4,  0x24,  0x44,  0x64,  0x14,  0x34,  0x54,  0x74,                         // flat square
    0x5,  0x25,  0x45,  0x65,  0x15,  0x35,  0x55,  0x75,                         // rectangle
    0x6,  0x26,  0x16,  0x36,                                                     // rhomb
};

// Whether the word, with both asymmetric bits cleared, is one of the allowed words.
bool IsAllowedTypeWord(std::uint32_t type);

// Drops the option bits the shape does not allow, in this order: the draft bit when the word
// with it (and without the asymmetric bits) is not allowed, then the same for the
// leading-groove bit, then round edges for every shape but square, flat square, rectangle
// and rhomb. The draft bit is tested while the leading-groove bit is still set.
std::uint32_t NormalizeSectionFlags(std::uint32_t type);

// Display colour of the five-bit code, 0x00BBGGRR; white for a code without one.
std::uint32_t SectionTypeColor(std::uint32_t type);

// Whether the shape code names one of the seven shapes.
constexpr bool IsSectionShape(std::uint32_t code)
{
    return (code >= SECTION_ROUND && code <= SECTION_RHOMB) || code == SECTION_OVAL;
}
