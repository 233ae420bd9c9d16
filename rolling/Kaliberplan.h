#pragma once
// The roll pass plan of one project: one rolled product per pass from the stock product
// (index 0) to the finished product (index N), the stock, the reduction limits, the roll
// dimensions, the plan options, the built 3D geometry, the dirty bits the background rebuild
// reads and the snapshot the undo system keeps. Everyone touching a plan holds its document's
// lock; the plan takes none itself.
//
// Where CKaliberplan lives (in rolling/):
//   Kaliberplan.cpp:         products, positions, stock, limits, rolls, linking, selection
//   PlanInit.cpp:            a new plan
//   PlanRecord.cpp:          stored form
//   PlanSnapshot.cpp:        undo snapshots
//   PlanNotify.cpp:          change hints and what they recompute
//   PassEdit.cpp:            pass values, reductions, relative motion
//   FinishedProductEdit.cpp: replacing the finished product
//   ColumnTechnology.cpp:    column recalculation: stock area, reductions, volumes, lengths, spread tables
//   PassTechnology.cpp:      per-pass formulas: ratios, equivalent reduction, limits, spread, thermal factor
//   RuleDesign.cpp:          automatic pass design from the rules

#include "geometry/core/Grid2D.h"
#include "geometry/core/GroupArray.h"
#include "platform/CString.h"
#include "platform/RuntimeClass.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/ChangeHint.h"
#include "rolling/Grenzabnahme.h"
#include "rolling/PositionParams.h"
#include "rolling/SectionData.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzprodukt.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

// The editable state of a plan, copied before a change and kept by undo records. Section
// records in it never claim built contours, so restored sections build theirs again.
struct SViewSetup;
struct STemplateLayout;

struct SCPSnapshot {
    struct SPass {
        std::vector<SCSData> sections;
        std::vector<SRPParams> params;
    };
    SRMData stock{};
    STDData rolls{};
    std::vector<SPass> passes;
};

class CKaliberplan : public CObject {
    DECLARE_DYNCREATE(CKaliberplan)
public:
    using ProductList = std::vector<std::unique_ptr<CWalzprodukt>>;

    // Dirty 27, fixed pass count 2 (flag set), database 1, name " ", nothing else yet.
    CKaliberplan();
    ~CKaliberplan() override;
    CKaliberplan(const CKaliberplan&) = delete;
    CKaliberplan& operator=(const CKaliberplan&) = delete;

    // Deletes products, stock, limits and roll dimensions; dirty flags 0.
    void Clear();
    // Deletes the product list; the pass count stays.
    void DeleteProducts();
    // Keeps only the last product, at index 0 (a list of one empty slot when there was none);
    // pass count 0.
    void TruncateProducts();
    // Points stock, roll dimensions, products, positions and sections back to the plan.
    void LinkChildren();

    // Null for a missing list or an index outside it.
    CWalzprodukt* GetProduct(int pass) const;
    CWalzprodukt* GetLastProduct() const;
    // Null for a position index outside the product; the pass must exist.
    CWalzposition* GetPosition(int pass, int index) const;
    // N for any CFertigprodukt; the product's index in the list; -1 when not in it.
    int GetPassIndex(const CObject* product) const;
    const SCSData& GetSectionData(int pass, int index) const;
    // (pass, position) of the first selected section, or (-1, -1).
    std::pair<int, int> GetSelectedPosition() const;
    // Selects one section and clears the flag on all others; (-1, -1) clears all.
    void SetSelectedPosition(int pass, int position);
    void ForEachPass(const std::function<void(CWalzprodukt*)>& visit) const;
    // out[0] = 0, out[i] = the reduction of the section at (i, position); out holds N + 1 values.
    std::span<double> GetReductions(std::span<double> out, int position) const;

    // Stores the product at the index and owns it; an equal product already there stays (the
    // given one is dropped). Grows the list and raises the pass count as needed. Returns 1.
    int ReplaceFinishedProduct(int index, std::unique_ptr<CWalzprodukt> product);
    // Changes a finished-product position's length by delta, at least 5 mm each, moving the
    // boundary to the next position.
    void AdjustPositionLength(int position, double delta);

