// The diagram's model: range fits and ticks, zoom and pan, picking and selection, and the
// digitizing and measuring tools.

#include "MassDistFixtures.h"

#include "massdist/MDDiagram.h"
#include "massdist/MassDistEvents.h"

#include <cmath>
#include <limits>

using namespace mdtest;

namespace {

// The distribution is a fixture member and the diagrams are locals of the test bodies. Each
// diagram takes its address, so md outlives the diagrams that refer to it.
class Diagram : public MassDist {
protected:
    // Appends a curve and returns it as it stands in the list, because the list holds its own item
    // and not the temporary passed in. The start is set to the first point's x, so the curve is
    // displayed at exactly the positions given. With points from 100 to 1000 and start 100 it
    // covers 100 to 1000. At least one point is needed, since points.begin() is dereferenced.
    CMasListItem& Add(std::int32_t type, std::initializer_list<CPoint2D> points, const char* name = "curve")
    {
        md.InsertCurve(md.Curves().GetSize(), Curve(type, points, points.begin()->x, name));
        return md.Curves()[md.Curves().GetSize() - 1];
    }
    // A 1000 x 1000 pixel plot over [0, 1000]²: a value (x, y) is the pixel (x, 1000 - y).
    void Square(CMDDiagram& d)
    {
        // With 1000 units across 1000 pixels, one pixel is one unit on both axes. The pixel
        // amounts in the tests can therefore be read directly as millimetres or areas.
        d.SetOuterRect({0, 0, 1000, 1000});
        d.FitRange(0, 1000, 0, 1000);
    }
    // Turns a value into the pixel the mouse handlers expect. Pixel y runs downwards, so S(300,
    // 101) is the pixel (300, 899).
    static CPoint2D S(double x, double y) { return {x, 1000 - y}; }
    // Gives the selection flags in list order, so one comparison shows both which curve is
    // selected and that no other is.
    std::vector<std::int32_t> Selected()
    {
        std::vector<std::int32_t> out;
        for (const CMasListItem& c : md.Curves().m_items)
            out.push_back(c.GetProperties().bSelected);
        return out;
    }

    CMassenverteilung md;
};

} // namespace

