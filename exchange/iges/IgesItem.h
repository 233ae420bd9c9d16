#pragma once
// The entity objects of the IGES reader: one per directory entry whose parameters were read.
//
// An item knows its references only as entry indices; the reader (CIGSFile) owns every item and
// walks the entity graph through the lists an item gives (GetReferences, GetAwaited,
// GetConsumed, GetStatusRefs), each walk with an explicit stack and a visited mark, so cycles
// and deep chains in a file cost neither the stack nor an endless loop.
//
// Geometry is in file units until the preparation pass scales it. Items whose geometry is made
// while parsing are built from the start; the others are built in passes, where a builder reads
// only the geometry of the items it awaits (finished in the passes before, and each built as
// soon as those are, on the platform's threads) and writes only its own.
// Where each class lives: curves IgesCurves.cpp, surfaces IgesSurfaces.cpp, trimmed surfaces and
// topology IgesTopology.cpp, structure and annotation IgesStructure.cpp, the graph IgesGraph.cpp.

#include "geometry/core/Matrix.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/Vertex.h"
#include "geometry/surfaces/FaceLoops.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CGeo;
class CIGSFile;

// What the builders of curves, surfaces and topology share: the gaps at which chains of curves
// (composites, boundaries) are joined, and the scaling of model-space geometry to the unit.
namespace igesbuild {

// Members joined in their order at gaps below kJoinGap, then at the closest ends up to kWideGap.
inline constexpr double kJoinGap = tol::kJoinGap;
inline constexpr double kWideGap = 1000.0;
inline constexpr int kChainInOrder = 5;
inline constexpr int kChainClosest = 2;

// Scales geometry about the origin; no geometry, nothing.
void ScaleGeometry(CGeo* geo, double f);

} // namespace igesbuild

class CIgesItem {
public:
    CIgesItem(CIGSFile& file, std::int32_t index) : m_file(&file), m_index(index) {}
    virtual ~CIgesItem();
    CIgesItem(const CIgesItem&) = delete;
    CIgesItem& operator=(const CIgesItem&) = delete;

    virtual void BuildGeometry() {}
    // Entries this one references: marked from it and, unless GetAwaited says otherwise,
    // awaited before it builds.
    virtual void GetReferences(std::vector<std::int32_t>&) const {}
    virtual void GetAwaited(std::vector<std::int32_t>& out) const { GetReferences(out); }
    // Entries whose geometry ends in this one's result and is not output again.
    virtual void GetConsumed(std::vector<std::int32_t>&) const {}
    // The own use status for the argument, or -1 for classes that keep none (they pass the
    // status on at every visit).
    virtual int OwnStatus(int a) const { return a != 0 ? a : 2; }
    // The references with the status each is given.
    virtual void GetStatusRefs(int, std::vector<std::pair<std::int32_t, int>>&) const {}
    // Curves used in a surface's parameter plane (status 1 before any other status is set).
    virtual void GetParameterCurves(std::vector<std::int32_t>&) const {}
    // Acts only when the entry's use status is 2.
    virtual void Scale(double) {}
    virtual std::unique_ptr<CGeo> BuildBoundedSurface(const CFaceLoops&) { return nullptr; }
    // Sets colours on other items' geometry after the pass that built this one (on one thread).
    virtual void AfterPass() {}
    // Whether AfterPass changes anything: the entries of later passes are then built after it.
    virtual bool ActsAfterPass() const { return false; }
    // A face's first loop becomes its outer loop (no face of the file flags one).
    virtual void ForceOuterLoopFlag() {}
    // A trimmed surface built from its bounds' model curves because their parameter curves could not be used.
    virtual bool BuiltFromModelCurves() const { return false; }

    // The base surface trimmed by the loops (a bounded form first), or null.
    std::unique_ptr<CGeo> TrimWithLoops(const CFaceLoops& loops);

    std::int32_t Index() const { return m_index; }
    CIGSFile& File() const { return *m_file; }

    std::unique_ptr<CGeo> geometry;
    bool built = false;

protected:
    bool ModelSpace() const;

private:
    CIGSFile* m_file;
    std::int32_t m_index;
};

// 124: the 4 x 4 matrix of the file, kept for the entries that point to it.
class CIgesT124 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    CMatrix matrix = CMatrix::Identity4();
};

