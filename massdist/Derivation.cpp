#include "massdist/Derivation.h"

#include "foundation/Output.h"
#include "foundation/Progress.h"
#include "foundation/Timers.h"
#include "geometry/core/FlatRows.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/SectionRows.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/Surface.h"
#include "massdist/MassDisException.h"
#include "massdist/Massenverteilung.h"
#include "massdist/SliceAreas.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <span>
#include <stdexcept>

namespace {

constexpr double kJoinGap = tol::kSectionCrackGap;
// A box thinner than this on an axis has no volume to sample.
constexpr double kFlatBox = tol::kWideLengthRounding;
// Relative volume difference below which the trial's depth axes count as equal (rounding
// decides nothing on symmetric parts).
constexpr double kTrialTie = tol::kWideRounding;

std::int32_t NextAxis(std::int32_t axis)
{
    return axis % 3 + 1;
}

std::int32_t Plain(std::int32_t code)
{
    return (code >= 1 && code <= 6) ? (code - 1) % 3 + 1 : 1;
}

bool IsCut(const CGeo& g)
{
    return g.IsVisible() && (g.IsType(GEO_SPLINE_SURFACE) || g.IsType(GEO_TRIREP));
}

void ThrowAbort(std::uint32_t message)
{
    WriteOutputId(OUTPUT_PROJECT, message);
    throw CMassDisException(std::string(), 1);
}

// Adds half of an interval (one of the two half-passes) to a cell.
void AddHalf(SBrickCell& c, const std::pair<double, double>& interval)
{
    c.depthMin += 0.5 * interval.first;
    c.depthMax += 0.5 * interval.second;
}

// Adds the section's half intervals to the matrix: along u the cells (k0 + n, s), else (s, k0 + n).
void WriteCells(CBrickMatrix& matrix, bool alongU, std::int32_t s, std::int32_t k0,
                const std::vector<std::pair<double, double>>& buffer)
{
    const std::int32_t limit = matrix.cellsPerRow;
    for (std::size_t n = 0; n < buffer.size(); ++n) {
        const std::int32_t k = k0 + static_cast<std::int32_t>(n);
        if (k >= limit)
            break;
        AddHalf(alongU ? matrix.At(k, s) : matrix.At(s, k), buffer[n]);
    }
}

// A named timer whose report goes to the debug channel when it stops.
class CReportingTimer {
public:
    explicit CReportingTimer(const char* name) : m_id(StartTimer(CString(name))) {}
    ~CReportingTimer() { WriteOutput(OUTPUT_DEBUG, StopTimer(m_id)); }
    CReportingTimer(const CReportingTimer&) = delete;
    CReportingTimer& operator=(const CReportingTimer&) = delete;

private:
    std::int32_t m_id;
};

class CProgressSteps {
public:
    explicit CProgressSteps(std::int32_t steps) { ReportProgress(PROGRESS_MASS_DISTRIBUTION, steps); }
    ~CProgressSteps() { ReportProgress(PROGRESS_END, 0); }
    CProgressSteps(const CProgressSteps&) = delete;
    CProgressSteps& operator=(const CProgressSteps&) = delete;
};

std::unique_ptr<CVertexArray> Finish(std::vector<CVertex> points)
{
    if (points.empty())
        return nullptr;
    auto out = std::make_unique<CVertexArray>();
    out->Points() = std::move(points);
    out->RemoveDuplicates(kCurveCleanup);
    out->RemoveCollinear(kCurveCleanup);
    return out;
}

} // namespace

// ---- the members cut

// On lines of memory of its own: the threads grow these arrays at every section, and ends of
// two threads' arrays on one line would pass it back and forth between their processors.
struct alignas(64) CDerivationCuts::SThreadScratch {
    CPlaneSection plane; // a mesh's polylines of the plane being read
    SFlatRows rows;
    SRowJoinWork join;
    SSliceWork slice;
};

std::vector<CDerivationCuts::SThreadScratch>& CDerivationCuts::Scratch(int threads) const
{
    if (!m_scratch)
        m_scratch = std::make_unique<std::vector<SThreadScratch>>();
    if (m_scratch->size() < std::size_t(threads))
        m_scratch->resize(std::size_t(threads));
    return *m_scratch;
}

