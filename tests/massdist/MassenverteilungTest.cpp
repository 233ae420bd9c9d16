/*
 * Checks how a distribution keeps its list of curves and how a curve's points, properties and
 * derived points depend on each other. The tests build curves by hand, insert them and read the
 * list back, often as names in order. Derived points act as a cache: UpdateDerived fills it, and
 * changing the properties or the points empties it. Superimpose works from the displayed curve and
 * gathers the maximum of several curves in one envelope. The tests use the MassDist fixture,
 * because the display mode, profiles, palette and event queue are shared by the process and must
 * be reset around each one.
 */
#include "MassDistFixtures.h"

#include "massdist/MassDisException.h"
#include "massdist/MassDistEvents.h"

#include <cmath>
#include <limits>
#include <set>

using namespace mdtest;

namespace {

// Reduces the list to its names, so that one comparison shows order, additions and removals
// together.
std::vector<CString> Names(const CMassenverteilung& md)
{
    std::vector<CString> names;
    for (const CMasListItem& c : md.Curves().m_items)
        names.push_back(c.GetProperties().strName);
    return names;
}

// The curves get identical points, so only their names and ids tell them apart.
void Fill(CMassenverteilung& md, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        md.InsertCurve(md.Curves().GetSize(), Curve(MDTYPE_USER, {{0, 1}, {10, 1}}, 0.0, n));
}

} // namespace

TEST_F(MassDist, MovedIntoItsLayerTheExceptionAndEventsKeepTheirContract)
{
    const CMassDisException e("", 0);
    EXPECT_STREQ(e.File(), "Massenverteilung");
    EXPECT_STREQ(e.what(), "The mass distribution could not be computed.");
    // Throwing by value may copy an exception, so the kind has to survive a copy.
    const CMassDisException copy(e);
    EXPECT_EQ(copy.Kind(), 0);
    EXPECT_STREQ(RUNTIME_CLASS(CMDCurveChangedEvent)->m_lpszClassName, "CMDCurveChangedEvent");
    EXPECT_EQ(RUNTIME_CLASS(CMDSettingsChangedEvent)->m_pBaseClass, RUNTIME_CLASS(CCADEvent));
    EXPECT_EQ(CMDCurveChangedEvent::KIND_NAME, 4);
}

TEST_F(MassDist, IdsComeFromOneCounterCopiesKeepThemAssignmentKeepsTheOwner)
{
    CMassenverteilung md;
    CMasListItem a(&md);
    CMasListItem b(nullptr);
    EXPECT_NE(a.GetId(), b.GetId());
    EXPECT_GT(a.GetId(), 0);
    const CMasListItem copy(a);
    EXPECT_EQ(copy.GetId(), a.GetId());
    EXPECT_EQ(copy.GetOwner(), &md);
    // Assignment takes over the contents and the id but not the owner. The owner tells which
    // distribution an item belongs to, and assigning to an item does not move it to another one.
    b = a;
    EXPECT_EQ(b.GetId(), a.GetId());
    EXPECT_EQ(b.GetOwner(), nullptr);
    EXPECT_EQ(a.GetProperties().strName, CString("Unnamed curve"));
    EXPECT_EQ(a.GetDisplayLabel(), CString("Unnamed curve"));
    EXPECT_GT(a.GetProperties().nTime, 1600000000); // the clock's time of construction
}

TEST_F(MassDist, InsertRemoveAndFind)
{
    CMassenverteilung md;
    Fill(md, {"a", "c"});
    const CMasListItem b = Curve(MDTYPE_USER, {}, 0.0, "b");
    // The list stores a copy with the same id and makes itself the owner. The local b remains a
    // separate item outside the list.
    md.InsertCurve(1, b);
    EXPECT_EQ(Names(md), (std::vector<CString>{"a", "b", "c"}));
    EXPECT_EQ(md.Curves()[1].GetId(), b.GetId());
    EXPECT_EQ(md.Curves()[1].GetOwner(), &md);
    EXPECT_EQ(md.Curves().FindById(b.GetId()), &md.Curves()[1]);
    // With false the number is an index, and with true or no second argument it is an id. An
    // unknown number of either sort gives null.
    EXPECT_EQ(md.Curves().FindById(2, false), &md.Curves()[2]);
    EXPECT_EQ(md.Curves().FindById(3, false), nullptr);
    EXPECT_EQ(md.Curves().FindById(-5, true), nullptr);
    EXPECT_EQ(md.Curves().IndexOf(&md.Curves()[2]), 2);
    // IndexOf goes by the item's address. The local b has the same id as the curve at index 1 and
    // is still not found.
    EXPECT_EQ(md.Curves().IndexOf(&b), -1);
    EXPECT_EQ(md.Curves().FirstSelected(), -1);
    SMDCurveProps p = md.Curves()[2].GetProperties();
    p.bSelected = 1;
    md.Curves()[2].SetProperties(p);
    EXPECT_EQ(md.Curves().FirstSelected(), 2);
    md.RemoveCurve(0);
    EXPECT_EQ(Names(md), (std::vector<CString>{"b", "c"}));
    // Two curves are left, so 0 and 1 can be removed. Inserting also accepts 2, the place behind
    // the last, and 3 is the first index refused.
    EXPECT_THROW(md.RemoveCurve(2), std::out_of_range);
    EXPECT_THROW(md.InsertCurve(3, b), std::out_of_range);
}

