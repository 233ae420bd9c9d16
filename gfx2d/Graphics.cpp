/*
 * Draws lines, shapes and pango text on a cairo context, in world coordinates laid over the matrix
 * the context began with. Inside a batch, opaque polylines without arrows are collected in one
 * pending path of a single colour, width and dash; Flush strokes it. Operations that draw anything
 * else or change the transform or clip flush first, which keeps the painting order. On their way
 * into a path, polyline vertices pass through a short run that drops those lying almost on a
 * straight line. One pango layout, made at the first text, serves measuring and drawing.
 */
#include "gfx2d/Graphics.h"

#include "gfx2d/Resources.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace gfx2d {
namespace {

EStatus FromCairo(cairo_status_t s)
{
    switch (s) {
    case CAIRO_STATUS_SUCCESS:
        return EStatus::Ok;
    case CAIRO_STATUS_NO_MEMORY:
        return EStatus::OutOfMemory;
    case CAIRO_STATUS_INVALID_MATRIX:
    case CAIRO_STATUS_INVALID_SIZE:
    case CAIRO_STATUS_INVALID_DASH:
        return EStatus::InvalidParameter;
    default:
        return EStatus::GenericError;
    }
}

cairo_matrix_t ToCairo(const SMatrix& m)
{
    cairo_matrix_t c;
    // Both libraries order the values alike: x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy.
    cairo_matrix_init(&c, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    return c;
}

SMatrix FromCairo(const cairo_matrix_t& c)
{
    return {float(c.xx), float(c.yx), float(c.xy), float(c.yy), float(c.x0), float(c.y0)};
}

void SetSource(cairo_t* cr, std::uint32_t argb)
{
    // Cairo takes the colour channels without premultiplication and applies the alpha itself.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

// Pango units of a world length; texts wider than the int range do not wrap.
int PangoWidth(float width)
{
    // A width of 100 gives 102400 units. Zero, negative and NaN widths give -1 as well, pango's
    // value for no wrapping.
    const double w = double(width) * PANGO_SCALE;
    return w > 0 && w < double(INT_MAX) ? int(w) : -1;
}

} // namespace

CGraphics::CGraphics(cairo_t* cr) : m_cr(cr)
{
    // Paired with the cairo_restore in the destructor, so a borrowed context goes back with the
    // caller's transform, clip and source.
    cairo_save(m_cr);
    cairo_matrix_t base;
    cairo_get_matrix(m_cr, &base);
    m_base[0] = base.xx, m_base[1] = base.yx, m_base[2] = base.xy, m_base[3] = base.yy;
    m_base[4] = base.x0, m_base[5] = base.y0;
}

// cairo_create never returns null; a failure shows only in the context's status, which Check
// passes on.
CGraphics::CGraphics(cairo_surface_t* surface) : m_cr(cairo_create(surface)), m_owned(true)
{
    Check();
}

CGraphics::~CGraphics()
{
    // The pending path still needs the context, so it is stroked before anything is released.
    Flush();
    if (m_layout)
        g_object_unref(m_layout);
    if (m_pango)
        g_object_unref(m_pango);
    if (m_owned)
        cairo_destroy(m_cr);
    else
        cairo_restore(m_cr);
}

// A cairo context keeps its first error and ignores further drawing, so later checks pass the same
// status on again.
void CGraphics::Check() const
{
    Record(FromCairo(cairo_status(m_cr)));
}

// Takes the base out of cairo's current matrix: with a base scaling by 2 and a current scale of 6,
// the result scales by 3. If the base cannot be inverted, the full matrix is returned.
SMatrix CGraphics::GetTransform() const
{
    cairo_matrix_t ctm, inv;
    cairo_get_matrix(m_cr, &ctm);
    cairo_matrix_init(&inv, m_base[0], m_base[1], m_base[2], m_base[3], m_base[4], m_base[5]);
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS)
        return FromCairo(ctm);
    cairo_matrix_t world;
    cairo_matrix_multiply(&world, &ctm, &inv); // ctm = world then base
    return FromCairo(world);
}

void CGraphics::SetTransform(const SMatrix& m)
{
    // Path points are fixed when they are added, but pen width and dashes follow the matrix in
    // force at the stroke, so pending lines must be stroked before it changes.
    Flush();
    cairo_matrix_t c = ToCairo(m);
    // The inverse itself is not used. A singular matrix would put the context into a lasting
    // error, so it is refused while the old transform is still in place.
    if (cairo_matrix_invert(&c) != CAIRO_STATUS_SUCCESS) {
        Record(EStatus::InvalidParameter);
        return;
    }
    cairo_matrix_t base;
    cairo_matrix_init(&base, m_base[0], m_base[1], m_base[2], m_base[3], m_base[4], m_base[5]);
    cairo_set_matrix(m_cr, &base);
    const cairo_matrix_t w = ToCairo(m);
    cairo_transform(m_cr, &w);
}

// With prepend, m acts on points before the current transform; otherwise after it, but still ahead
// of the base. On a scale of 2, translating by 10 takes x = 1 to (1 + 10) x 2 = 22 when prepended
// and to 2 + 10 = 12 when appended.
void CGraphics::MultiplyTransform(const SMatrix& m, bool prepend)
{
    Flush();
    cairo_matrix_t c = ToCairo(m);
    cairo_matrix_t check = c;
    if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) {
        Record(EStatus::InvalidParameter);
        return;
    }
    if (prepend) {
        cairo_transform(m_cr, &c);
        return;
    }
    // The appended matrix belongs between world and base, so the world part is taken out,
    // multiplied and set again.
    const cairo_matrix_t world = ToCairo(GetTransform());
    cairo_matrix_t result;
    cairo_matrix_multiply(&result, &world, &c);
    SetTransform(FromCairo(result));
}

