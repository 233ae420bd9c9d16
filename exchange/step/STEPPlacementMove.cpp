/*
 * Gives each placement a frame once its numbers pass the checks, then combines the target's frame
 * with the inverse of the source's. One placement without a frame leaves the whole move empty.
 */
#include "exchange/step/STEPPlacementMove.h"
#include "geometry/core/Tolerances.h"

#include <cmath>

std::optional<CMatrix> StepPlacementFrame(const SP21Placement& placement)
{
    const double axis = placement.axis.Length();
    const double reference = placement.refDirection.Length();
    // The finite tests come first because NaN would pass a plain less-than test; the division
    // below needs both lengths above zero.
    if (!std::isfinite(axis) || !std::isfinite(reference) || axis < tol::kNoDirection || reference < tol::kNoDirection)
        return std::nullopt;
    // The sine between axis and reference direction: nothing to square the reference to.
    const double sine = placement.axis.Cross(placement.refDirection).Length() / (axis * reference);
    // Negated so that a NaN sine is refused too.
    if (!(sine >= tol::kRoundOff))
        return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(placement.location[i]))
            return std::nullopt;
    CMatrix frame;
    frame.SetFrame(placement.location, placement.axis, placement.refDirection);
    return frame;
}

CMatrix StepRigidInverse(const CMatrix& motion)
{
    CMatrix inverse = CMatrix::Identity4();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inverse[i][j] = motion[j][i];
    // Reads the rotation transposed just above, so it must come second: a quarter turn about z
    // with translation (5, 0, 0) gets (0, 5, 0).
    for (int i = 0; i < 3; ++i)
        inverse[i][3] = -(inverse[i][0] * motion[0][3] + inverse[i][1] * motion[1][3] + inverse[i][2] * motion[2][3]);
    return inverse;
}

std::optional<CMatrix> StepPlacementMove(const SP21Placement& from, const SP21Placement& to)
{
    const std::optional<CMatrix> source = StepPlacementFrame(from);
    const std::optional<CMatrix> target = StepPlacementFrame(to);
    if (!source || !target)
        return std::nullopt;
    // The right factor acts first: into the source frame, then out through the target's.
    return CMatrix::Product4(*target, StepRigidInverse(*source));
}
