// The IGES entity graph: entity creation, roots, use status, preparation, the parallel build
// passes, the finish step of each entry and the ordered result.

#include "exchange/CadJob.h"
#include "exchange/ProgressText.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesItem.h"
#include "foundation/Exceptions.h"
#include "foundation/Progress.h"
#include "geometry/core/Geo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "platform/ParallelFor.h"
#include "platform/ParallelNeeds.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <utility>

namespace {

constexpr int kMaxBuildPasses = 20;
constexpr std::size_t kMaxNameLength = 80;
constexpr std::uint32_t kDefaultColour = 0xFFFFFF;
constexpr std::uint32_t kVisibleTopDown = 0x1000; // groups pass the visibility to their members

// Most entries take a microsecond or less to prepare. Handed out one at a time, the threads met
// at the loop counter and on neighbouring entries at every step and ran slower together than
// one alone: each takes a run of neighbours instead.
constexpr std::int64_t kEntriesPerRun = 16;
// The build's thread 0 looks at the count of entries built after every so many of its own.
constexpr std::int32_t kEntriesPerReport = 16;

// Rough costs of an entry, so that a small file or a pass only a few entries take runs on the
// calling thread alone: waking the team costs more than such a pass, and on a busy machine a
// woken thread that waits for a processor holds up the end of every pass. Measured on the
// generated trimmed-surface files (bench/iges_read_bench.cpp): preparing an entry about 30 ns,
// building one about 2 to 3 us.
constexpr std::int64_t kPrepareNanosPerEntry = 30;
constexpr std::int64_t kBuildNanosPerEntry = 2'000;
// A build of fewer entries (a stretch of passes run as one loop) runs on the calling thread
// alone. By their cost alone a few hundred entries would take several threads, yet the entries
// allocate much and a second thread builds each at up to 1.4 times the processor time of one
// alone. Measured with bench/iges_read_bench.cpp BM_IgesBuildThreads (one against two threads
// of an 8-core virtual machine): the file of 20,000 entities (7,500 entries to build, 20 ms)
// built 1.4 times as fast on two idle cores, yet read only 1.01 to 1.05 times as fast for 1.2
// times the processor time, and on two busy ones (or two that share a physical core) built 0.87
// to 1.03 times as fast; the file of 160,000 (60,000 entries) read 1.11 times as fast on idle
// cores for 1.12 times the processor time.
constexpr std::int64_t kParallelBuildEntries = 20'000;

// body(begin, end, thread) for runs of [0, n) on up to `threads` threads.
template <class Body>
void ForEachRun(std::int64_t n, std::int64_t nanosPerEntry, Body&& body, int threads)
{
    const std::int64_t runs = (n + kEntriesPerRun - 1) / kEntriesPerRun;
    platform::ParallelFor(
        runs, platform::ParallelSchedule::kDynamic, platform::ParallelCost {nanosPerEntry * kEntriesPerRun},
        [&](std::int64_t run, int thread) { body(run * kEntriesPerRun, std::min(n, (run + 1) * kEntriesPerRun), thread); },
        threads);
}

// Colour numbers 1-8, 0x00BBGGRR.
constexpr std::array<std::uint32_t, 8> kColourTable = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                                       0x00FFFF, 0x7F00FF, 0xFFFF00, 0xFFFFFF};

struct STypeInfo {
    std::int32_t type;
    const char* name;
    int outputClass;
    bool makesGeometry;
};

constexpr STypeInfo kTypes[] = {
    {100, "T100", 6, true},  {102, "T102", 5, true},  {104, "T104", 6, true},  {106, "T106", 6, true},
    {108, "T108", 6, true},  {110, "T110", 6, true},  {112, "T112", 6, true},  {114, "T114", 4, true},
    {116, "T116", 6, true},  {118, "T118", 4, true},  {120, "T120", 4, true},  {122, "T122", 4, true},
    {123, "T123", -1, true}, {124, "T124", -1, false}, {126, "T126", 6, true}, {128, "T128", 4, true},
    {140, "T140", 4, true},  {141, "T141", -1, true}, {142, "T142", 3, true},  {143, "T143", 3, true},
    {144, "T144", 3, true},  {186, "T186", 1, true},  {190, "T190", 4, true},  {192, "T192", 4, true},
    {194, "T194", 4, true},  {196, "T196", 4, true},  {198, "T198", 4, true},  {212, "T212", -1, false},
    {308, "T308", -1, true}, {314, "T314", -1, false}, {402, "T402", 0, false}, {406, "T406", -1, false},
    {408, "T408", 0, true},  {410, "T410", -1, false}, {502, "T502", -1, false}, {504, "T504", -1, true},
    {508, "T508", -1, true}, {510, "T510", 3, true},  {514, "T514", 2, true},
};

