// The geometry rebuild of a plan: the exact products (position lengths fitted so that the 3D
// volumes match the finished product's), the group of 3D products, the cached product and
// groove surfaces of every pass, and the tool segments.
//
// The parallel loops run while the caller holds the document lock, one product per iteration.
// Whatever would reach beyond that product happens serially around them: the fillets are
// adopted and every product's derived geometry is brought up to date before a loop, so that
// the setters inside send nothing but their own product's hints, and those reach the owner
// only after the loop, in product order (CHintDeferral, PlanNotify.cpp).

#include "foundation/Timers.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "platform/ParallelFor.h"
#include "rolling/Kaliberplan.h"
#include "rolling/ProductColours.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

// The exact-product fit: lengths whose volume is within this share of the target stay.
constexpr double kLengthSettled = tol::kVolumeFitShare;
// Volumes closer than this give no secant.
constexpr double kVolumeSecant = tol::kConfusion;
// A secant step moves a length by at most this share of it.
constexpr double kMaxLengthStep = 0.05;
constexpr int kMaxFitIterations = 10;
// A pass section more than this share larger than the finished one rounds at least to the stock.
constexpr double kFilletGrowth = 0.1;

// Display spacing of the 3D products, in multiples of the largest half size.
constexpr double kProductSpacing = 2.1;

bool UsableNumber(double x) { return std::isfinite(x) && x > 0.0; }

} // namespace

void CWalzprodukt::AdoptFinishedFillets()
{
    if (!m_pPlan)
        return;
    const CWalzprodukt* finished = m_pPlan->GetLastProduct();
    if (!finished || finished == this)
        return;
    const int pass = PassIndex();
    const int last = m_pPlan->GetPassCount();
    const double c = m_pPlan->ThermalFactor(pass) / m_pPlan->ThermalFactor(last);
    const double stock = m_pPlan->GetStock() ? m_pPlan->GetStock()->GetSize(1, 0) : 0.0;
    const int n = std::min(GetSize(), finished->GetSize());
    for (int j = 1; j < n; ++j) {
        CWalzposition* p = GetAt(j);
        const CWalzposition* f = finished->GetAt(j);
        if (!p || !f)
            continue;
        const SRPParams& fp = f->GetParams();
        double radius = c * fp.fillet_radius;
        const double a = GetSectionData(j).area;
        const double af = finished->GetSectionData(j).area;
        // Without an area of this pass the ratio says nothing: the scaled radius stands.
        if (fp.fillet_radius_limited == 0 && a > 0.0 && 1.0 - af / a > kFilletGrowth)
            radius = std::max(radius, stock);
        SRPParams params = p->GetParams();
        params.fillet_radius = radius;
        params.height_fillet_radius = radius;
        params.width_fillet_radius = radius;
        params.fillet_radius_limited = fp.fillet_radius_limited;
        p->SetParams(params);
    }
}

void CKaliberplan::UpdateAllProductGeometry()
{
    ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); });
}

