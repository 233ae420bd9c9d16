// The instance tables of the evaluator: building and linking them, the level walk, the
// evaluation in level order, value links and post passes.

#include "exchange/ProgressText.h"
#include "exchange/step/STEPAssembly.h"
#include "exchange/step/STEPEvaluator.h"
#include "foundation/Progress.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/surfaces/GeoException.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <variant>

namespace {

[[noreturn]] void Fail(std::int32_t sourceLine, std::uint64_t line, std::uint64_t column, const char* message)
{
    throw CSTEPException(sourceLine, CSTEPException::kEvaluator, std::string(), line, column, message);
}

// Calls f(reference node) for every reference in v, through typed parameters, lists and
// complex lists. Parsed trees are bounded in depth, so the recursion is too.
template <class Node, class Store, class F>
void ForEachReference(Node& v, Store& store, const F& f)
{
    if (v.kind == P21V_REFERENCE) {
        f(v);
        return;
    }
    const std::uint32_t n = store.Count(v);
    for (std::uint32_t k = 0; k < n; ++k) {
        Node& element = store.At(v, k);
        if (element.kind == P21V_REFERENCE)
            f(element);
        else if (CP21Store::HasElements(element)) // the numbers and texts, most nodes, hold none
            ForEachReference(element, store, f);
    }
}

// Progress of one phase over `total` steps: the range and positions scaled into 32 bits, and a
// position reported only when it has moved by a thousandth of the range (and at the end), so a
// file of millions of records costs about a thousand calls.
class CPhaseProgress {
public:
    CPhaseProgress(std::uint64_t total, std::stop_token stop) : m_total(total), m_stop(std::move(stop))
    {
        while ((total >> m_shift) > static_cast<std::uint64_t>(INT32_MAX))
            ++m_shift;
        m_step = std::max<std::uint64_t>(1, (total >> m_shift) / 1000);
        ReportProgress(PROGRESS_SET_POS, 0);
        ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(total >> m_shift));
    }
    // True when the position was reported.
    // A stop request ends the phase here, as a failure of the read.
    bool At(std::uint64_t position)
    {
        const std::uint64_t scaled = position >> m_shift;
        if (scaled < m_last + m_step && position + 1 < m_total)
            return false;
        if (m_stop.stop_requested())
            throw CSTEPException(__LINE__, CSTEPException::kStep, std::string(), 0, 0, kStepStoppedText);
        m_last = scaled;
        ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(std::min<std::uint64_t>(scaled, INT32_MAX)));
        return true;
    }

private:
    std::uint64_t m_total;
    std::stop_token m_stop;
    int m_shift = 0;
    std::uint64_t m_step = 1;
    std::uint64_t m_last = 0;
};

// Faces whose empty value means a face missing from the part, whatever emptied it.
bool IsFaceKeyword(std::string_view keyword)
{
    return keyword == "ADVANCED_FACE" || keyword == "FACE_SURFACE";
}

// A face as the log names it: its own name, else its keyword, with its instance number.
std::string FaceName(std::string_view keyword, std::string_view name, std::uint64_t number)
{
    std::string out = name.empty() ? std::string(keyword) : "'" + std::string(name) + "'";
    return out + " (#" + std::to_string(number) + ")";
}

