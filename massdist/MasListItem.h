#pragma once
// One mass-distribution curve (CMasListItem), its filters (CFilter, CFilterArray), its
// measurement labels (SMDMeasureLabel) and the curve list of a distribution (CMasListArray).
//
// A curve is a value: lists copy curves in and out, and a pointer to a curve is good only until
// the list changes (re-find it by id). Its id comes from one process-wide atomic counter: every
// constructor draws one, the copy constructor then takes the source's id, assignment keeps the
// target's owner, and every load draws a new one (ids are never stored).
//
// Stored form (framework archive, little-endian; inside CMasListArray, inline, no class tag):
//   int32 version 3, name (UTF-16 string form), uint32 colour, int32 type, int32 visible,
//   int32 show values, double volume, double start, [v >= 2] int64 time, CPoint2DArray object,
//   CFilterArray object, [v >= 3] int32 group flag, and only when that flag is non-zero
//   int32 mark count and the marks. Versions 1 to 3 are read; counts are checked against the
//   bytes left, and damaged data ends in a CArchiveException, never in a crash.
//
// Where the parts live: MasListItem.cpp (model, records), CurveDerived.cpp (derived points,
// sections, marks, envelope), MeasureLabel.cpp (measurement label texts and layout),
// MDDiagram.cpp (CMasListArray::PickCurve).

#include "geometry/core/Point2DArray.h"
#include "platform/CString.h"
#include "platform/RuntimeClass.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CArchive;
class CMassenverteilung;

// Curve types (the type field).
enum EMDCurveType : std::int32_t {
    MDTYPE_COPY = 0,
    MDTYPE_USER = 1,
    MDTYPE_CAD = 2,
    MDTYPE_DIE = 3,
    MDTYPE_TARGET = 4,
    MDTYPE_FINISHED = 5,
    MDTYPE_PASS_FIRST = 6, // rolled product after pass 1 (pass index 0)
    MDTYPE_PASS_LAST = 12, // after pass 7
    MDTYPE_OLD_FINISHED = 13,
    MDTYPE_ENVELOPE = 14,
    MDTYPE_CAD_MESH = 16,
};

// Types 4, 5, 6 to 11 and 13 are shown cold or warm; type 12 is not scaled.
bool IsColdWarmType(std::int32_t type);
// The pass whose elongation scales a curve of this type: 6..11 -> 0..5, otherwise -1.
int PassIndexOfType(std::int32_t type);

// The properties of a curve, copied whole by property pages and undo records.
struct SMDCurveProps {
    SMDCurveProps();
    CString strName;          // new curves: "Unnamed curve"
    std::uint32_t nColor = 0; // 0x00BBGGRR
    std::int32_t nType = 0;
    std::int32_t nGroup = 0;  // 1 when a section mark is 1; decides whether marks are stored
    std::int32_t bVisible = 1;
    std::int32_t bShowValues = 1;
    std::int32_t bSelected = 0; // not stored
    std::int64_t nTime = 0;   // seconds since 1970 UTC, set by the curve's constructor
    double dVolume = 0.0;     // mm³ of the derived points
    double dStart = 0.0;      // mm; derived points start here
    double dShift = 0.0;      // mm; pending shift of the selected curve, not stored

    friend bool operator==(const SMDCurveProps&, const SMDCurveProps&) = default;
};

// area := factor * area + offset for the derived points in [lower, upper].
class CFilter : public CObject {
    DECLARE_SERIAL(CFilter)
public:
    CFilter() = default;
    CFilter(double factor, double offset, double lower = -DBL_MAX, double upper = DBL_MAX)
        : m_dFactor(factor), m_dOffset(offset), m_dLower(lower), m_dUpper(upper) {}
    CFilter(const CFilter& o) : CObject(o), m_dFactor(o.m_dFactor), m_dOffset(o.m_dOffset), m_dLower(o.m_dLower), m_dUpper(o.m_dUpper) {}
    CFilter& operator=(const CFilter& o)
    {
        m_dFactor = o.m_dFactor;
        m_dOffset = o.m_dOffset;
        m_dLower = o.m_dLower;
        m_dUpper = o.m_dUpper;
        return *this;
    }
    bool operator==(const CFilter& o) const
    {
        return m_dFactor == o.m_dFactor && m_dOffset == o.m_dOffset && m_dLower == o.m_dLower && m_dUpper == o.m_dUpper;
    }
    // Four doubles: factor, offset, lower, upper.
    void Serialize(CArchive& ar) override;

