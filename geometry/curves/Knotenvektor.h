#pragma once
// Knot vector of a piecewise curve or of one surface direction.
//
// Order 0 is a plain breakpoint list t_0 < ... < t_n (Bezier-segment and power-basis
// curves); order k = 1 .. 16 is a B-spline knot vector of degree k - 1. The span knot
// t_i (i = 0 .. spans) sits at full index i + order - 1 (i for order 0); segment i covers
// [t_i, t_(i+1)] and the end of the range belongs to the last span.
//
// A vector equal to the standard uniform vector of its order and span count (0 repeated
// k times, 1, 2, ..., n - 1, n repeated k times; 0 .. n for order 0) stores no values:
// curves built by the program carry no knot array.
//
// Explicit vectors hold at most kMaxKnots knots (32 MiB of values). A uniform vector stores
// no values and may describe more spans (a 10-byte record can claim 2^31): its searches and
// walks work from the index in constant time, but making it explicit (an edit that changes values,
// GetExpandedKnots, GetBreakpoints) beyond the cap raises CRefusedGeometry, and so does an edit
// whose result would exceed it. Loading refuses an explicit record beyond the cap with the
// archive's error; whether a uniform span count fits the owner's control points is for the
// owner's loader to check.
//
// What a file can hold and the kernel cannot carry (an order outside 0 .. 16, multiplicities that
// do not match their values, too few knots, a count beyond the cap) raises CRefusedGeometry, which
// readers catch as refused data; a caller's own wrong argument (a derivative order, an order for
// SetOrder outside 1 .. 16) raises std::invalid_argument, a program error.

#include "geometry/core/Tolerances.h"
#include "platform/RuntimeClass.h"

#include <cstdint>
#include <vector>

class CKnotenvektor : public CObject {
    DECLARE_SERIAL(CKnotenvektor)

public:
    static constexpr int kMaxOrder = 16;
    // Most knots an explicit vector holds (see above).
    static constexpr int kMaxKnots = 1 << 22;
    // Two knots nearer than this are one knot (merging, multiplicity, knot search). Where
    // a parameter's ulp makes the step too small to keep, surplus multiplicity is spread
    // by a few ulps instead (SortAndMerge).
    static constexpr double kKnotTol = tol::kRoundOff;
    // Fewest ulps of the knot value between the members of a cluster.
    static constexpr int kClusterUlps = 8;
    // Basis derivative tables: D[r][j] is the r-th derivative of the j-th non-zero function.
    using DerivRow = double[kMaxOrder];

    // Uniform, order 0, no spans, no knots.
    CKnotenvektor();
    // The uniform vector of that order (0 .. 16) and span count (>= 0).
    CKnotenvektor(int order, int spans);
    // From distinct values and their multiplicities, as exchange formats deliver them;
    // the values are sorted and merged and the uniform form is detected.
    CKnotenvektor(const std::vector<double>& values, const std::vector<int>& multiplicities, int order);
    CKnotenvektor(const CKnotenvektor& other);
    CKnotenvektor& operator=(const CKnotenvektor& other);
    CKnotenvektor(CKnotenvektor&& other) noexcept;
    CKnotenvektor& operator=(CKnotenvektor&& other) noexcept;
    ~CKnotenvektor() override = default;

    bool IsUniform() const { return m_uniform != 0; }
    int GetOrder() const { return m_order; }
    int GetSpans() const { return m_spans; }
    int GetCount() const { return m_count; }
    // The explicit values; empty while the vector is uniform.
    const std::vector<double>& GetKnotArray() const { return m_knots; }

    // Explicit vector of all count knots for the order; count must match the order's
    // knot invariant. The values are taken as they are (no sorting), then tested for the
    // uniform form.
    void SetKnots(int order, std::vector<double> knots);

    void CheckUniform();
    void Expand();
    std::vector<double> GetExpandedKnots() const;

