#pragma once
// Rasterizing one plane section of a solid into columns: the section's lower and upper outline
// (the lower and upper envelope of all its segments, whatever loops, pieces, cracks or doubled
// borders it has), integrated cell by cell along the raster axis. No inside/outside test: an
// open section (a face missing) loses material only in the columns under the gap.
//
// A caller keeps one SSliceWork per thread; once its vectors have grown to a section's size
// no further section allocates.

#include "geometry/core/Point2D.h"
#include "geometry/mesh/SectionParams.h"

#include <cstdint>
#include <utility>
#include <vector>

class CVertexMatrix;
struct SFlatRows;

struct SSliceWork {
    // (mean lower, mean upper) boundary along the depth of consecutive cells from k0 on.
    std::vector<std::pair<double, double>> buffer;

    // scratch
    struct Segment {
        double x0, y0, x1, y1, slope, offset;
    };
    std::vector<Segment> segments;
    std::vector<double> xs;
    std::vector<std::int32_t> active;
    std::vector<CPoint2D> lower, upper, clipped;
};

// The lower and upper envelope of the section's segments in the plane (coordinate along axis
// code a, coordinate along axis code b): polylines over x, at y = 0 where no segment lies,
// vertical segments leaving no point. Written to work.lower and work.upper.
void ComputeSectionEnvelopes(const CVertexMatrix& section, std::int32_t a, std::int32_t b, SSliceWork& work);
void ComputeSectionEnvelopes(const SFlatRows& section, std::int32_t a, std::int32_t b, SSliceWork& work);

// Rasterizes the section along the family's direction (depth along its second axis) with the
// profile's symmetry quarters (1 upper left, 2 upper right, 4 lower right, 8 lower left).
// Returns the first cell index written to work.buffer, or -1 when none was.
std::int32_t SliceAreas(const CVertexMatrix* section, const CSectionParams& family, std::int32_t symmetry,
                        SSliceWork& work);
std::int32_t SliceAreas(const SFlatRows& section, const CSectionParams& family, std::int32_t symmetry,
                        SSliceWork& work);
