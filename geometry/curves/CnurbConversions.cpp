// ToNurbs of the other curve kinds: defined here, where CCnurb is known.

#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"

// The cast to CGeo selects the straight-line constructor, so the result runs directly from the
// edge's start point to its end point.
std::unique_ptr<CGeo> CEdge::ToNurbs() const
{
    return std::make_unique<CCnurb>(static_cast<const CGeo&>(*this));
}

std::unique_ptr<CGeo> CConic::ToNurbs() const
{
    return std::make_unique<CCnurb>(*this);
}

std::unique_ptr<CGeo> CCircle::ToNurbs() const
{
    return std::make_unique<CCnurb>(*this);
}

std::unique_ptr<CGeo> CCseg::ToNurbs() const
{
    return std::make_unique<CCnurb>(*this);
}

std::unique_ptr<CGeo> CCpoly::ToNurbs() const
{
    const CCseg bezier(*this);
    // The polygon has no constructor of its own in CCnurb, so it goes through the Bezier form;
    // without segments there the result is null.
    if (bezier.GetSegmentCount() <= 0)
        return nullptr;
    return std::make_unique<CCnurb>(bezier);
}
