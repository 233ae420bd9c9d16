/*
 * Maintains the ordered curve list of a mass distribution: inserting, moving, copying, merging
 * into an envelope, and storing in the project archive. Curves are held by value and each gets
 * this object as its owner, so code that adds a curve must set the owner too. Callers address
 * curves by index, and an index holds only until the next insertion, removal or move. The text
 * import stands apart: it returns cleaned points and leaves the list alone.
 */
#include "massdist/Massenverteilung.h"

#include "foundation/StringTable.h"
#include "foundation/settings/ColorSetups.h"
#include "geometry/core/Geo.h"
#include "geometry/core/Tolerances.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDisStrings.h"
#include "platform/Archive.h"
#include "platform/CLocaleNumbers.h"
#include "platform/SubscriptError.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>

IMPLEMENT_SERIAL(CMassenverteilung, CObject, 0 | VERSIONABLE_SCHEMA)

namespace {

std::atomic<bool> g_coldDisplay{false};

constexpr std::uint16_t kFirstListVersion = 278; // document version that stores the list object
constexpr std::uint8_t kLayoutByte = 1;
constexpr std::uint16_t kColorOldFinished = 26;  // colour id of the screen setup
// Text import: the line buffer of the stored format (248 characters and the terminator) and the
// clean-up distance of imported points.
constexpr std::size_t kLineBuffer = 249;
constexpr double kImportCleanup = tol::kCurveCleanup;

} // namespace

bool IsMassDistColdDisplay()
{
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    return g_coldDisplay.load(std::memory_order_relaxed);
}

// Switching drops no cached curve data here; InvalidateAll does that for the curve types that
// IsColdWarmType selects.
void SetMassDistColdDisplay(bool cold)
{
    g_coldDisplay.store(cold, std::memory_order_relaxed);
}

CMassenverteilung::CMassenverteilung() = default;
// Constructor and destructor are defined here because the unique_ptr to CGeo needs the complete
// type, which the header only declares forward.
CMassenverteilung::~CMassenverteilung() = default;

double CMassenverteilung::GetElongation(int passIndex) const
{
    if (!m_elongation)
        return 1.0;
    const double c = m_elongation(passIndex);
    // Cold values are found by dividing by this factor, so 0, a negative number or NaN falls back
    // to 1.0, which leaves lengths and areas as they are.
    return std::isfinite(c) && c > 0.0 ? c : 1.0;
}

void CMassenverteilung::InsertCurve(std::int64_t index, const CMasListItem& curve)
{
    // An index equal to the size is accepted and appends. Inserting can relocate the curves, so
    // references into the list must not be kept across this call.
    if (index < 0 || index > m_curves.GetSize())
        ThrowSubscript();
    auto it = m_curves.m_items.insert(m_curves.m_items.begin() + index, curve);
    it->SetOwner(this);
}

void CMassenverteilung::RemoveCurve(std::int64_t index)
{
    if (index < 0 || index >= m_curves.GetSize())
        ThrowSubscript();
    m_curves.m_items.erase(m_curves.m_items.begin() + index);
}

void CMassenverteilung::MoveCurve(std::int64_t index, std::int64_t delta)
{
    const std::int64_t count = m_curves.GetSize();
    if (index < 0 || index >= count)
        ThrowSubscript();
    // The target is the final position after the move, clamped to the list. With 4 curves, index 1
    // and delta 5 give target 3; the removal leaves 3 curves, so inserting at 3 appends.
    const std::int64_t target = std::clamp(index + delta, std::int64_t{0}, count - 1);
    if (target == index)
        return;
    // The copy must be taken before RemoveCurve destroys the element.
    const CMasListItem copy = m_curves[index];
    RemoveCurve(index);
    InsertCurve(target, copy);
}

std::int64_t CMassenverteilung::DuplicateCurve(std::int64_t index)
{
    CMasListItem copy = m_curves[index];
    SMDCurveProps props = copy.GetProperties();
    props.strName = LoadResString(IDS_MD_COPY_OF) + props.strName;
    props.nType = MDTYPE_COPY;
    props.nColor = 0x000000;
    copy.SetProperties(props);
    // Copying a curve keeps its id, so the duplicate draws a new one; otherwise events that name
    // curves by id could not tell the two apart.
    copy.DrawNewId();
    copy.SetOwner(this);
    m_curves.m_items.push_back(copy);
    return m_curves.GetSize() - 1;
}

