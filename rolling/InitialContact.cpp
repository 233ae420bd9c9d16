#include "rolling/InitialContact.h"

#include "foundation/Timers.h"
#include "foundation/settings/Tridesign.h"
#include "foundation/settings/ViewSetups.h"
#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vektor.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "platform/ParallelFor.h"
#include "rolling/ExternalMesh.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

CMatrix SICPlacement::GetMatrix(unsigned flags) const
{
    CMatrix m = CMatrix::Identity4();
    if (flags & 8)
        m.Mirror(CVertex(0.0, 0.0, 0.0), CVektor(0.0, 1.0, 0.0));
    const bool product = (flags & 1) != 0;
    const CVertex& offset = product ? product_offset : tool_offset;
    m.Translate(CVektor(offset.x, offset.y, offset.z));
    const double angle = product ? product_angle : tool_angle;
    if (angle != 0.0)
        m.Rotate(product ? CVektor(1.0, 0.0, 0.0) : CVektor(0.0, 0.0, -1.0), angle);
    return m;
}

// ------------------------------------------------------------------ the initial contact

namespace {

// The angle the bisection narrows the bite angle to, radians.
constexpr double kContactAngleResolution = 0.001;
// The tessellation of the contact meshes: chord 0.005 mm, triangles up to 1 mm, 35 degrees,
// edges in two at least.
constexpr double kContactChord = tol::kContactChord;
constexpr double kContactTriangle = 1.0;
constexpr double kContactAngle = 0.6108652381980153;
constexpr int kContactSubdivision = 2;
// An extra gap beyond this (mm) is a typing error and counts as none.
constexpr double kMaxExtraGap = 100.0;
// Chord of the iso curves that find the tool's first row near the product, mm.
constexpr double kIsoCurveChord = tol::kMappedCurveChord;

CMatrix Moved(const CVektor& v)
{
    CMatrix m = CMatrix::Identity4();
    m.Translate(v);
    return m;
}

CMatrix Turned(const CVektor& axis, double angle)
{
    CMatrix m = CMatrix::Identity4();
    m.Rotate(axis, angle);
    return m;
}

bool Overlap(const SBox3D& a, const SBox3D& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax && a.zmin <= b.zmax &&
           b.zmin <= a.zmax;
}

// Points and triangles a block of the moving loops takes, and what a block costs.
constexpr std::int64_t kMoveBlock = 4096;
constexpr platform::ParallelCost kMoveBlockCost{20'000};

// Maps every point in blocks (each block writes only its own points), then refreshes the box:
// each block bounds its own triangles and keeps its part of the box, and the parts are joined
// in block order.
template <class F>
void MovePoints(CTrirep& mesh, const F& map)
{
    const std::span<CVertex> points = mesh.Points();
    const auto n = static_cast<std::int64_t>(points.size());
    platform::ParallelFor((n + kMoveBlock - 1) / kMoveBlock, platform::ParallelSchedule::kStatic, kMoveBlockCost,
                          [&](std::int64_t b, int) {
                              const std::int64_t end = std::min(n, (b + 1) * kMoveBlock);
                              for (std::int64_t i = b * kMoveBlock; i < end; ++i)
                                  map(points[static_cast<std::size_t>(i)]);
                          });
    mesh.Note(ETrirepEvent::Transformed);
    const std::span<const CTripel> triangles = mesh.GetTriangles();
    const auto m = static_cast<std::int64_t>(triangles.size());
    const std::int64_t blocks = (m + kMoveBlock - 1) / kMoveBlock;
    std::vector<SBox3D> parts(static_cast<std::size_t>(blocks));
    platform::ParallelFor(blocks, platform::ParallelSchedule::kStatic, kMoveBlockCost, [&](std::int64_t b, int) {
        SBox3D part;
        const std::int64_t end = std::min(m, (b + 1) * kMoveBlock);
        for (std::int64_t i = b * kMoveBlock; i < end; ++i) {
            const CTripel& t = triangles[static_cast<std::size_t>(i)];
            if (!t.active)
                continue;
            const std::int32_t a = t.point[0], c = t.point[1], d = t.point[2];
            if (a < 0 || c < 0 || d < 0 || a >= n || c >= n || d >= n)
                continue; // a corner without point adds nothing
            const CVertex& p0 = points[static_cast<std::size_t>(a)];
            const CVertex& p1 = points[static_cast<std::size_t>(c)];
            const CVertex& p2 = points[static_cast<std::size_t>(d)];
            SBox3D box;
            box.xmin = std::min({p0.x, p1.x, p2.x});
            box.xmax = std::max({p0.x, p1.x, p2.x});
            box.ymin = std::min({p0.y, p1.y, p2.y});
            box.ymax = std::max({p0.y, p1.y, p2.y});
            box.zmin = std::min({p0.z, p1.z, p2.z});
            box.zmax = std::max({p0.z, p1.z, p2.z});
            part.xmin = std::min(part.xmin, box.xmin);
            part.xmax = std::max(part.xmax, box.xmax);
            part.ymin = std::min(part.ymin, box.ymin);
            part.ymax = std::max(part.ymax, box.ymax);
            part.zmin = std::min(part.zmin, box.zmin);
            part.zmax = std::max(part.zmax, box.zmax);
        }
        parts[static_cast<std::size_t>(b)] = part;
    });
    SBox3D box;
    for (const SBox3D& part : parts)
        box.Add(part);
    mesh.SetBox(box);
    mesh.Note(ETrirepEvent::BoxComputed);
}

// The box after the mesh moved.
void Refresh(CTrirep& mesh)
{
    MovePoints(mesh, [](CVertex&) {});
}

// A copy of the mesh the surface makes with the design, free of the surface; the surface's own
// mesh is dropped again on every path, so the display never keeps this design.
std::unique_ptr<CTrirep> ContactMesh(CSurface& surface, const CTridesign& design)
{
    struct SDrop {
        CSurface& s;
        ~SDrop() { s.DeleteTrirep(); }
    } drop{surface};
    surface.GenTrirep(design);
    CTrirep* mesh = surface.GetTrirep<CTrirep>();
    if (!mesh)
        return nullptr;
    mesh->CalcBoundingBox(); // evaluates the points while the surface is there
    auto copy = std::make_unique<CTrirep>(*mesh);
    copy->SetOwner(nullptr);
    return copy;
}

} // namespace

void MoveContactMeshes(CTrirep& product, CTrirep& tool, double shift, double angle)
{
    MovePoints(product, [shift](CVertex& p) { p.x += shift; });
    // Turning about -z by the angle: +y goes towards +x.
    const double c = std::cos(angle), s = std::sin(angle);
    MovePoints(tool, [c, s](CVertex& p) {
        const double x = p.x, y = p.y;
        p.x = c * x + s * y;
        p.y = c * y - s * x;
    });
}

SContactBracket ContactBracket(double rollRadius, double halfHeight)
{
    SContactBracket b;
    if (!(rollRadius > 0.0) || !std::isfinite(rollRadius) || !std::isfinite(halfHeight))
        return b;
    b.alpha = std::acos(std::clamp((rollRadius - halfHeight) / rollRadius, -1.0, 1.0));
    b.levels = 1;
    if (b.alpha > kContactAngleResolution)
        b.levels = std::max(1, static_cast<int>(std::ceil(std::log(b.alpha / kContactAngleResolution) / std::log(2.0))));
    b.valid = true;
    return b;
}

CWalzprodukt* CKaliberplan::ContactToolProduct(int h) const
{
    switch (m_prePassCount) {
    case 2: return GetProduct(h == 0 ? 1 : h);
    case 3: return GetProduct(h < 2 ? 1 : h - 1);
    default: return GetProduct(h + 1);
    }
}

void CKaliberplan::CalcInitialContact()
{
    if (!GetToolsBuilt())
        return;
    const CTimerScope timer(u"CalcInitialContact");
    const CWalzprodukt* first = GetProduct(0);
    if (!m_rolls || !first)
        return;
    const double R = 0.5 * m_rolls->GetData().outer_diameter;
    const SContactBracket bracket = ContactBracket(R, first->MaxSectionValue());
    if (!bracket.valid)
        return;
    const CTridesign design(kContactChord, kContactTriangle, kContactAngle, kContactSubdivision,
                            GetGlobalTridesign().criteria);
    // Surfaces an edit dropped since the last 3D rebuild are built again; a pass whose surface
    // cannot be built (too few positions) is skipped below.
    EnsureSurfacesParallel();
    for (int h = 0; h < m_passCount; ++h) {
        CWalzprodukt* T = GetProduct(h);
        CWalzprodukt* P = GetProduct(h + 1);
        CWalzprodukt* S = ContactToolProduct(h);
        if (!T || !P || !S)
            continue;
        SICData w = P->GetInitialContact();
        const double L1 = T->GetSize() >= 2 ? T->GetAt(1)->GetParams().length : 0.0;

        auto* productSurface = dynamic_cast<CSurface*>(T->GetCachedGeometry(CACHE_UPPER_PRODUCT));
        auto* toolSurface = dynamic_cast<CSurface*>(S->GetCachedGeometry(CACHE_UPPER_GROOVE));
        if (!productSurface || !toolSurface)
            continue;
        const CKnotenvektor& ku = toolSurface->GetKnotsU();
        const CKnotenvektor& kv = toolSurface->GetKnotsV();
        if (ku.GetCount() < 3 || kv.GetCount() < 2)
            continue; // no span to restrict the tool to

        std::unique_ptr<CTrirep> product = ContactMesh(*productSurface, design);
        if (!product)
            continue;
        if (w.use_external_geometry) {
            if (std::unique_ptr<CTrirep> outside = ReadExternalMesh(w.external_geometry_file)) {
                outside->SplitAtCentrePlanes();
                outside->NormalizeOrientation(*product);
                product = std::move(outside);
            }
        }
        const double g = std::fabs(w.extra_gap) <= kMaxExtraGap ? w.extra_gap : 0.0;
        product->Transform(Turned(CVektor(-1.0, 0.0, 0.0), std::numbers::pi / 2));
        product->Transform(Moved(CVektor(0.0, R - g, 0.0)));
        Refresh(*product);
        const SBox3D productBox = product->GetBoundingBox();

        // The tool from its first row whose iso curve reaches the product's box.
        int found = 0;
        const double uLast = ku.GetKnot(ku.GetCount() - 1);
        for (int j = kv.GetCount() - 1; j >= 0; --j) {
            const double v = kv.GetKnot(j);
            const std::unique_ptr<CGeo> iso =
                toolSurface->GetCurveBetween(CVertex(ku.GetKnot(0), v, 0.0), CVertex(uLast, v, 0.0), kIsoCurveChord);
            if (iso && Overlap(iso->GetBoundingBox(), productBox)) {
                found = j;
                break;
            }
        }
        std::unique_ptr<CGeo> part = CGeo::Clone(toolSurface);
        auto* partSurface = dynamic_cast<CSurface*>(part.get());
        if (!partSurface)
            continue;
        partSurface->GetPart(ku.GetKnot(1), kv.GetKnot(1), uLast, kv.GetKnot(found));
        std::unique_ptr<CTrirep> tool = ContactMesh(*partSurface, design);
        if (!tool)
            continue;

        // Bisection over the roll angle; the meshes move in place, step by step.
        double low = 0.0, high = bracket.alpha;
        double a = bracket.alpha / 2.0;
        double Z = a * R - L1;
        double angleStep = a, shiftStep = Z;
        CVertex contact(0.0, 1.0, 0.0);
        bool seen = false;
        for (int level = 0; level < bracket.levels; ++level) {
            MoveContactMeshes(*product, *tool, shiftStep, angleStep);
            if (CTrirep::FindFirstIntersection(*tool, *product, &contact)) {
                seen = true;
                low = a;
            } else {
                high = a;
            }
            const double next = (low + high) / 2.0;
            angleStep = next - a;
            shiftStep = angleStep * R;
            Z += shiftStep;
            a = next;
        }
        if (!seen)
            a = 0.0;

        w.contact_roll_radius = R;
        w.contact_segment_angle = a;
        w.front_stop = Z;
        w.back_stop = Z + T->TotalLength();
        w.contact_point_a = contact;
        w.contact_point_b = contact;
        S->SetInitialContact(w);
    }
}

void CKaliberplan::ResetInitialContact()
{
    for (int i = 1; i <= m_passCount; ++i) {
        CWalzprodukt* p = GetProduct(i);
        if (!p)
            continue;
        SICData d = p->GetInitialContact();
        d.extra_angle = d.extra_gap = d.contact_segment_angle = d.back_stop = d.contact_roll_radius = 0.0;
        d.front_stop = p->GetSize() >= 2 ? -p->GetAt(1)->GetParams().length : 0.0;
        d.use_external_geometry = 0;
        d.contact_point_a = d.contact_point_b = CVertex(0.0, 0.0, 0.0);
        d.external_geometry_file = CString();
        p->SetInitialContact(d);
    }
    const SViewSetup* view = GetCurrentViewSetup();
    if (view && view->show_ic)
        m_dirty |= DIRTY_TOOLS;
}
