// IGES trimmed surfaces, faces and solids (types 141-144, 186, 502-514): boundaries are
// collected into a face-loop record and a copy of the base surface is trimmed with it; shells
// and solids are groups of face copies.
//
// A trimmed surface whose loops all failed builds nothing: kept untrimmed it would count the
// whole base surface into areas and volumes. Where its parameter curves cannot be used, the
// model curves of its bounds, projected onto the surface, trim it, and the log says so.

#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "foundation/Exceptions.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/SortChain.h"
#include "geometry/surfaces/FaceLoopFit.h"
#include "geometry/surfaces/Surface.h"

#include <algorithm>

namespace {

using namespace igesbuild;

// The gap for chaining pieces in the narrow mode of FirstOfChain. T141 joins its boundaries with
// it, while T508 uses kJoinGap and kWideGap instead.
constexpr double kBoundaryGap = tol::kConfusion;
constexpr int kChainAny = 0;

// Chains the pieces in place and hands back a copy of the element that then stands first, so
// anything the sort leaves at a later place is not returned. The group is reordered, which is why
// callers pass a temporary group of copies.
std::unique_ptr<CGeo> FirstOfChain(CGroupArray& group, bool wide)
{
    if (group.IsEmpty())
        return nullptr;
    if (wide) {
        // Two passes, the strict one first: pieces are taken in their given order with kJoinGap,
        // and what remains is matched by closeness with kWideGap. Swapped round, the wide gap
        // would act before the file's own order had been tried.
        SortChain(group, kChainInOrder, kJoinGap);
        SortChain(group, kChainClosest, kWideGap);
    } else {
        SortChain(group, kChainAny, kBoundaryGap);
    }
    return CGeo::Clone(group.GetAt(0));
}

// Copies are added because callers chain and reverse what they get, which would otherwise change
// the geometry held by the referenced entity. A reference without geometry is passed over, so the
// group can stay empty; FirstOfChain answers that with null.
void AddCopies(CGroupArray& group, const CIGSFile& file, const std::vector<std::int32_t>& refs)
{
    for (std::int32_t r : refs)
        if (const CGeo* g = file.GeometryOf(r))
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(g))
                group.Add(std::move(copy));
}

