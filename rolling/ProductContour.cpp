// The product contour of a section: both halves built from the shape outline through the
// common steps, scaled by a secant iteration until twice the halves' area is the target area.

#include "geometry/core/GeoVertex.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "rolling/ContourBuildCount.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/ContourSteps.h"
#include "rolling/ProductContourMemo.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Fill factor of a section outside a plan.
constexpr double kDefaultFillFactor = 0.9816825;
// Bounds the secant loop. When the rounds run out, the halves of the last round stand.
constexpr int kAreaRounds = 20;
constexpr double kAreaTolerance = tol::kAreaSettled; // mm2: the area rounds stop within it
// A groove shallower than ten micrometres has no depth; a fillet whose radius lies that close
// to the one asked for is the fillet asked for.
constexpr double kNoDepth = tol::kNoDepth;
constexpr double kSameFilletRadius = tol::kSameRadius;
// Type bits that make the crest compare with pass 1 of a plan with pre-passes.
constexpr std::uint32_t kCrestFromFirstPass = 0x200 | 0x400;

// The size test comes first, so an empty composite fails before its geometry is looked at.
bool HalfIsFinite(const CComposite& c, double area)
{
    return c.GetSize() > 0 && contour::IsFinite(c) && std::isfinite(area);
}

// Lengths that differ by less than this are equal here: rounding of the radii sums.
constexpr double kSameLength = tol::kWideLengthRounding;

} // namespace

// The work composite is made on demand because BuildProductHalf moves a finished one into a slot.
// The next call then starts a new object instead of writing into the stored half.
CComposite& CQuerschnitt::Work()
{
    if (!m_pWork)
        m_pWork = std::make_unique<CComposite>();
    return *m_pWork;
}

double CQuerschnitt::FillFactor() const
{
    if (m_pPlan && m_pPlan->GetStock())
        return m_pPlan->GetStock()->GetData().fill_factor;
    return kDefaultFillFactor;
}

// Null without a plan or without roll dimensions, so callers test it and bring their own fallback.
// The pointer refers to the plan's own data, not to a copy.
const STDData* CQuerschnitt::RollData() const
{
    return m_pPlan && m_pPlan->GetRollDimensions() ? &m_pPlan->GetRollDimensions()->GetData() : nullptr;
}

double CQuerschnitt::FlashSize() const
{
    const STDData* rolls = RollData();
    return rolls ? rolls->flash_size : 3.0;
}

double CQuerschnitt::DefaultFlashRadius() const
{
    const STDData* rolls = RollData();
    return rolls ? rolls->default_flash_corner_radius : 3.0;
}

namespace {

// The record's values the product build neither reads nor writes: the reduction, what the
// groove build computes and the valid flags.
void CopyUnreadValues(const SCSData& from, SCSData& to)
{
    // Used in two directions: CurrentProductInputs copies from a blank record so these values
    // cannot make two keys differ, and TakeBackProductContour copies from the live record so that
    // restoring a contour does not roll them back.
    to.reduction = from.reduction;
    to.impression_area = from.impression_area;
    to.groove_top_height = from.groove_top_height;
    to.groove_bottom_height = from.groove_bottom_height;
    to.groove_mean_height = from.groove_mean_height;
    std::copy(std::begin(from.groove_extent), std::end(from.groove_extent), std::begin(to.groove_extent));
    to.filling_ratio = from.filling_ratio;
    to.product_valid = from.product_valid;
    to.groove_valid = from.groove_valid;
}

// Writes only the 8-byte words of the record that differ. A contour taken back mostly lands on
// the record it left, and the rebuild thread does this under the document lock: words it does
// not change stay untouched, so a reader of the section's type or sizes never meets a write
// that put back the value it already held.
void StoreChangedWords(const SCSData& from, SCSData& to)
{
    // The loop steps in whole words; a record size that is no multiple of eight would make the
    // last step run past its end.
    static_assert(sizeof(SCSData) % sizeof(std::uint64_t) == 0);
    const auto* src = reinterpret_cast<const unsigned char*>(&from);
    auto* dst = reinterpret_cast<unsigned char*>(&to);
    for (std::size_t at = 0; at < sizeof(SCSData); at += sizeof(std::uint64_t))
        if (std::memcmp(src + at, dst + at, sizeof(std::uint64_t)) != 0)
            std::memcpy(dst + at, src + at, sizeof(std::uint64_t));
}

// Compares the half-open byte range from `from` up to but not including `to`.
bool SameBytes(const void* a, const void* b, std::size_t from, std::size_t to)
{
    return std::memcmp(static_cast<const char*>(a) + from, static_cast<const char*>(b) + from, to - from) == 0;
}

} // namespace

