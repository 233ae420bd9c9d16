#pragma once
// The mass distribution of a project: its curves of cross-section area over length, the
// section positions of the finished product that cut every curve into sections, the spine
// line buffers and the per-pass elongation of the roll pass plan (warm length / cold length).
//
// Every operation runs under the document lock (UI thread or the document's update thread);
// nothing here takes a lock. Operations that take an index expect a valid one.
//
// Stored form (object, schema 0 | VERSIONABLE_SCHEMA): byte 1, double `other_radius` and byte
// `cs_type` of the current settings profile (read and dropped), then the CMasListArray object;
// files of document version 277 or older hold four objects instead (user points, target points,
// die filters, finished points) that become four curves.
//
// Where the parts live: Massenverteilung.cpp (list operations, record, text import),
// CurveDerived.cpp (section positions and flags), MDSettings.cpp (ApplyProfileToCurve),
// Derivation.cpp (ComputeCurve), Spine.cpp (spine line and GenMassDataSpine).

#include "geometry/core/VertexArray.h"
#include "massdist/MasListItem.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <vector>

// The cold/warm display switch: one process-wide flag of the display settings. When it is on,
// the plan's curves are shown cold (lengths / elongation, areas / elongation²).
bool IsMassDistColdDisplay();
void SetMassDistColdDisplay(bool cold);

class CGeo;

// Whether every point of a curve's points is finite. Curves with other points are kept out of
// the distribution: neither the project file nor a curve file holds them.
bool AllPointsFinite(const CPoint2DArray& points);
bool AllPointsFinite(const CVertexArray& points);

class CMassenverteilung : public CObject {
    DECLARE_SERIAL(CMassenverteilung)
public:
    CMassenverteilung();
    ~CMassenverteilung() override;
    CMassenverteilung(const CMassenverteilung&) = delete;
    CMassenverteilung& operator=(const CMassenverteilung&) = delete;

    void Serialize(CArchive& ar) override;

    CMasListArray& Curves() { return m_curves; }
    const CMasListArray& Curves() const { return m_curves; }

    // The plan connects its elongation; an empty function means 1 everywhere.
    void SetElongation(std::function<double(int)> elongation) { m_elongation = std::move(elongation); }
    bool HasElongation() const { return static_cast<bool>(m_elongation); }
    // The factor for a pass index (-1 the finished product); 1 when none is connected or the
    // plan gives a value that cannot be a factor (not finite, or not positive).
    double GetElongation(int passIndex) const;

    // Section positions as the plan stores them (mm, ascending, from 0; warm).
    void SetSectionPositions(std::vector<double> positions) { m_sectionPositions = std::move(positions); }
    const std::vector<double>& StoredSectionPositions() const { return m_sectionPositions; }
    // Shown cold when the switch is on, moved to the reference start.
    std::vector<double> GetSectionPositions() const;
    // Resizes every owned curve's marks to the section positions, clears them from `from` on;
    // true when any curve's cache was dropped.
    bool UpdateSectionFlags(std::size_t from);

    // ---- the curve list
    void InsertCurve(std::int64_t index, const CMasListItem& curve); // the copy keeps the id
    void RemoveCurve(std::int64_t index);
    void MoveCurve(std::int64_t index, std::int64_t delta);
    std::int64_t DuplicateCurve(std::int64_t index);
    std::int64_t Superimpose(std::int64_t index);
    void RemoveProductCurves();
    void InvalidateAll();
    double GetReferenceStart() const;

    // Reads "%lf;%lf" lines (LF or CR LF) from a stream the caller opened, up to the first line
    // that is not two finite numbers; fewer than 2 points give none. Lines longer than 248
    // characters are read in pieces, each piece taken as a line. Allocates nothing per line.
    // At most `maxPoints` points are read; `truncated` (when given) tells whether the limit
    // ended the reading with more lines left.
    static std::optional<CPoint2DArray> ImportCurveFromText(std::istream& in, std::size_t maxPoints = SIZE_MAX,
                                                            bool* truncated = nullptr);

    // Post-processing of a new curve by the current settings profile (MDSettings.cpp).
    void ApplyProfileToCurve(std::int64_t index);

    // Spine line buffers (the spine-based derivation fills them).
    CVertexArray& SpinePoints() { return m_spinePoints; }
    std::vector<double>& CornerRadii() { return m_cornerRadii; }

    // ---- derivation from CAD geometry (Derivation.cpp)
    // A new curve at index 0 from the geometry by the current profile's mode; its id, or -1 for
    // null geometry, a mode outside 0..3 or no points. Derivation failures raise CMassDisException.
    std::int32_t ComputeCurve(CGeo* geometry);

    // ---- spine line (Spine.cpp)
    // From the first spline curve of the geometry (else the first composite curve); false, and
    // nothing changed, when there is none or its polyline has fewer than 2 points.
    bool SetSpineLine(CGeo* geometry);
    // Step 1 appends a clicked point, step 2 makes the clicked points the spine (with at least
    // 2 of them) and drops the buffer; other steps do nothing. Always 1.
    std::int32_t DigitizeSpine(const CVertex& point, std::int32_t step);
    const CVertexArray* DigitizingBuffer() const { return m_spineDigitizing.get(); }
    // The drawable spine curve from the points and radii; none for fewer than 2 points or
    // ends closer than 0.001.
    void BuildSpineCurve();
    const CGeo* SpineCurve() const { return m_spineCurve.get(); }
    // The spine-based derivation (modes 1 and 2): (arc length, area, 0) points.
    std::unique_ptr<CVertexArray> GenMassDataSpine(CGeo& geometry);

private:
    std::vector<double> m_sectionPositions;
    CVertexArray m_spinePoints;
    std::unique_ptr<CVertexArray> m_spineDigitizing;
    std::vector<double> m_cornerRadii;
    std::unique_ptr<CGeo> m_spineCurve;
    std::function<double(int)> m_elongation;
    CMasListArray m_curves;
};
