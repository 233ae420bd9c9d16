#pragma once
// Turns the parsed DATA section into evaluation values, one per instance, and from them the
// geometry of the file's root product.
//
// Instance tables are dense: the distinct instance numbers of the file are mapped in ascending
// order onto indices 1..n at GenerateEntities (index 0 is the never-defined instance that bad
// references read), so "#2000000000=" costs one entry; the file's number stays available for
// names and messages. References in the stored values hold indices from then on. The values stay
// in the parser's store (P21Data.h): an instance is the index of its root node.
//
// Evaluation is eager and driven by levels: from the root every reachable instance gets a level
// deeper than its referrers (and a context deeper than the values that use its units); levels are
// evaluated from the deepest up, so every reference is evaluated before its referrer.
//
// A complex instance is handed, whole, to the one entity among its parts that declares
// EvaluateComplex: the most general one below the instance's single root. The attribute values
// of the entity's supertype parts are put in front of its own, so its list reads like that of
// an equivalent simple instance.

#include "exchange/CadMessage.h"
#include "exchange/step/P21Data.h"
#include "exchange/step/STEPEntity.h"
#include "platform/CString.h"
#include "platform/LargeArrays.h"

#include <climits>
#include <cstdint>

#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// What the HEADER section says of the file; texts converted from UTF-8 (Windows-1252 when
// they are not valid UTF-8).
struct SP21Header {
    std::vector<CString> description;
    CString name;
    CString implementationLevel = CString("2;1");
    CString timeStamp;
    std::vector<CString> authors;
    std::vector<CString> organisations;
    CString preprocessorVersion;
    CString originatingSystem;
    CString authorisation;
    std::vector<CString> schemas;
};

// A text of the file as a wide string: UTF-8 when it is valid UTF-8, else Windows-1252.
CString StepText(std::string_view bytes);

// Levels of the instances one root reaches; kUnreached for the others.
struct SP21Levels {
    static constexpr std::int32_t kUnreached = INT32_MIN;
    std::vector<std::int32_t> level;
    std::int32_t lowest = INT32_MAX;
    std::int32_t highest = INT32_MIN;
};

// What a read left out, for the job's log: per keyword, how many of its instances.
struct SP21Notice {
    // The kinds are the codes of the job's log (exchange/CadMessage.h).
    enum EKind : std::int32_t {
        NOT_BUILT = CADMSG_DROPPED,       // reached, but its entity refused the data (or a face came out empty)
        NOT_READ = CADMSG_NOT_READ,       // a face the root does not reach
        UNSUPPORTED = CADMSG_UNSUPPORTED, // reached, no entity registered for the keyword, which may carry shape
        NO_SHAPE = CADMSG_NO_SHAPE,       // all such keywords that carry no shape, in one: no keyword, count of
                                          // instances, total of keywords
        FACE_NOT_BUILT = CADMSG_FACE_NOT_BUILT, // one face the reader left out: its name in keyword, its line
        FACE_CUT_SHORT = CADMSG_FACE_CUT_SHORT, // one face built with part of its bounds off its border: the same
        NOT_PLACED = CADMSG_NOT_PLACED, // occurrences of the root's assembly left out: keyword, count, total
    };
    std::int32_t kind = NOT_BUILT;
    std::string keyword;
    std::int64_t count = 0;
    std::int64_t total = 0; // NOT_BUILT, NOT_READ: the keyword's instances in the file; NOT_PLACED: the occurrences
    std::int32_t line = -1; // FACE_NOT_BUILT: the face's line in the file
};

// Whether instances of an unsupported keyword hold nothing of a part's shape: contexts, units,
// product and management data, properties, tolerances, presentation, and the parameter-space
// curves of edges (faces are built from the edges' model-space curves). Unknown kinds count as
// shape, so what might be missing is named.
bool StepKeywordCarriesNoShape(std::string_view keyword);

class CSTEPEvaluator {
public:
    // Value link kinds: copy the target's result after evaluation, or join both geometries.
    enum : std::int32_t { LINK_COPY = 0, LINK_MERGE = 1 };
    struct SValueLink {
        std::uint32_t target = 0;
        std::int32_t kind = LINK_COPY;
    };

    explicit CSTEPEvaluator(const CSTEPEntityRegistry& registry = GetStepEntityRegistry()) : m_registry(&registry) {}

    // Header readers, each given the parameters of its record. A record too short or holding a
    // parameter of another kind fails with "Invalid FILE_DESCRIPTION header." (FILE_NAME,
    // FILE_SCHEMA); a repeated record reads again (lists emptied first, texts overwritten).
    void ReadFileDescription(const std::vector<SP21Value>& params);
    void ReadFileName(const std::vector<SP21Value>& params);
    void ReadFileSchema(const std::vector<SP21Value>& params);
    // Each of the three records of a HEADER section to its reader, in file order; other
    // records are passed over.
    void ReadHeader(const std::vector<SP21Record>& header);
    const SP21Header& Header() const { return m_header; }