bool CQuerschnitt::SProductInputs::operator==(const SProductInputs& o) const
{
    // Padding is left out: the record's two bytes after the skews, the roll record's after
    // its three flags.
    constexpr std::size_t flagsEnd = offsetof(STDData, same_angle) + 1;
    // Doubles are compared as bytes, so 0.0 and -0.0 count as different, while a NaN matches the
    // same NaN. The roll record counts only when both sides have one.
    return SameSectionData(data, o.data) &&
           std::memcmp(&fillFactor, &o.fillFactor, sizeof fillFactor) == 0 && hasRolls == o.hasRolls &&
           (!hasRolls || (SameBytes(&rolls, &o.rolls, 0, flagsEnd) &&
                          SameBytes(&rolls, &o.rolls, offsetof(STDData, groove_inner_diameter), sizeof(STDData)))) &&
           hasCrestReference == o.hasCrestReference &&
           std::memcmp(&crestSideRadius, &o.crestSideRadius, sizeof crestSideRadius) == 0;
}

// Gathers the key for the memo. Values from the plan are copied in, so a later change of stock,
// rolls or crest reference shows up as a difference at the next comparison.
CQuerschnitt::SProductInputs CQuerschnitt::CurrentProductInputs() const
{
    SProductInputs in;
    in.data = m_data;
    CopyUnreadValues(SCSData{}, in.data);
    in.fillFactor = FillFactor();
    if (const STDData* rolls = RollData()) {
        in.hasRolls = true;
        in.rolls = *rolls;
    }
    if (const std::optional<double> radius = CrestSideRadius()) {
        in.hasCrestReference = true;
        in.crestSideRadius = *radius;
    }
    return in;
}

// Returns false, with nothing changed, when there is no memo, when its halves are still live, when
// a parked half is absent or when the inputs differ. The caller then builds from scratch.
bool CQuerschnitt::TakeBackProductContour(const SProductInputs& inputs)
{
    SProductMemo* memo = m_productMemo.get();
    if (!memo || memo->live || !memo->bottom || !memo->top || !(memo->inputs == inputs))
        return false;
    // What a build does first; then the record and the halves as the same inputs built them.
    InvalidateProductContour();
    // Works on a copy, so the memo's own record stays as the build left it and can serve another
    // round of parking and taking back.
    SCSData built = memo->built;
    CopyUnreadValues(m_data, built);
    built.product_valid = 1;
    StoreChangedWords(built, m_data);
    m_slots[SLOT_PRODUCT_BOTTOM] = std::move(memo->bottom);
    m_slots[SLOT_PRODUCT_TOP] = std::move(memo->top);
    // The halves now belong to the slots. Marking them live stops a second take-back from moving
    // out empty pointers.
    memo->live = true;
    return true;
}

// Only the inputs and the resulting record are stored here; the halves stay in the slots. Older
// parked halves are dropped because they belong to the inputs being replaced.
void CQuerschnitt::KeepProductContour(const SProductInputs& inputs)
{
    if (!m_productMemo)
        m_productMemo = std::make_unique<SProductMemo>();
    SProductMemo& memo = *m_productMemo;
    memo.inputs = inputs;
    memo.built = m_data;
    memo.bottom.reset();
    memo.top.reset();
    memo.live = true;
}

