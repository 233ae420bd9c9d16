#pragma once
// The product contour a section built last and the inputs it was built from (the private
// structures of CQuerschnitt::UpdateProductContour, Querschnitt.h). The inputs are everything
// the product build reads: the section's record, except the values only the reduction search
// and the groove build use, and from the plan the fill factor, the roll dimensions and the side
// radius of the section the crest compares with. Inputs compare bit for bit.

#include "geometry/core/Geo.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzenabmessung.h"

#include <memory>

struct CQuerschnitt::SProductInputs {
    SCSData data{};  // the unread values zeroed
    double fillFactor = 0.0;
    bool hasRolls = false;
    STDData rolls{};
    bool hasCrestReference = false;
    double crestSideRadius = 0.0;

    bool operator==(const SProductInputs& other) const;
};

// While the contour is valid its halves are the section's slots (live); an invalidation parks
// them here instead of dropping them, and taking them back moves them in again, so nothing is
// copied. Halves dropped without parking (a slot replaced, a flag cleared by hand) end the memo.
struct CQuerschnitt::SProductMemo {
    SProductInputs inputs;
    SCSData built{}; // the record the build left
    bool live = false;
    std::unique_ptr<CGeo> bottom; // parked halves
    std::unique_ptr<CGeo> top;
};
