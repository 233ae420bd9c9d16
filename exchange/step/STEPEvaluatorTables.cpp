// The instance tables of the evaluator: building and linking them, the level walk, the
// evaluation in level order, value links and post passes.

#include "exchange/step/STEPEvaluator.h"
#include "foundation/Progress.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/GeoException.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <variant>

namespace {

[[noreturn]] void Fail(std::int32_t sourceLine, std::uint64_t line, std::uint64_t column, const char* message)
{
    throw CSTEPException(sourceLine, CSTEPException::kEvaluator, std::string(), line, column, message);
}

// Calls f(reference value) for every reference in v, through typed parameters, lists and
// complex lists. Parsed trees are bounded in depth, so the recursion is too.
template <class F>
void ForEachReference(SP21Value& v, const F& f)
{
    if (v.kind == P21V_REFERENCE)
        f(v);
    for (SP21Value& element : v.list)
        ForEachReference(element, f);
}

template <class F>
void ForEachReference(const SP21Value& v, const F& f)
{
    if (v.kind == P21V_REFERENCE)
        f(v);
    for (const SP21Value& element : v.list)
        ForEachReference(element, f);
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

} // namespace

std::uint32_t CSTEPEvaluator::IndexOf(std::uint64_t number) const
{
    if (number == 0 || m_numbers.size() < 2)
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
    const std::size_t records = file.data.size();
    CPhaseProgress progress(records, m_stop);
    ReportProgressText(PROGRESS_DESCRIPTION, CString("(2/3) Generating STEP entities."));
    // Numbers and the record that defines each (a later record with the same number wins).
    std::vector<std::pair<std::uint64_t, std::size_t>> numbered;
    for (std::size_t k = 0; k < file.data.size(); ++k) {
        const SP21Record& record = file.data[k];
        if (record.kind != P21R_INSTANCE)
            continue;
        if (record.instance < 1)
            Fail(__LINE__, record.value.line, record.value.column, "Invalid instance number.");
        numbered.emplace_back(record.instance, k);
    }
    if (numbered.size() >= UINT32_MAX)
        Fail(__LINE__, 0, 0, "Too many instances.");
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    m_numbers.assign(1, 0);
    m_numbers.reserve(numbered.size() + 1);
    m_instances.clear();
    m_instances.reserve(numbered.size() + 1);
    m_instances.emplace_back();
    m_byNumber.clear();
    for (std::size_t k = 0; k < numbered.size(); ++k) {
        if (k + 1 < numbered.size() && numbered[k + 1].first == numbered[k].first)
            continue; // the later one follows in the stable order
        m_numbers.push_back(numbered[k].first);
        m_instances.push_back(std::move(file.data[numbered[k].second].value));
        if (progress.At(k))
            ReportProgressText(PROGRESS_LABEL2, CString::Format("%d/%d", static_cast<int>(k + 1), static_cast<int>(records)));
    }
    // The emptied records and the sort table go before the other tables are made: the file's
    // values are held once, not twice over.
    std::vector<SP21Record>().swap(file.data);
    std::vector<std::pair<std::uint64_t, std::size_t>>().swap(numbered);
    // Numbers as most files write them (nearly 1..n): a direct table from number to index, so
    // linking costs no search; sparse numbers keep the binary search.
    if (m_numbers.back() <= 2 * static_cast<std::uint64_t>(m_numbers.size()) + 1024) {
        m_byNumber.assign(static_cast<std::size_t>(m_numbers.back()) + 1, 0);
        for (std::uint32_t i = 1; i < m_numbers.size(); ++i)
            m_byNumber[static_cast<std::size_t>(m_numbers[i])] = i;
    }
    m_results.assign(m_instances.size(), SP21Result());
    m_dependants.clear();
    m_links.clear();
    m_missing.clear();
    m_missingCounts.clear();
    m_refused.clear();
    m_unreached.clear();

    for (SP21Value& value : m_instances)
        ForEachReference(value, [this](SP21Value& ref) { ref.instance = IndexOf(ref.instance); });

    // LinkPass: inner typed parameters before the one that holds them; complex lists not walked.
    for (std::uint32_t i = 1; i < m_instances.size(); ++i) {
        const auto walk = [&](SP21Value& v, const auto& self) -> void {
            if (v.kind == P21V_COMPLEX)
                return;
            for (SP21Value& element : v.list)
                self(element, self);
            if (v.kind == P21V_TYPED)
                if (const CSTEPEntity* prototype = m_registry->Find(v.text))
                    prototype->LinkPass(i, v, *this);
        };
        // A LinkPass may stamp contexts on other instances but never reshapes a tree or the
        // table, so the reference into the table stays valid.
        walk(m_instances[i], walk);
    }
}

void CSTEPEvaluator::StampContext(SP21Value& items, std::uint32_t context)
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
    std::vector<SP21Value*> pending;
    if (context < m_stampMark.size()) {
        m_stampMark[context] = m_stampWalk;
        pending.push_back(&m_instances[context]);
        while (!pending.empty()) {
            SP21Value* v = pending.back();
            pending.pop_back();
            if (v->kind == P21V_REFERENCE) {
                if (v->instance < m_instances.size() && m_stampMark[v->instance] != m_stampWalk) {
                    m_stampMark[v->instance] = m_stampWalk;
                    pending.push_back(&m_instances[v->instance]);
                }
            } else {
                for (SP21Value& element : v->list)
                    pending.push_back(&element);
            }
        }
    }
    for (SP21Value& element : items.list)
        if (element.kind == P21V_REFERENCE)
            pending.push_back(&element);
    while (!pending.empty()) {
        SP21Value* v = pending.back();
        pending.pop_back();
        v->context = context;
        if (v->kind == P21V_REFERENCE) {
            const std::uint64_t r = v->instance;
            if (r != 0 && r < m_instances.size() && m_stampMark[r] != m_stampWalk) {
                m_stampMark[r] = m_stampWalk;
                pending.push_back(&m_instances[r]);
            }
        } else if (v->kind == P21V_TYPED || v->kind == P21V_LIST || v->kind == P21V_COMPLEX) {
            for (SP21Value& element : v->list)
                pending.push_back(&element);
        }
    }
}