// Finds the nominal area x for which the built contour has the target area T. Each round builds
// with d.area = x, measures the area a and takes a secant step. With T = 100 and a first result of
// 80, the slope is 80/100 = 0.8 and the next x is 100 + 20/0.8 = 125. If that gives 99, the slope
// is 19/25 = 0.76 and x becomes about 126.3. A half that cannot be built ends the method before
// the valid flag is set.
void CQuerschnitt::UpdateProductContour()
{
    if (m_data.product_valid == 1)
        return;
    const bool reuse = ProductContourReuse();
    SProductInputs inputs;
    if (reuse) {
        // The key has to be taken before the build, because the rounds overwrite the area and the
        // heights in the same record.
        inputs = CurrentProductInputs();
        if (TakeBackProductContour(inputs))
            return;
    }
    NoteProductContourBuild();
    InvalidateProductContour();
    SCSData& d = m_data;
    const double T = d.target_area;
    const bool asymmetric = (d.type & SECTION_ASYMMETRIC_MASK) != 0;
    double x = T;
    double c = 0.0;
    double dPrev = 0.0;
    for (int round = 0; round < kAreaRounds; ++round) {
        d.area = x;
        if (!BuildProductHalf(CACHE_PRODUCT | CACHE_BOTTOM_HALF))
            return;
        const double g = static_cast<const CComposite*>(m_slots[SLOT_PRODUCT_BOTTOM].get())->GetTotalArea();
        // For a symmetric type this one build serves both halves: the top takes the bottom's
        // height, and h starts out equal to g.
        d.bottom_half_height = d.top_half_height = d.crest_half_height;
        double h = g;
        if (asymmetric) {
            if (!BuildProductHalf(CACHE_PRODUCT | CACHE_TOP_HALF))
                return;
            d.top_half_height = d.crest_half_height;
            h = static_cast<const CComposite*>(m_slots[SLOT_PRODUCT_TOP].get())->GetTotalArea();
        }
        // Each built half covers one side of the vertical axis, hence the factor two. For a
        // symmetric type with g = 25 the area is 2 * (25 + 25) = 100.
        const double a = 2.0 * (g + h);
        if (!std::isfinite(a))
            return;
        // The first round has no earlier point, so its slope is that of the line through the
        // origin.
        const double r = round == 0 ? a / x : (a - c) / (x - dPrev);
        double m = c;
        double o = dPrev;
        // The step starts from whichever of the two points lies nearer the target, so a round that
        // got worse does not displace the better point.
        if (std::fabs(T - c) > std::fabs(T - a)) {
            m = a;
            o = x;
        }
        if (std::fabs(T - m) < kAreaTolerance)
            break;
        // A slope near zero gives no step instead of a huge one. A NaN slope, as from 0/0 when x
        // repeats, also fails the comparison and gives no step.
        const double next = o + (std::fabs(r) > tol::kRoundOff ? (T - m) / r : 0.0);
        if (!std::isfinite(next))
            break; // the last half built stays; a step into nowhere is not taken
        x = next;
        c = m;
        dPrev = o;
    }
    // Reached through a break or after the last round, so the flag says that the halves exist and
    // are finite, not that the area tolerance was met.
    d.product_valid = 1;
    // Cloned rather than shared, since each slot owns its half.
    if (!asymmetric)
        m_slots[SLOT_PRODUCT_TOP] = CGeo::Clone(m_slots[SLOT_PRODUCT_BOTTOM].get());
    // Until here half_width held the value of the half built last; now the wider half counts.
    d.half_width = std::max(m_slots[SLOT_PRODUCT_BOTTOM]->GetEndPoint().x, m_slots[SLOT_PRODUCT_TOP]->GetEndPoint().x);
    d.min_half_height = std::min(d.bottom_half_height, d.top_half_height);
    d.max_half_height = std::max(d.bottom_half_height, d.top_half_height);
    d.mean_half_height = (d.bottom_half_height + d.top_half_height) / 2.0;
    // The settled values replace the entered ones only after the iteration. Doing it inside the
    // loop would make a round start from the limits that an earlier trial area had imposed.
    if (d.bottom_skew != 0)
        std::copy(d.asym_bottom_built, d.asym_bottom_built + 5, d.asym_bottom);
    if (d.top_skew != 0)
        std::copy(d.asym_top_built, d.asym_top_built + 5, d.asym_top);
    // Kept last, so the stored record includes the derived heights and the settled asymmetric
    // values.
    if (reuse)
        KeepProductContour(inputs);
}

