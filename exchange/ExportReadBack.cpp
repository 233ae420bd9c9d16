// What a writer wrote, read back as an import reads it (ExportReadBack.h).

#include "exchange/ExportReadBack.h"

#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/ExportTolerances.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/TrimmedArea.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

// A copy of the face meshed as the import meshes it: its mesh's area and box; area 0 when it
// does not mesh.
struct SMeshed {
    double area = 0.0;
    SBox3D box;
};

SMeshed MeshedOf(const CSurface& face)
{
    SMeshed out;
    std::unique_ptr<CGeo> copy = CGeo::Clone(&face);
    auto* surface = dynamic_cast<CSurface*>(copy.get());
    if (!surface)
        return out;
    try {
        surface->GenTrirepAuto();
    } catch (const CGeoException&) {
        return out;
    }
    out.area = MeshedArea(*surface);
    // The corners of the triangles kept, on the surface: the mesh's own points take in the
    // triangles its loops trim away.
    if (const CTrirep* mesh = surface->GetTrirep<CTrirep>()) {
        const auto params = mesh->GetParamPoints();
        for (const CTripel& t : mesh->GetTriangles())
            if (t.active)
                for (int k = 0; k < 3; ++k)
                    out.box.Add(surface->Evaluate(params[t.param[k]].x, params[t.param[k]].y));
    }
    return out;
}

// What a face is, for pairing and comparing: the box of its loops' images (of its surface when
// it has none) and the area its loops bound.
struct SFaceKey {
    SBox3D box;
    double area = 0.0;
};

SFaceKey KeyOf(const CSurface& face)
{
    SFaceKey key;
    // Every loop: a reader may give the loops back in another order, the outer one not first.
    try {
        for (std::int32_t i = 0; i < std::max<std::int32_t>(face.GetTrimLoopCount(), 1); ++i)
            if (std::unique_ptr<CGeo> loop = face.GetTrimBoundaryCurve(i, kFormatLoopCurveTolerance))
                key.box.Add(loop->GetBoundingBox());
    } catch (const CGeoException&) {
    }
    if (!(key.box.xmin <= key.box.xmax))
        key.box = face.GetBoundingBox();
    key.area = TrimmedArea(face);
    return key;
}

double Size(const SBox3D& box)
{
    return box.xmin <= box.xmax ? std::hypot(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin) : 0.0;
}

// How far apart the two boxes lie: the largest distance between corresponding sides.
double BoxDistance(const SBox3D& a, const SBox3D& b)
{
    return std::max({std::fabs(a.xmin - b.xmin), std::fabs(a.xmax - b.xmax), std::fabs(a.ymin - b.ymin),
                     std::fabs(a.ymax - b.ymax), std::fabs(a.zmin - b.zmin), std::fabs(a.zmax - b.zmax)});
}

// How far the middles of the two boxes lie apart: how far a face moved, whatever its size did.
double Moved(const SBox3D& a, const SBox3D& b)
{
    return std::hypot((a.xmin + a.xmax - b.xmin - b.xmax) / 2, (a.ymin + a.ymax - b.ymin - b.ymax) / 2,
                      (a.zmin + a.zmax - b.zmin - b.zmax) / 2);
}

// The box distance over the written box's size plus the area difference over the written area;
// a face without size or area is unlike any other.
double Unlikeness(const SFaceKey& written, const SFaceKey& back)
{
    const double size = Size(written.box);
    if (!(size > 0.0) || !(written.area > 0.0))
        return std::numeric_limits<double>::infinity();
    const double d = BoxDistance(written.box, back.box) / size + std::fabs(back.area - written.area) / written.area;
    return std::isfinite(d) ? d : std::numeric_limits<double>::infinity();
}

constexpr std::size_t kUnpaired = ~std::size_t{0};

// The face read back paired with each written face (kUnpaired for none), see EReadBackPairing.
std::vector<std::size_t> PairFaces(const std::vector<SFaceKey>& written, const std::vector<SFaceKey>& back)
{
    std::vector<std::size_t> pair(written.size(), kUnpaired);
    std::vector<bool> taken(back.size(), false);
    for (std::size_t i = 0; i < written.size() && i < back.size(); ++i)
        if (Unlikeness(written[i], back[i]) <= kReadBackPairShare) {
            pair[i] = i;
            taken[i] = true;
        }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (pair[i] != kUnpaired)
            continue;
        double best = kReadBackPairLimit;
        for (std::size_t j = 0; j < back.size(); ++j) {
            if (taken[j])
                continue;
            const double d = Unlikeness(written[i], back[j]);
            if (d <= best) {
                best = d;
                pair[i] = j;
            }
        }
        if (pair[i] != kUnpaired)
            taken[pair[i]] = true;
    }
    return pair;
}

void Name(CCadJob& job, const CSurface& before, const CSurface* after, ECadMessage code, double percent)
{
    // A face without a name of its own is named as the file names it.
    const CString name = before.GetName().IsEmpty() && after ? after->GetName() : before.GetName();
    job.Log().Append({name, code, -1, static_cast<std::int32_t>(std::lround(std::min(percent, 1e6))), 0});
}

} // namespace

void CollectFaces(const CGroupArray& group, std::vector<const CSurface*>& out)
{
    for (std::int32_t i = 0; i < group.GetSize(); ++i) {
        const CGeo* member = group.GetAt(i);
        if (!member)
            continue;
        if (const auto* sub = dynamic_cast<const CGroupArray*>(member))
            CollectFaces(*sub, out);
        else if (const auto* surface = dynamic_cast<const CSurface*>(member))
            out.push_back(surface);
    }
}