// 143, 144, 510: a face-loop record filled once, then the base surface trimmed with it.
class CIgesTrimmed : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    ~CIgesTrimmed() override { loops.Destroy(); }
    void GetConsumed(std::vector<std::int32_t>& out) const override { out.push_back(surface); }
    // Subclasses fill `loops` through CollectLoops, the base surface is trimmed by them, and the
    // border is compared with the model curves. If that fails, ModelLoops supplies a second set of
    // loops and the comparison is made again. The surface and the bounds have to be built before
    // this runs, since their geometry is copied here.
    void BuildGeometry() override
    {
        CIgesItem* base = File().Item(surface);
        // A pointer that names this entity itself is turned away as well as a base that has no
        // geometry yet. In both cases nothing is collected, so a later call could still do the
        // whole work.
        if (!base || base == this || !base->geometry)
            return;
        // The flag is needed beside the 48, because T144 sets loopSpace to 48 again when its loops
        // lie in both spaces. Without the flag a second call would add the same loops to the
        // record once more.
        if (loops.loopSpace == 48 && !collected) {
            collected = true;
            CollectLoops();
        }
        // Kind 1 is set by the subclasses for a face that names no bounds, so zero loops are right
        // there. For the other kinds zero loops end the build, unless a bound was marked unusable,
        // which still leaves the model curves to try.
        if (loops.trimKind != 1 && loops.loopCount == 0 && !unusable)
            return;
        if (!unusable) {
            geometry = Trim(*base, loops);
            if (geometry && BorderFitsModelCurves())
                return;
        }
        // The parameter curves could not be used (a loop's curve not built, a trim the kernel
        // refused) or disagree with the model curves (a writer's projection off the surface, or
        // onto the other side of a seam): the loops are made again from the model curves,
        // projected onto the surface, and the face trimmed by them instead.
        const bool refused = unusable || !geometry;
        // The line above must read `geometry` before this reset. Taken afterwards, `refused` would
        // be true even for a face that was trimmed but did not fit its model curves.
        geometry.reset();
        CFaceLoops model;
        // Loops that were already in model space and complete would only be tried a second time,
        // so the build ends here. T143 and T510 end here too, because they keep the base
        // ModelLoops, which returns false.
        if ((loops.loopSpace == LOOPS_IN_MODEL_SPACE && !unusable) || !ModelLoops(model)) {
            model.Destroy();
            return; // counted and reported as not built, never handed on as if right
        }
        geometry = Trim(*base, model);
        model.Destroy();
        // The second trim must pass the same border check as the first; a face that fails both is
        // dropped.
        if (geometry && !BorderFitsModelCurves())
            geometry.reset();
        // True only where the parameter curves gave no face at all, by a missing curve or a
        // refused trim. A face replaced because its border disagreed with the model curves is not
        // marked.
        fromModelCurves = refused && geometry;
    }
    bool BuiltFromModelCurves() const override { return fromModelCurves; }
    // The base surface trimmed by the loops; null where the kernel refuses them.
    static std::unique_ptr<CGeo> Trim(CIgesItem& base, const CFaceLoops& with)
    {
        // A refused trim becomes null here so that BuildGeometry can go on to the model curves.
        // Exceptions not derived from CExceptionBase still pass through to the caller.
        try {
            return base.TrimWithLoops(with);
        } catch (const CExceptionBase&) {
            return nullptr; // refused data
        }
    }
    virtual void CollectLoops() = 0;
    // The loops made of the bounds' model curves, outer first; false when a bound has none.
    virtual bool ModelLoops(CFaceLoops&) const { return false; }
    // The model-space curves of the bounds, -1 for a bound without one.
    virtual void ModelCurves(std::vector<std::int32_t>& out) const = 0;
    // The model curves too, where they are built at all: the check after the trim needs them.
    void GetAwaited(std::vector<std::int32_t>& out) const override
    {
        // The references come first, then those model curves whose directory entry has mark 1. The
        // test c >= 0 comes before the lookup because ModelCurves gives -1 for a bound without a
        // usable model curve.
        GetReferences(out);
        std::vector<std::int32_t> curves;
        ModelCurves(curves);
        for (std::int32_t c : curves)
            if (const CIgesDirEntry* e = c >= 0 ? File().Entry(c) : nullptr; e && e->mark == 1)
                out.push_back(c);
    }
    // Whether the trimmed surface ends along the file's own model-space curves of its bounds:
    // a trimming that failed leaves it whole, cut short or on the wrong side. True when there
    // is nothing to compare (a bound without its model curve, a result that is no surface).
    bool BorderFitsModelCurves() const
    {
        const auto* face = dynamic_cast<const CSurface*>(geometry.get());
        // Kind 1 has no bounds to compare with, and a result that is not a CSurface cannot be
        // measured, so both count as fitting.
        if (!face || loops.trimKind == 1)
            return true;
        std::vector<std::int32_t> curves;
        ModelCurves(curves);
        CFaceLoops model;
        model.loopSpace = LOOPS_IN_MODEL_SPACE;
        auto group = std::make_unique<CGroupArray>();
        for (std::int32_t c : curves) {
            const CGeo* g = c >= 0 ? File().GeometryOf(c) : nullptr;
            // One bound without a built model curve ends the check for the whole face, not just
            // for that bound: with three bounds and one curve missing, the other two are not
            // compared either.
            if (!g)
                return true;
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(g))
                group->Add(std::move(copy));
        }
        // T510 adds nothing in its ModelCurves, so its faces leave here and are accepted as
        // trimmed.
        if (group->IsEmpty())
            return true;
        // Outer and inner curves go together into the outer place, since this record serves to
        // measure the border and is not used to trim. The group is moved, so it must not be used
        // after this line.
        model.outerLoop = std::move(group);
        // The tolerance is derived from the model curves themselves and used twice: handed to the
        // measurement and then taken as the limit for its result.
        const double tolerance = FaceBorderTolerance(model);
        return FaceBorderDeviation(*face, model, tolerance) <= tolerance;
    }

    // The record starts with loopSpace 48, which BuildGeometry reads as loops not yet collected.
    // The lambda sets this as part of the initialisation, so each item has the mark before any
    // method runs.
    CFaceLoops loops = [] {
        CFaceLoops l;
        l.loopSpace = 48;
        return l;
    }();
    bool collected = false;
    // Set by T144 when a bound that belongs to this surface has no geometry. It makes
    // BuildGeometry skip the first trim, as a face trimmed by the remaining loops would lack a
    // bound.
    bool unusable = false;        // a loop whose parameter curve was not built
    bool fromModelCurves = false; // trimmed by the model curves in place of unusable parameter curves
    std::int32_t surface = -1;
};