    double m_dFactor = 1.0;
    double m_dOffset = 0.0;
    double m_dLower = -DBL_MAX;
    double m_dUpper = DBL_MAX;
};

class CFilterArray : public CObject {
    DECLARE_SERIAL(CFilterArray)
public:
    CFilterArray() = default;
    CFilterArray(const CFilterArray& o) : CObject(o), m_filters(o.m_filters) {}
    CFilterArray& operator=(const CFilterArray& o)
    {
        m_filters = o.m_filters;
        return *this;
    }
    // int32 count, then that many CFilter objects.
    void Serialize(CArchive& ar) override;

    std::vector<CFilter> m_filters;
};

// A measurement label that the diagram tools place on a curve. Positions are in the curve's
// stored frame (before the start shift).
struct SMDMeasureLabel {
    enum EKind : std::int32_t { POINT_CIRCLE = 1, POINT_SQUARE = 2, DISTANCE_X = 3, DISTANCE_Y = 4 };
    std::int32_t nKind = POINT_CIRCLE;
    double p1[3] = {0, 0, 0}; // anchor on the curve (x position, y area, z 0)
    double p2[3] = {0, 0, 0}; // kinds 1, 2: text position; 3, 4: point on the second curve
    std::int32_t nValue = 0;
    CString strText = CString("void");

    // The value with its unit (and the equivalent diameter or edge for kinds 1 and 2).
    void FormatText();

    // Plain geometry of a label in screen pixels (y grows downwards): the leader, the tick of
    // kinds 3 and 4, the text box and the markers (octagon or arrow triangles).
    struct SLayout {
        std::vector<CPoint2D> leader;
        std::vector<CPoint2D> tick;
        double box[4] = {0, 0, 0, 0}; // left, top, right, bottom
        std::vector<std::vector<CPoint2D>> markers;
    };
    SLayout Layout(CPoint2D p, CPoint2D q, double textWidth, double textHeight, int charCount) const;
};

class CMasListItem;

// Write access to a curve's points; completing it (or leaving its scope) drops the curve's
// derived cache, so that no edit of the points can leave stale derived data behind.
class CUpdateProxy {
public:
    explicit CUpdateProxy(CMasListItem& item) : m_item(&item) {}
    CUpdateProxy(const CUpdateProxy&) = delete;
    CUpdateProxy& operator=(const CUpdateProxy&) = delete;
    ~CUpdateProxy() { Complete(); }
    CPoint2DArray& operator*() const;
    CPoint2DArray* operator->() const { return &**this; }
    void Complete();

private:
    CMasListItem* m_item;
};

class CMasListItem : public CObject {
    DECLARE_SERIAL(CMasListItem)
public:
    explicit CMasListItem(CMassenverteilung* owner = nullptr);
    CMasListItem(CMassenverteilung* owner, const SMDCurveProps& props); // new id, time kept from props
    CMasListItem(const CMasListItem& other);
    CMasListItem& operator=(const CMasListItem& other);
    ~CMasListItem() override = default;

    void Serialize(CArchive& ar) override;

    CMassenverteilung* GetOwner() const { return m_pOwner; }
    void SetOwner(CMassenverteilung* owner) { m_pOwner = owner; }
    std::int32_t GetId() const { return m_nId; }
    // A fresh id from the process-wide counter.
    void DrawNewId();
    static std::int32_t NextId();

    const SMDCurveProps& GetProperties() const { return m_props; }
    // 1 when every one of the 11 fields equals the curve's, else copies them all, drops the
    // cache and returns 0. Posts no event.
    int SetProperties(const SMDCurveProps& props);

