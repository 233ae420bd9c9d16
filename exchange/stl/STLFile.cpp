#include "exchange/stl/STLFile.h"
#include "exchange/ProgressText.h"
#include "exchange/CadJob.h"
#include "exchange/stl/STLParse.h"
#include "exchange/text/TextLines.h"
#include "foundation/Progress.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/MergeCoincidentPoints.h"
#include "geometry/mesh/Trirep.h"
#include "platform/MemoryPolicy.h"
#include "platform/ParallelFor.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kDetectBytes = 1024;
constexpr double kMetreModel = 10.0;     // a binary model smaller than this is in metres (not a tolerance)
constexpr double kMetreScale = 1000.0;
constexpr double kZeroNormal = tol::kRoundOff;        // squared length of a normal to replace
constexpr double kChunkWeld = tol::kConfusion;        // welding inside one chunk
constexpr double kFormatMeshWeld = 0.1;                     // welding of the finished mesh, mm (format rule)
constexpr std::size_t kWaveChunksPerThread = 2; // chunks built side by side, per thread of the team
constexpr std::size_t kMostWaveChunks = 16;     // and at most these (two sets of chunk meshes of about 3.5 MB each)
// An import of fewer facets runs on the calling thread alone (platform::CSerialLoops): its loops
// are short and bound by memory, and the threads' chunk meshes are fresh pages. Measured with
// bench/stl_read_bench.cpp BM_StlImportThreads (1 against N threads, each pinned to N cores of
// a shared 8-core machine): 131,072 facets (6.5 MB) on 2 threads ran 0.91-1.06 times the speed
// of one at 1.10-1.48 times its processor time, on 4 threads 0.70-1.28 at 1.63-1.92 times;
// 262,144 facets on 2 and 4 threads ran 1.16 and 1.37 times the speed.
constexpr std::size_t kParallelImportFacets = 200'000;

// The working mesh's design: chord 0.1, size 1000, 91 degrees, 1, the global criteria.
CTridesign ChunkDesign()
{
    return CTridesign(0.1, 1000.0, 1.5882496193148399, 1, GetGlobalTridesign().criteria);
}

// Chunk cleaning, as every chunk of either form gets it: scaled, welded, degenerate triangles
// removed. The chunk is then appended to the mesh as it stands. `keys` is room for the points'
// key list, sorted once for both welds.
void CleanChunk(CTrirep& chunk, double scale, PointKeyList& keys)
{
    if (chunk.GetElementCount() == 0)
        return;
    if (scale != 1.0)
        chunk.TransformAbout(CVektor(scale, scale, scale), CVertex());
    keys.clear();
    chunk.WeldVertices(kChunkWeld, keys);
    chunk.MarkDegenerate();
    // No neighbour links: the finished mesh links all its triangles afresh (FinishMesh).
    // Points left coincident by the tight weld merge at the coarse tolerance.
    MergeCoincidentPoints(chunk, keys);
    chunk.Note(ETrirepEvent::Evaluated);
    chunk.Note(ETrirepEvent::IsoReleased);
}

void FinishMesh(CTrirep& mesh)
{
    mesh.WeldVertices(kFormatMeshWeld);
    mesh.MarkDegenerate();
    mesh.LinkTriangleNeighbours();
    // An export of the mesh as it stands (MergeTrireps) need not weld and link it again.
    mesh.NoteWeldedAndLinked(kFormatMeshWeld);
    mesh.Note(ETrirepEvent::Evaluated);
    mesh.MarkEdges();
    mesh.Note(ETrirepEvent::IsoReleased);
}

CVektor UnitNormal(CVektor n, const CVertex* c)
{
    if (n.SquaredLength() < kZeroNormal)
        n = (c[1] - c[0]).Cross(c[2] - c[0]);
    const double length = n.Length();
    return n / (length < tol::kNoDirection ? 1.0 : length);
}

void ReportCount(std::int64_t done)
{
    ReportProgressText(PROGRESS_LABEL2, ProgressText("BINARY format. Triangles processed: %d", {ProgressCount(static_cast<std::int64_t>(done))}));
    ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(std::min<std::int64_t>(done, INT32_MAX)));
}

