#pragma once
// The sample grid from which CSurface::ProjectPolylineToParams starts its projections: about
// 5000 parameter points of the surface (CSurface::ProjectionSamplesPerPatch a patch and
// direction), their images in space and the images' sort keys along their box diagonal
// (CVertexArray::SortByKey, selector 7). Making it costs as much as projecting a few thousand
// points; a caller that maps many curves onto one surface (the edges of a face's loops) makes
// it once, on the first curve, and keeps it only while the surface stays as it was.
// A surface that is an affine map of its parameters (ParallelogramPatch.h) needs no grid: its
// map is kept here instead, and the grid is made only for points the closed form cannot take.

#include "geometry/core/VertexArray.h"
#include "geometry/surfaces/ParallelogramPatch.h"

#include <optional>

struct SProjectionSamples {
    bool made = false;   // filled from the surface (CSurface::MakeProjectionSamples)
    bool usable = false; // the surface has patches and a grid: params, samples and keys hold it
    bool shapeKnown = false; // the surface was asked for its affine map (parallelogram)
    // The surface's affine map, when it has one whose derivatives the Newton steps take as sound.
    std::optional<SParallelogramPatch> parallelogram;
    CVertexArray params;
    CVertexArray samples;
    PointKeyList keys;
};
