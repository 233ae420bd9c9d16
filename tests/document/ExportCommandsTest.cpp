// The project's exports: what each profile puts into the 3D export and where (boxes against
// the plain geometry transformed by hand), the files of the per-pass and drawing exports, the
// plan commands' questions, the visibility switch and the document's message reports.

#include "DocFixtures.h"

#include "../rolling/PlanFixtures.h"
#include "../drawing/SheetFixtures.h"
#include "document/ExportCommands.h"
#include "rolling/ProductColours.h"
#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "geometry/curves/Cseg.h"
#include "massdist/Massenverteilung.h"
#include "foundation/StringHelpers.h"
#include "foundation/settings/CadExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/BezSurf.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"
#include "rolling/Querschnitt.h"
#include "testsupport/geometry/FlatPatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace doctest;

namespace {

// Points of transformed surfaces: their coordinates are some hundred millimetres.
constexpr double kPointTol = 1e-7;

// A shell that answers the export dialog and the OK/Cancel question as told.
struct CExportShell : CFakeShell {
    // The defaults answer as if the user had chosen a file of type 5: code 0 accepts it,
    // CADMSG_ABORTED stands for Cancel.
    CString exportPath;
    std::int32_t exportType = 5;
    std::int32_t exportCode = 0;
    std::vector<std::uint32_t> exportTitles;
    bool answerOk = false;
    std::vector<std::string> questions;

    // Path and type are handed out whatever the code is, so a command that ignored a cancel would
    // write a file the test can find.
    std::int32_t ExportFileDialog(std::uint32_t titleId, const CString&, SImportFileChoice& out) override
    {
        exportTitles.push_back(titleId);
        out.path = exportPath;
        out.type = exportType;
        return exportCode;
    }
    // Cancel is the answer until a test sets `answerOk`; the question is recorded either way.
    bool AskOkCancel(const CString& text) override
    {
        questions.push_back(text.ToUtf8());
        return answerOk;
    }
};

// Does what SShellScope does, but with the shell that answers export dialogs and questions; the
// document module's pointer is cleared before the shell goes.
struct SExportShellScope {
    CExportShell shell;
    SExportShellScope() { SetDocumentShell(&shell); }
    ~SExportShellScope() { SetDocumentShell(nullptr); }
};

// Three passes of three round positions, sharp segment corners (quick to build), a stock
// with thermal expansion and shrinkage that differ, segment widths 10 .. 50.
std::unique_ptr<CKaliberplan> ThreePassPlan(int passes = 3)
{
    std::unique_ptr<CKaliberplan> plan = plantest::BuildPlan(passes, plantest::ThreeRounds());
    plan->SetPassCount(passes);
    STDData d = plan->GetRollDimensions()->GetData();
    // Widths 10, 20, 30, 40, 50: all different, so a displacement worked out from the wrong
    // segment shows in the numbers.
    for (int j = 0; j < ROLL_SEGMENT_COUNT; ++j) {
        d.front_corner_radius[j] = 0.0;
        d.segment_width[j] = 10.0 * (j + 1);
    }
    plan->GetRollDimensions()->SetDataDirect(d);
    SRMData s = plan->GetStock()->GetData();
    // Expansion and shrinkage differ so that a cold factor that mixed them up would give another
    // box.
    s.thermal_expansion = 0.02;
    s.thermal_shrinkage = 0.012;
    plan->GetStock()->SetDataDirect(s);
    return plan;
}

// The one colour of every leaf below g; 0 when the leaves differ or there is none.
std::uint32_t LeafColour(const CGeo& g)
{
    // Groups are walked recursively and only leaves are counted, since a group's own colour says
    // nothing about its surfaces. A group without leaves gives 0, which matches neither colour the
    // tests count.
    std::vector<std::uint32_t> colours;
    const std::function<void(const CGeo&)> visit = [&](const CGeo& x) {
        if (const auto* group = dynamic_cast<const CGroupArray*>(&x))
            group->ForEachMember(visit);
        else
            colours.push_back(x.GetColor());
    };
    visit(g);
    if (colours.empty() || std::any_of(colours.begin(), colours.end(), [&](auto c) { return c != colours[0]; }))
        return 0;
    return colours[0];
}

SBox3D BoxOf(const CGeo& g)
{
    return g.GetBoundingBox();
}

void ExpectBox(const SBox3D& actual, const SBox3D& expected, const char* what)
{
    SCOPED_TRACE(what);
    // The tolerance grows with the size of the box: maxima of 300, 100 and 50 give 1e-7 * 451,
    // about 4.5e-5.
    const double tol = 1e-7 * (1.0 + std::abs(expected.xmax) + std::abs(expected.ymax) + std::abs(expected.zmax));
    EXPECT_NEAR(actual.xmin, expected.xmin, tol);
    EXPECT_NEAR(actual.xmax, expected.xmax, tol);
    EXPECT_NEAR(actual.ymin, expected.ymin, tol);
    EXPECT_NEAR(actual.ymax, expected.ymax, tol);
    EXPECT_NEAR(actual.zmin, expected.zmin, tol);
    EXPECT_NEAR(actual.zmax, expected.zmax, tol);
}

SBox3D Scaled(const SBox3D& b, double f)
{
    // Valid for a positive factor only; a negative one would swap each minimum with its maximum.
    return {b.xmin * f, b.xmax * f, b.ymin * f, b.ymax * f, b.zmin * f, b.zmax * f};
}

SBox3D Shifted(const SBox3D& b, double x, double y, double z)
{
    return {b.xmin + x, b.xmax + x, b.ymin + y, b.ymax + y, b.zmin + z, b.zmax + z};
}

// Mirrored at the plane y = c.
SBox3D MirroredY(const SBox3D& b, double c)
{
    // y goes to 2c - y, which swaps the two ends: 10 to 30 mirrored at c = 50 becomes 70 to 90.
    return {b.xmin, b.xmax, 2 * c - b.ymax, 2 * c - b.ymin, b.zmin, b.zmax};
}

// Turned by +90 degrees about x: (x, y, z) to (x, -z, y).
SBox3D TurnedAboutX(const SBox3D& b)
{
    // The new y is -z, so its ends swap as well: z from 2 to 5 becomes y from -5 to -2, while the
    // old y range becomes z unchanged.
    return {b.xmin, b.xmax, -b.zmax, -b.zmin, b.ymin, b.ymax};
}

// `elements` picks what is exported: 1 the tool segments, 2 and 3 the products cold and warm, 4
// the placed products with the segments, 5 and 6 the finished product cold and warm. `symmetry` is
// a set of quarter bits: 12 is side A, 3 side B, 15 all four. Other settings keep their defaults.
S3DExportSettingsTolmir Profile(std::int64_t elements, std::int32_t symmetry = 15)
{
    S3DExportSettingsTolmir s;
    s.elements = elements;
    s.symmetry = symmetry;
    return s;
}

// All tests of the suite share one plan, so a test that changes it has to put the old values back
// before it ends.
struct ExportGeometry : ::testing::Test {
    // Built for each run of the suite (a repeated run builds it again).
    static std::unique_ptr<CKaliberplan>& Plan()
    {
        static std::unique_ptr<CKaliberplan> plan;
        return plan;
    }
    static void SetUpTestSuite() { Plan() = ThreePassPlan(); }
    static void TearDownTestSuite() { Plan().reset(); }
    // Bound anew for each test. SetUpTestSuite runs before the first fixture object is made, so
    // the pointer is set by then.
    CKaliberplan& plan = *Plan();

