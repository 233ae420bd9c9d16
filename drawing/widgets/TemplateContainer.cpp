#include "drawing/widgets/TemplateContainer.h"

#include "drawing/dimensions/Bem.h"
#include "drawing/dimensions/BemGde.h"
#include "drawing/paint/Paint2D.h"
#include "drawing/templates/Schablone.h"
#include "foundation/settings/ColorSetup.h"
#include "foundation/settings/ColorSetups.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "platform/ParallelFor.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"

#include <algorithm>
#include <atomic>

// ---------------------------------------------------------------- C2DTemplate

namespace {

// Calls f for every geometry object a template draws: its members and those of its
// dimensions' display elements.
template <typename F>
void ForEachMember(const CSchablone& t, F&& f)
{
    if (CGroupArray* group = t.GetGeometry())
        for (std::int32_t k = 0, size = group->GetSize(); k < size; ++k)
            if (CGeo* geo = group->GetAt(k))
                f(geo);
    for (const auto& bem : t.GetDimensions())
        for (const auto& element : bem->Elements())
            if (const CGroupArray* group = element->GetGroup())
                for (std::int32_t k = 0, size = group->GetSize(); k < size; ++k)
                    if (CGeo* geo = group->GetAt(k))
                        f(geo);
}

} // namespace

C2DTemplate::C2DTemplate(const CSchablone& source, double scale)
    : m_template(std::make_unique<CSchablone>(source)), m_sourceSerial(source.GetSerial()), m_initialScale(scale)
{
    m_template->Scale(scale, 0);
}

C2DTemplate::~C2DTemplate() = default;

S2DSize C2DTemplate::GetSize() const
{
    m_measured = true;
    MeasureForReading();
    if (m_extents.IsEmpty())
        return {};
    return {m_extents.xmax - m_extents.xmin, m_extents.ymax - m_extents.ymin};
}

SBox2D C2DTemplate::GetBounds() const
{
    m_measured = true;
    MeasureForReading();
    return {m_extents.xmin - m_left, m_extents.xmax + m_right, m_extents.ymin - m_bottom, m_extents.ymax + m_top};
}

int C2DTemplate::GetKind() const { return m_template->kind; }

void C2DTemplate::SetSheetOffset(const CVertex& offset) { m_template->sheetOffset = offset; }

const SBox2D* C2DTemplate::KnownExtents(std::size_t k) const
{
    if (k >= m_extentsAfter.size() || m_extentsAfter[k].IsEmpty())
        return nullptr;
    return &m_extentsAfter[k];
}

void C2DTemplate::MeasureDeferredScaleNow() const
{
    // The factors asked for lead to a state the copy went through: its extents are known.
    const std::size_t k = m_requested.size();
    if (k <= m_applied.size() && std::equal(m_requested.begin(), m_requested.end(), m_applied.begin()))
        if (const SBox2D* known = KnownExtents(k)) {
            UseExtents(*known);
            return;
        }
    if (m_requested != m_applied)
        Rescale();
    UpdateExtents();
}

void C2DTemplate::ApplyDeferredScale() const
{
    if (m_requested != m_applied) {
        Rescale();
        // Back to factors the copy went through before: the extents taken then still hold.
        if (const SBox2D* known = KnownExtents(m_applied.size()))
            UseExtents(*known);
        else
            UpdateExtents();
    } else if (m_extentsTaken && !m_extentsCurrent) {
        MeasureDeferredScaleNow();
    }
}