const STypeInfo* Info(std::int32_t type)
{
    for (const STypeInfo& t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

bool IsTrimmedType(std::int32_t type)
{
    return type == 143 || type == 144 || type == 510;
}

} // namespace

int IgesOutputClass(std::int32_t type)
{
    const STypeInfo* t = Info(type);
    return t ? t->outputClass : -1;
}

bool IgesTypeMakesGeometry(std::int32_t type)
{
    const STypeInfo* t = Info(type);
    return t && t->makesGeometry;
}

const char* IgesTypeName(std::int32_t type)
{
    const STypeInfo* t = Info(type);
    return t ? t->name : "T?";
}

// ---- CIgesItem ----

CIgesItem::~CIgesItem() = default;

void igesbuild::ScaleGeometry(CGeo* geo, double f)
{
    if (geo)
        geo->TransformAbout(CVektor{f, f, f}, CVertex{0.0, 0.0, 0.0});
}

bool CIgesItem::ModelSpace() const
{
    const CIgesDirEntry* e = m_file->Entry(m_index);
    return e && e->useStatus == 2;
}

std::unique_ptr<CGeo> CIgesItem::TrimWithLoops(const CFaceLoops& loops)
{
    if (std::unique_ptr<CGeo> bounded = BuildBoundedSurface(loops))
        return bounded;
    if (!geometry)
        return nullptr;
    std::unique_ptr<CGeo> copy = CGeo::Clone(geometry.get());
    auto* surface = dynamic_cast<CSurface*>(copy.get());
    if (!surface)
        return copy;
    if (loops.loopSpace == LOOPS_IN_PARAMETER_SPACE) {
        surface->AttachTrimLoops(loops);
        if (m_file->TypeOf(m_index) == 120)
            surface->ReparametrizeTrimLoops();
    } else {
        surface->TriangulateTrimmedFace(loops);
    }
    return copy;
}

// ---- CIGSFile: the graph ----

CIGSFile::~CIGSFile() = default;

CIgesItem* CIGSFile::Item(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

const CGeo* CIGSFile::GeometryOf(std::int32_t index) const
{
    const CIgesItem* item = Item(index);
    return item ? item->geometry.get() : nullptr;
}

std::int32_t CIGSFile::TypeOf(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return 0;
    return m_entries[static_cast<std::size_t>(index)].type;
}

CIgesDirEntry* CIGSFile::Entry(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return nullptr;
    return &m_entries[static_cast<std::size_t>(index)];
}

CString CIGSFile::MakeName(std::int32_t index) const
{
    const CIgesDirEntry& e = m_entries[static_cast<std::size_t>(index)];
    const CGeo* geo = GeometryOf(index);
    CString name = geo ? geo->GetName() : CString();
    if (name.IsEmpty()) {
        // Appended piece by piece: GCC 12 warns (wrongly) about "literal" + std::string&&.
        std::string text = "T";
        text += std::to_string(e.type);
        text += ':';
        if (e.label.find_first_not_of(' ') != std::string::npos)
            text += e.label + "_";
        if (e.subscript != 0)
            text += std::to_string(e.subscript);
        name = IgesText(text);
    } else if (name.GetLength() > static_cast<int>(kMaxNameLength)) {
        name = name.Left(static_cast<int>(kMaxNameLength));
    }
    std::string ordinal = ":";
    ordinal += std::to_string(e.ordinal);
    return name + CString(ordinal);
}

void CIGSFile::CreateEntities()
{
    const std::int32_t n = static_cast<std::int32_t>(m_entries.size());
    ReportProgress(PROGRESS_LOAD_CAD, n);
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Reading file: %s", {m_job.FileName()}));
    m_items.clear();
    m_items.resize(m_entries.size());
    const std::int32_t step = std::max<std::int32_t>(1, n / 100);
    std::int32_t count = 0, last = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (!IsSupportedIgesType(m_entries[static_cast<std::size_t>(i)].type))
            continue;
        if (m_job.Stopped())
            return;
        m_reading = i;
        std::unique_ptr<CIgesItem> partial;
        std::unique_ptr<CIgesItem> item;
        try {
            item = ReadIgesEntity(*this, i, partial);
        } catch (const CExceptionBase&) {
            // Numbers the kernel refused (knots, weights, degrees, segment counts): the entity
            // is not read. A program error is no refusal and ends the read.
            item.reset();
        }
        if (item) {
            m_items[static_cast<std::size_t>(i)] = std::move(item);
            ++m_stats.read;
        } else {
            m_job.Report(CADMSG_IGES_PARAMETER, m_seq);
            ++m_stats.failed;
            m_items[static_cast<std::size_t>(i)] = std::move(partial);
        }
        if (++count >= last + step) {
            last = count;
            ReportProgress(PROGRESS_SET_POS, count);
            ReportProgressText(PROGRESS_LABEL2, ProgressText("Reading entities: %d / %d", {ProgressCount(count), ProgressCount(n)}));
        }
    }
    m_reading = -1;
}

void CIGSFile::MarkRoots()
{
    std::vector<std::int32_t> stack, refs;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        CIgesDirEntry& e = m_entries[i];
        if (e.entityUse > 0 || e.type == 308 || (e.subordinate != 0 && e.subordinate != 2) || e.mark != 0 ||
            !IsSupportedIgesType(e.type))
            continue;
        e.mark = 1;
        // Everything a root reaches, walked with a stack: the mark is the visited flag.
        stack.assign(1, static_cast<std::int32_t>(i));
        while (!stack.empty()) {
            const std::int32_t at = stack.back();
            stack.pop_back();
            const CIgesItem* item = Item(at);
            if (!item)
                continue;
            refs.clear();
            item->GetReferences(refs);
            for (std::int32_t r : refs) {
                CIgesDirEntry* re = Entry(r);
                if (!re || re->mark != 0 || !IsSupportedIgesType(re->type))
                    continue;
                re->mark = 1;
                stack.push_back(r);
            }
        }
    }
}

