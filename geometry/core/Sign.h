#pragma once
// The sign of a turn, an orientation or a side as a factor: -1 for a negative value, +1 for
// anything else. Zero counts as positive, so a straight or undecided case takes the positive
// side rather than cancelling a product.

constexpr double SignOf(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}
