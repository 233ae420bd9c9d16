/*
 * Turns parsed parameter nodes into results. ValueOf converts by kind and ParamToResult adds the
 * source position and the units of the context; lists and complex instances call back into it for
 * their elements. References are not followed by evaluation but read from m_results, so a target
 * must have been evaluated earlier to give a value. A complex instance goes through three steps:
 * choose the one part type that can evaluate it, collect the values of each part, then merge the
 * supertypes' values in front of that type's own.
 */
#include "exchange/step/STEPEvaluator.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/surfaces/GeoException.h"

#include <deque>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace {

using SNamedConstants = std::unordered_map<std::string, SP21Result, SP21KeywordHash, std::equal_to<>>;

// Enumeration texts get running codes from 1 in list order, so CURVE_3D is 1, EXA is 7 and MILLI
// is 17. ConvertMeasure numbers the prefixes from 2 for exa, five lower, so the two codes must not
// be mixed. Inserting a text shifts all codes after it.
SNamedConstants MakeNamedConstants()
{
    SNamedConstants table;
    table.emplace("T", SP21Result::FromLogical(true));
    table.emplace("F", SP21Result::FromLogical(false));
    static constexpr const char* kCoded[] = {
        "CURVE_3D", "PCURVE_S1", "PCURVE_S2", "POSITIVE", "NEGATIVE", "BOTH",  "EXA",   "PETA",  "TERA",
        "GIGA",     "MEGA",      "KILO",      "HECTO",    "DECA",     "DECI",  "CENTI", "MILLI", "MICRO",
        "NANO",     "PICO",      "FEMTO",     "ATTO",     "METRE",    "RADIAN", "STERADIAN", "CARTESIAN",
        "PARAMETER",
    };
    std::int32_t code = 1;
    for (const char* text : kCoded)
        table.emplace(text, SP21Result::FromInt(code++));
    return table;
}

// Whether a value reads the units of its context: texts, codes, logicals and empty values never
// do, nor a list (its elements carry their own). The rest take them, so that a copy keeps them.
bool TakesUnits(const SP21Result& value)
{
    switch (value.Index()) {
    case SP21Result::EMPTY:
    case SP21Result::LOGICAL:
    case SP21Result::ENUMERATION:
    case SP21Result::STRING:
    case SP21Result::LIST:
        return false;
    default:
        return true;
    }
}

} // namespace

SP21Result CSTEPEvaluator::NamedConstant(std::string_view text)
{
    // One table per thread: readers on different threads share nothing and take no lock.
    thread_local const SNamedConstants table = MakeNamedConstants();
    // An unknown text gives an empty value, not an error.
    const auto it = table.find(text);
    return it == table.end() ? SP21Result() : it->second;
}

SP21Result CSTEPEvaluator::ValueOf(const SP21Node& value)
{
    switch (value.kind) {
    case P21V_DERIVED:
        // A derived attribute becomes the integer 0, which differs from the empty value of an
        // unset one and keeps its position in the list.
        return SP21Result::FromInt(0);
    case P21V_STRING:
        return SP21Result::FromString(std::string(m_store.Text(value)));
    case P21V_REAL:
        return SP21Result::FromDouble(value.real);
    case P21V_INTEGER:
        return SP21Result::FromIntegerParameter(value.integer);
    case P21V_ENUMERATION:
        return NamedConstant(m_store.Text(value));
    case P21V_LIST: {
        if (value.keyword == kGeometryItems)
            return GeometryItems(value);
        const std::uint32_t n = value.range.count;
        std::vector<SP21Result> list = TakeSpareList(n);
        for (std::uint32_t k = 0; k < n; ++k)
            list.push_back(ParamToResult(m_store.At(value, k)));
        return SP21Result::FromList(std::move(list));
    }
    case P21V_COMPLEX:
        return EvaluateComplexInstance(value);
    case P21V_REFERENCE:
        // Whatever state the target is in; a value built before linking may name anything.
        if (value.instance < m_results.size())
            return m_results[value.instance];
        return {};
    case P21V_TYPED:
        return CallStepFunction(value);
    default: // unset
        return {};
    }
}

// A reference gives a copy of the target's result, which then takes the position and units of the
// place that uses it. The stored result of the target keeps its own.
SP21Result CSTEPEvaluator::ParamToResult(const SP21Node& value)
{
    SP21Result result = ValueOf(value); // built in place, not assigned
    result.line = value.line;
    result.column = value.column;
    if (const SP21UnitsRef* units = ContextUnits(value))
        if (TakesUnits(result) && !result.units.Shares(*units))
            result.units = *units; // shared, not copied
    return result;
}

