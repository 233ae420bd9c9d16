// A reference reader for tests only: reads a STEP or IGES file with an independent CAD kernel and
// prints what it makes of each face, so that tests can hold our faces against it. The program
// and its layers never link this kernel.
//
// Usage: peer_faces <file.stp|.step|.igs|.iges>
// Output, one line each, lengths in millimetres (the kernel converts the file's unit):
//   face <index> <area> <xmin> <ymin> <zmin> <xmax> <ymax> <zmax>   (one per face, reader's order)
//   faces <count>
//   status ok | status fail <reason>
// A face's area is the surface's area element integrated over the triangles of the face's mesh
// in its parameter plane, by a rule of degree 5 on each (on its quarters while they disagree
// with the whole): exact on the surface, bounded by the mesh's polygon of the face's
// parameter-space curves. The kernel's own integration takes one fixed set of points along a
// whole edge, which is off by several percent where an edge's parameter-space curve turns
// inside it (a trim polyline, a curve projected across a strip of the surface): 0.95 and 1.05
// of the area on single faces that both meshes agree on to 0.1 %. A face the kernel does not
// mesh keeps the kernel's integration.
// A face's box is the kernel's tight box cut down to its mesh's nodes (which lie on the face)
// widened by the mesh's deflection: the tight box of a face bounded by spline curves is taken
// round their control points and may stand out of the face by a millimetre.
// Exit code 0 when the file was read, 1 when it was not, 2 on a wrong command line.

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <XSControl_Reader.hxx>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The 7-point rule of degree 5 on a triangle: barycentric points and weights summing to 1.
struct SRulePoint {
    double a, b, c, weight;
};
constexpr double kCentreWeight = 0.225;
constexpr double kInnerWeight = 0.132394152788506;
constexpr double kOuterWeight = 0.125939180544827;
constexpr double kInnerA = 0.059715871789770, kInnerB = 0.470142064105115;
constexpr double kOuterA = 0.797426985353087, kOuterB = 0.101286507323456;
constexpr SRulePoint kRule[] = {
    {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, kCentreWeight}, {kInnerA, kInnerB, kInnerB, kInnerWeight},
    {kInnerB, kInnerA, kInnerB, kInnerWeight},        {kInnerB, kInnerB, kInnerA, kInnerWeight},
    {kOuterA, kOuterB, kOuterB, kOuterWeight},        {kOuterB, kOuterA, kOuterB, kOuterWeight},
    {kOuterB, kOuterB, kOuterA, kOuterWeight},
};

// Halvings of a triangle's sides at most, and the relative change of its integral below which
// the rule counts as exact on it: a mesh's triangle of a flat face spans the face, and a rational
// surface's area element over it is no polynomial.
constexpr int kMostHalvings = 4;
constexpr double kRuleAgreement = 1e-7;

double RuleOver(const BRepAdaptor_Surface& surface, const gp_Pnt2d& p1, const gp_Pnt2d& p2, const gp_Pnt2d& p3)
{
    const double half = 0.5 * std::fabs((p2.X() - p1.X()) * (p3.Y() - p1.Y()) - (p3.X() - p1.X()) * (p2.Y() - p1.Y()));
    double sum = 0.0;
    for (const SRulePoint& r : kRule) {
        gp_Pnt point;
        gp_Vec du, dv;
        surface.D1(r.a * p1.X() + r.b * p2.X() + r.c * p3.X(), r.a * p1.Y() + r.b * p2.Y() + r.c * p3.Y(), point, du, dv);
        sum += r.weight * du.Crossed(dv).Magnitude();
    }
    return half * sum;
}

// The integral over the triangle, its sides halved until the rule on the four halves agrees
// with the rule on the whole.
double AreaOver(const BRepAdaptor_Surface& surface, const gp_Pnt2d& p1, const gp_Pnt2d& p2, const gp_Pnt2d& p3,
                double whole, int halvings)
{
    const gp_Pnt2d m12((p1.XY() + p2.XY()) / 2.0), m23((p2.XY() + p3.XY()) / 2.0), m31((p3.XY() + p1.XY()) / 2.0);
    const double parts[4] = {RuleOver(surface, p1, m12, m31), RuleOver(surface, m12, p2, m23),
                             RuleOver(surface, m31, m23, p3), RuleOver(surface, m12, m23, m31)};
    const double halves = parts[0] + parts[1] + parts[2] + parts[3];
    if (halvings >= kMostHalvings || std::fabs(halves - whole) <= kRuleAgreement * std::fabs(halves))
        return halves;
    return AreaOver(surface, p1, m12, m31, parts[0], halvings + 1) + AreaOver(surface, m12, p2, m23, parts[1], halvings + 1) +
           AreaOver(surface, m31, m23, p3, parts[2], halvings + 1) + AreaOver(surface, m12, m23, m31, parts[3], halvings + 1);
}

