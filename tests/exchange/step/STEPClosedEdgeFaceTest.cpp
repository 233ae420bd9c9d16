// A face bounded by closed edges (full circles) whose vertex lies anywhere on its circle: the
// face is the whole band between them, whatever parameter the vertex has on each circle. Checked
// against the exact areas (2πrh, π(r1 + r2)s), and against the reference kernel where the build
// has it, which shows the files say what the formulas say.

#include "exchange/CadImport.h"
#include "exchange/CadMessage.h"
#include "foundation/Output.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/TrimmedArea.h"
#include "geometry/core/Pi.h"
#include "testsupport/exchange/PeerFaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace closed_edge {

// A one-face shell on a cylinder (r1 == r2) or a cone (r1 at z 0, r2 at z h) about the z axis:
// its bottom circle's placement starts at `bottomReference`, its top circle's at +x, and its
// seam line runs from (r1, 0, 0) to (r2, 0, h), used up and down by the face's one loop.
std::string BandFile(double r1, double r2, double h, const char* bottomReference)
{
    const bool cone = r1 != r2;
    char surface[200];
    if (cone)
        std::snprintf(surface, sizeof surface, "#40=CONICAL_SURFACE('',#41,%.16E,%.16E);\n", r1,
                      std::atan((r2 - r1) / h));
    else
        std::snprintf(surface, sizeof surface, "#40=CYLINDRICAL_SURFACE('',#41,%.16E);\n", r1);
    const double length = std::hypot(r2 - r1, h);
    char geometry[2400];
    std::snprintf(geometry, sizeof geometry,
                  "#41=AXIS2_PLACEMENT_3D('',#42,#43,#44);\n"
                  "#42=CARTESIAN_POINT('',(0.,0.,0.));\n"
                  "#43=DIRECTION('',(0.,0.,1.));\n"
                  "#44=DIRECTION('',(1.,0.,0.));\n"
                  "#45=DIRECTION('',(%s));\n"
                  "#50=CIRCLE('',#51,%.16E);\n"
                  "#51=AXIS2_PLACEMENT_3D('',#42,#43,#45);\n"
                  "#52=CIRCLE('',#53,%.16E);\n"
                  "#53=AXIS2_PLACEMENT_3D('',#54,#43,#44);\n"
                  "#54=CARTESIAN_POINT('',(0.,0.,%.16E));\n"
                  "#55=LINE('',#60,#56);\n"
                  "#56=VECTOR('',#57,%.16E);\n"
                  "#57=DIRECTION('',(%.16E,0.,%.16E));\n"
                  "#60=CARTESIAN_POINT('',(%.16E,0.,0.));\n"
                  "#61=CARTESIAN_POINT('',(%.16E,0.,%.16E));\n"
                  "#62=VERTEX_POINT('',#60);\n"
                  "#63=VERTEX_POINT('',#61);\n"
                  "#70=EDGE_CURVE('',#62,#62,#50,.T.);\n"
                  "#71=EDGE_CURVE('',#63,#63,#52,.T.);\n"
                  "#72=EDGE_CURVE('',#62,#63,#55,.T.);\n"
                  "#80=ORIENTED_EDGE('',*,*,#70,.T.);\n"
                  "#81=ORIENTED_EDGE('',*,*,#72,.T.);\n"
                  "#82=ORIENTED_EDGE('',*,*,#71,.F.);\n"
                  "#83=ORIENTED_EDGE('',*,*,#72,.F.);\n"
                  "#84=EDGE_LOOP('',(#80,#81,#82,#83));\n"
                  "#85=FACE_OUTER_BOUND('',#84,.T.);\n"
                  "#86=ADVANCED_FACE('band',(#85),#40,.T.);\n"
                  "#87=OPEN_SHELL('',(#86));\n"
                  "#88=SHELL_BASED_SURFACE_MODEL('',(#87));\n",
                  bottomReference, r1, r2, h, length, (r2 - r1) / length, h / length, r1, r2, h);
    return std::string("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('band'),'2;1');\n"
                       "FILE_NAME('band','t',('a'),('o'),'p','s','z');\nFILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\n"
                       "DATA;\n"
                       "#1=PRODUCT('band','band','',(#9));\n"
                       "#2=PRODUCT_DEFINITION_FORMATION('','',#1);\n"
                       "#3=PRODUCT_DEFINITION('','',#2,#8);\n"
                       "#4=PRODUCT_DEFINITION_SHAPE('','',#3);\n"
                       "#5=SHAPE_DEFINITION_REPRESENTATION(#4,#6);\n"
                       "#6=MANIFOLD_SURFACE_SHAPE_REPRESENTATION('',(#41,#88),#20);\n"
                       "#7=APPLICATION_CONTEXT('automotive design');\n"
                       "#8=PRODUCT_DEFINITION_CONTEXT('part definition',#7,'design');\n"
                       "#9=PRODUCT_CONTEXT('',#7,'mechanical');\n"
                       "#20=(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#24))"
                       "GLOBAL_UNIT_ASSIGNED_CONTEXT((#21,#22,#23))REPRESENTATION_CONTEXT('',''));\n"
                       "#21=(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.));\n"
                       "#22=(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.));\n"
                       "#23=(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT());\n"
                       "#24=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#21,'distance_accuracy_value','');\n") +
           surface + geometry + "ENDSEC;\nEND-ISO-10303-21;\n";
}

