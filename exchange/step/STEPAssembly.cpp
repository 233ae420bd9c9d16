/*
 * Reads the product structure of an evaluated STEP file and builds the placed geometry of an
 * assembly by copying each used part into its user's space. CProductStructure scans the instances
 * first and links occurrences, their relationships and the representations of definitions.
 * DefinitionsBelow then orders the definitions under a root so that children come before their
 * users. StepPlaceOccurrences relies on that order twice: once to count leaves against a limit,
 * and once to clone and move shapes bottom-up. StepTopProductDefinitions finds definitions that
 * can serve as the root. Instance number 0 stands for "no instance" throughout.
 */
#include "exchange/step/STEPAssembly.h"
#include "exchange/step/STEPException.h"
#include "exchange/step/STEPPlacementMove.h"
#include "geometry/core/GroupArray.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

bool IsDefinition(std::string_view keyword)
{
    // The match is exact, so a definition written as a complex instance counts only if the
    // evaluator reports one of these two keywords for it.
    return keyword == "PRODUCT_DEFINITION" || keyword == "PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS";
}

// The instance an attribute refers to, 0 for none.
std::uint32_t Referred(const CSTEPEvaluator& evaluator, const SP21Node& record, std::uint32_t k)
{
    const CP21Store& store = evaluator.Store();
    // Attributes count from 0. The count is tested first, so a record with too few attributes
    // reads as having no reference, like "$" does.
    if (store.Count(record) <= k || store.At(record, k).kind != P21V_REFERENCE)
        return 0;
    const std::uint64_t instance = store.At(record, k).instance;
    // The range test is made on the 64-bit number before narrowing; otherwise a huge number could
    // wrap round to an instance that exists.
    return instance < evaluator.InstanceCount() ? static_cast<std::uint32_t>(instance) : 0;
}

// The part of a complex instance with the keyword, null when it has none.
const SP21Node* PartOf(const CSTEPEvaluator& evaluator, const SP21Node& complex, std::string_view keyword)
{
    const CP21Store& store = evaluator.Store();
    for (std::uint32_t k = 0, n = store.Count(complex); k < n; ++k)
        if (const SP21Node& part = store.At(complex, k); part.kind == P21V_TYPED && store.Text(part) == keyword)
            return &part;
    return nullptr;
}

// One use of a child definition by a parent definition. Either number is 0 when its attribute is
// not a usable reference; such an occurrence stays in the list but is left out of the uses.
struct SOccurrence {
    std::uint32_t parent = 0;
    std::uint32_t child = 0;
    std::vector<std::uint32_t> relations; // of its context dependent shape representations, in file order
};

// What the file says of its product structure, gathered in one pass.
class CProductStructure {
public:
    // Keeps a reference to the evaluator, which must outlive this object. Records may refer to
    // ones further down the file, so the pass only collects them, and the links between them are
    // made in the loops after it.
    explicit CProductStructure(const CSTEPEvaluator& evaluator) : m_evaluator(evaluator)
    {
        std::unordered_map<std::uint32_t, std::size_t> occurrenceOf; // record -> index
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dependent; // (shape definition, relation)
        std::vector<std::uint32_t> mappedRepresentations;
        for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
            const std::string_view keyword = evaluator.Keyword(i);
            const SP21Node& record = evaluator.Instance(i);
            if (keyword == "NEXT_ASSEMBLY_USAGE_OCCURRENCE") {
                occurrenceOf.emplace(i, occurrences.size());
                occurrences.push_back({Referred(evaluator, record, 3), Referred(evaluator, record, 4), {}});
            } else if (keyword == "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION") {
                dependent.emplace_back(Referred(evaluator, record, 1), Referred(evaluator, record, 0));
            } else if (keyword == "SHAPE_DEFINITION_REPRESENTATION") {
                const std::uint32_t shape = Referred(evaluator, record, 0);
                if (shape != 0 && evaluator.Keyword(shape) == "PRODUCT_DEFINITION_SHAPE")
                    m_definitionsOf[Referred(evaluator, record, 1)].push_back(
                        Referred(evaluator, evaluator.Instance(shape), 2));
            } else if (keyword == "REPRESENTATION_MAP") {
                mappedRepresentations.push_back(Referred(evaluator, record, 1));
            }
        }
        for (const auto& [shape, relation] : dependent) {
            if (shape == 0 || evaluator.Keyword(shape) != "PRODUCT_DEFINITION_SHAPE")
                continue;
            // The shape's attribute 2 may name an occurrence or a definition. Only an occurrence
            // is found here, and a relation whose shape names something else is dropped.
            const auto it = occurrenceOf.find(Referred(evaluator, evaluator.Instance(shape), 2));
            if (it != occurrenceOf.end())
                occurrences[it->second].relations.push_back(relation);
        }
        // Uses are kept as indexes into occurrences, pushed in ascending order, which preserves
        // file order. Those lacking a parent or child are skipped here and so are neither walked
        // nor counted later.
        for (std::size_t k = 0; k < occurrences.size(); ++k)
            if (occurrences[k].parent != 0 && occurrences[k].child != 0)
                m_uses[occurrences[k].parent].push_back(k);
        // Has to wait for the full pass, since a map may stand in the file before the record that
        // ties its representation to a definition.
        for (std::uint32_t representation : mappedRepresentations)
            if (const auto it = m_definitionsOf.find(representation); it != m_definitionsOf.end())
                m_mapped.insert(it->second.begin(), it->second.end());
    }

    std::vector<SOccurrence> occurrences; // in file order

    // The occurrences a definition uses, in file order; null for none.
    const std::vector<std::size_t>* UsesOf(std::uint32_t definition) const
    {
        const auto it = m_uses.find(definition);
        return it == m_uses.end() ? nullptr : &it->second;
    }

    // Whether a representation map maps a representation of the definition.
    bool Mapped(std::uint32_t definition) const { return m_mapped.contains(definition); }

    // The motion that puts the occurrence's part into its user's space: from its first
    // relationship that gives one. An occurrence without relationships that a map places
    // gives the identity (nothing more to place); else none.
    std::optional<CMatrix> Placement(const SOccurrence& occurrence, bool& byMap) const
    {
        byMap = false;
        // A relation that yields no motion is passed over and the next one tried.
        for (std::uint32_t relation : occurrence.relations)
            if (std::optional<CMatrix> move = Motion(relation, occurrence))
                return move;
        // The map counts only when there are no relations at all. If relations exist but none can
        // be read, the result is none, even for a mapped child.
        if (occurrence.relations.empty() && Mapped(occurrence.child)) {
            byMap = true;
            return CMatrix::Identity4();
        }
        return std::nullopt;
    }