TEST(MDDiagramTicks, StepIsATenthRoundedUpToTheTable)
{
    // Each row takes a tenth of the width and rounds its mantissa up to the next table value. For
    // 1.2e6 the tenth is 1.2e5, the mantissa 0.12 goes up to 0.2, and the step is 2e5. For 1e6 + 1
    // the mantissa is 0.1000001, which without the tolerance would jump to 0.2 as well.
    struct {
        double width, step;
        const char* why;
    } const cases[] = {
        {1234, 200, "d = 123.4, mantissa 0.1234 rounds up to 0.2"},
        {100, 10, "mantissa exactly 1.0"},
        {1000, 100, "mantissa 1.0 again, a power of ten"},
        {25, 2.5, "mantissa 0.25 in the table"},
        {3, 0.5, "0.3 up to 0.5"},
        {0.07, 0.01, "below 1: 0.007 -> 0.01"},
        {1e6 + 1, 1e5, "a mantissa within 1e-6 of a table value is that value"},
        {1.2e6, 2e5, "one further above rounds up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The tolerance is relative to the step, so steps as far apart as 0.01 and 2e5 are checked
        // equally strictly.
        EXPECT_NEAR(CMDDiagram::TickStep(c.width), c.step, c.step * 1e-12);
    }
}

TEST_F(Diagram, FirstFitWidensTheDataAndIncludesZeroAreaOnce)
{
    {
        CMDDiagram empty(&md);
        EXPECT_EQ(empty.GetRanges().x1, 100.0);
        EXPECT_EQ(empty.GetRanges().y1, 100.0);
    }
    // The hidden curve lies far from all the others, so a fit that counted it would show at once
    // in x0 and y1.
    CMasListItem& hidden = Add(1, {{-500, 9000}, {-400, 9000}});
    // Properties are changed as a whole set: read a copy, alter a field, write it back through
    // SetProperties.
    SMDCurveProps props = hidden.GetProperties();
    props.bVisible = 0;
    hidden.SetProperties(props);
    {
        CMDDiagram onlyHidden(&md);
        EXPECT_EQ(onlyHidden.GetRanges().x0, 0.0) << "hidden curves give no data: the default square";
        EXPECT_EQ(onlyHidden.GetRanges().y1, 100.0);
    }
    Add(1, {{100, 200}, {1000, 500}});
    // The constructor makes the first fit. The visible data runs from 100 to 1000 in x and from
    // 200 to 500 in area, and both upper bounds land 10 above it.
    CMDDiagram d(&md);
    EXPECT_TRUE(md.Curves()[1].HasDerived()) << "the diagram derives every curve";
    EXPECT_DOUBLE_EQ(d.GetRanges().x0, 100.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().x1, 1010.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().y0, 0.0) << "zero area is in the first fit";
    EXPECT_DOUBLE_EQ(d.GetRanges().y1, 510.0);
    // The x range is 910 wide, a tenth is 91, and that rounds up to 100. The y range of 510 gives
    // 51, which also rounds up to 100.
    EXPECT_DOUBLE_EQ(d.GetTickStepX(), 100.0);
    EXPECT_DOUBLE_EQ(d.GetTickStepY(), 100.0);

    // Later fits keep a range above zero; pairs are ordered.
    d.FitRange(800, 200, 450, 300);
    EXPECT_EQ(d.GetRanges().x0, 200.0);
    EXPECT_EQ(d.GetRanges().x1, 800.0);
    EXPECT_EQ(d.GetRanges().y0, 300.0);
    EXPECT_EQ(d.GetRanges().y1, 450.0);
    // The height is 150, so a tenth is 15, and its mantissa 0.15 goes up to 0.2, a step of 20.
    EXPECT_DOUBLE_EQ(d.GetTickStepY(), 20.0);

    // Empty, inverted by zero width and non-finite ranges change nothing.
    const double inf = std::numeric_limits<double>::infinity();
    // In each row one pair is unusable and the other is valid. The valid pair must not be applied
    // alone: the first row would otherwise set y1 to 1, and the second would set x0 to 0.
    const double bad[][4] = {{5, 5, 0, 1}, {0, 1, 7, 7}, {0, inf, 0, 1}, {0, 1, std::nan(""), 1}};
    for (const auto& b : bad) {
        d.FitRange(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(d.GetRanges().x0, 200.0);
        EXPECT_EQ(d.GetRanges().y1, 450.0);
    }

    // A single flat curve is too thin to fit: every bound moves out by 1.
    CMassenverteilung flat;
    flat.InsertCurve(0, Curve(1, {{10, 50}, {20, 50}}, 10));
    CMDDiagram::SRanges b;
    CMDDiagram f(&flat);
    // The bounds are asked for directly, because the ranges of a first fit would also have zero
    // area taken in.
    ASSERT_TRUE(f.GetDataBounds(b));
    EXPECT_EQ(b.x0, 9.0);
    EXPECT_EQ(b.x1, 21.0);
    EXPECT_EQ(b.y0, 49.0);
    EXPECT_EQ(b.y1, 51.0);
}

TEST_F(Diagram, ZoomAboutAPointAndPan)
{
    CMDDiagram d(&md);
    Square(d);
    // Each bound moves towards the zoom point by the given fraction of its distance from it. The
    // distance is 500 on every side, so a factor of 0.02 moves each one by 10.
    d.ZoomAt(S(500, 500), 0.02);
    EXPECT_DOUBLE_EQ(d.GetRanges().x0, 10.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().x1, 990.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().y0, 10.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().y1, 990.0);
    // The transform follows at once: the zoom point stays where it was.
    EXPECT_NEAR(d.ToValues(S(500, 500)).x, 500.0, 1e-9);

    // Out about a corner point: that corner stays.
    Square(d);
    // A negative factor moves the bounds away. The point is the lower left corner, so x0 and y0
    // have distance 0 and stay, while x1 and y1 move out by half of 1000.
    d.ZoomAt(S(0, 0), -0.5);
    EXPECT_DOUBLE_EQ(d.GetRanges().x0, 0.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().x1, 1500.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().y1, 1500.0);

    Square(d);
    // The result tells whether the ranges changed: 0 for a pan by nothing, 1 otherwise.
    EXPECT_EQ(d.Pan(0, 0), 0);
    EXPECT_EQ(d.Pan(100, 50), 1);
    EXPECT_DOUBLE_EQ(d.GetRanges().x0, 100.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().x1, 1100.0);
    EXPECT_DOUBLE_EQ(d.GetRanges().y0, -50.0) << "pixel y runs downwards";
    // The new lower left value must map to the left edge, which shows that the transform was
    // renewed by the pan and not only the ranges.
    EXPECT_DOUBLE_EQ(d.ToScreen({100, -50}).x, 0.0);
}

TEST_F(Diagram, BeforeTheViewSetsARectangleTheTransformStaysFinite)
{
    // SetOuterRect is not called here, so there is no plot size from which to scale pixels to
    // values. An infinity or NaN that got into a range would spoil each later zoom and pan, as
    // they start from the current ranges.
    CMDDiagram d(&md);
    d.ZoomAt({3, 4}, 0.1);
    EXPECT_EQ(d.Pan(5, 5), 1);
    const CMDDiagram::SRanges& r = d.GetRanges();
    for (double v : {r.x0, r.x1, r.y0, r.y1})
        EXPECT_TRUE(std::isfinite(v));
}

// PickCurve takes values, not pixels, so no diagram is needed. A curve is considered if the point
// lies in its box widened by the margins, and then the distance to its segments decides.
TEST_F(Diagram, PickCurveTakesTheNearestWithinItsMargins)
{
    Add(1, {{0, 100}, {1000, 100}}, "low");   // margins 40 in x, 4 in y
    Add(1, {{0, 300}, {1000, 300}}, "high");  // 12 in y
    Add(1, {{500, 0}, {500, 800}}, "upright"); // no x margin: only an exact hit
    // At the point (200, 103) this curve is 1 away and the low one 3, so it would win if
    // visibility were ignored.
    CMasListItem& hidden = Add(1, {{0, 102}, {1000, 102}}, "hidden");
    SMDCurveProps props = hidden.GetProperties();
    props.bVisible = 0;
    hidden.SetProperties(props);
    struct {
        CPoint2D at;
        std::int64_t picked;
        const char* why;
    } const cases[] = {
        {{200, 103}, 0, "within the low curve's margin; the nearer hidden one is skipped"},
        {{200, 105}, -1, "beyond 4 % of the low curve's area, below the high curve's box"},
        {{200, 290}, 1, "the high curve, 10 below"},
        {{500, 400}, 2, "exactly on the upright segment: taken at once"},
        {{500.5, 400}, -1, "beside the upright one (no x margin) and far from the others"},
        {{1030, 300}, -1, "in the high curve's box but beyond its segments' ends"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The result is the index in the list, or -1 for no curve. SelectCurveAt, in contrast,
        // returns an id.
        EXPECT_EQ(md.Curves().PickCurve(c.at), c.picked);
    }
}

TEST_F(Diagram, SelectionChangesOnlyWhenACurveIsHit)
{
    Add(1, {{0, 100}, {1000, 100}});
    Add(1, {{0, 500}, {1000, 500}});
    CMDDiagram d(&md);
    Square(d);
    EXPECT_EQ(d.SelectCurveAt(S(300, 500)), md.Curves()[1].GetId());
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{0, 1}));
    // The upper curve at 500 reaches only 20 beyond itself, 4 % of its area, so a click at 800
    // hits nothing.
    EXPECT_EQ(d.SelectCurveAt(S(300, 800)), -1);
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{0, 1})) << "an empty click keeps the selection";
    // A hit moves the selection: the flag of the second curve is cleared when the first one is
    // set.
    EXPECT_EQ(d.SelectCurveAt(S(300, 101)), md.Curves()[0].GetId());
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{1, 0}));
}

