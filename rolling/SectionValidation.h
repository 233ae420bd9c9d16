#pragma once
// The checks of a section edit (CQuerschnitt::SetCSdata): a proposed record is compared with
// the current one member by member. Doubles compare exactly, so a NaN always differs. A check
// that fails sets its code and the later checks still run, a later failure overwriting the
// code; a changed asymmetric value on a section without asymmetric sides ends the checks.
//
// Result codes: 0 accepted; 2 shape code changed; 7 leading-groove depth not below half of
// half_height; 8 width correction outside [-0.5, 1] x half_width; 9 height correction outside
// its range; 10 round edges for a shape without them or below 3 % reduction; 11 draft angle
// on a type without the draft option; 12, 13, 14 top, diagonal, side radius flag changed on a
// shape without that radius; 15 asymmetric values without an asymmetric side; 16 disc skew on
// a shape without it; 18 target area below the smallest allowed; 100 a length, area, angle or ratio of the
// record, the asymmetric values included, that is not finite.

#include "rolling/ChangeHint.h"
#include "rolling/SectionData.h"

struct SCSEditCheck {
    int result = 0;           // 0 or the rejection code
    SCSData data{};           // the record to store: the proposal with what the checks derive
    CPHintSet hints;          // what the plan is told when the record is stored
    bool rebuild = false;     // a shape parameter changed: build the product contour again
    bool changed = false;     // the product changed for the finished-product column
    int retryCode = 0;        // the result when that rebuild fails (3 top, 4 side, 5 diagonal radius)
};

SCSEditCheck CheckSectionEdit(const SCSData& current, const SCSData& proposed);

// Whether the type word admits an explicit top radius (the shapes with a top arc: square,
// lens, rhomb, oval and the round-edged square, flat square, rectangle, rhomb); setting the
// flag on any other type is rejected with 12.
bool TakesExplicitTopRadius(std::uint32_t type);