private:
    bool Defines(std::uint32_t representation, std::uint32_t definition) const
    {
        const auto it = m_definitionsOf.find(representation);
        return it != m_definitionsOf.end() &&
               std::find(it->second.begin(), it->second.end(), definition) != it->second.end();
    }

    // Gives none when the relation cannot be read, the identity when it relates two
    // representations without a transformation, and otherwise the motion between the two
    // placements.
    std::optional<CMatrix> Motion(std::uint32_t relation, const SOccurrence& occurrence) const
    {
        if (relation == 0)
            return std::nullopt;
        const SP21Node& record = m_evaluator.Instance(relation);
        const SP21Node* relationship = nullptr;
        const SP21Node* withTransformation = nullptr;
        // A simple record can only be a plain relationship; the transformation comes as a further
        // part of a complex instance, so only that branch looks for one.
        if (record.kind == P21V_TYPED) {
            const std::string_view keyword = m_evaluator.Keyword(relation);
            if (keyword == "SHAPE_REPRESENTATION_RELATIONSHIP" || keyword == "REPRESENTATION_RELATIONSHIP")
                relationship = &record;
        } else if (record.kind == P21V_COMPLEX) {
            relationship = PartOf(m_evaluator, record, "REPRESENTATION_RELATIONSHIP");
            withTransformation = PartOf(m_evaluator, record, "REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION");
        }
        if (!relationship)
            return std::nullopt;
        if (!withTransformation)
            return CMatrix::Identity4();
        const std::uint32_t transformation = Referred(m_evaluator, *withTransformation, 0);
        if (transformation == 0 || m_evaluator.Keyword(transformation) != "ITEM_DEFINED_TRANSFORMATION")
            return std::nullopt;
        const SP21Node& items = m_evaluator.Instance(transformation);
        const std::uint32_t item1 = Referred(m_evaluator, items, 2);
        const std::uint32_t item2 = Referred(m_evaluator, items, 3);
        const SP21Result& first = m_evaluator.Result(item1);
        const SP21Result& second = m_evaluator.Result(item2);
        // Must precede the GetPlacement calls below, which throw on any other alternative.
        if (first.Index() != SP21Result::PLACEMENT || second.Index() != SP21Result::PLACEMENT)
            return std::nullopt;
        // The part's representation: the first, unless the representations say otherwise.
        std::uint32_t partRepresentation = Referred(m_evaluator, *relationship, 2);
        std::uint32_t userRepresentation = Referred(m_evaluator, *relationship, 3);
        // Example: the relationship names representations 10 and 20, and 20 defines the child. The
        // part's representation becomes 20 and the user's 10. If neither test holds, the order of
        // the file stands.
        if (Defines(userRepresentation, occurrence.child) || Defines(partRepresentation, occurrence.parent))
            std::swap(partRepresentation, userRepresentation);
        // The motion runs from the placement in the part's space onto the one in its user's:
        // where the items are listed, they say which is which; else the first item lies in the
        // relationship's first representation.
        bool fromFirst = partRepresentation == Referred(m_evaluator, *relationship, 2);
        // Continuing that example, after the swap the default is from the second item to the
        // first. If 20 lists the first item, the motion runs from first to second instead. This
        // test comes first, so it wins when the lists contradict each other.
        if (Lists(partRepresentation, item1) || Lists(userRepresentation, item2))
            fromFirst = true;
        else if (Lists(partRepresentation, item2) || Lists(userRepresentation, item1))
            fromFirst = false;
        return fromFirst ? StepPlacementMove(first.GetPlacement(), second.GetPlacement())
                         : StepPlacementMove(second.GetPlacement(), first.GetPlacement());
    }

    // Whether the representation lists the item among its items.
    bool Lists(std::uint32_t representation, std::uint32_t item) const
    {
        if (representation == 0 || item == 0)
            return false;
        const CP21Store& store = m_evaluator.Store();
        const SP21Node& record = m_evaluator.Instance(representation);
        // A representation written as a complex instance, or without a list as its attribute 1,
        // counts as listing nothing, which leaves the choice to the default.
        if (record.kind != P21V_TYPED || store.Count(record) < 2 || store.At(record, 1).kind != P21V_LIST)
            return false;
        const SP21Node& list = store.At(record, 1);
        for (std::uint32_t k = 0, n = store.Count(list); k < n; ++k)
            if (const SP21Node& element = store.At(list, k); element.kind == P21V_REFERENCE && element.instance == item)
                return true;
        return false;
    }

    const CSTEPEvaluator& m_evaluator;
    // Definition -> indexes into occurrences.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> m_uses;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_definitionsOf; // representation -> definitions
    // Definitions with at least one representation that a map uses.
    std::unordered_set<std::uint32_t> m_mapped;
};

