// The 3D tool segments of a plan as a view setup shows them: each pass's roll segments side by
// side along the roll axis (z), the roll axes at y = -R (upper roll) and y = +R (lower roll,
// mirrored), the product's centre line on the x axis; the segments turned to their contact
// angle, the rolled products placed between them, a reference system with labels and markers
// of the initial contact.
//
// The loop builds one product's pieces per iteration and touches no other product; the
// placements are set before it and the pieces are put together after it, in product order,
// so the group does not depend on the thread count or on timing.

#include "foundation/settings/Tridesign.h"
#include "foundation/settings/ViewSetups.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/StrokeText.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/FaceBuilders.h"
#include "platform/ParallelFor.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kSymmetryUpper = 12; // tool_symmetry bits of the upper roll's quarters
constexpr int kSymmetryLower = 3;

constexpr int kStateShown = 0;
constexpr int kStateMarker = 1;
constexpr int kStateWire = 2;

constexpr std::uint32_t kConeColour = 0x0000ff;
constexpr std::uint32_t kArrowColour = 0x00ff00;
constexpr std::uint32_t kAxisColour = 0x00ffff;

// The contact marker: a double cone of half height 5 and end radius 2.
constexpr double kConeHalfHeight = 5.0;
constexpr double kConeRadius = 2.0;
// The reference arrow: a quarter circle and its head.
constexpr double kArrowRadius = 25.0;
constexpr double kArrowHead = 7.5;
constexpr double kArrowHeadAngle = 7.5 * std::numbers::pi / 180.0;
constexpr double kArrowHeadTurn = 0.15;
// Reference lines end this far from the axes when the roll is not shown there.
constexpr double kReferenceReach = 25.0;
constexpr double kLabelHeight = 6.0;
constexpr double kWidthMarker = 5.0;
// Segments turning further than this reach round: the reference line runs to -R.
constexpr double kWideSegmentAngle = 5.0 * std::numbers::pi / 4.0;

struct SLayout {
    double R = 0.0;
    double L1 = 0.0;
    double lowerX = 0.0, t = 0.0; // the reference line along x
    double lowerY = 0.0, upperY = 0.0;
    std::vector<double> z, angle, arc, width;
};

// The show_ic remap of a quadrant mask: the product turned by a quarter about its axis moves
// every quarter on by one (2 to 1, 1 to 8, 8 to 4, 4 to 2).
int TurnQuadrants(int mask) { return ((mask >> 1) | (mask << 3)) & 15; }

std::unique_ptr<CCseg> Line(const CVertex& a, const CVertex& b) { return std::make_unique<CCseg>(a, b); }

std::unique_ptr<CGroupArray> MakeArrow(double R)
{
    auto arrow = std::make_unique<CGroupArray>(CString("Arrow"));
    arrow->Add(std::make_unique<CCseg>(CVertex(0.0, 0.0, 0.0), 0.0, std::numbers::pi / 2.0, kArrowRadius));
    const double c = std::cos(kArrowHeadTurn), s = std::sin(kArrowHeadTurn);
    // A turn about (0, 0, -1) through the arrow's tip.
    const auto turn = [&](double x, double y) {
        const double dy = y - kArrowRadius;
        return CVertex(x * c + dy * s, kArrowRadius - x * s + dy * c, 0.0);
    };
    const double spread = kArrowHead * std::tan(kArrowHeadAngle);
    CPointGrid head(3, 1);
    head(0, 0) = turn(kArrowHead, kArrowRadius - spread);
    head(1, 0) = CVertex(0.0, kArrowRadius, 0.0);
    head(2, 0) = turn(kArrowHead, kArrowRadius + spread);
    arrow->Add(std::make_unique<CCseg>(head, 1, 2));
    arrow->Translate(CVektor(0.0, -R, 0.0));
    arrow->SetColor(kArrowColour);
    arrow->SetDrawMode(kStateWire);
    return arrow;
}

void TurnAboutRollAxis(CGeo& g, double angle)
{
    if (angle != 0.0)
        g.Rotate(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 0.0, -1.0), angle);
}

