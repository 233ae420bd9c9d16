#pragma once
// The all-intersection sweep: the rows of a vertex matrix taken as polylines in the x,y plane,
// every segment split where it crosses or touches another one (a plane sweep in increasing x),
// and the lower and upper envelope of the split segments (the polyline of the lowest and of the
// highest segment over x). z is carried along; points are equal only when z agrees too.
//
// One object per computation: Init, ComputeEnvelopes (or AllIntersection alone), read the
// results, Destroy. Points closer than tol::kConfusion are merged, and x and y values within it of each
// other snapped to one value, before and after the splitting.
//
// A point index outside the point list raises CInvalidArgException; the sweep then releases
// its state (as Destroy) before the error leaves it, so it is empty and ready for a new Init.
// The end events are one sorted sequence taken from its end; the events found on the way
// (crossings, touchings) and the active list are balanced trees: n log n in the segments plus
// the crossings.

#include "geometry/core/VertexArray.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CVertexMatrix;

// One segment, or the piece of it not yet swept. The point indices refer to the sweep's point
// list.
struct SweepSegment {
    enum : std::uint32_t { kGeneral = 0, kHorizontal = 1, kVertical = 2 };

    std::int32_t lineFirst = 0;  // the segment as given (direction kept): its line, never split
    std::int32_t lineSecond = 0;
    std::int32_t left = 0;       // the piece's ends; after Orient, left has the smaller x
    std::int32_t right = 0;      // (equal x: the smaller y)
    std::int32_t id = -1;        // position after numbering
    std::int32_t active = 0;     // 1 between its left-end and right-end events
    std::uint32_t kind = kGeneral; // of the piece ends
    std::uint32_t tag = 0;       // row tag; merged duplicates OR theirs
    std::uint32_t removal = 0;   // marked to be dropped
    std::uint32_t swapped = 0;   // 1 when Orient exchanged the piece ends
    double slope = 0.0;          // sine of the direction from left to right: 0 horizontal, 1 vertical
    // (the double last: 48 bytes without padding; the sweep moves many of these)

    // Kind, end order and slope from the piece ends.
    void Orient(const CVertexArray& points);
    // Orient for a piece oriented before whose end points kept their coordinates: kind and
    // slope are taken as they are.
    void KeepOrientation(const CVertexArray& points);
    // y of the segment's line at x; a horizontal segment answers its first line point's y.
    double YAt(const CVertexArray& points, double x) const;
};

struct SweepEvent {
    enum : std::uint32_t { kLeftEnd = 1, kRightEnd = 2, kCrossing = 3, kTouching = 4 };

    std::int32_t first = -1;
    std::int32_t second = -1; // -1 for end events
    std::int32_t point = -1;  // -1 for a crossing whose point is not stored yet
    std::uint32_t kind = kLeftEnd;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// True when a is processed after b: by x, then y; at one x,y crossings, then touchings, then
// right ends, then left ends; then by first segment, then z, then by second segment (crossing)
// or point (touching). A strict total order: events that differ only in z are ordered too.
// A coordinate that is no number comes after every number and ties with another such one.
bool CompareSweepEvents(const SweepEvent& a, const SweepEvent& b);

class CIntersectionSweep {
public:
    // (count, tag) pairs handing tags to the rows in order; rows beyond the list get kDefaultTag.
    using RowTags = std::vector<std::pair<std::int32_t, std::uint32_t>>;
    static constexpr std::uint32_t kDefaultTag = 32;
    // Rows with this tag give no segments (their points are still numbered).
    static constexpr std::uint32_t kSkipTag = 1024;

    CIntersectionSweep();
    ~CIntersectionSweep();
    // The active list's order refers back to the object.
    CIntersectionSweep(const CIntersectionSweep&) = delete;
    CIntersectionSweep& operator=(const CIntersectionSweep&) = delete;