// The definitions below the root, each after every definition it uses; an occurrence that
// leads back to a definition still open closes a cycle and is marked.
std::vector<std::uint32_t> DefinitionsBelow(const CProductStructure& structure, std::uint32_t root,
                                            std::vector<bool>& closesCycle)
{
    // A depth-first walk with its own stack, so deep nesting does not use up the call stack. A
    // definition without a state has not been met. If A uses B and C, and B uses C, the order is
    // C, B, A; the root comes last.
    enum : std::uint8_t { kOpen = 1, kDone = 2 };
    std::unordered_map<std::uint32_t, std::uint8_t> state{{root, kOpen}};
    std::vector<std::uint32_t> order;
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        const std::uint32_t definition = stack.back().first;
        const std::vector<std::size_t>* uses = structure.UsesOf(definition);
        if (uses && stack.back().second < uses->size()) {
            // The position moves on before the child is pushed, because emplace_back may
            // reallocate the stack and invalidate references into it.
            const std::size_t use = (*uses)[stack.back().second++];
            const std::uint32_t child = structure.occurrences[use].child;
            if (const auto it = state.find(child); it == state.end()) {
                state.emplace(child, kOpen);
                stack.emplace_back(child, 0);
            } else if (it->second == kOpen) {
                // If A uses B and B uses A, the use inside B is marked and the order is B, A. A
                // child already done needs nothing: it is in the order once, however often it is
                // used.
                closesCycle[use] = true;
            }
            continue;
        }
        state[definition] = kDone;
        order.push_back(definition);
        stack.pop_back();
    }
    return order;
}

// The evaluator's own object, not a copy, so callers must clone it before changing it. Null when
// the definition did not evaluate to a product or has no geometry.
std::shared_ptr<CGeo> OwnShape(const CSTEPEvaluator& evaluator, std::uint32_t definition)
{
    const SP21Result& value = evaluator.Result(definition);
    return value.Index() == SP21Result::PRODUCT ? value.GetProduct().geometry : nullptr;
}

} // namespace

// A top is a definition that no occurrence names as its child. The result is empty only if the
// file has no definitions.
std::vector<std::uint32_t> StepTopProductDefinitions(const CSTEPEvaluator& evaluator)
{
    std::unordered_set<std::uint32_t> used;
    for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i)
        if (evaluator.Keyword(i) == "NEXT_ASSEMBLY_USAGE_OCCURRENCE")
            used.insert(Referred(evaluator, evaluator.Instance(i), 4));
    std::vector<std::uint32_t> tops;
    std::uint32_t first = 0;
    for (std::uint32_t i = 1; i < evaluator.InstanceCount(); ++i) {
        if (!IsDefinition(evaluator.Keyword(i)))
            continue;
        if (!used.contains(i))
            tops.push_back(i);
        if (first == 0)
            first = i;
    }
    // Every definition is used by some occurrence, as when 5 uses 9 and 9 uses 5; the first in the
    // file, 5, is then taken so that there is a root.
    if (tops.empty() && first != 0)
        tops.push_back(first);
    return tops;
}