void CIGSFile::AssignUseStatus()
{
    if (m_unitFactor == 1.0)
        return;
    // Classes with an own status stop a walk at a set one. The others pass the status on at
    // every visit; passing the same value on a second time changes nothing (what it reaches
    // was decided the first time), so each passes each value on once: a cycle ends, and a long
    // chain costs its length, not its length squared.
    std::vector<std::uint8_t> passed(m_entries.size(), 0);
    std::vector<std::pair<std::int32_t, int>> stack, refs;
    const auto setUseStatus = [&](std::int32_t start, int status) {
        stack.assign(1, {start, status});
        while (!stack.empty()) {
            const auto [at, a] = stack.back();
            stack.pop_back();
            const CIgesItem* item = Item(at);
            if (!item)
                continue;
            CIgesDirEntry& e = m_entries[static_cast<std::size_t>(at)];
            const int own = item->OwnStatus(a);
            if (own >= 0) {
                if (e.useStatus != 0)
                    continue;
                e.useStatus = own;
            } else {
                const auto bit = static_cast<std::uint8_t>(1u << std::clamp(a, 0, 3));
                if (passed[static_cast<std::size_t>(at)] & bit)
                    continue;
                passed[static_cast<std::size_t>(at)] |= bit;
            }
            refs.clear();
            item->GetStatusRefs(a, refs);
            for (auto it = refs.rbegin(); it != refs.rend(); ++it)
                stack.push_back(*it);
        }
    };
    // Parameter-space curves first, whatever the file order of a curve and its user: a curve
    // converted to millimetres would no longer lie in its surface's domain.
    std::vector<std::int32_t> curves;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const CIgesDirEntry& e = m_entries[i];
        const CIgesItem* item = Item(static_cast<std::int32_t>(i));
        if (!item || e.mark != 1 || (e.type != 141 && e.type != 142 && e.type != 508))
            continue;
        curves.clear();
        item->GetParameterCurves(curves);
        for (std::int32_t c : curves)
            setUseStatus(c, 1);
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].mark == 1 && Item(static_cast<std::int32_t>(i)))
            setUseStatus(static_cast<std::int32_t>(i), 0);
}

