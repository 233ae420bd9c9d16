// Derived points, volumes, sections, marks and labels of a curve.

#include "MassDistFixtures.h"

#include <cfloat>
#include <cmath>

using namespace mdtest;

namespace {

// A distribution with section positions and one curve at index 0.
struct SOwned {
    CMassenverteilung md;
    // Appends a copy and returns the element inside md, which is the one that sees md's elongation
    // and section positions. The tests use the reference only until the next Add.
    CMasListItem& Add(const CMasListItem& c)
    {
        md.InsertCurve(md.Curves().GetSize(), c);
        return md.Curves()[md.Curves().GetSize() - 1];
    }
};

// The plain integral over [a, b] of the polyline, by many small trapezoids of its own.
double PlainIntegral(const std::vector<CPoint2D>& p, double a, double b)
{
    // Each segment is cut to [a, b] and adds one trapezoid, which is exact for straight lines. For
    // {0, 400}, {100, 400} over [20, 50] that is 30 * 400 = 12000. Bounds of -DBL_MAX and DBL_MAX
    // leave that side uncut.
    double sum = 0.0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        const double x0 = std::max(p[i - 1].x, a);
        const double x1 = std::min(p[i].x, b);
        // Skips segments outside the range and also vertical ones, whose zero width would be a
        // division by zero in y().
        if (x1 <= x0)
            continue;
        const auto y = [&](double x) { return p[i - 1].y + (p[i].y - p[i - 1].y) * (x - p[i - 1].x) / (p[i].x - p[i - 1].x); };
        sum += 0.5 * (x1 - x0) * (y(x0) + y(x1));
    }
    return sum;
}

std::vector<std::string> Texts(const std::vector<CString>& labels)
{
    std::vector<std::string> out;
    for (const CString& s : labels)
        out.push_back(s.ToUtf8());
    return out;
}

} // namespace

TEST_F(MassDist, ColdDisplayDividesLengthsAndAreasByThePassElongation)
{
    SOwned o;
    // The two values tell the passes apart: the type 6 curve must ask for pass 0 and get 1.25.
    o.md.SetElongation([](int pass) { return pass == 0 ? 1.25 : 2.0; });
    CMasListItem& c = o.Add(Curve(6, {{0, 400}, {100, 400}}, 0.0, "pass 1"));
    SetMassDistColdDisplay(true);
    c.UpdateDerived(false);
    // Lengths are divided by the elongation and areas by its square: 100 / 1.25 = 80 and 400 /
    // 1.5625 = 256. The label shows the volume in thousands, 80 * 256 = 20480, as 20.5.
    EXPECT_EQ(c.GetDerivedPoints().Points(), (std::vector<CPoint2D>{{0, 256}, {80, 256}}));
    EXPECT_EQ(c.GetDisplayLabel(), CString("pass 1 (cold): 20.5"));
    SetMassDistColdDisplay(false);
    // Drops what was derived under the cold setting, so that the next update works from the warm
    // one.
    o.md.InvalidateAll();
    c.UpdateDerived(false);
    EXPECT_EQ(c.GetDerivedPoints().Points(), (std::vector<CPoint2D>{{0, 400}, {100, 400}}));
    EXPECT_EQ(c.GetDisplayLabel(), CString("pass 1 (warm): 40.0"));
    // Type 12 (pass 7) is never scaled and has no temperature in its label.
    CMasListItem& seventh = o.Add(Curve(12, {{0, 400}, {100, 400}}, 0.0, "pass 7"));
    SetMassDistColdDisplay(true);
    seventh.UpdateDerived(false);
    // The connected elongation would give 2.0 here, so a scaled curve would end at {50, 100}.
    EXPECT_EQ(seventh.GetDerivedPoints().Points().back(), CPoint2D(100, 400));
    EXPECT_EQ(seventh.FormatLabel(), CString("pass 7"));
}

