#pragma once
// A whole group as one curve. The group class sits in the core, which cannot see the curve
// classes that do the joining: CGroupArray's ToCseg and ToNurbsCurve stay the interface's
// null, and code of the curves layer and above that needs a group as one curve calls these.

#include <memory>

class CCnurb;
class CCseg;
class CGroupArray;

// The members' ToCseg results (member groups, composite curves among them, converted the
// same way) appended in member order to the first one with CCseg::ConnectTo: ends tol::kConfusion or
// more apart are bridged by a line. The curve gets the group's ident, name and colour. Null
// when no member converts (an empty group too).
std::unique_ptr<CCseg> GroupToCseg(const CGroupArray& group);

// The same with the members' ToNurbsCurve results, appended with CCnurb::Append (orders and
// weights matched, ends tol::kConfusion or more apart bridged).
std::unique_ptr<CCnurb> GroupToNurbsCurve(const CGroupArray& group);
