// The sheet layout engine of C2DTemplateContainer: where every template widget goes, page by
// page, under the layout type of the sheet's record, and how far the scalable templates shrink
// until every page fits.
//
// Positions are sheet layout coordinates (millimetres from the sheet's top-left corner, x right,
// y down); a widget's box is its bounds (template extents grown by the margins). A template's
// sheetOffset is the translation that puts it into y-up sheet coordinates for export:
// (x - bounds xmin, -y - bounds ymax, z).

#include "drawing/sheet/LayoutGrid.h"
#include "drawing/templates/Schablone.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/Output.h"
#include "foundation/StringTable.h"
#include "foundation/Timers.h"
#include "platform/ParallelFor.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kScaledDownMessage = 30969;
constexpr std::uint32_t kScaleFactorMessage = 30970;
// The shrink steps: tries at 1.0, 0.9, ..., 0.2, then once more to 0.1.
constexpr int kTries = 9;
constexpr double kShrinkStep = 0.1;
// Distance of the title block from the sheet's right and bottom edges.
constexpr double kTitleBlockInset = 5.0;
constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();
// Boxes placed edge to edge meet in sums of millimetres: what rounding leaves of a touch is
// no overlap.
constexpr double kPlacementSlack = 1e-6;

SBox2D Ordered(double x0, double x1, double y0, double y1)
{
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

SBox2D Ordered(const SBox2D& b) { return Ordered(b.xmin, b.xmax, b.ymin, b.ymax); }

struct SWH {
    double width = 0.0, height = 0.0;
};

// Width and height of the widget's bounds; 0 for a missing widget.
SWH SizeOf(const C2DWidget* w)
{
    if (!w)
        return {};
    const SBox2D b = w->GetBounds();
    if (b.IsEmpty())
        return {};
    return {b.xmax - b.xmin, b.ymax - b.ymin};
}

void Place(C2DWidget* w, const CVertex& p)
{
    w->SetPosition(CVertex(p.x, p.y, 0.0));
    w->InvalidateLayout();
}

void SetOffset(C2DWidget* w, const CVertex& offset)
{
    if (auto* t = dynamic_cast<C2DTemplate*>(w))
        t->SetSheetOffset(offset);
}

// A grid of one row, one cell per widget's bounds.
CLayoutGrid RowOf(const std::vector<C2DWidget*>& widgets, std::size_t first, std::size_t count)
{
    CLayoutGrid grid;
    for (std::size_t i = 0; i < count; ++i)
        grid.At(std::uint32_t(i), SLayoutCell::OfItem(widgets[first + i]->GetBounds()));
    return grid;
}

CVertex PositionOfNth(const CLayoutGrid& grid, std::size_t n)
{
    const CLayoutGrid::SCell cell = grid.FindNthOccupied(std::uint32_t(n));
    return grid.GetItemPosition(cell.column, cell.row);
}

// The translated text of the scale message with the factor in place of its "%f".
CString ScaleMessage(double s)
{
    std::string text = LoadResString(kScaleFactorMessage).ToUtf8();
    const std::string number = CString::Format("%f", s).ToUtf8();
    if (const std::size_t at = text.find("%f"); at != std::string::npos)
        text.replace(at, 2, number);
    else
        text += ' ' + number;
    return CString(text.c_str());
}

// Takes the templates' extents at their waiting scale factors (scaling those that never had
// them) or, for drawing, applies the factors and builds the missing wireframes. Each widget owns
// its copy, so the order and the thread count make no difference.
void ApplyInParallel(const std::vector<C2DTemplate*>& templates, bool forDrawing)
{
    platform::ParallelFor(std::int64_t(templates.size()), platform::ParallelSchedule::kDynamic,
                          [&](std::int64_t i, int) {
                              C2DTemplate* t = templates[std::size_t(i)];
                              if (!forDrawing) {
                                  t->MeasureDeferredScale();
                                  return;
                              }
                              t->ApplyDeferredScale();
                              t->BuildWireframes();
                          });
}

} // namespace

double C2DTemplateContainer::MarginForSheet(double L)
{
    return L > 800 ? 6 : L > 600 ? 5 : L > 500 ? 4 : L > 400 ? 3 : L > 300 ? 2 : 1;
}

void C2DTemplateContainer::UpdateSheetOffsets(const std::vector<C2DWidget*>& widgets) const
{
    for (C2DWidget* w : widgets) {
        const SBox2D b = w->GetBounds();
        const CVertex& p = w->GetPosition();
        SetOffset(w, CVertex(p.x - b.xmin, -p.y - b.ymax, p.z));
    }
}