    // Builds the instance and result tables from the file's numbered data records (the store is
    // taken over and the records released), links references (a number the file does not define
    // reads instance 0) and runs every LinkPass: inner typed parameters first, nested ones with
    // their instance's index; complex lists are not walked. A record numbered below 1 or beyond
    // 32 bits fails at its position.
    void GenerateEntities(SP21Data& data);
    // The same from records built in memory (tests, benchmarks); their values are put in a store.
    void GenerateEntities(SP21File& file);
    // The roots (the tops of the product structure, STEPAssembly.h, else the lowest
    // SHAPE_DEFINITION_REPRESENTATION), their levels (without what lies only beyond unread
    // instances), the evaluation; the first root's product, with the parts of its assembly
    // placed and the shapes of the other tops beside its own. Fails with "Could not find STEP
    // root pointer." or "No geometry in STEP file.".
    SP21Product BuildGeometry();
    // Iterative; a level beyond the instance count means a cycle: "Reference cycle.".
    SP21Levels ComputeLevels(std::uint32_t root) const;
    // The same from several roots, each at level 0.
    SP21Levels ComputeLevels(const std::vector<std::uint32_t>& roots) const;
    // The instances the root reaches (through references, dependants and contexts) without
    // passing through an instance no entity reads (unregistered keyword, complex instance
    // without an evaluating part); such an instance is reached, what lies beyond it is not.
    std::vector<bool> ReachableThroughReadInstances(std::uint32_t root) const;
    std::vector<bool> ReachableThroughReadInstances(const std::vector<std::uint32_t>& roots) const;
    // Deepest level first, ascending indices within; then merge links, copy links (of several
    // on one record, the target carrying the most shape; among equals the last) and post passes
    // over the whole table.
    void EvaluateAll(const SP21Levels& levels);
    void EvaluateInstance(std::uint32_t index);
    SP21Result CallStepFunction(const SP21Node& typed);
    void MergeGeometry(std::uint32_t i, std::uint32_t j);
    void RunPostPass(std::uint32_t index);

    // The tables, by dense index (0 is the undefined instance).
    std::size_t InstanceCount() const { return m_instances.size(); }
    // The index of a file's instance number, 0 if the file does not define it.
    std::uint32_t IndexOf(std::uint64_t number) const;
    std::uint64_t FileNumber(std::uint32_t index) const { return index < m_numbers.size() ? m_numbers[index] : 0; }
    const SP21Node& Instance(std::uint32_t index) const { return m_store.Node(m_instances.at(index)); }
    SP21Node& Instance(std::uint32_t index) { return m_store.Node(m_instances.at(index)); }
    // The keyword of a simple instance; empty for the others.
    std::string_view Keyword(std::uint32_t index) const
    {
        const SP21Node& node = Instance(index);
        return node.kind == P21V_TYPED ? m_store.Text(node) : std::string_view();
    }
    // The values: elements and texts of the nodes.
    const CP21Store& Store() const { return m_store; }
    CP21Store& Store() { return m_store; }
    const SP21Result& Result(std::uint32_t index) const { return m_results.at(index); }
    // For LinkPass operations: relations between instances (indices out of range are ignored).
    void AddDependant(std::uint32_t index, std::uint32_t dependant);
    void AddValueLink(std::uint32_t index, std::uint32_t target, std::int32_t kind);
    // Stamps the context on the reference elements of items (or on items, a reference itself)
    // and on every parameter and record reachable from them; each record once per call, so
    // cycles end. A representation map is not entered: it maps a representation of its own
    // context.
    void StampContext(SP21Node& items, std::uint32_t context);
    // For LinkPass operations: a list whose entity reads nothing of its elements but their
    // geometry (a representation's items). It evaluates to the elements whose value is geometry,
    // in order, each as ParamToResult makes it; the others are not copied (a reference's context
    // is still checked). Marked in the list node's keyword bits, which a list does not use
    // otherwise; nothing for a node of another kind.
    static void MarkGeometryItems(SP21Node& list)
    {
        if (list.kind == P21V_LIST)
            list.keyword = kGeometryItems;
    }
    static constexpr std::uint32_t kGeometryItems = 1;
    // Keywords met without a registered entity, each reported once to the debug output.
    const std::set<std::string, std::less<>>& MissingKeywords() const { return m_missing; }

    // Everything left out so far: first the refused keywords, then the unreached faces, then the
    // occurrences of the assembly left out, then the unsupported keywords that may carry shape,
    // each group in keyword order, then one notice counting the unsupported ones that carry none.
    std::vector<SP21Notice> Notices() const;

    // The value of one parameter, positioned at it.
    SP21Result ParamToResult(const SP21Node& value);
    // A value built in memory (tests, the fuzzer): put in the store, then evaluated.
    SP21Result ParamToResult(const SP21Value& value);

    // An enumeration text (without the dots): its entry of the calling thread's table of named
    // constants (logical T and F, enumeration codes 1 to 27; CARTESIAN 26 and PARAMETER 27 are a
    // trimmed curve's preference), or the empty value.
    static SP21Result NamedConstant(std::string_view text);

