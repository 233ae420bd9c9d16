// Assemblies: a part placed by each occurrence of it, through every level of the product
// structure, and by mapped items; what cannot be placed is counted in the notices. The fixtures
// are written by hand and the boxes worked out by hand from the placements.

#include "exchange/step/STEPReader.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "tests/exchange/CadScratch.h"
#include "testsupport/geometry/MeshFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A rectangle 10 x 20 in the plane z = 0 of its part, from the origin along +x and +y, the face
// of the representation #15 (context #9) beside the axis placements #8 (the origin) and #60.
// Millimetres in #1; #9 is #1 unless a case gives the part another unit.
const char* const kPart = R"(#1=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#2))REPRESENTATION_CONTEXT('',''));
#2=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));
#3=DIRECTION('',(0.,0.,1.));
#4=DIRECTION('',(1.,0.,0.));
#5=DIRECTION('',(0.,1.,0.));
#6=DIRECTION('',(0.,-1.,0.));
#7=CARTESIAN_POINT('',(0.,0.,0.));
#8=AXIS2_PLACEMENT_3D('',#7,#3,#4);
#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#2))REPRESENTATION_CONTEXT('',''));
#15=SHAPE_REPRESENTATION('plate',(#8,#20,#60),#9);
#20=SHELL_BASED_SURFACE_MODEL('',(#21));
#21=OPEN_SHELL('',(#22));
#22=ADVANCED_FACE('plate',(#23),#24,.T.);
#23=FACE_OUTER_BOUND('',#25,.T.);
#24=PLANE('',#8);
#25=EDGE_LOOP('',(#26,#27,#28,#29));
#26=ORIENTED_EDGE('',*,*,#30,.T.);
#27=ORIENTED_EDGE('',*,*,#31,.T.);
#28=ORIENTED_EDGE('',*,*,#32,.T.);
#29=ORIENTED_EDGE('',*,*,#33,.T.);
#30=EDGE_CURVE('',#40,#41,#50,.T.);
#31=EDGE_CURVE('',#41,#42,#51,.T.);
#32=EDGE_CURVE('',#42,#43,#52,.T.);
#33=EDGE_CURVE('',#43,#40,#53,.T.);
#40=VERTEX_POINT('',#44);
#41=VERTEX_POINT('',#45);
#42=VERTEX_POINT('',#46);
#43=VERTEX_POINT('',#47);
#44=CARTESIAN_POINT('',(0.,0.,0.));
#45=CARTESIAN_POINT('',(10.,0.,0.));
#46=CARTESIAN_POINT('',(10.,20.,0.));
#47=CARTESIAN_POINT('',(0.,20.,0.));
#50=LINE('',#44,#54);
#51=LINE('',#45,#55);
#52=LINE('',#46,#56);
#53=LINE('',#47,#58);
#54=VECTOR('',#4,1.);
#55=VECTOR('',#5,1.);
#56=VECTOR('',#57,1.);
#57=DIRECTION('',(-1.,0.,0.));
#58=VECTOR('',#6,1.);
#60=AXIS2_PLACEMENT_3D('',#61,#3,#4);
#61=CARTESIAN_POINT('',(1.,0.,0.));
)";

