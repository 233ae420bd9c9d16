#pragma once
// The tessellation settings: how finely surfaces are turned into triangles. A plain value
// record; the global instance is one of the per-user settings.

#include <cstdint>

inline constexpr std::int32_t TRIDESIGN_SEKTOL = 1;
inline constexpr std::int32_t TRIDESIGN_TRISIZE = 2;
inline constexpr std::int32_t TRIDESIGN_TANANGLE = 4;
inline constexpr std::int32_t TRIDESIGN_SUBMIN = 8;
inline constexpr std::int32_t TRIDESIGN_STRAIGHT_EDGES = 16;
inline constexpr std::int32_t TRIDESIGN_OPTIMIZE = 64;
inline constexpr std::int32_t TRIDESIGN_EDGE_PRIMARY = 128;
inline constexpr std::int32_t TRIDESIGN_EDGE_DOMAIN = 256;
inline constexpr std::int32_t TRIDESIGN_EDGE_PATCHRAND = 512;
inline constexpr std::int32_t TRIDESIGN_EDGE_U_DIRECTION = 1024;
inline constexpr std::int32_t TRIDESIGN_EDGE_V_DIRECTION = 2048;
inline constexpr std::int32_t TRIDESIGN_EDGE_PARFACE = 4096;
inline constexpr std::int32_t TRIDESIGN_EDGE_OUTERLOOP = 8192;
inline constexpr std::int32_t TRIDESIGN_CRITERIA = 31;
inline constexpr std::int32_t TRIDESIGN_EDGE_FLAGS = 0x3F80;
inline constexpr std::int32_t TRIDESIGN_DEFAULT = 0x3FDF;

class CTridesign {
public:
    static constexpr double kMinSektol = 0.001;
    static constexpr double kMinTrisize = 0.01;
    static constexpr double kMinTanangle = 0.2617993877991494; // 15 degrees

    CTridesign() = default;
    CTridesign(double sektol_, double trisize_, double tanangle_, std::int32_t submin_, std::int32_t criteria_ = 0)
        : sektol(sektol_), trisize(trisize_), tanangle(tanangle_), submin(submin_), criteria(criteria_)
    {
    }
    // Copies hold the values to their lower bounds, so a copied design is always usable.
    CTridesign(const CTridesign& other) { *this = other; }
    CTridesign& operator=(const CTridesign& other);

    // Whether a mesh made with this design may serve a request for `requested`. Only the
    // requested SUBMIN, SEKTOL, TANANGLE and TRISIZE bits are compared (this design's own bits
    // are not); a stored value within 1 % of the requested one still serves.
    bool IsSufficientFor(const CTridesign& requested) const;

    double sektol = 0.1;                  // chord tolerance, mm
    double trisize = 1000.0;              // largest triangle edge, mm
    double tanangle = 1.5882496193148399; // largest normal angle, radians (91 degrees)
    std::int32_t submin = 1;              // smallest number of segments of an edge
    std::int32_t criteria = 0;            // TRIDESIGN_* bits; not stored in the settings
};

// The global tessellation settings (start values 0.1, 1000, 91 degrees, 1; TRIDESIGN_DEFAULT).
// Tessellation jobs run on worker threads while the UI thread may change the settings: the
// getter returns a copy taken under a lock (const, so that assigning to it does not compile),
// and a job takes its copy once at its start. The setter runs on the UI thread.
const CTridesign GetGlobalTridesign();
void SetGlobalTridesign(const CTridesign& design);