    // A complex instance (or list) of the store: its parts that are not typed parameters are skipped.
    SP21Result EvaluateComplexInstance(const SP21Node& complex);
    // Parts built in memory (tests): put in the store as a complex instance, then evaluated.
    SP21Result EvaluateComplexInstance(const std::vector<SP21Value>& parts);
    // Among the registered part keywords, the prototype that evaluates the instance: breadth-first
    // from the single root through the children in the order they were noted, the first whose
    // mask holds OP_EVALUATE_COMPLEX. None without exactly one root. A repeated keyword counts once.
    const CSTEPEntity* ChooseComplexEntity(const std::vector<std::string>& keywords) const;
    // Puts the values of the entity's supertype parts in front of its own entry: for each listed
    // supertype in order, first (recursively) its own supertypes' values, then its values. Each
    // part consumed leaves the map; a supertype met again adds nothing; an unregistered listed
    // supertype leaves the map as it was.
    void CollectSupertypeValues(SP21PartialRecords& parts, const CSTEPEntity& entity) const;

    // Stops evaluation at the next progress point once requested (a CSTEPException).
    void SetStopToken(std::stop_token stop) { m_stop = std::move(stop); }

private:
    bool IsStyledItem(const SP21Node& node) const { return node.kind == P21V_TYPED && node.keyword == m_styledItem; }
    bool IsRepresentationMap(const SP21Node& node) const
    {
        return node.kind == P21V_TYPED && node.keyword == m_representationMap;
    }
    // The units a node's context gives its value: null without a context (or before the
    // context's value is built); "Unexpected value." when the context's value is not a unit set.
    const SP21UnitsRef* ContextUnits(const SP21Node& value) const;
    // ParamToResult's value before its position and units are set.
    SP21Result ValueOf(const SP21Node& value);
    // A list marked by MarkGeometryItems.
    SP21Result GeometryItems(const SP21Node& list);
    // Lists of attributes and parameter values are taken from the spares, with room for n, and
    // given back once the entity has read them (with the lists they hold), so that evaluating an
    // instance allocates nothing in the common case. Only small lists are kept, at most
    // kSpareLists of them; giving back never allocates.
    std::vector<SP21Result> TakeSpareList(std::uint32_t n);
    void GiveBackList(std::vector<SP21Result>& list) noexcept;
    static constexpr std::size_t kSpareLists = 64;
    static constexpr std::size_t kSpareCapacity = 64;
    // The registered entity of a typed node's keyword (null when none), looked up once per
    // keyword entry of the store: every instance is met by the link, evaluation and post passes.
    const CSTEPEntity* PrototypeOf(const SP21Node& typed) const;

    std::stop_token m_stop;
    SP21Header m_header;
    const CSTEPEntityRegistry* m_registry;
    CP21Store m_store;
    std::vector<std::uint32_t> m_instances; // root node of each instance; entry 0 an unset node
    std::uint32_t m_styledItem = CP21Store::kMaxKeywords; // keyword entry of STYLED_ITEM
    std::uint32_t m_representationMap = CP21Store::kMaxKeywords; // keyword entry of REPRESENTATION_MAP
    std::vector<std::uint32_t> m_numbers; // ascending; entry 0 is 0 (a file writes 32-bit numbers)
    std::vector<std::uint32_t> m_byNumber; // index by number when the numbers are dense, else empty
    // A result per instance: a large file's table takes its fresh pages a large page at a time.
    std::vector<SP21Result, platform::LargeArrayAllocator<SP21Result>> m_results;
    struct SPrototypeEntry {
        bool looked = false;
        const CSTEPEntity* prototype = nullptr;
    };
    mutable std::vector<SPrototypeEntry> m_prototypeOf; // by keyword entry of m_store; a cache
    std::vector<SP21Result*> m_postPassReferences; // RunPostPass's work list
    std::vector<std::vector<SP21Result>> m_spareLists; // empty, each with room; see TakeSpareList
    // Few instances have dependants or value links: kept by instance, not as a table of the file.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_dependants;
    std::map<std::uint32_t, std::vector<SValueLink>> m_links;
    std::set<std::string, std::less<>> m_missing;
    std::map<std::string, std::int64_t, std::less<>> m_missingCounts;
    std::map<std::string, std::int64_t, std::less<>> m_refused;
    std::vector<std::uint32_t> m_refusedFaces; // faces reached and left empty, in file order
    std::vector<std::uint32_t> m_shortFaces;   // faces built cut short by their trim, in file order
    std::map<std::string, std::int64_t, std::less<>> m_unreached;
    std::int64_t m_occurrences = 0; // occurrence records of the root's assembly
    std::int64_t m_unplaced = 0;    // of them, those left out
    std::vector<std::uint32_t> m_stampMark; // the stamping walk that last reached each record
    std::uint32_t m_stampWalk = 0;
};
