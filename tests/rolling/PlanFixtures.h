#pragma once
// Fixtures of the plan tests: a plan builder (N passes of given sections, no pass design), a
// recording owner, stand-in caches, a listing of what is cached, and whole technology plans
// (round -> oval -> round, flat, fifteen passes; testsupport/TechnologyPlan.h, which the
// benchmarks share).

#include "geometry/core/GeoVertex.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "testsupport/TechnologyPlan.h"

#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace plantest {

// A drawing that counts its living copies and records its scale and cold flag.
class CStandInDrawing : public CCachedDrawing {
public:
    CStandInDrawing() { ++Living(); }
    CStandInDrawing(const CStandInDrawing& other) : CCachedDrawing(other), scale(other.scale), cold(other.cold), what(other.what)
    {
        ++Living();
    }
    ~CStandInDrawing() override { --Living(); }
    std::unique_ptr<CCachedDrawing> Clone() const override { return std::make_unique<CStandInDrawing>(*this); }
    void Scale(double factor) override { scale *= factor; }
    void SetColdFlag(int flag) override { cold = flag; }
    double scale = 1.0;
    int cold = -1; // not set
    std::string what; // what the builder made it as
    static int& Living()
    {
        static int living = 0;
        return living;
    }
};

inline std::unique_ptr<CGeo> StandInSurface() { return std::make_unique<CGeoVertex>(CVertex(1, 2, 3)); }

struct SHintCall {
    CPChangeHint hint;
    int pass;
    int position;
    bool operator==(const SHintCall&) const = default;
};

// Records the hints it hears and balances its lock; onChange runs inside OnPlanChanged.
class CRecordingOwner : public CCPOwner {
public:
    C2DTemplateContainer* GetTemplateDrawing() override { return nullptr; }
    CMassenverteilung* GetMassenverteilung() override { return nullptr; }
    CKaliberplan* GetKaliberplan() override
    {
        if (throwOnGetPlan)
            throw std::runtime_error("no plan");
        return plan;
    }
    void Lock() override { ++depth; }
    void Unlock() override { --depth; }
    void OnPlanChanged(CPChangeHint hint, int pass, int position) override
    {
        calls.push_back({hint, pass, position});
        if (onChange)
            onChange(calls.back());
    }

    CKaliberplan* plan = nullptr;
    bool throwOnGetPlan = false;
    int depth = 0;
    std::vector<SHintCall> calls;
    std::function<void(const SHintCall&)> onChange;
};

struct SPositionSpec {
    std::uint32_t type;
    double area;   // in the finished product; earlier passes are larger
    double length; // of every position but the first
};

// A section record of the type and area with the values a plan's sections carry.
inline SCSData SectionRecord(std::uint32_t type, double area)
{
    SCSData d;
    CQuerschnitt::InitSectionData(d);
    d.type = type;
    d.target_area = area;
    d.area = area;
    d.ratio = 1.5;
    d.flash_corner_radius_front = 3.0;
    d.flash_corner_radius_rear = 3.0;
    d.reduction = 0.1;
    d.half_height = 10.0;
    d.half_width = 10.0;
    d.min_half_height = 10.0;
    d.mean_half_height = 10.0;
    return d;
}

// A plan of passes + 1 products with the same positions, areas growing towards the stock,
// linked, with a stock (defaults), limits and roll dimensions (constructor values).
inline std::unique_ptr<CKaliberplan> BuildPlan(int passes, const std::vector<SPositionSpec>& positions)
{
    auto plan = std::make_unique<CKaliberplan>();
    auto stock = std::make_unique<CAusgangsmaterial>();
    stock->LoadDefaults();
    plan->SetStock(std::move(stock));
    plan->SetLimits(std::make_unique<CGrenzabnahme>());
    plan->SetRollDimensions(std::make_unique<CWalzenabmessung>());
    for (int pass = 0; pass <= passes; ++pass) {
        auto product = std::make_unique<CWalzprodukt>();
        for (std::size_t j = 0; j < positions.size(); ++j) {
            SRPParams params;
            params.length = j == 0 ? 0.0 : positions[j].length;
            const double area = positions[j].area * (1.0 + 0.25 * (passes - pass));
            const SCSData record = SectionRecord(positions[j].type, area);
            auto p = CWalzposition::CWalzpositionFromData(params, record);
            p->GetQuerschnitt()->OverwriteCSdata(record); // with the type's options
            product->AddPosition(std::move(p));
        }
        plan->ReplaceFinishedProduct(pass, std::move(product));
    }
    plan->LinkChildren();
    return plan;
}

inline std::vector<SPositionSpec> ThreeRounds()
{
    return {{SECTION_ROUND, 400.0, 0.0}, {SECTION_ROUND, 300.0, 50.0}, {SECTION_ROUND, 200.0, 80.0}};
}

// A one-pass plan of three round positions and its product.
struct SThreeRoundsPlan {
    std::unique_ptr<CKaliberplan> plan = BuildPlan(1, ThreeRounds());
    CWalzprodukt& product = *plan->GetProduct(1);
};