// "done/total" as the progress label shows it: digits without the cost of a formatted print,
// which a large file pays a thousand times.
CString CountLabel(std::uint64_t done, std::uint64_t total)
{
    char text[48];
    char* end = std::to_chars(text, text + 20, static_cast<int>(done)).ptr;
    *end++ = '/';
    end = std::to_chars(end, text + sizeof text, static_cast<int>(total)).ptr;
    return CString(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Records by ascending number, those of one number in reading order. Numbers as most files
// write them (nearly 1..n, a few out of place) are counted into place; sparse ones are sorted.
void SortByNumber(std::vector<std::pair<std::uint64_t, std::uint32_t>>& numbered)
{
    std::uint64_t highest = 0;
    for (const auto& record : numbered)
        highest = std::max(highest, record.first);
    if (highest > 2 * static_cast<std::uint64_t>(numbered.size()) + 1024) {
        std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return;
    }
    // Where the records of each number start, then each record to its place in reading order.
    std::vector<std::uint32_t> start(static_cast<std::size_t>(highest) + 2, 0);
    for (const auto& record : numbered)
        ++start[static_cast<std::size_t>(record.first) + 1];
    for (std::size_t n = 1; n < start.size(); ++n)
        start[n] += start[n - 1];
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted(numbered.size());
    for (const auto& record : numbered)
        sorted[start[static_cast<std::size_t>(record.first)]++] = record;
    numbered.swap(sorted);
}

} // namespace

std::uint32_t CSTEPEvaluator::IndexOf(std::uint64_t number) const
{
    if (number == 0 || number > UINT32_MAX || m_numbers.size() < 2)
        return 0;
    if (!m_byNumber.empty())
        return number < m_byNumber.size() ? m_byNumber[number] : 0;
    const auto it = std::lower_bound(m_numbers.begin() + 1, m_numbers.end(), number);
    return it != m_numbers.end() && *it == number ? static_cast<std::uint32_t>(it - m_numbers.begin()) : 0;
}

void CSTEPEvaluator::AddDependant(std::uint32_t index, std::uint32_t dependant)
{
    if (index != 0 && index < m_instances.size() && dependant != 0 && dependant < m_instances.size())
        m_dependants[index].push_back(dependant);
}

void CSTEPEvaluator::AddValueLink(std::uint32_t index, std::uint32_t target, std::int32_t kind)
{
    if (index != 0 && index < m_instances.size() && target < m_instances.size())
        m_links[index].push_back({target, kind});
}

void CSTEPEvaluator::GenerateEntities(SP21File& file)
{
    SP21Data data;
    data.data.reserve(file.data.size());
    for (const SP21Record& record : file.data)
        data.data.push_back({record.instance, data.store.Append(record.value), record.kind});
    std::vector<SP21Record>().swap(file.data);
    GenerateEntities(data);
}

void CSTEPEvaluator::GenerateEntities(SP21Data& data)
{
    const std::size_t records = data.data.size();
    CPhaseProgress progress(records, m_stop);
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("(2/3) Generating STEP entities."));
    m_store = std::move(data.store);
    m_prototypeOf.clear(); // keyword entries are the store's
    data.store = CP21Store();
    // Numbers and the record that defines each (a later record with the same number wins).
    // The sort is skipped when the numbers already ascend, as most files write them.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> numbered;
    numbered.reserve(records);
    bool ascending = true;
    for (const SP21DataRecord& record : data.data) {
        if (record.kind != P21R_INSTANCE)
            continue;
        if (record.instance < 1 || record.instance > UINT32_MAX) {
            const SP21Node& value = m_store.Node(record.node);
            Fail(__LINE__, value.line, value.column, "Invalid instance number.");
        }
        if (!numbered.empty() && numbered.back().first >= record.instance)
            ascending = false;
        numbered.emplace_back(record.instance, record.node);
    }
    SP21DataRecords().swap(data.data);
    if (numbered.size() >= UINT32_MAX)
        Fail(__LINE__, 0, 0, "Too many instances.");
    if (!ascending)
        SortByNumber(numbered);

    std::size_t distinct = 0;
    for (std::size_t k = 0; k < numbered.size(); ++k)
        distinct += k + 1 == numbered.size() || numbered[k + 1].first != numbered[k].first;
    m_numbers.clear();
    m_numbers.reserve(distinct + 1);
    m_numbers.push_back(0);
    m_instances.clear();
    m_instances.reserve(distinct + 1);
    const SP21Node unset{};
    m_instances.push_back(m_store.Append(&unset, 1));
    m_styledItem = m_store.FindKeyword("STYLED_ITEM");
    m_representationMap = m_store.FindKeyword("REPRESENTATION_MAP");
    m_byNumber.clear();
    for (std::size_t k = 0; k < numbered.size(); ++k) {
        if (k + 1 < numbered.size() && numbered[k + 1].first == numbered[k].first)
            continue; // the later one follows in the stable order
        m_numbers.push_back(static_cast<std::uint32_t>(numbered[k].first));
        m_instances.push_back(numbered[k].second);
        if (progress.At(k))
            ReportProgressText(PROGRESS_LABEL2, CountLabel(k + 1, records));
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(numbered);
    // Numbers as most files write them (nearly 1..n): a direct table from number to index, so
    // linking costs no search; sparse numbers keep the binary search.
    if (m_numbers.back() <= 2 * static_cast<std::uint64_t>(m_numbers.size()) + 1024) {
        m_byNumber.assign(static_cast<std::size_t>(m_numbers.back()) + 1, 0);
        for (std::uint32_t i = 1; i < m_numbers.size(); ++i)
            m_byNumber[static_cast<std::size_t>(m_numbers[i])] = i;
    }
    m_results.clear();
    m_dependants.clear();
    m_links.clear();
    m_missing.clear();
    m_missingCounts.clear();
    m_refused.clear();
    m_unreached.clear();
    m_occurrences = m_unplaced = 0;
    m_stampMark.clear();

    // The records kept; one that lost to a later record of the same number stays in the store,
    // unread.
    for (std::uint32_t i = 1; i < m_instances.size(); ++i)
        ForEachReference(Instance(i), m_store, [this](SP21Node& ref) { ref.instance = IndexOf(ref.instance); });

    // LinkPass: inner typed parameters before the one that holds them; complex lists not walked.
    for (std::uint32_t i = 1; i < m_instances.size(); ++i) {
        const auto walk = [&](SP21Node& v, const auto& self) -> void {
            if (v.kind == P21V_COMPLEX)
                return;
            const std::uint32_t n = m_store.Count(v);
            for (std::uint32_t k = 0; k < n; ++k)
                if (SP21Node& element = m_store.At(v, k); CP21Store::HasElements(element))
                    self(element, self); // numbers, texts and references hold no typed parameter
            if (v.kind == P21V_TYPED)
                if (const CSTEPEntity* prototype = PrototypeOf(v))
                    prototype->LinkPass(i, v, *this);
        };
        // A LinkPass may stamp contexts on other instances but never reshapes a tree or the
        // store, so the reference into the store stays valid.
        walk(Instance(i), walk);
    }
    // Only linking needs these: the stamp marks go, and the number table too (IndexOf falls
    // back to the binary search), before the results are made.
    std::vector<std::uint32_t>().swap(m_stampMark);
    std::vector<std::uint32_t>().swap(m_byNumber);
    m_results.resize(m_instances.size());
}

void CSTEPEvaluator::StampContext(SP21Node& items, std::uint32_t context)
{
    if (m_stampMark.size() != m_instances.size())
        m_stampMark.assign(m_instances.size(), 0);
    if (++m_stampWalk == 0) { // wrapped: forget all earlier walks
        std::fill(m_stampMark.begin(), m_stampMark.end(), 0);
        m_stampWalk = 1;
    }
    // Items that reach their own context or its units (a measure item of a validation property
    // names the context's length unit) would place the context deeper than itself: the context
    // and every record it reaches are never stamped nor walked into.
    std::vector<SP21Node*> pending;
    if (context < m_stampMark.size()) {
        m_stampMark[context] = m_stampWalk;
        pending.push_back(&Instance(context));
        while (!pending.empty()) {
            SP21Node* v = pending.back();
            pending.pop_back();
            if (v->kind == P21V_REFERENCE) {
                if (v->instance < m_instances.size() && m_stampMark[v->instance] != m_stampWalk) {
                    m_stampMark[v->instance] = m_stampWalk;
                    pending.push_back(&Instance(static_cast<std::uint32_t>(v->instance)));
                }
            } else {
                const std::uint32_t n = m_store.Count(*v);
                for (std::uint32_t k = 0; k < n; ++k)
                    if (SP21Node& element = m_store.At(*v, k);
                        element.kind == P21V_REFERENCE || CP21Store::HasElements(element))
                        pending.push_back(&element); // numbers and texts lead nowhere
            }
        }
    }
    if (items.kind == P21V_REFERENCE)
        pending.push_back(&items);
    for (std::uint32_t k = 0, n = m_store.Count(items); k < n; ++k)
        if (SP21Node& element = m_store.At(items, k); element.kind == P21V_REFERENCE)
            pending.push_back(&element);
    while (!pending.empty()) {
        SP21Node* v = pending.back();
        pending.pop_back();
        v->context = context;
        if (v->kind == P21V_REFERENCE) {
            const std::uint64_t r = v->instance;
            if (r != 0 && r < m_instances.size() && m_stampMark[r] != m_stampWalk &&
                !IsRepresentationMap(Instance(static_cast<std::uint32_t>(r)))) {
                m_stampMark[r] = m_stampWalk;
                pending.push_back(&Instance(static_cast<std::uint32_t>(r)));
            }
        } else {
            const std::uint32_t n = m_store.Count(*v);
            for (std::uint32_t k = 0; k < n; ++k) {
                SP21Node& element = m_store.At(*v, k);
                if (element.kind == P21V_REFERENCE || CP21Store::HasElements(element))
                    pending.push_back(&element);
                else
                    element.context = context; // a number or text: stamped here, nothing beyond
            }
        }
    }
}

SP21Levels CSTEPEvaluator::ComputeLevels(std::uint32_t root) const
{
    return ComputeLevels(std::vector<std::uint32_t>{root});
}

SP21Levels CSTEPEvaluator::ComputeLevels(const std::vector<std::uint32_t>& roots) const
{
    SP21Levels levels;
    levels.level.assign(m_instances.size(), SP21Levels::kUnreached);
    const std::int64_t limit = static_cast<std::int64_t>(m_instances.size());
    std::vector<std::pair<std::uint32_t, std::int32_t>> pending;
    for (const std::uint32_t root : roots)
        if (root != 0 && root < m_instances.size())
            pending.emplace_back(root, 0);
    while (!pending.empty()) {
        std::uint32_t i = pending.back().first;
        std::int32_t a = pending.back().second;
        pending.pop_back();
        for (;;) {
            if (levels.level[i] >= a)
                break;
            if (a > limit || -static_cast<std::int64_t>(a) > limit)
                Fail(__LINE__, Instance(i).line, Instance(i).column, "Reference cycle.");
            levels.level[i] = a;
            levels.lowest = std::min(levels.lowest, a);
            levels.highest = std::max(levels.highest, a);
            ForEachReference(Instance(i), m_store, [&](const SP21Node& ref) {
                if (ref.instance != 0)
                    pending.emplace_back(static_cast<std::uint32_t>(ref.instance), a + 1);
            });
            if (!m_dependants.empty())
                if (const auto it = m_dependants.find(i); it != m_dependants.end())
                    for (std::uint32_t d : it->second)
                        pending.emplace_back(d, a - 1);
            const std::uint32_t c = Instance(i).context;
            if (c == 0 || c >= m_instances.size())
                break;
            i = c;
            ++a;
        }
    }
    return levels;
}

std::vector<bool> CSTEPEvaluator::ReachableThroughReadInstances(std::uint32_t root) const
{
    return ReachableThroughReadInstances(std::vector<std::uint32_t>{root});
}

std::vector<bool> CSTEPEvaluator::ReachableThroughReadInstances(const std::vector<std::uint32_t>& roots) const
{
    std::vector<bool> reached(m_instances.size(), false);
    const auto read = [this](const SP21Node& value) {
        if (value.kind == P21V_TYPED)
            return PrototypeOf(value) != nullptr;
        if (value.kind != P21V_COMPLEX)
            return true;
        std::vector<std::string> keywords;
        for (std::uint32_t k = 0, n = m_store.Count(value); k < n; ++k)
            if (const SP21Node& part = m_store.At(value, k); part.kind == P21V_TYPED)
                keywords.emplace_back(m_store.Text(part));
        return ChooseComplexEntity(keywords) != nullptr;
    };
    std::vector<std::uint32_t> pending;
    for (const std::uint32_t root : roots)
        if (root != 0 && root < m_instances.size() && !reached[root]) {
            reached[root] = true;
            pending.push_back(root);
        }
    const auto isRoot = [&roots](std::uint32_t i) { return std::find(roots.begin(), roots.end(), i) != roots.end(); };
    const auto visit = [&](std::uint64_t i) {
        if (i != 0 && i < reached.size() && !reached[i]) {
            reached[i] = true;
            pending.push_back(static_cast<std::uint32_t>(i));
        }
    };
    while (!pending.empty()) {
        const std::uint32_t i = pending.back();
        pending.pop_back();
        const SP21Node& value = Instance(i);
        if (!read(value) && !isRoot(i))
            continue; // reached, reported as unsupported, but nothing beyond it is read
        ForEachReference(value, m_store, [&](const SP21Node& ref) { visit(ref.instance); });
        if (!m_dependants.empty())
            if (const auto it = m_dependants.find(i); it != m_dependants.end())
                for (std::uint32_t d : it->second)
                    visit(d);
        visit(value.context);
    }
    return reached;
}

namespace {

// How much shape a representation's value carries: 3 surfaces or meshes, 2 spline curves,
// 1 other geometry, 0 none.
int ShapeRank(const SP21Result& value)
{
    if (value.Index() != SP21Result::GEOMETRY || !value.GetGeometry())
        return 0;
    const CGeo& geo = *value.GetGeometry();
    if (geo.Count(GEO_SPLINE_SURFACE) + geo.Count(GEO_TRIREP) > 0)
        return 3;
    if (geo.Count(GEO_SPLINE) > 0)
        return 2;
    return geo.GetElementCount() > 0 ? 1 : 0;
}

} // namespace

void CSTEPEvaluator::EvaluateAll(const SP21Levels& levels)
{
    const std::size_t n = std::min(levels.level.size(), m_instances.size());
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("(3/3) Generating geometry"));
    ReportProgressText(PROGRESS_LABEL2, CString());
    if (levels.lowest <= levels.highest) {
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(levels.highest) - levels.lowest + 1);
        CPhaseProgress progress(span * n, m_stop);
        // Buckets by level, each in ascending index order: one pass instead of one per level,
        // each bucket sized before it is filled.
        std::vector<std::vector<std::uint32_t>> buckets(
            static_cast<std::size_t>(static_cast<std::int64_t>(levels.highest) - levels.lowest + 1));
        std::vector<std::uint32_t> sizes(buckets.size(), 0);
        for (std::uint32_t j = 1; j < n; ++j)
            if (levels.level[j] != SP21Levels::kUnreached)
                ++sizes[static_cast<std::size_t>(levels.level[j] - levels.lowest)];
        for (std::size_t b = 0; b < buckets.size(); ++b)
            buckets[b].reserve(sizes[b]);
        std::vector<std::uint32_t>().swap(sizes);
        for (std::uint32_t j = 1; j < n; ++j)
            if (levels.level[j] != SP21Levels::kUnreached)
                buckets[static_cast<std::size_t>(levels.level[j] - levels.lowest)].push_back(j);
        for (auto bucket = buckets.rbegin(); bucket != buckets.rend(); ++bucket) {
            const std::uint64_t done = static_cast<std::uint64_t>(bucket - buckets.rbegin()) * n;
            // A level's styled items first: their items lie deeper and are built, and a shell or
            // representation of the same level that copies an item must copy it coloured,
            // whatever the numbering.
            for (std::uint32_t j : *bucket)
                if (IsStyledItem(Instance(j)))
                    EvaluateInstance(j);
            for (std::uint32_t j : *bucket) {
                if (!IsStyledItem(Instance(j))) // always empty: done above
                    EvaluateInstance(j);
                progress.At(done + j);
            }
        }

        for (const auto& [i, links] : m_links)
            for (const SValueLink& link : links)
                if (link.kind == LINK_MERGE)
                    MergeGeometry(i, link.target);
        // A definition named by several representations (a part with a drawing or a point
        // representation beside its solid) takes the one that carries the most shape; among
        // equals the last.
        for (const auto& [i, links] : m_links) {
            const SValueLink* chosen = nullptr;
            int best = -1;
            for (const SValueLink& link : links)
                if (link.kind == LINK_COPY)
                    if (const int rank = ShapeRank(m_results[link.target]); rank >= best) {
                        best = rank;
                        chosen = &link;
                    }
            if (chosen)
                m_results[i] = m_results[chosen->target];
        }
        for (const auto& bucket : buckets)
            for (std::uint32_t k : bucket)
                RunPostPass(k);
    }
}

