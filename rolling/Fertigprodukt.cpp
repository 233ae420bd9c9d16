/*
 * Compares two products position by position and scales a product's dimensions in place. Both work
 * on any CWalzprodukt, and both accept empty places among the positions.
 */
#include "rolling/Fertigprodukt.h"

#include "geometry/core/Tolerances.h"

#include <cmath>

IMPLEMENT_SERIAL(CFertigprodukt, CWalzprodukt, VERSIONABLE_SCHEMA | 0)

namespace {

constexpr double kScaleTolerance = tol::kConfusion;

} // namespace

bool CFertigprodukt::IsEqual(const CWalzprodukt& a, const CWalzprodukt& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (int i = 0; i < a.GetSize(); ++i) {
        const CWalzposition* p = a.GetAt(i);
        const CWalzposition* q = b.GetAt(i);
        // Two empty places at the same index count as equal; one empty place against a position
        // does not.
        if (!p || !q) {
            if (p || q)
                return false;
            continue;
        }
        if (!p->IsEqual(*q))
            return false;
    }
    return true;
}

void CFertigprodukt::ScaleLength(CWalzprodukt& product, double factor)
{
    if (std::fabs(factor - 1.0) < kScaleTolerance)
        return;
    for (int i = 0; i < product.GetSize(); ++i) {
        CWalzposition* p = product.GetAt(i);
        if (!p)
            continue;
        // Straight into the records: scaling is not an edit and tells nobody.
        SRPParams params = p->GetParams();
        // With factor 1.01 a length of 200 becomes 202.
        params.length *= factor;
        params.fillet_radius *= factor;
        params.height_fillet_radius *= factor;
        params.width_fillet_radius *= factor;
        p->SetParamsDirect(params);
        if (CQuerschnitt* s = p->GetQuerschnitt()) {
            // The section is scaled on a copy of its record and written back whole, so it never
            // holds a half-scaled record.
            SCSData data = s->GetCSdata();
            CQuerschnitt::ScaleSection(data, factor);
            s->OverwriteCSdata(data);
        }
    }
}
