// The drawing sheet of a project as the document fills it and the sheet lays it out: on the
// sheets of a new project and of the shared technology plans, under every layout type, no two
// placed templates share any area (the title block and staple markers count as templates; the
// frame, page border and cut-and-bend marks span the sheet), and every template lies on its
// sheet, whenever the layout found a scale at which the pages fit.
#include "DocFixtures.h"

#include "drawing/templates/TemplateBuilder.h"
#include "rolling/DrawingBuilder.h"
#include "drawing/widgets/TemplateContainer.h"
#include "gfx2d/Graphics.h"
#include "gfx2d/Surfaces.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"

#include "testsupport/TechnologyPlan.h"

#include <cairo.h>
#include <functional>
#include <sstream>

namespace {

using namespace doctest;

struct SPlanCase {
    const char* name;
    std::function<std::unique_ptr<CKaliberplan>()> make; // null: a new project's plan
};

const SPlanCase kPlans[] = {
    {"new_project", nullptr},
    {"round_oval_round", testsupport::RoundOvalRoundPlan},
    {"flat", testsupport::FlatPlan},
    {"fifteen_passes", testsupport::FifteenPassPlan},
};

// Boxes that touch share no area; what rounding leaves of a touch does not count either.
constexpr double kTouch = 1e-6;

struct SPlaced {
    int kind;
    double x0, y0, x1, y1;
};

std::string Describe(const SPlaced& p)
{
    std::ostringstream s;
    s << "kind " << p.kind << " [" << p.x0 << ", " << p.x1 << "] x [" << p.y0 << ", " << p.y1 << "]";
    return s.str();
}

// Lays the sheet out as drawing it does, and gives the boxes of each page's widgets.
std::vector<std::vector<SPlaced>> PlacedPages(C2DTemplateContainer& sheet)
{
    gfx2d::SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    gfx2d::CGraphics g(surface.get());
    const S2DDrawArea area{};
    sheet.Layout(g, area);
    sheet.Arrange(g, area);
    std::vector<std::vector<SPlaced>> pages;
    for (const auto& page : sheet.GetPages()) {
        auto& placed = pages.emplace_back();
        for (C2DWidget* w : page) {
            const auto* t = dynamic_cast<C2DTemplate*>(w);
            const SBox2D b = w->GetBounds();
            if (!t || b.IsEmpty())
                continue;
            const CVertex& p = w->GetPosition();
            placed.push_back({t->GetKind(), p.x, p.y, p.x + (b.xmax - b.xmin), p.y + (b.ymax - b.ymin)});
        }
    }
    return pages;
}

bool SpansTheSheet(int kind)
{
    using namespace template_kind;
    return kind == kFrame || kind == kPageBorder || kind == kCutAndBendMarks;
}

class SheetPlacement : public testing::TestWithParam<SPlanCase> {
protected:
    void SetUp() override
    {
        // The program's own template drawings: product side views, tool drawings and front
        // views as well as the pass templates.
        SetDrawingBuilder(std::make_shared<CTemplateBuilder>());
        ASSERT_TRUE(doc.OnNewDocument());
        if (GetParam().make) {
            std::unique_ptr<CKaliberplan> plan = GetParam().make();
            plan->TakeSnapshot();
            CCPOwnerLock lock(&doc);
            lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
        }
    }
    void TearDown() override
    {
        doc.OnCloseDocument();
        SetDrawingBuilder(nullptr);
    }

    SShellScope shell;
    SProjectOutput output;
    CTestDoc doc;
};

} // namespace

TEST_P(SheetPlacement, NoTwoTemplatesShareAreaAndAllLieOnTheSheet)
{
    for (std::int32_t type = 0; type <= 8; ++type) {
        SCOPED_TRACE("layout type " + std::to_string(type));
        STemplateLayout layout = doc.GetSheetContainer()->GetLayout();
        layout.layoutType = type;
        doc.GetSheetContainer()->ApplyLayout(layout);
        C2DTemplateContainer* sheet = doc.GetTemplateDrawing();
        ASSERT_NE(sheet, nullptr);
        const auto pages = PlacedPages(*sheet);
        ASSERT_FALSE(pages.empty());
        if (sheet->GetScaleFactor() < 0.15) {
            // Shrunk to the last step without a try that fit: the sheet stays as the last try
            // left it. Only a calibration plan of sixteen rows of twenty on one sheet is that
            // large.
            EXPECT_TRUE(GetParam().name == std::string("fifteen_passes") && (type == 7 || type == 8));
            continue;
        }
        const double W = std::fabs(layout.GetExtentX()), H = std::fabs(layout.GetExtentY());
        int templates = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const auto& page = pages[i];
            for (std::size_t a = 0; a < page.size(); ++a) {
                if (SpansTheSheet(page[a].kind))
                    continue;
                ++templates;
                EXPECT_GE(page[a].x0, -kTouch) << Describe(page[a]);
                EXPECT_GE(page[a].y0, -kTouch) << Describe(page[a]);
                EXPECT_LE(page[a].x1, W + kTouch) << Describe(page[a]);
                EXPECT_LE(page[a].y1, H + kTouch) << Describe(page[a]);
                for (std::size_t b = a + 1; b < page.size(); ++b) {
                    if (SpansTheSheet(page[b].kind))
                        continue;
                    const bool shared = page[a].x0 < page[b].x1 - kTouch && page[b].x0 < page[a].x1 - kTouch &&
                                        page[a].y0 < page[b].y1 - kTouch && page[b].y0 < page[a].y1 - kTouch;
                    EXPECT_FALSE(shared) << Describe(page[a]) << " and " << Describe(page[b]);
                }
            }
        }
        EXPECT_GT(templates, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Plans, SheetPlacement, testing::ValuesIn(kPlans),
                         [](const testing::TestParamInfo<SPlanCase>& info) { return std::string(info.param.name); });
