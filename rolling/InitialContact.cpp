#include "rolling/InitialContact.h"

#include "geometry/core/Matrix.h"
#include "geometry/core/Vektor.h"

CMatrix SICPlacement::GetMatrix(unsigned flags) const
{
    CMatrix m = CMatrix::Identity4();
    if (flags & 8)
        m.Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0));
    const bool product = (flags & 1) != 0;
    const CVertex& offset = product ? product_offset : tool_offset;
    m.Translate(CVektor(offset.x, offset.y, offset.z));
    const double angle = product ? product_angle : tool_angle;
    if (angle != 0.0)
        m.Rotate(product ? CVektor(1.0, 0.0, 0.0) : CVektor(0.0, 0.0, -1.0), angle);
    return m;
}