TEST_F(Diagram, DigitizingIgnoresClicksTooCloseOrTooLow)
{
    Add(MDTYPE_TARGET, {{0, 50}, {100, 50}}, "older target");
    Add(1, {{0, 500}, {1000, 500}});
    // The handler writes into this vector by reference, so it is declared before the token and
    // outlives it.
    std::vector<std::vector<std::int32_t>> posted;
    CEventHandlerToken token(CEventManager::AddHandler<CMDCurveChangedEvent>([&](CMDCurveChangedEvent* e) {
        EXPECT_EQ(e->m_nKind, CMDCurveChangedEvent::KIND_ADDED);
        posted.push_back(e->m_curves);
    }));
    CMDDiagram d(&md);
    Square(d);
    EXPECT_EQ(d.OnDigitizeTargetCurve(S(0, 100), MDEVENT_MOVE), 1);
    EXPECT_EQ(d.GetToolCurve(), -1);
    // The first click only remembers its point. The curve comes into being with the second
    // accepted click, since it needs two points.
    EXPECT_EQ(d.OnDigitizeTargetCurve(S(0, 100), MDEVENT_CLICK), 1);
    EXPECT_TRUE(d.IsDigitizeStarted());
    EXPECT_EQ(d.GetToolCurve(), -1) << "started is no curve id";
    EXPECT_EQ(d.GetActiveTool(), MDTOOL_NONE) << "until the next event sets it again";
    // Distances are measured from the last accepted point, and ignored clicks do not move it. (2,
    // 100) is 2 from the start, (10, 200) creates the curve, (11, 300) is 1 further, (20, 9) is
    // too low, and (20, 250) is 10 from the last accepted point. Ignored clicks still count as
    // handled and return 1.
    for (CPoint2D c : {CPoint2D{2, 100}, CPoint2D{10, 200}, CPoint2D{11, 300}, CPoint2D{20, 9}, CPoint2D{20, 250}})
        EXPECT_EQ(d.OnDigitizeTargetCurve(S(c.x, c.y), MDEVENT_CLICK), 1);
    ASSERT_EQ(md.Curves().GetSize(), 3);
    const CMasListItem& t = md.Curves()[2];
    EXPECT_EQ(d.GetToolCurve(), t.GetId());
    EXPECT_EQ(t.GetPoints().Points(), (std::vector<CPoint2D>{{0, 100}, {10, 200}, {20, 250}}))
        << "x = 2 and 11 are less than 3 mm on; area 9 is below 10";
    EXPECT_EQ(t.GetProperties().nType, MDTYPE_TARGET);
    EXPECT_EQ(t.GetProperties().nColor, 0x00C800u);
    EXPECT_EQ(t.GetProperties().strName.ToUtf8(), "Target product");
    EXPECT_EQ(t.GetProperties().dStart, 0.0);
    EXPECT_EQ(t.GetProperties().bShowValues, 1);
    EXPECT_GT(t.GetProperties().nTime, 0);

    // Cancel keeps only the newest target product and tells everyone about all curves.
    const std::int32_t id = t.GetId();
    EXPECT_EQ(d.OnDigitizeTargetCurve(S(0, 0), MDEVENT_CANCEL), 1);
    // The older target at index 0 is gone, so the new one moves from index 2 to 1. The id was
    // saved beforehand because t refers into the list that the cancel shortens.
    ASSERT_EQ(md.Curves().GetSize(), 2);
    EXPECT_EQ(md.Curves()[1].GetId(), id);
    EXPECT_EQ(d.GetActiveTool(), MDTOOL_NONE);
    EXPECT_EQ(d.GetToolCurve(), -1);
    CEventManager::ProcessEvents();
    // The only list received is {-1}, which stands for all curves. The clicks that drew the curve
    // announced nothing under its own id.
    EXPECT_EQ(posted, (std::vector<std::vector<std::int32_t>>{{-1}}));
}