void CSTEPEvaluator::EvaluateInstance(std::uint32_t index)
{
    if (index == 0 || index >= m_results.size() || m_results[index].HasValue())
        return;
    SP21Result result = ParamToResult(Instance(index));
    result.instance = m_numbers[index];
    if (!result.HasValue() && IsFaceKeyword(Keyword(index)))
        m_refusedFaces.push_back(index); // named in the log, beside the count of its kind
    else if ((result.flags & SP21Result::kCutShort) != 0 && IsFaceKeyword(Keyword(index)))
        m_shortFaces.push_back(index); // named in the log
    if (result.Index() == SP21Result::GEOMETRY) {
        const std::shared_ptr<CGeo>& geo = result.GetGeometry();
        if (geo && geo->GetName().IsEmpty()) {
            // Named by the keyword of a simple instance whose entity built it (none for a complex one).
            char name[96];
            std::snprintf(name, sizeof name, " (#%llu)", static_cast<unsigned long long>(m_numbers[index]));
            geo->SetName(CString(std::string(Keyword(index)) + name));
        }
    }
    m_results[index] = std::move(result);
}

namespace {

// One more instance of a keyword in a count by keyword.
void Count(std::map<std::string, std::int64_t, std::less<>>& counts, std::string_view keyword)
{
    if (const auto it = counts.find(keyword); it != counts.end())
        ++it->second;
    else
        counts.emplace(keyword, 1);
}

} // namespace

