#pragma once
// The roll pass plan's share of the mass distribution: the curves of its rolled products and
// finished product, and the finished product's section positions. The document's update thread
// calls both after a rebuild, under the document lock; neither takes a lock of its own.

class CKaliberplan;
class CMassenverteilung;

// The curve type of product `pass` of a plan with `passCount` passes: 5 for the finished
// product, 6.. for the rolled products; -1 for a pass beyond the seventh, which has no type
// of its own and so gets no curve.
int PlanCurveType(int pass, int passCount);

// For every product whose mass-curve bit (8) is set: its area curve replaces the points of the
// first curve of its type, or becomes a new curve placed after the previous pass's curve (the
// front when there is none). The finished product first turns the old finished curve into the
// "Old:" curve. Products with fewer than two points are skipped. True when a curve was created
// or replaced; false without a distribution.
bool UpdateMassDistCurves(CKaliberplan& plan, CMassenverteilung* md);

// When the finished product has positions and its section-position bit (16) is set: clears the
// bit, stores the cumulative position lengths as the section positions, drops the plan curves'
// caches and resizes every curve's section marks.
void UpdateMassDistPositions(CKaliberplan& plan, CMassenverteilung* md);