    void TakeSnapshot();
    const SCPSnapshot& GetSnapshot() const { return m_snapshot; }
    // An empty snapshot changes no product; otherwise the product list takes the snapshot's
    // passes (made from their records where missing, surplus deleted) and N follows.
    void RestoreSnapshot(const SCPSnapshot& snapshot);

    // Applies one change hint (the smallest invalidation, the dirty bits), then tells the owner.
    void NotifyChange(CPChangeHint hint, int pass, int position);
    // The roll dimensions' flash corner radius into every section without radii of its own.
    void FillDefaultFlashRadius();
    // The finished product's column changed (kinds 21 to 25): 21 redistributes the column's
    // reductions, 21 and 22 recompute volumes and lengths; 23 removes the column from every
    // product, 24 inserts a copy of each pass's position at the index (the finished product
    // holds its new one already), 25 appends one to every product, each marking the finished
    // product's section positions stale, 24 and 25 then recomputing volumes and lengths.
    // 0 without a finished product or when a product lacks the position (nothing changed
    // then), else 1.
    int OnFinishedProductChanged(int kind, int index);

    // Pass technology (PassTechnology.cpp). Passes run 1..N, positions 0..n-1 of the product.
    // The linear thermal factor after pass i: 1 + expansion - i x shrinkage / N.
    double ThermalFactor(int pass) const;
    // (lower, upper) admissible reduction of the section at (pass, position): the thermal loss
    // at least, the limit record of the shape pair otherwise.
    std::pair<double, double> GetReductionLimits(int pass, int position) const;
    // The reduction the previous pass's ratio stands for in this position's spread table.
    double EquivalentReduction(int pass, int position) const;
    // 1 when the reduction follows the previous oval-like pass: a linked position after the
    // first two whose own section is not oval-like.
    int IsRuleLinked(int pass, int position) const;
    // The ratio the section at (pass, position) should have after its reduction.
    double CalcSectionRatio(int pass, int position) const;
    // Length of the stretch around the position whose sections stay within 10 % of its area;
    // 1e6 when the stretch reaches the end of the product.
    double ZoneLength(int pass, int position) const;
    // The round-to-oval spread of the section at (pass, position) for a reduction: roll
    // diameter and contact length, both over the incoming round's height.
    double RoundToOvalSpread(int pass, int position, double reduction) const;

    // Column technology (ColumnTechnology.cpp); a column is position j in every pass.
    // The area of the warm stock without oxide; 0 without stock.
    double StockArea() const;
    // The spread table of (pass, position) from the shapes around it, stored in the position.
    void SelectSpreadTable(int pass, int position);
    // Every pass 1..N, columns 2..n-1.
    void SelectSpreadTables();
    // Distributes the column's reductions within their limits so that the chain ends at the
    // finished area; 0 done, 20 when the first tool segment already reduces below it (nothing
    // changed then).
    int RecalcPasses(int position);
    // Areas, lengths and ratios of the column from its reductions.
    void UpdateColumn(int position);
    // Every column's spread table and distribution, then every ratio again pass by pass, since
    // a ratio reads the neighbouring columns.
    void RecalcAllColumns();
    // With pre-passes, searches the first tool segment's reduction (the pre-passes take 1.0,
    // 1.2 and 0.5 of it) in ten trials, as heavy as every column's finished area allows; every
    // column takes the same pre-pass reductions, ratios and top radius, and is redistributed.
    // Without pre-passes, RecalcAllColumns.
    void DistributeReductions();
    // The top radius of the first pass's section in the column, its contour built first.
    double FirstSegmentTopRadius(int position) const;
    // The stock area carried down every column but the finished product's columns from 2 on.
    void DistributeStockArea();
    // The finished product's segment volumes, carried to every pass by the thermal factor.
    void RecomputeVolumes();
    // Every pass's lengths from its volumes and areas; the finished product's stay.
    void RecomputeLengths();

    // The user's edit of one reduction (PassEdit.cpp): 0 applied, 1 unchanged (within tol::kConfusion),
    // 20 rejected -- below the lower limit, or no distribution of the later passes reaches the
    // finished area; a rejected edit leaves the column as it was.
    int SetPassValue(int pass, int position, double reduction);
    // values[i] as the reduction of (i, position) for i = 1..N (notified), then the column
    // update; values holds N + 1 entries.
    void SetReductions(int position, std::span<const double> values);
    // Relative motion of every position from 2 on: 7/40 of the reductions of oval-like
    // sections above 0.06 on both ends of its stretch, averaged.
    void SetDefaultRelativeMotion();