CDerivationCuts::CDerivationCuts(CGeo& geometry)
{
    if (auto* group = dynamic_cast<CGroupArray*>(&geometry)) {
        m_selection = group->Select(IsCut);
        if (m_selection)
            for (std::int32_t k = 0; k < m_selection->GetSize(); ++k)
                if (CGeo* g = m_selection->GetAt(k))
                    m_members.push_back(g);
    } else if (IsCut(geometry)) {
        m_members.push_back(&geometry);
    }
}

CDerivationCuts::~CDerivationCuts()
{
    Free();
}

std::int32_t CDerivationCuts::Check(const CSectionParams& family) const
{
    if (m_members.empty())
        return 2;
    const CVektor& d = family.direction;
    if (!(std::fabs(d.Length() - 1.0) <= tol::kCoarse) || family.planeCount < 1)
        return 3;
    return 0;
}

std::int32_t CDerivationCuts::Compute(const CSectionParams& family)
{
    if (const std::int32_t status = Check(family); status != 0)
        return status;
    Free();
    // Meshes first, each with its own parallel plane loop; then the surfaces one per iteration.
    std::vector<CGeo*> surfaces;
    for (CGeo* g : m_members) {
        if (g->IsType(GEO_TRIREP))
            g->SectionByPlanes(family);
        else
            surfaces.push_back(g);
    }
    platform::ParallelFor(static_cast<std::int64_t>(surfaces.size()), platform::ParallelSchedule::kDynamic,
                          [&](std::int64_t k, int) { surfaces[std::size_t(k)]->SectionByPlanes(family); });
    return 0;
}

void CDerivationCuts::ComputeBlock(const CSectionParams& family, std::int32_t first, std::int32_t count, int threads)
{
    threads = std::max(threads, 1);
    Scratch(threads);
    if (!m_blockFamily || !(*m_blockFamily == family)) {
        Free();
        m_blockFamily = std::make_unique<CSectionParams>(family);
        std::vector<CGeo*> whole;
        for (CGeo* g : m_members)
            if (!dynamic_cast<CTrirep*>(g))
                whole.push_back(g);
        platform::ParallelFor(static_cast<std::int64_t>(whole.size()), platform::ParallelSchedule::kDynamic,
                              [&](std::int64_t k, int) { whole[std::size_t(k)]->SectionByPlanes(family); });
    }
    // Each mesh plans its own block (a mesh planning the family for the first time runs its
    // own loop inside, on the thread planning it).
    std::vector<CTrirep*> meshes;
    for (CGeo* g : m_members)
        if (auto* mesh = dynamic_cast<CTrirep*>(g))
            meshes.push_back(mesh);
    platform::ParallelFor(static_cast<std::int64_t>(meshes.size()), platform::ParallelSchedule::kDynamic,
                          [&](std::int64_t k, int) {
                              meshes[std::size_t(k)]->PlanSectionBlock(family, first, count, threads);
                          });
}

bool CDerivationCuts::Section(std::int32_t s, SFlatRows& out, int thread) const
{
    out.Clear();
    if (m_blockFamily && (thread < 0 || !m_scratch || std::size_t(thread) >= m_scratch->size()))
        throw std::out_of_range("section read by a thread outside the block's team");
    const auto position = [](const SSectionPoint& p) { return p.position; };
    for (CGeo* g : m_members) {
        // Meshes cut block by block trace the plane now; meshes and surfaces write their stored
        // sections straight into the buffer; anything else goes through its copy.
        auto* mesh = dynamic_cast<CTrirep*>(g);
        if (mesh && m_blockFamily) {
            CPlaneSection& plane = (*m_scratch)[std::size_t(thread)].plane;
            mesh->SectionOfPlannedBlock(s, thread, plane);
            AppendPlaneRows(plane, out, position);
        } else if (mesh)
            AppendSectionRows(mesh->GetSectionResult(), s, out, position);
        else if (const auto* surface = dynamic_cast<const CSurface*>(g))
            AppendSectionRows(surface->GetSectionResult(), s, out,
                              [surface](const SSectionPoint& p) { return surface->Evaluate(p.position.x, p.position.y); });
        else if (const std::unique_ptr<CVertexMatrix> section = g->GetSection(s))
            for (const CVertexArray& row : section->Rows()) {
                if (row.IsEmpty())
                    continue;
                out.points.insert(out.points.end(), row.Points().begin(), row.Points().end());
                out.EndRow();
            }
    }
    return out.RowCount() > 0;
}