// Builds one half in the work composite: shape outline, closing at the parting line, asymmetric
// step, draft, parting line rounding, crest. Bits 0xC of the code choose the half, 4 being the
// bottom. Without the crest the result stays in the work composite and no slot is filled, but the
// record's heights and width are still written.
bool CQuerschnitt::BuildProductHalf(int code, bool withCrest)
{
    SCSData& d = m_data;
    CComposite& c = Work();
    c.RemoveAll();
    // A shape that does not admit its parameters, or leaves nothing to close, fails the half.
    if (BuildContour() == 0 || c.GetSize() == 0 || !contour::IsFinite(c))
        return false;
    if (!contour::CloseAtPartingLine(c))
        return false;
    // The result can be ignored: a step that does not apply or fails leaves the closed outline as
    // it was.
    ApplyAsymmetricStep(c, code);
    // The section's own angle wins when set, then the rolls' default, then zero. A type without
    // the draft bit gets zero in any case.
    const double alpha =
        (d.type & SECTION_DRAFT_ANGLE) ? (d.draft_angle_set ? d.draft_angle : (RollData() ? RollData()->default_draft_angle : 0.0))
                                       : 0.0;
    d.draft_angle_used = alpha;
    const bool drafted = contour::ApplyDraft(c, alpha);
    contour::RoundPartingLine(c, std::max(1.0, FlashSize()));
    if (!drafted) {
        m_pWork.reset();
        return false;
    }
    // Read after the asymmetric step, which may have changed half_height. The crest replaces this
    // value only if it is actually applied.
    d.crest_half_height = d.half_height;
    if (withCrest)
        ApplyLeadingGrooveCrest(c);
    if ((code & 0xC) == 4)
        d.bottom_half_height = d.crest_half_height;
    else
        d.top_half_height = d.crest_half_height;
    d.half_width = c.GetEndPoint().x;
    if (!withCrest)
        return HalfIsFinite(c, c.GetTotalArea());
    c.SetKind(code);
    c.Finish();
    if (!HalfIsFinite(c, c.GetTotalArea()) || !std::isfinite(d.half_width))
        return false;
    // Moving the work composite hands over ownership; the slot is left alone on the failing paths
    // above, so it does not receive a half that is not finite.
    m_slots[(code & 0xC) == 4 ? SLOT_PRODUCT_BOTTOM : SLOT_PRODUCT_TOP] = std::move(m_pWork);
    return true;
}

double CQuerschnitt::LeadingGrooveDepthUsed() const
{
    if (m_data.leading_groove_depth_set)
        return m_data.leading_groove_depth;
    const STDData* rolls = RollData();
    return rolls ? rolls->default_leading_groove_depth : 0.0;
}

// Picks the position with the same index in the pass to compare with, normally the previous one:
// pass 5 looks at pass 4. In a plan with pre-passes, pass 1 resolves to itself and so has no
// reference, and a type with one of the first-pass bits looks at pass 1 from any other pass. Null
// also when the position is not found in the product or the plan.
const CQuerschnitt* CQuerschnitt::CrestReference() const
{
    if (!m_pPlan || !m_pPosition || !m_pPosition->GetProduct())
        return nullptr;
    const CWalzprodukt* product = m_pPosition->GetProduct();
    const int pass = m_pPlan->GetPassIndex(product);
    const int index = product->IndexOf(m_pPosition);
    if (pass < 0 || index < 0)
        return nullptr;
    int from = pass - 1;
    if (m_pPlan->GetPrePassCount() > 0 && (pass == 1 || (m_data.type & kCrestFromFirstPass)))
        from = 1;
    if (from < 0 || from == pass)
        return nullptr;
    const CWalzposition* position = m_pPlan->GetPosition(from, index);
    return position ? position->GetQuerschnitt() : nullptr;
}

// A pinned value wins even when it is empty, which then means that there is no reference.
std::optional<double> CQuerschnitt::CrestSideRadius() const
{
    if (m_crestPin.pinned)
        return m_crestPin.sideRadius;
    if (const CQuerschnitt* reference = CrestReference())
        return reference->GetCSdata().side_radius;
    return std::nullopt;
}

void CQuerschnitt::PinCrestReference()
{
    // The old pin is cleared first; otherwise CrestSideRadius would return it instead of asking
    // the current reference. The flag is set last for the same reason.
    m_crestPin = {};
    m_crestPin.sideRadius = CrestSideRadius();
    m_crestPin.pinned = true;
}