std::vector<SP21Result> CSTEPEvaluator::TakeSpareList(std::uint32_t n)
{
    std::vector<SP21Result> list;
    if (!m_spareLists.empty()) {
        list = std::move(m_spareLists.back());
        m_spareLists.pop_back();
    }
    list.reserve(n);
    return list;
}

// Inner lists are handed back before clear destroys them. The pool reserves its full size once, so
// the push_back below never allocates and cannot throw out of this noexcept function. Very large
// lists are not pooled, so that they do not hold on to their memory.
void CSTEPEvaluator::GiveBackList(std::vector<SP21Result>& list) noexcept
{
    for (SP21Result& element : list)
        if (element.Index() == SP21Result::LIST)
            GiveBackList(element.GetList());
    list.clear();
    if (list.capacity() == 0 || list.capacity() > kSpareCapacity)
        return;
    if (m_spareLists.capacity() < kSpareLists) {
        try {
            m_spareLists.reserve(kSpareLists);
        } catch (const std::bad_alloc&) {
            return; // freed instead
        }
    }
    if (m_spareLists.size() < kSpareLists)
        m_spareLists.push_back(std::move(list));
}

const SP21UnitsRef* CSTEPEvaluator::ContextUnits(const SP21Node& value) const
{
    // Context 0, an index out of range and a context without a value all mean no units. A context
    // that holds something other than units is an error in the data and throws.
    if (value.context == 0 || value.context >= m_results.size() || !m_results[value.context].HasValue())
        return nullptr;
    const SP21Result& context = m_results[value.context];
    if (context.Index() != SP21Result::UNITS)
        throw CSTEPException(__LINE__, CSTEPException::kEvaluator, std::string(), value.line, value.column,
                             "Unexpected value.");
    return &std::get<SP21Result::UNITS>(context.GetPayload());
}

SP21Result CSTEPEvaluator::GeometryItems(const SP21Node& list)
{
    std::vector<SP21Result> items;
    const std::uint32_t n = list.range.count;
    for (std::uint32_t k = 0; k < n; ++k) {
        const SP21Node& element = m_store.At(list, k);
        // The result of ContextUnits is dropped on purpose: the call is made for its exception, so
        // that a bad context is reported even for an element that is then filtered out.
        if (element.kind == P21V_REFERENCE) {
            // The target's value decides; only a kept one is copied.
            ContextUnits(element);
            if (element.instance < m_results.size() && m_results[element.instance].Index() == SP21Result::GEOMETRY)
                items.push_back(ParamToResult(element));
        } else if (SP21Result item = ParamToResult(element); item.Index() == SP21Result::GEOMETRY) {
            items.push_back(std::move(item));
        }
    }
    return SP21Result::FromList(std::move(items));
}

SP21Result CSTEPEvaluator::ParamToResult(const SP21Value& value)
{
    const std::uint32_t node = m_store.Append(value);
    return ParamToResult(m_store.Node(node));
}

SP21Result CSTEPEvaluator::EvaluateComplexInstance(const std::vector<SP21Value>& parts)
{
    const std::uint32_t node = m_store.Append(SP21Value::List(P21V_COMPLEX, parts));
    return EvaluateComplexInstance(m_store.Node(node));
}

SP21Result CSTEPEvaluator::EvaluateComplexInstance(const SP21Node& complex)
{
    const std::uint32_t n = m_store.Count(complex);
    std::vector<std::string> keywords;
    for (std::uint32_t k = 0; k < n; ++k)
        if (const SP21Node& part = m_store.At(complex, k); part.kind == P21V_TYPED)
            keywords.emplace_back(m_store.Text(part));
    // Parts that are not typed were skipped, so keywords may be empty; there is then no root and
    // the instance stays empty.
    const CSTEPEntity* entity = ChooseComplexEntity(keywords);
    if (!entity)
        return {};
    SP21PartialRecords records;
    for (std::uint32_t k = 0; k < n; ++k) {
        const SP21Node& part = m_store.At(complex, k);
        if (part.kind != P21V_TYPED)
            continue;
        std::vector<SP21Result> values;
        const std::uint32_t count = part.range.count;
        values.reserve(count);
        for (std::uint32_t p = 0; p < count; ++p)
            values.push_back(ParamToResult(m_store.At(part, p)));
        // A repeated part replaces the earlier.
        records.insert_or_assign(std::string(m_store.Text(part)), std::move(values));
    }
    CollectSupertypeValues(records, *entity);
    try {
        return entity->EvaluateComplex(records);
    } catch (const CSTEPEmptyValue&) {
        ++m_refused[entity->GetKeyword()]; // a strict read met an instance that could not be built
        return {};
    } catch (const std::bad_variant_access&) {
        // Only Evaluate may empty its instance this way; here the kind was read without a check.
        const SP21Node& first = m_store.At(complex, 0);
        // Part 0 exists, since an entity is chosen only if there was a typed part. The handlers
        // below do not catch this exception, so it leaves the function.
        throw CSTEPException(__LINE__, CSTEPException::kEvaluator, std::string(), first.line, first.column,
                             "Unexpected value.");
    } catch (const CGeoException&) {
        ++m_refused[entity->GetKeyword()]; // a geometry builder refused the data: this instance is empty
        return {};
    } catch (const CRefusedGeometry&) {
        ++m_refused[entity->GetKeyword()]; // the kernel refused the numbers (knots, degrees, weights)
        return {};
    }
}