// Merges a curve into the first envelope of the list, or makes a new envelope from it. Returns the
// envelope's index, or -1 when the source adds nothing. A negative index changes nothing and just
// asks where the envelope is, with -1 for none.
std::int64_t CMassenverteilung::Superimpose(std::int64_t index)
{
    std::int64_t envelope = -1;
    for (std::int64_t i = 0; i < m_curves.GetSize(); ++i)
        if (m_curves[i].GetProperties().nType == MDTYPE_ENVELOPE) {
            envelope = i;
            break;
        }
    if (index < 0 || index == envelope)
        return envelope;
    CMasListItem& source = m_curves[index];
    // This comes first because the tests below, the merge and the new envelope all read the
    // derived points.
    source.UpdateDerived(false);
    // A hidden curve (of another type than the finished product) or one of fewer than two
    // points has nothing to add: nothing changes.
    if (!source.HasDerived() || source.GetDerivedPoints().Points().empty())
        return -1;
    if (envelope >= 0) {
        CMasListItem::MergeEnvelope(m_curves[envelope], source);
        return envelope;
    }
    SMDCurveProps props = source.GetProperties();
    props.nType = MDTYPE_ENVELOPE;
    props.nColor = 0x000000;
    props.strName = LoadResString(IDS_MD_SUPERIMPOSE);
    props.dStart = source.GetDerivedPoints().Points().front().x;
    CMasListItem curve(this, props);
    // The derived points of the source become the envelope's own points, and dStart above is the x
    // of the first of them.
    curve.PointsForUpdate() = source.GetDerivedPoints();
    m_curves.m_items.push_back(curve);
    return m_curves.GetSize() - 1;
}

// Drops the previous old product curves, then turns the first finished-product curve into the old
// one, so that at most one generation is kept for comparison.
void CMassenverteilung::RemoveProductCurves()
{
    auto& items = m_curves.m_items;
    std::erase_if(items, [](const CMasListItem& c) { return c.GetProperties().nType == MDTYPE_OLD_FINISHED; });
    for (std::int64_t i = 0; i < m_curves.GetSize(); ++i) {
        CMasListItem& c = m_curves[i];
        if (c.GetProperties().nType != MDTYPE_FINISHED)
            continue;
        SMDCurveProps props = c.GetProperties();
        props.nType = MDTYPE_OLD_FINISHED;
        props.nColor = GetColorSetup(COLORSETUP_USAGE_SCREEN).GetColor(kColorOldFinished);
        props.bShowValues = 0;
        props.strName = LoadResString(IDS_MD_OLD) + props.strName;
        c.SetProperties(props);
        // A delta of -i moves the curve to index 0. The reference c is not valid afterwards, hence
        // the return straight away.
        MoveCurve(i, -i);
        return;
    }
}

void CMassenverteilung::InvalidateAll()
{
    for (CMasListItem& c : m_curves.m_items)
        if (IsColdWarmType(c.GetProperties().nType))
            c.InvalidateCache();
}

// The finished product's dStart wins wherever it stands in the list; without one, the first target
// curve gives its first x, or 0 if it has no points.
double CMassenverteilung::GetReferenceStart() const
{
    for (const CMasListItem& c : m_curves.m_items)
        if (c.GetProperties().nType == MDTYPE_FINISHED)
            return c.GetProperties().dStart;
    for (const CMasListItem& c : m_curves.m_items)
        if (c.GetProperties().nType == MDTYPE_TARGET)
            return c.GetPoints().Points().empty() ? 0.0 : c.GetPoints().Points().front().x;
    return 0.0;
}

namespace {

// "%lf;%lf" as scanf reads it (blanks before each number, the semicolon right after the
// first), in the C locale, without scanf's cost per call.
bool ScanPair(const char* line, double& x, double& y)
{
    char* end = nullptr;
    x = strtod_l(line, &end, platform::CLocale());
    // The semicolon must follow the first number directly: "1.5;20" is read, while "1.5 ;20" and
    // "1.5;" are refused. Text after the second number is ignored, which lets a CR pass.
    if (end == line || *end != ';')
        return false;
    const char* second = end + 1;
    y = strtod_l(second, &end, platform::CLocale());
    return end != second;
}

} // namespace