SP21Levels CSTEPEvaluator::ComputeLevels(std::uint32_t root) const
{
    SP21Levels levels;
    levels.level.assign(m_instances.size(), SP21Levels::kUnreached);
    if (root == 0 || root >= m_instances.size())
        return levels;
    const std::int64_t limit = static_cast<std::int64_t>(m_instances.size());
    std::vector<std::pair<std::uint32_t, std::int32_t>> pending{{root, 0}};
    while (!pending.empty()) {
        std::uint32_t i = pending.back().first;
        std::int32_t a = pending.back().second;
        pending.pop_back();
        for (;;) {
            if (levels.level[i] >= a)
                break;
            if (a > limit || -static_cast<std::int64_t>(a) > limit)
                Fail(__LINE__, m_instances[i].line, m_instances[i].column, "Reference cycle.");
            levels.level[i] = a;
            levels.lowest = std::min(levels.lowest, a);
            levels.highest = std::max(levels.highest, a);
            ForEachReference(m_instances[i], [&](const SP21Value& ref) {
                if (ref.instance != 0)
                    pending.emplace_back(static_cast<std::uint32_t>(ref.instance), a + 1);
            });
            if (!m_dependants.empty())
                if (const auto it = m_dependants.find(i); it != m_dependants.end())
                    for (std::uint32_t d : it->second)
                        pending.emplace_back(d, a - 1);
            const std::uint32_t c = m_instances[i].context;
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
    std::vector<bool> reached(m_instances.size(), false);
    if (root == 0 || root >= m_instances.size())
        return reached;
    const auto read = [this](const SP21Value& value) {
        if (value.kind == P21V_TYPED)
            return m_registry->Find(value.text) != nullptr;
        if (value.kind != P21V_COMPLEX)
            return true;
        std::vector<std::string> keywords;
        for (const SP21Value& part : value.list)
            if (part.kind == P21V_TYPED)
                keywords.push_back(part.text);
        return ChooseComplexEntity(keywords) != nullptr;
    };
    std::vector<std::uint32_t> pending{root};
    reached[root] = true;
    const auto visit = [&](std::uint64_t i) {
        if (i != 0 && i < reached.size() && !reached[i]) {
            reached[i] = true;
            pending.push_back(static_cast<std::uint32_t>(i));
        }
    };
    while (!pending.empty()) {
        const std::uint32_t i = pending.back();
        pending.pop_back();
        const SP21Value& value = m_instances[i];
        if (i != root && !read(value))
            continue; // reached, reported as unsupported, but nothing beyond it is read
        ForEachReference(value, [&](const SP21Value& ref) { visit(ref.instance); });
        if (const auto it = m_dependants.find(i); it != m_dependants.end())
            for (std::uint32_t d : it->second)
                visit(d);
        visit(value.context);
    }
    return reached;
}

void CSTEPEvaluator::EvaluateAll(const SP21Levels& levels)
{
    const std::size_t n = std::min(levels.level.size(), m_instances.size());
    ReportProgressText(PROGRESS_DESCRIPTION, CString("(3/3) Generating geometry"));
    ReportProgressText(PROGRESS_LABEL2, CString());
    if (levels.lowest <= levels.highest) {
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(levels.highest) - levels.lowest + 1);
        CPhaseProgress progress(span * n, m_stop);
        // Buckets by level, each in ascending index order: one pass instead of one per level.
        std::vector<std::vector<std::uint32_t>> buckets(
            static_cast<std::size_t>(static_cast<std::int64_t>(levels.highest) - levels.lowest + 1));
        for (std::uint32_t j = 1; j < n; ++j)
            if (levels.level[j] != SP21Levels::kUnreached)
                buckets[static_cast<std::size_t>(levels.level[j] - levels.lowest)].push_back(j);
        for (auto bucket = buckets.rbegin(); bucket != buckets.rend(); ++bucket) {
            const std::uint64_t done = static_cast<std::uint64_t>(bucket - buckets.rbegin()) * n;
            // A level's styled items first: their items lie deeper and are built, and a shell or
            // representation of the same level that copies an item must copy it coloured,
            // whatever the numbering.
            for (std::uint32_t j : *bucket)
                if (m_instances[j].text == "STYLED_ITEM")
                    EvaluateInstance(j);
            for (std::uint32_t j : *bucket) {
                if (m_instances[j].text != "STYLED_ITEM") // always empty: done above
                    EvaluateInstance(j);
                progress.At(done + j);
            }
        }

        for (const auto& [i, links] : m_links)
            for (const SValueLink& link : links)
                if (link.kind == LINK_MERGE)
                    MergeGeometry(i, link.target);
        for (const auto& [i, links] : m_links)
            for (const SValueLink& link : links)
                if (link.kind == LINK_COPY)
                    m_results[i] = m_results[link.target];
        for (const auto& bucket : buckets)
            for (std::uint32_t k : bucket)
                RunPostPass(k);
    }
}

void CSTEPEvaluator::EvaluateInstance(std::uint32_t index)
{
    if (index == 0 || index >= m_results.size() || m_results[index].HasValue())
        return;
    SP21Result result = ParamToResult(m_instances[index]);
    result.instance = m_numbers[index];
    if (result.Index() == SP21Result::GEOMETRY) {
        const std::shared_ptr<CGeo>& geo = result.GetGeometry();
        if (geo && geo->GetName().IsEmpty()) {
            char name[96];
            std::snprintf(name, sizeof name, " (#%llu)", static_cast<unsigned long long>(result.instance));
            geo->SetName(CString(result.keyword + name));
        }
    }
    m_results[index] = std::move(result);
}

namespace {

// Faces whose empty value means a face missing from the part, whatever emptied it.
bool IsFaceKeyword(std::string_view keyword)
{
    return keyword == "ADVANCED_FACE" || keyword == "FACE_SURFACE";
}

} // namespace

SP21Result CSTEPEvaluator::CallStepFunction(const SP21Value& typed)
{
    const CSTEPEntity* prototype = m_registry->Find(typed.text);
    if (!prototype) {
        // Counted for the job's log; the debug output stays quiet.
        m_missing.insert(typed.text);
        ++m_missingCounts[typed.text];
        return {};
    }
    std::vector<SP21Result> attributes;
    attributes.reserve(typed.list.size());
    for (const SP21Value& param : typed.list)
        attributes.push_back(ParamToResult(param));
    // Only refused data empties the instance; a program error (out of range, allocation) ends
    // the read instead of passing as a missing face.
    SP21Result result;
    try {
        result = prototype->Evaluate(attributes);
    } catch (const CSTEPEmptyValue&) {
        ++m_refused[typed.text]; // a strict read met an instance that could not be built
        return {};
    } catch (const std::bad_variant_access&) {
        ++m_refused[typed.text]; // a direct read of the wrong kind
        return {};
    } catch (const CGeoException&) {
        ++m_refused[typed.text]; // a geometry builder refused the data
        return {};
    } catch (const std::invalid_argument&) {
        ++m_refused[typed.text];
        return {};
    }
    if (!result.HasValue() && IsFaceKeyword(typed.text))
        ++m_refused[typed.text];
    result.keyword = typed.text;
    return result;
}

std::vector<SP21Notice> CSTEPEvaluator::Notices() const
{
    std::map<std::string_view, std::int64_t, std::less<>> totals;
    for (const SP21Value& value : m_instances) {
        if (value.kind == P21V_TYPED)
            ++totals[value.text];
        else if (value.kind == P21V_COMPLEX)
            for (const SP21Value& part : value.list)
                if (part.kind == P21V_TYPED)
                    ++totals[part.text];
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
    for (const auto& [keyword, count] : m_missingCounts)
        notices.push_back({SP21Notice::UNSUPPORTED, keyword, count, total(keyword, count)});
    return notices;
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
    const SP21Value& value = m_instances[index];
    if (value.kind != P21V_TYPED)
        return;
    const CSTEPEntity* prototype = m_registry->Find(value.text);
    if (!prototype)
        return;
    std::vector<SP21Result*> referenced(value.list.size(), nullptr);
    for (std::size_t k = 0; k < value.list.size(); ++k)
        if (value.list[k].kind == P21V_REFERENCE && value.list[k].instance < m_results.size())
            referenced[k] = &m_results[value.list[k].instance];
    prototype->PostPass(m_results[index], referenced);
}

SP21Product CSTEPEvaluator::BuildGeometry()
{
    std::uint32_t root = 0;
    bool product = false;
    for (const char* keyword : {"PRODUCT_DEFINITION", "SHAPE_DEFINITION_REPRESENTATION"}) {
        for (std::uint32_t i = 1; i < m_instances.size() && root == 0; ++i)
            if (m_instances[i].kind == P21V_TYPED && m_instances[i].text == keyword)
                root = i;
        if (root != 0) {
            product = keyword[0] == 'P';
            break;
        }
    }
    if (root == 0)
        Fail(__LINE__, 0, 0, "Could not find STEP root pointer.");
    SP21Levels levels = ComputeLevels(root);
    // What the root reaches only through instances no entity reads (an assembly's mapped items,
    // a brep with voids) can never become part of the product: it is not read, and its faces
    // are reported as such instead of vanishing with their container.
    const std::vector<bool> supported = ReachableThroughReadInstances(root);
    for (std::uint32_t i = 1; i < levels.level.size() && i < supported.size(); ++i)
        if (!supported[i])
            levels.level[i] = SP21Levels::kUnreached;
    m_unreached.clear();
    for (std::uint32_t i = 1; i < m_instances.size() && i < levels.level.size(); ++i)
        if (levels.level[i] == SP21Levels::kUnreached && m_instances[i].kind == P21V_TYPED &&
            IsFaceKeyword(m_instances[i].text))
            ++m_unreached[m_instances[i].text];
    EvaluateAll(levels);
    const SP21Result& result = m_results[root];
    if (product) {
        if (result.Index() != SP21Result::PRODUCT)
            throw CSTEPException(__LINE__, CSTEPException::kCommon, std::string(), result.line, result.column,
                                 "Unexpected value.");
        return result.GetProduct();
    }
    // The definition representation itself has no value: its used representation holds the shape.
    const SP21Value& definition = m_instances[root];
    const SP21Result* shape = &result;
    if (definition.list.size() >= 2 && definition.list[1].kind == P21V_REFERENCE)
        shape = &m_results[definition.list[1].instance];
    if (shape->Index() != SP21Result::GEOMETRY || !shape->GetGeometry())
        Fail(__LINE__, 0, 0, "No geometry in STEP file.");
    auto group = std::make_shared<CGroupArray>();
    if (std::unique_ptr<CGeo> copy = CGeo::Clone(shape->GetGeometry().get()))
        group->Add(std::move(copy));
    return SP21Product{std::string(), std::string(), std::move(group)};
}