void CIGSFile::ApplyTransformation(std::int32_t index, bool scaleTranslation)
{
    CIgesDirEntry& e = m_entries[static_cast<std::size_t>(index)];
    CIgesItem* item = Item(index);
    if (e.transformation < 0 || !item || !item->geometry)
        return;
    CMatrix m = CMatrix::Identity4();
    if (TypeOf(e.transformation) == 124)
        if (const auto* t = dynamic_cast<const CIgesT124*>(Item(e.transformation)))
            m = t->matrix;
    if (scaleTranslation)
        for (int r = 0; r < 3; ++r)
            m(r, 3) *= m_unitFactor;
    item->geometry->Transform(m);
    e.transformation = -1;
}

void CIGSFile::PrepareEntities()
{
    const std::int64_t n = static_cast<std::int64_t>(m_entries.size());
    ForEachRun(
        n, kPrepareNanosPerEntry,
        [this](std::int64_t begin, std::int64_t end, int) {
            if (m_job.StopRequested())
                return;
            for (std::int64_t i = begin; i < end; ++i) {
                const auto index = static_cast<std::int32_t>(i);
                CIgesDirEntry& e = m_entries[static_cast<std::size_t>(i)];
                CIgesItem* item = Item(index);
                if (e.mark != 1 || !item)
                    continue;
                ApplyTransformation(index, false);
                item->Scale(m_unitFactor);
                if (e.type == 128)
                    if (auto* surface = dynamic_cast<CNurbsSurf*>(item->geometry.get()))
                        if (!surface->FindDegenerateBoundaries()) {
                            e.error = 1;
                            item->geometry.reset();
                            item->built = false;
                        }
            }
        },
        m_threads);
    for (const CIgesDirEntry& e : m_entries)
        if (e.error)
            m_job.Report(CADMSG_ZERO_AREA, e.parameterPointer);
}

void CIGSFile::FinishGeometry(std::int32_t index)
{
    CIgesDirEntry& e = m_entries[static_cast<std::size_t>(index)];
    // The references of a pass-built entity are in millimetres already: so is the translation.
    ApplyTransformation(index, m_unitFactor != 1.0);
    CIgesItem* item = Item(index);
    if (!item || !item->geometry)
        return;
    CGeo& geo = *item->geometry;
    geo.SetName(MakeName(index));
    if (!((e.type == 308 || e.type == 408) && e.hierarchy == 1)) {
        std::uint32_t colour = kDefaultColour;
        if (e.colour >= 1 && e.colour <= 8)
            colour = kColourTable[static_cast<std::size_t>(e.colour - 1)];
        else if (e.colour < 0 && e.colour != INT32_MIN)
            if (TypeOf(-e.colour / 2) == 314)
                if (const auto* c = dynamic_cast<const CIgesT314*>(Item(-e.colour / 2)))
                    colour = c->colour;
        geo.SetColor(colour);
    }
    std::uint32_t visible = e.blankStatus == 0 ? 1 : 0;
    if (e.hierarchy == 0 && e.type != 402)
        visible += kVisibleTopDown;
    geo.SetVisible(visible);
}

void CIGSFile::BuildEntry(std::int32_t index)
{
    CIgesItem& item = *m_items[static_cast<std::size_t>(index)];
    try {
        item.BuildGeometry();
    } catch (const CExceptionBase&) {
        // Data the kernel refused: the entity builds nothing.
        item.geometry.reset();
    }
    item.built = true;
    if (item.geometry)
        item.geometry->DeleteTrirep();
    // A 308 changes its members' own geometry when it finishes: after the pass.
    if (TypeOf(index) != 308)
        FinishGeometry(index);
}