// Links the parts by their registered supertypes and searches breadth-first from the single root
// for the first type with the complex bit. For REPRESENTATION_ITEM, GEOMETRIC_REPRESENTATION_ITEM,
// CURVE, BOUNDED_CURVE, B_SPLINE_CURVE and its two subtypes, the first four lack the bit and
// B_SPLINE_CURVE is returned. The order of the parts in the file matters only between siblings.
const CSTEPEntity* CSTEPEvaluator::ChooseComplexEntity(const std::vector<std::string>& keywords) const
{
    std::unordered_set<std::string_view> present(keywords.begin(), keywords.end());
    std::unordered_set<std::string_view> seen;
    std::unordered_map<std::string_view, std::vector<std::string_view>> children;
    std::vector<std::string_view> roots;
    for (const std::string& keyword : keywords) {
        if (!seen.insert(keyword).second)
            continue;
        // An unregistered part is ignored and does not count as a root: in LENGTH_UNIT,
        // NAMED_UNIT, SI_UNIT the first is not in the table, which leaves NAMED_UNIT as the only
        // root.
        const CSTEPEntity* prototype = m_registry->Find(keyword);
        if (!prototype)
            continue;
        bool hasParent = false;
        for (const std::string& super : prototype->GetSupertypes()) {
            if (present.contains(super)) {
                children[super].push_back(keyword);
                hasParent = true;
            }
        }
        if (!hasParent)
            roots.push_back(keyword);
    }
    // No root or several roots give no clear starting type.
    if (roots.size() != 1)
        return nullptr;

    std::deque<std::string_view> queue{roots.front()};
    std::unordered_set<std::string_view> queued{roots.front()};
    while (!queue.empty()) {
        const std::string_view keyword = queue.front();
        queue.pop_front();
        const CSTEPEntity* prototype = m_registry->Find(keyword);
        if (prototype && (prototype->GetMask() & CSTEPEntity::OP_EVALUATE_COMPLEX) != 0)
            return prototype;
        const auto it = children.find(keyword);
        if (it == children.end())
            continue;
        // A type with two supertypes present is listed under both, but is queued once.
        for (std::string_view child : it->second)
            if (queued.insert(child).second)
                queue.push_back(child);
    }
    return nullptr;
}

void CSTEPEvaluator::CollectSupertypeValues(SP21PartialRecords& parts, const CSTEPEntity& entity) const
{
    // First the order of the supertypes (depth-first over the lists), then the values: a walk
    // that meets an unregistered supertype leaves the map untouched.
    std::vector<std::string_view> order;
    std::unordered_set<std::string_view> visited{entity.GetKeyword()};
    const auto visit = [&](const CSTEPEntity& type, const auto& self) -> bool {
        for (const std::string& super : type.GetSupertypes()) {
            const CSTEPEntity* prototype = m_registry->Find(super);
            if (!prototype)
                return false;
            if (!visited.insert(super).second)
                continue;
            if (!self(*prototype, self))
                return false;
            // Added after its own supertypes, so the root comes first: B_SPLINE_CURVE gives
            // REPRESENTATION_ITEM, GEOMETRIC_REPRESENTATION_ITEM, CURVE, BOUNDED_CURVE. This is
            // the attribute order of a simple record.
            order.push_back(super);
        }
        return true;
    };
    if (!visit(entity, visit))
        return;

    std::vector<SP21Result> values;
    for (std::string_view super : order) {
        // A supertype without a part adds nothing, so the values after it move forward.
        const auto it = parts.find(super);
        if (it == parts.end())
            continue;
        values.insert(values.end(), std::make_move_iterator(it->second.begin()),
                      std::make_move_iterator(it->second.end()));
        parts.erase(it);
    }
    // The type's own values go last. A relationship with four inherited values and one of its own
    // ends with five under its keyword, and the supertype's entry is gone from the map.
    std::vector<SP21Result>& own = parts[entity.GetKeyword()];
    values.insert(values.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    own = std::move(values);
}
