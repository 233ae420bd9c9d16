#include "foundation/settings/Tridesign.h"

#include "foundation/settings/SharedSetting.h"

namespace {

// Written as "not at least" so that a NaN read from a damaged file is raised too.
double AtLeast(double v, double lowest)
{
    return v >= lowest ? v : lowest;
}

} // namespace

CTridesign& CTridesign::operator=(const CTridesign& other)
{
    if (this == &other)
        return *this;
    sektol = AtLeast(other.sektol, kMinSektol);
    trisize = AtLeast(other.trisize, kMinTrisize);
    tanangle = AtLeast(other.tanangle, kMinTanangle);
    submin = other.submin < 2 ? 1 : other.submin;
    criteria = other.criteria;
    return *this;
}

bool CTridesign::IsSufficientFor(const CTridesign& requested) const
{
    // A mesh 1 % coarser than asked is kept: rebuilding it would change nothing visible.
    constexpr double kSlack = 0.99;
    const std::int32_t asked = requested.criteria;
    if ((asked & TRIDESIGN_SUBMIN) && requested.submin > submin)
        return false;
    if ((asked & TRIDESIGN_SEKTOL) && kSlack * sektol > requested.sektol)
        return false;
    if ((asked & TRIDESIGN_TANANGLE) && kSlack * tanangle > requested.tanangle)
        return false;
    if ((asked & TRIDESIGN_TRISIZE) && kSlack * trisize > requested.trisize)
        return false;
    return true;
}

namespace {

CSharedSetting<CTridesign>& GlobalTridesign()
{
    static CSharedSetting<CTridesign> design(CTridesign(0.1, 1000.0, 1.5882496193148399, 1, TRIDESIGN_DEFAULT));
    return design;
}

} // namespace

const CTridesign GetGlobalTridesign()
{
    return GlobalTridesign().Get();
}

void SetGlobalTridesign(const CTridesign& design)
{
    GlobalTridesign().Set(design);
}
