// What a writer wrote, read back as an import reads it (ExportReadBack.h).

#include "exchange/ExportReadBack.h"

#include "exchange/CadJob.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/Surface.h"
#include "geometry/surfaces/TrimmedArea.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// The area of a copy of the face meshed as the import meshes it; 0 when it does not mesh.
double MeshedAreaOf(const CSurface& face)
{
    std::unique_ptr<CGeo> copy = CGeo::Clone(&face);
    auto* surface = dynamic_cast<CSurface*>(copy.get());
    if (!surface)
        return 0.0;
    try {
        surface->GenTrirepAuto();
    } catch (const CGeoException&) {
        return 0.0;
    }
    return MeshedArea(*surface);
}

using FacePairs = std::vector<std::pair<const CSurface*, const CSurface*>>;

FacePairs PairsByName(const std::vector<const CSurface*>& written, const std::vector<const CSurface*>& readBack)
{
    const auto byName = [](const std::vector<const CSurface*>& faces) {
        std::map<std::string, std::pair<const CSurface*, int>> named;
        for (const CSurface* f : faces) {
            const std::string name = f->GetName().ToUtf8();
            if (name.empty())
                continue;
            auto& [face, count] = named[name];
            face = f;
            ++count;
        }
        return named;
    };
    const auto before = byName(written);
    const auto after = byName(readBack);
    FacePairs pairs;
    for (const auto& [name, w] : before) {
        const auto found = after.find(name);
        if (w.second == 1 && found != after.end() && found->second.second == 1)
            pairs.emplace_back(w.first, found->second.first);
    }
    return pairs;
}

FacePairs PairsInOrder(const std::vector<const CSurface*>& written, const std::vector<const CSurface*>& readBack)
{
    FacePairs pairs;
    if (written.size() != readBack.size())
        return pairs;
    pairs.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i)
        pairs.emplace_back(written[i], readBack[i]);
    return pairs;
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

void CheckFacesReadBack(CCadJob& job, const std::vector<const CSurface*>& written,
                        const std::vector<const CSurface*>& readBack, EReadBackPairing pairing)
{
    if (job.StopRequested())
        return;
    const auto w = static_cast<std::int64_t>(written.size());
    const auto r = static_cast<std::int64_t>(readBack.size());
    if (r < w)
        CountFacesNotReadBack(job, w, r);
    else if (r == w)
        // Every face came back: one whose loops now bound another area (a pole opened, a seam
        // crossed the wrong way) is named as well.
        NameFacesReadBackOff(job, written, readBack, pairing);
}

void NameFacesReadBackOff(CCadJob& job, const std::vector<const CSurface*>& written,
                          const std::vector<const CSurface*>& readBack, EReadBackPairing pairing)
{
    const FacePairs pairs =
        pairing == EReadBackPairing::kByName ? PairsByName(written, readBack) : PairsInOrder(written, readBack);
    for (const auto& [before, after] : pairs) {
        if (job.StopRequested())
            return;
        const double area = TrimmedArea(*before);
        if (!(area > 0.0))
            continue;
        if (std::fabs(TrimmedArea(*after) - area) <= kReadBackAreaShare * area)
            continue;
        const double meshed = MeshedAreaOf(*before);
        const double again = MeshedAreaOf(*after);
        if (!(meshed > 0.0) || std::fabs(again - meshed) <= kReadBackAreaShare * meshed)
            continue;
        const double percent = std::min(100.0 * again / meshed, 1e6);
        // A face without a name of its own is named as the file names it.
        const CString name = before->GetName().IsEmpty() ? after->GetName() : before->GetName();
        job.Log().Append({name, CADMSG_FACE_AREA_READ_BACK, -1, static_cast<std::int32_t>(std::lround(percent)), 0});
    }
}
