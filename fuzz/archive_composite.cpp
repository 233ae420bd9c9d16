// Loads a composite curve from arbitrary bytes and runs the chain operations on it. A stored
// chain holds any geometry in its slots (edges and arcs come back in their default state,
// nulls, markers, groups, planes, splines without segments): every operation must end
// without a crash or a hang whatever the members are. Members that are no valid curves may
// answer with the index error of the sequences (std::out_of_range), as the geometry code does
// for invalid curves.

#include "FuzzTarget.h"

#include "geometry/core/Line.h"
#include "geometry/curves/Composite.h"
#include "platform/Archive.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace {

// Runs one operation; an index error of an invalid member ends only that operation.
template <class F>
void Try(F&& f)
{
    try {
        f();
    } catch (const std::out_of_range&) {
    }
}

void Exercise(const CComposite& chain)
{
    Try([&] { chain.GetParameter({0.5, 0.25, 0.0}); });
    Try([&] { chain.IntersectRay({{-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}); });
    Try([&] {
        for (std::int32_t i = 0; i < chain.GetSize(); ++i) {
            chain.TurnSense(i, i);
            chain.TurnAngle(i, i);
        }
    });
    Try([&] {
        if (!chain.IsEmpty())
            chain.GetPoint(0.5);
    });
    Try([&] { chain.ToCseg(); });
    for (double d : {0.5, -0.5})
        Try([&] {
            CComposite copy(chain);
            copy.Offset(d);
        });
    Try([&] {
        CComposite rounded(chain);
        rounded.RoundAllCorners(0.1);
    });
    Try([&] {
        CComposite cleaned(chain);
        cleaned.CleanUp();
    });
}

} // namespace

TOLMIR_FUZZ_TARGET(archive_composite)
{
    CArchive ar(std::span<const std::uint8_t>(data, size));
    std::unique_ptr<CComposite> chain;
    try {
        chain = ar.ReadOwnedObjectAs<CComposite>();
    } catch (const CArchiveException&) {
        return 0;
    }
    if (!chain)
        return 0;
    // Deep trees are not chains; keep the work bounded.
    if (chain->GetSize() > 64)
        return 0;
    Exercise(*chain);
    return 0;
}