TEST_F(MassDist, FilterGetsSteepEdgesAndTheVolumeCountsThem)
{
    CMasListItem c = Curve(MDTYPE_USER, {{0, 100}, {50, 100}});
    c.AddFilter(CFilter(2.0, 0.0, 10.0, 20.0));
    c.UpdateDerived(false);
    // The filter doubles the values from 10 to 20. Each jump becomes an edge 0.001 wide just
    // outside that range, which keeps x strictly increasing.
    const std::vector<CPoint2D> expected = {{0, 100}, {9.999, 100}, {10, 200}, {20, 200}, {20.001, 100}, {50, 100}};
    const auto& d = c.GetDerivedPoints().Points();
    ASSERT_EQ(d.size(), expected.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_DOUBLE_EQ(d[i].x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(d[i].y, expected[i].y) << i;
    }
    // 999.9 before, 2000 inside and 2999.9 after the range, plus 0.15 for each of the two edges
    // (0.001 * 150).
    EXPECT_NEAR(c.GetProperties().dVolume, 6000.1, 1e-6);
    EXPECT_EQ(c.GetDisplayLabel(), CString("curve: 6.0"));
}

TEST_F(MassDist, StartShiftFiltersInOrderAndClampAtZero)
{
    CMasListItem c = Curve(MDTYPE_USER, {{10, 100}, {30, 100}}, 0.0);
    c.AddFilter(CFilter(1.0, -150.0));    // below zero everywhere ...
    c.AddFilter(CFilter(1.0, 20.0, 5.0, DBL_MAX)); // ... and lifted again only from 5 on
    c.UpdateDerived(false);
    const auto& d = c.GetDerivedPoints().Points();
    // Shifting by -10 puts the curve on 0 to 20; the second filter adds the points 4.999 and 5.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d.front(), CPoint2D(0, 0));           // shifted to the start position 0
    EXPECT_NEAR(d[1].x, 4.999, 1e-12);
    EXPECT_NEAR(d[1].y, 0.0, 1e-9);                 // -50 clamped
    EXPECT_EQ(d[2].x, 5.0);
    // Also shows that clamping comes after the last filter: clamping after each one would give 0 +
    // 20 = 20 here.
    EXPECT_EQ(d.back().y, 0.0);                     // -30 clamped, never below zero
    // A start within the shift tolerance moves nothing.
    CMasListItem near = Curve(MDTYPE_USER, {{10, 1}, {20, 1}}, 10.0 + 5e-7);
    // The start differs from the first point by 5e-7, so an applied shift would show up in the
    // exact comparison.
    near.UpdateDerived(false);
    EXPECT_EQ(near.GetDerivedPoints().Points().front().x, 10.0);
}

TEST_F(MassDist, HiddenCurvesDeriveOnlyWhenForcedOrWhenFinishedProduct)
{
    // In the last row type 5, the finished product, is derived although hidden and not forced;
    // group labels of other curves are compared with it.
    const struct {
        std::int32_t type;
        int visible;
        bool force;
        bool derived;
    } rows[] = {{1, 1, false, true}, {1, 0, false, false}, {1, 0, true, true}, {5, 0, false, true}};
    for (const auto& row : rows) {
        CMasListItem c = Curve(row.type, {{0, 1}, {1, 1}});
        SMDCurveProps p = c.GetProperties();
        p.bVisible = row.visible;
        c.SetProperties(p);
        c.UpdateDerived(row.force);
        EXPECT_EQ(c.HasDerived(), row.derived) << row.type << row.visible << row.force;
    }
    CMasListItem one = Curve(1, {{0, 1}});
    // A single point spans no length, so even a forced update derives nothing.
    one.UpdateDerived(true);
    EXPECT_FALSE(one.HasDerived());
}

TEST_F(MassDist, OuterSectionsCountEverythingBeforeAndAfter)
{
    SOwned o;
    o.md.SetSectionPositions({0, 100, 200});
    // The start equals the first x, so the curve is not shifted against the section positions.
    CMasListItem& c = o.Add(Curve(MDTYPE_USER, {{-50, 1}, {250, 1}}, -50.0));
    c.UpdateDerived(false);
    // Three positions make two sections. The first takes the 50 before position 0 along with its
    // own 100, the last the 50 after 200. In thousands that is 0.15, printed as 0.1.
    EXPECT_EQ(c.GetSectionVolumes(), (std::vector<double>{150, 150}));
    EXPECT_EQ(c.GetSectionLabels(), (std::vector<CString>{"0.1", "0.1"}));
}

TEST_F(MassDist, SectionVolumesAgreeWithAPlainIntegralPerSection)
{
    SOwned o;
    std::vector<double> pos;
    // A step of 13.7 against points one apart makes most boundaries fall inside a segment, so that
    // the sections have to interpolate there.
    for (int k = 0; k <= 20; ++k)
        pos.push_back(k * 13.7);
    o.md.SetSectionPositions(pos);
    std::vector<CPoint2D> pts;
    for (int i = 0; i < 300; ++i)
        pts.push_back({-20.0 + i, 100.0 + 50.0 * std::sin(i * 0.1)});
    CMasListItem c(nullptr);
    c.PointsForUpdate() = CPoint2DArray(pts);
    SMDCurveProps p = c.GetProperties();
    // Must match the first x; otherwise the curve would be shifted and no longer agree with pts.
    p.dStart = -20.0;
    c.SetProperties(p);
    CMasListItem& owned = o.Add(c);
    owned.UpdateDerived(false);
    const auto& v = owned.GetSectionVolumes();
    ASSERT_EQ(v.size(), 20u);
    double total = 0.0;
    for (std::size_t k = 0; k < v.size(); ++k) {
        // The first and last sections are open to the outside, so the reference integral must be
        // as well.
        const double a = k == 0 ? -DBL_MAX : pos[k];
        const double b = k == 19 ? DBL_MAX : pos[k + 1];
        EXPECT_NEAR(v[k], PlainIntegral(pts, a, b), 1e-9 * owned.GetProperties().dVolume) << k;
        total += v[k];
    }
    // The sum catches gaps and overlaps between neighbouring sections.
    EXPECT_NEAR(total, owned.GetProperties().dVolume, 1e-9 * total);
}

TEST_F(MassDist, SectionPositionsAreShownColdAndFromTheReferenceStart)
{
    SOwned o;
    o.md.SetSectionPositions({0, 150});
    o.Add(Curve(MDTYPE_FINISHED, {{0, 1}, {1, 1}}, 10.0));
    // The stored positions count from the start of the finished product, here 10.
    EXPECT_EQ(o.md.GetSectionPositions(), (std::vector<double>{10, 160}));
    SetMassDistColdDisplay(true);
    EXPECT_EQ(o.md.GetSectionPositions(), (std::vector<double>{10, 160})); // no elongation connected
    o.md.SetElongation([](int) { return 1.5; });
    // Only the distance from the start is divided: 10 + 150 / 1.5 = 110, while the start stays at
    // 10.
    EXPECT_EQ(o.md.GetSectionPositions(), (std::vector<double>{10, 110}));
}

TEST_F(MassDist, MarkOperationsAndTheirResults)
{
    // In the marks 1 starts a group, 2 continues it and 0 is unmarked. The operations are 0
    // unmark, 1 start, 2 continue, 3 remove all and 4 clear from the index on. Continuing looks
    // back from the index over any 2s and succeeds on a 1 or on reaching the start; a 0 stops it
    // and nothing changes.
    const struct {
        std::vector<std::int32_t> marks;
        int index, operation, result;
        std::vector<std::int32_t> after;
        const char* why;
    } rows[] = {
        {{0, 1, 2, 0}, 3, 2, 1, {0, 1, 2, 2}, "the search passes the 2 and meets the 1"},
        {{1, 0, 0, 0}, 2, 2, 0, {1, 0, 0, 0}, "the search meets a 0 first"},
        {{2, 0, 0, 0}, 1, 2, 1, {2, 2, 0, 0}, "a 2 at the start reaches the start"},
        {{0, 0, 0, 0}, 2, 1, 1, {0, 0, 1, 0}, "a group starts"},
        {{0, 1, 0, 0}, 1, 0, 1, {0, 0, 0, 0}, "unmark"},
        {{0, 1, 2, 2}, 2, 4, 1, {0, 1, 0, 0}, "clear from index 2"},
        {{0, 1, 0, 0}, 9, 4, 0, {0, 1, 0, 0}, "clear beyond the end changes nothing"},
        {{0, 1}, 9, 4, 1, {0, 1, 0, 0}, "clear beyond the end after a resize"},
        {{0, 1, 0, 0}, 0, 3, 1, {}, "removing all marks of a group"},
        {{0, 0, 0, 0}, 0, 3, 0, {}, "removing marks none of which were set"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        SOwned o;
        // Marks belong to positions, not sections, so four positions need four marks. The row with
        // two marks is therefore resized first, and that alone makes its result 1.
        o.md.SetSectionPositions({0, 10, 20, 30});
        CMasListItem& c = o.Add(Curve(MDTYPE_USER, {{0, 1}, {30, 1}}));
        c.SetMarks(row.marks, std::count(row.marks.begin(), row.marks.end(), 1) > 0);
        EXPECT_EQ(c.MarkSections(row.index, row.operation), row.result);
        EXPECT_EQ(c.GetMarks(), row.after);
        // The group flag follows the 1s only: {2, 2, 0, 0} has marks but no group.
        EXPECT_EQ(c.GetProperties().nGroup, std::count(row.after.begin(), row.after.end(), 1) > 0 ? 1 : 0);
    }
}

TEST_F(MassDist, GroupsAreComparedWithTheFinishedProduct)
{
    // A mark at position i stands for the section that ends there, i - 1, and a mark at position 0
    // also stands for section 0. So {0, 1, 2, 0} covers sections 0 and 1, while {1, 2, 0, 0}
    // covers section 0 alone.
    const struct {
        std::vector<std::int32_t> marks;
        std::vector<std::string> labels;
        const char* why;
    } rows[] = {
        {{0, 1, 2, 0}, {"0.2 <> 50.0 %", "0.2 <> 50.0 %", "0.1"}, "one group of the sections 0 and 1"},
        {{0, 0, 1, 0}, {"0.1", "0.1 <> 50.0 %", "0.1"}, "a group of one section"},
        {{1, 0, 0, 0}, {"0.1 <> 50.0 %", "0.1", "0.1"}, "a mark at the first position starts at section 0"},
        {{1, 2, 0, 0}, {"0.1 <> 50.0 %", "0.1", "0.1"}, "and covers what follows it"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        SOwned o;
        o.md.SetSectionPositions({0, 100, 200, 300});
        // Half the height of the other curve. A group of two sections holds 200 against 100 in the
        // finished product, hence 0.2 and 50.0 %, and every section of the group shows that same
        // label.
        o.Add(Curve(MDTYPE_FINISHED, {{0, 0.5}, {300, 0.5}}, 0.0, "FP"));
        CMasListItem& c = o.Add(Curve(MDTYPE_USER, {{0, 1}, {300, 1}}, 0.0));
        c.SetMarks(row.marks, 1);
        c.UpdateDerived(false);
        EXPECT_EQ(Texts(c.GetSectionLabels()), row.labels);
    }
    SOwned empty;
    empty.md.SetSectionPositions({0, 100, 200});
    empty.Add(Curve(MDTYPE_FINISHED, {{0, 0}, {200, 0}}, 0.0, "FP"));
    CMasListItem& zero = empty.Add(Curve(MDTYPE_USER, {{0, 0}, {200, 0}}));
    zero.SetMarks({0, 1, 0}, 1);
    zero.UpdateDerived(false);
    // With no volume there is nothing to form a percentage from, so the group shows "--"; the
    // section outside it still prints its plain 0.0.
    EXPECT_EQ(Texts(zero.GetSectionLabels()), (std::vector<std::string>{"--", "0.0"}));
}

TEST_F(MassDist, UpdateSectionFlagsResizesAndClearsOwnedCurves)
{
    SOwned o;
    o.md.SetSectionPositions({0, 10, 20});
    CMasListItem& c = o.Add(Curve(MDTYPE_USER, {{0, 1}, {20, 1}}));
    c.SetMarks({0, 1, 2}, 1);
    c.UpdateDerived(false);
    EXPECT_FALSE(o.md.UpdateSectionFlags(3)); // same size, nothing cleared
    EXPECT_TRUE(c.HasDerived());
    o.md.SetSectionPositions({0, 10, 20, 30});
    // Growing keeps the existing marks, adds a 0 for the new position and drops the derived data.
    EXPECT_TRUE(o.md.UpdateSectionFlags(4));
    EXPECT_EQ(c.GetMarks(), (std::vector<std::int32_t>{0, 1, 2, 0}));
    EXPECT_FALSE(c.HasDerived());
    // A count of 1 clears the marks and the group flag, but the mark list keeps its four entries.
    EXPECT_TRUE(o.md.UpdateSectionFlags(1));
    EXPECT_EQ(c.GetMarks(), (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(c.GetProperties().nGroup, 0);
}

TEST_F(MassDist, MeasureLabelTexts)
{
    // Kinds 1 and 2 take the area from p1's y and add a size: for 314.16 the diameter of the equal
    // circle, 20.0. Kinds 3 and 4 print the difference of the two points in x or y, and kind 7
    // falls back to a zero text. The literals are split before the digits because a hex escape
    // would otherwise swallow them.
    const struct {
        std::int32_t kind;
        double p1x, p1y, p2x, p2y;
        const char* text;
    } rows[] = {
        {1, 0, 314.16, 0, 0, "314.2 mm\xC2\xB2; \xE2\x8C\x80" "20.0"},
        {2, 0, 100, 0, 0, "100.0 mm\xC2\xB2; \xE2\xA7\x84" "10.1"},
        {3, 10, 0, 10.5, 0, "0.50 mm"},
        {4, 0, 500, 0, 3000, "2500 mm\xC2\xB2"},
        {7, 0, 5, 0, 0, "0.00 mm\xC2\xB2"},
    };
    for (const auto& row : rows) {
        SMDMeasureLabel l;
        // A new label reads "void" until FormatText replaces it.
        EXPECT_EQ(l.strText, CString("void"));
        l.nKind = row.kind;
        l.p1[0] = row.p1x;
        l.p1[1] = row.p1y;
        l.p2[0] = row.p2x;
        l.p2[1] = row.p2y;
        l.FormatText();
        EXPECT_EQ(l.strText.ToUtf8(), row.text) << row.kind;
    }
}

TEST_F(MassDist, MeasureLabelsAreStoredInTheCurvesOwnFrame)
{
    CMasListItem c = Curve(MDTYPE_USER, {{40, 1}, {60, 1}}, 100.0);
    SMDMeasureLabel l;
    l.p1[0] = 110;
    l.p2[0] = 130;
    c.AddMeasureLabel(l);
    ASSERT_EQ(c.GetMeasureLabels().size(), 1u);
    // The curve's first point 40 is displayed at its start 100, so 60 is taken off: 110 becomes 50
    // and 130 becomes 70.
    EXPECT_EQ(c.GetMeasureLabels()[0].p1[0], 50.0);
    EXPECT_EQ(c.GetMeasureLabels()[0].p2[0], 70.0);
}

TEST_F(MassDist, MeasureLabelLayoutFromPointsAndTextSize)
{
    SMDMeasureLabel point;
    // The 50 wide text of 10 characters gives c = 50 / 10. The leader bends c before the label
    // point, the box is the text width plus c, 100 to 155, and reaches H / 2 = 6 above and below y
    // = 50.
    const auto a = point.Layout({0, 0}, {100, 50}, 50.0, 13.0, 10); // c = 5, H = 12
    EXPECT_EQ(a.leader, (std::vector<CPoint2D>{{0, 0}, {95, 50}, {100, 50}}));
    EXPECT_EQ(a.box[0], 100.0);
    EXPECT_EQ(a.box[2], 155.0);
    EXPECT_EQ(a.box[1], 44.0);
    EXPECT_EQ(a.box[3], 56.0);
    ASSERT_EQ(a.markers.size(), 1u);
    EXPECT_EQ(a.markers[0].size(), 8u);
    // With the label point to the left everything is mirrored: the bend is at -100 + 5 and the box
    // ends at -100 instead of starting there.
    const auto left = point.Layout({0, 0}, {-100, 50}, 50.0, 13.0, 10);
    EXPECT_EQ(left.leader[1], CPoint2D(-95, 50));
    EXPECT_EQ(left.box[2], -100.0);
    SMDMeasureLabel dx;
    dx.nKind = SMDMeasureLabel::DISTANCE_X;
    const auto d = dx.Layout({0, 100}, {200, 100}, 50.0, 12.0, 10);
    // The tick starts midway between the points and is 4 long. The box begins where it ends, at
    // 96, and is centred on it: 55 wide, so from 100 - 27.5.
    EXPECT_EQ(d.tick, (std::vector<CPoint2D>{{100, 100}, {100, 96}}));
    EXPECT_EQ(d.box[3], 96.0);
    EXPECT_EQ(d.box[0], 100.0 - 27.5);
    ASSERT_EQ(d.markers.size(), 2u);
    EXPECT_GT(d.markers[0][2].x, 0.0); // far apart: the arrows lie between the points
    // Three characters are 15 wide, so a distance of 10 leaves no room for arrows between the
    // points.
    const auto close = dx.Layout({0, 100}, {10, 100}, 50.0, 12.0, 10);
    EXPECT_LT(close.markers[0][2].x, 0.0); // closer than three characters: outside them
}