void C2DTemplateContainer::UpdateLayout(gfx2d::CGraphics& g, const S2DDrawArea&)
{
    CTimerScope timer(CString("C2DTemplateContainer::UpdateLayout"));
    if (m_manager)
        m_manager->Arrange(g, *this, m_children);
    for (S2DChild& c : m_children)
        c.widget->InvalidateLayout();

    std::vector<C2DTemplate*> scalable;
    scalable.reserve(m_children.size());
    for (S2DChild& c : m_children)
        if (auto* t = dynamic_cast<C2DTemplate*>(c.widget.get()); t && !IsSheetElement(KindOf(t)))
            scalable.push_back(t);

    std::vector<C2DTemplate*> reached;
    reached.reserve(scalable.size());
    double s = 1.0;
    bool solved = false;
    for (int n = kTries; n >= 1; --n) {
        for (C2DTemplate* t : scalable)
            t->TakeMeasured();
        if (SolveLayout()) {
            solved = true;
            break;
        }
        const double next = n * kShrinkStep;
        // A try that fails stops at some row: the templates are scaled when a try measures
        // them, and the rest once, when the scale is settled. The templates this try measured
        // are scaled at once, in parallel: a smaller scale mostly gets as far.
        reached.clear();
        for (C2DTemplate* t : scalable) {
            if (t->TakeMeasured())
                reached.push_back(t);
            t->ScaleDeferred(next / s);
        }
        ApplyInParallel(reached, false);
        s = next;
    }
    // The templates are drawn next: their wireframes, dropped by the scaling (or missing from a
    // kept widget's copy made anew), are built here in the same loop rather than one by one
    // while painting. A widget kept from a layout that ended the same way has both already.
    ApplyInParallel(scalable, true);
    if (!solved) {
        // The last shrink came after the last try: the widgets keep that try's positions, but
        // their bounds are smaller now, and the offsets the export uses must match what is drawn.
        for (const auto& page : m_pages)
            UpdateSheetOffsets(page);
    }
    m_scale = s;
    if (s < 1.0)
        WriteOutputId(OUTPUT_PROJECT, kScaledDownMessage);
    WriteOutput(OUTPUT_PROJECT, ScaleMessage(s));
}

void C2DTemplateContainer::BuildPages()
{
    m_pages.clear();
    for (const auto& group : m_groups) {
        if (group.empty())
            continue;
        auto& page = m_pages.emplace_back();
        page.reserve(group.size());
        for (const SEntry& e : group)
            page.push_back(e.widget);
    }
    m_pageCount = int(m_pages.size());
}

bool C2DTemplateContainer::SolveLayout()
{
    BuildPages();
    const double W = m_layout.GetExtentX(), H = m_layout.GetExtentY();
    const double m = MarginForSheet(std::max(std::fabs(W), std::fabs(H)));
    for (const auto& page : m_pages)
        for (C2DWidget* w : page)
            if (!IsSheetElement(KindOf(w)))
                w->SetAllMargins(m);

    bool ok = true;
    for (std::size_t i = 0; ok && i < m_pages.size(); ++i) {
        m_currentPage = unsigned(i);
        PlaceSheetElements();
        switch (m_layout.layoutType) {
        case 0:
        case 1:
        case 2:
            ok = LayoutHeaderAndTemplates();
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            ok = LayoutProductAndTemplates();
            break;
        case 7:
        case 8:
            ok = LayoutPassRows();
            break;
        default:
            break;
        }
        // The strategies place by their own measures, which can leave a template on another
        // or off the frame (a header row taller than its drawings, rows that flow on past the
        // frame, a grid moved below an obstacle): such a page does not fit either.
        if (ok && m_layout.layoutType >= 0 && m_layout.layoutType <= 8)
            ok = IsPageClear();
        if (ok)
            UpdateSheetOffsets(m_pages[i]);
    }
    m_currentPage = 0;
    return ok;
}

