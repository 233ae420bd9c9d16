// Loads a knot vector in place (as its owners read it) and applies the queries and edits
// that the rest of the input encodes, one operation byte followed by its arguments. After
// every edit, also one that was refused with an exception, the vector must keep the
// invariant the loader checks and survive storing and loading unchanged. A refused edit
// raises CRefusedGeometry (data no vector carries), std::invalid_argument or std::out_of_range
// (arguments the caller had to check); nothing may crash, hang or allocate
// beyond the cap of an explicit vector.

#include "FuzzTarget.h"

#include "geometry/core/RefusedGeometry.h"
#include "geometry/curves/Knotenvektor.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

// Long vectors within the cap are legal but slow to write out, store and load under the
// instrumentation, and they take no other paths than short ones: once one is checked, the
// run ends. Uniform vectors beyond the cap go on, since no edit may write them out.
bool Long(const CKnotenvektor& k)
{
    return k.GetCount() > (1 << 16) && k.GetCount() <= CKnotenvektor::kMaxKnots;
}

[[noreturn]] void Fail(const char* what, const CKnotenvektor& k)
{
    std::fprintf(stderr, "knot vector broken: %s (uniform %d order %d spans %d count %d knots %zu)\n", what,
                 k.IsUniform() ? 1 : 0, k.GetOrder(), k.GetSpans(), k.GetCount(), k.GetKnotArray().size());
    std::abort();
}

void CheckInvariant(const CKnotenvektor& k)
{
    const int order = k.GetOrder();
    const std::int64_t spans = k.GetSpans();
    const std::int64_t count = k.GetCount();
    const bool empty = order == 0 && spans == 0 && count == 0;
    if (order > CKnotenvektor::kMaxOrder || spans < 0 ||
        (!empty && count != spans + (order > 0 ? 2 * order - 1 : 1)))
        Fail("count and spans off the invariant", k);
    // A uniform vector may hold its expanded values (Expand keeps the flag); they are not stored.
    if (!k.IsUniform() && static_cast<std::int64_t>(k.GetKnotArray().size()) != count)
        Fail("knot array does not match the count", k);

    CArchive out(CArchive::store);
    CKnotenvektor(k).Serialize(out);
    const std::vector<std::uint8_t> bytes = out.Detach();
    CKnotenvektor back;
    try {
        CArchive in{std::span<const std::uint8_t>(bytes)};
        back.Serialize(in);
        if (in.GetBytesLeft() != 0)
            Fail("stored record longer than what loading reads", k);
    } catch (const CArchiveException&) {
        Fail("stored record cannot be loaded again", k);
    }
    const std::vector<double>& a = k.GetKnotArray();
    const std::vector<double>& b = back.GetKnotArray();
    const bool sameKnots = k.IsUniform() ? b.empty()
                                         : a.size() == b.size() &&
                                               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    if (back.IsUniform() != k.IsUniform() || back.GetOrder() != order || back.GetSpans() != spans ||
        back.GetCount() != count || !sameKnots)
        Fail("loading gives another vector", k);
}

// Arguments from the input. Parameters mostly come near the knots, where the edits and
// searches decide; now and then a raw double.
class Decoder {
public:
    explicit Decoder(CArchive& ar) : m_ar(ar) {}

    std::uint8_t Byte()
    {
        std::uint8_t b;
        m_ar >> b;
        return b;
    }
    int Index()
    {
        const std::uint8_t b = Byte();
        if (b == 0xFF) {
            std::int32_t v;
            m_ar >> v;
            return v;
        }
        return static_cast<int>(b) - 8;
    }
    double Param(const CKnotenvektor& k)
    {
        const std::uint8_t b = Byte();
        if (b < 0x80) {
            // A knot, exactly or just beside it.
            const double x = k.GetKnot(b >> 2);
            static const double kOffsets[4] = {0.0, 0.5, -1e-13, 3e-13};
            return x + kOffsets[b & 3];
        }
        if (b < 0xF0)
            return (static_cast<int>(b) - 0xB0) / 4.0;
        double v;
        m_ar >> v;
        return v;
    }

private:
    CArchive& m_ar;
};

CKnotenvektor Other(Decoder& in, const CKnotenvektor& k)
{
    const std::uint8_t b = in.Byte();
    switch (b & 3) {
    case 0: return k;
    case 1: return CKnotenvektor(k.GetOrder(), b >> 2);
    case 2: return k.GetBreakpointVector();
    default: {
        CKnotenvektor s(k.GetOrder(), 1 + (b >> 4));
        s.Shift(0.25 * (b >> 2));
        return s;
    }
    }
}

