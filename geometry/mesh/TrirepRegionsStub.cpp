// Stand-in for the inside/outside classification until its own file lands: classifies
// nothing, so every triangle keeps its active flag.
#include "geometry/mesh/Trirep.h"

std::pair<std::int32_t, std::int32_t> CTrirep::ClassifyRegions()
{
    return {0, 0};
}
