// The spine line of the mass distribution (its points, corner radii, drawable curve and the
// buffer of clicked points) and the derivation along it.

#include "massdist/Massenverteilung.h"

#include "foundation/Output.h"
#include "foundation/Progress.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/curves/Cseg.h"
#include "massdist/Derivation.h"
#include "massdist/MDSettings.h"
#include "massdist/MassDisException.h"

#include <algorithm>

namespace {

// Spine ends closer than this make no curve (a closed spine has no direction to develop along).
constexpr double kSpineEnds = tol::kJoinGap;
// The polyline of an imported spine curve: minimum segments, chord tolerance, longest segment.
constexpr double kImportChord = 3.0;
constexpr double kImportSegment = 1000.0;
// The derivation's spine polyline: chord tolerance and segments per spine length.
constexpr double kSpineChord = tol::kSpineChord;
constexpr double kSpineSteps = 40960.0;
constexpr std::int32_t kSplineDrawMode = 4;
constexpr std::uint32_t kSpineColor = 0xFF0000;

// A spline wins over a composite even when the composite comes first in the group. The result
// points into the given geometry and is not a copy; null means nothing in it can serve as a spine.
CGeo* FindSpineSource(CGeo& geometry)
{
    if (geometry.IsSpline())
        return &geometry;
    auto* group = dynamic_cast<CGroupArray*>(&geometry);
    if (!group)
        return geometry.IsComposite() ? &geometry : nullptr;
    if (CGeo* spline = group->FindIf([](const CGeo& g) { return g.IsSpline(); }))
        return spline;
    return group->FindIf([](const CGeo& g) { return g.IsComposite(); });
}

} // namespace

// The members are assigned only after every check has passed, so a refused geometry leaves the
// previous spine as it was. True means the points were taken; a closed spine still ends up without
// a curve.
bool CMassenverteilung::SetSpineLine(CGeo* geometry)
{
    if (!geometry)
        return false;
    const CGeo* source = FindSpineSource(*geometry);
    if (!source)
        return false;
    std::unique_ptr<CGeo> copy = CGeo::Clone(source);
    if (!copy)
        return false;
    // Cleaning works on the clone, which keeps the caller's geometry unchanged.
    copy->CleanUp();
    std::unique_ptr<CVertexArray> polyline = copy->GetPolyline(0, kImportChord, kImportSegment);
    if (!polyline || polyline->GetSize() < 2)
        return false;
    m_spinePoints = std::move(*polyline);
    m_cornerRadii.assign(std::size_t(m_spinePoints.GetSize()), GetCurrentMDSettings().def_corner_radius);
    BuildSpineCurve();
    return true;
}

// Step 1 collects a point, step 2 ends the input and ignores its point. Ending with fewer than two
// points drops the buffer and keeps the old spine.
std::int32_t CMassenverteilung::DigitizeSpine(const CVertex& point, std::int32_t step)
{
    if (step == 1) {
        if (!m_spineDigitizing)
            m_spineDigitizing = std::make_unique<CVertexArray>();
        m_spineDigitizing->Add(point);
    } else if (step == 2) {
        if (m_spineDigitizing && m_spineDigitizing->GetSize() >= 2) {
            m_spinePoints = *m_spineDigitizing;
            // Unlike the import, resize keeps the radii already set for the leading points and
            // gives the default to added ones: radii 5 and 7 with four points become 5, 7,
            // default, default.
            m_cornerRadii.resize(std::size_t(m_spinePoints.GetSize()), GetCurrentMDSettings().def_corner_radius);
            BuildSpineCurve();
        }
        m_spineDigitizing.reset();
    }
    return 1;
}

void CMassenverteilung::BuildSpineCurve()
{
    const std::int64_t n = m_spinePoints.GetSize();
    // Written as a negated >= so that a distance that is not a number also counts as no usable
    // spine.
    if (n < 2 || !(m_spinePoints[0].DistanceTo(m_spinePoints[n - 1]) >= kSpineEnds)) {
        m_spineCurve.reset();
        return;
    }
    // Pads or cuts a copy to one radius per point; m_cornerRadii itself stays untouched.
    std::vector<double> radii = m_cornerRadii;
    radii.resize(std::size_t(n), GetCurrentMDSettings().def_corner_radius);
    auto curve = std::make_unique<CCseg>(m_spinePoints.ToPointGrid(), radii);
    curve->SetColor(kSpineColor);
    curve->SetDrawMode(kSplineDrawMode);
    m_spineCurve = std::move(curve);
}

std::unique_ptr<CVertexArray> GenMassDataSpine(const SMDdesc& profile, const CVertexArray& spine, CGeo& geometry,
                                               std::int32_t cells)
{
    if (spine.GetSize() < 2)
        throw CMassDisException(std::string(), 0);
    ReportProgress(PROGRESS_MASS_DISTRIBUTION, cells);
    // The destructor closes the progress display on each way out, including the null return below
    // and an exception.
    struct Close {
        ~Close() { ReportProgress(PROGRESS_END, 0); }
    } close;
    CBrickMatrix matrix;
    if (!GenBrickMatCPU(profile, matrix, geometry, nullptr, cells))
        return nullptr;
    matrix.AnalyzeSpineLine(spine);
    if (profile.mode == 2)
        matrix.CreateFlowLines(spine);
    CVertexArray curve = matrix.ProjectToSpineLine(spine);
    // The curve is held by value, so the matrix can go before the reduction starts.
    matrix.Release();
    ReportProgressText(PROGRESS_DESCRIPTION, LoadResString(IDS_MD_FINISHING));
    // Stations closer than the confusion distance would stop the reduction, which needs
    // increasing positions.
    curve.RemoveDuplicates(tol::kConfusion);
    if (curve.GetSize() >= 2)
        curve.ReduceProfile();
    // The reduced curve is cleaned once more with the coarser purpose of kCurveCleanup, duplicates
    // before collinear points.
    curve.RemoveDuplicates(kCurveCleanup);
    curve.RemoveCollinear(kCurveCleanup);
    return std::make_unique<CVertexArray>(std::move(curve));
}

std::unique_ptr<CVertexArray> CMassenverteilung::GenMassDataSpine(CGeo& geometry)
{
    // Only an entirely missing spine is reported to the user; the failures below throw without a
    // message here.
    if (m_spinePoints.IsEmpty()) {
        WriteOutputId(OUTPUT_PROJECT, IDS_MD_NO_SPINE);
        throw CMassDisException(std::string(), 0);
    }
    // The curve is null when the spine's ends lie too close together, even if it has enough
    // points.
    if (m_spinePoints.GetSize() < 2 || !m_spineCurve)
        throw CMassDisException(std::string(), 0);
    const double length = m_spineCurve->GetLength();
    // The segment limit follows the spine's length: a length of 8192 allows segments up to 0.2.
    std::unique_ptr<CVertexArray> spine = m_spineCurve->GetPolyline(-2, kSpineChord, length / kSpineSteps);
    if (!spine)
        throw CMassDisException(std::string(), 0);
    // The leading :: picks the free function; inside the class the plain name finds the member,
    // which takes one argument.
    return ::GenMassDataSpine(GetCurrentMDSettings(), *spine, geometry, CBrickMatrix::kCells);
}