const CSTEPEntity* CSTEPEvaluator::PrototypeOf(const SP21Node& typed) const
{
    const std::uint32_t id = typed.keyword;
    if (id >= m_prototypeOf.size())
        m_prototypeOf.resize(std::size_t(id) + 1);
    SPrototypeEntry& entry = m_prototypeOf[id];
    if (!entry.looked)
        entry = {true, m_registry->Find(m_store.Text(typed))};
    return entry.prototype;
}

SP21Result CSTEPEvaluator::CallStepFunction(const SP21Node& typed)
{
    const std::string_view keyword = m_store.Text(typed);
    const CSTEPEntity* prototype = PrototypeOf(typed);
    if (!prototype) {
        // Counted for the job's log; the debug output stays quiet.
        m_missing.emplace(keyword);
        Count(m_missingCounts, keyword);
        return {};
    }
    const std::uint32_t n = m_store.Count(typed);
    std::vector<SP21Result> attributes = TakeSpareList(n);
    struct SGiveBack {
        CSTEPEvaluator& evaluator;
        std::vector<SP21Result>& list;
        ~SGiveBack() { evaluator.GiveBackList(list); }
    } giveBack{*this, attributes};
    for (std::uint32_t k = 0; k < n; ++k)
        attributes.push_back(ParamToResult(m_store.At(typed, k)));
    // Only refused data empties the instance; a program error (out of range, allocation) ends
    // the read instead of passing as a missing face.
    SP21Result result;
    try {
        result = prototype->Evaluate(attributes);
    } catch (const CSTEPEmptyValue&) {
        Count(m_refused, keyword); // a strict read met an instance that could not be built
        return {};
    } catch (const std::bad_variant_access&) {
        Count(m_refused, keyword); // a direct read of the wrong kind
        return {};
    } catch (const CGeoException&) {
        Count(m_refused, keyword); // a geometry builder refused the data
        return {};
    } catch (const CRefusedGeometry&) {
        Count(m_refused, keyword); // the kernel refused the numbers (knots, degrees, weights)
        return {};
    }
    if (!result.HasValue() && IsFaceKeyword(keyword))
        Count(m_refused, keyword);
    return result;
}