void C2DTemplate::Rescale() const
{
    const auto [req, app] = std::mismatch(m_requested.begin(), m_requested.end(), m_applied.begin(), m_applied.end());
    const std::size_t common = std::size_t(req - m_requested.begin());
    if (app == m_applied.end()) {
        // Only new factors: the copy goes on from where it is; the unscaled copy is kept first
        // so that a later layout can start from it again.
        // The scaling drops the copy's wireframes anyway: dropped first, they are not copied.
        if (m_applied.empty() && !m_unscaled && !m_changedByOwner) {
            ForEachMember(*m_template, [](CGeo* geo) {
                while (geo->GetWireframeAttachment())
                    geo->RemoveWireframe();
            });
            m_unscaled = std::make_unique<CSchablone>(*m_template);
        }
        m_template->ScaleInSteps(std::vector<double>(req, m_requested.end()));
    } else {
        // The copy holds factors not asked for: a new copy of the unscaled state takes the
        // factors asked for; what the owner set on the template goes with it.
        auto copy = std::make_unique<CSchablone>(*m_unscaled);
        copy->kind = m_template->kind;
        copy->scaledCopy = m_template->scaledCopy;
        copy->name = m_template->name;
        copy->sourceProduct = m_template->sourceProduct;
        copy->sourcePosition = m_template->sourcePosition;
        copy->sheetOffset = m_template->sheetOffset;
        copy->auxPoint = m_template->auxPoint;
        copy->reserved = m_template->reserved;
        copy->ScaleInSteps(m_requested);
        m_template = std::move(copy);
    }
    // Extents taken after factors the copy no longer went through are no longer its own.
    m_extentsAfter.resize(std::min(m_extentsAfter.size(), common + 1));
    m_applied = m_requested;
}

void C2DTemplate::ResetLayout()
{
    ApplyDeferredScale();
    m_changedByOwner = true;
    m_unscaled.reset();
    m_requested.clear();
    m_applied.clear();
    m_extentsAfter.clear();
    UpdateExtents();
}

bool C2DTemplate::ReturnToUnscaled()
{
    if (m_changedByOwner)
        return false;
    m_requested.clear();
    m_template->sheetOffset = CVertex(); // a new copy has none
    m_position = CVertex(0.0, 0.0, 0.0);
    m_top = m_bottom = m_left = m_right = 0.0;
    m_layoutDone = 0;
    m_measured = false;
    // Not measured until laid out, as a new copy; the layout finds the unscaled extents known.
    m_extentsCurrent = false;
    m_extentsTaken = false;
    m_extents = SBox2D{};
    m_originShift = CVertex(0.0, 0.0, 0.0);
    return true;
}

void C2DTemplate::UseExtents(const SBox2D& extents) const
{
    m_extents = extents;
    m_originShift = CVertex(-m_extents.xmin, -m_extents.ymin, -0.0);
    m_extentsCurrent = true;
    m_extentsTaken = true;
}

void C2DTemplate::UpdateExtents() const
{
    ++m_extentRuns;
    SBox2D extents = m_template->GetExtents(1);
    // A template without geometry has no extents; the sheet treats it as a point at its origin
    // so that no layout measure meets the empty box's infinite sides.
    if (extents.IsEmpty())
        extents = {0.0, 0.0, 0.0, 0.0};
    UseExtents(extents);
    const std::size_t k = m_applied.size();
    if (m_extentsAfter.size() <= k)
        m_extentsAfter.resize(k + 1);
    m_extentsAfter[k] = extents;
}

void C2DTemplate::Draw(gfx2d::CGraphics& g, const S2DDrawArea&)
{
    ApplyDeferredScale();
    const gfx2d::SMatrix saved = g.GetTransform();
    // Points (u, v) are painted at (u, -v): this puts the extents' top-left corner at the
    // content origin.
    g.TranslateTransform(float(m_left + m_position.x - m_extents.xmin), float(m_top + m_position.y + m_extents.ymax));
    S2DPaintDesc desc;
    desc.passKind = 2;
    desc.colorSetup = &GetColorSetup(COLORSETUP_USAGE_SCREEN);
    desc.graphics = &g;
    // A template is hundreds of short strokes: one stroke per pen keeps printing fast. The
    // dimensions' lines join the batch too; a label's text ends the strokes waiting before it,
    // so everything is painted in the same order.
    {
        gfx2d::CStrokeBatch batch(g);
        if (CGroupArray* geometry = m_template->GetGeometry())
            Draw2D(*geometry, desc);
        for (const auto& bem : m_template->GetDimensions())
            if (bem->GetVisible())
                for (const auto& element : bem->Elements())
                    DrawLabels3D(*element, desc);
    }
    g.SetTransform(saved);
}

// ---------------------------------------------------------------- C2DTemplateContainer

C2DTemplateContainer::C2DTemplateContainer(CCPOwner* owner) : m_owner(owner) {}

