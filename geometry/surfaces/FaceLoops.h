#pragma once
// The boundary curves of one face on their way from a reader or a builder to a surface: an
// outer loop and the holes, each a group of curves, given either in the surface's parameter
// plane or in model space. The record owns both groups; it lives on its filler's stack and
// is handed to CSurface::AttachTrimLoops (parameter space) or the model-space counterpart,
// which read it and leave it to its owner.

#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"

#include <cstdint>
#include <memory>

// Where the curves of a face-loop record lie.
inline constexpr std::int32_t LOOPS_IN_PARAMETER_SPACE = 16; // (u, v) curves of the surface
inline constexpr std::int32_t LOOPS_IN_MODEL_SPACE = 32;     // 3D curves lying on the surface

class CFaceLoops {
public:
    // Entity types of the surfaces under an outer loop that is always closed (IGES plane,
    // surface of revolution, plane surface, right circular cylinder and cone).
    static constexpr std::int32_t kAlwaysClosedTypes[] = {108, 120, 190, 192, 194};
    // End gap below which a loop counts as closed.
    static constexpr double kClosedGap = tol::kJoinGap;

    // A new "Outer_Loop" group holding the curve (a group that is no composite curve gives
    // its members); a previous outer group is deleted. Null adds nothing but still counts.
    void SetOuterLoop(std::unique_ptr<CGeo> curve);
    // The curve added to the "Inner_Loop" group, made on first use.
    void AddInnerLoop(std::unique_ptr<CGeo> curve);
    // Closes the outer loop for the entity type of its surface: for the always-closed types,
    // or for any type when the loop's ends (the first member's start, the last member's end)
    // lie within kClosedGap: a gap below kClosedGap
    // moves the end onto the start, a wider one is bridged by a straight edge and the group
    // chained again (SortChain mode 5, tol::kConfusion). Otherwise, and without an outer group, nothing.
    void CloseOuterLoop(std::int32_t entityType);
    // Deletes both groups.
    void Destroy();

    std::int32_t loopCount = 0; // loops added, outer and inner
    std::int32_t loopSpace = 0; // LOOPS_IN_PARAMETER_SPACE, LOOPS_IN_MODEL_SPACE or 0 (not set)
    std::int32_t trimKind = 1;  // a TrimType: TRIM_NONE without boundary, TRIM_GENERAL with loops
    std::unique_ptr<CGroupArray> outerLoop;
    std::unique_ptr<CGroupArray> innerLoops;
};