void CGraphics::TranslateTransform(float dx, float dy, bool prepend)
{
    MultiplyTransform({1, 0, 0, 1, dx, dy}, prepend);
}

// A factor of zero makes the matrix singular: the call records InvalidParameter and changes
// nothing.
void CGraphics::ScaleTransform(float sx, float sy, bool prepend)
{
    MultiplyTransform({sx, 0, 0, sy, 0, 0}, prepend);
}

// A positive angle turns the x axis towards the y axis: 90 degrees takes (1, 0) to (0, 1),
// clockwise where y points down.
void CGraphics::RotateTransform(float degrees, bool prepend)
{
    const double a = double(degrees) * std::numbers::pi / 180.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    MultiplyTransform({c, s, -s, c, 0, 0}, prepend);
}

void CGraphics::Save()
{
    Flush();
    cairo_save(m_cr);
}

// Each call must match a Save. One too many on a borrowed context would use up the state saved by
// the constructor.
void CGraphics::Restore()
{
    Flush();
    cairo_restore(m_cr);
}

void CGraphics::SetClip(const SRectF& r)
{
    Flush();
    // The rectangle replaces the current clip instead of narrowing it, including one the caller
    // had set; restoring a saved state brings that back.
    cairo_reset_clip(m_cr);
    cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
    cairo_clip(m_cr);
}

void CGraphics::Clear(std::uint32_t argb)
{
    Flush();
    cairo_save(m_cr);
    // With this operator the colour replaces the pixels, alpha included, so a transparent argb
    // erases instead of leaving them as they were. The clip still limits the area.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    SetSource(m_cr, argb);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    Check();
}

void CGraphics::ShowPage()
{
    Flush();
    cairo_show_page(m_cr);
    Check();
}

void CGraphics::Flush() const
{
    if (!m_pending)
        return;
    m_pending = false;
    // The newest vertex is held back in the run; without this the last segment would be missing
    // from the stroke.
    EndSubPath();
    CPen pen;
    pen.argb = m_pendingArgb;
    pen.width = m_pendingWidth;
    pen.dash = EDash(m_pendingDash);
    Stroke(pen, m_pendingJoins == EJoins::Round);
}