bool C2DTemplateContainer::IsPageClear() const
{
    using namespace template_kind;
    if (m_currentPage >= m_pages.size())
        return true;
    const SBox2D F = Ordered(m_layout.GetFrameRect());
    std::vector<SBox2D> boxes;   // every template and what they must keep clear of
    std::vector<bool> scalable;
    for (C2DWidget* w : m_pages[m_currentPage]) {
        const int kind = KindOf(w);
        if (kind == kFrame || kind == kPageBorder || kind == kCutAndBendMarks)
            continue; // these span the sheet
        const SWH size = SizeOf(w);
        if (size.width <= 0.0 && size.height <= 0.0)
            continue;
        const CVertex& p = w->GetPosition();
        const SBox2D box{p.x, p.x + size.width, p.y, p.y + size.height};
        const bool mine = !IsSheetElement(kind);
        if (mine && (box.xmin < F.xmin - kPlacementSlack || box.xmax > F.xmax + kPlacementSlack ||
                     box.ymin < F.ymin - kPlacementSlack || box.ymax > F.ymax + kPlacementSlack))
            return false;
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            if (!mine && !scalable[j])
                continue; // sheet elements among themselves
            const SBox2D& o = boxes[j];
            if (box.xmin < o.xmax - kPlacementSlack && o.xmin < box.xmax - kPlacementSlack &&
                box.ymin < o.ymax - kPlacementSlack && o.ymin < box.ymax - kPlacementSlack)
                return false;
        }
        boxes.push_back(box);
        scalable.push_back(mine);
    }
    return true;
}

int C2DTemplateContainer::CollectByKind(int kind, std::vector<C2DWidget*>& list) const
{
    list.clear();
    if (m_currentPage < m_pages.size())
        for (C2DWidget* w : m_pages[m_currentPage])
            if (KindOf(w) == kind)
                list.push_back(w);
    return int(list.size());
}

void C2DTemplateContainer::PlaceSheetElements()
{
    using namespace template_kind;
    if (m_currentPage >= m_pages.size())
        return;
    const auto& page = m_pages[m_currentPage];
    auto first = [&](int kind) -> C2DWidget* {
        for (C2DWidget* w : page)
            if (KindOf(w) == kind)
                return w;
        return nullptr;
    };
    const CVertex zero(0.0, 0.0, 0.0);
    if (C2DWidget* border = first(kPageBorder)) {
        Place(border, zero);
        SetOffset(border, zero);
    }
    if (C2DWidget* frame = first(kFrame)) {
        const SBox2D b = frame->GetBounds();
        Place(frame, CVertex(b.xmin, b.ymin, 0.0));
        SetOffset(frame, zero);
    }
    if (C2DWidget* marks = first(kCutAndBendMarks)) {
        Place(marks, zero);
        SetOffset(marks, zero);
    }
    const SBox2D F = Ordered(m_layout.GetFrameRect());
    if (C2DWidget* staples = first(kStapleMarkers)) {
        const CVertex p(F.xmin, F.ymax - SizeOf(staples).height, 0.0);
        Place(staples, p);
        SetOffset(staples, p);
    }
    if (C2DWidget* title = first(kTitleBlock)) {
        const SWH size = SizeOf(title);
        const CVertex p(std::max(m_layout.GetExtentX(), 0.0) - kTitleBlockInset - size.width,
                        std::max(m_layout.GetExtentY(), 0.0) - kTitleBlockInset - size.height, 0.0);
        Place(title, p);
        SetOffset(title, p);
    }
}