void CheckSpan(const CKnotenvektor& k, int i)
{
    if (i < 0 || i > (k.GetSpans() > 0 ? k.GetSpans() - 1 : 0))
        Fail("span outside the vector", k);
}

void Query(Decoder& in, CKnotenvektor& k, std::uint8_t op)
{
    const double t = in.Param(k);
    switch (op % 8) {
    case 0: {
        const int i = k.FindSpan(t);
        CheckSpan(k, i);
        k.GetSpanMid(i);
        k.GetLocalParam(t, i);
        const int n = k.FindNearestKnot(t);
        if (n < 0 || n > k.GetSpans())
            Fail("nearest knot outside the vector", k);
        k.IsKnot(t);
        break;
    }
    case 1: {
        const int i = in.Index();
        k.PrevDistinctKnot(t, i);
        k.NextDistinctKnot(t, i);
        break;
    }
    case 2:
        k.StepParam(t, in.Param(k) - t);
        k.GetKnotAtOrBelow(t);
        k.FindKnotNotBelow(t);
        break;
    case 3:
        k.FindKnotDown(t);
        k.FindKnotUp(t);
        k.CountDistinct();
        k.GetMultiplicity(t);
        break;
    case 4: {
        std::vector<double> values;
        std::vector<std::int32_t> mult;
        k.GetBreakpoints(values, &mult);
        CheckInvariant(k.GetBreakpointVector());
        break;
    }
    case 5: {
        const std::vector<double> all = k.GetExpandedKnots();
        if (static_cast<std::int64_t>(all.size()) != k.GetCount())
            Fail("expanded knots do not match the count", k);
        break;
    }
    case 6: {
        double N[CKnotenvektor::kMaxOrder];
        const int i = k.FindSpan(t);
        CheckSpan(k, i);
        k.BasisFunctions(t, i, N);
        break;
    }
    default: {
        CKnotenvektor::DerivRow D[CKnotenvektor::kMaxOrder];
        const int i = k.FindSpan(t);
        CheckSpan(k, i);
        const int n = in.Byte() % CKnotenvektor::kMaxOrder;
        k.BasisFunctionDerivs(t, i, n, D);
        k.BasisFunctionDerivsAll(t, i, n, D);
        break;
    }
    }
}

void Edit(Decoder& in, CKnotenvektor& k, std::uint8_t op)
{
    switch (op % 16) {
    case 0: {
        const double t = in.Param(k);
        k.InsertKnot(t, in.Index());
        break;
    }
    case 1: {
        const int i = in.Index();
        k.RemoveKnots(i, in.Index());
        break;
    }
    case 2: {
        const int a = in.Index();
        k.KeepRange(a, in.Index());
        break;
    }
    case 3: {
        const double a = in.Param(k);
        k.Extract(a, in.Param(k));
        break;
    }
    case 4: {
        const CKnotenvektor other = Other(in, k);
        k.Append(other, (in.Byte() & 1) != 0);
        break;
    }
    case 5: {
        // The seam as its callers prepare it: a knot of multiplicity order - 1.
        const double t = in.Param(k);
        if (in.Byte() & 1)
            k.InsertKnot(t, k.GetOrder() - 1 - k.GetMultiplicity(t));
        k.RotateStart(t);
        break;
    }
    case 6: k.SetOrder(in.Byte() % (CKnotenvektor::kMaxOrder + 2)); break;
    case 7: k.Reverse(); break;
    case 8: k.Shift(in.Param(k)); break;
    case 9: k.ScaleKnots(in.Param(k)); break;
    case 10: {
        const double a = in.Param(k);
        k.Reparametrize(a, in.Param(k));
        break;
    }
    case 11: k.SortAndMerge(); break;
    case 12: {
        const double a = in.Param(k);
        k.SetClampedRange(a, in.Param(k));
        break;
    }
    case 13: k.CheckUniform(); break;
    case 14: k.Expand(); break;
    default: {
        const CKnotenvektor copy = k;
        k = copy;
        break;
    }
    }
}

} // namespace

TOLMIR_FUZZ_TARGET(knots)
{
    CArchive ar(std::span<const std::uint8_t>(data, size));
    CKnotenvektor k;
    try {
        k.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    }
    CheckInvariant(k);
    if (Long(k))
        return 0;
    Decoder in(ar);
    try {
        for (int step = 0; step < 64; ++step) {
            const std::uint8_t op = in.Byte();
            try {
                if (op & 0x80)
                    Query(in, k, op);
                else
                    Edit(in, k, op);
            } catch (const CRefusedGeometry&) {
            } catch (const std::invalid_argument&) {
            } catch (const std::out_of_range&) {
            }
            CheckInvariant(k);
            if (Long(k))
                break;
        }
    } catch (const CArchiveException&) {
        // The input ends.
    }
    return 0;
}