TEST_F(MassDist, MoveCurveClampsItsTarget)
{
    const struct {
        std::int64_t index, delta;
        std::vector<CString> expected;
        const char* why;
    } rows[] = {
        {0, -1, {"a", "b", "c"}, "the first curve up stays"},
        {2, 1, {"a", "b", "c"}, "the last curve down stays"},
        {0, 1, {"b", "a", "c"}, "down by one"},
        {2, -1, {"a", "c", "b"}, "up by one"},
        {0, 100, {"b", "c", "a"}, "a large delta puts it at the end"},
        {2, -100, {"c", "a", "b"}, "and at the start"},
    };
    for (const auto& row : rows) {
        // The target is index plus delta, limited to 0..2. From 0 with delta 100 it is 2, and the
        // curves passed over close up by one place.
        SCOPED_TRACE(row.why);
        CMassenverteilung md;
        Fill(md, {"a", "b", "c"});
        // The id is noted before the move and must be found after it, since a moved curve is not a
        // new one.
        const std::int32_t id = md.Curves()[row.index].GetId();
        md.MoveCurve(row.index, row.delta);
        EXPECT_EQ(Names(md), row.expected);
        EXPECT_NE(md.Curves().FindById(id), nullptr);
    }
}

TEST_F(MassDist, DuplicateGivesABlackTypeZeroCopyWithANewId)
{
    CMassenverteilung md;
    CMasListItem fp = Curve(MDTYPE_FINISHED, {{0, 5}, {10, 5}}, 0.0, "FP");
    fp.AddFilter(CFilter(2.0, 1.0));
    SMDCurveProps p = fp.GetProperties();
    // The colour differs from black, so the check on the copy shows that it was reset and not
    // carried over.
    p.nColor = 0xFF0000;
    fp.SetProperties(p);
    md.InsertCurve(0, fp);
    EXPECT_EQ(md.DuplicateCurve(0), 1);
    const CMasListItem& copy = md.Curves()[1];
    EXPECT_EQ(copy.GetProperties().strName, CString("Copy_of_FP"));
    EXPECT_EQ(copy.GetProperties().nType, MDTYPE_COPY);
    EXPECT_EQ(copy.GetProperties().nColor, 0u);
    EXPECT_NE(copy.GetId(), md.Curves()[0].GetId());
    EXPECT_EQ(copy.GetPoints().Points(), md.Curves()[0].GetPoints().Points());
    EXPECT_EQ(copy.GetFilters().m_filters, md.Curves()[0].GetFilters().m_filters);
}

TEST_F(MassDist, RemoveProductCurvesTwiceLeavesNoProductCurve)
{
    CMassenverteilung md;
    Fill(md, {"a"});
    md.InsertCurve(1, Curve(MDTYPE_FINISHED, {{0, 1}, {5, 1}}, 7.0, "FP"));
    // The finished product is behind "a" and has a start of 7, so both its new place at the front
    // and its unchanged start can be seen.
    md.RemoveProductCurves();
    ASSERT_EQ(md.Curves().GetSize(), 2);
    const SMDCurveProps& old = md.Curves()[0].GetProperties();
    EXPECT_EQ(old.nType, MDTYPE_OLD_FINISHED);
    EXPECT_EQ(old.strName, CString("Old:FP"));
    EXPECT_EQ(old.nColor, 0x8C8C50u);
    EXPECT_EQ(old.bShowValues, 0);
    EXPECT_EQ(old.dStart, 7.0);
    // The first call only turned the finished product into the old one. The second removes that
    // old one and finds no finished product to put in its place.
    md.RemoveProductCurves();
    EXPECT_EQ(Names(md), (std::vector<CString>{"a"}));
}