class CIgesT143 : public CIgesTrimmed {
public:
    using CIgesTrimmed::CIgesTrimmed;
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        out.push_back(surface);
        out.insert(out.end(), boundaries.begin(), boundaries.end());
    }
    int OwnStatus(int) const override { return -1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        // A status of 0 from above is replaced by 2, any other is handed down unchanged: 0 gives
        // 2, 1 gives 1. T144 follows the same rule, while T510 passes the value on as it is.
        out.emplace_back(surface, a != 0 ? a : 2);
        for (std::int32_t b : boundaries)
            out.emplace_back(b, a != 0 ? a : 2);
    }
    void CollectLoops() override
    {
        loops.trimKind = 8;
        loops.loopSpace = boundaryType == 1 ? LOOPS_IN_PARAMETER_SPACE : LOOPS_IN_MODEL_SPACE;
        bool first = true;
        for (std::int32_t b : boundaries) {
            const auto* boundary = dynamic_cast<const CIgesT141*>(File().Item(b));
            // A boundary is used only if it is a 141, lies on this same surface and was built.
            // Those passed over are not counted, so if none is left loopCount stays 0 and
            // BuildGeometry makes no face.
            if (File().TypeOf(b) != 141 || !boundary || boundary->surface != surface || !boundary->geometry)
                continue;
            // Every boundary after the first is a hole.
            if (first)
                loops.SetOuterLoop(CGeo::Clone(boundary->geometry.get()));
            else
                loops.AddInnerLoop(CGeo::Clone(boundary->geometry.get()));
            first = false;
            ++loops.loopCount;
        }
        loops.CloseOuterLoop(File().TypeOf(surface));
    }
    // Gives one entry for each curve of the 141 boundaries, so a single boundary can add several.
    // An entry of -1 makes BorderFitsModelCurves accept the face without comparing.
    void ModelCurves(std::vector<std::int32_t>& out) const override
    {
        for (std::int32_t b : boundaries)
            if (const auto* boundary = dynamic_cast<const CIgesT141*>(File().Item(b)))
                for (const CIgesT141::SCurve& c : boundary->curves) {
                    // An entity named as both is a parameter curve, not a 3D one.
                    const bool both = std::find(c.parameterCurves.begin(), c.parameterCurves.end(), c.model) !=
                                      c.parameterCurves.end();
                    out.push_back(both ? -1 : c.model);
                }
    }
    // 1 puts the loops in parameter space, 0 in model space. The reader turns down other values.
    std::int32_t boundaryType = 0;
    std::vector<std::int32_t> boundaries;
};

class CIgesT144 : public CIgesTrimmed {
public:
    using CIgesTrimmed::CIgesTrimmed;
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        out.push_back(surface);
        // The outer pointer can be -1 when the file gives none; it is then left out of the
        // references, and the reader has set n1 to 0.
        if (outer >= 0)
            out.push_back(outer);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    int OwnStatus(int) const override { return -1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        std::vector<std::int32_t> refs;
        GetReferences(refs);
        for (std::int32_t r : refs)
            out.emplace_back(r, a != 0 ? a : 2);
    }
    void CollectLoops() override
    {
        // With neither an outer curve nor holes the face is the whole base surface. Kind 1 lets it
        // past the test for zero loops in BuildGeometry, and the surface is trimmed with an empty
        // record.
        if (n1 == 0 && inner.empty()) {
            loops.trimKind = 1;
            loops.loopSpace = LOOPS_IN_PARAMETER_SPACE;
            return;
        }
        loops.trimKind = n1 > 0 ? 8 : 4;
        bool parameter = false, model = false;
        // The outer curve, if there is one, takes place 0 and moves the holes up by one. With n1 =
        // 1 and two holes the total is 3, and k = 1 reads inner[0]; with n1 = 0, k = 0 reads
        // inner[0].
        const std::size_t total = (n1 > 0 ? 1 : 0) + inner.size();
        for (std::size_t k = 0; k < total; ++k) {
            const bool isOuter = k == 0 && n1 > 0;
            const std::int32_t ref = isOuter ? outer : inner[k - (n1 > 0 ? 1 : 0)];
            const auto* curve = dynamic_cast<const CIgesT142*>(File().Item(ref));
            // An entity that is no 142, or that lies on another surface, is not a bound of this
            // face and is passed over without marking the face unusable.
            if (File().TypeOf(ref) != 142 || !curve || curve->surface != surface)
                continue;
            // This bound does belong to the face but has no geometry. Passing over it quietly
            // would fill a hole or lose the outer edge, so the face is marked and BuildGeometry
            // turns to the model curves.
            if (!curve->geometry) {
                unusable = true;
                continue;
            }
            if (isOuter)
                loops.SetOuterLoop(CGeo::Clone(curve->geometry.get()));
            else
                loops.AddInnerLoop(CGeo::Clone(curve->geometry.get()));
            ++loops.loopCount;
            (curve->chosen == LOOPS_IN_PARAMETER_SPACE ? parameter : model) = true;
        }
        // Curves of one face can have been chosen in different spaces. One space alone is named as
        // such; a mixture gives 48, the value the record started with, and `collected` then keeps
        // BuildGeometry from collecting again.
        loops.loopSpace = parameter && model ? 48 : parameter ? LOOPS_IN_PARAMETER_SPACE : LOOPS_IN_MODEL_SPACE;
        loops.CloseOuterLoop(File().TypeOf(surface));
    }
    void ModelCurves(std::vector<std::int32_t>& out) const override
    {
        std::vector<std::int32_t> refs(inner);
        if (n1 > 0)
            refs.push_back(outer);
        // A bound whose model pointer equals its parameter pointer has no model curve of its own
        // and gives -1, which also covers both being absent.
        for (std::int32_t r : refs)
            if (const auto* curve = dynamic_cast<const CIgesT142*>(File().Item(r)))
                out.push_back(curve->modelCurve == curve->parameterCurve ? -1 : curve->modelCurve);
    }
    // Walks the bounds as CollectLoops does but takes the model curve of each, whatever space was
    // chosen. It copies trimKind from `loops`, so CollectLoops must have run before.
    bool ModelLoops(CFaceLoops& out) const override
    {
        out.loopSpace = LOOPS_IN_MODEL_SPACE;
        out.trimKind = loops.trimKind;
        const std::size_t total = (n1 > 0 ? 1 : 0) + inner.size();
        for (std::size_t k = 0; k < total; ++k) {
            const bool isOuter = k == 0 && n1 > 0;
            const std::int32_t ref = isOuter ? outer : inner[k - (n1 > 0 ? 1 : 0)];
            const auto* curve = dynamic_cast<const CIgesT142*>(File().Item(ref));
            if (File().TypeOf(ref) != 142 || !curve || curve->surface != surface)
                continue;
            const CGeo* g = curve->modelCurve >= 0 && curve->modelCurve != curve->parameterCurve
                                ? File().GeometryOf(curve->modelCurve)
                                : nullptr;
            // A single bound without a model curve gives up the whole set, because a face trimmed
            // without one of its bounds would have the wrong area. The caller destroys the partly
            // filled record.
            if (!g)
                return false;
            if (isOuter)
                out.SetOuterLoop(CGeo::Clone(g));
            else
                out.AddInnerLoop(CGeo::Clone(g));
            ++out.loopCount;
        }
        if (out.loopCount == 0)
            return false;
        out.CloseOuterLoop(File().TypeOf(surface));
        return true;
    }
    // Above 0 when the face has an outer curve of its own. The reader sets it to 0 when the outer
    // pointer is absent, so n1 > 0 means that `outer` holds an index.
    std::int32_t n1 = 0;
    std::int32_t outer = -1;
    std::vector<std::int32_t> inner;
};

