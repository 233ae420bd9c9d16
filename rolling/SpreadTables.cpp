/*
 * Turns a reduction into a spread ratio in two independent ways. The table path picks one of six
 * row sets by number, finds the segment around the reduction and interpolates linearly in it. The
 * round-to-oval path scales its three arguments to curve parameters, turns each into Bernstein
 * weights and sums the coefficients under the products of those weights. Both read constant data
 * only, so calls need no order.
 */
#include "rolling/SpreadTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The lookup relies on the layout of each table: the first x is 0, x never falls from row to row,
// and the last two rows differ in x, since their distance is a divisor.
constexpr SSpreadRow kTable0[] = {
    {0, 0, 1},           {0.07, 0.055, 1.21},  {0.1, 0.08, 1.32},   {0.125, 0.099, 1.41},
    {0.15, 0.117, 1.51}, {0.175, 0.134, 1.6},  {0.2, 0.149, 1.72},  {0.225, 0.163, 1.85},
    {0.25, 0.176, 1.97}, {0.275, 0.189, 2.11}, {0.3, 0.2, 2.25},    {0.35, 0.227, 2.59},
    {0.4, 0.26, 2.98},   {0.5, 0.341, 3.97},   {0.53, 0.368, 4.35},
};
constexpr SSpreadRow kTable1[] = {
    {0, 0.1, 1},          {0.07, 0.12, 1.19},   {0.1, 0.129, 1.28},   {0.15, 0.146, 1.44},
    {0.175, 0.155, 1.53}, {0.2, 0.165, 1.625},  {0.225, 0.176, 1.73}, {0.25, 0.188, 1.845},
    {0.275, 0.204, 1.965}, {0.3, 0.219, 2.095}, {0.35, 0.25, 2.375},  {0.4, 0.28, 2.7},
    {0.5, 0.34, 3.55},
};
constexpr SSpreadRow kTable2[] = {
    {0, 0, 1},             {0.07, 0.058, 1.19},  {0.1, 0.083, 1.28},   {0.15, 0.121, 1.45},
    {0.175, 0.139, 1.535}, {0.2, 0.156, 1.635},  {0.225, 0.172, 1.73}, {0.25, 0.188, 1.845},
    {0.275, 0.204, 1.965}, {0.3, 0.219, 2.096},  {0.35, 0.25, 2.39},   {0.4, 0.28, 2.73},
    {0.5, 0.34, 3.64},
};
constexpr SSpreadRow kTable3[] = {
    {0, 0.04, 1.3},        {0.12, 0.114, 1.85}, {0.15, 0.131, 1.99},  {0.175, 0.144, 2.105},
    {0.2, 0.156, 2.215},   {0.225, 0.168, 2.33}, {0.25, 0.179, 2.436}, {0.3, 0.2, 2.63},
    {0.35, 0.219, 2.86},   {0.4, 0.24, 3.12},   {0.45, 0.263, 3.45},  {0.5, 0.2995, 3.82},
};
constexpr SSpreadRow kTable4[] = {
    {0, 0, 1.45},          {0.12, 0.1, 1.98},     {0.15, 0.122, 2.105}, {0.175, 0.139, 2.22},
    {0.2, 0.154, 2.32},    {0.225, 0.168, 2.43},  {0.25, 0.179, 2.53},  {0.3, 0.2, 2.765},
    {0.33, 0.2125, 2.895}, {0.35, 0.2203, 3},     {0.4, 0.239, 3.265},  {0.45, 0.261, 3.58},
    {0.5, 0.299, 3.98},    {0.53, 0.332, 4.25},
};
// Rows 11 and 12 share x = 0.12 (they differ in a); the lookup takes the later one.
constexpr SSpreadRow kTable5[] = {
    {0, 0, 1},             {0.01, 0.01, 1.054}, {0.02, 0.02, 1.111}, {0.03, 0.03, 1.171},
    {0.04, 0.04, 1.213},   {0.05, 0.05, 1.257}, {0.06, 0.06, 1.28},  {0.07, 0.07, 1.303},
    {0.08, 0.08, 1.327},   {0.09, 0.09, 1.351}, {0.1, 0.1, 1.376},   {0.12, 0.11, 1.402},
    {0.12, 0.12, 1.428},   {0.13, 0.13, 1.455},
};