std::unique_ptr<CVertexMatrix> CDerivationCuts::Section(std::int32_t s) const
{
    std::unique_ptr<CVertexMatrix> all;
    for (const CGeo* g : m_members) {
        std::unique_ptr<CVertexMatrix> section = g->GetSection(s);
        if (!section)
            continue;
        if (!all) {
            all = std::move(section);
            continue;
        }
        for (CVertexArray& row : section->Rows())
            all->Rows().push_back(std::move(row));
    }
    return all;
}

void CDerivationCuts::Free()
{
    m_blockFamily.reset();
    for (CGeo* g : m_members)
        g->ClearSections();
}

// ---- axes and families

SDeriveAxes DeriveAxes(const SMDdesc& profile, const CVektor& extents)
{
    SDeriveAxes axes;
    std::int32_t m = Plain(profile.main_direction);
    std::int32_t f = Plain(profile.forge_direction);
    if (profile.mode == 3) {
        if (profile.auto_direction) {
            f = 3;
            m = 1;
        }
    } else if (profile.auto_direction) {
        m = extents.DominantAxis();
        f = NextAxis(m);
    } else if (profile.mode == 0) {
        if (f == m)
            f = NextAxis(m);
    } else {
        m = extents.DominantAxis();
        if (f == m) {
            CVektor rest = extents;
            (m == 1 ? rest.x : m == 2 ? rest.y : rest.z) = 0.0;
            m = rest.DominantAxis();
        }
    }
    if (f == m) // mode 3 with equal profile axes: no third axis otherwise
        f = NextAxis(m);
    axes.main = m;
    axes.forge = f;
    axes.third = 6 - m - f;
    return axes;
}

CSectionParams MakeDeriveFamily(const SBox3D& box, std::int32_t direction, std::int32_t secondAxis, std::int32_t count)
{
    const double lo[3] = {box.xmin, box.ymin, box.zmin};
    const double hi[3] = {box.xmax, box.ymax, box.zmax};
    CSectionParams p;
    p.rangeStart = lo[direction - 1];
    p.rangeEnd = hi[direction - 1];
    const double cell = (p.rangeEnd - p.rangeStart) / count;
    p.firstPlane = p.rangeStart + 0.5 * cell;
    p.lastPlane = p.rangeEnd - 0.5 * cell;
    p.planeCount = count;
    p.direction = CVektor::AxisByCode(direction);
    p.secondAxis = CVektor::AxisByCode(secondAxis);
    p.shift = 1;
    return p;
}

// ---- sampling

namespace {

// Sections handled per block: a block's sections are cut together and their column sums added
// in section order once the block is done.
constexpr std::int32_t kSectionBlock = 64;

// One half-pass over the sections of the cut family: where its intervals go, and its sums.
struct SHalfPassJob {
    const CSectionParams* raster = nullptr;
    CBrickMatrix* matrix = nullptr;
    SHalfPassTarget target;
    double volume = 0.0;