TEST_F(Diagram, DigitizedPointsAreStoredWarmWhileTheDisplayIsCold)
{
    // Pass -1 alone has a factor other than 1, so using any other pass would leave the points
    // unscaled and fail the comparison below.
    md.SetElongation([](int pass) { return pass == -1 ? 2.0 : 1.0; });
    SetMassDistColdDisplay(true);
    CMDDiagram d(&md);
    Square(d);
    d.OnDigitizeTargetCurve(S(100, 100), MDEVENT_CLICK);
    d.OnDigitizeTargetCurve(S(200, 150), MDEVENT_CLICK);
    ASSERT_EQ(md.Curves().GetSize(), 1);
    // Going from cold to warm multiplies x by the factor 2 and the area by its square. The click
    // (100, 100) becomes (200, 400), and (200, 150) becomes (400, 600).
    EXPECT_EQ(md.Curves()[0].GetPoints().Points(), (std::vector<CPoint2D>{{200, 400}, {400, 600}}));
    EXPECT_EQ(md.Curves()[0].GetProperties().dStart, 200.0);
    // Drawing on after the curve was removed starts a new one from the last point.
    md.RemoveCurve(0);
    // The last point is kept by the tool and not read from the curve, so it survives the removal.
    // The new click (300, 150) is stored as (600, 600).
    d.OnDigitizeTargetCurve(S(300, 150), MDEVENT_CLICK);
    ASSERT_EQ(md.Curves().GetSize(), 1);
    EXPECT_EQ(md.Curves()[0].GetPoints().Points(), (std::vector<CPoint2D>{{400, 600}, {600, 600}}));
}