// Strategy A: the tool drawing and the front view side by side at the top of the frame, the
// product's side view below them, the tool-side pass templates right of the two and the rest
// in rows below everything.
bool C2DTemplateContainer::LayoutHeaderAndTemplates()
{
    using namespace template_kind;
    if (m_currentPage >= m_pages.size() || m_pages[m_currentPage].empty())
        return true;
    const SBox2D F = Ordered(m_layout.GetFrameRect());
    const double top = std::max(m_layout.GetExtentY(), 0.0) - F.ymax;
    const double bottom = top + (F.ymax - F.ymin);

    std::vector<C2DWidget*> list;
    C2DWidget* d = CollectByKind(kToolDrawing, list) ? list.front() : nullptr;
    C2DWidget* c = CollectByKind(kFrontViewDimensioned, list) ? list.front() : nullptr;
    C2DWidget* p = CollectByKind(kProductDrawing, list) ? list.front() : nullptr;
    const SWH sd = SizeOf(d), sc = SizeOf(c), sp = SizeOf(p);

    CLayoutGrid header;
    std::uint32_t items = 0;
    if (d)
        header.At(items++, SLayoutCell::OfItem(d->GetBounds()));
    if (c)
        header.At(items++, SLayoutCell::OfItem(c->GetBounds()));
    header.SetOrigin(CVertex(F.xmin, top, 0.0));
    if (d && c && m_layout.toolCenterSectionScale == m_layout.toolFrontViewScale)
        header.EqualizeRows(); // one row range: the two template origins line up
    if (d) {
        const CLayoutGrid::SCell cell = header.FindNthOccupied(0);
        Place(d, header.GetItemPosition(cell.column, cell.row));
        const SBox2D e = header.GetExtent(cell.column, cell.row);
        if (e.xmax > F.xmax || e.ymax > bottom)
            return false;
    }
    if (c) {
        Place(c, PositionOfNth(header, items - 1));
        const SBox2D e = header.GetExtent(items - 1, 0);
        if (e.xmax > F.xmax || e.ymax > bottom)
            return false;
    }
    // The header ends below the lower of its two drawings. When both share one row range the
    // row is taller than either drawing, so the product's drawing goes below the row itself.
    const SBox2D headerBox = items > 0 ? header.GetExtent(kAll, kAll) : SBox2D{};
    const double headerBottom = headerBox.IsEmpty() ? top : std::max(top, headerBox.ymax);
    double Y = top;
    if (p) {
        const double y = std::max(top + std::max(sd.height, sc.height), headerBottom);
        Place(p, CVertex(F.xmin, y, 0.0));
        if (F.xmin + sp.width > F.xmax || y + sp.height > bottom)
            return false;
        Y = y + sp.height;
    }

    std::vector<C2DWidget*> passes;
    const std::size_t n = std::size_t(CollectByKind(kPassTemplateSection, passes));
    if (n == 0)
        return true;
    // Right of the header. A product drawing wider than the header reaches under that area:
    // then the area ends where the header does.
    const double firstLeft = F.xmin + sd.width + sc.width;
    const double firstBottom = p && F.xmin + sp.width > firstLeft ? headerBottom : bottom;
    CLayoutGrid first = RowOf(passes, 0, n);
    const int fitted = first.FitColumns(Ordered(firstLeft, F.xmax, top, firstBottom));
    const std::size_t k = std::size_t(std::max(fitted, 0));
    for (std::size_t i = 0; i < k; ++i)
        Place(passes[i], PositionOfNth(first, i));
    if (k < n) {
        // The overflow goes below everything placed so far (the header, the product drawing
        // and the rows right of the header), placed whatever the fit: these templates never
        // make the page fail.
        if (k > 0 && first.GetColumns() > 0) {
            const SBox2D e = first.GetExtent(kAll, std::uint32_t((k - 1) / first.GetColumns()));
            if (!e.IsEmpty())
                Y = std::max(Y, e.ymax);
        }
        Y = std::max(Y, headerBottom);
        CLayoutGrid rest = RowOf(passes, k, n - k);
        rest.FitColumns(Ordered(F.xmin, F.xmax, Y, bottom));
        for (std::size_t j = 0; j < n - k; ++j)
            Place(passes[k + j], PositionOfNth(rest, j));
    }
    return true;
}

// Strategy B: the product drawing at the top left of the frame, the product-side pass templates
// below it; when they do not fit there, in the whole frame around the drawing and the title block.
bool C2DTemplateContainer::LayoutProductAndTemplates()
{
    using namespace template_kind;
    if (m_currentPage >= m_pages.size() || m_pages[m_currentPage].empty())
        return true;
    const SBox2D F = Ordered(m_layout.GetFrameRect());
    const SBox2D T = m_layout.GetTitleBlockRect();

    std::vector<C2DWidget*> list;
    SBox2D Bp;
    SBox2D R = F;
    if (C2DWidget* p = CollectByKind(kProductDrawing, list) ? list.front() : nullptr) {
        const SWH s = SizeOf(p);
        Place(p, CVertex(F.xmin, F.ymin, 0.0));
        Bp = {F.xmin, F.xmin + s.width, F.ymin, F.ymin + s.height};
        if (!(F.xmin <= Bp.xmax && Bp.xmax <= F.xmax && F.ymin <= Bp.ymax && Bp.ymax <= F.ymax))
            return false;
        R = Ordered(F.xmin, F.xmax, F.ymin + s.height, F.ymax);
    }

    std::vector<C2DWidget*> passes;
    const std::size_t n = std::size_t(CollectByKind(kPassTemplate, passes));
    if (n == 0)
        return true;
    auto place = [&](const CLayoutGrid& grid) {
        for (std::size_t i = 0; i < n; ++i)
            Place(passes[i], PositionOfNth(grid, i));
    };
    CLayoutGrid grid = RowOf(passes, 0, n);
    // A grid moved below the title block may reach past the frame: that try failed too.
    if (grid.Layout(R, {T})) {
        place(grid);
        if (IsPageClear())
            return true;
    }
    // The whole frame, flowing around the product drawing and the title block. The grid
    // starts again as one row: a failed try may have left empty blocks among its cells.
    grid = RowOf(passes, 0, n);
    if (!grid.Layout(F, {Bp, T}))
        return false;
    place(grid);
    return true;
}

