// The iso-colour display of the CAD view: quantity commands, recomputation of the scene's iso
// values outside the paint, the palette of the settings, the legend and the value tooltip.
#include "view/CADViewEx.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "foundation/entity/Entity.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "inspector/SelectedIsoColorSettings.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::int32_t kSmoothEntries = 128;
constexpr std::int32_t kMaxLevels = 128; // what the settings page offers
constexpr std::uint32_t IDS_NN = 30581;
constexpr std::uint32_t IDS_DEGREE = 31334;
// Vertical step between the title lines in pixels, the same for every view size, while the bar
// itself scales with the view.
constexpr float kLineHeight = 24.0f;

// Walks group arrays recursively in member order and gathers the ids of surfaces whose mesh has
// triangles and an iso stamp other than the wanted quantity. Ids are kept instead of pointers
// because the list outlives this call: the scene may be replaced before a later task looks them
// up.
void CollectStaleMeshes(CGeo& geo, std::int32_t mode, std::vector<std::int64_t>& out)
{
    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        for (std::int32_t i = 0, n = group.GetSize(); i < n; ++i)
            if (CGeo* member = group.GetAt(i))
                CollectStaleMeshes(*member, mode, out);
        return;
    }
    if (!geo.IsSurface())
        return;
    const CTrirep* mesh = geo.GetTrirep<CTrirep>();
    if (mesh && mesh->GetTriangleCount() > 0 && mesh->GetIsoStamp() != mode)
        out.push_back(geo.GetId());
}

// The unit after a value: a blank before it, except before the degree sign.
std::string UnitSuffix(std::int32_t mode)
{
    // An unknown quantity (null) does not end up without a unit: it falls through to the IDS_NN
    // text. Only a known quantity whose unitId is 0 gives an empty suffix.
    const SIsoQuantity* q = FindIsoQuantity(mode);
    if (q && q->unitId == 0)
        return {};
    const std::string unit = LoadResString(q ? q->unitId : IDS_NN).ToUtf8();
    if (unit.empty() || (q && q->unitId == IDS_DEGREE))
        return unit;
    std::string text(1, ' ');
    text += unit;
    return text;
}

// Packs RGBA floats into 0xAARRGGBB. Components are clamped to 0..1 and rounded by the added 0.5,
// so {1, 0.5, 0, 1} becomes 0xFFFF8000.
std::uint32_t ToArgb(const std::array<float, 4>& c)
{
    const auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (byte(c[3]) << 24) | (byte(c[0]) << 16) | (byte(c[1]) << 8) | byte(c[2]);
}

} // namespace

bool CCADViewEx::OnIsoCommand(std::uint32_t id)
{
    // Stays 0 when no quantity carries the command id; UpdateIsoColors starts no recomputation for
    // mode 0.
    std::int32_t mode = 0;
    for (const SIsoQuantity& q : IsoQuantities())
        if (q.command == id)
            mode = q.number;
    // Both conditions are needed: choosing the current quantity while the iso display is off must
    // still go on and switch it on.
    if ((m_renderFlags & RENDER_ISOLINES) && mode == GetIsoLineMode())
        return true;
    m_renderFlags |= RENDER_ISOLINES;
    // The setting is written before the repaint is requested and the change is posted, so whoever
    // reacts to either already reads the new quantity.
    UpdateIsoColorSettings([mode](SIsoColorSettings& s) { s.line_mode = mode; });
    m_host.Invalidate();
    CEventManager::PostGlobalSettingChanged(CGlobalSettingChangedEvent::SETTING_DISPLAY);
    return true;
}

std::vector<std::array<float, 4>> CCADViewEx::MakeIsoPalette(std::int32_t colorMap, std::int32_t gradient,
                                                             std::int32_t levels, std::int32_t colorLimit,
                                                             bool topDown)
{
    // The level count comes from the settings file: a 32-bit number that must not size memory.
    levels = std::clamp(levels, 1, kMaxLevels);
    // The vector holds n + 1 entries: the two ends stand for values out of range, and the n - 1
    // between them are the visible colours. Ten discrete levels give n = 11, so 12 entries with 10
    // inner colours; the smooth palette has 129 entries with 127 inner ones.
    const std::size_t n = gradient == 1 ? std::size_t(std::max(levels + 1, 2)) : std::size_t(kSmoothEntries);
    std::vector<SIsoColor> palette(n + 1, SIsoColor{0, 0, 0, 0});
    float first = 120.0f;
    float last = colorMap == 1 ? 0.0f : 360.0f;
    if (topDown)
        std::swap(first, last);
    MakeHsvPalette(palette, first, last, 1.0f, 1.0f, 1.0f, 1);
    // Each end takes its neighbour's colour with alpha 0, so the colour limit below only has to
    // raise alpha to extend that colour beyond the range.
    palette[0] = palette[1];
    palette[0][3] = 0.0f;
    palette[n] = palette[n - 1];
    palette[n][3] = 0.0f;
    // Just one end is affected by the colour limit: the last entry, or the first when top-down.
    // Limit 1 makes the neighbour's colour opaque there, limit 2 puts opaque black, and other
    // values leave it clear. The opposite end stays clear in every case.
    SIsoColor& beyond = palette[topDown ? 0 : n];
    if (colorLimit == 1)
        beyond[3] = 1.0f;
    else if (colorLimit == 2)
        beyond = SIsoColor{0, 0, 0, 1};
    return palette;
}