TEST_F(Diagram, PointLabelsAnchorOnTheCurveAndPlaceTheTextAtTheSecondClick)
{
    // The area rises by 0.2 per unit of x from 100, which gives 200 at x = 500. The click at 201
    // is near enough to hit, and the anchor must take 200 from the curve.
    Add(1, {{0, 100}, {1000, 300}});
    CMDDiagram d(&md);
    Square(d);
    EXPECT_EQ(d.OnPointLabelCircle(S(500, 700), MDEVENT_MOVE), 0) << "no click pending";
    EXPECT_EQ(d.OnPointLabelCircle(S(500, 700), MDEVENT_CLICK), 0) << "nothing there";
    EXPECT_EQ(d.GetToolCurve(), -1);
    EXPECT_EQ(d.OnPointLabelCircle(S(500, 201), MDEVENT_CLICK), 1);
    EXPECT_EQ(d.GetToolCurve(), md.Curves()[0].GetId());
    EXPECT_EQ(md.Curves()[0].GetProperties().bSelected, 1);
    EXPECT_DOUBLE_EQ(d.GetAnchor().y, 200.0) << "the curve's own area at the clicked x";
    EXPECT_EQ(d.OnPointLabelCircle(S(600, 600), MDEVENT_MOVE), 1);
    EXPECT_EQ(d.OnPointLabelCircle(S(600, 600), MDEVENT_CLICK), 1);
    ASSERT_EQ(md.Curves()[0].GetMeasureLabels().size(), 1u);
    const SMDMeasureLabel& l = md.Curves()[0].GetMeasureLabels()[0];
    EXPECT_EQ(l.nKind, SMDMeasureLabel::POINT_CIRCLE);
    EXPECT_DOUBLE_EQ(l.p1[0], 500.0);
    EXPECT_DOUBLE_EQ(l.p1[1], 200.0);
    EXPECT_DOUBLE_EQ(l.p2[0], 600.0);
    EXPECT_DOUBLE_EQ(l.p2[1], 600.0);
    // The superscript two takes two bytes in UTF-8, so the eight characters of "200.0 mm" and the
    // sign fill the ten bytes compared.
    EXPECT_EQ(l.strText.ToUtf8().substr(0, 10), "200.0 mm\xC2\xB2");
    EXPECT_EQ(d.GetActiveTool(), MDTOOL_NONE);

    // The first curve removed between the clicks: nothing is added anywhere.
    Add(1, {{0, 400}, {1000, 600}});
    EXPECT_EQ(d.OnPointLabelSquare(S(500, 501), MDEVENT_CLICK), 1);
    EXPECT_EQ(d.GetToolCurve(), md.Curves()[1].GetId());
    md.RemoveCurve(1);
    // The click is handled and ends the operation, hence the 1, although the anchor's curve no
    // longer exists. The label must not go to the curve that remains.
    EXPECT_EQ(d.OnPointLabelSquare(S(600, 600), MDEVENT_CLICK), 1);
    EXPECT_EQ(md.Curves()[0].GetMeasureLabels().size(), 1u);
    EXPECT_EQ(d.GetToolCurve(), -1);
}