// Returns the crest radius, or -1 when no crest fits. The radius is at least the largest of stored
// depth, cutter radius and reference side radius. With these at 5, 3 and 4, a half width of 20 and
// a top radius of 12, the limits are 12 and 6, so 5 passes. A top radius of zero sets no limit.
// For a round shape the method also writes to the record.
double CQuerschnitt::CrestRadius(double depth)
{
    const SCSData& d = m_data;
    double rho0 = d.leading_groove_depth;
    if (const STDData* rolls = RollData())
        rho0 = std::max(rho0, rolls->cutter_radius);
    if (const std::optional<double> side = CrestSideRadius())
        rho0 = std::max(rho0, *side);
    const double top = d.top_radius;
    if (depth < kNoDepth || rho0 > 0.6 * d.half_width || (top > 0.0 && rho0 > top / 2.0))
        return -1.0;
    rho0 = std::max(rho0, 1.0);
    double rho = std::max(depth, rho0);
    if (GetShape() == SECTION_ROUND) {
        const double hh = d.half_height;
        const double stored = d.leading_groove_depth;
        // Caps the depth in the record just below (sqrt(2) - 1) times the half height: for 10 mm
        // that is about 4.141.
        m_data.leading_groove_depth = std::min(stored, (std::sqrt(2.0) - 1.0) * hh - 0.001);
        // Negative once the stored depth exceeds (sqrt(2) - 1) * hh, and then the radius is not
        // limited. For hh = 10 and a depth of 3, q is 200 - 169 = 31 and the limit is (5.57 + 13)
        // / 2, about 9.28.
        const double q = 2.0 * hh * hh - (stored + hh) * (stored + hh);
        if (q >= 0.0)
            rho = std::min(rho, (std::sqrt(q) + stored + hh) / 2.0);
    }
    return rho;
}

void CQuerschnitt::ApplyLeadingGrooveCrest(CComposite& c)
{
    if (!(m_data.type & SECTION_LEADING_GROOVE))
        return;
    const double depth = LeadingGrooveDepthUsed();
    const double rho = CrestRadius(depth);
    if (rho < 0.0 || !std::isfinite(rho))
        return;
    const double crest = m_data.half_height + depth;
    const STDData* rolls = RollData();
    // Without roll dimensions the fallback stays below 500, so the flag passed to ApplyCrest is
    // false.
    const double cornerRadius = std::max(1.0, rolls ? rolls->leading_groove_radius : 489.0);
    if (contour::ApplyCrest(c, crest, rho, cornerRadius >= 500.0))
        m_data.crest_half_height = crest;
}