void CIGSFile::BuildPasses()
{
    // The entries still to build, in file order, and each one's slot in that list.
    std::int32_t n = 0;
    std::vector<std::int32_t> pending;
    std::vector<std::int32_t> slotOf(m_entries.size(), -1);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].mark != 1 || !m_items[i])
            continue;
        ++n;
        if (!m_items[i]->built) {
            slotOf[i] = static_cast<std::int32_t>(pending.size());
            pending.push_back(static_cast<std::int32_t>(i));
        }
    }
    ReportProgress(PROGRESS_SET_UPPER, n);
    const std::int32_t step = std::max<std::int32_t>(1, n / 100);

    // The awaited lists, asked once: an entry waits for each awaited pending entry (once per
    // mention) and forever for an awaited one that will never be built (an unmarked one, or
    // one outside the graph); a missing, unsupported or already built entry makes it wait for
    // nothing. awaited[awaitedStart[k] .. awaitedStart[k + 1]) are the slots slot k waits for.
    constexpr std::int32_t kWaitsForever = -1;
    std::vector<std::int32_t> waits(pending.size(), 0), awaitedStart(pending.size() + 1, 0), awaited, asked;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        asked.clear();
        m_items[static_cast<std::size_t>(pending[k])]->GetAwaited(asked);
        const std::size_t first = awaited.size();
        for (const std::int32_t r : asked) {
            const CIgesItem* ri = Item(r);
            if (!ri || !IsSupportedIgesType(TypeOf(r)) || ri->built)
                continue;
            const std::int32_t from = slotOf[static_cast<std::size_t>(r)];
            if (from < 0) {
                waits[k] = kWaitsForever;
                awaited.resize(first);
                break;
            }
            awaited.push_back(from);
            ++waits[k];
        }
        awaitedStart[k + 1] = static_cast<std::int32_t>(awaited.size());
    }
    // Who waits for each slot, gathered by slot.
    std::vector<std::int32_t> waiterStart(pending.size() + 1, 0);
    for (const std::int32_t from : awaited)
        ++waiterStart[static_cast<std::size_t>(from) + 1];
    for (std::size_t k = 0; k < pending.size(); ++k)
        waiterStart[k + 1] += waiterStart[k];
    std::vector<std::int32_t> waiters(awaited.size());
    {
        std::vector<std::int32_t> fill(waiterStart.begin(), waiterStart.end() - 1);
        for (std::size_t k = 0; k < pending.size(); ++k)
            for (std::int32_t a = awaitedStart[k]; a < awaitedStart[k + 1]; ++a)
                waiters[static_cast<std::size_t>(fill[static_cast<std::size_t>(awaited[static_cast<std::size_t>(a)])]++)] =
                    static_cast<std::int32_t>(k);
    }

    // The passes: each takes, in file order, the entries whose awaited entries are all in the
    // passes before it (their wait count reached zero there). `order` lists the slots pass by
    // pass; an entry left out waits forever or lies beyond the last pass and is never built.
    std::vector<std::int32_t> order, passEnd;
    std::vector<std::uint8_t> ready(pending.size(), 0);
    for (std::size_t k = 0; k < pending.size(); ++k)
        if (waits[k] == 0)
            order.push_back(static_cast<std::int32_t>(k));
    for (std::size_t begin = 0; passEnd.size() < kMaxBuildPasses && begin < order.size();) {
        const std::size_t end = order.size();
        passEnd.push_back(static_cast<std::int32_t>(end));
        std::size_t first = pending.size(), past = 0;
        for (std::size_t p = begin; p < end; ++p) {
            const auto slot = static_cast<std::size_t>(order[p]);
            for (std::int32_t w = waiterStart[slot]; w < waiterStart[slot + 1]; ++w) {
                const auto to = static_cast<std::size_t>(waiters[static_cast<std::size_t>(w)]);
                if (waits[to] != kWaitsForever && --waits[to] == 0) {
                    ready[to] = 1;
                    first = std::min(first, to);
                    past = std::max(past, to + 1);
                }
            }
        }
        if (passEnd.size() < kMaxBuildPasses)
            for (std::size_t k = first; k < past; ++k)
                if (ready[k]) {
                    ready[k] = 0;
                    order.push_back(static_cast<std::int32_t>(k));
                }
        begin = end;
    }
    m_stats.passes = static_cast<std::int32_t>(passEnd.size());
    std::vector<std::int32_t> place(pending.size(), -1);
    for (std::size_t p = 0; p < order.size(); ++p)
        place[static_cast<std::size_t>(order[p])] = static_cast<std::int32_t>(p);

    // An entry is built as soon as the entries it awaits are, not after the whole pass before
    // (platform::ParallelForNeeds), with the same result: a builder reads only the geometry of
    // entries it awaits, which lie in earlier passes and are finished when it starts. Only the
    // steps that change other entries' geometry once their own pass is built (a 308's finish,
    // AfterPass) need the passes: such a pass ends a stretch of passes run as one loop, and
    // its steps run after that loop, in the order of the pass.
    const auto actsAfterPass = [this, &pending](std::int32_t slot) {
        const std::int32_t index = pending[static_cast<std::size_t>(slot)];
        return TypeOf(index) == 308 || m_items[static_cast<std::size_t>(index)]->ActsAfterPass();
    };
    std::vector<std::int32_t> needStart, needs;
    std::int32_t last = 0;        // the count last reported (thread 0 alone)
    std::int32_t builtBefore = 0; // entries of the stretches before
    std::size_t from = 0;         // first place of the stretch
    for (std::size_t pass = 0; pass < passEnd.size(); ++pass) {
        const auto to = static_cast<std::size_t>(passEnd[pass]);
        const bool acts = std::any_of(order.begin() + static_cast<std::ptrdiff_t>(pass == 0 ? 0 : passEnd[pass - 1]),
                                      order.begin() + static_cast<std::ptrdiff_t>(to), actsAfterPass);
        if (!acts && pass + 1 < passEnd.size())
            continue;
        // The stretch [from, to): what each of its entries needs inside it, by place in it.
        needStart.assign(1, 0);
        needs.clear();
        for (std::size_t p = from; p < to; ++p) {
            const auto slot = static_cast<std::size_t>(order[p]);
            for (std::int32_t a = awaitedStart[slot]; a < awaitedStart[slot + 1]; ++a) {
                const std::int32_t at = place[static_cast<std::size_t>(awaited[static_cast<std::size_t>(a)])];
                if (static_cast<std::size_t>(at) >= from)
                    needs.push_back(at - static_cast<std::int32_t>(from));
            }
            needStart.push_back(static_cast<std::int32_t>(needs.size()));
        }
        const auto size = static_cast<std::int64_t>(to - from);
        const platform::ParallelCost cost {kBuildNanosPerEntry};
        // The team asked for, read once: the counts below are kept per thread.
        const int threads = size < kParallelBuildEntries ? 1 : m_threads > 0 ? m_threads : platform::ParallelThreadCount();
        // Entries built, per thread, each count on a cache line of its own: thread 0 adds them
        // up for the progress report now and then.
        struct alignas(64) SBuilt {
            std::atomic<std::int32_t> count {0};
        };
        std::vector<SBuilt> built(static_cast<std::size_t>(platform::ParallelTeamSize(size, cost, threads)));
        platform::ParallelForNeeds(
            needStart, needs, cost,
            [&](std::int64_t k, int thread) {
                if (m_job.StopRequested())
                    return;
                BuildEntry(pending[static_cast<std::size_t>(order[from + static_cast<std::size_t>(k)])]);
                std::atomic<std::int32_t>& mine = built[static_cast<std::size_t>(thread)].count;
                const std::int32_t own = mine.load(std::memory_order_relaxed) + 1;
                mine.store(own, std::memory_order_relaxed);
                if (thread != 0 || own % kEntriesPerReport != 0)
                    return;
                std::int32_t done = builtBefore;
                for (const SBuilt& b : built)
                    done += b.count.load(std::memory_order_relaxed);
                if (done >= std::min(last + step, n)) {
                    last = done;
                    ReportProgress(PROGRESS_SET_POS, done);
                    ReportProgressText(PROGRESS_LABEL2, ProgressText("Processing entities: %d / %d", {ProgressCount(done), ProgressCount(n)}));
                }
            },
            threads);
        if (m_job.Stopped())
            return;
        builtBefore += static_cast<std::int32_t>(size);
        // The steps that change other entities' geometry, which the stretch may have been
        // copying, in the order of the passes.
        for (std::size_t p = from; p < to; ++p) {
            const std::int32_t index = pending[static_cast<std::size_t>(order[p])];
            if (TypeOf(index) == 308)
                FinishGeometry(index);
            m_items[static_cast<std::size_t>(index)]->AfterPass();
        }
        from = to;
    }
}