// Binary facets keep their given normal made unit (the corners' one for a zero normal) and are
// scaled per chunk; text facets hand theirs to the mesh as they are.
//
// The chunks are independent until they join the mesh: a wave of them is built and cleaned side
// by side (platform::ParallelFor) while one more iteration of the same loop appends the wave
// before, in file order, so the mesh is the same at every thread count. Two sets of chunk
// meshes take turns and keep their room from wave to wave.
//
// facetsOf(c, add) calls add(facet) for the facets of chunk c in order (std::array<T, 12>).
template <class T, class FacetsOf>
std::unique_ptr<CTrirep> BuildMesh(CCadJob& job, const SStlFacets<T>& in, std::size_t facets, FacetsOf&& facetsOf,
                                   double scale, bool binary)
{
    if (!StlMeshFitsIn(facets, platform::PhysicalMemoryBytes())) {
        job.Report(CADMSG_MAX_TRIANGLES);
        return nullptr;
    }
    std::optional<platform::CSerialLoops> serial;
    if (facets < kParallelImportFacets)
        serial.emplace();
    auto result = std::make_unique<CTrirep>(job.FileName());
    const auto n = static_cast<std::int32_t>(facets);
    // Every facet and its normal gets its room once: the chunks are copied into place and the
    // mesh never moves while it grows.
    result->Reserve(n, 0, 0, n);
    result->PopulateRoom();
    const std::int32_t room = std::min<std::int32_t>(n, static_cast<std::int32_t>(kStlChunkRecords));
    const std::size_t chunks = in.chunkEnds.size();
    // The team the wave's loop gets (one thread in a serial scope): no more chunk meshes than it uses.
    const std::size_t wave = std::min({chunks, kMostWaveChunks,
                                        kWaveChunksPerThread * std::size_t(platform::ParallelTeamSize(
                                                                   static_cast<std::int64_t>(chunks), platform::ParallelCost {}))});
    // A chunk mesh is made when a chunk first needs it and goes once no later wave will use it.
    std::vector<std::unique_ptr<CTrirep>> building(wave), built(wave);
    std::vector<PointKeyList> keys(wave); // per chunk of a wave, its room kept
    const CTridesign design = ChunkDesign();
    std::size_t waiting = 0; // chunks of `built` not yet appended
    const auto appendBuilt = [&](bool last) {
        for (std::size_t i = 0; i < waiting; ++i) {
            result->Append(built[i].get());
            if (last)
                built[i].reset();
        }
        waiting = 0;
    };
    if (binary)
        job.BeginProgress(std::max<std::int64_t>(n, 1));
    for (std::size_t first = 0; first < chunks; first += wave) {
        const std::size_t count = std::min(wave, chunks - first);
        // Iteration 0 appends the wave before (when there is one); the others build this one.
        const std::size_t lead = waiting > 0 ? 1 : 0;
        platform::ParallelFor(static_cast<std::int64_t>(count + lead), platform::ParallelSchedule::kDynamic,
                              [&](std::int64_t index, int) {
                                  if (lead == 1 && index == 0) {
                                      appendBuilt(first + count >= chunks);
                                      return;
                                  }
                                  const std::size_t i = static_cast<std::size_t>(index) - lead;
                                  if (!building[i])
                                      building[i] = std::make_unique<CTrirep>(design, room, 3 * room, room);
                                  CTrirep& chunk = *building[i];
                                  chunk.Clear();
                                  if (job.StopRequested())
                                      return;
                                  facetsOf(first + i, [&](const std::array<T, 12>& f) {
                                      const CVertex corner[3] = {CVertex(f[3], f[4], f[5]), CVertex(f[6], f[7], f[8]),
                                                                 CVertex(f[9], f[10], f[11])};
                                      const CVektor normal(f[0], f[1], f[2]);
                                      chunk.AddTriangle(corner[0], corner[1], corner[2],
                                                        binary ? UnitNormal(normal, corner) : normal);
                                  });
                                  CleanChunk(chunk, scale, keys[i]);
                              });
        if (job.Stopped())
            return nullptr;
        std::swap(building, built);
        waiting = count;
        if (first > 0) {
            const auto done = static_cast<std::int64_t>(in.chunkEnds[first - 1]);
            if (binary && job.ProgressDue(done))
                ReportCount(done);
        }
    }
    appendBuilt(true);
    building.clear();
    if (job.Stopped())
        return nullptr;
    FinishMesh(*result);
    return result;
}

// The facets of chunk c of a parse that stored them.
template <class T>
auto StoredFacets(const SStlFacets<T>& in)
{
    return [&in](std::size_t c, const auto& add) {
        const std::size_t end = in.chunkEnds[c];
        for (std::size_t k = c == 0 ? 0 : in.chunkEnds[c - 1]; k < end; ++k)
            add(in.facets[k]);
    };
}

// The scale of a binary file: the unit the header names; without one, a model that fits into a
// box of extent below 10 is in metres.
double BinaryScale(const SStlFacets<float>& facets)
{
    double extent = 0.0;
    for (int a = 0; a < 3; ++a)
        extent = std::max(extent, static_cast<double>(facets.hi[a]) - static_cast<double>(facets.lo[a]));
    return facets.unitScale > 0.0 ? facets.unitScale : extent < kMetreModel ? kMetreScale : 1.0;
}

