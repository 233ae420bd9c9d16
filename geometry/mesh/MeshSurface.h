#pragma once
// What a mesh may ask of the surface it was made from. Surfaces lie above the mesh layer,
// so a mesh holds its owner through this narrow interface, which CSurface implements; the
// surface side calls the mesh directly. All operations only read the surface.

#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <cstdint>
#include <memory>

struct SIsoColorSettings;

// Parameter range of a surface.
struct SParamRange {
    double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
};

// NormalInSpans for one mesh's run over its corners on one thread: the same values to the last
// bit, with what consecutive calls share (the rows and columns of a patch) kept between them.
// Valid while the surface is not changed.
class CCornerNormalSource {
public:
    virtual ~CCornerNormalSource() = default;
    virtual CVektor NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) = 0;
};

class CMeshSurface {
public:
    // The surface point at (u, v).
    virtual CVertex EvaluateUV(double u, double v) const = 0;
    // The unit normal taken in the given knot spans (one-sided at a knot).
    virtual CVektor NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) const = 0;
    // A source of those normals for many corners in a row; null where NormalInSpans is as cheap.
    virtual std::unique_ptr<CCornerNormalSource> CornerNormalSource() const { return nullptr; }
    // Knot spans of a parameter (never falling as the parameter rises) and the local parameter
    // in a span.
    virtual std::int32_t SpanOfU(double u) const = 0;
    virtual std::int32_t SpanOfV(double v) const = 0;
    virtual double LocalU(double u, std::int32_t span) const = 0;
    virtual double LocalV(double v, std::int32_t span) const = 0;
    virtual SParamRange ParamRangeUV() const = 0;
    virtual bool ClosedInU() const = 0;
    virtual bool ClosedInV() const = 0;
    // The next distinct knot above t and the previous one below t of the knot vector in a
    // direction (1 u, 2 v), searched from the span of t.
    virtual double NextDistinctKnotUV(int direction, double t) const = 0;
    virtual double PrevDistinctKnotUV(int direction, double t) const = 0;

    // ---- iso colours (TrirepIsoColours.cpp asks; SurfaceIsoTexture.cpp answers). An owner
    // that does not answer has no patches, and its mesh gets no iso colours.
    // Patch counts: the knot cells in u and v that the iso tiles cover.
    virtual std::int32_t PatchCountU() const { return 0; }
    virtual std::int32_t PatchCountV() const { return 0; }
    // The 32 x 32 iso values of patch (spanU, spanV) for the request, stored into the tile of
    // the registered tile store; nothing without a store. Any number of patches at once.
    virtual void CalcIsoColorTexture(std::int32_t /*spanU*/, std::int32_t /*spanV*/, std::int32_t /*tile*/,
                                     const SIsoColorSettings& /*request*/) const
    {
    }
    // ---- end of iso colours

protected:
    // Never deleted through this interface: the mesh only observes its owner.
    ~CMeshSurface() = default;
};
