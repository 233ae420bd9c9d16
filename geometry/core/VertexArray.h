#pragma once
// Polylines and point lists. CVertexArray (and CVektorArray, the same container of
// vectors) behaves like the framework's growable array: checked element access raising
// CInvalidArgException, a stored grow-by step, and a stored form of count, grow-by and
// one raw block of x, y, z doubles. Segment i runs from point i to point i + 1; a closed
// polyline repeats its first point at the end.
//
// Where CVertexArray lives (in geometry/core/):
//   VertexArray.cpp:     stored form, transforms, reversal, closure, runs of constant coordinates
//   VertexMatrix.cpp:    the constructor from a matrix row
//   PointSearch.cpp:     nearest points, clustering, snapping, sorting
//   PolylineCleanup.cpp: duplicates, collinear points, profile reduction
//   PolylineEnds.cpp:    end classification and closing
//   PolylineJoin.cpp:    joining at the nearest ends
//   PolylineHatch.cpp:   hatch lines
//   PolylineScan.cpp:    scan-line crossings
//   Plane.cpp:           plane fitting

#include "geometry/core/Box.h"
#include "geometry/core/EndFlags.h"
#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"
#include "geometry/core/PointKeyList.h"
#include "platform/InvalidArgException.h"
#include "platform/RuntimeClass.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CMatrix;
class CPlane;
class CPointGrid;
class CVertexMatrix;

namespace coord_io {
// Raw blocks of records of doubles (points, vectors, 2D points) in the little-endian byte
// order of the files. Reading needs the whole block: a short one raises end-of-file.
template <class T>
void WriteDoubles(CArchive& ar, const T* data, std::size_t count);
template <class T>
void ReadDoubles(CArchive& ar, T* data, std::size_t count);
} // namespace coord_io

// The array behaviour shared by the point and vector arrays.
template <class T>
class TCoordArray : public CObject {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    TCoordArray() = default;
    explicit TCoordArray(std::int64_t count) { SetSize(count); }
    explicit TCoordArray(std::vector<T> points) : m_points(std::move(points)) {}
    // Copies take the points; the grow-by step is not copied.
    TCoordArray(const TCoordArray& other) : CObject(other), m_points(other.m_points) {}
    TCoordArray& operator=(const TCoordArray& other)
    {
        m_points = other.m_points;
        return *this;
    }
    TCoordArray(TCoordArray&& other) noexcept : m_points(std::move(other.m_points)) {}
    TCoordArray& operator=(TCoordArray&& other) noexcept
    {
        m_points = std::move(other.m_points);
        return *this;
    }

    std::int64_t GetSize() const { return static_cast<std::int64_t>(m_points.size()); }
    std::int64_t GetCount() const { return GetSize(); }
    std::int64_t GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_points.empty(); }
    std::int64_t GetGrowBy() const { return m_growBy; }

    // New size; leading elements stay, new ones are (0, 0, 0). A negative grow-by keeps
    // the present step.
    void SetSize(std::int64_t count, std::int64_t growBy = -1)
    {
        if (count < 0)
            AfxThrowInvalidArgException();
        if (growBy >= 0)
            m_growBy = growBy;
        m_points.resize(static_cast<std::size_t>(count));
    }

    T& operator[](std::int64_t i) { return m_points[Checked(i)]; }
    const T& operator[](std::int64_t i) const { return m_points[Checked(i)]; }
    const T& GetAt(std::int64_t i) const { return m_points[Checked(i)]; }
    T& ElementAt(std::int64_t i) { return m_points[Checked(i)]; }
    void SetAt(std::int64_t i, const T& value) { m_points[Checked(i)] = value; }

    std::int64_t Add(const T& value)
    {
        Grow(1);
        m_points.push_back(value);
        return GetSize() - 1;
    }
    void Append(const TCoordArray& other)
    {
        Grow(other.m_points.size());
        m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    }
    // Insert at index 0 .. size (size appends).
    void InsertAt(std::int64_t i, const T& value, std::int64_t count = 1)
    {
        if (i < 0 || i > GetSize() || count < 0)
            AfxThrowInvalidArgException();
        Grow(static_cast<std::size_t>(count));
        m_points.insert(m_points.begin() + i, static_cast<std::size_t>(count), value);
    }
    void RemoveAt(std::int64_t i, std::int64_t count = 1)
    {
        if (i < 0 || count < 0 || count > GetSize() - i)
            AfxThrowInvalidArgException();
        m_points.erase(m_points.begin() + i, m_points.begin() + i + count);
    }
    void RemoveAll() { m_points.clear(); }

    T* GetData() { return m_points.data(); }
    const T* GetData() const { return m_points.data(); }
    // The points as the standard container, for code (box, clipper) that takes one.
    std::vector<T>& Points() { return m_points; }
    const std::vector<T>& Points() const { return m_points; }
    operator std::span<const T>() const { return m_points; }

    iterator begin() { return m_points.begin(); }
    iterator end() { return m_points.end(); }
    const_iterator begin() const { return m_points.begin(); }
    const_iterator end() const { return m_points.end(); }

protected:
    std::size_t Checked(std::int64_t i) const
    {
        if (i < 0 || i >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<std::size_t>(i);
    }
    // Growth honours a stored grow-by step; 0 leaves it to the vector's doubling. The step
    // comes from files, so it is capped: a damaged one must not reserve gigabytes.
    void Grow(std::size_t extra)
    {
        constexpr std::size_t kMaxGrowStep = 1 << 16;
        const std::size_t need = m_points.size() + extra;
        if (m_growBy > 0 && need > m_points.capacity())
            m_points.reserve(std::max(need, m_points.capacity() +
                                                std::min(static_cast<std::size_t>(m_growBy), kMaxGrowStep)));
    }
    // Stored form: int32 count, int32 grow-by, count x 24 bytes raw.
    void SerializeCoords(CArchive& ar);

    std::vector<T> m_points;
    std::int64_t m_growBy = 0;
};

