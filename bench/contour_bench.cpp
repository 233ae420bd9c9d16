// Product and groove contour rebuilds: for each shape and option set, 1,000 random sections
// that build are invalidated and rebuilt per iteration. Items per second give the rebuilds;
// the counters give the mean area-iteration rounds of a product rebuild and the share of
// sections whose groove also built.

#include "rolling/Querschnitt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSections = 1000;

// Counts the outline builds, that is the halves built.
template <class Shape>
class Counting : public Shape {
public:
    int BuildContour() override
    {
        ++builds;
        return Shape::BuildContour();
    }
    long builds = 0;
};

struct SCounted {
    std::unique_ptr<CQuerschnitt> section;
    long* builds;
};

SCounted Make(std::uint32_t shape)
{
    auto wrap = [](auto p) {
        long* b = &p->builds;
        return SCounted{std::move(p), b};
    };
    switch (shape) {
    case SECTION_ROUND: return wrap(std::make_unique<Counting<CKreis>>());
    case SECTION_SQUARE: return wrap(std::make_unique<Counting<CQuadrat>>());
    case SECTION_LENS: return wrap(std::make_unique<Counting<CLinse>>());
    case SECTION_FLAT_SQUARE: return wrap(std::make_unique<Counting<CFlach>>());
    case SECTION_RECTANGLE: return wrap(std::make_unique<Counting<CRechteck>>());
    case SECTION_RHOMB: return wrap(std::make_unique<Counting<CRaute>>());
    default: return wrap(std::make_unique<Counting<COval>>());
    }
}

// A random record of the type: areas of finishing passes up to large stock, ratios of real
// grooves, drafts of 1 to 6 degrees, leading grooves of 0.5 to 2 mm, top skews on squares.
SCSData RandomRecord(std::uint32_t type, std::mt19937& rng)
{
    std::uniform_real_distribution<double> area(100.0, 12500.0);
    std::uniform_real_distribution<double> ratio(1.2, 2.5);
    std::uniform_real_distribution<double> draft(0.0175, 0.105);
    std::uniform_real_distribution<double> depth(0.5, 2.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SCSData d;
    CQuerschnitt::InitSectionData(d);
    d.type = type;
    d.target_area = d.area = area(rng);
    d.ratio = ratio(rng);
    d.flash_corner_radius_front = d.flash_corner_radius_rear = 3.0;
    d.reduction = 0.1;
    d.draft_angle_set = 1;
    d.draft_angle = draft(rng);
    d.leading_groove_depth_set = 1;
    d.leading_groove_depth = depth(rng);
    d.width_correction = unit(rng) < 0.5 ? 0.0 : unit(rng) - 0.5;
    d.draft_angle_front = 0.0;
    d.draft_angle_rear = draft(rng);
    // Skews on the asymmetric sides, heights as a share of the square's half height (about
    // 0.65 sqrt(area)).
    const double h = 0.65 * std::sqrt(d.area);
    for (const bool top : {true, false}) {
        if (!(type & (top ? SECTION_TOP_ASYMMETRIC : SECTION_BOTTOM_ASYMMETRIC)))
            continue;
        std::uint8_t& skew = top ? d.top_skew : d.bottom_skew;
        skew = static_cast<std::uint8_t>(1 + (rng() % 4));
        const double values[5] = {0.75 * h, 0.85 * h, 2.0, skew == SKEW_NOSE ? 0.2 * h : 1.5 * h, 2.0};
        std::copy(values, values + 5, top ? d.asym_top : d.asym_bottom);
    }
    return d;
}

struct SBenchSet {
    std::vector<SCounted> sections;
    int halvesPerRound;
};

SBenchSet BuildSet(std::uint32_t type)
{
    std::mt19937 rng(type * 7919u + 17u);
    SBenchSet set{{}, (type & SECTION_ASYMMETRIC_MASK) ? 2 : 1};
    for (int attempt = 0; attempt < 20 * kSections && static_cast<int>(set.sections.size()) < kSections; ++attempt) {
        SCounted c = Make(type & SECTION_SHAPE_MASK);
        c.section->OverwriteCSdata(RandomRecord(type, rng));
        c.section->UpdateProductContour();
        if (c.section->GetCSdata().product_valid == 1)
            set.sections.push_back(std::move(c));
    }
    return set;
}

void BM_UpdateProductContour(benchmark::State& state, std::uint32_t type)
{
    SBenchSet set = BuildSet(type);
    long builds = 0;
    for (auto _ : state) {
        for (SCounted& c : set.sections) {
            *c.builds = 0;
            c.section->InvalidateProductContour();
            c.section->UpdateProductContour();
            builds += *c.builds;
        }
    }
    const double rebuilds = static_cast<double>(state.iterations()) * static_cast<double>(set.sections.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(rebuilds));
    state.counters["sections"] = static_cast<double>(set.sections.size());
    state.counters["rounds"] = rebuilds > 0 ? static_cast<double>(builds) / set.halvesPerRound / rebuilds : 0.0;
    state.counters["us_per_rebuild"] = benchmark::Counter(rebuilds / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UpdateToolContour(benchmark::State& state, std::uint32_t type)
{
    SBenchSet set = BuildSet(type);
    double valid = 0.0;
    for (auto _ : state) {
        for (SCounted& c : set.sections) {
            c.section->InvalidateToolContour();
            c.section->UpdateToolContour();
            valid += c.section->GetCSdata().groove_valid;
        }
    }
    const double rebuilds = static_cast<double>(state.iterations()) * static_cast<double>(set.sections.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(rebuilds));
    state.counters["sections"] = static_cast<double>(set.sections.size());
    state.counters["groove_valid"] = rebuilds > 0 ? valid / rebuilds : 0.0;
    state.counters["us_per_rebuild"] = benchmark::Counter(rebuilds / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every allowed type word (the squares also with skewed sides).
const int kRegistered = [] {
    for (std::uint32_t type : AllowedTypeWords) {
        char name[16];
        std::snprintf(name, sizeof name, "0x%X", type);
        benchmark::RegisterBenchmark((std::string("BM_UpdateProductContour/") + name).c_str(), BM_UpdateProductContour, type)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_UpdateToolContour/") + name).c_str(), BM_UpdateToolContour, type)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

} // namespace
