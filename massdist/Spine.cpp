#include "massdist/Massenverteilung.h"
#include "geometry/core/Geo.h"
#include "massdist/MassDisException.h"

std::unique_ptr<CVertexArray> CMassenverteilung::GenMassDataSpine(CGeo&)
{
    throw CMassDisException(std::string(), 0);
}
