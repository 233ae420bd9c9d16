#pragma once
// A family of parallel, numbered section planes and what an object keeps of its sections.
// Plain records copied by value (groups hand a copy to each member).

#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CVertexArray;

class CSectionParams {
public:
    // How far a shifted family lowers every plane, so that planes miss mesh vertices lying
    // exactly on round positions.
    static constexpr double kShift = 0.0001234567; // not a tolerance

    double rangeStart = 0.0;   // position at fraction 0
    double rangeEnd = 0.0;     // position at fraction 1
    double firstPlane = 0.0;   // position of plane 0
    double lastPlane = 0.0;    // position of plane index = plane count
    std::int32_t planeCount = 2048;
    CVektor direction{1.0, 0.0, 0.0}; // unit normal of every plane
    CVektor secondAxis{0.0, 0.0, 1.0}; // frame of surface sections; meshes do not use it
    std::int32_t shift = 0;             // non-zero: every position lowered by kShift

    // Position of plane i along the direction: the first plane's for n <= 1 or i = 0, the
    // last plane's for i = n, else at (i + 0.5) / n of the range; shifted when asked.
    double PlanePosition(std::int32_t i) const
    {
        double s;
        if (planeCount <= 1 || i == 0)
            s = firstPlane;
        else if (i == planeCount)
            s = lastPlane;
        else {
            const double t = (i + 0.5) / planeCount;
            s = (1.0 - t) * rangeStart + t * rangeEnd;
        }
        return shift ? s - kShift : s;
    }
};

// One point of a section polyline: position and the direction of the cut that made it.
struct SSectionPoint {
    CVertex position;
    CVektor direction;
};

// The sections of one object: per plane index a list of polylines (empty: not cut).
class CSectionResult {
public:
    using Polyline = std::vector<SSectionPoint>;
    std::vector<std::vector<Polyline>> planes;
    void Clear() { planes.clear(); }

    // Polyline k of plane 0 as positions, consecutive points within tol::kConfusion merged; null when
    // plane 0 has no section or the polyline no point. No planes or k beyond plane 0's
    // polylines: std::out_of_range.
    static std::unique_ptr<CVertexArray> GetPolyline(const CSectionResult& result, std::size_t k);
};