void CountFacesNotReadBack(CCadJob& job, std::int64_t written, std::int64_t readBack)
{
    if (readBack >= written)
        return;
    job.CountRead("faces read back", written);
    job.CountDropped("faces read back", written - readBack);
}

void ReadBackAndCheck(CCadJob& job, const std::vector<const CSurface*>& written,
                      std::unique_ptr<CGroupArray> (*read)(CCadJob&))
{
    if (written.empty() || job.StopRequested())
        return;
    CCadJob again(job.Path(), job.StopToken());
    const std::unique_ptr<CGroupArray> back = read(again);
    if (again.StopRequested())
        return;
    std::vector<const CSurface*> faces;
    if (back)
        CollectFaces(*back, faces);
    CheckFacesReadBack(job, written, faces);
}

void CheckFacesReadBack(CCadJob& job, const std::vector<const CSurface*>& written,
                        const std::vector<const CSurface*>& readBack)
{
    if (job.StopRequested())
        return;
    const auto w = static_cast<std::int64_t>(written.size());
    const auto r = static_cast<std::int64_t>(readBack.size());
    if (r < w)
        CountFacesNotReadBack(job, w, r);
    else if (r > w)
        job.Log().Append({CString(), CADMSG_EXTRA_FACES_READ_BACK, -1, static_cast<std::int32_t>(std::min<std::int64_t>(r - w, INT32_MAX)),
                          static_cast<std::int32_t>(std::min<std::int64_t>(w, INT32_MAX))});
    std::vector<SFaceKey> before, after;
    before.reserve(written.size());
    after.reserve(readBack.size());
    for (const CSurface* face : written) {
        if (job.StopRequested())
            return;
        before.push_back(KeyOf(*face));
    }
    for (const CSurface* face : readBack) {
        if (job.StopRequested())
            return;
        after.push_back(KeyOf(*face));
    }
    std::vector<std::size_t> pair = PairFaces(before, after);
    // Faces read back that paired with none, where none is missing: each unpaired written face
    // came back as one of them, too unlike it to be told by loops alone (a loop that runs round
    // a seam boxes the whole surface). Their meshes, made alike, pair them: each with the one
    // left over most like it by its mesh's box and area, and the meshes decide whether a face
    // moved or changed.
    std::vector<bool> forced(written.size(), false);
    std::vector<SMeshed> meshedBefore(written.size()), meshedAfter(readBack.size());
    std::vector<bool> meshedDone(readBack.size(), false);
    if (r >= w) {
        std::vector<bool> taken(readBack.size(), false);
        for (const std::size_t j : pair)
            if (j != kUnpaired)
                taken[j] = true;
        const auto meshKey = [](const SMeshed& m) { return SFaceKey{m.box, m.area}; };
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (pair[i] != kUnpaired)
                continue;
            if (job.StopRequested())
                return;
            meshedBefore[i] = MeshedOf(*written[i]);
            double best = std::numeric_limits<double>::infinity();
            std::size_t first = kUnpaired;
            for (std::size_t j = 0; j < readBack.size(); ++j) {
                if (taken[j])
                    continue;
                if (first == kUnpaired)
                    first = j;
                if (!meshedDone[j]) {
                    meshedAfter[j] = MeshedOf(*readBack[j]);
                    meshedDone[j] = true;
                }
                const double d = Unlikeness(meshKey(meshedBefore[i]), meshKey(meshedAfter[j]));
                if (d < best) {
                    best = d;
                    pair[i] = j;
                }
            }
            if (pair[i] == kUnpaired)
                pair[i] = first; // no mesh to tell them by: the first left over
            if (pair[i] == kUnpaired)
                break;
            taken[pair[i]] = true;
            forced[i] = true;
        }
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (job.StopRequested())
            return;
        const double size = Size(before[i].box);
        if (pair[i] == kUnpaired)
            continue; // lost: counted above
        const CSurface& face = *written[i];
        const CSurface& again = *readBack[pair[i]];
        const double area = before[i].area;
        const bool movedAsLooped =
            forced[i] || (size > 0.0 && Moved(before[i].box, after[pair[i]].box) > kReadBackAreaShare * size);
        const bool offAsLooped = forced[i] || (area > 0.0 && std::fabs(after[pair[i]].area - area) > kReadBackAreaShare * area);
        if (!movedAsLooped && !offAsLooped)
            continue;
        // The loops are the sieve; the meshes, made alike of both faces, decide.
        const SMeshed meshed = forced[i] ? meshedBefore[i] : MeshedOf(face);
        const SMeshed meshedAgain = forced[i] && meshedDone[pair[i]] ? meshedAfter[pair[i]] : MeshedOf(again);
        if (!(meshed.area > 0.0))
            continue;
        const double meshSize = Size(meshed.box);
        const double moved = Moved(meshed.box, meshedAgain.box);
        if (movedAsLooped && meshSize > 0.0 && meshedAgain.area > 0.0 && moved > kReadBackAreaShare * meshSize)
            Name(job, face, &again, CADMSG_FACE_MOVED_READ_BACK, 100.0 * moved / meshSize);
        if (!offAsLooped || std::fabs(meshedAgain.area - meshed.area) <= kReadBackAreaShare * meshed.area)
            continue;
        Name(job, face, &again, CADMSG_FACE_AREA_READ_BACK, 100.0 * meshedAgain.area / meshed.area);
    }
}
