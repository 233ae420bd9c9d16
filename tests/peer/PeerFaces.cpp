// A reference reader for tests only: reads a STEP or IGES file with an independent CAD kernel and
// prints what it makes of each face, so that tests can hold our faces against it. The program
// and its layers never link this kernel.
//
// Usage: peer_faces <file.stp|.step|.igs|.iges>
// Output, one line each, lengths in millimetres (the kernel converts the file's unit):
//   face <index> <area> <xmin> <ymin> <zmin> <xmax> <ymax> <zmax>   (one per face, reader's order)
//   faces <count>
//   status ok | status fail <reason>
// A face's box is the kernel's tight box cut down to its mesh's nodes (which lie on the face)
// widened by the mesh's deflection: the tight box of a face bounded by spline curves is taken
// round their control points and may stand out of the face by a millimetre.
// Exit code 0 when the file was read, 1 when it was not, 2 on a wrong command line.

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
#include <cmath>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

namespace {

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
                std::printf("face %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", count, props.Mass(), x0, y0, z0, x1,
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