class CIgesT510 : public CIgesTrimmed {
public:
    using CIgesTrimmed::CIgesTrimmed;
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        out.push_back(surface);
        out.insert(out.end(), faceLoops.begin(), faceLoops.end());
    }
    int OwnStatus(int) const override { return 2; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        std::vector<std::int32_t> refs;
        GetReferences(refs);
        for (std::int32_t r : refs)
            out.emplace_back(r, a);
    }
    // Has to be called before the loops are collected, since CollectLoops reads the flag once.
    // From then on the first usable loop is the outer one and the kind is 8 where it would have
    // been 4.
    void ForceOuterLoopFlag() override { outerFlag = 1; }
    void ModelCurves(std::vector<std::int32_t>&) const override {} // its loops are the model curves
    void CollectLoops() override
    {
        // Kind 1 depends on the list in the file, not on what was built: a face that names loops
        // of which none is usable keeps kind 8 or 4, and with a loopCount of 0 it builds nothing.
        loops.trimKind = faceLoops.empty() ? 1 : outerFlag > 0 ? 8 : 4;
        loops.loopSpace = LOOPS_IN_MODEL_SPACE;
        bool first = true;
        for (std::int32_t l : faceLoops) {
            const auto* loop = dynamic_cast<const CIgesT508*>(File().Item(l));
            if (File().TypeOf(l) != 508 || !loop || !loop->geometry)
                continue;
            if (loop->AllEdgesHaveParameterCurves())
                loops.loopSpace = LOOPS_IN_PARAMETER_SPACE;
            // Without the flag every loop is added as an inner one, the first included, which goes
            // with kind 4 above.
            if (first && outerFlag > 0)
                loops.SetOuterLoop(CGeo::Clone(loop->geometry.get()));
            else
                loops.AddInnerLoop(CGeo::Clone(loop->geometry.get()));
            first = false;
            ++loops.loopCount;
        }
        loops.CloseOuterLoop(File().TypeOf(surface));
    }
    std::int32_t outerFlag = 0;
    std::vector<std::int32_t> faceLoops;
};