void CGraphics::Stroke(const CPen& pen, bool roundJoins) const
{
    // Dash lengths are multiples of the width: a dashed pen of 0.5 draws 1.5 and skips 0.5. The
    // stroke uses up the current path.
    const double w = pen.width;
    cairo_set_line_width(m_cr, w);
    cairo_set_line_join(m_cr, roundJoins ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_BEVEL);
    switch (pen.dash) {
    case EDash::Dash: {
        const double d[] = {3 * w, w};
        cairo_set_dash(m_cr, d, 2, 0);
        break;
    }
    case EDash::DashDot: {
        const double d[] = {3 * w, w, w, w};
        cairo_set_dash(m_cr, d, 4, 0);
        break;
    }
    case EDash::Dot: {
        const double d[] = {w, w};
        cairo_set_dash(m_cr, d, 2, 0);
        break;
    }
    default:
        cairo_set_dash(m_cr, nullptr, 0, 0);
    }
    // Round caps would lengthen every dash by half a width at both ends and close gaps one width
    // long.
    cairo_set_line_cap(m_cr, pen.dash == EDash::Solid ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    SetSource(m_cr, pen.argb);
    cairo_stroke(m_cr);
    cairo_set_dash(m_cr, nullptr, 0, 0);
    Check();
}

// Vertices closer to the chord that replaces them than this, in device units (pixels, points
// of a PDF), are left out of open polylines: far below what a screen or a printer shows, and
// below the tolerance cairo flattens curves with (0.1). Templates scaled down on a sheet carry
// the vertices of their full size, and every vertex costs the PDF writer most of its time.
constexpr double kVertexTolerance = 0.05;

// Must run before vertices are appended: the thinning and corner tests read the matrix and scale
// stored here.
void CGraphics::LoadDeviceMatrix() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    m_device[0] = m.xx, m_device[1] = m.yx, m_device[2] = m.xy, m_device[3] = m.yy;
    m_device[4] = m.x0, m_device[5] = m.y0;
    // The largest singular value of the linear part.
    const double a = m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy, det = m.xx * m.yy - m.yx * m.xy;
    // This is the greatest stretch in any direction. Scales of 2 and 3 give a = 13 and det = 6,
    // hence (13 + 5) / 2 = 9 and a scale of 3.
    m_deviceScale = std::sqrt((a + std::sqrt(std::max(0.0, a * a - 4 * det * det))) / 2);
}

// Going on skips the point shared with the current end: forwards from points[1], or reversed from
// points[count - 2] down to points[0]. A new sub-path first writes out the held vertex of the old
// one.
void CGraphics::AppendPolyline(const SPointF* points, std::size_t count, EAppend how) const
{
    if (how == EAppend::NewSubPath) {
        EndSubPath();
        const double* m = m_device;
        cairo_move_to(m_cr, points[0].x, points[0].y);
        m_run[0].world = points[0];
        m_run[0].x = m[0] * points[0].x + m[2] * points[0].y + m[4];
        m_run[0].y = m[1] * points[0].x + m[3] * points[0].y + m[5];
        m_runCount = 1;
    }
    if (how == EAppend::GoOnReversed)
        for (std::size_t i = count - 1; i-- > 0;)
            AddVertex(points[i]);
    else
        for (std::size_t i = 1; i < count; ++i)
            AddVertex(points[i]);
}

// m_run[0] is the last vertex given to cairo, and those after it are still undecided. The newest
// is always held, since only its successor shows whether it can go. For a run from (0, 0) to (10,
// 0), a vertex at (5, 0.04) is dropped and one at (5, 0.06) kept.
void CGraphics::AddVertex(SPointF point) const
{
    const double* m = m_device;
    // Distances are judged in device units, but cairo is given the world point, so both are
    // stored.
    const SVertex next{point, m[0] * point.x + m[2] * point.y + m[4], m[1] * point.x + m[3] * point.y + m[5]};
    const std::size_t n = m_runCount;
    if (n >= 2) {
        // The newest vertex may go when every vertex after the last one given, up to it, lies
        // within the tolerance of the segment from that one to the next vertex.
        constexpr double tol2 = kVertexTolerance * kVertexTolerance;
        // The limit bounds the run, and with it the number of vertices tested again for each new
        // one.
        bool leaveOut = n - 1 <= kMaxLeftOut;
        const SVertex& a = m_run[0];
        const double dx = next.x - a.x, dy = next.y - a.y, len2 = dx * dx + dy * dy;
        for (std::size_t j = 1; leaveOut && j < n; ++j) {
            const SVertex& c = m_run[j];
            double t = len2 > 0 ? ((c.x - a.x) * dx + (c.y - a.y) * dy) / len2 : 0.0;
            // Clamping measures a vertex beyond the segment to its nearer end, so the tip of a
            // line that doubles back is kept.
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - c.x, ey = a.y + t * dy - c.y;
            leaveOut = ex * ex + ey * ey <= tol2;
        }
        if (!leaveOut) {
            cairo_line_to(m_cr, m_run[n - 1].world.x, m_run[n - 1].world.y);
            m_run[0] = m_run[n - 1];
            m_runCount = 1;
        }
    }
    // Remembers the device position one vertex before the newest, dropped or not; AppendSolid
    // derives the arriving direction from it.
    m_beforeLast[0] = m_run[m_runCount - 1].x, m_beforeLast[1] = m_run[m_runCount - 1].y;
    m_run[m_runCount++] = next;
}

