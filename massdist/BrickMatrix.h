#pragma once
// The column sampling of a solid that the CAD derivations read their curves from: a 2048 x 2048
// grid of columns seen along the forging direction (depth axis w), cell (i, j) at i + 2048 j, i
// along the row axis u and j along the cross axis v. Each cell holds the mean lower and upper
// boundary of the part along w; the spine derivation adds a station, a flow distance and a
// visibility flag to it.
//
// Memory: 2048^2 cells of 32 bytes (128 MiB), allocated once per derivation by Reset and
// released by Release. Nothing else grows with the grid.
//
// Where the parts live: BrickMatrix.cpp (layout, IntegrateSections), SpineAnalysis.cpp (the
// station, visibility, flow-line and projection steps of the spine derivation).

#include "geometry/core/Box.h"
#include "geometry/core/Point2DArray.h"
#include "geometry/core/Vertex.h"
#include "geometry/core/VertexArray.h"
#include "geometry/mesh/SectionParams.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct SBrickCell {
    std::int32_t station = -1;  // spine station, -1 none
    float flow = -1.0f;         // flow distance from the spine, -1 unreached
    double depthMin = 0.0;      // mean lower boundary along w
    double depthMax = 0.0;      // mean upper boundary along w; max - min == 0 is an empty cell
    std::int32_t visible = 0;
    bool IsEmpty() const { return !(depthMax - depthMin > 0.0); }
};
static_assert(sizeof(SBrickCell) == 32, "the cell layout sizes the matrix (128 MiB)");

// The cells of a matrix in one block: allocated, and filled with fresh cells by the threads
// together (its 128 MiB are faulted in and written once, in large pages where the system
// gives them); kept for the next fill of no more cells, freed by Release.
class CCellBlock {
public:
    CCellBlock() = default;
    CCellBlock(CCellBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    CCellBlock& operator=(CCellBlock&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    ~CCellBlock() { Release(); }

    // count fresh cells (SBrickCell {}).
    void Fill(std::size_t count);
    void Release();

    std::size_t size() const { return m_size; }
    SBrickCell* data() { return m_data; }
    SBrickCell& operator[](std::size_t k) { return m_data[k]; }
    const SBrickCell& operator[](std::size_t k) const { return m_data[k]; }
    SBrickCell* begin() { return m_data; }
    SBrickCell* end() { return m_data + m_size; }
    const SBrickCell* begin() const { return m_data; }
    const SBrickCell* end() const { return m_data + m_size; }

private:
    SBrickCell* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// A cell (i, j); (-1, -1) for none.
struct SCellIndex {
    std::int32_t i = -1;
    std::int32_t j = -1;
    bool Valid() const { return i >= 0 && j >= 0; }
    friend bool operator==(const SCellIndex&, const SCellIndex&) = default;
};

class CBrickMatrix {
public:
    static constexpr std::int32_t kCells = 2048;

    // Axis codes 1 X, 2 Y, 3 Z.
    std::int32_t u = 1;
    std::int32_t v = 2;
    std::int32_t w = 3;
    double cellU = 0.0;
    double cellV = 0.0;
    double cellDiagonal = 0.0;
    double originU = 0.0;
    double originV = 0.0;
    double originW = 0.0;
    SBox3D box;
    std::int32_t cellsPerRow = kCells;
    CCellBlock cells;

    // Sizes 0, the box, perRow x perRow cells in their initial state (none without `allocate`:
    // a frame for column sums).
    void Reset(const SBox3D& geometryBox, std::int32_t perRow = kCells, bool allocate = true);
    void Release();
    std::int32_t Rows() const { return cellsPerRow; }
    SBrickCell& At(std::int32_t i, std::int32_t j) { return cells[std::size_t(i) + std::size_t(cellsPerRow) * std::size_t(j)]; }
    const SBrickCell& At(std::int32_t i, std::int32_t j) const
    {
        return cells[std::size_t(i) + std::size_t(cellsPerRow) * std::size_t(j)];
    }
    // Every depth interval back to 0 (stations and flags stay).
    void ClearIntervals();
    // cellU cellV times the sum of (max - min) over the cells, summed in cell order.
    double Volume() const;

    // Axis frame from a plane family: u its direction, w its second axis, v the third;
    // origins at the box minimum, cell sizes extent / cellsPerRow (the full extent below 2 cells).
    void Init(const CSectionParams& family);

    // Model point of (u, v, w) coordinates, and the coordinate of a model point on an axis code.
    CVertex ToModel(double cu, double cv, double cw) const;
    static double Coordinate(const CVertex& p, std::int32_t axis);
    // Centre of cell (i, j) in model coordinates, at the middle of its depth interval.
    CVertex CellCentre(std::int32_t i, std::int32_t j) const;

    // The cell holding the point, (-1, -1) outside the grid.
    SCellIndex CellOfPoint(const CVertex& p) const;
    // The neighbour in direction 0..7 when it lies in the grid and is not empty.
    SCellIndex NeighbourCell(SCellIndex c, std::int32_t direction) const;

    // The area along the depth axis as a staircase: (depth, area) points. Empty when no cell
    // holds an interval. Exact in integer cell counts, so independent of the thread count.
    // The depths stay. The spine fields (station, flow, visible) of the first cells, one cell
    // per two interval ends, serve as work space and are left as Reset gives them.
    CPoint2DArray IntegrateSections();

    // ---- spine derivation (SpineAnalysis.cpp)
    bool IsCellVisible(std::int32_t i, std::int32_t j, const CVertex& target) const;
    void AnalyzeSpineLine(const CVertexArray& polyline);
    void CreateFlowLines(const CVertexArray& polyline);
    void BuildFlowLines(const CVertexArray& polyline);
    CVertexArray ProjectToSpineLine(const CVertexArray& polyline) const;
};
