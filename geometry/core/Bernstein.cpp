#include "geometry/core/Bernstein.h"

#include <string>

namespace bernstein_detail {

void ThrowBadDegree(int n)
{
    throw std::out_of_range("Bernstein degree " + std::to_string(n) + " outside 0 .. 15");
}

// The table is complete at compile time; these spot checks keep it honest.
static_assert(kTable.Binomial(15)[7] == 6435);
static_assert(kTable.Binomial(4)[2] == 6);
static_assert(kTable.Conversion(3, 1)[1] == 1.0 / 3.0);
static_assert(kTable.conversionRow[15][15] + 16 == SBernsteinTable::kConversionCells);

} // namespace bernstein_detail

const SBernsteinTable& InitBernsteinTable()
{
    return bernstein_detail::kTable;
}