void CGraphics::EndSubPath() const
{
    // With a single vertex in the run there is nothing to add: it is already in the path.
    if (m_runCount >= 2)
        cairo_line_to(m_cr, m_run[m_runCount - 1].world.x, m_run[m_runCount - 1].world.y);
    m_runCount = 0;
}

// Two round caps where polylines meet cover a disc of the pen's width, and so does a round
// join; a bevel join covers it less the outside of the turn, w/2 (1 - cos(a/2)) deep for a turn
// by a.
double CGraphics::JoinDifference(double halfWidth, double inX, double inY, double outX, double outY)
{
    // Without a direction on one side the turn is unknown, so the greatest possible difference is
    // assumed.
    const double lengths = std::sqrt((inX * inX + inY * inY) * (outX * outX + outY * outY));
    if (!(lengths > 0))
        return halfWidth;
    const double cosTurn = std::clamp((inX * outX + inY * outY) / lengths, -1.0, 1.0);
    // Uses cos(a/2) = sqrt((1 + cos a) / 2). A right angle with a half width of 1 gives 1 - 0.707
    // = 0.293, well above the tolerance; a straight continuation gives 0.
    return halfWidth * (1 - std::sqrt((1 + cosTurn) / 2));
}

bool CGraphics::HasSharpCorner(const SPointF* points, std::size_t count, double halfWidth) const
{
    // The difference never exceeds the half width, so a line this thin looks the same with either
    // join.
    if (halfWidth <= kVertexTolerance || count < 3)
        return false;
    const double* m = m_device;
    double inX = 0, inY = 0;
    for (std::size_t i = 1; i < count; ++i) {
        const double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
        const double outX = m[0] * dx + m[2] * dy, outY = m[1] * dx + m[3] * dy;
        if (outX == 0 && outY == 0)
            continue; // a repeated vertex: the turn is between its neighbours
        if ((inX != 0 || inY != 0) && JoinDifference(halfWidth, inX, inY, outX, outY) > kVertexTolerance)
            return true;
        inX = outX, inY = outY;
    }
    return false;
}

// Merges polylines into one path without changing how their corners look. Corners inside a
// polyline are bevelled, while two polylines that meet show round caps, yet a path has one join
// style. The pending style starts as Either and is settled by the first corner where the choice
// would be visible.
void CGraphics::AppendSolid(const SPointF* points, std::size_t count, float width)
{
    const double halfWidth = double(width) * m_deviceScale / 2;
    const bool sharp = HasSharpCorner(points, count, halfWidth);
    // The pending path already needs round joins and this polyline needs bevels, so they cannot
    // share a stroke.
    if (sharp && m_pendingJoins == EJoins::Round)
        Flush();
    if (!m_pending) {
        cairo_new_path(m_cr);
        m_pending = true;
        m_pendingJoins = EJoins::Either;
    }
    if (sharp)
        m_pendingJoins = EJoins::Bevel;
    EAppend how = EAppend::NewSubPath;
    if (m_runCount > 0) {
        const SVertex& last = m_run[m_runCount - 1];
        const SPointF first = points[0], end = points[count - 1];
        const SPointF* next = nullptr;
        // Only exactly equal coordinates count as touching. A polyline whose last point meets the
        // current end is added backwards.
        if (first.x == last.world.x && first.y == last.world.y)
            how = EAppend::GoOn, next = &points[1];
        else if (end.x == last.world.x && end.y == last.world.y)
            how = EAppend::GoOnReversed, next = &points[count - 2];
        if (next) {
            const double* m = m_device;
            // The direction leaving the shared point is compared with the arriving one to get the
            // turn between the polylines.
            const double outX = m[0] * (next->x - last.world.x) + m[2] * (next->y - last.world.y);
            const double outY = m[1] * (next->x - last.world.x) + m[3] * (next->y - last.world.y);
            const double difference = halfWidth <= kVertexTolerance
                                          ? 0.0
                                          : JoinDifference(halfWidth, last.x - m_beforeLast[0],
                                                           last.y - m_beforeLast[1], outX, outY);
            if (difference > kVertexTolerance) {
                // Bevels are already required, so a new sub-path is begun and its round caps form
                // the corner. Otherwise the whole path can turn to round joins, because its
                // corners so far look the same either way.
                if (m_pendingJoins == EJoins::Bevel)
                    how = EAppend::NewSubPath;
                else
                    m_pendingJoins = EJoins::Round;
            }
        }
    }
    AppendPolyline(points, count, how);
}

