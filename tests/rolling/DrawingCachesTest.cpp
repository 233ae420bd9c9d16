// The drawing caches of positions and products through a recording stand-in builder.

#include "PlanFixtures.h"
#include "rolling/DrawingBuilder.h"
#include "rolling/Walzprodukt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace plantest;

// The drawing layer's layout stays opaque to the model; the tests only pass one through.
struct STemplateLayout {
    // The fixture sets 42 and the builder checks for it, so a layout replaced by a default one on
    // the way would show up as 0.
    int marker = 0;
};

namespace {

// How the builder answers: with a drawing, with a null pointer, or by throwing.
enum class EFailure { none, null, exception };

// Stands in for the drawing layer: each override turns its request into a short text and hands it
// to Make, so a test can read from `calls` what was asked for and how often.
class CRecordingBuilder : public CDrawingBuilder {
public:
    std::unique_ptr<CCachedDrawing> BuildPositionTemplate(CWalzposition& p, int kind, const STemplateLayout& l) override
    {
        return Make("template " + std::to_string(kind) + " at " + std::to_string(p.GetProduct()->IndexOf(&p)), l);
    }
    std::unique_ptr<CCachedDrawing> BuildProductDrawing(CWalzprodukt& p, const STemplateLayout& l) override
    {
        // Notes the last position's place at the moment of building, so a test can tell whether
        // the positions had been derived by then.
        lastProductPosition = p.GetAt(p.GetSize() - 1)->GetParams().product_position;
        return Make("product", l);
    }
    std::unique_ptr<CCachedDrawing> BuildToolDrawing(CWalzprodukt&, unsigned flags, const STemplateLayout& l) override
    {
        return Make("tool " + std::to_string(flags), l);
    }
    std::unique_ptr<CCachedDrawing> BuildFrontView(CWalzprodukt&, unsigned flags, const STemplateLayout& l) override
    {
        return Make("front " + std::to_string(flags), l);
    }

    std::unique_ptr<CCachedDrawing> Make(const std::string& what, const STemplateLayout& l)
    {
        // Recorded before the failure modes apply, so requests that fail are listed as well.
        calls.push_back(what);
        EXPECT_EQ(l.marker, 42) << "the layout passes through";
        if (failure == EFailure::exception)
            throw std::runtime_error("no drawing");
        if (failure == EFailure::null)
            return nullptr;
        auto d = std::make_unique<CStandInDrawing>();
        d->what = what;
        return d;
    }

    std::vector<std::string> calls;
    EFailure failure = EFailure::none;
    // Negative until a product drawing has been asked for.
    double lastProductPosition = -1.0;
};

class DrawingCaches : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDrawingBuilder(builder);
        // Derived first: their first derivation drops the stand-in surfaces the tests put in.
        plan->ForEachPass([](CWalzprodukt* p) { p->UpdateGeometry(); });
    }
    // The builder is registered globally; without this, later tests would still reach the one of
    // this fixture.
    void TearDown() override { SetDrawingBuilder(nullptr); }

    // The pointer must not be null, so callers assert that first where it could be. A drawing of
    // another type makes the reference cast throw std::bad_cast.
    static const CStandInDrawing& As(const CCachedDrawing* d) { return dynamic_cast<const CStandInDrawing&>(*d); }

    // The fixture keeps its own reference, so a test can unregister the builder and later put the
    // same one back.
    std::shared_ptr<CRecordingBuilder> builder = std::make_shared<CRecordingBuilder>();
    std::unique_ptr<CKaliberplan> plan = BuildPlan(2, ThreeRounds());
    STemplateLayout layout{42};
};

} // namespace

TEST_F(DrawingCaches, ColdTemplatesAreScaledCopiesOfTheWarmOne)
{
    CWalzposition& p = *plan->GetPosition(1, 2);
    const CCachedDrawing* cold = p.GetTemplate(layout, true);
    ASSERT_TRUE(cold);
    EXPECT_EQ(builder->calls, std::vector<std::string>{"template 1 at 2"});
    EXPECT_EQ(As(cold).cold, 1);
    // The cold copy is shrunk by the pass's thermal factor: a factor of 1.012 gives a scale of
    // about 0.988.
    EXPECT_DOUBLE_EQ(As(cold).scale, 1.0 / plan->ThermalFactor(1));
    EXPECT_EQ(p.GetTemplate(layout, true), cold) << "asked twice: the same copy";
    const CCachedDrawing* warm = p.GetTemplate(layout, false);
    EXPECT_NE(warm, cold);
    EXPECT_EQ(As(warm).cold, 0);
    EXPECT_EQ(As(warm).scale, 1.0);
    EXPECT_EQ(builder->calls.size(), 1u) << "the copy is made from the warm template, not built";

    const CCachedDrawing* tool = p.GetToolTemplate(layout);
    ASSERT_TRUE(tool);
    // The tool template is requested as kind 2 and the product template as kind 1, each with the
    // position's index in its product.
    EXPECT_EQ(As(tool).what, "template 2 at 2");
    EXPECT_EQ(p.GetToolTemplate(layout), tool);
}