void CIGSFile::CountDropped()
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const CIgesDirEntry& e = m_entries[i];
        if (e.mark != 1 || !IsSupportedIgesType(e.type) || !IgesTypeMakesGeometry(e.type))
            continue;
        const char* name = IgesTypeName(e.type);
        m_job.CountRead(name);
        if (!m_items[i] || !m_items[i]->geometry) {
            m_job.CountDropped(name);
            ++m_stats.dropped;
        }
    }
    m_job.ReportDropped();
    // Each trimmed surface or face left out by its directory line, after the counts.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const CIgesDirEntry& e = m_entries[i];
        if (e.mark != 1 || (e.type != 143 && e.type != 144 && e.type != 510))
            continue;
        const CIgesItem* item = m_items[i].get();
        if (!item || !item->geometry)
            m_job.Log().Append({CString(IgesTypeName(e.type)), CADMSG_FACE_NOT_BUILT, static_cast<std::int32_t>(2 * i + 1), 1, 1});
        else if (item->BuiltFromModelCurves())
            m_job.Log().Append({CString(IgesTypeName(e.type)), CADMSG_FACE_FROM_MODEL_CURVES, static_cast<std::int32_t>(2 * i + 1), 1, 1});
    }
}

std::unique_ptr<CGroupArray> CIGSFile::CollectResult()
{
    auto group = std::make_unique<CGroupArray>(m_job.FileName());
    std::vector<std::int32_t> stack, refs;
    const auto candidate = [this](std::size_t k) {
        const CIgesDirEntry& e = m_entries[k];
        const CIgesItem* item = m_items[k].get();
        return !e.consumed && e.entityUse == 0 && e.type != 308 && (e.subordinate == 0 || e.subordinate == 2) &&
               e.blankStatus == 0 && item && item->geometry;
    };
    // What an entry that goes into the result holds (a group's members, a group of groups)
    // comes with it: such a member is no root of its own in the first pass, or a file whose
    // assembly groups its groups would hand every face on twice, in the assembly and in its group.
    // The second pass takes what only a cycle of containers holds.
    std::vector<char> held(m_entries.size(), 0);
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        if (!candidate(k))
            continue;
        refs.clear();
        m_items[k]->GetConsumed(refs);
        for (std::int32_t r : refs)
            if (r >= 0 && static_cast<std::size_t>(r) < held.size() && static_cast<std::size_t>(r) != k)
                held[static_cast<std::size_t>(r)] = 1;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int cls = 0; cls <= 6; ++cls) {
            for (std::size_t k = m_entries.size(); k-- > 0;) {
                CIgesDirEntry& e = m_entries[k];
                const CIgesItem* item = m_items[k].get();
                if (IgesOutputClass(e.type) != cls || !candidate(k) || (pass == 0 && held[k]))
                    continue;
                std::unique_ptr<CGeo> copy = CGeo::Clone(item->geometry.get(), 0);
                if (!copy)
                    continue;
                group->Add(std::move(copy));
                e.consumed = 1;
                stack.assign(1, static_cast<std::int32_t>(k));
                while (!stack.empty()) {
                    const std::int32_t at = stack.back();
                    stack.pop_back();
                    const CIgesItem* ai = Item(at);
                    if (!ai)
                        continue;
                    refs.clear();
                    ai->GetConsumed(refs);
                    for (std::int32_t r : refs) {
                        CIgesDirEntry* re = Entry(r);
                        if (!re || re->consumed)
                            continue;
                        re->consumed = 1;
                        stack.push_back(r);
                    }
                }
            }
        }
    }
    // Trimmed surfaces in the result, on their own or inside a container.
    for (std::size_t k = 0; k < m_entries.size(); ++k)
        if (IsTrimmedType(m_entries[k].type) && m_entries[k].consumed && m_items[k] && m_items[k]->geometry)
            ++m_stats.trimmed;
    return group;
}

