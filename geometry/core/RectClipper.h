#pragma once
// Sutherland-Hodgman clipping of a polygon to an axis-aligned rectangle, as a chain of four
// stages (x <= xmax, y <= ymax, x >= xmin, y >= ymin) feeding a sink. Built on the stack for
// one polygon: AddPoint for every point, then Flush, which closes the polygon.

#include "geometry/core/Box.h"

#include <array>
#include <vector>

class CRectClipper {
public:
    // `sink` receives the clipped points; it must outlive the clipper.
    CRectClipper(const SBox2D& box, std::vector<CVertex>& sink);
    CRectClipper(const CRectClipper&) = delete;
    CRectClipper& operator=(const CRectClipper&) = delete;

    void AddPoint(const CVertex& p);
    // Closes the polygon through all stages; true when any stage clipped.
    bool Flush();

private:
    struct SStage {
        double boundary = 0.0;
        bool previousInside = false;
        bool awaitingFirst = true;
        bool clipped = false;
        CVertex first;
        CVertex previous;
    };

    void Feed(int stage, const CVertex& p);
    void Emit(int stage, const CVertex& p);

    std::array<SStage, 4> m_stages;
    std::vector<CVertex>& m_sink;
};
