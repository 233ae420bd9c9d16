// A mesh's corner normals on a Bezier surface. A structured mesh puts many corners on one
// parameter row or column of a patch, and CPatch::GetDerivU's curve depends on v alone,
// GetDerivV's on u alone. So each (patch, local parameter) keeps its curve's control points and
// the Bernstein values of the other derivative at that parameter; a corner then costs the two
// curve derivatives and the normal. Every value is made by the same operations as
// CBezSurf::NormalInSpans, so the normals are the same to the last bit.
#include "geometry/core/Bernstein.h"
#include "geometry/surfaces/BezSurf.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace {

constexpr int kMaxPoints = CPatch::kMaxDegree + 1;
// Entries per direction: enough for the rows or columns of a few cells of a fine mesh.
constexpr int kEntryBits = 8;
constexpr std::size_t kEntries = std::size_t(1) << kEntryBits;

// The curve of one patch at one local parameter x (its bits the key): along u at v = x (rows)
// or along v at u = x (columns), and the Bernstein values at x of degree one below the other
// direction's, which that direction's derivative takes.
struct SCurveAt {
    const CPatch* patch = nullptr;
    std::uint64_t key = 0;
    CVertex cp[kMaxPoints];
    double b[kMaxPoints];
};

std::size_t Slot(const CPatch* patch, std::uint64_t key)
{
    const std::uint64_t h =
        (key ^ (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(patch)) >> 4)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h >> (64 - kEntryBits));
}

} // namespace

class CBezSurf::CCornerNormals final : public CCornerNormalSource {
public:
    explicit CCornerNormals(const CBezSurf& surface) : m_surface(surface) {}

    CVektor NormalInSpans(double u, double v, std::int32_t spanU, std::int32_t spanV) override
    {
        if (spanU < 0 || spanV < 0) {
            const SLocal l = m_surface.Locate(u, v);
            return Normal(l, Degrees(l));
        }
        // Consecutive corners mostly lie in one cell: its patch, widths and degrees are kept,
        // and only the local parameters are taken (as LocateInSpan takes them).
        if (spanU != m_spanU || spanV != m_spanV) {
            m_cell = m_surface.LocateInSpan(u, v, spanU, spanV); // checks the spans
            m_spanU = spanU;
            m_spanV = spanV;
            m_degrees = Degrees(m_cell);
            return Normal(m_cell, m_degrees);
        }
        SLocal l = m_cell;
        l.s = m_surface.m_knotsU.GetLocalParam(u, spanU);
        l.t = m_surface.m_knotsV.GetLocalParam(v, spanV);
        return Normal(l, m_degrees);
    }

private:
    // The patch's degrees in u and v; -1 for a missing or empty patch.
    struct SDegrees {
        int p = -1, q = -1;
    };

    static SDegrees Degrees(const SLocal& l)
    {
        if (!l.patch || l.patch->IsEmpty())
            return {};
        return {l.patch->GetDegreeU(), l.patch->GetDegreeV()};
    }

    CVektor Normal(const SLocal& l, SDegrees degrees)
    {
        if (!l.patch)
            return {};
        const CPatch& patch = *l.patch;
        CVektor du, dv;
        if (degrees.p >= 0) {
            const int p = degrees.p, q = degrees.q;
            const SCurveAt& row = Curve(m_rows, patch, l.t, true, q);
            const SCurveAt& column = Curve(m_columns, patch, l.s, false, p);
            du = CPatch::CurveDerivative(row.cp, p, column.b);
            dv = CPatch::CurveDerivative(column.cp, q, row.b);
        }
        return UnitNormal(du, dv, l);
    }

    // The entry of the patch's row (alongU, at v = x) or column (at u = x); `other` is the
    // degree of the other direction, whose derivative takes the Bernstein values at x.
    static const SCurveAt& Curve(std::array<SCurveAt, kEntries>& entries, const CPatch& patch, double x, bool alongU,
                                 int other)
    {
        const std::uint64_t key = std::bit_cast<std::uint64_t>(x);
        SCurveAt& e = entries[Slot(&patch, key)];
        if (e.patch == &patch && e.key == key)
            return e;
        e.patch = &patch;
        e.key = key;
        if (alongU)
            patch.UCurveAt(x, e.cp);
        else
            patch.VCurveAt(x, e.cp);
        if (other >= 1)
            EvalBernstein(x, other - 1, e.b);
        return e;
    }

    const CBezSurf& m_surface;
    std::int32_t m_spanU = -1, m_spanV = -1; // the cell of m_cell; none yet
    SLocal m_cell;
    SDegrees m_degrees; // of m_cell's patch
    std::array<SCurveAt, kEntries> m_rows;
    std::array<SCurveAt, kEntries> m_columns;
};

std::unique_ptr<CCornerNormalSource> CBezSurf::CornerNormalSource() const
{
    return std::make_unique<CCornerNormals>(*this);
}