    // Pass -1 exports all passes together, each moved to its displacement; another number exports
    // that pass alone, without the displacement.
    std::unique_ptr<CGroupArray> Build(const S3DExportSettingsTolmir& s, int pass)
    {
        return BuildExportGeometry(plan, s, pass);
    }
    // The box of the one member of the pass's export.
    SBox3D OneBox(const S3DExportSettingsTolmir& s, int pass)
    {
        // The size check doesn't stop the test, so an empty export returns an empty box instead of
        // asking for a member that isn't there.
        const auto g = Build(s, pass);
        EXPECT_EQ(g->GetSize(), 1);
        return g->GetSize() >= 1 ? BoxOf(*g->GetAt(0)) : SBox3D{};
    }
    double Cold(int pass) const
    {
        // The expansion less the share of the shrinkage reached by this pass. With 0.02 and 0.012,
        // pass 0 gives 1 / 1.02 and pass 3 gives 1 / 1.008. The divisor 3 is the pass count of the
        // suite's plan.
        const SRMData& d = plan.GetStock()->GetData();
        return 1.0 / (1.0 + d.thermal_expansion - pass * d.thermal_shrinkage / 3.0);
    }
    // The `v` of the tests below: the distance from the roll axis to the centre between the rolls.
    double HalfRoll() const { return plan.GetRollDimensions()->GetData().outer_diameter / 2.0; }
};

} // namespace

TEST(ExportNames, OnlyTheLastComponentsDotCounts)
{
    // Both kinds of separator end a folder name on any platform, so the dot in "C:\a.b\roll"
    // belongs to the folder and the text is appended at the end.
    struct Case {
        const char16_t* path;
        const char16_t* expected;
        const char* why;
    };
    const Case cases[] = {
        {u"C:\\out\\roll.stp", u"C:\\out\\roll_Pass 2.stp", "before the extension"},
        {u"/out/a.b/roll.stp", u"/out/a.b/roll_Pass 2.stp", "a dotted folder, a dotted file"},
        {u"/out/a.b/roll", u"/out/a.b/roll_Pass 2", "a dotted folder: appended, not put into the folder"},
        {u"C:\\a.b\\roll", u"C:\\a.b\\roll_Pass 2", "the same with backslashes"},
        {u"roll.v1.stp", u"roll.v1_Pass 2.stp", "the last dot of the name"},
        {u"roll", u"roll_Pass 2", "no dot at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(InsertBeforeExtension(CString(c.path), CString(u"Pass 2")), CString(c.expected));
    }
}

TEST(ExportGeometryQuarters, TurnMapsTheSetsAQuarterOn)
{
    // One quarter goes 2, 1, 8, 4 and back to 2, and a pair of neighbours turns bit by bit: 3 is 2
    // + 1 and becomes 1 + 8 = 9. All four stay 15. Sets that are neither a single quarter nor a
    // neighbouring pair, such as 5 and 7, come back unchanged.
    const std::pair<int, int> map[] = {{2, 1}, {1, 8}, {8, 4}, {4, 2}, {3, 9}, {9, 12}, {12, 6}, {6, 3},
                                       {15, 15}, {5, 5}, {0, 0}, {7, 7}};
    for (const auto& [from, to] : map)
        EXPECT_EQ(TurnQuarterSet(from), to) << from;
}

TEST(SegmentDisplacement, WidthsByClampedIndexAndTheOtherModes)
{
    // Six passes, five widths: passes past the fifth segment read the fifth width.
    const auto plan6 = ThreePassPlan(6);
    S3DExportSettingsTolmir s;
    s.segment_displacement = 0;
    // Segment centres lie half of each neighbour's width apart: pass 2 at (10 + 20) / 2 = 15, pass
    // 3 at 15 + (20 + 30) / 2 = 40. Pass 6 reads the fifth width again: 120 + (50 + 50) / 2 = 170.
    // Pass 0 stands one first width before pass 1.
    const double widths6[] = {-10, 0, 15, 40, 75, 120, 170};
    for (int i = 0; i <= 6; ++i)
        EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan6, s, i), widths6[i]) << "pass " << i;
    // Three passes: only the first three segments have widths of their own.
    const auto plan3 = ThreePassPlan(3);
    // The width index stops at the pass count: pass 4 repeats the third width, 40 + (30 + 30) / 2
    // = 70, although the roll data has a fourth width of 40.
    const double widths3[] = {-10, 0, 15, 40, 70};
    for (int i = 0; i <= 4; ++i)
        EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan3, s, i), widths3[i]) << "pass " << i;
    // No pass: the first width, read without a negative index.
    auto plan0 = ThreePassPlan(3);
    // With no pass every index falls back to the first width, so pass 2 lands at (10 + 10) / 2 =
    // 10.
    plan0->SetPassCount(0);
    EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan0, s, 0), -10);
    EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan0, s, 2), 10);

    // Mode 2 uses a fixed pitch counted from pass 1: (0 - 1) * 100 = -100 and (6 - 1) * 100 = 500.
    // Mode 1 leaves all segments in one place.
    s.segment_displacement = 2;
    s.displacement = 100;
    EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan6, s, 0), -100);
    EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan6, s, 6), 500);
    s.segment_displacement = 1;
    EXPECT_DOUBLE_EQ(GetSegmentDisplacement(*plan6, s, 6), 0);
}

