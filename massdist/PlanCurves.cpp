/*
 * Carries the changed products of a roll pass plan into the curves of a mass distribution, with
 * the curve type as the link between a product and its curve. UpdateMassDistCurves walks from the
 * first pass to the finished product, so a new curve can be placed behind a predecessor handled
 * earlier in the same walk. A dirty bit selects the products, and a comparison with the curve
 * already held drops those that bring nothing new. UpdateMassDistPositions works from a separate
 * bit, which it clears, and depends on the finished product alone.
 */
#include "massdist/PlanCurves.h"

#include "foundation/Output.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "massdist/MassDisStrings.h"
#include "massdist/Massenverteilung.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr std::int32_t kOutputMessages = 13;
constexpr std::uint32_t kColorFirstPass = 0x808080;
constexpr std::uint32_t kColorFinished = 0xFF0000;
constexpr std::uint32_t kColorPass = 0xFF9C9C;
constexpr int kPassTypeCount = MDTYPE_PASS_LAST - MDTYPE_PASS_FIRST + 1;

// Gives the first match in list order, or -1 when no curve has the type.
std::int64_t FindType(const CMassenverteilung& md, int type)
{
    for (std::int64_t i = 0; i < md.Curves().GetSize(); ++i)
        if (md.Curves()[i].GetProperties().nType == type)
            return i;
    return -1;
}

// The type of the nearest earlier product that has a curve; the old finished curve before the
// first pass.
int PreviousType(int pass, int passCount)
{
    if (pass == 0)
        return MDTYPE_OLD_FINISHED;
    // The clamp matters for long plans: the finished product of a plan with ten passes looks for
    // pass index 9, which has no type, and gets the seventh pass instead.
    return PlanCurveType(std::min(pass - 1, kPassTypeCount - 1), passCount);
}

// Whether the curve holds exactly these points (x and y) under this name and start.
bool SameCurve(const CMasListItem& curve, const CVertexArray& points, const CString& name, double start)
{
    // The time stamp is not compared, since it differs at each write and would make every curve
    // look changed. Coordinates must match exactly, without a tolerance.
    const SMDCurveProps& props = curve.GetProperties();
    if (props.strName != name || props.dStart != start)
        return false;
    const std::vector<CPoint2D>& held = curve.GetPoints().Points();
    if (held.size() != static_cast<std::size_t>(points.GetSize()))
        return false;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const CVertex& p = points.GetAt(static_cast<std::int64_t>(i));
        if (held[i].x != p.x || held[i].y != p.y)
            return false;
    }
    return true;
}

} // namespace

int PlanCurveType(int pass, int passCount)
{
    // Tested before the range check, so the finished product has its type even in a plan with more
    // passes than there are pass types, and a plan without passes has it as product 0.
    if (pass == passCount)
        return MDTYPE_FINISHED;
    if (pass < 0 || pass >= kPassTypeCount)
        return -1;
    return MDTYPE_PASS_FIRST + pass;
}

bool UpdateMassDistCurves(CKaliberplan& plan, CMassenverteilung* md)
{
    if (!md)
        return false;
    const double base = md->GetReferenceStart();
    const int passCount = plan.GetPassCount();
    bool changed = false;
    // The bound is inclusive because index passCount is the finished product: three passes give
    // products 0 to 2 and the finished one at 3.
    for (int pass = 0; pass <= passCount; ++pass) {
        CWalzprodukt* product = plan.GetProduct(pass);
        if (!product || !(product->GetDirty() & DIRTY_MASS_CURVES))
            continue;
        const int type = PlanCurveType(pass, passCount);
        if (type < 0)
            continue;
        const std::unique_ptr<CVertexArray> points = product->MassDistributionPoints();
        // The null test comes first, and the later uses of *points rely on this flag.
        const bool usable = points && points->GetSize() >= 2 && AllPointsFinite(*points);
        const CString name = type == MDTYPE_FINISHED ? LoadResString(IDS_MD_FINISHED_PRODUCT)
                                                     : CString::Format("Pass %s", product->FormatPassName());
        const std::int64_t index = FindType(*md, type);
        // The curve the product gives already: left as it is, so a pass after a change that did
        // not reach this product (or the first pass after opening a file) neither writes the
        // curve again, which readers of the distribution would meet, nor stamps it anew, nor
        // makes the finished product its own old curve.
        if (usable && index >= 0 && SameCurve(md->Curves()[index], *points, name, base))
            continue;
        if (type == MDTYPE_FINISHED)
            md->RemoveProductCurves();
        // A product whose numbers give no finite curve keeps its last curve.
        if (!usable)
            continue;
        WriteOutput(kOutputMessages, FillPattern(TranslateText(CString("Update Mass Distribution for: %s")), product->FormatName(false)));
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));

        // Looked up again, because RemoveProductCurves may have changed the list and the earlier
        // index could then name another curve.
        if (const std::int64_t index = FindType(*md, type); index >= 0) {
            CMasListItem& curve = md->Curves()[index];
            curve.PointsForUpdate() = CPoint2DArray(*points);
            curve.InvalidateCache();
            // Starts from the held properties so that colour, visibility, selection and shift
            // survive the update; just the name, time and start are renewed.
            SMDCurveProps props = curve.GetProperties();
            props.strName = name;
            props.nTime = now;
            props.dStart = base;
            curve.SetProperties(props);
        } else {
            SMDCurveProps props;
            props.strName = name;
            props.nType = type;
            props.nColor = type == MDTYPE_PASS_FIRST ? kColorFirstPass
                           : type == MDTYPE_FINISHED ? kColorFinished
                                                     : kColorPass;
            props.nGroup = 0;
            props.bVisible = 1;
            props.bShowValues = type == MDTYPE_FINISHED ? 1 : 0;
            props.bSelected = 0;
            props.nTime = now;
            props.dVolume = 0.0;
            props.dStart = base;
            props.dShift = 0.0;
            CMasListItem curve(md, props);
            curve.PointsForUpdate() = CPoint2DArray(*points);
            const std::int64_t previous = FindType(*md, PreviousType(pass, passCount));
            // A missing predecessor gives -1, so the new curve goes to index 0; a predecessor at 2
            // puts it at 3.
            md->InsertCurve(previous + 1, curve);
        }
        changed = true;
    }
    return changed;
}

void UpdateMassDistPositions(CKaliberplan& plan, CMassenverteilung* md)
{
    CWalzprodukt* finished = plan.GetLastProduct();
    if (!md || !finished || finished->GetSize() == 0 || !(finished->GetDirty() & DIRTY_SECTION_POSITIONS))
        return;
    // Masks out this one bit and leaves the others, among them the mass-curve bit, for their own
    // readers.
    finished->SetDirty(finished->GetDirty() & ~static_cast<std::uint32_t>(DIRTY_SECTION_POSITIONS));
    const int n = finished->GetSize();
    std::vector<double> positions(static_cast<std::size_t>(n), 0.0);
    // The first position is 0 and the length of entry 0 does not count: lengths 5, 10, 20 give
    // positions 0, 10, 30.
    for (int j = 1; j < n; ++j)
        positions[static_cast<std::size_t>(j)] = positions[static_cast<std::size_t>(j - 1)] + finished->GetAt(j)->GetParams().length;
    md->SetSectionPositions(std::move(positions));
    md->InvalidateAll();
    // Takes n, as the positions vector has been moved from by now.
    md->UpdateSectionFlags(static_cast<std::size_t>(n));
}
