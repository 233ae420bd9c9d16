// Definitions of CCseg members whose real definitions are still being written. Each stub
// raises std::logic_error; whoever implements a member deletes its stub here and defines it
// in its own file.
//
// Editing operations (CsegOperations*.cpp).

#include "geometry/curves/Cseg.h"

#include <stdexcept>

namespace {
[[noreturn]] void NotBuilt()
{
    throw std::logic_error("not built yet");
}
} // namespace

// ---- editing operations
void CCseg::Transform(const CMatrix&) { NotBuilt(); }
void CCseg::Reverse() { NotBuilt(); }
void CCseg::SetStartPoint(const CVertex&) { NotBuilt(); }
void CCseg::SetEndPoint(const CVertex&) { NotBuilt(); }
void CCseg::CleanUp() { NotBuilt(); }
double CCseg::GetMaxCurvature() const { NotBuilt(); }
void CCseg::GetPart(double, double) { NotBuilt(); }
void CCseg::ParametrizeByLength() { NotBuilt(); }
void CCseg::InsertKnot(double, int) { NotBuilt(); }
CVektor CCseg::GetTangentFromSide(double, int) const { NotBuilt(); }
void CCseg::ElevateSegmentDegree(int, int) { NotBuilt(); }
void CCseg::ConnectTo(const CCseg*) { NotBuilt(); }
void CCseg::CloseGap(double) { NotBuilt(); }
void CCseg::ReplaceRangeByArc(double, double) { NotBuilt(); }
int CCseg::RoundCorner(double, double) { NotBuilt(); }
void CCseg::JoinWithTransformedCopy(const CPlane&) { NotBuilt(); }
double CSpline::ParamAtDistance(double, double) const { NotBuilt(); }