std::optional<CPoint2DArray> CMassenverteilung::ImportCurveFromText(std::istream& in, std::size_t maxPoints,
                                                                    bool* truncated)
{
    if (truncated)
        *truncated = false;
    std::vector<CVertex> points;
    char line[kLineBuffer];
    // Reading goes straight to the stream buffer, so the state flags of the stream, such as
    // eofbit, are not updated here.
    std::streambuf* buf = in.rdbuf();
    // A file of known size needs one allocation: a line is at least 4 bytes ("a;b" and its
    // end). Reserving touches no memory, so an overestimate costs nothing.
    if (buf) {
        const std::streampos here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
        const std::streampos end = buf->pubseekoff(0, std::ios::end, std::ios::in);
        if (here != std::streampos(-1) && end != std::streampos(-1)) {
            buf->pubseekpos(here, std::ios::in);
            // With 400 bytes left this gives 101 lines; maxPoints caps the reservation for large
            // files.
            const auto lines = static_cast<std::size_t>(end - here) / 4 + 1;
            points.reserve(std::min(lines, maxPoints));
        }
    }
    // Numbers are read as the files were written, whatever the user's locale (ScanPair).
    try {
        while (buf) {
            if (points.size() >= maxPoints) {
                if (truncated)
                    *truncated = buf->sgetc() != std::char_traits<char>::eof();
                break;
            }
            // One piece as fgets would read it: up to the line end (kept) or 248 characters.
            std::size_t n = 0;
            bool any = false;
            while (n + 1 < kLineBuffer) {
                const int c = buf->sbumpc();
                if (c == std::char_traits<char>::eof())
                    break;
                any = true;
                line[n++] = static_cast<char>(c);
                if (c == '\n')
                    break;
            }
            if (!any)
                break;
            line[n] = '\0';
            double x = 0.0;
            double y = 0.0;
            // A blank line holds no number, so it ends the curve just as a text line does; the
            // points before it are kept.
            if (!ScanPair(line, x, y) || !std::isfinite(x) || !std::isfinite(y))
                break;
            points.emplace_back(x, y, 0.0);
        }
    } catch (const std::ios_base::failure&) {
        // A read error ends the curve with the points read before.
    }
    if (points.size() < 2)
        return std::nullopt;
    CVertexArray cleaned;
    cleaned.Points() = std::move(points);
    cleaned.RemoveDuplicates(kImportCleanup);
    cleaned.RemoveCollinear(kImportCleanup);
    return CPoint2DArray(cleaned);
}

// An empty array counts as finite.
bool AllPointsFinite(const CPoint2DArray& points)
{
    return std::all_of(points.Points().begin(), points.Points().end(),
                       [](const CPoint2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

bool AllPointsFinite(const CVertexArray& points)
{
    return std::all_of(points.begin(), points.end(), [](const CVertex& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    });
}

void CMassenverteilung::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Throws when the current profile index is out of range, before anything is written.
        const SMDdesc& profile = GetMDProfiles().Profiles().at(GetCurrentMDSettingsIndex());
        ar << kLayoutByte << profile.other_radius << profile.cs_type;
        ar.WriteObject(&m_curves);
        return;
    }
    std::uint8_t layout = 0;
    double radius = 0.0;
    std::uint8_t csType = 0;
    ar >> layout >> radius >> csType; // settings of the writer's profile: not taken over
    if (ar.GetDocumentVersion() >= kFirstListVersion) {
        const auto list = ar.ReadOwnedObjectAs<CMasListArray>();
        // The old curves are cleared only after the read, so a read that throws leaves them in
        // place. A null list object gives an empty distribution.
        m_curves.m_items.clear();
        if (list)
            for (const CMasListItem& item : list->m_items) {
                m_curves.m_items.push_back(item);
                m_curves.m_items.back().SetOwner(this);
            }
        return;
    }
    // The four objects must be read in this order, as the archive is sequential.
    const auto user = ar.ReadOwnedObjectAs<CPoint2DArray>();
    const auto target = ar.ReadOwnedObjectAs<CPoint2DArray>();
    const auto die = ar.ReadOwnedObjectAs<CFilterArray>();
    const auto finished = ar.ReadOwnedObjectAs<CPoint2DArray>();
    const CPoint2DArray none;
    // Appends one curve built from the older form; it gets the current time, since these records
    // are read without one.
    const auto add = [this](std::uint32_t nameId, std::int32_t type, std::uint32_t color, const CPoint2DArray& points,
                            const CFilterArray* filters, double start) {
        SMDCurveProps props;
        props.strName = LoadResString(nameId);
        props.nType = type;
        props.nColor = color;
        props.nTime = static_cast<std::int64_t>(std::time(nullptr));
        props.dStart = start;
        CMasListItem curve(this, props);
        curve.PointsForUpdate() = points;
        if (filters)
            curve.SetFilters(*filters);
        m_curves.m_items.push_back(curve);
    };
    m_curves.m_items.clear();
    const CPoint2DArray& userPoints = user ? *user : none;
    const CPoint2DArray& targetPoints = target ? *target : none;
    add(IDS_MD_USER_DATA, MDTYPE_USER, 0x000000, userPoints, nullptr, 0.0);
    add(IDS_MD_TARGET_PRODUCT, MDTYPE_TARGET, 0x00C800, targetPoints, nullptr, 0.0);
    // The die curve takes the user points a second time and differs by its filters.
    add(IDS_MD_DIE_DATA, MDTYPE_DIE, 0x0000FF, userPoints, die.get(), 0.0);
    // The finished product starts where the target does: a target whose first x is 12 gives dStart
    // 12, and an empty one gives 0.
    add(IDS_MD_FINISHED_PRODUCT, MDTYPE_FINISHED, 0xFF0000, finished ? *finished : none, nullptr,
        targetPoints.Points().empty() ? 0.0 : targetPoints.Points().front().x);
}