// Parse, then build. A text file's bytes (when owned) go before its mesh is built, so the peak
// holds the facets and the mesh, not the file as well; a binary file's mesh is built from the
// records in its bytes, which take the place of the facets.
std::unique_ptr<CTrirep> ReadStl(CCadJob& job, std::string_view bytes, SFileBytes* owned)
{
    const EStlFormat format = DetectStlFormat(bytes);
    if (format == EStlFormat::None) {
        job.Report(CADMSG_UNKNOWN_ERROR);
        return nullptr;
    }
    std::unique_ptr<CTrirep> mesh;
    if (format == EStlFormat::Binary) {
        // The records are read straight from the file's bytes twice (checked and boxed, then
        // built): no facet array between the two.
        std::optional<platform::CSerialLoops> serial;
        if (bytes.size() < kStlRecordsAt + kStlRecordBytes * kParallelImportFacets)
            serial.emplace();
        SStlFacets<float> facets;
        if (ParseStlBinary(job, bytes, facets, false)) {
            const std::size_t kept = facets.chunkEnds.empty() ? 0 : facets.chunkEnds.back();
            mesh = BuildMesh(job, facets, kept, StlRecordChunks(bytes, facets), BinaryScale(facets), true);
            ReportProgress(PROGRESS_END, 0);
        }
    } else {
        SStlFacets<double> facets;
        // A read ended by an error yields nothing: no mesh to build.
        if (ParseStlText(job, bytes, facets) && !job.Log().HasError()) {
            if (owned)
                *owned = {};
            mesh = BuildStlMesh(job, facets);
        }
    }
    ReportProgress(PROGRESS_END, 0);
    job.ReportDropped();
    if (!mesh || job.StopRequested() || job.Log().HasError())
        return nullptr;
    return mesh;
}

} // namespace

std::unique_ptr<CTrirep> BuildStlMesh(CCadJob& job, const SStlFacets<float>& facets)
{
    std::unique_ptr<CTrirep> mesh = BuildMesh(job, facets, facets.facets.size(), StoredFacets(facets), BinaryScale(facets), true);
    ReportProgress(PROGRESS_END, 0);
    return mesh;
}

std::unique_ptr<CTrirep> BuildStlMesh(CCadJob& job, const SStlFacets<double>& facets)
{
    return BuildMesh(job, facets, facets.facets.size(), StoredFacets(facets), 1.0, false);
}

EStlFormat DetectStlFormat(std::string_view head)
{
    head = head.substr(0, std::min(head.size(), kDetectBytes));
    if (head.empty())
        return EStlFormat::None;
    const std::string_view text = head.substr(0, std::min(head.find('\0'), head.size()));
    if (text.find("vertex") != std::string_view::npos || text.find("VERTEX") != std::string_view::npos)
        return EStlFormat::Text;
    for (const char c : head) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b < 32 || b == 127)
            return EStlFormat::Binary;
    }
    return head.size() < kDetectBytes ? EStlFormat::Text : EStlFormat::Binary;
}

std::unique_ptr<CTrirep> ReadStlBytes(CCadJob& job, std::string_view bytes)
{
    return ReadStl(job, bytes, nullptr);
}

std::unique_ptr<CTrirep> ReadStlFile(CCadJob& job)
{
    // The first bytes decide: a binary header whose count the file cannot hold is refused
    // before the whole file is read (a sparse file of gigabytes would take a minute and its
    // size in memory). A file that cannot be opened here is reported by the read below.
    if (const platform::SRegularFile file = platform::OpenRegularFile(job.NativePath().c_str()); file.fd >= 0) {
        char head[kDetectBytes];
        std::size_t got = 0;
        while (got < sizeof head) {
            const ssize_t n = ::pread(file.fd, head + got, sizeof head - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(file.fd);
        const std::string_view view(head, got);
        if (got == std::min<std::uint64_t>(file.size, sizeof head) && DetectStlFormat(view) == EStlFormat::Binary &&
            !CheckStlBinaryCount(job, view, file.size))
            return nullptr;
    }
    SFileBytes bytes;
    if (!ReadJobFile(job, bytes))
        return nullptr;
    return ReadStl(job, bytes.View(), &bytes);
}

std::unique_ptr<CTrirep> ReadStlMesh(const CString& path, CCadMessageLog* log)
{
    CCadJob job(path);
    std::unique_ptr<CTrirep> mesh = ReadStlFile(job);
    if (log)
        log->TakeFrom(job.Log());
    return mesh;
}