// The part P (#12) as a product; the pair S (#102) uses it twice: at (100, 0, 0) as the standard
// writes a relationship (the part's representation first, its origin the first item), and turned
// a quarter about z onto (0, 50, 0) with both the representations and the items the other way
// round. The frame A (#202, the root) uses S once, turned a quarter about x (its z onto -y) and
// lifted to z = 1000, with the representations the other way round but the items as the
// standard has them, and P once more, moved to (-500, 0, 0).
const char* const kAssembly = R"(#10=PRODUCT('P','plate','',());
#11=PRODUCT_DEFINITION_FORMATION('','',#10);
#12=PRODUCT_DEFINITION('','',#11,$);
#13=PRODUCT_DEFINITION_SHAPE('','',#12);
#14=SHAPE_DEFINITION_REPRESENTATION(#13,#15);
#100=PRODUCT('S','pair','',());
#101=PRODUCT_DEFINITION_FORMATION('','',#100);
#102=PRODUCT_DEFINITION('','',#101,$);
#103=PRODUCT_DEFINITION_SHAPE('','',#102);
#104=SHAPE_DEFINITION_REPRESENTATION(#103,#105);
#105=SHAPE_REPRESENTATION('pair',(#106,#107,#109),#1);
#106=AXIS2_PLACEMENT_3D('',#7,#3,#4);
#107=AXIS2_PLACEMENT_3D('',#108,#3,#4);
#108=CARTESIAN_POINT('',(100.,0.,0.));
#109=AXIS2_PLACEMENT_3D('',#110,#3,#5);
#110=CARTESIAN_POINT('',(0.,50.,0.));
#120=NEXT_ASSEMBLY_USAGE_OCCURRENCE('1','','',#102,#12,$);
#121=PRODUCT_DEFINITION_SHAPE('','',#120);
#122=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#123,#121);
#123=(REPRESENTATION_RELATIONSHIP('','',#15,#105)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#124)SHAPE_REPRESENTATION_RELATIONSHIP());
#124=ITEM_DEFINED_TRANSFORMATION('','',#8,#107);
#130=NEXT_ASSEMBLY_USAGE_OCCURRENCE('2','','',#102,#12,$);
#131=PRODUCT_DEFINITION_SHAPE('','',#130);
#132=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#133,#131);
#133=(REPRESENTATION_RELATIONSHIP('','',#105,#15)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#134)SHAPE_REPRESENTATION_RELATIONSHIP());
#134=ITEM_DEFINED_TRANSFORMATION('','',#109,#8);
#200=PRODUCT('A','frame','',());
#201=PRODUCT_DEFINITION_FORMATION('','',#200);
#202=PRODUCT_DEFINITION('','',#201,$);
#203=PRODUCT_DEFINITION_SHAPE('','',#202);
#204=SHAPE_DEFINITION_REPRESENTATION(#203,#205);
#205=SHAPE_REPRESENTATION('frame',(#206,#207,#210),#1);
#206=AXIS2_PLACEMENT_3D('',#7,#3,#4);
#207=AXIS2_PLACEMENT_3D('',#208,#6,#4);
#208=CARTESIAN_POINT('',(0.,0.,1000.));
#210=AXIS2_PLACEMENT_3D('',#211,#3,#4);
#211=CARTESIAN_POINT('',(-500.,0.,0.));
#220=NEXT_ASSEMBLY_USAGE_OCCURRENCE('3','','',#202,#102,$);
#221=PRODUCT_DEFINITION_SHAPE('','',#220);
#222=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#223,#221);
#223=(REPRESENTATION_RELATIONSHIP('','',#205,#105)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#224)SHAPE_REPRESENTATION_RELATIONSHIP());
#224=ITEM_DEFINED_TRANSFORMATION('','',#106,#207);
#230=NEXT_ASSEMBLY_USAGE_OCCURRENCE('4','','',#202,#12,$);
#231=PRODUCT_DEFINITION_SHAPE('','',#230);
#232=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#233,#231);
#233=(REPRESENTATION_RELATIONSHIP('','',#15,#205)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#234)SHAPE_REPRESENTATION_RELATIONSHIP());
#234=ITEM_DEFINED_TRANSFORMATION('','',#8,#210);
)";

std::string StepFile(const std::string& records)
{
    return "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('d'),'2;1');\nFILE_NAME('n','t',('a'),('o'),'p','s','z');\n"
           "FILE_SCHEMA(('AP214'));\nENDSEC;\nDATA;\n" +
           records + "ENDSEC;\nEND-ISO-10303-21;\n";
}

std::string Edited(std::string text, const std::string& what, const std::string& by)
{
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos)
        text.replace(at, what.size(), by);
    return text;
}

using SBox = std::array<double, 6>; // xmin, ymin, zmin, xmax, ymax, zmax

struct SRead {
    std::string name;
    std::vector<SBox> faces; // the boxes of the faces' meshes, sorted
    double area = 0.0;       // of all faces
    std::vector<SP21Notice> notices;
};