void CCADViewEx::ConnectIsoDataRange()
{
    // The lambda captures nothing and asks for the store at each call, so it depends neither on a
    // view's lifetime nor on a store existing when it is registered.
    CSelectedIsoColorSettings::SetDataRangeSource([]() -> std::optional<SIsoDataRange> {
        CGLIsoStore* store = GetGLIsoStore();
        if (!store)
            return std::nullopt;
        const auto [low, high] = store->Map().GetValueRange();
        if (low > high) // nothing stored since the last reset: no limits to offer
            return std::nullopt;
        return SIsoDataRange {double(low), double(high)};
    });
}

void CCADViewEx::RebuildIsoPalette()
{
    CGLIsoStore* store = GetGLIsoStore();
    if (!store)
        return;
    const SIsoColorSettings s = GetIsoColorSettings();
    // The flag is true for each gradient other than 1, the same test MakeIsoPalette uses to choose
    // smooth entries, so the store's mode and the palette size agree.
    store->SetPalette(MakeIsoPalette(s.color_map, s.gradient, s.color_level, s.color_limit, s.GetLimits(0).topDown),
                      s.gradient != 1);
    m_host.Invalidate();
}

void CCADViewEx::UpdateIsoColors()
{
    const std::int32_t mode = GetIsoLineMode();
    CGeo* scene = GetSceneGeometry();
    // While a task chain is running the pending list belongs to it, so a further call must not
    // clear or refill it. Meshes that are stale by then are found by a call after the chain has
    // ended.
    if (!(m_renderFlags & RENDER_ISOLINES) || mode == 0 || !scene || m_isoTaskQueued)
        return;
    m_isoPending.clear();
    CollectStaleMeshes(*scene, mode, m_isoPending);
    if (m_isoPending.empty())
        return;
    // Reset only once there is something to recompute. Doing it before the empty check would drop
    // the range with no mesh queued to fill it again.
    if (CGLIsoStore* store = GetGLIsoStore())
        store->Map().ResetValueRange();
    // Recomputed one mesh per UI task, after this paint: what runs between the tasks may
    // replace the scene, which the tasks then no longer find.
    std::reverse(m_isoPending.begin(), m_isoPending.end()); // taken from the back in scene order
    m_isoTaskQueued = true;
    // The queued task may run after the view is gone. The weak pointer expires with m_alive, and
    // the task touches the view only after lock succeeds.
    std::weak_ptr<bool> alive = m_alive;
    m_host.RunLater([this, alive] {
        if (alive.lock())
            RunIsoTask();
    });
}

// Handles one mesh and queues itself again while ids remain, so the UI can process messages in
// between. Three live meshes take three tasks, the third of which also finishes the chain.
// m_isoTaskQueued stays set throughout and is cleared only at the end.
void CCADViewEx::RunIsoTask()
{
    RecomputeNextIsoMesh();
    if (!m_isoPending.empty()) {
        std::weak_ptr<bool> alive = m_alive;
        m_host.RunLater([this, alive] {
            if (alive.lock())
                RunIsoTask();
        });
        return;
    }
    m_isoTaskQueued = false;
    RebuildIsoPalette();
    // Still needed after RebuildIsoPalette, which returns without invalidating when there is no
    // store.
    m_host.Invalidate();
}

// Skips ids that no longer lead to a mesh within the same call, so a replaced scene does not cost
// one task per lost id.
bool CCADViewEx::RecomputeNextIsoMesh()
{
    while (!m_isoPending.empty()) {
        const std::int64_t id = m_isoPending.back();
        // Removed before the work starts, so a mesh that fails is not tried again by this chain
        // and the chain still comes to an end.
        m_isoPending.pop_back();
        auto* geo = dynamic_cast<CGeo*>(CEntity::FromId(id));
        CTrirep* mesh = geo ? geo->GetTrirep<CTrirep>() : nullptr;
        if (!mesh)
            continue; // gone with a replaced scene
        try {
            CalcMeshIsoColors(*mesh);
        } catch (const CMemoryAllocateException& e) {
            LogMessage(1, e.what());
        }
        // True means that a mesh was taken from the list, even if its calculation ran out of
        // memory and was only logged.
        return true;
    }
    return false;
}