    // Points of all rows concatenated and snapped; a row of n points gives n - 1 segments with
    // the row's tag. Counts beyond the rows tag nothing. rowTags is emptied.
    void Init(const CVertexMatrix& matrix, RowTags& rowTags);
    // Splits all segments at their crossings and touchings; returns the number of points this
    // added (crossing points less those merged away). Timed by the named timer "AllIntersection".
    int AllIntersection();
    // AllIntersection, then the lower and upper envelope. Where no segment lies over x the
    // envelopes are at y = 0; vertical segments leave no point. Consecutive envelope points
    // closer than 0.001 in x,y are thinned.
    void ComputeEnvelopes();
    void Destroy();

    const CVertexArray& Points() const { return m_points; }
    const std::vector<SweepSegment>& Segments() const { return m_segments; }
    const std::vector<CVertex>& LowerEnvelope() const { return m_lower; }
    const std::vector<CVertex>& UpperEnvelope() const { return m_upper; }

private:
    friend struct IntersectionSweepProbe; // tests reach the steps through it

    struct ActiveOrder {
        const CIntersectionSweep* sweep;
        bool operator()(std::int32_t a, std::int32_t b) const;
    };
    struct EventBefore {
        bool operator()(const SweepEvent& a, const SweepEvent& b) const { return CompareSweepEvents(b, a); }
    };
    using ActiveList = std::multiset<std::int32_t, ActiveOrder>;

    // Clusters the points (unless they are clustered already), drops pieces of no length,
    // sorts the segments by their ends and merges duplicates, numbers and orients them.
    void Prepare(bool clustered = false);
    void SortAndMergeSegments();
    void BuildEvents();
    bool IsBelow(std::int32_t p, std::int32_t s) const;
    double ActiveValue(const SweepSegment& seg) const;
    void CheckPair(std::int32_t a, std::int32_t b);
    SweepEvent MakeEvent(std::int32_t a, std::int32_t b, const CVertex& p) const;
    bool QueueEvent(SweepEvent e);
    void SplitAtEvent(const SweepEvent& e);
    void SplitSegment(std::int32_t id, std::int32_t at);
    // The segment (-1 for none) and x an envelope's last point was taken from.
    struct EnvelopeSource {
        std::int32_t segment = -2;
        double x = 0.0;
        bool finite = false;
    };
    void RecordEnvelope(EnvelopeSource& lowerFrom, EnvelopeSource& upperFrom);
    void SetCurrent(const SweepEvent& e);
    bool HasEvents() const;
    SweepEvent TakeEvent(); // the next event, split at; removed from the queue

    // Active list: a node holds a slot; slots are exchanged at crossings without touching the
    // tree, so that neither a search nor a rebalancing sees the moment of the exchange.
    void ResetActive();
    void InsertActive(std::int32_t id);
    void RemoveActive(std::int32_t id);
    bool IsInList(std::int32_t id) const;
    std::int32_t Below(std::int32_t id) const; // -1 for none
    std::int32_t Above(std::int32_t id) const;

    double m_x = 0.0; // the current sweep point
    double m_y = 0.0;
    CVertexArray m_points;
    // The points by their distance to (1, 1, 1), as the clustering orders them: kept from one
    // preparation to the next, when only the crossing points are new.
    PointKeyList m_keys;
    std::vector<SweepSegment> m_segments;
    // The event queue: the segments' end events, next one last, and the events found during
    // the sweep, next one first; the next event is the earlier of the two.
    // An end event as it waits: x, y, code = 2 segment id + (0 left end, 1 right end), point.
    struct EndEvent {
        double x;
        double y;
        std::uint32_t code;
        std::int32_t point;
    };
    SweepEvent EndAt(const EndEvent& e) const;
    std::vector<EndEvent> m_ends;
    std::set<SweepEvent, EventBefore> m_queue;
    ActiveList m_active;
    std::vector<std::int32_t> m_slotSegment;         // slot -> segment in it
    std::vector<ActiveList::iterator> m_segmentNode; // segment -> its node, end() when not listed
    std::int32_t m_current = -1;
    std::int32_t m_inserting = -1;    // the segment InsertActive is placing, -1 outside it
    double m_insertingValue = 0.0;    // its ActiveValue during the insertion
    std::int32_t m_pointsAtStart = 0;
    bool m_oriented = false; // every segment oriented from its present end coordinates
    std::vector<CVertex> m_lower;
    std::vector<CVertex> m_upper;
};