SRead Read(const std::string& records)
{
    CCadScratch scratch;
    CSTEPReader reader{scratch.Write("a.stp", StepFile(records))};
    std::unique_ptr<CGroupArray> group;
    ReadStepFile(reader, group);
    SRead read;
    read.notices = reader.notices;
    if (!group)
        return read;
    read.name = group->GetName().ToUtf8();
    // A surface's own box holds its untrimmed rest; the mesh is the face.
    GenTrirepMT(*group, CTridesign(0.1, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
    if (std::unique_ptr<CGroupArray> surfaces = group->Select([](const CGeo& g) { return g.IsSurface(); }))
        surfaces->ForEachMember([&](const CGeo& face) {
            const testsupport::SMeshFigures mesh = testsupport::MeshFigures(static_cast<const CSurface&>(face));
            const SBox3D& b = mesh.box;
            read.faces.push_back({b.xmin, b.ymin, b.zmin, b.xmax, b.ymax, b.zmax});
            read.area += mesh.area;
        });
    std::sort(read.faces.begin(), read.faces.end());
    return read;
}

void ExpectFaces(const std::vector<SBox>& faces, std::vector<SBox> expected)
{
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(faces.size(), expected.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(faces[i][k], expected[i][k], 1e-6) << "face " << i << " coordinate " << k;
}

// The faces of the assembly as the frame holds them: the pair's two plates moved by the frame's
// placement of the pair ((x, y, z) onto (x, -z, y + 1000)), the plate it places itself.
const std::vector<SBox> kAssembled = {
    {100, 0, 1000, 110, 0, 1020}, // pair's first use: (100..110, 0..20, 0)
    {-20, 0, 1050, 0, 0, 1060},   // pair's second: (-20..0, 50..60, 0)
    {-500, 0, 0, -490, 20, 0},
};

} // namespace

TEST(STEPAssembly, EveryOccurrenceIsPlacedByItsChainOfPlacements)
{
    const SRead read = Read(std::string(kPart) + kAssembly);
    EXPECT_EQ(read.name, "frame"); // the top of the structure, though other definitions come first
    ExpectFaces(read.faces, kAssembled);
    EXPECT_NEAR(read.area, 3 * 200.0, 1e-6);
    for (const SP21Notice& notice : read.notices)
        EXPECT_EQ(notice.kind, SP21Notice::NO_SHAPE) << notice.keyword;
}

TEST(STEPAssembly, AnOccurrenceThatCannotBePlacedIsLeftOutAndCounted)
{
    const std::string base = std::string(kPart) + kAssembly;
    const struct {
        const char* why;
        std::string records;
        std::size_t leftOut; // index into kAssembled, or none
        std::int64_t occurrences;
    } cases[] = {
        {"a transformation between a point and a placement",
         Edited(base, "#124=ITEM_DEFINED_TRANSFORMATION('','',#8,#107);",
                "#124=ITEM_DEFINED_TRANSFORMATION('','',#7,#107);"),
         0, 4},
        {"a placement whose reference direction runs along its axis",
         Edited(base, "#109=AXIS2_PLACEMENT_3D('',#110,#3,#5);", "#109=AXIS2_PLACEMENT_3D('',#110,#3,#3);"), 1, 4},
        {"an occurrence without a representation that places it",
         base + "#240=NEXT_ASSEMBLY_USAGE_OCCURRENCE('5','','',#202,#12,$);\n", 3, 5},
        {"an occurrence that uses its own user: a cycle",
         base + "#240=NEXT_ASSEMBLY_USAGE_OCCURRENCE('5','','',#102,#102,$);\n", 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const SRead read = Read(c.records);
        std::vector<SBox> expected = kAssembled;
        if (c.leftOut < expected.size())
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(c.leftOut));
        ExpectFaces(read.faces, expected);
        const auto notice = std::find_if(read.notices.begin(), read.notices.end(),
                                         [](const SP21Notice& n) { return n.kind == SP21Notice::NOT_PLACED; });
        ASSERT_NE(notice, read.notices.end());
        EXPECT_EQ(notice->keyword, "NEXT_ASSEMBLY_USAGE_OCCURRENCE");
        EXPECT_EQ(notice->count, 1);
        EXPECT_EQ(notice->total, c.occurrences);
    }
}

// A representation holds the part twice through mapped items; the part's own representation
// is in centimetres and its map's origin is the part's placement at (1, 0, 0) cm: each copy is
// the part moved from that origin onto the item's target, in the part's own units.
TEST(STEPAssembly, MappedItemsPlaceTheirRepresentationInItsOwnUnits)
{
    const std::string part = Edited(kPart, "#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#2))",
                                    "#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNIT_ASSIGNED_CONTEXT((#90))") +
                             "#90=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.CENTI.,.METRE.));\n";
    const SRead read = Read(part + R"(#300=PRODUCT('M','mapped','',());
#301=PRODUCT_DEFINITION_FORMATION('','',#300);
#302=PRODUCT_DEFINITION('','',#301,$);
#303=PRODUCT_DEFINITION_SHAPE('','',#302);
#304=SHAPE_DEFINITION_REPRESENTATION(#303,#305);
#305=SHAPE_REPRESENTATION('mapped',(#306,#307),#1);
#306=MAPPED_ITEM('',#308,#207);
#307=MAPPED_ITEM('',#308,#210);
#308=REPRESENTATION_MAP(#60,#15);
#207=AXIS2_PLACEMENT_3D('',#208,#6,#4);
#208=CARTESIAN_POINT('',(0.,0.,1000.));
#210=AXIS2_PLACEMENT_3D('',#211,#3,#4);
#211=CARTESIAN_POINT('',(-500.,0.,0.));
)");
    EXPECT_EQ(read.name, "mapped");
    // The plate is (0..100, 0..200, 0) mm, (-10..90, 0..200, 0) from the origin of the map.
    ExpectFaces(read.faces, {{-10, 0, 1000, 90, 0, 1200}, {-510, 0, 0, -410, 200, 0}});
    EXPECT_NEAR(read.area, 2 * 20000.0, 1e-6);
    for (const SP21Notice& notice : read.notices)
        EXPECT_EQ(notice.kind, SP21Notice::NO_SHAPE) << notice.keyword;
}

// A few records nest into any number of copies: 21 levels that each use the next twice would
// place two million plates, far more than a file of a few hundred records backs. Nothing is
// copied; every occurrence is counted as left out.
TEST(STEPAssembly, AnAssemblyTooLargeToCopyPlacesNothing)
{
    std::string records = kPart;
    constexpr int kLevels = 21;
    for (int level = 0; level <= kLevels; ++level) {
        const int n = 1000 + 100 * level;
        const std::string d = "#" + std::to_string(n + 2);
        const std::string rep = level == kLevels ? "#15" : "#" + std::to_string(n + 5);
        records += "#" + std::to_string(n) + "=PRODUCT('L" + std::to_string(level) + "','','',());\n#" +
                   std::to_string(n + 1) + "=PRODUCT_DEFINITION_FORMATION('','',#" + std::to_string(n) + ");\n" + d +
                   "=PRODUCT_DEFINITION('','',#" + std::to_string(n + 1) + ",$);\n#" + std::to_string(n + 3) +
                   "=PRODUCT_DEFINITION_SHAPE('',''," + d + ");\n#" + std::to_string(n + 4) +
                   "=SHAPE_DEFINITION_REPRESENTATION(#" + std::to_string(n + 3) + "," + rep + ");\n";
        if (level == kLevels)
            break;
        const std::string next = "#" + std::to_string(n + 102);
        const std::string nextRep = level + 1 == kLevels ? "#15" : "#" + std::to_string(n + 105);
        records += rep + "=SHAPE_REPRESENTATION('',(#8),#1);\n";
        for (int use = 0; use < 2; ++use) {
            const int u = n + 10 + 10 * use;
            records += "#" + std::to_string(u) + "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('','',''," + d + "," + next +
                       ",$);\n";
            records += "#" + std::to_string(u + 1) + "=PRODUCT_DEFINITION_SHAPE('','',#" + std::to_string(u) + ");\n";
            records += "#" + std::to_string(u + 2) + "=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#" +
                       std::to_string(u + 3) + ",#" + std::to_string(u + 1) + ");\n";
            records += "#" + std::to_string(u + 3) + "=(REPRESENTATION_RELATIONSHIP('',''," + nextRep + "," + rep +
                       ")REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#" + std::to_string(u + 4) +
                       ")SHAPE_REPRESENTATION_RELATIONSHIP());\n";
            records += "#" + std::to_string(u + 4) + "=ITEM_DEFINED_TRANSFORMATION('','',#8,#8);\n";
        }
    }
    const SRead read = Read(records);
    EXPECT_TRUE(read.faces.empty());
    const auto notice = std::find_if(read.notices.begin(), read.notices.end(),
                                     [](const SP21Notice& n) { return n.kind == SP21Notice::NOT_PLACED; });
    ASSERT_NE(notice, read.notices.end());
    EXPECT_EQ(notice->count, 2 * kLevels);
    EXPECT_EQ(notice->total, 2 * kLevels);
}

// Two products side by side in one file, neither used by the other: both are read, each with
// its parts placed; the first names the result.
TEST(STEPAssembly, ProductsSideBySideAreAllRead)
{
    const SRead read = Read(std::string(kPart) + kAssembly + R"(#400=PRODUCT('B','stand','',());
#401=PRODUCT_DEFINITION_FORMATION('','',#400);
#402=PRODUCT_DEFINITION('','',#401,$);
#403=PRODUCT_DEFINITION_SHAPE('','',#402);
#404=SHAPE_DEFINITION_REPRESENTATION(#403,#405);
#405=SHAPE_REPRESENTATION('stand',(#406),#1);
#406=AXIS2_PLACEMENT_3D('',#407,#3,#4);
#407=CARTESIAN_POINT('',(0.,0.,-300.));
#410=NEXT_ASSEMBLY_USAGE_OCCURRENCE('6','','',#402,#12,$);
#411=PRODUCT_DEFINITION_SHAPE('','',#410);
#412=CONTEXT_DEPENDENT_SHAPE_REPRESENTATION(#413,#411);
#413=(REPRESENTATION_RELATIONSHIP('','',#15,#405)REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(#414)SHAPE_REPRESENTATION_RELATIONSHIP());
#414=ITEM_DEFINED_TRANSFORMATION('','',#8,#406);
)");
    EXPECT_EQ(read.name, "frame");
    std::vector<SBox> expected = kAssembled;
    expected.push_back({0, 0, -300, 10, 20, -300});
    ExpectFaces(read.faces, expected);
}