// What one iteration builds for its product.
struct SPieces {
    std::unique_ptr<CGroupArray> tool;     // the segments, placed
    std::unique_ptr<CGeo> product;         // the product, placed where its group shows it
    std::unique_ptr<CGroupArray> markers;  // contact markers of the tool
};

} // namespace

int CKaliberplan::Build3DToolSegments()
{
    SViewSetup view;
    view.SetDefaults();
    if (const SViewSetup* current = GetCurrentViewSetup())
        view = *current;
    return Build3DToolSegments(view);
}

int CKaliberplan::Build3DToolSegments(const SViewSetup& view)
{
    if (!m_products)
        return 0;
    // 1., 2.
    EnsureSurfacesParallel();
    std::unique_ptr<CBezSurf> cone = CreateToolConeSurface(kConeHalfHeight, kConeRadius, CString("Cone"));
    cone->SetColor(kConeColour);
    cone->SetDrawMode(kStateMarker);
    // Every contact marker is a placed copy of this cone: meshed once here, the copies carry
    // the mesh along and the group's meshing finds them done.
    if (view.show_ic) {
        cone->GenTrirep(GetGlobalTridesign());
        if (CTrirep* mesh = cone->GetTrirep())
            mesh->CalcNormals();
    }
    // 3.
    m_3dTools = std::make_unique<CGroupArray>(CString("3D Tool Segments"));

    // 4. Layout.
    const int P = static_cast<int>(m_products->size());
    const int N = P - 1;
    SLayout lay;
    lay.R = m_rolls ? m_rolls->GetData().outer_diameter / 2.0 : 0.0;
    const CWalzprodukt* first = GetProduct(0);
    lay.L1 = first && first->GetSize() >= 2 ? first->GetAt(1)->GetParams().length : 0.0;
    lay.width.assign(static_cast<std::size_t>(P), 0.0);
    lay.angle.assign(static_cast<std::size_t>(P), 0.0);
    for (int j = 0; j < P; ++j) {
        const CWalzprodukt* p = GetProduct(j);
        if (!p)
            continue;
        lay.width[j] = std::max(2.0 * p->GetHalfSegmentWidth(), 2.0 * p->MaxSectionValue2());
        double a = p->GetInitialContact().contact_segment_angle;
        if (view.ic_extra_angle == 1)
            a += view.extra_angle;
        else if (view.ic_extra_angle == 2)
            a += p->GetInitialContact().extra_angle;
        lay.angle[j] = a;
    }
    if (view.ic_same_pos && P > 0) {
        const double largest = *std::max_element(lay.angle.begin(), lay.angle.end());
        std::fill(lay.angle.begin(), lay.angle.end(), largest);
    }
    lay.z.assign(static_cast<std::size_t>(P + 1), 0.0);
    lay.z[0] = -lay.width[0] - view.ref_dist;
    for (int j = 2; j <= N; ++j)
        lay.z[j] = lay.z[j - 1] + (lay.width[j - 1] + lay.width[j]) / 2.0 + view.ref_dist;
    if (N >= 1)
        lay.z[N + 1] = lay.z[N] + lay.width[N] + view.ref_dist;
    lay.arc.assign(static_cast<std::size_t>(P), 0.0);
    for (int j = 0; j < P; ++j)
        lay.arc[j] = lay.R * lay.angle[j] - lay.L1;
    double widestSegment = 0.0;
    if (m_rolls)
        for (double a : m_rolls->GetData().segment_angle)
            widestSegment = std::max(widestSegment, a * std::numbers::pi / 180.0);
    lay.t = widestSegment > kWideSegmentAngle ? -lay.R : -kReferenceReach;
    lay.lowerX = std::min(lay.t, -(lay.L1 + 20.0));
    const bool upperRoll = (view.tool_symmetry & kSymmetryUpper) != 0;
    const bool lowerRoll = (view.tool_symmetry & kSymmetryLower) != 0;
    lay.lowerY = upperRoll ? -lay.R : -kReferenceReach;
    lay.upperY = lowerRoll ? lay.R : kReferenceReach;

    // 5. The arrow and the roll axes.
    std::unique_ptr<CGroupArray> arrow = MakeArrow(lay.R);
    if (view.show_ref) {
        m_3dTools->Add(CGeo::Clone(arrow.get()));
        const double z1 = N >= 1 ? lay.z[1] : 0.0, zN = N >= 1 ? lay.z[N] : 0.0;
        for (const auto& [shown, y] : {std::pair {upperRoll, -lay.R}, std::pair {lowerRoll, lay.R}}) {
            if (!shown)
                continue;
            auto axis = Line(CVertex(0.0, y, z1), CVertex(0.0, y, zN));
            axis->SetColor(kAxisColour);
            axis->SetDrawMode(kStateWire);
            m_3dTools->Add(std::move(axis));
        }
    }

    // The tools' placements before the loop: another iteration reads them.
    const auto hasTool = [&](int j) {
        const CWalzprodukt* p = GetProduct(j);
        return j > 0 && p && p->GetSize() >= 3;
    };
    for (int j = 1; j < P; ++j) {
        if (!hasTool(j))
            continue;
        CWalzprodukt* p = GetProduct(j);
        SICPlacement placement = p->GetPlacement();
        placement.tool_angle = view.show_ic ? lay.angle[j] : 0.0;
        placement.tool_offset = CVertex(0.0, -lay.R, lay.z[j]);
        p->SetPlacement(placement);
    }

    // 6. One product per iteration: its segments, its contact markers, and the product where
    // its group shows it (with show_ic in the next product's group, as the incoming workpiece).
    std::vector<SPieces> pieces(static_cast<std::size_t>(P));
    CHintDeferral deferral(*this, P);
    platform::ParallelFor(P, platform::ParallelSchedule::kDynamic, [&](std::int64_t index, int) {
        const int i = static_cast<int>(index);
        CWalzprodukt* p = GetProduct(i);
        if (!p)
            return;
        const CHintDeferral::CIteration scope(deferral, i);
        SPieces& out = pieces[static_cast<std::size_t>(i)];
        if (hasTool(i)) {
            const double turn = view.show_ic ? lay.angle[i] : 0.0;
            auto tool = std::make_unique<CGroupArray>(p->FormatTitle());
            for (const auto& [bits, baseKey] : {std::pair {kSymmetryUpper, CACHE_UPPER_GROOVE}, std::pair {kSymmetryLower, CACHE_LOWER_GROOVE}}) {
                const int quadrants = view.tool_symmetry & bits;
                if (!quadrants)
                    continue;
                const int key = baseKey | (view.tool_flat ? CACHE_DEVELOPED : 0);
                std::unique_ptr<CGeo> seg;
                if (view.tool_solid)
                    seg = p->BuildToolSegment(quadrants, key, 0);
                else
                    seg = p->GetTrimmedSurface(quadrants, key, 0);
                if (!seg)
                    continue;
                TurnAboutRollAxis(*seg, turn);
                if (baseKey == CACHE_LOWER_GROOVE)
                    seg->Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0));
                seg->Translate(CVektor(0.0, -lay.R, lay.z[i]));
                tool->Add(std::move(seg));
            }
            if (view.tool_wire)
                tool->SetAttachmentState2();
            out.tool = std::move(tool);

            if (view.show_ic && p->GetSize() > 0) {
                auto markers = std::make_unique<CGroupArray>();
                for (int key : {CACHE_UPPER_GROOVE, CACHE_LOWER_GROOVE}) {
                    const auto [point, normal] = p->GetContactFrame(key);
                    std::unique_ptr<CGeo> m = CGeo::Clone(cone.get());
                    // The cone's axis (+z) along the contact normal.
                    const CVektor zAxis(0.0, 0.0, 1.0);
                    const CVektor across = zAxis.Cross(normal);
                    const double len = normal.Length();
                    if (across.Length() > tol::kNoLength && len > tol::kNoLength)
                        m->Rotate(CVertex(0.0, 0.0, 0.0), across * (1.0 / across.Length()),
                                  std::acos(std::clamp(normal.z / len, -1.0, 1.0)));
                    m->Translate(point - CVertex(0.0, 0.0, 0.0));
                    if (key == CACHE_LOWER_GROOVE)
                        m->Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0));
                    m->Translate(CVektor(0.0, -lay.R, lay.z[i]));
                    markers->Add(std::move(m));
                }
                out.markers = std::move(markers);
            }
        }
        if (view.show_product) {
            // The group that shows this product: its own, or the next one at the initial contact.
            const int j = view.show_ic ? i + 1 : i;
            if (j < P) {
                const bool incoming = view.show_ic && i >= 1 && i < N;
                const int mask = incoming ? TurnQuadrants(view.product_symmetry) : view.product_symmetry;
                std::unique_ptr<CGroupArray> product =
                    view.product_solid ? p->Build3DProduct(mask) : p->BuildProductSolid(mask);
                if (product) {
                    if (incoming)
                        product->Rotate(CVertex(0.0, 0.0, 0.0), CVektor(1.0, 0.0, 0.0), std::numbers::pi / 2.0);
                    const double x = view.show_ic ? lay.arc[j] : -lay.L1;
                    product->Translate(CVektor(x, 0.0, lay.z[j]));
                    product->SetDrawMode(view.product_wire ? kStateWire : kStateShown);
                    out.product = std::move(product);
                }
            }
        }
    });
    deferral.Replay();

    // 6c, 6e. Every group in product order: tool, product, reference, markers.
    for (int j = 0; j < P; ++j) {
        SPieces& own = pieces[static_cast<std::size_t>(j)];
        std::unique_ptr<CGeo> product;
        const int from = view.show_ic ? j - 1 : j;
        if (from >= 0)
            product = std::move(pieces[static_cast<std::size_t>(from)].product);
        const bool tool = own.tool != nullptr;
        std::unique_ptr<CGroupArray> reference;
        std::unique_ptr<CGroupArray> labels;
        if (view.show_ref && (tool || product)) {
            reference = std::make_unique<CGroupArray>();
            reference->Add(Line(CVertex(lay.lowerX, 0.0, 0.0), CVertex(lay.t, 0.0, 0.0)));
            if (upperRoll)
                reference->Add(Line(CVertex(lay.lowerX, -lay.R, 0.0), CVertex(lay.t, -lay.R, 0.0)));
            if (lowerRoll)
                reference->Add(Line(CVertex(lay.lowerX, lay.R, 0.0), CVertex(lay.t, lay.R, 0.0)));
            reference->Add(Line(CVertex(0.0, lay.lowerY, 0.0), CVertex(0.0, lay.upperY, 0.0)));
            reference->SetColor(kAxisColour);
            reference->SetDrawMode(kStateWire);
            reference->Translate(CVektor(0.0, 0.0, lay.z[j]));
            if (tool) {
                labels = std::make_unique<CGroupArray>();
                labels->Add(CGeo::Clone(arrow.get()));
                std::unique_ptr<CGeo> mirrored = CGeo::Clone(arrow.get());
                mirrored->Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0));
                labels->Add(std::move(mirrored));
                const double half = lay.width[j] / 2.0;
                for (double zz : {-half, half}) {
                    auto marker = Line(CVertex(0.0, -lay.R - kWidthMarker, zz), CVertex(0.0, -lay.R + kWidthMarker, zz));
                    marker->SetDrawMode(kStateMarker);
                    labels->Add(std::move(marker));
                }
                const CString text = view.ref_number
                    ? CString::Format("%.1f", lay.angle[j] * 180.0 / std::numbers::pi)
                    : GetProduct(j)->FormatPassName();
                labels->AddFlattened(CreateText(text, CVertex(5.0, 5.0 - lay.R, 0.0), kLabelHeight, 0.0));
                labels->AddFlattened(CreateText(text, CVertex(5.0, lay.R - 11.0, 0.0), kLabelHeight, 0.0));
                labels->SetColor(kArrowColour);
                labels->Translate(CVektor(0.0, 0.0, lay.z[j]));
            }
        }
        m_3dTools->AddFlattened(std::move(own.tool));
        m_3dTools->AddFlattened(std::move(product));
        m_3dTools->AddFlattened(std::move(reference));
        m_3dTools->AddFlattened(std::move(labels));
        m_3dTools->AddFlattened(std::move(own.markers));
    }
    // 7.
    m_toolsBuilt = 1;
    return 1;
}