// A filled triangle with its tip at `tip`, pointing away from `from`.
void CGraphics::Arrow(const CPen& pen, SPointF tip, SPointF from)
{
    const double dx = double(tip.x) - from.x, dy = double(tip.y) - from.y;
    const double len = std::hypot(dx, dy);
    // Coinciding points give no direction, so no arrow is drawn.
    if (!(len > 0))
        return;
    // The arrow is four pen widths long and as wide at its base: a width of 0.5 gives 2 by 2 world
    // units.
    const double ux = dx / len, uy = dy / len, size = 4.0 * pen.width;
    const double bx = tip.x - ux * size, by = tip.y - uy * size;
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, tip.x, tip.y);
    cairo_line_to(m_cr, bx - uy * size / 2, by + ux * size / 2);
    cairo_line_to(m_cr, bx + uy * size / 2, by - ux * size / 2);
    cairo_close_path(m_cr);
    SetSource(m_cr, pen.argb);
    cairo_fill(m_cr);
    Check();
}

void CGraphics::DrawLine(const CPen& pen, SPointF a, SPointF b)
{
    const SPointF p[] = {a, b};
    DrawLines(pen, p, 2);
}

void CGraphics::DrawLines(const CPen& pen, const SPointF* points, std::size_t count)
{
    if (count < 2) {
        Record(EStatus::InvalidParameter);
        return;
    }
    // Translucent lines stay out of the batch: overlapping strokes darken each other when drawn
    // one by one, but not within a single path.
    if (m_batchDepth > 0 && pen.arrows == 0 && (pen.argb >> 24) == 0xFF) {
        if (m_pending && (pen.argb != m_pendingArgb || pen.width != m_pendingWidth || int(pen.dash) != m_pendingDash))
            Flush();
        LoadDeviceMatrix();
        if (pen.dash == EDash::Solid) {
            AppendSolid(points, count, pen.width);
        } else {
            // Dashes start anew with every sub-path: a dashed polyline never goes on in another.
            if (!m_pending)
                cairo_new_path(m_cr);
            m_pending = true;
            // Matches the bevel joins that Stroke uses by default outside a batch.
            m_pendingJoins = EJoins::Bevel;
            AppendPolyline(points, count);
        }
        // The stroke comes later and works from these copies, so the pen need not outlive the
        // call.
        m_pendingArgb = pen.argb;
        m_pendingWidth = pen.width;
        m_pendingDash = int(pen.dash);
        return;
    }
    Flush();
    // The stroke stops at the arrow's base, so that its cap never shows past the tip.
    std::vector<SPointF> p(points, points + count);
    // Moves an end towards its neighbour by the arrow's length, at most onto it. With a width of
    // 0.5 and a segment of 10, t is 0.2 and the end moves by 2.
    auto pullBack = [&](SPointF& end, SPointF other) {
        const float dx = other.x - end.x, dy = other.y - end.y;
        const float len = std::hypot(dx, dy), size = 4.0f * pen.width;
        if (len > 0) {
            const float t = std::min(1.0f, size / len);
            end = {end.x + dx * t, end.y + dy * t};
        }
    };
    if (pen.arrows & kArrowStart)
        pullBack(p.front(), p[1]);
    // On a two-point line with both arrows, p[count - 2] is the start already moved: a segment
    // from 0 to 10 shrinks to 2, then to 8.
    if (pen.arrows & kArrowEnd)
        pullBack(p.back(), p[count - 2]);
    cairo_new_path(m_cr);
    LoadDeviceMatrix();
    AppendPolyline(p.data(), count);
    EndSubPath();
    Stroke(pen);
    // The arrows take the original points, so their tips sit exactly on the given ends.
    if (pen.arrows & kArrowStart)
        Arrow(pen, points[0], points[1]);
    if (pen.arrows & kArrowEnd)
        Arrow(pen, points[count - 1], points[count - 2]);
}