class CIgesT504 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void GetReferences(std::vector<std::int32_t>& out) const override { out.insert(out.end(), curves.begin(), curves.end()); }
    int OwnStatus(int) const override { return 2; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        for (std::int32_t c : curves)
            out.emplace_back(c, a);
    }
    // The curves are kept side by side and not chained, because edges of a 508 loop pick single
    // curves out of this group by their place.
    void BuildGeometry() override
    {
        auto group = std::make_unique<CGroupArray>();
        AddCopies(*group, File(), curves);
        geometry = std::move(group);
    }
    std::vector<std::int32_t> curves;
};

class CIgesT502 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void Scale(double f) override
    {
        // Only points in model space take the factor; otherwise the coordinates stay as they were
        // read.
        if (ModelSpace())
            for (CVertex& p : points)
                p = CVertex{p.x * f, p.y * f, p.z * f};
    }
    std::vector<CVertex> points;
};

// 514 and 186: groups of copies, reversed in v where the orientation flag is 0.
class CIgesShells : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    // A SHELL pointer to the shell's second D record names the entry after the shell.
    std::int32_t Member(std::size_t i) const
    {
        const std::int32_t m = members[i];
        // With entry 7 named as the shell and not a 514, entry 6 is used instead. Entry 0 has none
        // before it and stays. The result need not be a shell, so BuildGeometry asks for the type
        // once more.
        return type == 186 && i == 0 && File().TypeOf(m) != 514 && m > 0 ? m - 1 : m;
    }
    void GetReferences(std::vector<std::int32_t>& out) const override
    {
        for (std::size_t i = 0; i < members.size(); ++i)
            out.push_back(Member(i));
    }
    void GetConsumed(std::vector<std::int32_t>& out) const override { GetReferences(out); }
    int OwnStatus(int) const override { return type == 514 ? 2 : -1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override
    {
        // For a shell the status from above goes on unchanged; for a solid a 0 becomes 2, as in
        // T143 and T144.
        for (std::size_t i = 0; i < members.size(); ++i)
            out.emplace_back(Member(i), type == 514 ? a : (a != 0 ? a : 2));
    }
    void BuildGeometry() override
    {
        auto group = std::make_unique<CGroupArray>();
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::int32_t m = Member(i);
            // A solid whose first member is no shell builds nothing, as the other members without
            // the outer shell would not be a solid.
            if (type == 186 && i == 0 && File().TypeOf(m) != 514)
                return;
            const CGeo* g = File().GeometryOf(m);
            // A member that was not built is left out and the rest still form the group, so a
            // shell can hold fewer faces than it names.
            if (!g)
                continue;
            std::unique_ptr<CGeo> copy = CGeo::Clone(g);
            if (!copy)
                continue;
            // The flag is looked up with i, the place in the file's list. The place in the group
            // would not do, since it falls behind as soon as a member is skipped.
            if (flags[i] == 0)
                copy->ReverseV();
            group->Add(std::move(copy));
        }
        geometry = std::move(group);
    }
    std::int32_t type = 514;
    std::vector<std::int32_t> members;
    // Runs parallel to `members`: the reader pushes one flag with each member, and for a solid the
    // shell and its flag stand at place 0.
    std::vector<std::int32_t> flags;
};

bool ReadPointerList(CIGSFile& file, std::int32_t n, std::vector<std::int32_t>& out)
{
    return file.ReadPointers(n, out) == 1;
}

} // namespace

// ---- 142 ----

void CIgesT142::GetReferences(std::vector<std::int32_t>& out) const
{
    out.push_back(surface);
    const std::int32_t curve = chosen == LOOPS_IN_PARAMETER_SPACE ? parameterCurve : modelCurve;
    if (curve >= 0)
        out.push_back(curve);
    // The model curve is built beside a chosen parameter curve: the trimmed surface checks its
    // border against it, and a trim gone wrong in the parameter plane shows only there.
    if (modelCurve >= 0 && modelCurve != curve && modelCurve != parameterCurve)
        out.push_back(modelCurve);
}

// Just the curve that BuildGeometry copies. The model curve that GetReferences adds for the border
// check is left out here.
void CIgesT142::GetAwaited(std::vector<std::int32_t>& out) const
{
    const std::int32_t curve = chosen == LOOPS_IN_PARAMETER_SPACE ? parameterCurve : modelCurve;
    if (curve >= 0)
        out.push_back(curve);
}

// The status from above is ignored: a parameter curve gets 1, the surface and the model curve get
// 2. Both curves are reported, whichever was chosen.
void CIgesT142::GetStatusRefs(int, std::vector<std::pair<std::int32_t, int>>& out) const
{
    out.emplace_back(surface, 2);
    if (parameterCurve >= 0)
        out.emplace_back(parameterCurve, 1);
    if (modelCurve >= 0)
        out.emplace_back(modelCurve, 2);
}