std::unique_ptr<CGroupArray> CIGSFile::ReadEntitiesAndBuild()
{
    // The progress window closes on every way out, a stopped read included.
    struct SProgressEnd {
        ~SProgressEnd() { ReportProgress(PROGRESS_END, 0); }
    } progressEnd;
    ReportProgress(PROGRESS_LOAD_CAD, static_cast<std::int32_t>(m_entries.size()));
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Reading file: %s", {m_job.FileName()}));
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); };
    const Clock::time_point readStart = Clock::now();
    CreateEntities();
    m_stats.readSeconds = seconds(readStart);
    if (m_job.Stopped())
        return nullptr;
    if (m_noOuterLoopFlags)
        for (const auto& item : m_items)
            if (item)
                item->ForceOuterLoopFlag();
    MarkRoots();
    AssignUseStatus();
    ReportProgress(PROGRESS_POS_TO_UPPER, static_cast<std::int32_t>(m_entries.size()));
    const Clock::time_point buildStart = Clock::now();
    PrepareEntities();
    if (m_job.Stopped())
        return nullptr;
    BuildPasses();
    m_stats.buildSeconds = seconds(buildStart);
    if (m_job.Stopped())
        return nullptr;
    std::unique_ptr<CGroupArray> group = CollectResult();
    CountDropped();
    if (m_job.Log().HasError())
        return nullptr;
    return group;
}