TEST_F(DrawingCaches, FinishedProductScalesByTheWholeShrinkage)
{
    SRMData s = plan->GetStock()->GetData();
    struct SCase {
        double e, k;
        const char* why;
    };
    // The first case gives 1 / 1.003, about 0.997. In the second the two values cancel, and the
    // drawing keeps its full size but is still marked cold.
    const SCase cases[] = {{0.015, 0.012, "1 / (1 + e - s)"}, {0.013, 0.013, "e = s: factor 1"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        s.thermal_expansion = c.e;
        s.thermal_shrinkage = c.k;
        plan->GetStock()->SetDataDirect(s);
        CWalzprodukt& last = *plan->GetLastProduct();
        // Without this the second case would get the scaled drawing cached by the first, with the
        // old factor.
        last.FreeDrawings(CACHE_PRODUCT);
        const CCachedDrawing* d = last.GetProductDrawing(layout, true);
        ASSERT_TRUE(d);
        EXPECT_DOUBLE_EQ(As(d).scale, 1.0 / (1.0 + c.e - c.k));
        EXPECT_EQ(As(d).cold, 1);
    }
    EXPECT_DOUBLE_EQ(builder->lastProductPosition, 130.0) << "built after the positions were derived";

    // A plan of no passes counts one.
    plan->SetPassCount(0);
    // Product 0 is then not the finished one, so the shrinkage is not taken off. s still holds the
    // second case, which gives 1 / 1.013, about 0.987.
    EXPECT_DOUBLE_EQ(plan->GetProduct(0)->ColdScale(), 1.0 / (1.0 + s.thermal_expansion));
}

TEST_F(DrawingCaches, ToolDrawingsBuildTheirGrooveSurfaceOnDemand)
{
    EXPECT_EQ(plan->GetProduct(0)->GetToolDrawing(layout, CACHE_LOWER_GROOVE), nullptr) << "the stock has no tool";
    CWalzprodukt& product = *plan->GetProduct(1);
    // Both surfaces must be missing at the start, otherwise the test would not show that the
    // requests build them.
    ASSERT_EQ(product.GetCachedGeometry(CACHE_LOWER_GROOVE), nullptr);
    ASSERT_EQ(product.GetCachedGeometry(CACHE_UPPER_GROOVE), nullptr);

    const CCachedDrawing* tool8 = product.GetToolDrawing(layout, CACHE_LOWER_GROOVE);
    ASSERT_TRUE(tool8) << "the missing groove surface is built first";
    EXPECT_TRUE(product.GetCachedGeometry(CACHE_LOWER_GROOVE));
    EXPECT_EQ(tool8, product.GetDrawing(PRODUCT_TOOL_DRAWING_8));
    const CCachedDrawing* front4 = product.GetDrawing(layout, CACHE_UPPER_GROOVE);
    ASSERT_TRUE(front4) << "the front view makes sure of its surface the same way";
    EXPECT_TRUE(product.GetCachedGeometry(CACHE_UPPER_GROOVE));
    EXPECT_EQ(front4, product.GetDrawing(PRODUCT_FRONT_VIEW_4));
    // One build per request. The builder receives 10 for the lower groove and 6 for the upper, not
    // the numbers 8 and 4 by which the cached drawings are named.
    EXPECT_EQ(builder->calls, (std::vector<std::string>{"tool 10", "front 6"}));

    // Below three positions no groove surface can be built: no drawing, nothing cached.
    auto shortPlan = BuildPlan(1, {{SECTION_ROUND, 400.0, 0.0}, {SECTION_ROUND, 300.0, 50.0}});
    CWalzprodukt& two = *shortPlan->GetProduct(1);
    EXPECT_EQ(two.GetToolDrawing(layout, CACHE_LOWER_GROOVE), nullptr);
    EXPECT_EQ(two.GetDrawing(layout, CACHE_UPPER_GROOVE), nullptr);
    EXPECT_EQ(two.GetCachedGeometry(CACHE_LOWER_GROOVE), nullptr);
    EXPECT_EQ(two.GetDrawing(PRODUCT_TOOL_DRAWING_8), nullptr);
    // Still the two calls from above: without a surface the builder is not even asked.
    EXPECT_EQ(builder->calls.size(), 2u);
}

TEST_F(DrawingCaches, NothingIsCachedWithoutABuilderOrWhenItFails)
{
    CWalzprodukt& product = *plan->GetProduct(1);
    // With a surface already in place, the outcome of the tool and front view requests depends on
    // the builder alone.
    product.SetCachedGeometry(CACHE_LOWER_GROOVE, StandInSurface());
    CWalzposition& p = *product.GetAt(1);
    // Makes six requests and returns how many gave a drawing; each comparison adds 0 or 1.
    const auto requestAll = [&] {
        int got = 0;
        got += p.GetTemplate(layout, true) != nullptr;
        got += p.GetTemplate(layout, false) != nullptr;
        got += p.GetToolTemplate(layout) != nullptr;
        got += product.GetProductDrawing(layout, true) != nullptr;
        got += product.GetToolDrawing(layout, CACHE_LOWER_GROOVE) != nullptr;
        got += product.GetDrawing(layout, CACHE_LOWER_GROOVE) != nullptr;
        return got;
    };
    // Looks into every slot by its number, without a layout, so the check itself does not ask for
    // a drawing.
    const auto nothingCached = [&] {
        for (int d = 0; d < POSITION_DRAWING_COUNT; ++d)
            if (p.GetDrawing(static_cast<PositionDrawing>(d)))
                return false;
        for (int d = 0; d < PRODUCT_DRAWING_COUNT; ++d)
            if (product.GetDrawing(static_cast<ProductDrawing>(d)))
                return false;
        return true;
    };

    SetDrawingBuilder(nullptr);
    EXPECT_EQ(requestAll(), 0);
    EXPECT_TRUE(nothingCached());

    SetDrawingBuilder(builder);
    builder->failure = EFailure::null;
    EXPECT_EQ(requestAll(), 0);
    EXPECT_TRUE(nothingCached());

    builder->failure = EFailure::exception;
    // The exception passes through the cache to the caller, and the slot must stay empty.
    EXPECT_THROW(p.GetTemplate(layout, true), std::runtime_error);
    EXPECT_THROW(product.GetProductDrawing(layout, false), std::runtime_error);
    EXPECT_TRUE(nothingCached());

    builder->failure = EFailure::none;
    // Earlier failures are not remembered: once the builder works again, the same six requests all
    // succeed.
    EXPECT_EQ(requestAll(), 6);
}

TEST_F(DrawingCaches, ChangesDropTheirSidesDrawings)
{
    CWalzprodukt& product = *plan->GetProduct(1);
    CWalzposition& p = *product.GetAt(1);
    // Five requests fill seven slots, because the cold template also leaves the warm one it was
    // copied from, and the scaled product drawing the unscaled one. The surface is put in again
    // each time, as a change may have dropped it.
    const auto fill = [&] {
        product.SetCachedGeometry(CACHE_LOWER_GROOVE, StandInSurface());
        p.GetTemplate(layout, true);
        p.GetToolTemplate(layout);
        product.GetProductDrawing(layout, true);
        product.GetToolDrawing(layout, CACHE_LOWER_GROOVE);
        product.GetDrawing(layout, CACHE_LOWER_GROOVE);
    };
    // What is still cached: position templates t0..t2, product drawings d0, d1, d2, d4.
    const auto held = [&] {
        // One letter per slot, a dash where it is empty. Characters 0 and 1 are the product
        // templates, 2 the tool template, 4 and 5 the product drawings, 6 the tool drawing and 7
        // the front view.
        std::string s;
        for (int d = 0; d < POSITION_DRAWING_COUNT; ++d)
            s += p.GetDrawing(static_cast<PositionDrawing>(d)) ? 'T' : '-';
        s += ' ';
        for (ProductDrawing d : {PRODUCT_SCALED_DRAWING, PRODUCT_DRAWING, PRODUCT_TOOL_DRAWING_8, PRODUCT_FRONT_VIEW_8})
            s += product.GetDrawing(d) ? 'D' : '-';
        return s;
    };
    fill();
    ASSERT_EQ(held(), "TTT DDDD");
    plan->NotifyChange(CP_FRONT_VIEWS, 1, -1);
    EXPECT_EQ(held(), "TTT DDD-") << "hint 1: only the front views";

    fill();
    // Only the product slots are checked after this change; what happens to the tool slots is left
    // open.
    p.GetQuerschnitt()->InvalidateProductContour();
    EXPECT_EQ(held().substr(0, 2), "--") << "product side: both product templates";
    EXPECT_EQ(held().substr(4, 2), "--") << "... and the product drawings";

    fill();
    // Confirms that the refill worked, so that a dash below can only come from the tool change.
    ASSERT_EQ(held(), "TTT DDDD");
    p.GetQuerschnitt()->InvalidateToolContour();
    // The product templates and product drawings must survive, as the tool contour does not enter
    // them.
    EXPECT_EQ(held(), "TT- DD--") << "tool side: the tool template, tool and front views";
}