std::vector<SP21Notice> CSTEPEvaluator::Notices() const
{
    // The records of each kind a notice names are counted; a file read without notices (the
    // usual case) is not walked again.
    std::unordered_map<std::string_view, std::int64_t> totals;
    for (const auto* counts : {&m_refused, &m_unreached, &m_missingCounts})
        for (const auto& entry : *counts)
            if (counts != &m_missingCounts || !StepKeywordCarriesNoShape(entry.first))
                totals.emplace(entry.first, 0);
    const auto countRecord = [&](std::string_view keyword) {
        if (const auto it = totals.find(keyword); it != totals.end())
            ++it->second;
    };
    for (std::uint32_t i = 0; i < m_instances.size() && !totals.empty(); ++i) {
        const SP21Node& value = Instance(i);
        if (value.kind == P21V_TYPED)
            countRecord(m_store.Text(value));
        else if (value.kind == P21V_COMPLEX)
            for (std::uint32_t k = 0, n = m_store.Count(value); k < n; ++k)
                if (const SP21Node& part = m_store.At(value, k); part.kind == P21V_TYPED)
                    countRecord(m_store.Text(part));
    }
    const auto total = [&](const std::string& keyword, std::int64_t count) {
        const auto it = totals.find(keyword);
        return std::max(count, it == totals.end() ? 0 : it->second); // nested values are no records
    };
    std::vector<SP21Notice> notices;
    for (const auto& [keyword, count] : m_refused)
        notices.push_back({SP21Notice::NOT_BUILT, keyword, count, total(keyword, count)});
    for (const auto& [keyword, count] : m_unreached)
        notices.push_back({SP21Notice::NOT_READ, keyword, count, total(keyword, count)});
    if (m_unplaced > 0)
        notices.push_back({SP21Notice::NOT_PLACED, "NEXT_ASSEMBLY_USAGE_OCCURRENCE", m_unplaced, m_occurrences});
    // Kinds that may carry shape are warned of one by one; the rest (contexts, units, product
    // data, presentation) would bury those warnings and are counted in one notice.
    SP21Notice shapeless{SP21Notice::NO_SHAPE, std::string(), 0, 0};
    for (const auto& [keyword, count] : m_missingCounts) {
        if (StepKeywordCarriesNoShape(keyword)) {
            shapeless.count += count;
            ++shapeless.total;
        } else {
            notices.push_back({SP21Notice::UNSUPPORTED, keyword, count, total(keyword, count)});
        }
    }
    if (shapeless.count > 0)
        notices.push_back(shapeless);
    for (const auto& [kind, list] : {std::pair{SP21Notice::FACE_NOT_BUILT, &m_refusedFaces},
                                     std::pair{SP21Notice::FACE_CUT_SHORT, &m_shortFaces}}) {
        std::vector<std::uint32_t> faces = *list;
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
        for (std::uint32_t i : faces) {
            const SP21Node& record = Instance(i);
            std::string_view name;
            if (record.kind == P21V_TYPED && m_store.Count(record) > 0 && m_store.At(record, 0).kind == P21V_STRING)
                name = m_store.Text(m_store.At(record, 0));
            SP21Notice face{kind, FaceName(Keyword(i), name, m_numbers[i]), 1, 1};
            face.line = static_cast<std::int32_t>(record.line);
            notices.push_back(std::move(face));
        }
    }
    return notices;
}