TEST_F(ExportGeometry, MembersAndColoursByElementsAndSymmetry)
{
    struct Case {
        std::int64_t elements;
        std::int32_t symmetry;
        int products, tools;
        const char* why;
    };
    // Three passes have four products, 0 to 3, but segments only for passes 1 to 3. Each side in
    // the quarter set adds one member per segment, so both sides give six. An empty quarter set
    // counts as all four.
    const Case cases[] = {
        {1, 15, 0, 6, "both sides of passes 1 to 3"},
        {1, 3, 0, 3, "side B only"},
        {1, 12, 0, 3, "side A only"},
        {1, 0, 0, 6, "no quarter bit: all four"},
        {2, 15, 4, 0, "products 0 to 3, cold"},
        {3, 15, 4, 0, "products 0 to 3"},
        {4, 15, 4, 6, "products at the following pass and both sides"},
        {4, 3, 4, 3, "side B and the products"},
        {5, 15, 1, 0, "the finished product, cold"},
        {6, 12, 1, 0, "the finished product"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto g = Build(Profile(c.elements, c.symmetry), -1);
        EXPECT_EQ(g->GetName(), CString("Tolmir_3D_Output"));
        ASSERT_EQ(g->GetSize(), c.products + c.tools);
        int products = 0, tools = 0;
        // Members are told apart by colour. One whose leaves have mixed colours gives 0 and counts
        // as neither, so the sums below would fall short.
        g->ForEachMember([&](const CGeo& m) {
            products += LeafColour(m) == product_colour::kBetween ? 1 : 0;
            tools += LeafColour(m) == exportcmd::kToolColour ? 1 : 0;
        });
        EXPECT_EQ(products, c.products);
        EXPECT_EQ(tools, c.tools);
    }
}

TEST_F(ExportGeometry, ProductsColdByTheirPassAndTheFinishedProductByTheLast)
{
    for (int i = 0; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // The warm export is the reference: the cold one must be the same box scaled about the
        // origin by the factor of its own pass.
        const SBox3D warm = OneBox(Profile(3), i);
        ExpectBox(OneBox(Profile(2), i), Scaled(warm, Cold(i)), "elements 2");
    }
    // The finished product appears only in the export of the last pass, 3 here. It takes that
    // pass's cold factor too.
    const SBox3D finished = OneBox(Profile(6), 3);
    ExpectBox(finished, OneBox(Profile(3), 3), "the finished product is the last pass's");
    ExpectBox(OneBox(Profile(5), 3), Scaled(finished, Cold(3)), "elements 5");
    EXPECT_EQ(Build(Profile(6), 1)->GetSize(), 0) << "a file per pass holds the finished product once";
    // The rotation axis turns after everything else.
    S3DExportSettingsTolmir turned = Profile(5);
    // Scaling comes first in the expected box and the quarter turn about x last, so the turn
    // applies to the finished, cooled geometry.
    turned.rotation_axis = true;
    ExpectBox(OneBox(turned, 3), TurnedAboutX(Scaled(finished, Cold(3))), "rotation axis");
}

TEST_F(ExportGeometry, ColdProductOfAPlanWithoutPasses)
{
    // P = 0: the pass term of the cold factor is 0, not a division by zero.
    const SBox3D warm = OneBox(Profile(3), 0);
    // The warm box is taken beforehand, while the plan still has its three passes.
    plan.SetPassCount(0);
    const auto g = Build(Profile(2), -1);
    // Put back before the first assertion that can leave the test, because the other tests use the
    // same plan.
    plan.SetPassCount(3);
    ASSERT_EQ(g->GetSize(), 1);
    const double e = plan.GetStock()->GetData().thermal_expansion;
    // The shift stands outside the scaling: the product is cooled first and then moved by the full
    // first width of 10, not by 10 / (1 + e).
    ExpectBox(BoxOf(*g->GetAt(0)), Shifted(Scaled(warm, 1.0 / (1.0 + e)), 0.0, 0.0, -10.0), "1 / (1 + e), at -b(0)");
}

TEST_F(ExportGeometry, ProductsAtTheInitialContactTurnAQuarter)
{
    // "translate_contact": the incoming product of pass i - 1 turned by 90 degrees about its
    // axis (its quarters turned on with it) and moved to the front stop of pass i.
    CWalzprodukt* next = plan.GetProduct(2);
    // Kept to be put back at the end, as the plan belongs to the whole suite.
    const SICData saved = next->GetInitialContact();
    SICData contact = saved;
    // A value of its own, so that the shift along x can only come from the front stop of pass 2,
    // the pass the product is moving into.
    contact.front_stop = -12.5;
    next->SetInitialContact(contact);
    const double v = HalfRoll();
    S3DExportSettingsTolmir s = Profile(4, 3);
    s.translate_contact = true;
    const auto g = Build(s, 2);
    ASSERT_GE(g->GetSize(), 1);
    // Pass 2 takes in the product of pass 1. The box to compare with has quarter set 9, which is
    // TurnQuarterSet(3), because the quarters are chosen on the product before it is turned.
    const SBox3D plain = OneBox(Profile(3, TurnQuarterSet(3)), 1);
    // Turned about the product's own axis first, then moved by -12.5 along x and by v up to the
    // centre between the rolls. The other order would swing the shift round with the product.
    ExpectBox(BoxOf(*g->GetAt(0)), Shifted(TurnedAboutX(plain), -12.5, v, 0.0), "turned, then moved");
    next->SetInitialContact(saved);
}

TEST_F(ExportGeometry, SolidSegmentsJoinTheirNeighboursOnlyWhenTheyStandTogether)
{
    // Side faces: "Leftside" missing where the previous segment joins, "Rightside" where the
    // next one does; only when both halves of a roll are exported side by side in one file.
    const auto names = [](const CGeo& g) {
        // Collects one letter for each side face found at any depth, so "LR" is a closed segment
        // and an empty string one that is open on both sides.
        std::string out;
        const std::function<void(const CGeo&)> visit = [&](const CGeo& x) {
            if (x.GetName() == CString("Leftside"))
                out += "L";
            if (x.GetName() == CString("Rightside"))
                out += "R";
            if (const auto* group = dynamic_cast<const CGroupArray*>(&x))
                group->ForEachMember(visit);
        };
        visit(g);
        return out;
    };
    struct Case {
        std::int32_t symmetry;
        bool newFile;
        std::uint8_t displacement;
        std::vector<std::string> faces; // per member: passes 1, 2, 3 (side A, side B)
        const char* why;
    };
    const std::vector<std::string> apart(3, "LR");
    // In the first case segment 1 keeps its left face, having no neighbour before it, segment 2
    // loses both, and segment 3 keeps the right one. Quarter set 9 takes one quarter from each
    // side, so there are six members, one for each side of each pass.
    const Case cases[] = {
        {12, false, 0, {"L", "", "R"}, "one file, segments side by side"},
        // A half (z from 0 to -w) has one side face; none is left out.
        {9, false, 0, std::vector<std::string>(6, "L"), "one half of each roll's width: nothing joins"},
        {12, true, 0, apart, "a file per pass"},
        {12, false, 2, apart, "segments a pitch apart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        S3DExportSettingsTolmir s = Profile(1, c.symmetry);
        s.export_solid = 1;
        s.new_file = c.newFile;
        s.segment_displacement = c.displacement;
        const auto g = Build(s, -1);
        // Stops on a wrong count, because the loop below indexes the members by the expected list.
        ASSERT_EQ(g->GetSize(), static_cast<std::int32_t>(c.faces.size()));
        for (std::size_t i = 0; i < c.faces.size(); ++i) {
            std::string faces = names(*g->GetAt(static_cast<std::int32_t>(i)));
            // Sorted because the order in which the faces are stored doesn't matter here.
            std::sort(faces.begin(), faces.end());
            EXPECT_EQ(faces, c.faces[i]) << "member " << i;
        }
    }
}

TEST_F(ExportGeometry, SurfaceSelectionDropsTheFlashAreaAndTheFrontFace)
{
    // Counts the patches of a single quarter of pass 2. An export without exactly one member gives
    // -1, which the check of the full surface below turns into a failure.
    const auto patches = [&](bool flash, bool front) {
        S3DExportSettingsTolmir s = Profile(1, 8);
        s.delete_flash_area = flash;
        s.delete_front_face = front;
        const auto g = Build(s, 2);
        return g->GetSize() == 1 ? g->GetAt(0)->GetPatchCount() : -1;
    };
    const int all = patches(false, false);
    ASSERT_GT(all, 0);
    EXPECT_LT(patches(true, false), all);
    EXPECT_LT(patches(false, true), all);
    // Both options together leave fewer patches than the flash option alone, so the front face
    // isn't merely a part of the flash area.
    EXPECT_LT(patches(true, true), patches(true, false));
}

TEST_F(ExportGeometry, SideBIsSideAMirroredBetweenTheRolls)
{
    const double v = HalfRoll();
    ASSERT_GT(v, 0.0);
    for (const bool minusD2 : {false, true}) {
        SCOPED_TRACE(minusD2 ? "minus_d2" : "roll axis at the origin");
        S3DExportSettingsTolmir a = Profile(1, 12), b = Profile(1, 3);
        a.minus_d2 = b.minus_d2 = minusD2;
        // With `minus_d2` the roll axis lies at -v instead of at the origin, so side A moves down
        // by v.
        const double w = minusD2 ? -v : 0.0;
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            const SBox3D boxA = OneBox(a, i);
            // Compared with an export under default settings; for the first round of the loop w is
            // 0 and both boxes are the same.
            ExpectBox(boxA, Shifted(OneBox(Profile(1, 12), i), 0.0, w, 0.0), "side A moved by w across the axis");
            // The mirror plane moves with the axis: y = v when the roll axis is at the origin, y =
            // 0 when it is at -v, which is the centre between the rolls both times.
            ExpectBox(OneBox(b, i), MirroredY(boxA, w + v), "side B mirrored at y = w + v");
        }
    }
}

TEST_F(ExportGeometry, SideBKeepsItsNormalsOutwards)
{
    // One quarter each: side A's surface as built, side B's (the same groove: plain sections)
    // mirrored at y = v. The mirror alone would turn its normals inwards.
    const auto a = Build(Profile(1, 8), 2);
    const auto b = Build(Profile(1, 1), 2);
    ASSERT_EQ(a->GetSize(), 1);
    ASSERT_EQ(b->GetSize(), 1);
    const auto* sa = dynamic_cast<const CSurface*>(a->GetAt(0));
    const auto* sb = dynamic_cast<const CSurface*>(b->GetAt(0));
    ASSERT_TRUE(sa && sb);
    // The middle of the whole knot range. It stays the middle even if a parameter direction is
    // reversed, so the same point is compared on both surfaces.
    const auto mid = [](const CKnotenvektor& k) { return 0.5 * (k.SpanKnot(0) + k.SpanKnot(k.GetSpans())); };
    SDerivsAndNormal na, nb;
    sa->GetDerivsAndNormal(mid(sa->GetKnotsU()), mid(sa->GetKnotsV()), na);
    sb->GetDerivsAndNormal(mid(sb->GetKnotsU()), mid(sb->GetKnotsV()), nb);
    const CVertex pa = sa->Evaluate(mid(sa->GetKnotsU()), mid(sa->GetKnotsV()));
    const CVertex pb = sb->Evaluate(mid(sb->GetKnotsU()), mid(sb->GetKnotsV()));
    const double v = HalfRoll();
    EXPECT_NEAR(pb.x, pa.x, kPointTol);
    // Position is checked first: the normals can only be compared if the two points are mirror
    // images of each other.
    EXPECT_NEAR(pb.y, 2 * v - pa.y, kPointTol);
    EXPECT_NEAR(pb.z, pa.z, kPointTol);
    EXPECT_NEAR(nb.normal.x, na.normal.x, kPointTol);
    // Only y changes its sign under the mirror. A normal left pointing the wrong way would have
    // the opposite sign in all three components, so x and z would fail as well.
    EXPECT_NEAR(nb.normal.y, -na.normal.y, kPointTol);
    EXPECT_NEAR(nb.normal.z, na.normal.z, kPointTol);
}

TEST_F(ExportGeometry, SegmentsTurnToTheirContactAngleBeforeTheyMove)
{
    // "rotate_contact" with the roll axis at -v: a point of the segment turned about -z by the
    // pass's contact angle about the roll axis, then moved by -v across it.
    // The angle is computed after the tool surfaces are built (building them resets it).
    S3DExportSettingsTolmir s = Profile(1, 8);
    // Built before the angle is changed, as the reference for the turned segment.
    const auto plain = Build(s, 2);
    CWalzprodukt* product = plan.GetProduct(2);
    const SICData saved = product->GetInitialContact();
    SICData contact = saved;
    contact.contact_segment_angle = 0.3;
    product->SetInitialContact(contact);
    s.rotate_contact = true;
    s.minus_d2 = true;
    const auto turned = Build(s, 2);
    // Put back straight after the build, before an assertion can end the test, so the shared plan
    // doesn't keep the 0.3.
    product->SetInitialContact(saved);
    ASSERT_EQ(plain->GetSize(), 1);
    ASSERT_EQ(turned->GetSize(), 1);
    const auto* a = dynamic_cast<const CSurface*>(plain->GetAt(0));
    const auto* b = dynamic_cast<const CSurface*>(turned->GetAt(0));
    ASSERT_TRUE(a && b);
    const auto mid = [](const CKnotenvektor& k) { return 0.5 * (k.SpanKnot(0) + k.SpanKnot(k.GetSpans())); };
    const CVertex p = a->Evaluate(mid(a->GetKnotsU()), mid(a->GetKnotsV()));
    const CVertex q = b->Evaluate(mid(b->GetKnotsU()), mid(b->GetKnotsV()));
    // About -z by +0.3: (x, y) to (x cos + y sin, -x sin + y cos).
    const double c = std::cos(0.3), sn = std::sin(0.3);
    // For p = (0, 100) the turn gives x = 100 * sin 0.3, about 29.6, and y = 100 * cos 0.3, about
    // 95.5.
    EXPECT_NEAR(q.x, p.x * c + p.y * sn, kPointTol);
    // The shift by -v is added after the turn. Moving first would turn the shift too and bring a
    // part of it into x.
    EXPECT_NEAR(q.y, -p.x * sn + p.y * c - HalfRoll(), kPointTol);
    EXPECT_NEAR(q.z, p.z, kPointTol);
}

TEST_F(ExportGeometry, AllPassesStandAtTheirDisplacement)
{
    struct Case {
        std::uint8_t mode;
        double pitch;
    };
    // For passes 1 to 3 the displacements are 0, 15, 40 in mode 0, then 0, 100, 200 in mode 2, and
    // 0 throughout in mode 1. The pitch is used by mode 2 only.
    for (const Case c : {Case{0, 0.0}, Case{2, 100.0}, Case{1, 0.0}}) {
        SCOPED_TRACE(int(c.mode));
        S3DExportSettingsTolmir s = Profile(1, 12);
        s.segment_displacement = c.mode;
        s.displacement = c.pitch;
        const auto all = Build(s, -1);
        ASSERT_EQ(all->GetSize(), 3);
        for (int i = 1; i <= 3; ++i) {
            const double t = GetSegmentDisplacement(plan, s, i);
            // A single-pass export stands at the origin of the roll axis, so moving it by the
            // displacement along z must give the member of the common export. Members come in pass
            // order, pass i at index i - 1.
            ExpectBox(BoxOf(*all->GetAt(i - 1)), Shifted(OneBox(s, i), 0.0, 0.0, t), "along the roll axis");
        }
    }
    // Products move with their pass too; the first one stands before the first segment.
    S3DExportSettingsTolmir products = Profile(3);
    const auto all = Build(products, -1);
    // One member more than the segments have: the products start at pass 0.
    ASSERT_EQ(all->GetSize(), 4);
    ExpectBox(BoxOf(*all->GetAt(0)), Shifted(OneBox(products, 0), 0.0, 0.0, -10.0), "pass 0 at -b(0)");
}

TEST_F(ExportGeometry, PlacedProductsStandBetweenTheRolls)
{
    // "elements" 4: the product of pass i - 1 in pass i's place, v up (the centre between the
    // rolls) unless the roll axis is at -v.
    const double v = HalfRoll();
    // Plain export of the product of pass 1, which has to turn up in the place of pass 2.
    const SBox3D product1 = OneBox(Profile(3), 1);
    for (const bool minusD2 : {false, true}) {
        S3DExportSettingsTolmir s = Profile(4, 15);
        s.minus_d2 = minusD2;
        const auto g = Build(s, 2);
        // The product comes first, followed by the two sides of the segment.
        ASSERT_EQ(g->GetSize(), 3);
        ExpectBox(BoxOf(*g->GetAt(0)), Shifted(product1, 0.0, minusD2 ? 0.0 : v, 0.0), minusD2 ? "minus_d2" : "v up");
    }
    // Products are placed one pass further on, so this profile has something to export for passes
    // 1 to 4 although the plan has only three.
    EXPECT_EQ(Build(Profile(4), 0)->GetSize(), 0) << "pass 0 has no product before it and no segment";
    EXPECT_EQ(Build(Profile(4), 4)->GetSize(), 1) << "the last product, placed after the last segment";
}

// ---------------------------------------------------------------- commands of the document

namespace {

// `scope` comes first because `shell` refers into it. `doc` is destroyed before the folder, the
// output and the shell, and its destructor ends the rebuild thread, so these are still there while
// the thread runs.
struct DocExport : ::testing::Test {
    SExportShellScope scope;
    CExportShell& shell = scope.shell;
    SProjectOutput output;
    STempFolder folder;
    CTestDoc doc;
    std::vector<CEventHandlerToken> tokens;
    std::vector<int> planEvents;

    void SetUp() override
    {
        ASSERT_TRUE(doc.OnNewDocument());
        // The events of the new project are delivered before the handler is added, so `planEvents`
        // starts empty.
        Idle();
        tokens.emplace_back(CEventManager::AddHandler<CCPChangedEvent>(
            [this](CCPChangedEvent* e) { planEvents.push_back(e->m_nKind); }));
    }
    // Runs while the document still exists, since it is a member here and not a local of the test.
    void TearDown() override { Idle(); }

    // The document's plan becomes the three-pass plan.
    void UseThreePasses()
    {
        const auto source = ThreePassPlan();
        // One lock covers the whole exchange, so the rebuild thread never meets new products with
        // the old roll dimensions or stock.
        doc.Lock();
        CKaliberplan* plan = doc.GetKaliberplan();
        plan->DeleteProducts();
        // Four products for three passes: index 0 is the stock, and each later one is what its
        // pass produces. They are copies, as the source plan ends with this method.
        for (int i = 0; i <= 3; ++i)
            plan->ReplaceFinishedProduct(i, CWalzprodukt::CWalzproduktCopy(*source->GetProduct(i)));
        plan->SetPassCount(3);
        plan->GetRollDimensions()->SetDataDirect(source->GetRollDimensions()->GetData());
        plan->GetStock()->SetDataDirect(source->GetStock()->GetData());
        plan->LinkChildren();
        // Released before the pending pass is finished, because a pass running on the thread needs
        // the lock itself.
        doc.Unlock();
        // The pass the new products start ends here; the tests read them after it.
        doc.FinishPendingRebuild();
    }
    std::vector<std::string> Files(const std::filesystem::path& dir) const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted before a test compares them.
        // Subfolders are listed like files.
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST_F(DocExport, FilePerPassNamedByThePassAlsoUnderADottedFolder)
{
    UseThreePasses();
    S3DExportSettingsTolmir s = Profile(3);
    s.new_file = true;
    // In the second folder the last dot of the whole path could be mistaken for the one of the
    // extension if the file had none; the pass name has to go into the file name in both.
    for (const char* sub : {"plain", "a.b"}) {
        SCOPED_TRACE(sub);
        const auto dir = folder.path / sub;
        std::filesystem::create_directories(dir);
        EXPECT_EQ(doc.ExportRollGeometry(CString((dir / "roll.stp").string()), 5, s), 4);
        EXPECT_EQ(Files(dir), (std::vector<std::string>{"roll_Pass 0.stp", "roll_Pass 1.stp", "roll_Pass 2.stp",
                                                         "roll_Pass 3.stp"}));
    }
    // Tool segments only: pass 0 has none and writes no file.
    const auto tools = folder.path / "tools";
    std::filesystem::create_directories(tools);
    s.elements = 1;
    EXPECT_EQ(doc.ExportRollGeometry(CString((tools / "roll.stp").string()), 5, s), 3);
    EXPECT_EQ(Files(tools), (std::vector<std::string>{"roll_Pass 1.stp", "roll_Pass 2.stp", "roll_Pass 3.stp"}));
    // The streamed text is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(shell.messages.empty()) << shell.messages.front();
    // The output tells each finished export: how many files, and the first of them.
    EXPECT_TRUE(output.Has("3D export: 4 file(s) written: " + (folder.path / "a.b" / "roll_Pass 0.stp").string()));
    // The file named is the first one written, so it is pass 1 here: pass 0 had no geometry.
    EXPECT_TRUE(output.Has("3D export: 3 file(s) written: " + (tools / "roll_Pass 1.stp").string()));
}

TEST_F(DocExport, OneFileOfAllPassesThroughTheDialog)
{
    UseThreePasses();
    // Type 5 and code 0 come from the shell's defaults, as if the user had accepted this path.
    shell.exportPath = CString((folder.path / "all.stp").string());
    doc.OnExportRollGeometry();
    ASSERT_EQ(shell.exportTitles, std::vector<std::uint32_t>{30511});
    EXPECT_EQ(Files(folder.path), std::vector<std::string>{"all.stp"});
    EXPECT_TRUE(output.Has("3D export: 1 file(s) written: " + (folder.path / "all.stp").string()));
    // Cancelled: said on the output and in a box, nothing written.
    shell.exportCode = CADMSG_ABORTED;
    // The shell hands this path out in spite of the cancel, so its absence from the folder shows
    // that the code is obeyed.
    shell.exportPath = CString((folder.path / "other.stp").string());
    doc.OnExportRollGeometry();
    EXPECT_EQ(Files(folder.path), std::vector<std::string>{"all.stp"});
    EXPECT_TRUE(output.Has("File operation aborted by user."));
    // The cancel is the only box shown, so the successful export before it reported on the output
    // alone.
    EXPECT_EQ(shell.messages, std::vector<std::string>{"File operation aborted by user."});
}

TEST_F(DocExport, NothingToWriteIsSaid)
{
    doc.Lock();
    // Leaves a plan without products, under the lock because the rebuild thread works on the same
    // plan.
    doc.GetKaliberplan()->DeleteProducts();
    doc.Unlock();
    S3DExportSettingsTolmir s = Profile(3);
    // A file per pass must give one message for the whole export as well, not one for each empty
    // pass.
    for (const bool perPass : {false, true}) {
        s.new_file = perPass;
        shell.messages.clear();
        EXPECT_EQ(doc.ExportRollGeometry(CString((folder.path / "roll.stp").string()), 5, s), 0);
        EXPECT_EQ(shell.messages, std::vector<std::string>{"Geometry is empty."});
    }
    EXPECT_TRUE(Files(folder.path).empty());
}

TEST_F(DocExport, ANewProjectsDefaultExportSaysWhyItHasNoRollSegmentsUntilItsPassesCanHaveOne)
{
    // The default profile: tool segments (warm), all quarters, one file.
    const S3DExportSettingsTolmir s;
    // The message tested here belongs to an export of tool segments only, so the test stops if the
    // default profile is another one.
    ASSERT_EQ(s.elements, 1);
    // Takes the count under the lock and returns a copy, as a rebuild may be running.
    const auto passes = [&] {
        doc.Lock();
        const int P = doc.GetKaliberplan()->GetPassCount();
        doc.Unlock();
        return P;
    };
    ASSERT_GE(passes(), 1);
    const std::string why = "No roll segments to export: a pass needs at least three positions for the groove of its "
                            "roll segment, and the passes of this plan have fewer. Add cross-sections to the "
                            "Finished product (Copy or Split on its page toolbar), then build the plan again with "
                            "Edit > New calibration plan.";
    // The reason must not depend on the format: each extension leads to its own file type, and all
    // of them give the same text and write nothing.
    for (const char* ext : {"stp", "igs", "stl"}) {
        SCOPED_TRACE(ext);
        shell.messages.clear();
        const CString path((folder.path / (std::string("new.") + ext)).string());
        EXPECT_EQ(doc.ExportRollGeometry(path, GetFileType(CString(ext)), s), 0);
        EXPECT_EQ(shell.messages, std::vector<std::string>{why});
        EXPECT_TRUE(output.Has(why.c_str()));
    }
    EXPECT_TRUE(Files(folder.path).empty());

    // The new project's finished product gets a third position, as deriving it from a mass
    // distribution gives it more; the passes are designed again.
    doc.Lock();
    {
        CKaliberplan& plan = *doc.GetKaliberplan();
        // The finished product is changed on a copy and handed to the plan as a whole, so the plan
        // replaces it in one step.
        auto proposed = CWalzprodukt::CWalzproduktCopy(*plan.GetLastProduct());
        SRPParams params = proposed->GetAt(1)->GetParams();
        params.length = 60.0;
        SCSData section = proposed->GetAt(1)->GetQuerschnitt()->GetCSdata();
        // The right side is read first, so both areas become 0.6 of the old target: a target of
        // 1000 makes both 600.
        section.area = section.target_area = 0.6 * section.target_area;
        // The third position, which is the fewest a pass needs for the groove of its segment.
        proposed->AddPosition(CWalzposition::CWalzpositionFromData(params, section));
        ASSERT_EQ(plan.SetFinishedProduct(*proposed), 1);
        plan.BuildPassesFromRules();
    }
    doc.Unlock();
    // Counted again, since designing the passes from the changed product may lead to another
    // number.
    const int P = passes();
    ASSERT_GE(P, 1);
    for (const std::string ext : {"stp", "igs", "stl"}) {
        SCOPED_TRACE(ext);
        shell.messages.clear();
        // A folder for each format, so the file count below belongs to this export only.
        const auto dir = folder.path / ext;
        std::filesystem::create_directories(dir);
        S3DExportSettingsTolmir perPass = s;
        perPass.new_file = true;
        const std::int32_t type = GetFileType(CString(ext));
        EXPECT_EQ(doc.ExportRollGeometry(CString((dir / ("roll." + ext)).string()), type, perPass), P);
        EXPECT_TRUE(shell.messages.empty()) << shell.messages.front();
        // Pass 0 (the stock) has no segment; every pass after it has its own, read back.
        ASSERT_EQ(static_cast<int>(Files(dir).size()), P);
        for (int i = 1; i <= P; ++i) {
            const auto file = dir / ("roll_Pass " + std::to_string(i) + "." + ext);
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            CCadMessageLog log;
            std::unique_ptr<CGeo> read;
            // Reading the file back shows that it holds usable geometry; its mere existence would
            // also be true of an empty file.
            ASSERT_TRUE(ImportCadFile(CString(file.string()), type, read, log)) << file;
            ASSERT_TRUE(read);
            const SBox3D box = read->GetBoundingBox();
            // A roll segment: its groove lies against the roll's outer radius.
            EXPECT_GT(box.ymax - box.ymin, 1.0) << file;
            // Extent in y and z together rules out a flat or collapsed shape.
            EXPECT_GT(box.zmax - box.zmin, 1.0) << file;
        }
    }
}

TEST_F(DocExport, SheetPagesAreFilesOfTheirOwn)
{
    C2DTemplateContainer* sheet = doc.GetSheetContainer();
    STemplateLayout layout = sheet->GetLayout();
    layout.layoutType = 5;
    // Applied before the pages are filled, because a layout change empties the sheet.
    sheet->ApplyLayout(layout);
    sheet->RemoveAllChildren();
    // Each BeginGroup opens a page, so the two boxes lie on different pages and go to different
    // files.
    sheet->BeginGroup();
    sheet_test::AddBox(*sheet, 15, 100, 50)->GetTemplate().name = CString("FIRST");
    sheet->BeginGroup();
    sheet_test::AddBox(*sheet, 15, 100, 80)->GetTemplate().name = CString("SECOND");

    EXPECT_EQ(doc.ExportDrawing(CString((folder.path / "sheet.igs").string())), 2);
    // Pages are numbered from 1, and the chosen name itself isn't used when there are several.
    ASSERT_EQ(Files(folder.path), (std::vector<std::string>{"sheet_1.igs", "sheet_2.igs"}));
    // The box names stand as plain text in the files, so a search tells which page went into which
    // file.
    const std::string page1 = FileContent(folder.path / "sheet_1.igs");
    const std::string page2 = FileContent(folder.path / "sheet_2.igs");
    EXPECT_NE(page1.find("FIRST"), std::string::npos);
    EXPECT_EQ(page1.find("SECOND"), std::string::npos);
    EXPECT_NE(page2.find("SECOND"), std::string::npos);
    // Writing page after page must leave the sheet at its first page.
    EXPECT_EQ(sheet->GetCurrentPage(), 0u);

    // One page: the chosen name itself, through the dialog.
    sheet->RemoveAllChildren();
    sheet->BeginGroup();
    sheet_test::AddBox(*sheet, 15, 100, 50);
    const auto one = folder.path / "one";
    // Made only after the folder has been listed above, since Files() would count it.
    std::filesystem::create_directories(one);
    shell.exportPath = CString((one / "sheet.igs").string());
    doc.OnExportDrawing();
    EXPECT_EQ(shell.exportTitles, std::vector<std::uint32_t>{30514});
    EXPECT_EQ(Files(one), std::vector<std::string>{"sheet.igs"});
    EXPECT_TRUE(shell.messages.empty());
}

// Every page's messages reach the user: before, each page's log replaced the last, so a page
// that could not be written went unreported when a later one was.
TEST_F(DocExport, EveryPageThatFailsIsReported)
{
    C2DTemplateContainer* sheet = doc.GetSheetContainer();
    STemplateLayout layout = sheet->GetLayout();
    layout.layoutType = 5;
    sheet->ApplyLayout(layout);
    sheet->RemoveAllChildren();
    sheet->BeginGroup();
    sheet_test::AddBox(*sheet, 15, 100, 50);
    sheet->BeginGroup();
    sheet_test::AddBox(*sheet, 15, 100, 80);
    struct Case {
        const char* why;
        std::vector<std::string> blocked;
        int written;
    };
    // Blocking the first page and not the second shows that an early failure neither stops the
    // later pages nor gets lost because of them.
    const Case cases[] = {
        {"the first page blocked, the second written", {"draw_1.igs"}, 1},
        {"both pages blocked", {"draw_1.igs", "draw_2.igs"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case has its own folder, so the blocking folders of one don't stand in the way of
        // the other.
        const auto dir = folder.path / (c.written == 1 ? "one" : "both");
        std::filesystem::create_directories(dir);
        for (const std::string& name : c.blocked)
            std::filesystem::create_directories(dir / name); // a folder where the page's file goes
        shell.messages.clear();
        // Only pages really written count, so one blocked page of two gives 1.
        EXPECT_EQ(doc.ExportDrawing(CString((dir / "draw.igs").string())), c.written);
        if (c.written == 1)
            EXPECT_TRUE(std::filesystem::is_regular_file(dir / "draw_2.igs"));
        // All failures of an export share one box, in which every blocked file must be named.
        ASSERT_EQ(shell.messages.size(), 1u);
        for (const std::string& name : c.blocked)
            EXPECT_NE(shell.messages[0].find(name), std::string::npos) << shell.messages[0];
    }
}

TEST_F(DocExport, PlanCommandsAskAndCancelChangesAndPostsNothing)
{
    UseThreePasses();
    // The plan is read and written under the document lock, as the pages do: its rebuild runs.
    const auto motion = [this] {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetPosition(2, 2)->GetParams().relative_motion;
    };
    const auto passCount = [this] {
        CCPOwnerLock lock(&doc);
        return lock.GetPlan()->GetPassCount();
    };
    {
        CCPOwnerLock lock(&doc);
        CWalzposition* position = lock.GetPlan()->GetPosition(2, 2);
        ASSERT_NE(position, nullptr);
        SRPParams marked = position->GetParams();
        // A manual change of the kind the question warns about: it must survive a cancel and be
        // gone after OK.
        marked.relative_motion = 0.5;
        position->SetParams(marked);
    }
    // Whatever the preparation posted is delivered and dropped, so the list then holds the events
    // of the commands only.
    Idle();
    planEvents.clear();

    shell.answerOk = false;
    EXPECT_FALSE(doc.OnRelativeMotion());
    EXPECT_FALSE(doc.OnNewCalibrationPlan());
    Idle();
    EXPECT_TRUE(planEvents.empty());
    // An exact comparison is right here: 0.5 has an exact binary form and a cancelled command must
    // not touch it.
    EXPECT_EQ(motion(), 0.5);
    EXPECT_EQ(passCount(), 3);
    // One question for each command, asked before anything is changed.
    ASSERT_EQ(shell.questions.size(), 2u);
    EXPECT_EQ(shell.questions[0], "Creating this relative motion parameters\n will discard all prior manually changes.");

    shell.answerOk = true;
    EXPECT_TRUE(doc.OnRelativeMotion());
    Idle();
    EXPECT_EQ(planEvents, std::vector<int>{CCPChangedEvent::KIND_SLIP});
    EXPECT_NE(motion(), 0.5);
    EXPECT_TRUE(doc.OnNewCalibrationPlan());
    Idle();
    // The list isn't cleared between the commands, so it shows both events in order, one for each
    // accepted command.
    EXPECT_EQ(planEvents, (std::vector<int>{CCPChangedEvent::KIND_SLIP, CCPChangedEvent::KIND_CREATED}));
}

TEST_F(DocExport, VisibilityFollowsTheFirstSelectedSurface)
{
    // The group owns the surfaces. Only the pointer to the group is handed to the document, so the
    // three raw pointers stay valid.
    auto group = std::make_unique<CGroupArray>(CString("g"));
    CGeo* hidden = group->GetAt(group->Add(testsupport::FlatPatch(0, 0, 1, 1)));
    CGeo* shown = group->GetAt(group->Add(testsupport::FlatPatch(1, 0, 2, 1)));
    CGeo* other = group->GetAt(group->Add(testsupport::FlatPatch(2, 0, 3, 1)));
    // Hidden and first in the group, followed by a visible one: the mixed selection shows which
    // surface decides.
    hidden->SetVisible(0);
    hidden->SetSelected(true);
    shown->SetSelected(true);
    doc.SetGeometry(std::move(group));

    // All selected surfaces get the opposite of the first one's state: it is hidden, so both are
    // shown. On the next call it is visible, so both are hidden.
    EXPECT_TRUE(doc.OnCtxMenuCAD());
    EXPECT_TRUE(hidden->IsVisible() && shown->IsVisible()) << "a hidden first one shows them all";
    EXPECT_TRUE(other->IsVisible());
    EXPECT_TRUE(doc.OnCtxMenuCAD());
    EXPECT_FALSE(hidden->IsVisible() || shown->IsVisible());
    EXPECT_TRUE(other->IsVisible()) << "not selected";
    // One redraw for each command that changed something; the call below, with nothing selected,
    // must not add another.
    EXPECT_EQ(shell.viewUpdates, 2);

    hidden->SetSelected(false);
    shown->SetSelected(false);
    EXPECT_FALSE(doc.OnCtxMenuCAD()) << "nothing selected";
    EXPECT_EQ(shell.viewUpdates, 2);
}

TEST_F(DocExport, MessagesOfTheDocumentAndOneBoxForTheLog)
{
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // Several codes share a text, and the line number appears only in texts that have a place for
    // it. The path is cut to its last component, and code 24 names no file at all.
    const Case cases[] = {
        {16, "Syntax error in part.edx section line: 7"},
        {20, "Syntax error in part.edx section line: 7"},
        {15, "Unknown error in file: part.edx"},
        {4, "Unknown error in file: part.edx"},
        {2, "Cannot open File: part.edx"},
        {24, "Error in Parameter-section, line: 7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTolmirDoc::FormatCADError(c.code, CString("/in/part.edx"), 7).ToUtf8(), c.text) << c.code;

    CCadMessageLog log;
    doc.ReportCADErrorList(log);
    EXPECT_TRUE(shell.messages.empty()) << "an empty log shows nothing";
    // The line -1 isn't shown, since the text for code 2 has no line.
    log.Append({CString("/in/a.igs"), 2, -1});
    log.Append({CString("/in/b.igs"), 20, 12});
    doc.ReportCADErrorList(log);
    EXPECT_TRUE(output.Has("Cannot open File: a.igs"));
    EXPECT_TRUE(output.Has("Syntax error in b.igs section line: 12"));
    // The output gets a line for each entry, while the box joins them under one heading in the
    // order they were appended.
    EXPECT_EQ(shell.messages, std::vector<std::string>{"One or multiple error(s) found:\nCannot open File: a.igs\n"
                                                       "Syntax error in b.igs section line: 12"});
}

TEST_F(DocExport, SpineLineFromACurveFile)
{
    // A curve written as IGES and read back becomes the spine line.
    const auto file = folder.path / "spine.igs";
    CGroupArray curves(CString("c"));
    // A straight segment of length 100 along x, so the end point alone tells that the curve was
    // read back.
    curves.Add(std::make_unique<CCseg>(CVertex(0, 0, 0), CVertex(100, 0, 0)));
    CCadMessageLog written;
    ExportCadFile(&curves, CString(file.string()), 2, S3DExportSettingsTolmir(), written);
    // Stops here if the file could not be written, so that a failed export isn't taken for a
    // failed import.
    ASSERT_FALSE(written.HasError());
    ASSERT_TRUE(doc.ImportSpineLineFrom(CString(file.string()), 2));
    EXPECT_TRUE(output.Has("Reading file: spine.igs -done"));
    ASSERT_NE(doc.GetMassenverteilung()->SpineCurve(), nullptr);
    // The coordinates go through a text file and back, so the end point is compared with a
    // tolerance.
    EXPECT_NEAR(doc.GetMassenverteilung()->SpineCurve()->GetEndPoint().x, 100, 1e-6);

    // A file with only a surface has no spine line.
    const auto flat = folder.path / "flat.igs";
    CGroupArray surfaces(CString("s"));
    surfaces.Add(testsupport::FlatPatch(0, 0, 1, 1));
    ExportCadFile(&surfaces, CString(flat.string()), 2, S3DExportSettingsTolmir(), written);
    EXPECT_FALSE(doc.ImportSpineLineFrom(CString(flat.string()), 2));
    EXPECT_TRUE(output.Has("File flat.igs has no valid spineline."));
    // A readable file without a curve is told on the output only; a box is kept for files that
    // could not be read.
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(DocExport, SpineLineFromAFileWithoutACurveIsRefused)
{
    // An unreadable file: reported, the mass distribution keeps no spine line.
    EXPECT_FALSE(doc.ImportSpineLineFrom(CString((folder.path / "missing.igs").string()), 2));
    EXPECT_TRUE(output.Has("Open File: missing.igs"));
    // Unlike a file without a curve, an unreadable file also brings up one box.
    EXPECT_EQ(shell.messages.size(), 1u);
    // Makes the import dialog answer as cancelled, so the command ends before a file is read.
    shell.dialogCode = CADMSG_ABORTED;
    EXPECT_FALSE(doc.ImportSpineLine());
    EXPECT_TRUE(output.Has("File operation aborted by user."));
}

TEST_F(DocExport, TheGenericDocumentExportsItsImportedGeometry)
{
    CCADDocEx generic;
    shell.exportPath = CString((folder.path / "part.stp").string());
    // There is no geometry yet, but the dialog comes first all the same: the list of titles below
    // has an entry for this call too.
    generic.OnExportRollGeometry();
    EXPECT_TRUE(output.Has("Geometry is empty."));
    EXPECT_TRUE(Files(folder.path).empty());

    auto group = std::make_unique<CGroupArray>(CString("part"));
    group->Add(testsupport::FlatPatch(0, 0, 10, 10));
    generic.SetGeometry(std::move(group));
    generic.OnExportRollGeometry();
    EXPECT_EQ(shell.exportTitles, (std::vector<std::uint32_t>{30511, 30511}));
    EXPECT_EQ(Files(folder.path), std::vector<std::string>{"part.stp"});
    // The export must leave the document's own group with its surface, so that a further export
    // finds it.
    EXPECT_EQ(generic.GetGeometry()->GetSize(), 1) << "a copy was written";

    shell.exportCode = CADMSG_ABORTED;
    generic.OnExportRollGeometry();
    EXPECT_TRUE(output.Has("File operation aborted by user."));
    // This covers the empty export and the cancel alike, both of which the project document also
    // shows in a box.
    EXPECT_TRUE(shell.messages.empty()) << "the generic document reports on the output only";
}