// Puts a stand-in into every cache of every product and position.
inline void FillCaches(CKaliberplan& plan)
{
    plan.ForEachPass([](CWalzprodukt* product) {
        for (unsigned flags : {CACHE_UPPER_PRODUCT, CACHE_LOWER_PRODUCT, CACHE_UPPER_GROOVE, CACHE_LOWER_GROOVE,
                               CACHE_UPPER_DEVELOPED, CACHE_LOWER_DEVELOPED})
            product->SetCachedGeometry(flags, StandInSurface());
        for (int d = 0; d < PRODUCT_DRAWING_COUNT; ++d)
            product->SetDrawing(static_cast<ProductDrawing>(d), std::make_unique<CStandInDrawing>());
        for (int i = 0; i < product->GetSize(); ++i) {
            CWalzposition* p = product->GetAt(i);
            for (int d = 0; d < POSITION_DRAWING_COUNT; ++d)
                p->SetDrawing(static_cast<PositionDrawing>(d), std::make_unique<CStandInDrawing>());
            for (int s = 0; s < POSITION_SURFACE_COUNT; ++s)
                p->SetSurface(static_cast<PositionSurface>(s), StandInSurface());
        }
    });
}

// What is no longer cached, per product: "s0".."s5" surfaces, "d0".."d5" drawings, then per
// position "1:t0".."1:t2" templates and "1:s0".."1:s2" surfaces; space separated.
inline std::vector<std::string> Freed(const CKaliberplan& plan)
{
    std::vector<std::string> out;
    plan.ForEachPass([&out](CWalzprodukt* product) {
        std::string s;
        const auto add = [&s](const std::string& token) { s += (s.empty() ? "" : " ") + token; };
        const unsigned slots[] = {CACHE_UPPER_PRODUCT, CACHE_LOWER_PRODUCT, CACHE_UPPER_GROOVE,
                                  CACHE_LOWER_GROOVE,  CACHE_UPPER_DEVELOPED, CACHE_LOWER_DEVELOPED};
        for (int i = 0; i < 6; ++i)
            if (!product->GetCachedGeometry(slots[i]))
                add("s" + std::to_string(i));
        for (int i = 0; i < PRODUCT_DRAWING_COUNT; ++i)
            if (!product->GetDrawing(static_cast<ProductDrawing>(i)))
                add("d" + std::to_string(i));
        for (int j = 0; j < product->GetSize(); ++j) {
            const CWalzposition* p = product->GetAt(j);
            for (int d = 0; d < POSITION_DRAWING_COUNT; ++d)
                if (!p->GetDrawing(static_cast<PositionDrawing>(d)))
                    add(std::to_string(j) + ":t" + std::to_string(d));
            for (int k = 0; k < POSITION_SURFACE_COUNT; ++k)
                if (!p->GetSurface(static_cast<PositionSurface>(k)))
                    add(std::to_string(j) + ":s" + std::to_string(k));
        }
        out.push_back(s);
    });
    return out;
}

// --- Positions with set section values --------------------------------------------------

// A section whose values are set, not built: its contours count as up to date, so the
// queries read exactly the values given.
class CSetSection : public CQuerschnitt {
public:
    // Unbuildable: the contours count as not built, and building them fails.
    explicit CSetSection(const SCSData& data, bool unbuildable = false)
    {
        m_data = data;
        m_data.product_valid = unbuildable ? 0 : 1;
        m_data.groove_valid = unbuildable ? 0 : 1;
    }
    int BuildContour() override { return 0; }
};

// One position of a set product: axial place, heights, extents, fillets and groove corners.
struct SSetPosition {
    double z;              // product_position and impression_position
    double height;         // product half heights (both halves) and groove heights
    double width;          // product half_width
    double extentFront;    // groove extents of both halves
    double extentRear;
    double heightRadius = 0.0;  // effective fillets
    double widthRadius = 0.0;
    double heightTangent = 0.0; // their tangent lengths
    double widthTangent = 0.0;
    double flashFront = 3.0;    // flash corner radii
    double flashRear = 3.0;
    bool unbuildable = false;   // its contours cannot be built
};

// A product (no plan) of positions with set sections, round-shaped and symmetric.
inline std::unique_ptr<CWalzprodukt> SetProduct(const std::vector<SSetPosition>& positions)
{
    auto product = std::make_unique<CWalzprodukt>();
    for (const SSetPosition& sp : positions) {
        SCSData d = SectionRecord(SECTION_ROUND, 300.0);
        d.top_half_height = d.bottom_half_height = d.mean_half_height = sp.height;
        d.groove_top_height = d.groove_bottom_height = d.groove_mean_height = sp.height;
        d.half_width = sp.width;
        d.groove_extent[0] = d.groove_extent[2] = sp.extentFront;
        d.groove_extent[1] = d.groove_extent[3] = sp.extentRear;
        d.flash_corner_radius_front = sp.flashFront;
        d.flash_corner_radius_rear = sp.flashRear;
        auto p = std::make_unique<CWalzposition>();
        p->SetQuerschnitt(std::make_unique<CSetSection>(d, sp.unbuildable));
        SRPParams params;
        params.length = 0.0;
        params.product_position = params.impression_position = sp.z;
        params.height_fillet_radius = sp.heightRadius;
        params.width_fillet_radius = sp.widthRadius;
        params.height_fillet_tangent = sp.heightTangent;
        params.width_fillet_tangent = sp.widthTangent;
        p->SetParamsDirect(params);
        product->AddPosition(std::move(p));
    }
    return product;
}

// --- Technology plans (shared with the benchmarks) -----------------------------------------

using testsupport::BuildTechnologyPlan;
using testsupport::FifteenPassPlan;
using testsupport::FlatPlan;
using testsupport::RoundOvalRoundPlan;
using testsupport::STechColumn;

} // namespace plantest