// The file written to a temporary folder of its own, removed afterwards.
class CBandFile {
public:
    explicit CBandFile(const std::string& text)
    {
        std::string pattern = (fs::temp_directory_path() / "tolmir-band-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            m_folder = pattern;
            m_path = m_folder / "band.stp";
            std::ofstream(m_path, std::ios::binary) << text;
        }
    }
    ~CBandFile()
    {
        std::error_code ec;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_folder, m_path;
};

} // namespace closed_edge

TEST(STEPClosedEdgeFace, ABandBetweenTwoFullCirclesIsWholeWhereverTheirVerticesLie)
{
    SetOutputCallback([](std::int32_t, const CString&) {});
    struct SCase {
        const char* what;
        double r1, r2, h;
        const char* bottomReference; // where the bottom circle's parameter starts
    };
    for (const SCase& c : {SCase{"cylinder, bottom circle from -y", 18, 18, 33, "0.,-1.,0."},
                           SCase{"cylinder, both circles from +x", 18, 18, 33, "1.,0.,0."},
                           SCase{"cylinder, bottom circle from +y", 18, 18, 33, "0.,1.,0."},
                           SCase{"cylinder, bottom circle from -x", 18, 18, 33, "-1.,0.,0."},
                           SCase{"cone frustum, bottom circle from -y", 10, 18, 33, "0.,-1.,0."},
                           SCase{"cone frustum, bottom circle from a slant", 10, 18, 33, "0.6,0.8,0."}}) {
        SCOPED_TRACE(c.what);
        const double exact = kPi * (c.r1 + c.r2) * std::hypot(c.r2 - c.r1, c.h); // 2πrh for a cylinder
        const closed_edge::CBandFile file(closed_edge::BandFile(c.r1, c.r2, c.h, c.bottomReference));
        ASSERT_FALSE(file.Path().empty());
        if (peer::Available()) { // the file says what the formula says
            const peer::SRead reference = peer::ReadFaces(file.Path());
            ASSERT_TRUE(reference.ok) << reference.status;
            ASSERT_EQ(reference.faces.size(), 1u);
            EXPECT_NEAR(reference.faces[0].area, exact, 1e-6 * exact);
        }
        std::unique_ptr<CGeo> geometry;
        CCadMessageLog log;
        std::string report;
        SetCadImportHooks({}, [&report](const CString& text) { report = text.ToUtf8(); });
        const bool imported = ImportCadFile(CString(file.Path().string()), 0, geometry, log);
        std::string entries;
        for (const SCadMessage& m : log.Entries())
            entries += std::to_string(m.code) + " " + m.file.ToUtf8() + "; ";
        SetCadImportHooks({}, {});
        ASSERT_TRUE(imported) << entries << report;
        auto* group = dynamic_cast<CGroupArray*>(geometry.get());
        ASSERT_NE(group, nullptr);
        GenTrirepMT(*group, CTridesign(0.005, 1000.0, 0.26, 1, TRIDESIGN_DEFAULT));
        std::unique_ptr<CGroupArray> surfaces = group->Select([](const CGeo& g) { return g.IsSurface(); });
        ASSERT_TRUE(surfaces);
        ASSERT_EQ(surfaces->GetSize(), 1);
        const auto& band = static_cast<const CSurface&>(*surfaces->GetAt(0));
        // The mesh's chords lie inside the circles: a little short of the exact area, never more.
        EXPECT_NEAR(MeshedArea(band), exact, 1e-3 * exact);
        EXPECT_NEAR(TrimmedArea(band, 96, 4), exact, 1e-2 * exact);
        const SBox3D box = group->GetBoundingBox();
        EXPECT_NEAR(box.zmin, 0.0, 1e-6);
        EXPECT_NEAR(box.zmax, c.h, 1e-6);
        EXPECT_NEAR(box.xmin, -c.r2, 1e-3);
        EXPECT_NEAR(box.ymin, -c.r2, 1e-3);
    }
}

