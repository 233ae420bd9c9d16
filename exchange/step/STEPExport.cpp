/*
 * Turns a group of surfaces into the text of a STEP file and checks the result by reading it back.
 * The exporting form of BuildStepExport hands its sink the header, the units and product records,
 * the faces one after another, and last the shells and the shape; WriteStepFile uses a sink that
 * prints and flushes, while the in-memory form collects the records. An SP21Export carries the
 * state between these steps: the instance counter, the contexts that later records refer to, and
 * the record numbers of shared edges, vertices and surfaces. The order of calls matters, since a
 * record can only refer to numbers already taken: application context first, then units, product,
 * faces and shape.
 */
#include "exchange/step/STEPExport.h"

#include "exchange/CadJob.h"
#include "exchange/ExportReadBack.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPWriter.h"
#include "foundation/AppIdentity.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/Tolerances.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/Surface.h"
#include "platform/ParallelFor.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

void SP21Export::CheckReal(double v)
{
    // NaN and both infinities are refused. When this throws while AddRecord fills its parameters,
    // AddRecord removes the half-built record before the exception goes on.
    if (!std::isfinite(v))
        throw CRefusedGeometry("a number that is not finite");
}

SP21Value SP21Export::MakeReal(double v)
{
    CheckReal(v);
    return SP21Value::Real(v);
}

// The parts arrive finished, so a number refused while a caller builds them throws before the
// record list is touched.
void SP21Export::AddComplex(std::uint64_t n, std::vector<SP21Value> parts)
{
    SP21Record record;
    record.kind = P21R_INSTANCE;
    record.instance = n;
    record.value = SP21Value::List(P21V_COMPLEX, std::move(parts));
    records->push_back(std::move(record));
}

// Header records carry no instance number and take none from the counter, so the data records
// start at #1.
void SP21Export::AddHeaderRecord(std::string keyword, std::vector<SP21Value> params)
{
    SP21Record record;
    record.kind = P21R_KEYWORD;
    record.value = SP21Value::Typed(std::move(keyword), std::move(params));
    records->push_back(std::move(record));
}

// ---- time stamp

namespace {

// Guards g_clock, which one thread may replace while another is exporting.
std::mutex g_clockMutex;
StepClock g_clock;

std::string CurrentTimeStamp()
{
    {
        // The replacement clock runs with the lock held, so it must not call SetStepExportClock
        // itself: the mutex is not recursive.
        const std::lock_guard lock(g_clockMutex);
        if (g_clock)
            return g_clock();
    }
    return FormatStepTimeStamp(std::time(nullptr));
}

// An empty input gives an empty list, not a list holding one empty string.
std::vector<SP21Value> Strings(const std::vector<CString>& texts)
{
    std::vector<SP21Value> list;
    for (const CString& t : texts)
        list.push_back(SP21Value::Text(P21V_STRING, t.ToUtf8()));
    return list;
}

SP21Value Str(const CString& text) { return SP21Value::Text(P21V_STRING, text.ToUtf8()); }

} // namespace