C2DTemplateContainer::~C2DTemplateContainer()
{
    m_pages.clear();
    m_groups.clear();
}

int C2DTemplateContainer::KindOf(const C2DWidget* widget) const
{
    // Every try sorts all widgets by kind: that must not scale the templates it never measures.
    if (const auto* t = dynamic_cast<const C2DTemplate*>(widget))
        return t->GetKind();
    for (const S2DChild& c : m_children)
        if (c.widget.get() == widget)
            return c.flags;
    return template_kind::kUnclassified;
}

bool C2DTemplateContainer::IsSheetElement(int kind)
{
    using namespace template_kind;
    return kind == kFrame || kind == kPageBorder || kind == kCutAndBendMarks || kind == kTitleBlock ||
           kind == kStapleMarkers;
}

void C2DTemplateContainer::Draw(gfx2d::CGraphics& g, const S2DDrawArea& area)
{
    // The views keep the page below the count; a stale selection shows an empty sheet instead
    // of reading past the list.
    if (m_currentPage >= m_pages.size())
        return;
    for (C2DWidget* w : m_pages[m_currentPage])
        w->DrawAt(g, area);
}

C2DWidget* C2DTemplateContainer::AddChild(std::unique_ptr<C2DWidget> widget, int kind)
{
    // A widget added before any group would belong to no page: it opens one.
    if (m_groups.empty())
        BeginGroup();
    C2DWidget* raw = C2DContainer::AddChild(std::move(widget), kind);
    m_groups.back().push_back({raw, kind});
    return raw;
}

void C2DTemplateContainer::RemoveAllChildren()
{
    // The pages list the children too: a drawing or a mouse event before the next layout must
    // not reach a deleted widget.
    m_pages.clear();
    m_pageCount = 0;
    m_currentPage = 0;
    m_groups.clear();
    C2DContainer::RemoveAllChildren();
}

std::vector<std::unique_ptr<C2DWidget>> C2DTemplateContainer::TakeChildren()
{
    std::vector<std::unique_ptr<C2DWidget>> out;
    out.reserve(m_children.size());
    for (S2DChild& c : m_children)
        out.push_back(std::move(c.widget));
    RemoveAllChildren(); // deletes nothing now: the list holds only empty pointers
    return out;
}

void C2DTemplateContainer::BeginGroup() { m_groups.emplace_back(); }

bool C2DTemplateContainer::ApplyLayout(const STemplateLayout& layout)
{
    if (layout == m_layout)
        return true;
    CPHintSet hints;
    if (layout.arrowLength != m_layout.arrowLength || layout.textHeight != m_layout.textHeight ||
        layout.extraTextHeights[0] != m_layout.extraTextHeights[0] || layout.markArcCenters != m_layout.markArcCenters)
        hints.Add(CP_DRAWING_SCALES);
    hints.Add(CP_SHEET_LAYOUT);
    m_layout = layout;
    m_layoutDone = 0;
    if (m_owner) {
        CCPOwnerLock lock(m_owner);
        if (CKaliberplan* plan = lock.GetPlan())
            hints.ForEach([plan](CPChangeHint hint) { plan->NotifyChange(hint, -1, -1); });
    }
    return false;
}

int C2DTemplate::BuildWireframes()
{
    int made = 0;
    ForEachMember(*m_template, [&made](CGeo* geo) {
        // A wireframe that exists is current: every change of a geometry object drops it.
        if (!geo->GetWireframeEntity()) {
            geo->GenWireframe();
            ++made;
        }
    });
    return made;
}

int GenTemplateWireframesMT(C2DTemplateContainer& container)
{
    const auto& children = container.GetChildren();
    const std::int64_t n = std::int64_t(children.size());
    if (n <= 0)
        return 0;
    std::atomic<int> made{0};
    platform::ParallelFor(n, platform::ParallelSchedule::kDynamic, {}, [&](std::int64_t i, int) {
        if (auto* widget = dynamic_cast<C2DTemplate*>(children[std::size_t(i)].widget.get()))
            made.fetch_add(widget->BuildWireframes(), std::memory_order_relaxed);
    });
    return made.load();
}