// The face's area over its mesh in the parameter plane; negative without such a mesh.
double MeshParameterArea(const TopoDS_Face& face)
{
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
    if (mesh.IsNull() || !mesh->HasUVNodes() || mesh->NbTriangles() == 0)
        return -1.0;
    const BRepAdaptor_Surface surface(face, false);
    double area = 0.0;
    for (int i = 1; i <= mesh->NbTriangles(); ++i) {
        int n1 = 0, n2 = 0, n3 = 0;
        mesh->Triangle(i).Get(n1, n2, n3);
        const gp_Pnt2d p1 = mesh->UVNode(n1), p2 = mesh->UVNode(n2), p3 = mesh->UVNode(n3);
        area += AreaOver(surface, p1, p2, p3, RuleOver(surface, p1, p2, p3), 0);
    }
    return area;
}

int Fail(const std::string& reason)
{
    std::printf("faces 0\nstatus fail %s\n", reason.c_str());
    return 1;
}

std::string LowerExtension(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// Reads the file and gives the kernel's one shape of all its roots.
TopoDS_Shape Read(XSControl_Reader& reader, const std::string& path, std::string& error)
{
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) {
        error = "unreadable";
        return {};
    }
    reader.TransferRoots();
    return reader.OneShape();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: peer_faces <file.stp|.step|.igs|.iges>\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string ext = LowerExtension(path);
    // The kernel's own messages would mix with the face lines on standard output.
    Message::DefaultMessenger()->ChangePrinters().Clear();
    try {
        std::unique_ptr<XSControl_Reader> reader;
        if (ext == "stp" || ext == "step") {
            reader = std::make_unique<STEPControl_Reader>();
        } else if (ext == "igs" || ext == "iges") {
            reader = std::make_unique<IGESControl_Reader>();
        } else {
            return Fail("not a STEP or IGES file name");
        }
        Interface_Static::SetCVal("xstep.cascade.unit", "MM");
        std::string error;
        const TopoDS_Shape shape = Read(*reader, path, error);
        if (!error.empty())
            return Fail(error);
        int count = 0;
        if (!shape.IsNull()) {
            Bnd_Box whole;
            BRepBndLib::Add(shape, whole);
            const double deflection = whole.IsVoid() ? 0.01 : std::max(1e-3, 2e-4 * std::sqrt(whole.SquareExtent()));
            BRepMesh_IncrementalMesh mesher(shape, deflection, false, 0.1, false);
            for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
                const TopoDS_Face& face = TopoDS::Face(faces.Current());
                GProp_GProps props;
                BRepGProp::SurfaceProperties(face, props);
                Bnd_Box box;
                BRepBndLib::AddOptimal(face, box, false, false);
                double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
                if (!box.IsVoid())
                    box.Get(x0, y0, z0, x1, y1, z1);
                TopLoc_Location location;
                const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
                if (!box.IsVoid() && !mesh.IsNull() && mesh->NbNodes() > 0) {
                    Bnd_Box nodes;
                    for (int i = 1; i <= mesh->NbNodes(); ++i)
                        nodes.Add(mesh->Node(i).Transformed(location.Transformation()));
                    nodes.SetGap(0.0);
                    double n0 = 0, m0 = 0, k0 = 0, n1 = 0, m1 = 0, k1 = 0;
                    nodes.Get(n0, m0, k0, n1, m1, k1);
                    x0 = std::max(x0, n0 - deflection);
                    y0 = std::max(y0, m0 - deflection);
                    z0 = std::max(z0, k0 - deflection);
                    x1 = std::min(x1, n1 + deflection);
                    y1 = std::min(y1, m1 + deflection);
                    z1 = std::min(z1, k1 + deflection);
                }
                const double meshArea = MeshParameterArea(face);
                std::printf("face %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", count, meshArea >= 0.0 ? meshArea : props.Mass(), x0, y0, z0, x1,
                            y1, z1);
                ++count;
            }
        }
        std::printf("faces %d\nstatus ok\n", count);
        return 0;
    } catch (const Standard_Failure& failure) {
        return Fail(std::string("kernel exception ") + failure.GetMessageString());
    } catch (const std::exception& failure) {
        return Fail(std::string("exception ") + failure.what());
    }
}