SP21PlacedAssembly StepPlaceOccurrences(const CSTEPEvaluator& evaluator, std::uint32_t root,
                                        const std::stop_token& stop)
{
    SP21PlacedAssembly placed;
    const CProductStructure structure(evaluator);
    // A root that uses nothing has no occurrences to place, and the result is returned as
    // constructed.
    if (root == 0 || !structure.UsesOf(root))
        return placed;
    std::vector<bool> closesCycle(structure.occurrences.size(), false);
    const std::vector<std::uint32_t> order = DefinitionsBelow(structure, root, closesCycle);

    // First what each use places and how many leaves each definition's placed shape holds,
    // without copying anything: the copies of all assemblies below the root must fit.
    struct SUse {
        std::optional<CMatrix> move; // none: left out
        bool byMap = false;          // placed by the user's mapped items already
    };
    const std::int64_t limit = StepPlacedLeafLimit(evaluator.InstanceCount());
    std::unordered_map<std::size_t, SUse> useOf;
    std::unordered_map<std::uint32_t, std::int64_t> leavesOf;
    // Each assembly clones what it holds, so leaves count again at every level. A part of 5 leaves
    // used twice in B, with B used three times by the root, gives 10 for B and 30 for the root: 40
    // copies. Sums are capped at limit + 1, which still shows the excess but keeps repeated
    // multiplication from overflowing.
    std::int64_t copies = 0;
    for (const std::uint32_t definition : order) {
        const std::shared_ptr<CGeo> own = OwnShape(evaluator, definition);
        std::int64_t leaves = own ? own->GetLeafCount() : 0;
        if (const std::vector<std::size_t>* uses = structure.UsesOf(definition)) {
            for (const std::size_t use : *uses) {
                SUse& u = useOf[use];
                // A use that closes a cycle gets no move, which keeps it out of both the count and
                // the copying; its child comes later in the order and has no shape yet.
                if (!closesCycle[use])
                    u.move = structure.Placement(structure.occurrences[use], u.byMap);
                // Leaves placed by a map are not added, since they are already part of the user's
                // own shape.
                if (u.move && !u.byMap)
                    leaves = std::min(leaves + leavesOf[structure.occurrences[use].child], limit + 1);
            }
            copies = std::min(copies + leaves, limit + 1);
        }
        leavesOf[definition] = leaves;
    }
    // All or nothing: above the limit no occurrence is copied, and the groups hold only the
    // assemblies' own shapes.
    const bool tooMany = copies > limit;
    for (const auto& [use, u] : useOf) {
        const std::int64_t leaves = leavesOf[structure.occurrences[use].child];
        ++placed.occurrences;
        // Uses are counted once each, not once per path from the root. A use whose child has no
        // leaves is not reported as unplaced unless it closes a cycle, because no geometry is
        // lost.
        if (closesCycle[use] || (!u.byMap && leaves > 0 && (!u.move || tooMany)))
            ++placed.unplaced;
    }

    std::unordered_map<std::uint32_t, std::shared_ptr<CGeo>> shapeOf;
    for (const std::uint32_t definition : order) {
        std::shared_ptr<CGeo> own = OwnShape(evaluator, definition);
        const std::vector<std::size_t>* uses = structure.UsesOf(definition);
        if (!uses) { // a part: its own shape, shared by every copy made of it
            shapeOf[definition] = std::move(own);
            continue;
        }
        auto group = std::make_shared<CGroupArray>();
        // The own shape is shared with the evaluator, so the group receives a clone.
        if (own && own->GetLeafCount() > 0)
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(own.get()))
                group->Add(std::move(copy));
        for (const std::size_t use : *uses) {
            const SUse& u = useOf[use];
            const std::shared_ptr<CGeo>& part = shapeOf[structure.occurrences[use].child];
            if (tooMany || !u.move || u.byMap || !part || part->GetLeafCount() == 0)
                continue;
            // Checked before every clone, the costly step; the exception abandons the groups built
            // so far.
            if (stop.stop_requested())
                throw CSTEPException(__LINE__, CSTEPException::kStep, std::string(), 0, 0, kStepStoppedText);
            if (std::unique_ptr<CGeo> copy = CGeo::Clone(part.get())) {
                // Only the clone is moved, as the part may serve other uses. A child assembly
                // already holds its parts in its own space, so moving its clone adds this motion
                // to the inner ones.
                copy->Transform(*u.move);
                group->Add(std::move(copy));
            }
        }
        shapeOf[definition] = std::move(group);
    }
    // The cast holds because the root was found above to have uses, so its entry was stored as a
    // CGroupArray.
    placed.geometry = std::static_pointer_cast<CGroupArray>(shapeOf[root]);
    return placed;
}