    // Replaces the finished product (FinishedProductEdit.cpp): every new position takes the
    // values of its best match in the old one but its own type, target area, length and
    // fillet; the passes follow the new column order and the changed columns are
    // recalculated. 0 when the proposed product equals the current one or there is no plan to
    // apply it to (no list, no pass), else 1. The caller keeps the proposed product.
    int SetFinishedProduct(const CWalzprodukt& proposed);

    // --- Project-file record, automatic pass design and the new plan (PlanRecord.cpp,
    // RuleDesign.cpp, PlanInit.cpp).
    // The plan record (after the class tag; versionable schema 0; little-endian), written at
    // the current document version: object records of the stock, of a finished product made
    // for writing (the last product with the cold byte, brought back cold by 1/k when the flag
    // is set), of the limit table and of the roll dimensions; BYTE 1, BYTE 1, BYTE 0; WORD N;
    // BYTE fixed pass count flag; INT fixed pass count; WORD pre-pass count; BYTE database;
    // the product list as an object record of "CObArray" (count, N + 1 product records).
    // Reading takes every older layout from 258 on (see PlanRecord.cpp). A list that is not
    // exactly N + 1 products of one position count fails with CArchiveException.
    void Serialize(CArchive& ar) override;
    // A new plan: stock defaults, the new-plan roll values, a finished product of two
    // positions from the stock, and the passes designed for it. Returns 1.
    int InitNew();
    // The rule grid: one column per position of the finished product, one row per product,
    // each cell the section type that position gets in that pass.
    CIntGrid CalcRules();
    // Rebuilds every product from the rule grid. Returns 1.
    int BuildPassesFromRules();
    // Fills seq[0..passCount] with the cheapest shape sequence of the position's column and
    // cost with its cost; 0 when the best sequence brackets the target area, else 21. seq
    // holds at least passCount + 1 entries; passCount lies between the pre-pass prefix and 7.
    int ScoreColumn(int position, int passCount, std::int32_t* seq, int& cost) const;

    // Initial contact (InitialContact.cpp). Only while the tools are built: for every pass,
    // the roll angle at which the cached tool surface first touches the previous product
    // coming in, found by bisection with meshes that move in place, and the stops that
    // follow; recorded on the pass's tool product. A pass without the cached surfaces, or
    // whose tool surface has too few knots, is skipped unchanged. The surfaces' own meshes are
    // left as they were on every path.
    void CalcInitialContact();
    // Every pass's record back to its defaults, front stop minus the length of position 1.
    void ResetInitialContact();
    // The product whose tool rolls pass H + 1 (pre-passes share the first segment's tool).
    CWalzprodukt* ContactToolProduct(int h) const;

    // Geometry rebuild (PlanRebuild.cpp). All run under the document lock; their parallel
    // loops write only their own product, and hints raised inside reach the owner after the
    // loop, in product order.
    // UpdateGeometry of every product, serially: the loops after it find nothing to change.
    void UpdateAllProductGeometry();
    // Sets dirty bits 1, 2 and 32, clears tools built, adopts the finished product's fillets
    // on every pass, then fits the lengths of columns 2.. of every pass but the last (at most
    // 10 secant steps) so that its exact volumes match the finished product's, scaled by the
    // thermal factors. A column whose volume is not a positive number keeps its length.
    void BuildProductsExact();
    // Secant steps each pass took in the last BuildProductsExact (0 below three positions).
    const std::vector<int>& GetLastFitIterations() const { return m_lastFitIterations; }
    // "3D-Products": member j the solid of product j, moved to its display place (an empty
    // group named for a product without a solid). 0 without a product list.
    int Build3DProducts();
    // The product sides 5 and 9 and the groove surfaces 6 and 10 of every product, in parallel.
    void EnsureSurfacesParallel();
    // "3D Tool Segments" laid out by a view setup (ToolSegmentScene.cpp): per product its
    // upper and lower (mirrored) segment, solid or as surfaces, side by side along the roll
    // axis and turned to the contact angle; the products (or, at the initial contact, the
    // incoming ones), the reference system with its labels and the contact markers, as the
    // setup asks. Sets tools built; 0 without a product list. Without an argument the user's
    // current setup (a copy taken at the start), or the defaults when there is none.
    int Build3DToolSegments();
    int Build3DToolSegments(const SViewSetup& view);
    // The drawing caches a sheet of template kind 0 .. 8 lays out (DrawingRebuild.cpp), so that
    // the single-threaded layout finds them ready: for every product whose segment number (the
    // pass's segment before the limit to five) is selected, or above 4, kinds 0 .. 2 the tool
    // drawing, 1 and 2 the front view, 2 .. 8 the product drawing (the cold copy for 4 and 8),
    // 0 .. 2 every position's tool template, 3 .. 8 every position's template. The contours of
    // every position, the products' derived geometry and, for tool drawings, the tool surfaces
    // are brought up to date first, serially: the builders run one product per iteration and
    // must find nothing to rebuild.
    void BuildDrawingsParallel(int kind, std::span<const bool, 5> selected, const STemplateLayout& layout);

