#pragma once
// The value function the iso display installs (SetIsoValueFunction) to colour product and tool
// surfaces by a technology quantity (kinds above 7): the surface's product link names the
// pass, whose product gives the value at the point. It only reads the plan, allocates
// nothing per call and may run on several threads at once while the plan stays unchanged.

#include "geometry/surfaces/IsoColour.h"

class CKaliberplan;

// The plan is observed: it must outlive every call. A surface of no pass of the plan gives
// (0, 0).
IsoValueFunction MakeTechnologyValueFunction(const CKaliberplan& plan);