bool StepKeywordCarriesNoShape(std::string_view keyword)
{
    const auto has = [keyword](std::string_view part) { return keyword.find(part) != std::string_view::npos; };
    // A context that places a shape (an assembly's part) is shape.
    if (has("SHAPE"))
        return false;
    static constexpr std::string_view kExact[] = {
        "PCURVE", "DEFINITIONAL_REPRESENTATION", "REPRESENTATION", "DIMENSIONAL_EXPONENTS", "GROUP",
    };
    for (const std::string_view exact : kExact)
        if (keyword == exact)
            return true;
    // (PRESENTATION is part of every REPRESENTATION: matched only as a word.)
    if (keyword.starts_with("PRODUCT") || keyword.starts_with("PRESENTATION") || has("_PRESENTATION"))
        return true;
    static constexpr std::string_view kParts[] = {
        // contexts, units and measures
        "CONTEXT", "UNIT", "MEASURE",
        // product and management data
        "APPLICATION_PROTOCOL", "PERSON", "ORGANIZATION", "ADDRESS", "DATE", "TIME", "APPROVAL",
        "SECURITY_CLASSIFICATION",
        "CERTIFICATION", "CONTRACT", "DOCUMENT", "ASSIGNMENT", "CC_DESIGN", "ROLE", "IDENTIFICATION", "ACTION",
        "EFFECTIVITY", "CONFIGURATION", "REQUEST", "ATTRIBUTE", "EXTERNAL", "CHARACTERIZED_OBJECT",
        // properties, tolerances and features
        "PROPERTY", "DESCRIPTIVE_REPRESENTATION_ITEM", "VALUE_REPRESENTATION_ITEM", "MATERIAL", "TOLERANCE", "DATUM",
        "DIMENSION",
        // presentation
        "STYLE", "COLOUR", "DRAUGHTING", "ANNOTATION", "TEXT", "CALLOUT", "LEADER", "FONT", "FILL_AREA",
        "INVISIBILITY", "LAYER", "PRE_DEFINED", "SYMBOL", "CAMERA", "VIEW_VOLUME", "PLANAR_BOX",
    };
    for (const std::string_view part : kParts)
        if (has(part))
            return true;
    return false;
}