void CCADViewEx::CalcMeshIsoColors(CTrirep& mesh)
{
    // The settings are read anew for each mesh, so a change made between two tasks applies from
    // the next mesh on.
    mesh.CalcIsoColors(GetIsoColorSettings());
}

std::string CCADViewEx::IsoTooltipText(SPoint2 client)
{
    // An unmoved cursor skips the pick and leaves the tooltip as it is, so an empty result does
    // not by itself mean that there is no value here.
    if (client == m_isoTooltipAt)
        return {};
    m_isoTooltipAt = client;
    const auto value = m_renderer ? m_renderer->PickIsoValue(client.x, client.y) : std::nullopt;
    m_isoValueValid = value.has_value();
    m_isoValue = value.value_or(0.0);
    if (!m_isoValueValid) {
        m_host.DeactivateTooltip();
        return {};
    }
    // snprintf cuts a long unit text at the buffer size. A value of 12.34 with the unit "mm" reads
    // "12.3 mm".
    char text[96];
    std::snprintf(text, sizeof text, "%.1f%s", m_isoValue, UnitSuffix(GetIsoLineMode()).c_str());
    m_host.ShowTooltip(text);
    return text;
}

CCADViewEx::SIsoLegendLayout CCADViewEx::LayoutIsoLegend(const SIsoColorSettings& settings, std::int32_t width,
                                                         std::int32_t height)
{
    SIsoLegendLayout l;
    const float W = float(width), H = float(height);
    const std::int32_t placement = settings.placement;
    l.vertical = placement == 0 || placement == 1;
    // Thickness follows the view's width for a vertical bar and its height for a horizontal one,
    // while the margin m always follows the width. At 1000 x 800, m is 40 and t is 25 or 20.
    const float t = l.vertical ? 0.025f * W : 0.025f * H;
    const float m = 0.04f * W;
    l.thickness = t;
    switch (placement) {
    case 0:
        // At 1000 x 800 this gives a bar from x 25 to 50 and y 80 to 480.
        l.left = t, l.top = 2 * m, l.right = 2 * t, l.bottom = 2 * m + H / 2;
        break;
    case 1:
        l.left = W - m - t, l.top = H / 2 - H / 4, l.right = W - m, l.bottom = H / 2 + H / 4;
        break;
    case 2:
        l.left = W / 2 - W / 4, l.top = H - m - t, l.right = W / 2 + W / 4, l.bottom = H - m;
        break;
    default:
        l.left = W / 2 - W / 4, l.top = m, l.right = W / 2 + W / 4, l.bottom = m + t;
        break;
    }
    std::string title;
    if (const SIsoQuantity* q = FindIsoQuantity(settings.line_mode))
        title = q->nameId != 0 ? LoadResString(q->nameId).ToUtf8() : std::string();
    else
        title = LoadResString(IDS_NN).ToUtf8();
    const std::string kind = LoadResString(settings.gradient == 1 ? IDS_LEGEND_DISCRETE : IDS_LEGEND_CONTINUOUS).ToUtf8();
    if (l.vertical) {
        // The extra t leaves room for the triangle mark above a vertical bar. In a horizontal
        // layout the marks sit at the sides, so one joined title line goes directly above the bar.
        l.titles.push_back({title, l.left - 3, l.top - 2 * kLineHeight - t});
        l.titles.push_back({kind, l.left - 3, l.top - kLineHeight - t});
    } else {
        l.titles.push_back({title + " - " + kind, l.left - 3, l.top - kLineHeight});
    }
    const auto texts = GetIsoLegendTexts(settings);
    for (int i = 0; i < 6; ++i) {
        // Six labels split the bar into five equal steps, starting at the bottom or left where the
        // palette starts. For a bar from y 480 up to 80, the labels lie at y 474, 394 and so on to
        // 74.
        const float f = float(i) / 5.0f;
        if (l.vertical)
            l.labels.push_back({texts[std::size_t(i)].ToUtf8(), l.right + 4, (l.bottom - 6) + f * (l.top - l.bottom)});
        else
            l.labels.push_back({texts[std::size_t(i)].ToUtf8(), (l.left - 6) + f * (l.right - l.left), l.bottom + 6});
    }
    return l;
}