    // The per-pass elongation the mass distribution shows the plan's curves with, for the
    // document to install there: pass < 0 (the finished product) the warm factor 1 + e - s,
    // pass > N 1, else 1 + e - pass s / N, with N (0 read as 1) and the stock read at each call.
    // The callable observes this plan, which must outlive it.
    std::function<double(int)> ConnectMassDist() const;

    // While an iteration of a rebuild loop runs on a thread, hints the plan receives there are
    // applied at once (they may concern only that iteration's product) and kept for the owner,
    // who hears them from Replay on the caller, product by product (PlanNotify.cpp). What an
    // iteration would write beyond its product (the plan's dirty word and tools-built flag, the
    // tool caches of the next pass's positions) is kept with it as well and applied by Replay,
    // in product order, before the owner hears anything. From construction to destruction the
    // crest references of every section are pinned (CQuerschnitt::PinCrestReference): a contour
    // rebuilt in an iteration reads nothing of another pass.
    class CHintDeferral {
    public:
        CHintDeferral(CKaliberplan& plan, int products);
        ~CHintDeferral();
        CHintDeferral(const CHintDeferral&) = delete;
        CHintDeferral& operator=(const CHintDeferral&) = delete;
        class CIteration {
        public:
            CIteration(CHintDeferral& deferral, int product);
            ~CIteration();
            CIteration(const CIteration&) = delete;
            CIteration& operator=(const CIteration&) = delete;
        };
        void Replay();

    private:
        friend class CKaliberplan;
        struct SIteration {
            std::vector<std::tuple<CPChangeHint, int, int>> hints;
            std::uint32_t dirty = 0;
            bool toolsUnbuilt = false;
            std::vector<std::pair<int, int>> neighbourTools; // (pass, position)
        };
        void ReleasePins();
        CKaliberplan& m_plan;
        std::vector<SIteration> m_iterations;
        bool m_pins = false; // this deferral pinned the crest references
    };

    // Options and state.
    std::uint32_t GetDirty() const { return m_dirty; }
    void SetDirty(std::uint32_t dirty) { m_dirty = dirty; }
    // Inside a rebuild loop's iteration these two are kept for CHintDeferral::Replay.
    void AddDirty(std::uint32_t bits);
    bool GetToolsBuilt() const { return m_toolsBuilt.load() != 0; }
    void SetToolsBuilt(bool built);
    // A section's groove or product side of pass `pass` changed: the tool caches of the next
    // pass's position `index`, milled against it, are dropped (kept for Replay inside a rebuild
    // loop's iteration, since that position belongs to another iteration).
    void DropNextPassTool(int pass, int index);
    std::uint8_t GetFixedPassCountFlag() const { return m_fixedPassCountFlag; }
    void SetFixedPassCountFlag(std::uint8_t flag) { m_fixedPassCountFlag = flag; }
    std::uint8_t GetDatabase() const { return m_database; }
    void SetDatabase(std::uint8_t database) { m_database = database; }
    std::uint8_t GetColdDimensions() const { return m_coldDimensions; }
    void SetColdDimensions(std::uint8_t cold) { m_coldDimensions = cold; }
    std::int32_t GetFixedPassCount() const { return m_fixedPassCount; }
    void SetFixedPassCount(std::int32_t count) { m_fixedPassCount = count; }
    std::uint16_t GetPrePassCount() const { return m_prePassCount; }
    void SetPrePassCount(std::uint16_t count) { m_prePassCount = count; }
    int GetPassCount() const { return m_passCount; }
    void SetPassCount(int count) { m_passCount = static_cast<std::uint16_t>(count); }
    std::int64_t GetTime() const { return m_time; }
    void SetTime(std::int64_t time) { m_time = time; }
    const CString& GetName() const { return m_name; }
    // 1 + expansion - shrinkage of the stock (1 without stock).
    double GetWarmFactor() const;

