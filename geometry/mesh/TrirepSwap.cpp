// Edge-swap passes over a whole mesh: towards Delaunay in the parameter plane after
// trimming, and in 3D after evaluation. Both work off a stack of neighbour pairs, bounded in
// room and in steps, so that a mesh that never settles still ends.
#include "geometry/mesh/Trirep.h"
#include "geometry/mesh/TrirepLinks.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace {

using SPair = std::pair<std::int32_t, std::int32_t>;

// Ten steps per initial pair: enough for the local repairs after a flip, and an end for
// meshes whose flips would cycle.
constexpr std::size_t kStepsPerPair = 10;

// Pops pairs until the stack is empty or the step limit is reached; after each flip the two
// triangles' pairs with their other neighbours go back on the stack while there is room.
template <class Flip>
void RunSwapPass(CTrirep& mesh, Flip&& flip)
{
    const std::span<CTripel> tris = mesh.Triangles();
    const auto count = static_cast<std::int32_t>(tris.size());
    // Room of the triangles plus the parameter points, less one: pushes stop when it is full.
    const std::int64_t reserved = std::int64_t(count) + std::int64_t(mesh.GetParamPoints().size()) - 1;
    const std::size_t room = std::size_t(std::max<std::int64_t>(reserved, 0));
    std::vector<SPair> stack = mesh.CollectNeighbourPairs(room);
    const std::size_t limit = kStepsPerPair * stack.size();
    for (std::size_t steps = 0; !stack.empty() && steps < limit; ++steps) {
        const SPair pair = stack.back();
        stack.pop_back();
        if (pair.first < 0 || pair.first >= count || pair.second < 0 || pair.second >= count)
            continue;
        CTripel& first = tris[std::size_t(pair.first)];
        const int k = trilinks::SlotOf(first, pair.second);
        if (k < 0 || !flip(first, k))
            continue;
        for (const std::int32_t ti : {pair.first, pair.second}) {
            const CTripel& t = tris[std::size_t(ti)];
            for (const std::int32_t n : t.neighbour) {
                if (n < 0 || n == pair.first || n == pair.second)
                    continue;
                const SPair next{std::min(ti, n), std::max(ti, n)};
                if (!stack.empty() && stack.back() == next)
                    continue;
                if (stack.size() < room)
                    stack.push_back(next);
            }
        }
    }
}

} // namespace

void CTrirep::SwapPassParam()
{
    RunSwapPass(*this, [](CTripel& t, int k) { return t.FlipIfNotDelaunay(k); });
}

void CTrirep::SwapPass3D()
{
    RunSwapPass(*this, [](CTripel& t, int k) {
        if (!t.active || t.neighbour[k] < 0 || (t.edgeFlags[k] & EDGE_FIXED))
            return false;
        if (t.edgeFlags[0] & t.edgeFlags[1] & t.edgeFlags[2] & EDGE_PRIMARY)
            return false;
        if (!t.CanFlipEdge(k) || !t.TestEdgeSwap(k) || !t.FlipKeepsAngle(k))
            return false;
        t.FlipEdge(k);
        return true;
    });
}