TEST_F(Diagram, DistancesRunFromTheFirstCurveToTheSecond)
{
    Add(1, {{0, 100}, {1000, 100}}, "a");
    Add(1, {{0, 300}, {500, 300}, {700, 100}, {1000, 100}}, "b"); // descends from 300 to 100 at 500..700
    Add(1, {{0, 0}, {1000, 400}}, "c");
    CMDDiagram d(&md);
    Square(d);
    // Vertical: on a at x = 200, then anywhere on b; b's area at a's x.
    EXPECT_EQ(d.OnVerticalDistance(S(200, 101), MDEVENT_CLICK), 1);
    // A miss on the second click leaves the first one pending, so the next click can still
    // complete the distance.
    EXPECT_EQ(d.OnVerticalDistance(S(800, 800), MDEVENT_CLICK), 0) << "no second curve there";
    EXPECT_EQ(d.OnVerticalDistance(S(400, 299), MDEVENT_CLICK), 1);
    ASSERT_EQ(md.Curves()[0].GetMeasureLabels().size(), 1u);
    const SMDMeasureLabel& v = md.Curves()[0].GetMeasureLabels()[0];
    EXPECT_EQ(v.nKind, SMDMeasureLabel::DISTANCE_Y);
    // The end point takes its x from the anchor, 200, and not from the click at 400. The area of b
    // there is 300, so the distance from a is 200.
    EXPECT_DOUBLE_EQ(v.p2[0], 200.0);
    EXPECT_DOUBLE_EQ(v.p2[1], 300.0);
    EXPECT_EQ(v.strText.ToUtf8().substr(0, 5), "200.0");

    // Horizontal: from b's point nearest the click to c's point nearest (second click's x,
    // the anchor's area).
    EXPECT_EQ(d.OnHorizontalDistance(S(610, 210), MDEVENT_CLICK), 1);
    EXPECT_EQ(d.GetToolCurve(), md.Curves()[1].GetId());
    EXPECT_DOUBLE_EQ(d.GetAnchor().x, 600.0) << "the foot on b's slope";
    EXPECT_DOUBLE_EQ(d.GetAnchor().y, 200.0);
    EXPECT_EQ(d.OnHorizontalDistance(S(490, 196), MDEVENT_CLICK), 1);
    ASSERT_EQ(md.Curves()[1].GetMeasureLabels().size(), 1u);
    const SMDMeasureLabel& h = md.Curves()[1].GetMeasureLabels()[0];
    EXPECT_EQ(h.nKind, SMDMeasureLabel::DISTANCE_X);
    // The click (490, 196) lies on c, but the anchor's area 200 replaces its y. The foot of (490,
    // 200) on y = 0.4x has x = (490 + 0.4 * 200) / (1 + 0.4²) = 570 / 1.16, about 491.4.
    EXPECT_NEAR(h.p2[0], 570 / 1.16, 1e-9) << "c's point nearest (490, 200)";
    EXPECT_NEAR(h.p2[1], 0.4 * 570 / 1.16, 1e-9);
}

TEST_F(Diagram, ChoosingAnotherToolEndsThePendingOperation)
{
    Add(1, {{0, 100}, {1000, 100}});
    Add(1, {{0, 300}, {1000, 300}});
    CMDDiagram d(&md);
    Square(d);
    EXPECT_EQ(d.OnPointLabelCircle(S(200, 101), MDEVENT_CLICK), 1);
    // A distance's first click, not the second click of a distance from the circle's curve.
    EXPECT_EQ(d.OnVerticalDistance(S(200, 299), MDEVENT_CLICK), 1);
    EXPECT_EQ(d.GetToolCurve(), md.Curves()[1].GetId());
    EXPECT_TRUE(md.Curves()[0].GetMeasureLabels().empty());
    // Digitizing started, then a label tool: the label's first click, no target anchor left.
    d.ResetTool();
    d.OnDigitizeTargetCurve(S(100, 500), MDEVENT_CLICK);
    EXPECT_EQ(d.OnPointLabelSquare(S(300, 101), MDEVENT_CLICK), 1);
    EXPECT_FALSE(d.IsDigitizeStarted());
    // If the point (100, 500) from before the label had survived, this click would complete a
    // curve and the list would hold three.
    EXPECT_EQ(d.OnDigitizeTargetCurve(S(900, 500), MDEVENT_CLICK), 1);
    EXPECT_EQ(md.Curves().GetSize(), 2) << "the digitizing starts over instead of adding a curve";
}