void CGraphics::DrawPolygon(const CPen& pen, const SPointF* points, std::size_t count)
{
    Flush();
    if (count < 2) {
        Record(EStatus::InvalidParameter);
        return;
    }
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i)
        cairo_line_to(m_cr, points[i].x, points[i].y);
    // Closing the path gives the first vertex a join like the others instead of two caps.
    cairo_close_path(m_cr);
    Stroke(pen);
}

void CGraphics::FillPolygon(const CBrush& brush, const SPointF* points, std::size_t count)
{
    FillPolygons(brush, {std::vector<SPointF>(points, points + count)});
}

// All rings go into one path, and the even-odd rule makes a ring inside another a hole whatever
// its direction. Rings of fewer than three points are skipped without an error status.
void CGraphics::FillPolygons(const CBrush& brush, const std::vector<std::vector<SPointF>>& rings)
{
    Flush();
    cairo_new_path(m_cr);
    for (const auto& ring : rings) {
        if (ring.size() < 3)
            continue;
        cairo_move_to(m_cr, ring[0].x, ring[0].y);
        for (std::size_t i = 1; i < ring.size(); ++i)
            cairo_line_to(m_cr, ring[i].x, ring[i].y);
        cairo_close_path(m_cr);
    }
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetSource(m_cr, brush.argb);
    cairo_fill(m_cr);
    Check();
}

void CGraphics::DrawRectangle(const CPen& pen, const SRectF& r)
{
    Flush();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
    Stroke(pen);
}

void CGraphics::FillRectangle(const CBrush& brush, const SRectF& r)
{
    Flush();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.x, r.y, r.width, r.height);
    SetSource(m_cr, brush.argb);
    cairo_fill(m_cr);
    Check();
}

void CGraphics::DrawEllipse(const CPen& pen, const SRectF& r)
{
    Flush();
    // The negated test refuses NaN sizes along with zero and negative ones; scaling by zero would
    // put the context into an error.
    if (!(r.width > 0 && r.height > 0)) {
        Record(EStatus::InvalidParameter);
        return;
    }
    cairo_new_path(m_cr);
    // The path is not part of the saved state, so the arc outlives the restore while the scaling
    // ends.
    cairo_save(m_cr);
    cairo_translate(m_cr, r.x + r.width / 2.0, r.y + r.height / 2.0);
    cairo_scale(m_cr, r.width / 2.0, r.height / 2.0);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(m_cr); // the pen keeps its width in world units
    Stroke(pen);
}

// Returns the one shared layout, which stays owned by this object; the next call changes it, so
// extents must be read and text shown before then.
PangoLayout* CGraphics::LayoutFor(std::string_view text, const CFont& font, int width)
{
    if (!m_layout) {
        // Metrics without hinting and glyphs at unrounded positions: a text measures the same
        // at every zoom. The context's own matrix stays the identity; the graphics' transform
        // applies when the layout is shown.
        m_pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(m_pango, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(m_pango, FALSE);
        m_layout = pango_layout_new(m_pango);
    }
    pango_layout_set_font_description(m_layout, font.Description());
    // Setting a text always shapes it anew; a label is measured and then drawn, so the text
    // of the last call is kept when it is the same. The other setters keep an unchanged value.
    const int length = int(std::min<std::size_t>(text.size(), INT_MAX));
    if (std::string_view(pango_layout_get_text(m_layout)) != text.substr(0, std::size_t(length)))
        pango_layout_set_text(m_layout, text.data(), length);
    pango_layout_set_width(m_layout, width);
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD);
    // DrawString may have changed the alignment for its rectangle, so it is set back for each
    // text.
    pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
    if (font.GetStyle() & (kUnderline | kStrikeout)) {
        // Underline and strikeout are layout attributes, not part of the font description. The
        // list owns what is inserted and the layout keeps its own reference, hence the unref.
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.GetStyle() & kUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.GetStyle() & kStrikeout)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(m_layout, attrs);
        pango_attr_list_unref(attrs);
    } else {
        // Removes the lines an earlier font may have left on the shared layout.
        pango_layout_set_attributes(m_layout, nullptr);
    }
    return m_layout;
}