TEST_F(MassDist, ReferenceStartFromTheFinishedProductElseTheTarget)
{
    CMassenverteilung md;
    EXPECT_EQ(md.GetReferenceStart(), 0.0);
    md.InsertCurve(0, Curve(MDTYPE_TARGET, {}, 0.0));
    EXPECT_EQ(md.GetReferenceStart(), 0.0);
    // For the target the start is the x of its first point, 12, and not the start property, which
    // is 0 here. Without points the result stays 0.
    md.Curves()[0].PointsForUpdate() = Points({{12, 1}, {20, 1}});
    EXPECT_EQ(md.GetReferenceStart(), 12.0);
    // The finished product wins although the target comes first in the list. Its start property 33
    // counts, not the x of its point, which is 0.
    md.InsertCurve(1, Curve(MDTYPE_FINISHED, {{0, 1}}, 33.0));
    EXPECT_EQ(md.GetReferenceStart(), 33.0);
}

TEST_F(MassDist, ElongationThatCannotBeAFactorCountsAsOne)
{
    CMassenverteilung md;
    EXPECT_EQ(md.GetElongation(0), 1.0);
    // None of these can scale a length: zero would collapse a curve, a negative factor would
    // reverse it, and NaN or infinity would spread through its points.
    const double values[] = {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (double v : values) {
        md.SetElongation([v](int) { return v; });
        EXPECT_EQ(md.GetElongation(0), 1.0) << v;
    }
    // The two factors differ, which shows that the pass number is handed through to the function.
    md.SetElongation([](int pass) { return pass == -1 ? 1.5 : 1.25; });
    EXPECT_EQ(md.GetElongation(-1), 1.5);
    EXPECT_EQ(md.GetElongation(3), 1.25);
}

TEST_F(MassDist, SetPropertiesReportsUnchangedAsOneAndDropsTheCacheOnChange)
{
    CMassenverteilung md;
    md.InsertCurve(0, Curve(MDTYPE_USER, {{0, 1}, {10, 1}}));
    CMasListItem& c = md.Curves()[0];
    c.UpdateDerived(false);
    ASSERT_TRUE(c.HasDerived());
    SMDCurveProps p = c.GetProperties();
    // Writing back equal properties must keep the derived points, or each such call would cost a
    // new computation.
    EXPECT_EQ(c.SetProperties(p), 1);
    EXPECT_TRUE(c.HasDerived());
    p.dShift = 2.0; // the last of the 11 fields counts too
    EXPECT_EQ(c.SetProperties(p), 0);
    EXPECT_FALSE(c.HasDerived());
    // The cache is filled again so that the next check sees the effect of editing the points, not
    // that of the property change above.
    c.UpdateDerived(false);
    {
        // The proxy lives only in this block. The check comes after the brace, when the proxy has
        // ended and the edit is complete.
        CUpdateProxy points = c.GetPointsUpdate();
        points->Points().push_back({20, 1});
    }
    EXPECT_FALSE(c.HasDerived());
}

TEST_F(MassDist, MirrorReversesPositionsAndOrder)
{
    CMasListItem c = Curve(MDTYPE_USER, {{0, 10}, {100, 20}});
    c.Mirror();
    // Each x becomes first + last - x, which gives (100, 10) and (0, 20). The order is then
    // reversed so that x still ascends.
    EXPECT_EQ(c.GetPoints().Points(), (std::vector<CPoint2D>{{0, 20}, {100, 10}}));
    CMasListItem one = Curve(MDTYPE_USER, {{5, 1}});
    one.Mirror();
    EXPECT_EQ(one.GetPoints().Points(), (std::vector<CPoint2D>{{5, 1}}));
}

TEST_F(MassDist, InvalidateAllDropsOnlyTheColdWarmCurves)
{
    CMassenverteilung md;
    const std::int32_t types[] = {1, 2, 4, 5, 6, 11, 12, 13, 14};
    for (std::int32_t t : types)
        md.InsertCurve(md.Curves().GetSize(), Curve(t, {{0, 1}, {1, 1}}));
    // Every curve is derived first, so any cache found empty below was emptied by InvalidateAll.
    for (CMasListItem& c : md.Curves().m_items)
        c.UpdateDerived(true);
    md.InvalidateAll();
    for (const CMasListItem& c : md.Curves().m_items) {
        const std::int32_t t = c.GetProperties().nType;
        EXPECT_EQ(c.HasDerived(), !IsColdWarmType(t)) << t;
    }
}

TEST_F(MassDist, SuperimposeCreatesOneEnvelopeAndMergesFurtherCurves)
{
    CMassenverteilung md;
    md.InsertCurve(0, Curve(MDTYPE_USER, {{0, 10}, {10, 10}}, 5.0, "a"));
    md.InsertCurve(1, Curve(MDTYPE_USER, {{0, 20}, {10, 0}}, 0.0, "b"));
    EXPECT_EQ(md.Superimpose(-1), -1);
    // The first call appends the envelope at index 2 with the displayed points of a, whose start 5
    // shifts 0..10 to 5..15. Later calls merge into it and return the same index, and
    // superimposing the envelope on itself adds nothing.
    const std::int64_t env = md.Superimpose(0);
    ASSERT_EQ(env, 2);
    const CMasListItem& e = md.Curves()[2];
    EXPECT_EQ(e.GetProperties().nType, MDTYPE_ENVELOPE);
    EXPECT_EQ(e.GetProperties().strName, CString("Superimpose"));
    EXPECT_EQ(e.GetProperties().dStart, 5.0);
    EXPECT_EQ(e.GetPoints().Points(), (std::vector<CPoint2D>{{5, 10}, {15, 10}}));
    EXPECT_EQ(md.Superimpose(1), 2);
    EXPECT_EQ(md.Superimpose(2), 2);
    EXPECT_EQ(md.Curves().GetSize(), 3);
    // b falls from 20 to 0 over 0..10 and crosses a's 10 at 5, where a begins: the step up
    // at the start of the overlap is b's own value, so b is followed to 5 and a from there.
    EXPECT_EQ(md.Curves()[2].GetPoints().Points(),
              (std::vector<CPoint2D>{{0, 20}, {5, 10}, {10, 10}, {15, 10}}));
    // The envelope now begins with b, so its start moves from 5 to 0.
    EXPECT_EQ(md.Curves()[2].GetProperties().dStart, 0.0);
}

TEST_F(MassDist, EnvelopeTakesCrossingsAndAVerticalStepWhereTheOverlapBegins)
{
    CMasListItem e = Curve(MDTYPE_ENVELOPE, {{0, 0}, {10, 10}});
    CMasListItem c = Curve(MDTYPE_USER, {{0, 10}, {10, 0}, {20, 0}});
    // The curves cross at (5, 5), which becomes a point of its own. At x = 10 the envelope so far
    // ends at 10 while c is at 0, so two points with the same x form the step down.
    CMasListItem::MergeEnvelope(e, c);
    EXPECT_EQ(e.GetPoints().Points(), (std::vector<CPoint2D>{{0, 10}, {5, 5}, {10, 10}, {10, 0}, {20, 0}}));
    CMasListItem e2 = Curve(MDTYPE_ENVELOPE, {{0, 1}, {10, 1}});
    CMasListItem later = Curve(MDTYPE_USER, {{5, 4}, {20, 4}}, 5.0);
    CMasListItem::MergeEnvelope(e2, later);
    // The later curve begins at x = 5 with 4 above 1, which gives the step (5, 1), (5, 4). The
    // point (10, 4) stays where the earlier curve ends, although it lies on a straight line.
    EXPECT_EQ(e2.GetPoints().Points(), (std::vector<CPoint2D>{{0, 1}, {5, 1}, {5, 4}, {10, 4}, {20, 4}}));
}

TEST_F(MassDist, SuperimposingACurveWithoutDerivedPointsChangesNothing)
{
    CMassenverteilung md;
    // One point spans no length, so there is nothing to derive from this curve. The hidden one
    // fails for its visibility, although it has two points.
    md.InsertCurve(0, Curve(MDTYPE_USER, {{0, 1}}, 0.0, "one point"));
    CMasListItem hidden = Curve(MDTYPE_USER, {{0, 1}, {5, 1}}, 0.0, "hidden");
    SMDCurveProps p = hidden.GetProperties();
    p.bVisible = 0;
    hidden.SetProperties(p);
    md.InsertCurve(1, hidden);
    EXPECT_EQ(md.Superimpose(0), -1);
    EXPECT_EQ(md.Superimpose(1), -1);
    EXPECT_EQ(md.Curves().GetSize(), 2);
    md.InsertCurve(2, Curve(MDTYPE_USER, {{0, 1}, {5, 1}}));
    ASSERT_EQ(md.Superimpose(2), 3);
    // This is a copy of the points, not a reference, so it can be compared after the refused call.
    // The case matters because an envelope now exists that could be altered.
    const auto before = md.Curves()[3].GetPoints().Points();
    EXPECT_EQ(md.Superimpose(1), -1);
    EXPECT_EQ(md.Curves()[3].GetPoints().Points(), before);
}