    CCPOwner* GetOwner() const { return m_pOwner; }
    void SetOwner(CCPOwner* owner) { m_pOwner = owner; }

    const ProductList* GetProducts() const { return m_products.get(); }
    CAusgangsmaterial* GetStock() const { return m_stock.get(); }
    void SetStock(std::unique_ptr<CAusgangsmaterial> stock);
    CGrenzabnahme* GetLimits() const { return m_limits.get(); }
    void SetLimits(std::unique_ptr<CGrenzabnahme> limits) { m_limits = std::move(limits); }
    CWalzenabmessung* GetRollDimensions() const { return m_rolls.get(); }
    void SetRollDimensions(std::unique_ptr<CWalzenabmessung> rolls);
    CGroupArray* Get3DProducts() const { return m_3dProducts.get(); }
    CGroupArray* Get3DToolSegments() const { return m_3dTools.get(); }
    // The 3D groups exchanged for others, the ones held handed back: the rebuild thread meshes
    // fresh groups beside the shown ones and puts them in place in one step.
    std::unique_ptr<CGroupArray> Exchange3DProducts(std::unique_ptr<CGroupArray> group)
    {
        m_3dProducts.swap(group);
        return group;
    }
    std::unique_ptr<CGroupArray> Exchange3DToolSegments(std::unique_ptr<CGroupArray> group)
    {
        m_3dTools.swap(group);
        return group;
    }

private:
    // The product the hint names; null outside the list.
    CWalzprodukt* HintProduct(int pass) const { return GetProduct(pass); }
    void ApplyHint(CPChangeHint hint, int pass, int position);
    // The changes of several positions of one product stored at once (StoreParams), each with
    // the hints it raised, all of kinds whose ApplyHint is a plain drop that does not look at
    // the position: each distinct hint is applied once, then the owner hears every position's
    // hints in order (PlanNotify.cpp).
    struct SPositionHints {
        int position;
        CPHintPairs hints;
    };
    static bool DropsOnlyWholeProducts(const CPHintPairs& hints);
    void NotifyStoredChanges(const std::vector<SPositionHints>& changes);
    void ApplyStockShape();
    // The limit records by key modulo 256 as the pass search reads them (RuleDesign.cpp);
    // CalcRules makes it once for all its columns and pass counts.
    struct SRuleLimitTable;
    int ScoreColumn(const SRuleLimitTable& limits, int position, int passCount, std::int32_t* seq, int& cost) const;

    // The kept effects of the rebuild-loop iteration running on this thread, when it is one of
    // this plan's; null otherwise.
    CHintDeferral::SIteration* LoopIteration();
    // Pins (or unpins) the crest references of every section of every product.
    void PinCrestReferences(bool pin);
    int m_deferralDepth = 0; // deferrals alive; the outermost pins and unpins
    std::uint32_t m_dirty = 27;
    // Read by views while the update thread sets it.
    std::atomic<std::uint8_t> m_toolsBuilt {0};
    std::uint8_t m_fixedPassCountFlag = 1;
    std::uint8_t m_database = 1;
    std::uint8_t m_coldDimensions = 0;
    std::int32_t m_fixedPassCount = 2;
    std::uint16_t m_prePassCount = 0;
    std::uint16_t m_passCount = 0;
    std::int64_t m_time = 0;
    CString m_name{" "};
    CCPOwner* m_pOwner = nullptr; // observed: the document
    std::unique_ptr<ProductList> m_products;
    std::unique_ptr<CAusgangsmaterial> m_stock;
    std::unique_ptr<CGrenzabnahme> m_limits;
    std::unique_ptr<CWalzenabmessung> m_rolls;
    std::unique_ptr<CGroupArray> m_3dProducts;
    std::unique_ptr<CGroupArray> m_3dTools;
    std::vector<int> m_lastFitIterations;
    SCPSnapshot m_snapshot;
};