void CKaliberplan::BuildProductsExact()
{
    CTimerScope timer(CString("BuildProductsExact"));
    m_dirty |= DIRTY_GEOMETRY | DIRTY_TOOLS | DIRTY_PRODUCTS;
    m_toolsBuilt = 0;
    CWalzprodukt* finished = GetLastProduct();
    if (!m_products || !finished)
        return;
    const int last = static_cast<int>(m_products->size()) - 1;
    // Serially first: a fillet limit changed here drops the caches of every pass.
    for (int i = 0; i < last; ++i)
        if (CWalzprodukt* p = GetProduct(i))
            p->AdoptFinishedFillets();
    UpdateAllProductGeometry();
    finished->EnsureProductSurface(13);
    finished->UpdateVolumes();
    const int n = finished->GetSize();
    std::vector<double> target(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    for (int j = 0; j < n; ++j)
        target[j] = finished->GetAt(j)->GetParams().volume;
    const double k = GetWarmFactor();
    m_lastFitIterations.assign(static_cast<std::size_t>(last), 0);

    CHintDeferral deferral(*this, last);
    platform::ParallelFor(last, platform::ParallelSchedule::kDynamic, [&](std::int64_t index, int) {
        const int i = static_cast<int>(index);
        CWalzprodukt* p = GetProduct(i);
        if (!p)
            return;
        const CHintDeferral::CIteration scope(deferral, i);
        const double scale = std::pow(ThermalFactor(i) / k, 3.0);
        std::vector<double> lp(target.size(), 0.0), vp(target.size(), 0.0);
        std::vector<std::pair<CWalzposition*, double>> moved;
        moved.reserve(target.size());
        int iterations = 0;
        for (int it = 0; it < kMaxFitIterations; ++it) {
            p->EnsureProductSurface(13);
            p->UpdateVolumes();
            if (n < 3)
                break;
            iterations = it + 1;
            bool settled = true;
            // The lengths are written only when one of them has not settled: a pass that fits
            // keeps the lengths it has and the volumes computed from them, so a plan read back
            // rebuilds to the numbers it was saved with.
            moved.clear();
            for (int j = 2; j < n && j < p->GetSize(); ++j) {
                CWalzposition* pos = p->GetAt(j);
                const double l = pos->GetParams().length;
                const double v = pos->GetParams().volume;
                const double t = target[j] * scale;
                double next = l;
                if (it == 0) {
                    // No volume to scale by: the column keeps its length.
                    if (UsableNumber(v))
                        next = t * l / v;
                } else if (std::abs(v - vp[j]) > kVolumeSecant) {
                    double step = (t - v) * (l - lp[j]) / (v - vp[j]);
                    step = std::clamp(step, -kMaxLengthStep * l, kMaxLengthStep * l);
                    next = l + step;
                }
                lp[j] = l;
                vp[j] = v;
                if (!UsableNumber(next))
                    next = l;
                if (l != 0.0 && std::abs((l - next) / l) > kLengthSettled)
                    settled = false;
                if (next != l)
                    moved.emplace_back(pos, next);
            }
            if (settled)
                break;
            for (const auto& [pos, length] : moved) {
                SRPParams params = pos->GetParams();
                params.length = length;
                pos->SetParams(params);
            }
        }
        p->EnsureProductSurface(13);
        m_lastFitIterations[static_cast<std::size_t>(i)] = iterations;
    });
    deferral.Replay();
}

int CKaliberplan::Build3DProducts()
{
    m_3dProducts = std::make_unique<CGroupArray>(CString("3D-Products"));
    if (!m_products)
        return 0;
    const int last = static_cast<int>(m_products->size()) - 1;
    double halfWidth = 0.0;
    double halfHeight = 0.0;
    ForEachPass([&](CWalzprodukt* p) {
        halfWidth = std::max(halfWidth, p->MaxSectionValue2());
        halfHeight = std::max(halfHeight, p->MaxSectionValue());
    });
    const double w = std::ceil(kProductSpacing * halfWidth);
    const double h = std::ceil(kProductSpacing * halfHeight);
    for (int j = 0; j <= last; ++j) {
        CWalzprodukt* p = GetProduct(j);
        std::unique_ptr<CGroupArray> solid = p ? p->Build3DProduct(15) : nullptr;
        // Member j stays product j: a product without a solid keeps an empty place.
        if (!solid)
            solid = std::make_unique<CGroupArray>(p ? p->FormatName(false) : CString());
        if (p) {
            const CVertex offset(0.0, (last - j) * h, j * w);
            SICPlacement placement = p->GetPlacement();
            placement.product_angle = 0.0;
            placement.product_offset = offset;
            p->SetPlacement(placement);
            solid->Translate(CVektor(offset.x, offset.y, offset.z));
        }
        solid->SetColor(j == 0 ? product_colour::kStock : j == last ? product_colour::kFinished : product_colour::kBetween);
        m_3dProducts->Add(std::move(solid));
    }
    // The group keeps no colour of its own: colouring it would recolour every member.
    return 1;
}

std::function<double(int)> CKaliberplan::ConnectMassDist() const
{
    return [this](int pass) {
        if (pass < 0)
            return GetWarmFactor();
        return pass > m_passCount ? 1.0 : ThermalFactor(pass);
    };
}

void CKaliberplan::EnsureSurfacesParallel()
{
    if (!m_products)
        return;
    // Only a product that will build brings its derived values up to date first: a complete
    // product keeps the surfaces it has.
    ForEachPass([](CWalzprodukt* p) {
        if (!p->GetCachedGeometry(CACHE_UPPER_PRODUCT) || !p->GetCachedGeometry(CACHE_LOWER_PRODUCT) ||
            !p->GetCachedGeometry(CACHE_UPPER_GROOVE) || !p->GetCachedGeometry(CACHE_LOWER_GROOVE))
            p->UpdateGeometry();
    });
    const auto count = static_cast<std::int64_t>(m_products->size());
    CHintDeferral deferral(*this, static_cast<int>(count));
    platform::ParallelFor(count, platform::ParallelSchedule::kDynamic, [&](std::int64_t index, int) {
        CWalzprodukt* p = GetProduct(static_cast<int>(index));
        if (!p)
            return;
        const CHintDeferral::CIteration scope(deferral, static_cast<int>(index));
        p->EnsureProductSurface(5);
        p->EnsureProductSurface(9);
        p->BuildRollerSurface(6);
        p->BuildRollerSurface(10);
    });
    deferral.Replay();
}