class CVertexArray : public TCoordArray<CVertex> {
    DECLARE_SERIAL(CVertexArray)

public:
    using TCoordArray::TCoordArray;
    CVertexArray() = default;
    // The closed rectangle of five points at z = 0, counter-clockwise from (xmin, ymin).
    explicit CVertexArray(const SBox2D& box);
    // The points of all rows, row after row. Defined with CVertexMatrix.
    explicit CVertexArray(const CVertexMatrix& matrix);

    void Serialize(CArchive& ar) override;

    void Reverse();
    // Every point mapped by the 4x4 transform (no perspective division).
    void Transform(const CMatrix& m);
    // One row of control points.
    CPointGrid ToPointGrid() const;
    SBox3D GetBoundingBox() const { return SBox3D::OfPoints(m_points); }
    SBox2D GetBoundingBox2D() const { return SBox2D::OfPoints(m_points); }

    // Point search and clustering, defined in PointSearch.cpp (formats there).
    void SortByKey(PointKeyList& out, int selector, const CVektor& direction) const;
    int NearestIndices(const CVertexArray& other, std::vector<std::int32_t>& out) const;
    int NearestIndicesSorted(const CVertexArray& other, std::vector<std::int32_t>& out) const;
    int NearestIndicesSorted(const CVertexArray& other, const PointKeyList& otherKeys,
                             std::vector<std::int32_t>& out) const;
    int FindOrAdd(const CVertex& point, double tolerance);
    int ClusterPoints(std::vector<std::int32_t>& rep, double tolerance) const;
    void CompactToRepresentatives(std::vector<std::int32_t>& rep);
    void SnapCoordinates(double tolerance);

    // Distance between the first and the last point; an empty array is an error.
    double ClosureGap() const;
    // Index of the next segment from `start` on whose ends differ; a closed polyline
    // wraps around, an open one does not; -1 when there is none.
    int NextSegment(int start) const;
    // Number of points after `start` that stay within an x (y) range of tol::kConfusion without
    // turning back.
    int RunLengthConstX(int start) const;
    int RunLengthConstY(int start) const;
    // On points sorted by ascending x: the point at x, y interpolated, z of the lower one.
    bool PointAtX(double x, CVertex& out) const;
    // Points start .. end of a closed polyline, wrapping past the closing point; null
    // when start equals end.
    std::unique_ptr<CVertexArray> ExtractClosed(int start, int end) const;
    // The plane through the centroid with the averaged normal of the fan of cross products;
    // normal (0, 0, 1) for two points or fewer, zero for collinear points. Defined with CPlane.
    std::unique_ptr<CPlane> FitPlane() const;

    // ---- closing the ends (PolylineEnds.cpp). p0, p1 are the first two points, q, r the
    // last and second-to-last; the end operations expect duplicate points removed first.

    // The end flags (EndFlags.h) of how the end segments meet and what closes the polyline.
    // An empty array raises the invalid-argument exception.
    std::int32_t ClassifyEnds() const;
    // Carries out end flags: drops, moves, copies, then closes. Flags on fewer than 2 points
    // raise the invalid-argument exception.
    void ApplyEndActions(std::int32_t flags);
    // Classifies the ends and applies the result; always true.
    bool CloseEnds();

    // ---- cleaning and reducing (PolylineCleanup.cpp)

    // Drops every point within tol of the last kept one; the input's last point survives.
    void RemoveDuplicates(double tol);
    // Drops middle points within tol of the line from the last kept point to the next input
    // point (unless they lie behind it or beyond that point); returns the new size.
    int RemoveCollinear(double tol);
    // For a profile y(x) with strictly increasing x: fewer points with the same area under
    // them, within max(ymax, 0) * tol::kCoarse of the input. The last height keeps the area, so it
    // differs from the input's last y.
    void ReduceProfile();

    // ---- scanning and joining (PolylineScan.cpp, PolylineJoin.cpp)

    // The sorted crossings of the closed polyline (an open one is closed on a copy) with the
    // line "axis = value", axis code 1/4 x or 2/5 y; the values are the other coordinate.
    // A line through a vertex gives the intervals inside on both sides of it. Other codes
    // give nothing. Returns the number of values in out.
    int ScanCrossings(int code, double value, std::vector<double>& out) const;
    // This polyline and other joined at their nearest ends into a new array, or null when
    // those ends are farther apart than tol. The shared point is always other's end point.
    // An empty array raises the invalid-argument exception.
    std::unique_ptr<CVertexArray> JoinAtNearestEnds(const CVertexArray& other, double tol) const;

    // ---- hatching (PolylineHatch.cpp)

    // Hatch segments of a closed polygon in the x-y plane as point pairs: lines at the angle
    // (radians) through reference + i * spacing * normal. A spacing <= 0 or more than
    // kMaxHatchLines lines give an empty array.
    static std::unique_ptr<CVertexArray> HatchLines(const CVertexArray& polygon, const CVertex& reference,
                                                    double angle, double spacing);
    static constexpr double kMaxHatchLines = 1e6;

private:
    int RunLengthConst(int start, int axis) const;
};

// Signed area of the XY projection of a closed polyline; positive counter-clockwise.
double SignedAreaXY(const CVertexArray& points);
// Signed sum of the turns in radians (left turns positive); about +-2 pi for a closed polygon.
double TurningAngle(const CVertexArray& points);