void CIgesT142::GetParameterCurves(std::vector<std::int32_t>& out) const
{
    if (parameterCurve >= 0)
        out.push_back(parameterCurve);
}

void CIgesT142::BuildGeometry()
{
    const std::int32_t curve = chosen == LOOPS_IN_PARAMETER_SPACE ? parameterCurve : modelCurve;
    // If the chosen curve was not built, `geometry` stays null; T144 reads that as an unusable
    // bound and tries the model curve.
    if (const CGeo* g = File().GeometryOf(curve))
        geometry = CGeo::Clone(g);
}

// ---- 141 ----

void CIgesT141::GetReferences(std::vector<std::int32_t>& out) const
{
    out.push_back(surface);
    GetAwaited(out);
    // Beside parameter curves the model curves too, for the bounded surface's border check.
    if (boundaryType != 0)
        for (const SCurve& c : curves)
            if (c.model >= 0 &&
                std::find(c.parameterCurves.begin(), c.parameterCurves.end(), c.model) == c.parameterCurves.end())
                out.push_back(c.model);
}

// A boundary type other than 0 uses the parameter curves, 0 the model curves. BuildGeometry makes
// the same choice, so the two must be changed together.
void CIgesT141::GetAwaited(std::vector<std::int32_t>& out) const
{
    for (const SCurve& c : curves) {
        if (boundaryType != 0)
            out.insert(out.end(), c.parameterCurves.begin(), c.parameterCurves.end());
        else
            out.push_back(c.model);
    }
}

void CIgesT141::GetStatusRefs(int, std::vector<std::pair<std::int32_t, int>>& out) const
{
    out.emplace_back(surface, 2);
    for (const SCurve& c : curves) {
        if (boundaryType != 0)
            for (std::int32_t p : c.parameterCurves)
                out.emplace_back(p, 1);
        else
            out.emplace_back(c.model, 2);
    }
}

void CIgesT141::GetParameterCurves(std::vector<std::int32_t>& out) const
{
    if (boundaryType != 0)
        for (const SCurve& c : curves)
            out.insert(out.end(), c.parameterCurves.begin(), c.parameterCurves.end());
}

// Works in two steps: the parameter pieces of each curve are joined into one, then these curves
// are chained into the boundary. With type 0 the model curves go straight into the second step.
void CIgesT141::BuildGeometry()
{
    CGroupArray group(CString("T141"));
    for (const SCurve& c : curves) {
        if (boundaryType != 0) {
            CGroupArray pieces;
            AddCopies(pieces, File(), c.parameterCurves);
            if (std::unique_ptr<CGeo> joined = FirstOfChain(pieces, false))
                group.Add(std::move(joined));
        } else if (const CGeo* g = File().GeometryOf(c.model)) {
            std::unique_ptr<CGeo> copy = CGeo::Clone(g);
            // The copy is turned before the chaining, so that the curves are matched by the
            // direction they have in this boundary.
            if (copy && c.sense == 2)
                copy->Reverse();
            if (copy)
                group.Add(std::move(copy));
        }
    }
    // Null when no curve could be used, and T143 then passes over this boundary.
    geometry = FirstOfChain(group, false);
}

// ---- 508 ----

bool CIgesT508::AllEdgesHaveParameterCurves() const
{
    // Decides for the whole loop: with four edges of which one lacks parameter curves, all four
    // are taken from the edge lists. The other methods ask here too, so references, status and
    // geometry agree.
    return std::all_of(edges.begin(), edges.end(), [](const SEdge& e) { return !e.parameterCurves.empty(); });
}

void CIgesT508::GetReferences(std::vector<std::int32_t>& out) const
{
    const bool parameter = AllEdgesHaveParameterCurves();
    for (const SEdge& e : edges) {
        // Edges of type 1 name no edge list curve and give no reference outside the parameter
        // case.
        if (parameter)
            out.insert(out.end(), e.parameterCurves.begin(), e.parameterCurves.end());
        else if (e.type == 0)
            out.push_back(e.edgeList);
    }
}

void CIgesT508::GetStatusRefs(int, std::vector<std::pair<std::int32_t, int>>& out) const
{
    const bool parameter = AllEdgesHaveParameterCurves();
    std::vector<std::int32_t> refs;
    GetReferences(refs);
    for (std::int32_t r : refs)
        out.emplace_back(r, parameter ? 1 : 2);
}

void CIgesT508::GetParameterCurves(std::vector<std::int32_t>& out) const
{
    if (AllEdgesHaveParameterCurves())
        GetReferences(out);
}