void CSTEPEvaluator::MergeGeometry(std::uint32_t i, std::uint32_t j)
{
    if (i == 0 || j == 0 || i >= m_results.size() || j >= m_results.size())
        return;
    SP21Result& a = m_results[i];
    SP21Result& b = m_results[j];
    for (SP21Result* r : {&a, &b})
        if (!r->HasValue())
            *r = SP21Result::FromGeometry(nullptr);
    if (a.Index() != SP21Result::GEOMETRY)
        Fail(__LINE__, a.line, a.column, "Unexpected value.");
    if (b.Index() != SP21Result::GEOMETRY)
        Fail(__LINE__, b.line, b.column, "Unexpected value.");
    std::shared_ptr<CGeo> target;
    if (dynamic_cast<CGroupArray*>(a.GetGeometry().get()))
        target = std::move(a.GetGeometry());
    else if (dynamic_cast<CGroupArray*>(b.GetGeometry().get()))
        target = std::move(b.GetGeometry());
    else
        target = std::make_shared<CGroupArray>();
    auto* group = static_cast<CGroupArray*>(target.get());
    if (i != j) {
        for (SP21Result* r : {&a, &b})
            if (r->GetGeometry())
                if (std::unique_ptr<CGeo> copy = CGeo::Clone(r->GetGeometry().get()))
                    group->Add(std::move(copy));
    }
    a.GetGeometry() = target;
    b.GetGeometry() = target;
}

