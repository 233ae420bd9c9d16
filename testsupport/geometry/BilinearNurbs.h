#pragma once
// A bilinear NURBS patch (degree 1 both ways, parameters 0 .. 1) on four corners, untrimmed, for
// the exchange tests: the net is stored row by row, corner (c, r) at net(c, r).

#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/FaceLoops.h"
#include "geometry/surfaces/NurbsSurf.h"

#include <memory>

namespace testsupport {

inline std::unique_ptr<CNurbsSurf> BilinearNurbs(const CVertex& p00, const CVertex& p10, const CVertex& p01,
                                                 const CVertex& p11)
{
    CPointGrid net(2, 2);
    net(0, 0) = p00;
    net(1, 0) = p10;
    net(0, 1) = p01;
    net(1, 1) = p11;
    return std::make_unique<CNurbsSurf>(2, 2, CKnotenvektor(2, 1), CKnotenvektor(2, 1), net, CFaceLoops(), CString());
}

} // namespace testsupport