    bool alongU = false;
    bool crossColumns = false;
    bool crossCells = false; // cells written across the rows: after the block, row by row
    std::vector<double> sums; // per section
    std::vector<std::vector<std::pair<double, double>>> kept; // the block's intervals (cross columns, cells)
    std::vector<std::int32_t> keptK0;
};

// Runs the jobs over all sections, block by block: prepare(from, count, threads) makes
// sections [from, from + count) readable by a team of `threads` before any of them is read.
// Each section is read and joined once for all jobs. Sums across sections are taken in section
// order, so nothing depends on the thread count or on the block size.
template <class Prepare>
void RunHalfPasses(const CDerivationCuts& cuts, std::span<SHalfPassJob> jobs, std::int32_t symmetry, Prepare prepare)
{
    if (jobs.empty())
        return;
    const std::int32_t sections = jobs.front().matrix->cellsPerRow;
    const int threads = platform::ParallelThreadCount();
    std::vector<CDerivationCuts::SThreadScratch>& scratch = cuts.Scratch(threads);
    std::int32_t longest = 0;
    for (SHalfPassJob& job : jobs) {
        longest = std::max(longest, job.raster->planeCount);
        job.alongU = job.raster->direction.DominantAxis() == job.matrix->u;
        job.crossColumns = job.target.columns && job.alongU;
        job.crossCells = job.target.cells && !job.alongU;
        job.sums.assign(std::size_t(sections), 0.0);
        job.kept.resize(job.crossColumns || job.crossCells ? std::size_t(kSectionBlock) : 0);
        job.keptK0.assign(job.kept.size(), -1);
        for (auto& k : job.kept)
            k.reserve(std::size_t(job.raster->planeCount));
    }
    for (CDerivationCuts::SThreadScratch& t : scratch)
        t.slice.buffer.reserve(std::size_t(longest));
    std::vector<std::uint8_t> isOpen(std::size_t(sections), 0);
    const std::int32_t step = std::max(1, sections / 100);
    for (std::int32_t from = 0; from < sections; from += kSectionBlock) {
        const std::int32_t count = std::min(kSectionBlock, sections - from);
        prepare(from, count, threads);
        platform::ParallelFor(count, platform::ParallelSchedule::kDynamic, [&](std::int64_t index, int thread) {
            const std::int32_t s = from + static_cast<std::int32_t>(index);
            CDerivationCuts::SThreadScratch& sw = scratch[std::size_t(thread)];
            SSliceWork& w = sw.slice;
            const bool any = cuts.Section(s, sw.rows, thread);
            // The rasterizing reads segments only: the joins' end points, not the joined rows.
            if (any && JoinRowEnds(sw.rows, kJoinGap, kJoinGap, sw.join))
                isOpen[std::size_t(s)] = 1;
            for (SHalfPassJob& job : jobs) {
                std::int32_t k0 = -1;
                if (any) {
                    k0 = SliceAreas(sw.rows, *job.raster, symmetry, w);
                    if (k0 >= 0) {
                        double sum = 0.0;
                        for (const auto& [lower, upper] : w.buffer)
                            sum += upper - lower;
                        job.sums[std::size_t(s)] = 0.5 * sum;
                        if (job.target.cells && !job.crossCells)
                            WriteCells(*job.matrix, job.alongU, s, k0, w.buffer);
                    }
                }
                if (job.crossColumns || job.crossCells) {
                    job.keptK0[std::size_t(index)] = k0;
                    if (k0 >= 0)
                        job.kept[std::size_t(index)].assign(w.buffer.begin(), w.buffer.end());
                }
            }
            if (thread == 0 && (from + index + 1) % step == 0)
                ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(from + index + 1));
        }, threads);
        // A section across the rows has one cell in each: the block's sections go into the
        // cells row by row, each row's run of cells in one go, rather than a cell per row and
        // section. Every cell gets the same half interval as before.
        for (SHalfPassJob& job : jobs)
            if (job.crossCells)
                platform::ParallelFor(job.matrix->cellsPerRow, platform::ParallelSchedule::kStatic,
                                      [&](std::int64_t row, int) {
                    const auto k = static_cast<std::int32_t>(row);
                    for (std::int32_t n = 0; n < count; ++n) {
                        const std::int32_t k0 = job.keptK0[std::size_t(n)];
                        const auto& buffer = job.kept[std::size_t(n)];
                        if (k0 >= 0 && k >= k0 && std::size_t(k - k0) < buffer.size())
                            AddHalf(job.matrix->At(from + n, k), buffer[std::size_t(k - k0)]);
                    }
                }, threads);
        for (SHalfPassJob& job : jobs)
            if (job.crossColumns)
                for (std::int32_t n = 0; n < count; ++n) {
                    const std::int32_t k0 = job.keptK0[std::size_t(n)];
                    if (k0 < 0)
                        continue;
                    const auto& buffer = job.kept[std::size_t(n)];
                    for (std::size_t m = 0; m < buffer.size() && k0 + std::int32_t(m) < sections; ++m)
                        (*job.target.columns)[std::size_t(k0) + m] += 0.5 * (buffer[m].second - buffer[m].first);
                }
    }
    const auto opened = static_cast<std::int32_t>(std::count(isOpen.begin(), isOpen.end(), std::uint8_t(1)));
    for (SHalfPassJob& job : jobs) {
        if (job.target.columns && !job.alongU)
            for (std::int32_t s = 0; s < sections; ++s)
                (*job.target.columns)[std::size_t(s)] += job.sums[std::size_t(s)];
        double total = 0.0;
        for (double v : job.sums)
            total += v;
        if (job.target.open)
            *job.target.open += opened;
        job.volume = job.matrix->cellU * job.matrix->cellV * total;
    }
}