// The point is the top left corner of the text's logical box, not its baseline.
void CGraphics::DrawString(std::string_view text, const CFont& font, const CBrush& brush, SPointF at)
{
    Flush();
    PangoLayout* layout = LayoutFor(text, font, -1);
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, at.x, at.y);
    SetSource(m_cr, brush.argb);
    pango_cairo_show_layout(m_cr, layout);
    Check();
}

void CGraphics::DrawString(std::string_view text, const CFont& font, const CBrush& brush, const SRectF& rect,
                           EAlign horizontal, EAlign vertical)
{
    Flush();
    if (rect.width == 0 && rect.height == 0) {
        DrawString(text, font, brush, SPointF{rect.x, rect.y});
        return;
    }
    const int width = PangoWidth(rect.width);
    PangoLayout* layout = LayoutFor(text, font, width);
    // Without a positive width pango has nothing to align within, and the text starts at rect.x.
    if (width > 0)
        pango_layout_set_alignment(layout, horizontal == EAlign::Center ? PANGO_ALIGN_CENTER
                                           : horizontal == EAlign::Far  ? PANGO_ALIGN_RIGHT
                                                                        : PANGO_ALIGN_LEFT);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double h = double(logical.height) / PANGO_SCALE;
    double y = rect.y;
    // A text 12 high centred in a rectangle of 20 starts 4 below its top. A taller one starts
    // above it, and both overhangs are clipped.
    if (rect.height > 0)
        y += vertical == EAlign::Center ? (rect.height - h) / 2 : vertical == EAlign::Far ? rect.height - h : 0.0;
    // Saved before clipping, so that the clip ends with this text.
    cairo_save(m_cr);
    if (rect.width > 0 && rect.height > 0) {
        cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
        cairo_clip(m_cr);
    }
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, rect.x, y);
    SetSource(m_cr, brush.argb);
    pango_cairo_show_layout(m_cr, layout);
    cairo_restore(m_cr);
    Check();
}

// The size is that of the logical box in world units, whatever the transform. Measuring also
// flushes, so a call between batched lines splits the batch.
SSizeF CGraphics::MeasureString(std::string_view text, const CFont& font)
{
    Flush();
    PangoLayout* layout = LayoutFor(text, font, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
}

float CGraphics::GetAscentRatio(const CFont& font)
{
    Flush();
    // Keeps a zero, negative or NaN size out of the division below.
    if (!(font.GetSize() > 0))
        return 0.0f;
    // Every label placed on its baseline asks: the ratio depends on the font only (the
    // metrics options of every graphics are the same), so each thread keeps the fonts it met.
    struct SAscent {
        std::string face;
        float size;
        int style;
        float ratio;
    };
    // One list per thread needs no lock. Entries are never removed, and the search is linear.
    thread_local std::vector<SAscent> known;
    for (const SAscent& a : known)
        if (a.size == font.GetSize() && a.style == font.GetStyle() && a.face == font.GetFace())
            return a.ratio;
    PangoLayout* layout = LayoutFor("M", font, -1);
    // The baseline is the distance from the layout's top: 12288 pango units at size 16 give 12 /
    // 16 = 0.75. Multiplying the ratio by the size gives that distance back.
    const float ratio = float(pango_layout_get_baseline(layout)) / PANGO_SCALE / font.GetSize();
    known.push_back({font.GetFace(), font.GetSize(), font.GetStyle(), ratio});
    return ratio;
}

// Counts for the text last laid out, measured or drawn; 0 before the first. GetAscentRatio lays
// out its own "M" for a font it has not met, so ask before calling it.
int CGraphics::LastUnknownGlyphs() const
{
    return m_layout ? pango_layout_get_unknown_glyphs_count(m_layout) : 0;
}

} // namespace gfx2d