void CSTEPEvaluator::RunPostPass(std::uint32_t index)
{
    if (index == 0 || index >= m_instances.size())
        return;
    const SP21Node& value = Instance(index);
    if (value.kind != P21V_TYPED)
        return;
    const CSTEPEntity* prototype = PrototypeOf(value);
    if (!prototype)
        return;
    const std::uint32_t n = m_store.Count(value);
    std::vector<SP21Result*>& referenced = m_postPassReferences; // kept: one pass per instance
    referenced.assign(n, nullptr);
    for (std::uint32_t k = 0; k < n; ++k)
        if (const SP21Node& param = m_store.At(value, k);
            param.kind == P21V_REFERENCE && param.instance < m_results.size())
            referenced[k] = &m_results[param.instance];
    prototype->PostPass(m_results[index], referenced);
}

SP21Product CSTEPEvaluator::BuildGeometry()
{
    std::vector<std::uint32_t> roots = StepTopProductDefinitions(*this);
    const bool product = !roots.empty();
    for (std::uint32_t i = 1; i < m_instances.size() && roots.empty(); ++i)
        if (Keyword(i) == "SHAPE_DEFINITION_REPRESENTATION")
            roots.push_back(i);
    if (roots.empty())
        Fail(__LINE__, 0, 0, "Could not find STEP root pointer.");
    const std::uint32_t root = roots.front();
    SP21Levels levels = ComputeLevels(roots);
    // What the root reaches only through instances no entity reads (an assembly's mapped items,
    // a brep with voids) can never become part of the product: it is not read, and its faces
    // are reported as such instead of vanishing with their container.
    {
        const std::vector<bool> supported = ReachableThroughReadInstances(roots);
        for (std::uint32_t i = 1; i < levels.level.size() && i < supported.size(); ++i)
            if (!supported[i])
                levels.level[i] = SP21Levels::kUnreached;
    }
    m_unreached.clear();
    for (std::uint32_t i = 1; i < m_instances.size() && i < levels.level.size(); ++i)
        if (levels.level[i] == SP21Levels::kUnreached && IsFaceKeyword(Keyword(i)))
            Count(m_unreached, Keyword(i));
    EvaluateAll(levels);
    const SP21Result& result = m_results[root];
    if (product) {
        if (result.Index() != SP21Result::PRODUCT)
            throw CSTEPException(__LINE__, CSTEPException::kCommon, std::string(), result.line, result.column,
                                 "Unexpected value.");
        // The first top names the result; several tops are read side by side, each with its
        // parts placed (a top that is no product has no shape to give).
        SP21Product top = result.GetProduct();
        std::vector<std::shared_ptr<CGeo>> shapes;
        for (const std::uint32_t definition : roots) {
            SP21PlacedAssembly assembly = StepPlaceOccurrences(*this, definition, m_stop);
            m_occurrences += assembly.occurrences;
            m_unplaced += assembly.unplaced;
            if (assembly.geometry)
                shapes.push_back(std::move(assembly.geometry));
            else if (m_results[definition].Index() == SP21Result::PRODUCT)
                shapes.push_back(m_results[definition].GetProduct().geometry);
        }
        if (shapes.size() == 1) {
            top.geometry = std::move(shapes.front());
        } else {
            auto group = std::make_shared<CGroupArray>();
            for (const std::shared_ptr<CGeo>& shape : shapes)
                if (shape)
                    if (std::unique_ptr<CGeo> copy = CGeo::Clone(shape.get()))
                        group->Add(std::move(copy));
            top.geometry = std::move(group);
        }
        return top;
    }
    // The definition representation itself has no value: its used representation holds the shape.
    const SP21Node& definition = Instance(root);
    const SP21Result* shape = &result;
    if (m_store.Count(definition) >= 2 && m_store.At(definition, 1).kind == P21V_REFERENCE)
        shape = &m_results[m_store.At(definition, 1).instance];
    if (shape->Index() != SP21Result::GEOMETRY || !shape->GetGeometry())
        Fail(__LINE__, 0, 0, "No geometry in STEP file.");
    auto group = std::make_shared<CGroupArray>();
    if (std::unique_ptr<CGeo> copy = CGeo::Clone(shape->GetGeometry().get()))
        group->Add(std::move(copy));
    return SP21Product{std::string(), std::string(), std::move(group)};
}