void CIgesT508::BuildGeometry()
{
    auto group = std::make_unique<CGroupArray>();
    const bool parameter = AllEdgesHaveParameterCurves();
    for (const SEdge& e : edges) {
        std::unique_ptr<CGeo> curve;
        if (parameter) {
            CGroupArray pieces(CString("T508"));
            AddCopies(pieces, File(), e.parameterCurves);
            // The wide mode is used because an edge can consist of several parameter curves whose
            // ends do not quite meet.
            curve = FirstOfChain(pieces, true);
        } else if (e.type == 0) {
            const auto* list = dynamic_cast<const CGroupArray*>(File().GeometryOf(e.edgeList));
            // The place in the edge list counts from 1, so ndx 1 reads element 0. A value of 0 or
            // beyond the size leaves the edge without a curve.
            if (list && e.ndx >= 1 && e.ndx <= list->GetSize())
                curve = CGeo::Clone(list->GetAt(e.ndx - 1));
        }
        if (!curve)
            continue;
        // The turn comes after the pieces were joined, so the edge is reversed as one curve and
        // its pieces keep their order.
        if (e.orientation == 0)
            curve->Reverse();
        group->Add(std::move(curve));
    }
    // Leaves `geometry` null when no edge gave a curve; T510 then passes over this loop.
    if (group->IsEmpty())
        return;
    // The same two passes as in FirstOfChain, but here all elements are kept: what did not join
    // into one curve remains a group and still bounds the face.
    SortChain(*group, kChainInOrder, kJoinGap);
    SortChain(*group, kChainClosest, kWideGap);
    if (group->GetSize() == 1)
        geometry = CGeo::Clone(group->GetAt(0));
    else
        geometry = std::move(group);
}