// Replaces the top of the outline by a flat, a nose, a spheric crown or a disc. Every kind cuts
// the outline at some parameter, drops the part before it and puts new pieces in front; all but
// the disc then get a fillet at the junction. Returning false means that outline, half height and
// settled values are unchanged.
bool CQuerschnitt::ApplyAsymmetricStep(CComposite& c, int code)
{
    SCSData& d = m_data;
    const bool top = (code & 0xC) == 8;
    if (top ? !(d.type & SECTION_TOP_ASYMMETRIC) : !(d.type & SECTION_BOTTOM_ASYMMETRIC))
        return false;
    const int kind = top ? d.top_skew : d.bottom_skew;
    const double* in = top ? d.asym_top : d.asym_bottom;
    double* built = top ? d.asym_top_built : d.asym_bottom_built;
    const std::uint32_t shape = GetShape();
    if (kind == SKEW_NONE)
        return false;
    if (kind == SKEW_DISC && shape != SECTION_SQUARE && shape != SECTION_LENS && shape != SECTION_RHOMB &&
        shape != SECTION_OVAL)
        return false;
    const double l = d.half_height;
    const double m = d.half_width;
    const double o = FlashSize();
    double H1 = in[0];
    double H2 = in[1];
    const double R1 = std::max(in[2], 1.0);
    double R2 = in[3];
    double R3 = in[4];
    // Trimming is destructive, so the whole outline is copied for giveUp to restore.
    const CComposite before(c);
    auto giveUp = [&]() {
        c = before;
        return false;
    };
    double newTop = l;
    if (kind == SKEW_FLAT || kind == SKEW_NOSE) {
        // Keeps H1 between the flash size plus 0.3 (at least 2.1) and 0.3 below the top. With l =
        // 10 and o = 3, an H1 of 12 becomes 9.7. With l = 3 the lower bound 3.3 exceeds the upper
        // 2.7, which the next test catches.
        H1 = std::max(2.1, std::max(o + 0.3, std::min(H1, l - 0.3)));
        if (l - 0.3 < H1)
            return giveUp();
        const double t = contour::CrossingAtHeight(c, H1);
        if (t < 0.0)
            return giveUp();
        // Evaluated before the trim, because t is a parameter of the untrimmed outline.
        const CVertex cut = c.GetPoint(t);
        c.SetStartParameter(t);
        contour::TrimMarkers(c);
        if (c.GetSize() == 0)
            return giveUp();
        // Sets the exact point, so the new front piece and the remaining outline meet without a
        // rounding gap.
        c.GetAt(0)->SetStartPoint(cut);
        newTop = H1;
        std::vector<std::unique_ptr<CGeo>> front;
        if (kind == SKEW_FLAT) {
            front.push_back(std::make_unique<CEdge>(CVertex{0.0, H1, 0.0}, cut));
        } else {
            H2 = std::max(H2, H1 + 0.3);
            const double C = H2 - H1;
            R2 = std::max(R2, 2.0);
            R3 = std::max(R3, 2.0);
            // Two radii that together do not span the height difference are enlarged equally: C =
            // 10 with 2 and 2 adds 3 to each.
            if (C > R2 + R3) {
                const double excess = (C - R2 - R3) / 2.0;
                R2 += excess;
                R3 += excess;
            }
            // Horizontal distance between the centres of two touching arcs that together drop by
            // C. For C = 4 and radii of 4 and 4 it is 4 * sqrt(16/4 - 1), about 6.93.
            double H = C * std::sqrt(std::max(2.0 * (R2 + R3) / C - 1.0, 0.0));
            const double room = cut.x - 0.1;
            if (H > room) {
                const double grow = (room * room - H * H) / (2.0 * C);
                R2 += grow;
                R3 += grow;
                H = C * std::sqrt(std::max(2.0 * (R2 + R3) / C - 1.0, 0.0));
            }
            // The small allowance is needed because enlarged radii add up to C only within
            // rounding.
            if ((R2 < 2.0 && R3 < 2.0) || C > R2 + R3 + kSameLength || R2 <= 0.0 || R3 <= 0.0 || !std::isfinite(H))
                return giveUp();
            const CVertex nose = {0.0, H2 - R2, 0.0};
            const CVertex fillet = {H, H1 + R3, 0.0};
            // The arcs touch on the line joining their centres, at distance R2 from the nose
            // centre, so they share a tangent there.
            const CVertex touch = nose + (fillet - nose).Normalized() * R2;
            front.push_back(std::make_unique<CCircle>(nose, CVertex{0.0, H2, 0.0}, touch, -R2));
            front.push_back(std::make_unique<CCircle>(fillet, touch, CVertex{H, H1, 0.0}, R3));
            front.push_back(std::make_unique<CEdge>(CVertex{H, H1, 0.0}, cut));
            newTop = H2;
        }
        // Marks the junction with the old outline; the fillet step below searches for this vertex.
        c.InsertAt(0, std::make_unique<CGeoVertex>(cut));
        // The pieces are listed from the axis outwards, so inserting at index 0 has to run
        // backwards to keep that order.
        for (auto it = front.rbegin(); it != front.rend(); ++it)
            c.InsertAt(0, std::move(*it));
    } else {
        // Spheric crown or disc: a halving search on the outline parameter.
        const double range = static_cast<double>(c.GetSize());
        double hi = range;
        if (kind == SKEW_SPHERIC) {
            if (H1 - R1 == 0.0)
                return giveUp();
            // The smallest crown whose circle encloses and touches a circle of radius R1 centred
            // at (m - R1, 0), plus 0.1. For m = 20, H1 = 8 and R1 = 2 that is 288/12 + 8 + 0.1 =
            // 32.1.
            R2 = std::max(R2, ((m - R1) * (m - R1) - (H1 - R1) * (H1 - R1)) / (2.0 * (H1 - R1)) + H1 + 0.1);
            // The crown circle reaches no further out than x = R2, so the search ends where the
            // outline crosses that width.
            if (m > R2) {
                const double tx = contour::CrossingAtX(c, R2);
                if (tx >= 0.0)
                    hi = tx;
            }
        } else {
            R2 = std::max(R2, d.top_radius + 1.0);
        }
        if (!std::isfinite(R2) || R2 <= 0.0)
            return giveUp();
        const int steps = contour::HalvingCount(hi);
        if (steps < 0)
            return giveUp();
        const CVertex crown = {0.0, H1 - R2, 0.0};
        // Positive outside the crown circle (spheric), or while the normal's foot on the axis is
        // nearer than R2 (disc).
        auto side = [&](double t) {
            const CVertex p = c.GetPoint(t);
            if (kind == SKEW_SPHERIC)
                return (p - crown).Length() - R2;
            const CVektor tg = c.GetTangent(t).Normalized();
            const CVektor n = {tg.y, -tg.x, 0.0};
            if (std::fabs(n.x) < tol::kRoundOff)
                return std::fabs(p.x) < kSameLength ? R2 : -R2; // along the axis itself, or never meeting it
            return R2 - std::fabs(p.x / n.x);
        };
        double lo = 0.0;
        const double s0 = side(lo);
        // Halving needs a change of sign between the ends; without one there is no junction to
        // find.
        if (!std::isfinite(s0) || (s0 > 0.0) == (side(hi) > 0.0))
            return giveUp();
        for (int i = 0; i < steps; ++i) {
            const double mid = (lo + hi) / 2.0;
            // lo keeps the sign found at the start and hi the opposite one, so the junction stays
            // between them. The cut is made at hi.
            if ((side(mid) > 0.0) == (s0 > 0.0))
                lo = mid;
            else
                hi = mid;
        }
        const CVertex p = c.GetPoint(hi);
        CVertex centre = crown;
        if (kind == SKEW_DISC) {
            const CVektor tg = c.GetTangent(hi).Normalized();
            const CVektor n = {tg.y, -tg.x, 0.0};
            // Follows the normal from p to the axis, so the arc joins the outline tangentially.
            // For p = (6, 8) and n = (0.6, 0.8) the centre is (0, 0), and R2 becomes 10, the true
            // distance.
            centre = p + n * (-p.x / n.x);
            centre.x = 0.0;
            R2 = (p - centre).Length();
        }
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(centre.y))
            return giveUp();
        c.SetStartParameter(hi);
        contour::TrimMarkers(c);
        if (c.GetSize() == 0)
            return giveUp();
        c.GetAt(0)->SetStartPoint(p);
        newTop = centre.y + R2;
        // A disc meets the outline without a corner, so it gets no marker and skips the fillet.
        if (kind != SKEW_DISC)
            c.InsertAt(0, std::make_unique<CGeoVertex>(p));
        c.InsertAt(0, std::make_unique<CCircle>(centre, CVertex{0.0, newTop, 0.0}, p, -R2));
    }
    if (kind != SKEW_DISC) {
        const std::int32_t marker = c.FindNext(-1, [](const CGeo* g) { return g && g->IsVertex(); });
        if (!c.IsEnd(marker)) {
            const std::int32_t after = c.NextCurve(marker);
            double limit = 1e300;
            if (!c.IsEnd(after) && c.GetAt(after)->IsCircle())
                limit = std::fabs(c.GetAt(after)->GetRadius()) - 0.1;
            // The limit from the following arc is applied last and may go below 1.0. R1 = 5 with
            // H1 = 4 gives 3.9; a following arc of radius 3 reduces it to 2.9.
            const double r = std::min(std::max(std::min(R1, H1 - 0.1), 1.0), limit);
            const std::int32_t at = contour::FilletAtMarker(c, marker, -r);
            if (!c.IsEnd(at) && std::fabs(std::fabs(c.GetAt(at)->GetRadius()) - r) > kSameFilletRadius) {
                // A corner that refuses the wanted radius does not fail the step, so the exception
                // ends here.
                try {
                    c.RoundCorner(at, -r);
                } catch (const CCornerNotRounded&) {
                }
            }
        }
    }
    if (!contour::IsFinite(c))
        return giveUp();
    // The record is written only once nothing can fail any more; BuildProductHalf then takes this
    // height as the base of the crest.
    d.half_height = newTop;
    // Same order as the five input slots, since UpdateProductContour copies them back one to one.
    const double settled[5] = {H1, H2, R1, R2, R3};
    std::copy(settled, settled + 5, built);
    return true;
}
