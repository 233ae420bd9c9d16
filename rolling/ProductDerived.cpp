// The derived values of a product's positions: bite angles, positions along product, impression
// and roll, and the effective fillets of the transitions (CWalzprodukt, see Walzprodukt.h).

#include "geometry/core/RoundedCorners.h"
#include "geometry/core/Solvers.h"
#include "platform/InvalidArgException.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Both reductions below this: the allowance comes from the mean heights, a light pass.
constexpr double kLightReduction = 0.06;
// The shortest impression length a position is given, mm.
constexpr double kMinImpressionLength = 0.1;

// Dimension codes of the fillet profiles: bit 1 product, 2 groove, 4 and 8 the halves, 16 an
// extent (else a dimension), 0x20 and 0x40 front and rear.
constexpr int kBottomHeight = 5;
constexpr int kTopHeight = 9;
constexpr int kGrooveBottom = 6;
constexpr int kGrooveTop = 10;
constexpr int kHalfWidth = 21;
constexpr int kGrooveExtentFront = 54;
constexpr int kGrooveExtentRear = 86;

// Half the outer roll diameter; 0 without a plan or roll dimensions.
double RollRadius(const CKaliberplan* plan)
{
    if (!plan || !plan->GetRollDimensions())
        return 0.0;
    return 0.5 * plan->GetRollDimensions()->GetData().outer_diameter;
}

CQuerschnitt& SectionOf(const CWalzposition& p)
{
    CQuerschnitt* s = p.GetQuerschnitt();
    if (!s)
        AfxThrowInvalidArgException(); // a position in a product always has its section
    return *s;
}

// The section's value for a profile code, its contour brought up to date first.
double ProfileValue(CQuerschnitt& s, int code)
{
    if (code & 1)
        s.UpdateProductContour();
    else
        s.UpdateToolContour();
    return (code & 16) ? s.GetExtent(code) : s.GetDimension(code & 0xFF);
}

} // namespace

void CWalzprodukt::CalcBiteAngles()
{
    const double R = RollRadius(m_pPlan);
    const int n = GetSize();
    if (R == 0.0 || n < 2)
        return;
    for (int i = 1; i < n; ++i) {
        CWalzposition& pos = *GetAt(i);
        CQuerschnitt& prev = SectionOf(*GetAt(i - 1));
        CQuerschnitt& cur = SectionOf(pos);
        prev.UpdateProductContour();
        prev.UpdateToolContour();
        cur.UpdateProductContour();
        cur.UpdateToolContour();
        const SCSData& P = prev.GetCSdata();
        const SCSData& C = cur.GetCSdata();

        const double b = (C.reduction < kLightReduction && P.reduction < kLightReduction)
                             ? (C.mean_half_height + P.mean_half_height) / 3.0
                             : (C.target_area / C.half_width + P.target_area / P.half_width) * 0.125;
        SRPParams params = pos.GetParams();
        params.effective_roll_radius = R - b;
        params.radius_ratio = R / (R - b);
        params.impression_length = std::max(
            kMinImpressionLength,
            params.radius_ratio * params.length * (1.0 - params.relative_motion) + params.length_correction);
        params.attack_angle = std::atan(std::max(C.bottom_half_height - P.bottom_half_height,
                                                 C.top_half_height - P.top_half_height) /
                                        params.impression_length);
        pos.SetParams(params); // a non-finite value (a section of no width) is refused there
    }
}

void CWalzprodukt::UpdateGeometry()
{
    const double R = RollRadius(m_pPlan);
    const int n = GetSize();
    if (R == 0.0 || n < 2)
        return;
    CalcBiteAngles();
    double c = -GetAt(1)->GetParams().impression_length;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        CWalzposition& pos = *GetAt(i);
        SRPParams params = pos.GetParams();
        if (i == 0) {
            params.length = 0.0;
        } else {
            c += params.impression_length;
            s += params.length;
        }
        params.product_position = s;
        params.impression_position = c;
        params.roll_angle = c / R;
        pos.SetParams(params);
    }
    UpdateFillets();
}

void CWalzprodukt::UpdateFillets()
{
    const int n = GetSize();
    if (RollRadius(m_pPlan) == 0.0 || n < 2)
        return;
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> wanted(un);
    for (int i = 1; i < n; ++i)
        wanted[static_cast<std::size_t>(i)] = GetAt(i)->GetParams().fillet_radius;

    // The limited radii of one profile polyline.
    const auto limited = [&](int code) {
        std::vector<CVertex> points(un);
        for (int i = 0; i < n; ++i) {
            const CWalzposition& pos = *GetAt(i);
            const SRPParams& p = pos.GetParams();
            const double x = (code & 2) ? p.impression_position : p.product_position;
            points[static_cast<std::size_t>(i)] = CVertex(x, ProfileValue(SectionOf(pos), code), 0.0);
        }
        return LimitCornerRadii(points, wanted);
    };
    const auto takeMin = [](std::vector<double>& into, const std::vector<double>& other) {
        for (std::size_t i = 0; i < into.size(); ++i)
            into[i] = std::min(into[i], other[i]);
    };

    std::vector<double> height = limited(kBottomHeight);
    takeMin(height, limited(kGrooveBottom));
    if (!HasOnlyPlainSections()) {
        takeMin(height, limited(kTopHeight));
        takeMin(height, limited(kGrooveTop));
    }
    std::vector<double> width = limited(kHalfWidth);
    takeMin(width, limited(kGrooveExtentFront));
    takeMin(width, limited(kGrooveExtentRear));

    {
        CWalzposition& first = *GetAt(0);
        SRPParams params = first.GetParams();
        params.height_fillet_radius = 0.0;
        params.width_fillet_radius = 0.0;
        first.SetParams(params);
    }
    // The corner of one profile at position i, in the (0, value, axial) frame the transition
    // planes use; the last position's next point is a phantom straight on.
    const auto corner = [&](int i, int code) {
        std::array<CVertex, 3> pts;
        for (int k = -1; k <= 1; ++k) {
            const int j = std::min(i + k, n - 1);
            const CWalzposition& pos = *GetAt(j);
            double z = pos.GetParams().product_position;
            if (i + k > n - 1)
                z += kPhantomDistance;
            pts[static_cast<std::size_t>(k + 1)] = CVertex(0.0, ProfileValue(SectionOf(pos), code), z);
        }
        return HalfAngleCotangent(pts[0], pts[1], pts[2]);
    };
    for (int i = 1; i < n; ++i) {
        CWalzposition& pos = *GetAt(i);
        SRPParams params = pos.GetParams();
        const auto ui = static_cast<std::size_t>(i);
        params.height_fillet_radius = height[ui];
        params.width_fillet_radius = width[ui];
        params.height_fillet_tangent = height[ui] * corner(i, kTopHeight);
        params.width_fillet_tangent = width[ui] * corner(i, kHalfWidth);
        pos.SetParams(params);
    }
}
