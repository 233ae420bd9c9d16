#pragma once
// A family of parallel, numbered section planes and what an object keeps of its sections.
// Plain records copied by value (groups hand a copy to each member).

#include "geometry/core/Vektor.h"
#include "geometry/core/Vertex.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

class CVertexArray;

class CSectionParams {
public:
    // How far a shifted family lowers every plane, so that planes miss mesh vertices lying
    // exactly on round positions.
    static constexpr double kShift = 0.0001234567; // not a tolerance

    double rangeStart = 0.0;   // position at fraction 0
    double rangeEnd = 0.0;     // position at fraction 1
    double firstPlane = 0.0;   // position of plane 0
    double lastPlane = 0.0;    // position of plane index = plane count
    std::int32_t planeCount = 2048;
    CVektor direction{1.0, 0.0, 0.0}; // unit normal of every plane
    CVektor secondAxis{0.0, 0.0, 1.0}; // frame of surface sections; meshes do not use it
    std::int32_t shift = 0;             // non-zero: every position lowered by kShift

    bool operator==(const CSectionParams&) const = default;

    // Position of plane i along the direction: the first plane's for n <= 1 or i = 0, the
    // last plane's for i = n, else at (i + 0.5) / n of the range; shifted when asked.
    double PlanePosition(std::int32_t i) const
    {
        double s;
        if (planeCount <= 1 || i == 0)
            s = firstPlane;
        else if (i == planeCount)
            s = lastPlane;
        else {
            const double t = (i + 0.5) / planeCount;
            s = (1.0 - t) * rangeStart + t * rangeEnd;
        }
        return shift ? s - kShift : s;
    }
};

// One point of a section polyline: position and the direction of the cut that made it.
struct SSectionPoint {
    CVertex position;
    CVektor direction;
};

// The polylines of one plane, stored flat: all points in one buffer and where each polyline
// ends, so a plane costs two allocations however many pieces it has (a family of planes across
// a mesh of loose faces has millions). Polyline k is points[end(k - 1) .. end(k)).
class CPlaneSection {
public:
    using Line = std::span<const SSectionPoint>;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Line;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Line;
        Iterator() = default;
        Iterator(const CPlaneSection* plane, std::size_t k) : m_plane(plane), m_k(k) {}
        Line operator*() const { return (*m_plane)[m_k]; }
        Iterator& operator++()
        {
            ++m_k;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_k;
            return old;
        }
        bool operator==(const Iterator& o) const { return m_k == o.m_k; }

    private:
        const CPlaneSection* m_plane = nullptr;
        std::size_t m_k = 0;
    };

    CPlaneSection() = default;
    // From separate polylines (the surfaces build theirs one by one).
    explicit CPlaneSection(const std::vector<std::vector<SSectionPoint>>& lines)
    {
        std::size_t total = 0;
        for (const auto& line : lines)
            total += line.size();
        m_points.reserve(total);
        m_ends.reserve(lines.size());
        for (const auto& line : lines)
            Add(line);
    }

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    Line operator[](std::size_t k) const
    {
        const std::size_t begin = k == 0 ? 0 : m_ends[k - 1];
        return Line(m_points.data() + begin, m_ends[k] - begin);
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_ends.size()); }

    // No polylines; the storage stays for the next plane written into it.
    void Clear()
    {
        m_points.clear();
        m_ends.clear();
    }
    void Reserve(std::size_t points, std::size_t lines)
    {
        m_points.reserve(points);
        m_ends.reserve(lines);
    }
    void Add(Line line)
    {
        m_points.insert(m_points.end(), line.begin(), line.end());
        EndLine();
    }
    // Writing a polyline in place: its points pushed onto Points(), then EndLine().
    std::vector<SSectionPoint>& Points() { return m_points; }
    void EndLine() { m_ends.push_back(m_points.size()); }

private:
    std::vector<SSectionPoint> m_points;
    std::vector<std::size_t> m_ends;
};

// The sections of one object: per plane index its polylines (none: not cut).
class CSectionResult {
public:
    using Polyline = std::vector<SSectionPoint>;
    std::vector<CPlaneSection> planes;
    void Clear() { planes.clear(); }

    // Polyline k of plane 0 as positions, consecutive points within tol::kConfusion merged; null when
    // plane 0 has no section or the polyline no point. No planes or k beyond plane 0's
    // polylines: std::out_of_range.
    static std::unique_ptr<CVertexArray> GetPolyline(const CSectionResult& result, std::size_t k);
};