// Reads the parameters of one entity into an item without building geometry; the pointers are
// followed later. Values must be read in the order of the record, so even an unused one has to be
// read to reach the next. Null stands for a refused record or a type not handled here.
std::unique_ptr<CIgesItem> ReadIgesTopology(CIGSFile& file, std::int32_t index)
{
    if (!BeginIgesEntity(file, index))
        return nullptr;
    const std::int32_t type = file.TypeOf(index);
    switch (type) {
    case 142: {
        auto item = std::make_unique<CIgesT142>(file, index);
        std::int32_t crtn = 0, pref = 0;
        if (!file.ReadInt(crtn) || !ReadIgesPointer(file, item->surface, 1) ||
            !ReadIgesPointer(file, item->parameterCurve, 0) || !ReadIgesPointer(file, item->modelCurve, 0) ||
            !file.ReadInt(pref))
            return nullptr;
        // With neither curve there is nothing that could bound a surface.
        if (item->parameterCurve < 0 && item->modelCurve < 0)
            return nullptr;
        if (file.Entry(item->surface)) {
            const std::int32_t st = file.TypeOf(item->surface);
            // On a plane (108) or a surface of revolution (120) the model curve is preferred when
            // there is one. With both curves given, a 120 surface leads to the model curve and a
            // 128 surface to the parameter curve.
            if ((st == 108 || st == 120) && item->modelCurve >= 0)
                item->chosen = LOOPS_IN_MODEL_SPACE;
            else
                item->chosen = item->parameterCurve >= 0 ? LOOPS_IN_PARAMETER_SPACE : LOOPS_IN_MODEL_SPACE;
        }
        return item;
    }
    case 141: {
        auto item = std::make_unique<CIgesT141>(file, index);
        std::int32_t pref = 0, n = 0;
        // The 3 is what the loop below reads at least for each curve: pointer, sense and count.
        // The test comes before the resize, so a damaged count is refused before memory is taken
        // for it.
        if (!ReadIgesCount(file, item->boundaryType, 0) || !ReadIgesCount(file, pref, 0) ||
            !ReadIgesPointer(file, item->surface, 1) || !ReadIgesCount(file, n, 1) || !file.CountFits(n, 3))
            return nullptr;
        item->curves.resize(static_cast<std::size_t>(n));
        for (CIgesT141::SCurve& c : item->curves) {
            std::int32_t k = 0;
            if (!ReadIgesPointer(file, c.model, 1) || !ReadIgesCount(file, c.sense, 1) || !ReadIgesCount(file, k, 1) ||
                !ReadPointerList(file, k, c.parameterCurves))
                return nullptr;
        }
        return item;
    }
    case 143: {
        auto item = std::make_unique<CIgesT143>(file, index);
        std::int32_t n = 0;
        if (!file.ReadInt(item->boundaryType) || item->boundaryType < 0 || item->boundaryType > 1 ||
            !ReadIgesPointer(file, item->surface, 1) || !ReadIgesCount(file, n, 1) ||
            !ReadPointerList(file, n, item->boundaries))
            return nullptr;
        return item;
    }
    case 144: {
        auto item = std::make_unique<CIgesT144>(file, index);
        std::int32_t pts = -1, n2 = 0;
        if (!ReadIgesPointer(file, pts, 1) || !ReadIgesCount(file, item->n1, 0) || !ReadIgesCount(file, n2, 0) ||
            !ReadIgesPointer(file, item->outer, 0) || !ReadPointerList(file, n2, item->inner))
            return nullptr;
        item->surface = pts;
        // Without an outer pointer n1 is cleared, whatever the file says, so the loops that test
        // n1 > 0 do not look up entity -1.
        if (item->outer < 0)
            item->n1 = 0;
        return item;
    }
    case 510: {
        auto item = std::make_unique<CIgesT510>(file, index);
        std::int32_t n = 0;
        if (!ReadIgesPointer(file, item->surface, 1) || !ReadIgesCount(file, n, 1) ||
            !ReadIgesCount(file, item->outerFlag, 0) || !ReadPointerList(file, n, item->faceLoops))
            return nullptr;
        // The call goes to the file and not to this item; one face with its flag above 0 is enough
        // to cause it.
        if (item->outerFlag > 0)
            file.ClearNoOuterLoopFlags();
        return item;
    }
    case 514:
    case 186: {
        auto item = std::make_unique<CIgesShells>(file, index);
        item->type = type;
        std::int32_t n = 0;
        if (type == 514) {
            if (!ReadIgesCount(file, n, 1) || !file.CountFits(n, 2))
                return nullptr;
        } else {
            std::int32_t shell = -1, sof = 0;
            if (!ReadIgesPointer(file, shell, 1) || !ReadIgesCount(file, sof, 0) || !ReadIgesCount(file, n, 0) ||
                !file.CountFits(n, 2))
                return nullptr;
            // A solid's shell goes in before the listed members, because Member and BuildGeometry
            // treat place 0 of a 186 as the outer shell.
            item->members.push_back(shell);
            item->flags.push_back(sof);
        }
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t m = -1, f = 0;
            if (!ReadIgesPointer(file, m, 1) || !ReadIgesCount(file, f, 0))
                return nullptr;
            item->members.push_back(m);
            item->flags.push_back(f);
        }
        return item;
    }
    case 502: {
        auto item = std::make_unique<CIgesT502>(file, index);
        std::int32_t n = 0;
        if (!ReadIgesCount(file, n, 1) || !file.CountFits(n, 3))
            return nullptr;
        item->points.resize(static_cast<std::size_t>(n));
        for (CVertex& p : item->points)
            if (!ReadIgesPoint(file, p))
                return nullptr;
        // The points are complete once read and no geometry is made of them, so the item counts as
        // built at once.
        item->built = true;
        return item;
    }
    case 504: {
        auto item = std::make_unique<CIgesT504>(file, index);
        std::int32_t n = 0;
        if (!ReadIgesCount(file, n, 1) || !file.CountFits(n, 5))
            return nullptr;
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t curve = -1, svp = -1, sv = 0, tvp = -1, tv = 0;
            if (!ReadIgesPointer(file, curve, 1) || !ReadIgesPointer(file, svp, 1) || !ReadIgesCount(file, sv, 0) ||
                !ReadIgesPointer(file, tvp, 1) || !ReadIgesCount(file, tv, 0))
                return nullptr;
            // Only the curve of each edge is kept. The vertex pointers and their places are read
            // to get past them and to refuse a damaged record.
            item->curves.push_back(curve);
        }
        return item;
    }
    case 508: {
        auto item = std::make_unique<CIgesT508>(file, index);
        std::int32_t n = 0;
        if (!ReadIgesCount(file, n, 1) || !file.CountFits(n, 5))
            return nullptr;
        item->edges.resize(static_cast<std::size_t>(n));
        for (CIgesT508::SEdge& e : item->edges) {
            std::int32_t k = 0;
            if (!file.ReadInt(e.type) || e.type < 0 || e.type > 1 || !ReadIgesPointer(file, e.edgeList, 1) ||
                !ReadIgesCount(file, e.ndx, 0) || !ReadIgesCount(file, e.orientation, 0) || !ReadIgesCount(file, k, 0) ||
                !file.CountFits(k, 2))
                return nullptr;
            // A count of 0 leaves this edge without parameter curves, which sends the whole loop
            // to the edge lists. The integer before each curve is read and dropped.
            for (std::int32_t j = 0; j < k; ++j) {
                std::int32_t isop = 0, curve = -1;
                if (!ReadIgesCount(file, isop, 0) || !ReadIgesPointer(file, curve, 1))
                    return nullptr;
                e.parameterCurves.push_back(curve);
            }
        }
        return item;
    }
    default:
        return nullptr;
    }
}
