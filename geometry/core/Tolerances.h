#pragma once
// The precision limits the geometry code shares, named by what they decide. Lengths are in
// model units (millimetres); the others are unitless. Changing a value changes results that
// stored contours and tests rely on: the values are those the code has always used.
//
// Code never writes a bare tolerance such as 1e-9, nor a bare multiple of one of the base values
// below (`1000 * tol::kConfusion`): it uses a name of this header, where every tolerance is
// named for what it is, once. The base values come first; the named tolerances follow, each
// with its meaning, written as a multiple of a base value only where it is one in meaning (ten
// contour precisions, a hundred roundings) and as its own value otherwise (a weld distance, a
// chord). Where several places use one value for one meaning they share its name; code may
// give it a local name that says its role there (`constexpr double kClosedGap = tol::kJoinGap;`).
// The values are those the code has always used, to the bit (tests/geometry/core/TolerancesTest
// compares each with the expression it replaced). A share (of a size, a step, a domain) may be
// a number beside its algorithm with its reason, and a value a file format or the design gives
// keeps its number with "Format" or "Design" in its name; a small literal that is no tolerance
// (a unit, a limit, a table) is a named constant whose name says what it is.
// scripts/check-tolerances.sh finds tolerances by their names, by what they are compared with
// and by their multiples of a base value, in geometry, rolling, exchange and massdist.