void SetStepExportClock(StepClock clock)
{
    const std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

std::string FormatStepTimeStamp(std::time_t t)
{
    // localtime_r fills the caller's own structure, so exports on several threads do not overwrite
    // each other's time. It returns null when the year cannot be represented.
    std::tm local{};
    if (!localtime_r(&t, &local))
        throw std::invalid_argument("the current time has no local time");
    char buffer[128];
    // strftime returns 0 when the text does not fit, and the string built from n is then empty. %z
    // writes the offset without a colon, as in +0100.
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%FT%T%z", &local);
    return std::string(buffer, n);
}

SP21Header MakeStepExportHeader(const std::string& path, const std::string& stamp)
{
    SP21Header header;
    header.name = CString(path);
    header.implementationLevel = CString("2;1");
    header.timeStamp = CString(stamp);
    header.preprocessorVersion = CString("BRUNOK-Engineering STEP processor 1.01");
    const SAppIdentity& app = GetAppIdentity();
    header.originatingSystem = CString(app.productName.ToUtf8() + " " + app.versionText.ToUtf8());
    return header;
}

// ---- product structure, contexts and units

namespace {

// Declares lengths as millimetres. The number is taken and the record appended at once, as in the
// other unit writers, which keeps numbers in file order.
std::uint64_t WriteStepLengthUnit(SP21Export& s)
{
    const std::uint64_t n = s.TakeNumber();
    // The parts stand in alphabetical order, so NAMED_UNIT comes second here but first in the two
    // angle units, and SOLID_ANGLE_UNIT comes after SI_UNIT. The dimensions of NAMED_UNIT are
    // marked as derived because the SI unit determines them.
    s.AddComplex(n, {StepPart("LENGTH_UNIT"), StepPart("NAMED_UNIT", SP21Export::MakeDerived()),
                     StepPart("SI_UNIT", SP21Export::MakeEnum("MILLI"), SP21Export::MakeEnum("METRE"))});
    return n;
}

std::uint64_t WriteStepPlaneAngleUnit(SP21Export& s)
{
    const std::uint64_t n = s.TakeNumber();
    s.AddComplex(n, {StepPart("NAMED_UNIT", SP21Export::MakeDerived()), StepPart("PLANE_ANGLE_UNIT"),
                     StepPart("SI_UNIT", SP21Export::MakeUnset(), SP21Export::MakeEnum("RADIAN"))});
    return n;
}

std::uint64_t WriteStepSolidAngleUnit(SP21Export& s)
{
    const std::uint64_t n = s.TakeNumber();
    s.AddComplex(n, {StepPart("NAMED_UNIT", SP21Export::MakeDerived()),
                     StepPart("SI_UNIT", SP21Export::MakeUnset(), SP21Export::MakeEnum("STERADIAN")),
                     StepPart("SOLID_ANGLE_UNIT")});
    return n;
}

std::uint64_t WriteStepUncertainty(SP21Export& s, std::uint64_t lengthUnit)
{
    const std::uint64_t n = s.TakeNumber();
    // StepPart serves here to make a typed parameter, LENGTH_MEASURE(value), not a part of a
    // complex instance. lengthUnit is a std::uint64_t and therefore becomes a reference.
    s.AddRecord(n, "UNCERTAINTY_MEASURE_WITH_UNIT", StepPart("LENGTH_MEASURE", tol::kStepDistanceAccuracy), lengthUnit,
                "distance_accuracy_value", "CONFUSED CURVE UNCERTAINTY");
    return n;
}

// Thrown to end an export that was asked to stop.
struct SStepStopped {};


// Printed text is handed to the file once it reaches this size.
constexpr std::size_t kStepWriteChunk = std::size_t(1) << 20;

} // namespace

// Writes the units first, because the context refers to them. In BuildStepExport numbers 1 and 2
// are already gone, so length, angle, solid angle and uncertainty become #3 to #6 and the context
// #7.
std::uint64_t WriteStepRepresentationContext(SP21Export& s)
{
    const std::uint64_t length = WriteStepLengthUnit(s);
    const std::uint64_t angle = WriteStepPlaneAngleUnit(s);
    const std::uint64_t solid = WriteStepSolidAngleUnit(s);
    const std::uint64_t uncertainty = WriteStepUncertainty(s, length);
    const std::uint64_t n = s.TakeNumber();
    // The argument type chooses the parameter's form: std::int32_t{3} is written as the integer 3,
    // the number of dimensions, while a std::uint64_t 3 would become the reference #3.
    s.AddComplex(n, {StepPart("GEOMETRIC_REPRESENTATION_CONTEXT", std::int32_t{3}),
                     StepPart("GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT", std::vector<SP21Value>{SP21Value::Reference(uncertainty)}),
                     StepPart("GLOBAL_UNIT_ASSIGNED_CONTEXT",
                              std::vector<SP21Value>{SP21Value::Reference(length), SP21Value::Reference(angle),
                                                     SP21Value::Reference(solid)}),
                     StepPart("REPRESENTATION_CONTEXT", " ", " ")});
    // Kept for the shape and presentation representations, which WriteStepShape writes after the
    // faces.
    s.representationContext = n;
    return n;
}

// Needs s.applicationContext to be set, since two of its records refer to it. Returns the product
// definition, to which WriteStepShape later attaches the shape. After the contexts of
// BuildStepExport its records are #8 to #12, so the first face begins at #13.
std::uint64_t WriteStepProduct(SP21Export& s)
{
    const std::uint64_t context = s.TakeNumber();
    s.AddRecord(context, "PRODUCT_CONTEXT", " ", s.applicationContext, " ");
    const std::uint64_t product = s.TakeNumber();
    s.AddRecord(product, "PRODUCT", " ", " ", " ", std::vector<SP21Value>{SP21Value::Reference(context)});
    const std::uint64_t formation = s.TakeNumber();
    s.AddRecord(formation, "PRODUCT_DEFINITION_FORMATION", " ", " ", product);
    const std::uint64_t definitionContext = s.TakeNumber();
    s.AddRecord(definitionContext, "PRODUCT_DEFINITION_CONTEXT", " ", s.applicationContext, " ");
    const std::uint64_t definition = s.TakeNumber();
    s.AddRecord(definition, "PRODUCT_DEFINITION", " ", " ", formation, definitionContext);
    return definition;
}

namespace {

// The faces of one shell (positions in the list of written faces) and whether it is closed.
struct SStepShell {
    std::vector<std::size_t> faces;
    // ShellsOf starts each shell as closed and clears the flag at the first flaw it finds.
    bool closed = false;
};

// Finds the representative of a set and shortens the path on the way by pointing each visited
// entry at its grandparent. With parent = {0, 0, 1, 2}, Root(3) sets parent[3] to 1, goes on to 1,
// finds its parent 0 there and returns 0.
std::size_t Root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

// The written faces grouped by the edges they share. A shell is closed when each of its edges
// is used exactly twice, once in each direction.
std::vector<SStepShell> ShellsOf(const std::vector<SStepPreparedFace>& prepared, const std::vector<std::size_t>& written,
                                 std::size_t edgeCount)
{
    // A union-find over positions in `written`, not over indices into `prepared`; faces left out
    // never take part.
    std::vector<std::size_t> parent(written.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    constexpr std::size_t kNone = ~std::size_t{0};
    std::vector<std::size_t> firstFace(edgeCount, kNone);
    std::vector<int> forward(edgeCount, 0), backward(edgeCount, 0);
    for (std::size_t i = 0; i < written.size(); ++i)
        for (const SStepBound& bound : prepared[written[i]].bounds)
            for (const SStepEdgeUse& use : bound.uses) {
                // A turned face runs its loops the other way, so its direction flips: a forward
                // use on a reversed face counts as backward. Without this, two neighbours of which
                // one was turned would seem to run their edge the same way.
                ++(use.forward != prepared[written[i]].reversed ? forward : backward)[use.edge];
                // The first face met on an edge stands for it, and each later one is joined to
                // that face's set. A face that uses an edge twice, as along a seam, is joined to
                // itself, which changes nothing.
                if (firstFace[use.edge] == kNone)
                    firstFace[use.edge] = i;
                else
                    parent[Root(parent, i)] = Root(parent, firstFace[use.edge]);
            }
    std::vector<SStepShell> shells;
    std::vector<std::size_t> shellOf(written.size(), kNone);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t root = Root(parent, i);
        // Shells are numbered by their first face, so their order follows the order of the written
        // faces and not which position became the root.
        if (shellOf[root] == kNone) {
            shellOf[root] = shells.size();
            shells.push_back({{}, true});
        }
        SStepShell& shell = shells[shellOf[root]];
        shell.faces.push_back(i);
        for (const SStepBound& bound : prepared[written[i]].bounds) {
            // An unshared bound has no edges to count, so nothing can show that a neighbour meets
            // it.
            if (!bound.shared || bound.uses.empty())
                shell.closed = false;
            for (const SStepEdgeUse& use : bound.uses)
                if (forward[use.edge] != 1 || backward[use.edge] != 1)
                    shell.closed = false;
        }
        // The loop above sees nothing on a face without bounds, so such a face has to open the
        // shell here.
        if (prepared[written[i]].bounds.empty())
            shell.closed = false;
    }
    return shells;
}

// The shells and the shape: closed shells alone are solids of an advanced B-rep; with any open
// one, all shells form a surface model.
void WriteStepShape(SP21Export& s, std::uint64_t definition, const std::vector<SP21Value>& faces,
                    const std::vector<SStepShell>& shells)
{
    // One open shell decides for the whole part. The caller passes at least one written face, so
    // the list is not empty, a case in which all_of would be true.
    const bool solids = std::all_of(shells.begin(), shells.end(), [](const SStepShell& sh) { return sh.closed; });
    std::vector<SP21Value> items;
    std::vector<SP21Value> shellRefs;
    for (const SStepShell& shell : shells) {
        std::vector<SP21Value> members;
        // Shell positions index `faces` directly, because BuildStepExport appends to `faces` and
        // `written` together.
        for (std::size_t i : shell.faces)
            members.push_back(faces[i]);
        const std::uint64_t n = s.TakeNumber();
        // A closed shell keeps its own record type even when an open one elsewhere makes the part
        // a surface model.
        if (shell.closed)
            s.AddRecord(n, "CLOSED_SHELL", "Closed Shell", std::move(members));
        else
            s.AddRecord(n, "OPEN_SHELL", "Open Shell", std::move(members));
        if (solids) {
            const std::uint64_t brep = s.TakeNumber();
            // Each closed shell becomes a solid of its own, so two separate closed bodies give two
            // items in one representation.
            s.AddRecord(brep, "MANIFOLD_SOLID_BREP", "", n);
            items.push_back(SP21Value::Reference(brep));
        } else {
            shellRefs.push_back(SP21Value::Reference(n));
        }
    }
    if (!solids) {
        const std::uint64_t model = s.TakeNumber();
        s.AddRecord(model, "SHELL_BASED_SURFACE_MODEL", "", std::move(shellRefs));
        items.push_back(SP21Value::Reference(model));
    }
    const std::uint64_t shape = s.TakeNumber();
    s.AddRecord(shape, "PRODUCT_DEFINITION_SHAPE", " ", " ", definition);
    const std::uint64_t representation = s.TakeNumber();
    // The representation type must match its items: solids in the one case, the single surface
    // model in the other.
    s.AddRecord(representation, solids ? "ADVANCED_BREP_SHAPE_REPRESENTATION" : "MANIFOLD_SURFACE_SHAPE_REPRESENTATION",
                " ", std::move(items), s.representationContext);
    const std::uint64_t sdr = s.TakeNumber();
    s.AddRecord(sdr, "SHAPE_DEFINITION_REPRESENTATION", shape, representation);
    // The styled items were gathered while the faces were written; a part without any gets no
    // presentation record.
    if (!s.styledItems.empty()) {
        std::vector<SP21Value> styled;
        for (std::uint64_t item : s.styledItems)
            styled.push_back(SP21Value::Reference(item));
        const std::uint64_t presentation = s.TakeNumber();
        s.AddRecord(presentation, "MECHANICAL_DESIGN_GEOMETRIC_PRESENTATION_REPRESENTATION", " ", std::move(styled),
                    s.representationContext);
    }
}

} // namespace

// `job` and `facesLeftOut` may be null. A stop leaves by throwing SStepStopped, with the pieces
// handed over so far already in the sink, and `facesLeftOut` is set only when the build completes.
// The sink must accept an empty piece.
void BuildStepExport(const CGroupArray& group, const SP21Header& header, CCadJob* job, std::int64_t* facesLeftOut,
                     const StepRecordSink& sink)
{
    std::vector<SP21Record> pending;
    SP21Export s;

    s.records = &pending;
    s.AddHeaderRecord("FILE_DESCRIPTION", {SP21Value::List(P21V_LIST, Strings(header.description)),
                                           SP21Value::Text(P21V_STRING, "2;1")});
    s.AddHeaderRecord("FILE_NAME", {Str(header.name), Str(header.timeStamp),
                                    SP21Value::List(P21V_LIST, Strings(header.authors)),
                                    SP21Value::List(P21V_LIST, Strings(header.organisations)),
                                    Str(header.preprocessorVersion), Str(header.originatingSystem),
                                    Str(header.authorisation)});
    s.AddHeaderRecord("FILE_SCHEMA", {SP21Value::List(P21V_LIST, {SP21Value::Text(
                                                                     P21V_STRING, "AUTOMOTIVE_DESIGN { 1 0 10303 214 2 1 1 }")})});
    const auto hand = [&](bool isHeader) {
        // The sink goes first, because KeepStepPoints moves point records out of the list and they
        // would be missing from the output if it ran earlier.
        sink(pending, isHeader);
        KeepStepPoints(s, pending);
        pending.clear();
    };
    hand(true);

    s.applicationContext = s.TakeNumber();
    s.AddRecord(s.applicationContext, "APPLICATION_CONTEXT", " ");
    const std::uint64_t protocol = s.TakeNumber();
    s.AddRecord(protocol, "APPLICATION_PROTOCOL_DEFINITION", "international standard", "automotive_design",
                std::int32_t{2010}, s.applicationContext);
    WriteStepRepresentationContext(s);
    const std::uint64_t definition = WriteStepProduct(s);

    std::vector<const CSurface*> surfaces;
    CollectFaces(group, surfaces);
    std::vector<SP21Value> faces;
    hand(false);
    // The bounds of all faces are built at once on the platform's threads, then joined into
    // shared edges; the records follow one face after the other, so the numbers and the bytes
    // do not depend on the threads.
    std::vector<SStepPreparedFace> prepared(surfaces.size());
    // Each call fills only its own element of a vector that is already at full size, so no lock is
    // needed. What goes wrong in one face is stored in its `failure` and not thrown across
    // threads.
    platform::ParallelFor(static_cast<std::int64_t>(prepared.size()), platform::ParallelSchedule::kDynamic,
                          [&](std::int64_t k, int) {
                              // A stopped export writes nothing more; the face loop ends it.
                              if (job && job->StopRequested())
                                  return;
                              const auto i = static_cast<std::size_t>(k);
                              PrepareStepFace(*surfaces[i], prepared[i]);
                          });
    // Checked before the topology is built, since faces skipped by a stop have no bounds. The
    // workers only ask StopRequested; the calling thread asks Stopped and ends the export.
    if (job && job->Stopped() && !surfaces.empty())
        throw SStepStopped{};
    SStepTopology topology;
    // The topology must come before the parameter-plane curves, which are made per edge use, and
    // the uses exist only once the chains have been joined.
    BuildStepTopology(prepared, topology);
    BuildStepPcurves(prepared, topology);
    s.topology = &topology;
    s.faces = &prepared;
    s.surfaceRecords.assign(prepared.size(), 0);
    std::vector<std::size_t> written; // the faces written, by index into `prepared`
    for (std::size_t k = 0; k < prepared.size(); ++k) {
        const CSurface* surface = surfaces[k];
        if (job && job->Stopped())
            throw SStepStopped{};
        // A face that cannot be written leaves no records behind, so the numbering stays gapless,
        // and the edges and vertices it wrote first are written again by the next face using them.
        const std::size_t mark = pending.size();
        // From here the state is noted that a face left out must restore: the counter, the number
        // of styled items and the parameter context. The three cleared lists collect what this
        // face is the first to write.
        const std::uint64_t next = s.nextInstance;
        const std::size_t styles = s.styledItems.size();
        s.newEdges.clear();
        s.newVertices.clear();
        s.newSurfaces.clear();
        const std::uint64_t context = s.parameterContext;
        s.prepared = &prepared[k];
        // A result of 0 drops just this face, while an exception that leaves the call ends the
        // whole export.
        const std::uint64_t face = WriteStepGeometry(s, *surface);
        s.prepared = nullptr;
        // Frees the converted surface once its face is done, so memory falls as the export moves
        // on.
        prepared[k].converted.reset();
        if (face == 0) {
            // Undoes the face. If it began at #57 and had reached #80, its records go and the next
            // face begins at #57 again. The recorded numbers of its new edges, vertices and
            // surfaces must return to 0 as well, or later faces would refer to records that are
            // gone.
            pending.resize(mark);
            s.nextInstance = next;
            s.styledItems.resize(styles);
            for (std::size_t e : s.newEdges)
                topology.edges[e].record = 0;
            for (std::size_t v : s.newVertices)
                topology.vertexRecords[v] = 0;
            for (std::size_t f : s.newSurfaces)
                s.surfaceRecords[f] = 0;
            // The parameter context may have been written first by this face; keeping its number
            // would leave a reference to a removed record.
            s.parameterContext = context;
            // The edges it shares are written by its neighbours without its curves.
            for (std::vector<SStepTopology::SUseRef>& uses : topology.pcurveUses)
                std::erase_if(uses, [k](const SStepTopology::SUseRef& use) { return use.face == k; });
            ++s.facesLeftOut;
            continue;
        }
        faces.push_back(SP21Value::Reference(face));
        written.push_back(k);
        hand(false); // printed face by face: the records of one face are all that is held
    }
    // With no face written there is no shell to build, and the data section holds only the
    // contexts and the product.
    if (!faces.empty())
        WriteStepShape(s, definition, faces, ShellsOf(prepared, written, topology.edges.size()));
    hand(false);
    if (facesLeftOut)
        *facesLeftOut = s.facesLeftOut;
}

SP21File BuildStepExport(const CGroupArray& group, const SP21Header& header, CCadJob* job, std::int64_t* facesLeftOut)
{
    SP21File file;
    BuildStepExport(group, header, job, facesLeftOut, [&file](std::vector<SP21Record>& records, bool isHeader) {
        std::vector<SP21Record>& into = isHeader ? file.header : file.data;
        // Moves the values out of the piece; the exporter clears the emptied records afterwards.
        into.insert(into.end(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    });
    return file;
}

// Leaves the DATA section open. The data records must follow, and PrintStepFileEnd closes both the
// section and the file.
void PrintStepFileStart(CSTEPWriter& writer, const std::vector<SP21Record>& header)
{
    writer.WriteText("ISO-10303-21;\r\n");
    writer.WriteText("HEADER;\r\n");
    writer.WriteRecords(header);
    writer.WriteText("ENDSEC;\r\n");
    writer.WriteText("DATA;\r\n");
}

void PrintStepFileEnd(CSTEPWriter& writer)
{
    writer.WriteText("ENDSEC;\r\n");
    writer.WriteText("END-ISO-10303-21;\r\n");
}

// Prints in the same sequence as WriteStepFile, through the same start and end functions, but
// holds the whole text in memory.
std::string PrintStepFile(const SP21File& file)
{
    std::string out;
    CSTEPWriter writer(out);
    PrintStepFileStart(writer, file.header);
    writer.WriteRecords(file.data);
    PrintStepFileEnd(writer);
    return out;
}

namespace {

// The faces our own reader builds from the file, in the order the file holds them; `stopped`
// when the read was stopped. A file the reader refuses builds none.
struct SReadBack {
    // Owns the surfaces that `faces` points to, so the two must be kept together.
    std::unique_ptr<CGroupArray> group;
    std::vector<const CSurface*> faces;
    bool stopped = false;
};

SReadBack FacesReadBack(const std::string& path, CCadJob& job)
{
    SReadBack back;
    CSTEPReader again(path, job.StopToken());
    try {
        ReadStepFile(again, back.group);
    } catch (const CSTEPException&) {
        // The reader throws the same exception type for a refused file and for a stop, so the job
        // is asked which it was. The partly read group is dropped, which leaves `faces` empty in
        // both cases.
        back.stopped = job.StopRequested();
        back.group.reset();
        return back;
    }
    if (back.group)
        CollectFaces(*back.group, back.faces);
    return back;
}

// Adds the closing full stop itself, so `what` comes without one: "Could not write geometry: a
// number that is not finite."
[[noreturn]] void ThrowRefused(const std::string& path, const char* what)
{
    throw CSTEPException(__LINE__, "step", path, 0, 0, std::string("Could not write geometry: ") + what + ".");
}

} // namespace

bool WriteStepFile(const CSTEPReader& reader, const CGroupArray& group, CCadJob& job)
{
    platform::CSafeFile file;
    if (!file.Open(reader.path.c_str(), 0644, true))
        throw CSTEPException(__LINE__, "step", reader.path, ~std::uint64_t{0}, ~std::uint64_t{0},
                             "Could not open file for writing.");
    const SP21Header header = MakeStepExportHeader(reader.path, CurrentTimeStamp());
    // The export works on this copy. It must live until the read-back check, because `copied`
    // points to its surfaces.
    const CGroupArray copy(group);
    std::string text;
    CSTEPWriter writer(text);
    std::int64_t leftOut = 0;
    const auto failWrite = [&reader] {
        throw CSTEPException(__LINE__, "step", reader.path, ~std::uint64_t{0}, ~std::uint64_t{0},
                             "Could not write the file.");
    };
    try {
        // Records are printed as each face is completed and the text goes to the file in pieces,
        // so neither the records nor the text of the whole file are held at once.
        BuildStepExport(copy, header, &job, &leftOut, [&](std::vector<SP21Record>& records, bool isHeader) {
            if (isHeader)
                PrintStepFileStart(writer, records);
            else
                writer.WriteRecords(records);
            // Tested after each piece, so the buffer can exceed 1,048,576 bytes by part of a face.
            // At 1,048,000 bytes it stays; a next face of 5,000 bytes brings it to 1,053,000,
            // which is written at once and cleared. The writer appends to this same string, so
            // clearing it starts the next chunk.
            if (text.size() >= kStepWriteChunk) {
                if (!file.Write(text.data(), text.size()))
                    failWrite();
                text.clear();
            }
        });
        PrintStepFileEnd(writer);
    } catch (const SStepStopped&) {
        return false; // the job logged the stop; the temporary file is discarded
    } catch (const CGeoException& e) {
        ThrowRefused(reader.path, e.what());
    } catch (const CRefusedGeometry& e) {
        ThrowRefused(reader.path, e.what());
    }
    // Writes what remained below the chunk size, including the end of the file. Commit is tried
    // only after that write succeeds, so a failed write does not replace the old target.
    if (!file.Write(text.data(), text.size()) || !file.Commit())
        failWrite();
    // Out of every face of the group, as the other exports count what they leave out; a face
    // the working copy could not take (a surface that cannot be cloned) is left out as well.
    std::vector<const CSurface*> surfaces, copied;
    CollectFaces(group, surfaces);
    CollectFaces(copy, copied);
    // Adds the faces lost in copying to those lost in writing. With 10 surfaces in the group, 9 in
    // the copy and 1 refused by the writer, leftOut becomes 2 and 8 faces count as written.
    if (copied.size() < surfaces.size())
        leftOut += static_cast<std::int64_t>(surfaces.size() - copied.size());
    if (leftOut > 0) {
        job.CountRead("faces", static_cast<std::int64_t>(surfaces.size()));
        job.CountDropped("faces", leftOut);
    }
    // The file read back as an import reads it: a face written but not built again (its edges
    // off its surface as the reader trims it) is named now, not first at the next import.
    const std::int64_t written = static_cast<std::int64_t>(surfaces.size()) - leftOut;
    // A stop requested this late only skips the check: the file is already committed and the
    // function still returns true.
    if (written > 0 && !job.StopRequested()) {
        const SReadBack back = FacesReadBack(reader.path, job);
        // With nothing left out, `copied` holds exactly the written faces in file order, so the
        // two lists can be compared. Otherwise positions may have shifted and only the numbers are
        // compared. A file the reader refuses gives an empty list here, not a stop.
        if (!back.stopped && leftOut == 0)
            CheckFacesReadBack(job, copied, back.faces);
        else if (!back.stopped)
            CountFacesNotReadBack(job, written, static_cast<std::int64_t>(back.faces.size()));
    }
    // Comes after the counting above, so the faces left out are already on the job when it
    // reports.
    job.ReportDropped();
    return true;
}