// The jobs over the family `cut`, sectioned block by block.
void RunHalfPassesByBlocks(CDerivationCuts& cuts, const CSectionParams& cut, std::span<SHalfPassJob> jobs,
                           std::int32_t symmetry)
{
    RunHalfPasses(cuts, jobs, symmetry,
                  [&](std::int32_t from, std::int32_t count, int threads) { cuts.ComputeBlock(cut, from, count, threads); });
    cuts.Free();
}

} // namespace

double GenBrickMatParallel(const CSectionParams& raster, const CDerivationCuts& cuts, CBrickMatrix& matrix,
                           std::int32_t symmetry, const SHalfPassTarget& target)
{
    SHalfPassJob job;
    job.raster = &raster;
    job.matrix = &matrix;
    job.target = target;
    RunHalfPasses(cuts, std::span(&job, 1), symmetry, [](std::int32_t, std::int32_t, int) {});
    return job.volume;
}

bool GenBrickMatCPU(const SMDdesc& profile, CBrickMatrix& matrix, CGeo& geometry, std::vector<double>* columns,
                    std::int32_t cells)
{
    CReportingTimer timer("GenBrickMatCPU");
    CDerivationCuts cuts(geometry);
    if (cuts.MemberCount() == 0)
        ThrowAbort(IDS_MD_EMPTY_GEOMETRY);
    const SBox3D box = geometry.GetBoundingBox();
    const CVektor extents(box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin);
    // A flat or broken box has no cells to sample (and no cell size to divide by).
    if (!(std::isfinite(extents.x) && std::isfinite(extents.y) && std::isfinite(extents.z)) ||
        !(extents.x > kFlatBox && extents.y > kFlatBox && extents.z > kFlatBox) || cells < 1)
        return false;
    const SDeriveAxes axes = DeriveAxes(profile, extents);
    CSectionParams p1 = MakeDeriveFamily(box, axes.main, axes.forge, cells);
    CSectionParams p2 = MakeDeriveFamily(box, axes.third, axes.forge, cells);
    const CSectionParams p3 = MakeDeriveFamily(box, axes.main, axes.third, cells);
    const CSectionParams p4 = MakeDeriveFamily(box, axes.forge, axes.third, cells);

    // Column sums alone need no cells: the frame is all the matrix holds then.
    matrix.Reset(box, cells, columns == nullptr);
    matrix.Init(p1);
    if (columns)
        columns->assign(std::size_t(cells), 0.0);
    const std::int32_t status = cuts.Check(p1);
    if (status == 2)
        ThrowAbort(IDS_MD_EMPTY_GEOMETRY);
    if (status == 3)
        ThrowAbort(IDS_MD_INVALID_DIRECTION);
    std::int32_t open = 0;
    // The other depth axis needs only its volume: its half-pass (P4, over the same sections)
    // writes nothing unless it wins.
    const bool trial = profile.auto_direction && profile.mode != 3;
    CBrickMatrix frame;
    std::vector<double> trialColumns(trial && columns ? std::size_t(cells) : 0, 0.0);
    std::int32_t trialOpen = 0;
    std::vector<SHalfPassJob> jobs(trial ? 2 : 1);
    jobs[0].raster = &p2;
    jobs[0].matrix = &matrix;
    jobs[0].target = {!columns, columns, &open};
    if (trial) {
        frame.Reset(box, cells, false);
        frame.Init(p3);
        jobs[1].raster = &p4;
        jobs[1].matrix = &frame;
        jobs[1].target = {false, columns ? &trialColumns : nullptr, &trialOpen};
    }
    RunHalfPassesByBlocks(cuts, p1, jobs, profile.symmetry);
    if (trial) {
        const double v1 = jobs[0].volume, v2 = jobs[1].volume;
        if (v2 < v1 - kTrialTie * std::fabs(v1)) {
            matrix.Init(p3);
            open = trialOpen;
            if (columns)
                columns->swap(trialColumns);
            else {
                matrix.ClearIntervals();
                SHalfPassJob again;
                again.raster = &p4;
                again.matrix = &matrix;
                RunHalfPassesByBlocks(cuts, p1, std::span(&again, 1), profile.symmetry);
            }
            p1 = p3;
            p2 = p4;
        }
    }
    ReportProgress(PROGRESS_POS_TO_UPPER, 0);
    if (cuts.Check(p2) == 0) {
        SHalfPassJob second;
        second.raster = &p1;
        second.matrix = &matrix;
        second.target = {!columns, columns, &open};
        RunHalfPassesByBlocks(cuts, p2, std::span(&second, 1), profile.symmetry);
    }
    WriteOutput(OUTPUT_DEBUG, CString::Format("Mass distribution: %d sections left open", open));
    ReportProgress(PROGRESS_POS_TO_UPPER, 0);
    return true;
}