    const CPoint2DArray& GetPoints() const { return m_points; }
    CUpdateProxy GetPointsUpdate() { return CUpdateProxy(*this); }
    CPoint2DArray& PointsForUpdate() { return m_points; }
    const CFilterArray& GetFilters() const { return m_filters; }
    // Filters change through here so that the cache goes with them.
    void AddFilter(const CFilter& filter);
    void SetFilters(const CFilterArray& filters);
    const std::vector<std::int32_t>& GetMarks() const { return m_marks; }
    void SetMarks(std::vector<std::int32_t> marks, std::int32_t group);
    const CString& GetDisplayLabel() const { return m_strLabel; }
    const std::vector<SMDMeasureLabel>& GetMeasureLabels() const { return m_labels; }
    void ClearMeasureLabels() { m_labels.clear(); }

    // Drops the derived points, section volumes and section labels.
    void InvalidateCache();
    bool HasDerived() const { return m_bDerived; }
    const CPoint2DArray& GetDerivedPoints() const { return m_derived; }
    const std::vector<double>& GetSectionVolumes() const { return m_sectionVolumes; }
    const std::vector<CString>& GetSectionLabels() const { return m_sectionLabels; }

    // Positions become (first + last) - x and the order is reversed; fewer than 2 points: none.
    void Mirror();

    // ---- derived data (CurveDerived.cpp)
    // Derived points (cold/warm, start shift, filters, clamp), volume and label, then sections.
    void UpdateDerived(bool force);
    CString FormatLabel() const;
    void BuildSectionLabels();
    void BuildDeviationLabels();
    int CountMarkedSections() const;
    // Operation 0 unmark, 1 start a group, 2 continue it, 3 remove all, 4 clear from index.
    int MarkSections(int index, int operation);
    // Merges `curve` into the envelope `envelope` (upper envelope of both derived curves).
    static void MergeEnvelope(CMasListItem& envelope, CMasListItem& curve);
    void AddMeasureLabel(const SMDMeasureLabel& label);

private:
    friend class CMassenverteilung;

    CMassenverteilung* m_pOwner = nullptr;
    SMDCurveProps m_props;
    CPoint2DArray m_points;
    CFilterArray m_filters;
    std::vector<std::int32_t> m_marks;
    std::int32_t m_nId = -1;
    CString m_strLabel;
    // Derived cache; the storage is kept between rebuilds, so a refresh allocates nothing new.
    bool m_bDerived = false;
    CPoint2DArray m_derived;
    std::vector<double> m_sectionVolumes;
    std::vector<CString> m_sectionLabels;
    std::vector<SMDMeasureLabel> m_labels;
};

inline CPoint2DArray& CUpdateProxy::operator*() const
{
    return m_item->PointsForUpdate();
}

inline void CUpdateProxy::Complete()
{
    if (m_item)
        m_item->InvalidateCache();
    m_item = nullptr;
}

// The curves of a distribution in display order, held by value.
//
// Stored form: int32 count n, uint32 grow hint max(n / 2, 1) (ignored), n inline curve records.
class CMasListArray : public CObject {
    DECLARE_SERIAL(CMasListArray)
public:
    CMasListArray() = default;
    CMasListArray(const CMasListArray& o) : CObject(o), m_items(o.m_items) {}
    CMasListArray& operator=(const CMasListArray& o)
    {
        m_items = o.m_items;
        return *this;
    }
    void Serialize(CArchive& ar) override;

    std::int64_t GetSize() const { return static_cast<std::int64_t>(m_items.size()); }
    CMasListItem& operator[](std::int64_t i);
    const CMasListItem& operator[](std::int64_t i) const;
    // byId: the curve with that id; else the curve at index `key`; null when there is none.
    CMasListItem* FindById(std::int32_t key, bool byId = true);
    // The index of a curve pointer inside the list, -1 when it points elsewhere.
    std::int64_t IndexOf(const CMasListItem* curve) const;
    // The first curve whose selected flag is positive, else -1.
    std::int64_t FirstSelected() const;
    // The index of the visible curve nearest to a point in values, within 4 % of the curve's
    // extent; -1 when none. A point exactly on a segment takes that curve at once. Derives
    // curves that have no derived points yet (MDDiagram.cpp).
    std::int64_t PickCurve(CPoint2D point);

    std::vector<CMasListItem> m_items;
};