namespace tol {

// Two points nearer than this are one point: a polyline whose ends are this close is closed,
// a point this close to a line or an axis lies on it, an arc with a smaller radius or length
// is degenerate.
inline constexpr double kConfusion = 1e-6;

// Two curve or surface parameters nearer than this are one parameter: a point this close to a
// knot line lies on it, a bisection in parameter space stops at this width.
inline constexpr double kParamConfusion = 1e-6;

// Points nearer than this are merged when a caller asks for merging (closing a polyline,
// sharing normals, matching patch borders); a fraction this small of a span or an extent is
// negligible.
inline constexpr double kCoarse = 1e-4;

// The precision the contours of sections, rolls and drawings are made to (a micrometre): an
// end this far off its circle lies on it, a stretch or a curve's image this short has no
// length, a groove this shallow (ten of them) has no depth.
inline constexpr double kContour = 1e-3;

// A length below this is rounding noise, not a length: a translation that moves nothing, two
// radii that are equal, a coordinate that is an integer.
inline constexpr double kNoLength = 1e-12;

// An angle (radians) below this rotates nothing.
inline constexpr double kNoAngle = 1e-12;

// A unitless value this close to zero (a sine or cosine, a component of a unit vector) is
// zero.
inline constexpr double kRoundOff = 1e-12;

// A line runs parallel to a plane when |n . d| is below this; two planes are parallel when
// 1 - (n1 . n2)^2 is.
inline constexpr double kParallel = 1e-10;

// A vector shorter than this has no direction: dividing by its length is not attempted.
inline constexpr double kNoDirection = 1e-20;

// A normal (the cross product of two edges or two derivatives) shorter than this belongs to a
// degenerate triangle or point: it is not normalised.
inline constexpr double kNoNormal = 1e-10;

// A homogeneous weight below this is zero: a rational point is not divided by it.
inline constexpr double kZeroWeight = 1e-20;

// Two directions that turn by less than this (0.01 degree, in radians) continue straight on:
// a kink this small is smoothed, two lines meeting at it are one line.
inline constexpr double kStraight = 0.00017453292519943296;

// Guards against dividing by zero or a denormal only, never a geometric decision: any value
// that means something lies far above these. The root suits values that get squared.
inline constexpr double kNoUnderflow = 1e-300;
inline constexpr double kNoUnderflowRoot = 1e-150;

// ---- Named tolerances (values derived from the base ones, or of their own)

// Rounding: a value below one of these is the rounding of the operations that made it, never
// a decision of the geometry. Lengths (mm), unitless values (a parameter, a share, a cosine)
// and angles (radians), a hundred or a thousand roundings wide, for the few or the many
// operations behind the value.
inline constexpr double kLengthRounding = 100 * kNoLength;
inline constexpr double kWideLengthRounding = 1000 * kNoLength;
inline constexpr double kRounding = 100 * kRoundOff;
inline constexpr double kWideRounding = 1000 * kRoundOff;
inline constexpr double kTurnRounding = 100 * kNoAngle;
// The rounding of a derivative's coordinates relative to their size (a few dozen operations).
inline constexpr double kDerivRounding = 10 * kRoundOff;
// Two opposite directions whose cancel ratio would fall below this are kept apart.
inline constexpr double kOppositeRounding = kRoundOff / 10;
// A ray and an edge whose cross product (relative) is below this run parallel.
inline constexpr double kParallelCross = kRoundOff / 1000;
// A root's parameter is kept this far above the start of its interval.
inline constexpr double kRootFloor = kRoundOff / 1000;

// Joins: ends of curves or points nearer than this (a micrometre) are one where curves and loops
// are put together: chains join, loops and polylines close, a corner or an envelope point this
// near the one before adds nothing, a spine this short has no ends.
inline constexpr double kJoinGap = 1e-3;
// A composite's member this short (two join gaps) is cleaned away or refitted.
inline constexpr double kShortMember = 2 * kJoinGap;
// The ends of a doubly collapsed joint of an offset this near are joined by a marker.
inline constexpr double kCollapsedJoint = 2 * kConfusion;
// A point within a tenth of the point confusion of a contour's member lies on it.
inline constexpr double kOnMember = kConfusion / 10;
// Border corners of two patches farther apart than this refuse the join.
inline constexpr double kPatchJoinGap = 1e-2;
// The distance at which merged meshes weld their points.
inline constexpr double kMeshWeld = 0.1;
// Gaps up to this between open edges of merged meshes are zipped.
inline constexpr double kMeshZipGap = 0.2;
// Knots of two curves made compatible merge within this.
inline constexpr double kKnotPairMerge = 1e-3;
// An inserted knot keeps this chord from a real knot of the same curve.
inline constexpr double kKnotKeepAway = 0.1;
// Lofted contours whose parameters lie this close share one knot.
inline constexpr double kLoftKnotMerge = 0.25;
// Clean-up of imported and derived curves of the mass distribution and its spine line:
// duplicate and collinear points nearer than this go (ten micrometres).
inline constexpr double kCurveCleanup = 1e-2;

// Chords: the largest deviation of a polyline or an approximation from the curve it follows.
// Curves mapped from a surface's parameter plane into space (profiles, edges and iso curves of
// rolling's faces, the 3D images of trim loops written to STEP).
inline constexpr double kMappedCurveChord = 0.1;
// The meshes that find the first contact of a tool and a product.
inline constexpr double kContactChord = 5e-3;
// A conic approximated by arcs is refined until its midpoints lie this close.
inline constexpr double kConicChord = 1e-3;

// Surfaces of revolution: a pole is opened by this (mm, and as a share of the radius), and a
// collapsed row (kCoarse) is opened to a hair beyond it.
inline constexpr double kPoleOpening = 1e-3;
inline constexpr double kPoleOpenedTo = 1.01e-4;

// Contours of rolling: depths and radii ten contour precisions apart are one; a border row
// whose image is this short has collapsed into a pole.
inline constexpr double kNoDepth = 10 * kContour;
inline constexpr double kSameRadius = 10 * kContour;
inline constexpr double kPoleRow = 10 * kContour;
// The shortest stretch a transition zone or a fillet gets; a transition plane is moved this
// far off a stretch too short to bound.
inline constexpr double kMinTransitionZone = 0.1;
// The area iterations of a section stop within this (mm2).
inline constexpr double kAreaSettled = 1e-3;
// The fit of the exact product keeps lengths whose volume is within this share of the target
// (ten point confusions, as the fit has always taken it).
inline constexpr double kVolumeFitShare = 10 * kConfusion;
// The end faces of a product are ruled to a copy shrunk onto the axis by this factor across it
// (a hundred point confusions, as they have always been built).
inline constexpr double kEndFaceShrink = 100 * kConfusion;
// Below and above a breakpoint of a staircase differ (a step) by more than this (mm2).
inline constexpr double kStaircaseStep = 1e-3;
// The edges of a mass-distribution filter are this wide (mm).
inline constexpr double kFilterEdge = 1e-3;
// Section pieces of a mass distribution's derivation whose ends lie this close are one outline
// (cracks between faces meshed apart).
inline constexpr double kSectionCrackGap = 0.5;
// The chord of the spine line's polyline that a derivation develops along.
inline constexpr double kSpineChord = 0.1;

// Parameters and squared parameter distances.
// A point of a mesh's parameter plane within this squared distance of a vertex is that vertex;
// within twice it of an edge's line, on the edge.
inline constexpr double kParamVertexHit = kParamConfusion / 100;
inline constexpr double kParamEdgeHit = 2 * kParamConfusion / 100;
// A Newton step in parameter this small has converged.
inline constexpr double kRootStep = kParamConfusion / 100;
// A parameter-plane edge this short is never split: its midpoint would come within the
// parameter confusion of its ends.
inline constexpr double kShortestParamSplit = 8 * kParamConfusion;

// Terms a curve's or a patch's degree reduction drops: a difference up to this share of the
// squared chord; a coefficient this short (mm); a Bezier curve whose second difference is this
// small is straight.
inline constexpr double kDegreeTerm = kConfusion / 100;
inline constexpr double kNoCoefficient = kConfusion / 100;
inline constexpr double kFlatQuadratic = kConfusion / 100;

// Angles: the smallest joint a composite's corners are filleted at (0.1 degree).
inline constexpr double kFilletedJoint = 10 * kStraight;

// Cells of a section's end search: 32 point confusions wide, so that the ends of a section fall
// into cells of their own.
inline constexpr double kSectionEndCell = 32 * kConfusion;

// Exchange: the distance accuracy a STEP export states (its UNCERTAINTY_MEASURE_WITH_UNIT), at
// which the chains of one loop meet in a vertex; a narrow face is given half of it.
inline constexpr double kStepDistanceAccuracy = 5e-3;
inline constexpr double kStepNarrowestReach = kStepDistanceAccuracy / 2;

// Two knots are one knot when they differ by less than kKnot relative to their magnitude. Knots
// within [-1, 1] keep the absolute kKnot; larger ones (a knot vector in millimetres of arc
// length) scale it, as the rounding of their sums does.
inline constexpr double kKnot = 1e-12;

// The tolerance for comparing knots a and b.
constexpr double KnotTolerance(double a, double b)
{
    const double fa = a < 0.0 ? -a : a;
    const double fb = b < 0.0 ? -b : b;
    const double m = fa > fb ? fa : fb;
    return m > 1.0 ? kKnot * m : kKnot;
}

// The tolerance for comparing other values with the knot a.
constexpr double KnotTolerance(double a)
{
    return KnotTolerance(a, a);
}

// True when the knots a and b are one knot.
constexpr bool SameKnot(double a, double b)
{
    const double d = a - b;
    return (d < 0.0 ? -d : d) < KnotTolerance(a, b);
}

} // namespace tol