void CCADViewEx::DrawIsoLegend(gfx2d::CGraphics& g, std::int32_t width, std::int32_t height)
{
    const SIsoColorSettings settings = GetIsoColorSettings();
    const SIsoLegendLayout l = LayoutIsoLegend(settings, width, height);
    std::vector<SIsoColor> palette;
    if (CGLIsoStore* store = GetGLIsoStore())
        palette = store->GetPalette();
    else
        palette = MakeIsoPalette(settings.color_map, settings.gradient, settings.color_level, settings.color_limit,
                                 settings.GetLimits(0).topDown);
    // Two end entries and at least one inner colour are required; a smaller palette would make the
    // count below zero or wrap around.
    if (palette.size() < 3)
        return;
    const std::size_t c = palette.size() - 2; // the inner colours
    const gfx2d::CFont& font = gfx2d::GetCachedFont("Arial", 11.0f, 0);
    const gfx2d::CBrush& text = gfx2d::GetCachedBrush(0xFF000000u);
    // The legend's places follow the view's size, but its texts do not: in a small view the
    // title would start above the top edge or the labels run past the right one. The whole
    // legend moves in by as much as it sticks out, so every text stays readable.
    {
        const float t = l.thickness;
        // The box starts with the bar plus t on all sides, which covers the end marks in either
        // orientation, and then grows by the measured texts.
        float x0 = l.left - t, y0 = l.top - t, x1 = l.right + t, y1 = l.bottom + t;
        const auto add = [&](const std::string& s, float x, float y) {
            const gfx2d::SSizeF size = g.MeasureString(s, font);
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x + size.width), y1 = std::max(y1, y + size.height);
        };
        for (const auto& line : l.titles)
            add(line.text, line.x, line.y);
        for (const auto& label : l.labels)
            add(label.text, label.x, label.y);
        const auto inward = [](float lo, float hi, float size) {
            if (lo < 0.0f)
                return -lo;
            // Moving back from the far edge is limited so that the near edge does not go below 0.
            // With lo 10, hi 230 and size 200, the shift is -10 instead of -30: when both cannot
            // fit, the start stays visible.
            if (hi > size)
                return std::max(size - hi, -lo);
            return 0.0f;
        };
        g.Save();
        // A view 400 wide with placement 0 has its title at y 32 - 48 - 10 = -26, so everything
        // moves down by 26. Save above and Restore at the end keep this shift from reaching later
        // overlay drawing.
        g.TranslateTransform(inward(x0, x1, float(width)), inward(y0, y1, float(height)));
    }
    const gfx2d::CPen& black = gfx2d::GetCachedPen(0xFF000000u, 0, 0);
    const float length = l.vertical ? l.bottom - l.top : l.right - l.left;
    for (std::size_t i = 0; i < c; ++i) {
        // Both edges come from the index instead of an added-up step, so neighbouring cells share
        // the same edge and rounding does not accumulate. With length 400 and 10 colours, cell 0
        // covers the lowest or leftmost 40 pixels.
        const float a = length * float(i) / float(c);
        const float b = length * float(i + 1) / float(c);
        const gfx2d::SRectF cell = l.vertical ? gfx2d::SRectF{l.left, l.bottom - b, l.right - l.left, b - a}
                                              : gfx2d::SRectF{l.left + a, l.top, b - a, l.bottom - l.top};
        // Index i + 1 skips the clear first entry, and alpha is forced to opaque for the bar
        // cells.
        g.FillRectangle(gfx2d::GetCachedBrush(ToArgb(palette[i + 1]) | 0xFF000000u), cell);
        if (settings.gradient == 1)
            g.DrawRectangle(black, cell);
    }
    g.DrawRectangle(black, {l.left, l.top, l.right - l.left, l.bottom - l.top});
    // The out-of-range marks at both ends, pointing outwards.
    const float t = l.thickness;
    // Unlike the bar cells, the marks keep the palette's alpha: a clear end shows as a bare
    // outline, a coloured one as a filled triangle.
    const auto mark = [&](const gfx2d::SPointF (&p)[3], const SIsoColor& color) {
        g.FillPolygon(gfx2d::GetCachedBrush(ToArgb(color)), p, 3);
        g.DrawPolygon(black, p, 3);
    };
    if (l.vertical) {
        const float mid = (l.left + l.right) / 2;
        mark({{l.left, l.bottom}, {l.right, l.bottom}, {mid, l.bottom + t}}, palette.front());
        mark({{l.left, l.top}, {l.right, l.top}, {mid, l.top - t}}, palette.back());
    } else {
        const float mid = (l.top + l.bottom) / 2;
        mark({{l.left, l.top}, {l.left, l.bottom}, {l.left - t, mid}}, palette.front());
        mark({{l.right, l.top}, {l.right, l.bottom}, {l.right + t, mid}}, palette.back());
    }
    for (const auto& line : l.titles)
        g.DrawString(line.text, font, text, {line.x, line.y});
    for (const auto& label : l.labels)
        g.DrawString(label.text, font, text, {label.x, label.y});
    g.Restore();
}
