// Definitions of CCseg members whose real definitions are still being written. Each stub
// raises std::logic_error; whoever implements a member deletes its stub here and defines it
// in its own file.
//
// Constructors and conversions (CsegConstruction*.cpp). CGeo::Clone of CCseg is registered
// there too (IMPLEMENT_GEO_CLONE).
// Editing operations (CsegOperations*.cpp).

#include "geometry/curves/Cseg.h"

#include <stdexcept>

namespace {
[[noreturn]] void NotBuilt()
{
    throw std::logic_error("not built yet");
}
} // namespace

// ---- constructors and conversions
CCseg::CCseg(const CVertex&, const CVertex&) { NotBuilt(); }
CCseg::CCseg(const CPointGrid&, int) { NotBuilt(); }
CCseg::CCseg(const CPointGrid&, int, int) { NotBuilt(); }
CCseg::CCseg(const CPointGrid&, int, int, const CKnotenvektor&) { NotBuilt(); }
CCseg::CCseg(const CVertexArray&, const COrder&) { NotBuilt(); }
CCseg::CCseg(const CVertexArray&, const COrder&, const CKnotenvektor&) { NotBuilt(); }
CCseg::CCseg(const CCircle&) { NotBuilt(); }
CCseg::CCseg(const CVertex&, double, double, double) { NotBuilt(); }
CCseg::CCseg(const CConic&) { NotBuilt(); }
CCseg::CCseg(const CVertex&, const CCseg&) { NotBuilt(); }
CCseg::CCseg(const CCseg&, const CVertex&) { NotBuilt(); }
CCseg::CCseg(const CCseg*, const CCseg*) { NotBuilt(); }
CCseg::CCseg(const CCseg*, const CCseg*, int, double) { NotBuilt(); }
CCseg::CCseg(const CCseg&, const CCseg&, double) { NotBuilt(); }
CCseg::CCseg(const CPointGrid&, const std::vector<double>&) { NotBuilt(); }
void CCseg::SetArcSegment(CPointGrid&, const CVektor&, const CVektor&, std::uint32_t) { NotBuilt(); }
std::unique_ptr<CGeo> CCseg::ToBezier(double) const { NotBuilt(); }