std::unique_ptr<CGroupArray> CIGSFile::Read()
{
    if (!ReadSections())
        return nullptr;
    return ReadEntitiesAndBuild();
}

std::unique_ptr<CGeo> ReadIgesFile(CCadJob& job, int threads, SIgesReadStats* stats)
{
    CIGSFile file(job);
    file.SetThreadCount(threads);
    std::unique_ptr<CGroupArray> group = file.Read();
    if (stats)
        *stats = file.Stats();
    return group;
}

bool BeginIgesEntity(CIGSFile& file, std::int32_t index)
{
    const CIgesDirEntry* e = file.Entry(index);
    std::int32_t type = 0;
    return e && file.SeekParameterData(e->parameterPointer) && file.ReadInt(type) && type == e->type;
}

bool ReadIgesReals(CIGSFile& file, double* values, int n)
{
    for (int i = 0; i < n; ++i)
        if (!file.ReadReal(values[i]))
            return false;
    return true;
}

bool ReadIgesPoint(CIGSFile& file, CVertex& p)
{
    double v[3];
    if (!ReadIgesReals(file, v, 3))
        return false;
    p = CVertex{v[0], v[1], v[2]};
    return true;
}

bool ReadIgesPointer(CIGSFile& file, std::int32_t& index, int min)
{
    std::int32_t p = 0;
    if (!file.ReadInt(p) || p < min || p < 0)
        return false;
    index = p == 0 ? -1 : p / 2;
    return true;
}

bool ReadIgesCount(CIGSFile& file, std::int32_t& value, int min)
{
    return file.ReadInt(value) && value >= min;
}

std::unique_ptr<CIgesItem> ReadIgesEntity(CIGSFile& file, std::int32_t index, std::unique_ptr<CIgesItem>& partial)
{
    switch (file.TypeOf(index)) {
    case 100: case 102: case 104: case 106: case 110: case 112: case 116: case 123: case 124: case 126:
        return ReadIgesCurve(file, index, partial);
    case 108: case 114: case 118: case 120: case 122: case 128: case 140: case 190: case 192: case 194: case 196:
    case 198:
        return ReadIgesSurface(file, index);
    case 141: case 142: case 143: case 144: case 186: case 502: case 504: case 508: case 510: case 514:
        return ReadIgesTopology(file, index);
    case 212: case 308: case 314: case 402: case 406: case 408: case 410:
        return ReadIgesStructure(file, index);
    default:
        return nullptr;
    }
}