// The position in this list is the table number callers pass, so reordering it changes their
// results.
constexpr std::span<const SSpreadRow> kTables[kSpreadTableCount] = {
    kTable0, kTable1, kTable2, kTable3, kTable4, kTable5,
};
static_assert(std::size(kTable0) == 15 && std::size(kTable1) == 13 && std::size(kTable2) == 13);
static_assert(std::size(kTable3) == 12 && std::size(kTable4) == 14 && std::size(kTable5) == 14);

// V[j][i][k]: j the contact-length label (0.6, 1.0, 1.4, 2.0), i the diameter label (6, 10, 14),
// k the reduction label (0, 16.67, 33.33, 50 percent). j = 3 repeats j = 2.
constexpr double kCoefficients[4][3][4] = {
    {{1, 1.17961, 1.32288, 2.25107}, {1, 1.19949, 1.50654, 2.6452}, {1, 1.19267, 1.76248, 3.15021}},
    {{1, 1.15146, 1.38451, 2.3924}, {1, 1.18445, 1.6978, 3.18704}, {1, 1.23117, 1.85138, 3.83992}},
    {{1, 1.07156, 1.68992, 2.89687}, {1, 1.24466, 1.69281, 3.7063}, {1, 1.20433, 1.86453, 4.17259}},
    {{1, 1.07156, 1.68992, 2.89687}, {1, 1.24466, 1.69281, 3.7063}, {1, 1.20433, 1.86453, 4.17259}},
};

// The four weights add up to 1 for every t, also outside 0 to 1, where some of them turn negative.
constexpr std::array<double, 4> Bernstein3(double t)
{
    const double s = 1.0 - t;
    return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

constexpr std::array<double, 3> Bernstein2(double t)
{
    const double s = 1.0 - t;
    return {s * s, 2.0 * t * s, t * t};
}

} // namespace

std::span<const SSpreadRow> SpreadTableRows(int table)
{
    if (table < 0 || table >= kSpreadTableCount)
        return {};
    return kTables[table];
}

double LookupSpreadTable(double x, int table)
{
    const std::span<const SSpreadRow> rows = SpreadTableRows(table);
    const int m = static_cast<int>(rows.size());
    if (m < 2)
        return 1.0;
    // Stays m when no row lies above x, which marks an argument at or beyond the last row.
    int s = m;
    for (int r = 0; r < m; ++r) {
        // Strictly greater, so the chosen segment never has zero width: in table 5, x = 0.12 stops
        // at row 13 and interpolates from row 12, giving 1.428.
        if (rows[r].x > x) {
            s = r - 1;
            break;
        }
    }
    if (s < 0) {
        // Every table starts at x = 0; below it the first segment is extended, floored at 1.
        const double y = rows[0].y + (rows[1].y - rows[0].y) * (x - rows[0].x) / rows[1].x;
        return std::max(1.0, y);
    }
    // The last row starts no segment, so the one before it is used. Table 0 at 0.6 runs on from
    // rows 13 and 14: 3.97 + 0.38 * 0.1 / 0.03, about 5.24. Inside, table 1 at 0.12 takes rows 2
    // and 3: 1.28 + 0.16 * 0.02 / 0.05 = 1.344.
    const int t = (s >= m - 1) ? m - 2 : s;
    return rows[t].y + (rows[t + 1].y - rows[t].y) * (x - rows[t].x) / (rows[t + 1].x - rows[t].x);
}

double InterpolateSpreadCoefficient(double reduction, double b, double c)
{
    // A reduction of 0.5 becomes 1, the end of the patch; b runs from 6 to 14 and c from 0.6 to
    // 1.4 over the same 0 to 1, so b = 10 and c = 1 both give 0.5.
    const double u = std::max(0.0, 2.0 * reduction);
    const double v = std::min(1.0, std::max(0.0, (b - 6.0) * 0.125));
    const double w = std::min(1.0, std::max(0.0, (c - 0.6) / 0.8));
    const std::array<double, 4> A = Bernstein3(u);
    const std::array<double, 3> B = Bernstein2(v);
    const std::array<double, 4> C = Bernstein3(w);
    // At reduction 0 only k = 0 has weight, and those coefficients are all 1, so the sum is 1 for
    // any b and c. The form meets the coefficients at the patch corners only: u = 1, v = w = 0
    // gives 2.25107, while the inner ones just pull the surface towards them.
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                sum += A[k] * B[i] * C[j] * kCoefficients[j][i][k];
    // A sum within a thousandth of one is one: the table's coefficients are given to four places.
    constexpr double kUnitySumFraction = 0.001;
    if (std::fabs(sum - 1.0) < kUnitySumFraction)
        return 1.0;
    return sum;
}
