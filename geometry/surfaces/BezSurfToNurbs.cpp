// The Bezier surface as a NURBS surface (for STEP export and the NURBS operations).

#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/NurbsSurf.h"

std::unique_ptr<CGeo> CBezSurf::ToNurbs() const
{
    return std::make_unique<CNurbsSurf>(*this);
}