// Strategy C: one row per pass, the product drawing followed by the position templates of that
// pass (one for pass 0, N for the others). The page holds one product drawing per pass and the
// templates of all rows when the document built it; with fewer, the widgets that exist are
// placed and the rows stop where the drawings run out.
bool C2DTemplateContainer::LayoutPassRows()
{
    using namespace template_kind;
    if (m_currentPage >= m_pages.size() || m_pages[m_currentPage].empty())
        return true;
    int P = 0, N = 0;
    {
        CCPOwnerLock lock(m_owner);
        if (const CKaliberplan* plan = lock.GetPlan()) {
            P = plan->GetPassCount();
            const CWalzprodukt* last = plan->GetLastProduct();
            N = last ? last->GetSize() : 0;
        }
    }
    std::vector<C2DWidget*> A, B;
    CollectByKind(kProductDrawing, A);
    CollectByKind(kPassTemplate, B);
    if (A.empty())
        return true;
    const SBox2D F = Ordered(m_layout.GetFrameRect());
    const SBox2D T = m_layout.GetTitleBlockRect();

    enum class ERows { kFits, kPageFails, kTryFails };
    auto rows = [&](bool second) {
        double y = F.ymin;
        std::size_t j = 0;
        for (int k = 0; k <= P && std::size_t(k) < A.size(); ++k) {
            C2DWidget* a = A[std::size_t(k)];
            const SWH s = SizeOf(a);
            Place(a, CVertex(F.xmin, y, 0.0));
            const double r = F.xmin + s.width, b = y + s.height;
            if (!(F.xmin <= r && r <= F.xmax && F.ymin <= y && y <= F.ymax && F.ymin <= b && b <= F.ymax))
                return ERows::kPageFails;
            const std::size_t wanted = k == 0 ? 1 : std::size_t(std::max(N, 0));
            const std::size_t m = std::min(wanted, B.size() - j);
            if (m == 0) {
                y = b;
                continue;
            }
            CLayoutGrid grid = RowOf(B, j, m);
            if (!second) {
                if (!grid.Layout(Ordered(F.xmin, F.xmax, b, F.ymax), {T}))
                    return ERows::kTryFails;
            } else if (m == 1) {
                if (!grid.Layout(Ordered(r, F.xmax, y, F.ymax), {T})) {
                    grid = RowOf(B, j, m); // below the drawing, from a fresh row
                    if (!grid.Layout(Ordered(F.xmin, F.xmax, b, F.ymax), {T}))
                        return ERows::kPageFails;
                }
            } else if (!grid.Layout(Ordered(F.xmin, F.xmax, y, F.ymax), {SBox2D{F.xmin, r, y, b}, T})) {
                // The flow around the drawing left a template on it: beside it, else below.
                grid = RowOf(B, j, m);
                if (!grid.Layout(Ordered(r, F.xmax, y, F.ymax), {T})) {
                    grid = RowOf(B, j, m);
                    if (!grid.Layout(Ordered(F.xmin, F.xmax, b, F.ymax), {T}))
                        return ERows::kPageFails;
                }
            }
            for (std::size_t l = 0; l < m; ++l)
                Place(B[j + l], PositionOfNth(grid, l));
            j += m;
            // The next row starts below this row's drawing and templates alike: templates set
            // beside a taller drawing must not let the next drawing overlap it.
            const SBox2D e = grid.GetExtent(kAll, kAll);
            y = e.IsEmpty() ? b : std::max(b, e.ymax);
        }
        return ERows::kFits;
    };
    const ERows first = rows(false);
    if (first == ERows::kFits && IsPageClear())
        return true;
    if (first == ERows::kPageFails)
        return false;
    // Beside or around the drawings, also when the rows below them ran into the title block
    // or past the frame.
    return rows(true) == ERows::kFits;
}