// ---- curves

std::unique_ptr<CVertexArray> GenMassDataXAxis(const SMDdesc& profile, CGeo& geometry, std::int32_t cells)
{
    CReportingTimer timer("GenMassDataXAxis");
    CProgressSteps progress(cells);
    CBrickMatrix frame;
    std::vector<double> columns;
    if (!GenBrickMatCPU(profile, frame, geometry, &columns, cells))
        return nullptr;
    const std::int32_t n = frame.cellsPerRow;
    std::vector<CVertex> points;
    points.reserve(std::size_t(n));
    std::int32_t first = -1, last = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const double area = frame.cellV * columns[std::size_t(i)];
        points.emplace_back((i + 0.5) * frame.cellU + frame.originU, area, 0.0);
        if (area > 0.0) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return nullptr;
    // The column centres end half a cell inside the part: the end points go to its faces.
    points[std::size_t(first)].x -= 0.5 * frame.cellU;
    points[std::size_t(last)].x += 0.5 * frame.cellU;
    return Finish(std::move(points));
}

std::unique_ptr<CVertexArray> GenMassDataRot(const SMDdesc& profile, CGeo& geometry, std::int32_t cells)
{
    CReportingTimer timer("GenMassDataRot");
    CProgressSteps progress(cells);
    CBrickMatrix matrix;
    if (!GenBrickMatCPU(profile, matrix, geometry, nullptr, cells))
        return nullptr;
    const CPoint2DArray staircase = matrix.IntegrateSections();
    matrix.Release();
    std::vector<CVertex> points;
    points.reserve(staircase.Points().size());
    for (const CPoint2D& p : staircase.Points())
        points.emplace_back(p.x, p.y, 0.0);
    return Finish(std::move(points));
}

std::int32_t CMassenverteilung::ComputeCurve(CGeo* geometry)
{
    if (!geometry)
        return -1;
    const SMDdesc profile = GetCurrentMDSettings();
    std::unique_ptr<CVertexArray> points;
    const char* label = nullptr;
    switch (profile.mode) {
    case 0:
        label = "Derive_Axis";
        points = GenMassDataXAxis(profile, *geometry);
        break;
    case 1:
    case 2:
        label = "Spinebased";
        points = GenMassDataSpine(*geometry);
        break;
    case 3:
        label = "Rotation";
        points = GenMassDataRot(profile, *geometry);
        break;
    default:
        return -1;
    }
    if (!points || points->IsEmpty() || !AllPointsFinite(*points))
        return -1;
    SMDCurveProps props;
    props.strName = geometry->GetName();
    if (props.strName.IsEmpty())
        props.strName = CString(label);
    props.nType = geometry->Count(GEO_TRIREP) > 0 ? 16 : 2;
    props.nColor = 0x0000FF;
    props.nGroup = 0;
    props.bVisible = 1;
    props.bShowValues = 1;
    props.dStart = (*points)[0].x;
    props.nTime = static_cast<std::int64_t>(std::time(nullptr));
    CMasListItem curve(this, props);
    std::vector<CPoint2D>& out = curve.PointsForUpdate().Points();
    out.reserve(std::size_t(points->GetSize()));
    for (const CVertex& p : *points)
        out.emplace_back(p.x, p.y);
    InsertCurve(0, curve);
    ApplyProfileToCurve(0);
    return curve.GetId();
}