    // ---- queries
    double GetKnot(int index) const;
    // t_i, checked: an index outside 0 .. spans raises std::out_of_range.
    double SpanKnot(int i) const;
    int FindSpan(double t) const;
    // Whether FindSpan's search may be replaced by WalkSpan: uniform, or all count values
    // there and none below the one before it (a NaN never ascends).
    bool IsAscending() const;
    // FindSpan(t) for an ascending vector (IsAscending), found by stepping forward from span
    // `from` instead of searching: a run of ascending parameters takes its spans one from the
    // other in a step or two. A start after t's span (t below its knot, or NaN) or outside
    // 0 .. spans - 1 searches, so the answer is FindSpan's from any start.
    int WalkSpan(double t, int from) const
    {
        // Inline the common answer: t still in span `from` (its knot not above t, the next span
        // knot above it or none left).
        const std::size_t k = static_cast<std::size_t>(Base()) + static_cast<std::size_t>(from);
        if (!m_uniform && from >= 0 && from < m_spans && static_cast<std::size_t>(Base() + m_spans) < m_knots.size()
            && (from == 0 || m_knots[k] <= t) && (from == m_spans - 1 || t < m_knots[k + 1]))
            return from;
        return WalkSpanFrom(t, from);
    }
    double GetSpanMid(int i) const;
    double GetLocalParam(double t, int i) const;
    int FindNearestKnot(double t) const;
    bool IsKnot(double t) const;
    double PrevDistinctKnot(double t, int i) const;
    double NextDistinctKnot(double t, int i) const;
    double StepParam(double t, double dt) const;
    double GetKnotAtOrBelow(double t) const;
    int FindKnotNotBelow(double t) const;
    int FindKnotDown(double t) const;
    int FindKnotUp(double t) const;
    int CountDistinct() const;
    int GetMultiplicity(double t) const;
    // Distinct span knots t_0 .. t_spans and, when asked, their multiplicities (the first
    // counts the leading block, the last the trailing one); returns their number.
    int GetBreakpoints(std::vector<double>& values, std::vector<std::int32_t>* multiplicities = nullptr) const;
    CKnotenvektor GetBreakpointVector() const;

    // ---- edits
    void SetClampedRange(double a, double b);
    void InsertKnot(double t, int m);
    void RemoveKnots(int i, int m);
    void KeepRange(int a, int b);
    void Extract(double a, double b);
    void Append(const CKnotenvektor& other, bool joined);
    void RotateStart(double t);
    void SetOrder(int k);
    void Reverse();
    void Shift(double d);
    void ScaleKnots(double f);
    void Reparametrize(double a, double b);
    void SortAndMerge();

    // ---- basis functions on span i (as FindSpan gives it)
    // N[0 .. order - 1]: the non-zero B-spline basis values at t.
    void BasisFunctions(double t, int i, double* N) const;
    // Whether every knot difference the recursion divides by at t on span i is positive: then
    // BasisFunctions and row 0 of BasisFunctionDerivs agree to the bit (BasisFunctions takes
    // a difference of 0 or less, or NaN, as a zero value; the table divides by it). Always so
    // for t inside a span of ascending knots.
    bool BasisDivisorsPositive(double t, int i) const;
    // Rows 0 .. min(n, order - 1) of values and derivatives; n at most 15. Returns what
    // BasisDivisorsPositive(t, i) says, from the differences the table divides by.
    bool BasisFunctionDerivs(double t, int i, int n, DerivRow* D) const;
    // Rows 0 .. n; rows above the degree are zero.
    void BasisFunctionDerivsAll(double t, int i, int n, DerivRow* D) const;

    void Serialize(CArchive& ar) override;

private:
    int Base() const { return m_order > 0 ? m_order - 1 : 0; }
    int Blocks() const { return m_order > 0 ? m_order : 1; }
    static int CountFor(int order, int spans) { return order > 0 ? spans + 2 * order - 1 : spans + 1; }
    static int SpansFor(int order, int count) { return order > 0 ? count - 2 * order + 1 : count - 1; }
    double UniformKnot(int index) const;
    // Checked read of an explicit value.
    double At(int index) const;
    // Makes the values explicit before an edit.
    void MakeExplicit();
    // Installs an explicit list, recomputing count and spans.
    void SetExplicit(std::vector<double> knots);
    // WalkSpan past its inline case.
    int WalkSpanFrom(double t, int from) const;
    // The 2 (order - 1) knots around span i that the basis reads, each clamped like GetKnot.
    void GatherSpanKnots(int i, double* U) const;
    // The 2p knots of span i from index i + 1 on: in place when the array holds them, else
    // gathered into `gathered` (room for 2 kMaxOrder).
    const double* SpanKnots(int i, double* gathered) const;
    bool DerivsImpl(double t, int i, int n, DerivRow* D) const;
    // Rows 0 and 1 with the same arithmetic as DerivsImpl, without its full table (order >= 2).
    void FirstDerivs(double t, int i, DerivRow* D) const;

    std::uint8_t m_uniform = 1;
    std::uint8_t m_order = 0;
    std::int32_t m_spans = 0;
    std::int32_t m_count = 0;
    std::vector<double> m_knots;
};
