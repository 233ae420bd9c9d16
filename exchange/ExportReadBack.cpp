// What a writer wrote, read back as an import reads it (ExportReadBack.h).

#include "exchange/ExportReadBack.h"

#include "exchange/CadJob.h"
#include "exchange/CadMessage.h"
#include "exchange/ExportTolerances.h"
#include "geometry/core/GroupArray.h"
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
    if (const CGeo* mesh = surface->GetTrirepGeo())
        out.box = mesh->GetBoundingBox();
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
    const std::vector<std::size_t> pair = PairFaces(before, after);
    const auto left = static_cast<std::size_t>(std::count(pair.begin(), pair.end(), kUnpaired));
    // Faces read back that paired with none, where none is missing: each unpaired written face
    // came back as one of them, too far from its place to be told.
    const bool backLeft = r >= w && readBack.size() + left > written.size();
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (job.StopRequested())
            return;
        const double size = Size(before[i].box);
        if (pair[i] == kUnpaired) {
            // Lost, or back too far from where it was written to be told apart: counted above
            // when faces are missing, else named as moved, by the nearest face left over.
            if (!backLeft || !(size > 0.0))
                continue;
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t j = 0; j < after.size(); ++j)
                if (std::find(pair.begin(), pair.end(), j) == pair.end())
                    nearest = std::min(nearest, Moved(before[i].box, after[j].box));
            Name(job, *written[i], nullptr, CADMSG_FACE_MOVED_READ_BACK, std::isfinite(nearest) ? 100.0 * nearest / size : 1e6);
            continue;
        }
        const CSurface& face = *written[i];
        const CSurface& again = *readBack[pair[i]];
        const double area = before[i].area;
        const bool movedAsLooped = size > 0.0 && Moved(before[i].box, after[pair[i]].box) > kReadBackAreaShare * size;
        const bool offAsLooped = area > 0.0 && std::fabs(after[pair[i]].area - area) > kReadBackAreaShare * area;
        if (!movedAsLooped && !offAsLooped)
            continue;
        // The loops are the sieve; the meshes, made alike of both faces, decide.
        const SMeshed meshed = MeshedOf(face);
        const SMeshed meshedAgain = MeshedOf(again);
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