// 142: the parameter curve and the model curve of a boundary on a surface.
class CIgesT142 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    void BuildGeometry() override;
    void GetReferences(std::vector<std::int32_t>& out) const override;
    void GetAwaited(std::vector<std::int32_t>& out) const override;
    int OwnStatus(int) const override { return -1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override;
    void GetParameterCurves(std::vector<std::int32_t>& out) const override;
    std::int32_t surface = -1;
    std::int32_t parameterCurve = -1;
    std::int32_t modelCurve = -1;
    std::int32_t chosen = LOOPS_IN_PARAMETER_SPACE;
};

// 141: a boundary of a bounded surface, curves in model space or as parameter curves.
class CIgesT141 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    struct SCurve {
        std::int32_t model = -1;
        std::int32_t sense = 1;
        std::vector<std::int32_t> parameterCurves;
    };
    void BuildGeometry() override;
    void GetReferences(std::vector<std::int32_t>& out) const override;
    void GetAwaited(std::vector<std::int32_t>& out) const override;
    int OwnStatus(int) const override { return -1; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override;
    void GetParameterCurves(std::vector<std::int32_t>& out) const override;
    std::int32_t boundaryType = 0;
    std::int32_t surface = -1;
    std::vector<SCurve> curves;
};

// 508: a loop of edges, each an edge-list member or parameter curves.
class CIgesT508 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    struct SEdge {
        std::int32_t type = 0;
        std::int32_t edgeList = -1;
        std::int32_t ndx = 0;
        std::int32_t orientation = 1;
        std::vector<std::int32_t> parameterCurves;
    };
    void BuildGeometry() override;
    void GetReferences(std::vector<std::int32_t>& out) const override;
    int OwnStatus(int) const override { return 2; }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override;
    void GetParameterCurves(std::vector<std::int32_t>& out) const override;
    bool AllEdgesHaveParameterCurves() const;
    std::vector<SEdge> edges;
};

// 308: the members' own geometry in a named group (not owning them).
class CIgesT308 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    ~CIgesT308() override;
    void BuildGeometry() override;
    void GetReferences(std::vector<std::int32_t>& out) const override { out.insert(out.end(), members.begin(), members.end()); }
    void GetConsumed(std::vector<std::int32_t>& out) const override { GetReferences(out); }
    void GetStatusRefs(int a, std::vector<std::pair<std::int32_t, int>>& out) const override;
    void AfterPass() override;
    std::string name;
    std::vector<std::int32_t> members;
};

// 314: a colour word 0x00BBGGRR.
class CIgesT314 : public CIgesItem {
public:
    using CIgesItem::CIgesItem;
    std::uint32_t colour = 0;
};

// Reading helpers: each false when the parameter cannot be read or is out of range.
// Seeks the entry's parameters and reads its type number, which must be the entry's type.
bool BeginIgesEntity(CIGSFile& file, std::int32_t index);
bool ReadIgesReals(CIGSFile& file, double* values, int n);
bool ReadIgesPoint(CIGSFile& file, CVertex& p);
// A pointer of at least `min` (0 or 1) as an entry index, 0 as -1.
bool ReadIgesPointer(CIGSFile& file, std::int32_t& index, int min);
// An integer of at least `min`.
bool ReadIgesCount(CIGSFile& file, std::int32_t& value, int min);

// The parameter reader of a supported type: seeks and reads the entry's parameters; null when
// they cannot be read (the item of a partly read 126 is handed back through `partial`).
std::unique_ptr<CIgesItem> ReadIgesEntity(CIGSFile& file, std::int32_t index, std::unique_ptr<CIgesItem>& partial);
// Per family (the type is known to belong to it).
std::unique_ptr<CIgesItem> ReadIgesCurve(CIGSFile& file, std::int32_t index, std::unique_ptr<CIgesItem>& partial);
std::unique_ptr<CIgesItem> ReadIgesSurface(CIGSFile& file, std::int32_t index);
std::unique_ptr<CIgesItem> ReadIgesTopology(CIGSFile& file, std::int32_t index);
std::unique_ptr<CIgesItem> ReadIgesStructure(CIGSFile& file, std::int32_t index);

// The output class of a type (0 first), -1 for types never output on their own.
int IgesOutputClass(std::int32_t type);
// Whether an entry of the type is meant to have geometry once built.
bool IgesTypeMakesGeometry(std::int32_t type);
// "T144": a name with static lifetime for counts per type.
const char* IgesTypeName(std::int32_t type);
