/*
 * Builds the report as a list of widget blocks and hands them to the container. Fonts and margins
 * are settled first, since the builder uses them for each label and table; then the plan's figures
 * are read under the owner's lock, and a part whose data is missing is left out. On the screen all
 * blocks go to the container. For print the blocks are measured and dealt onto pages in order, and
 * those of the requested page are moved over while the rest are destroyed with the builder.
 */
#include "drawing/info/TolmirInfo.h"

#include "drawing/paint/Paint2D.h"
#include "drawing/widgets/Widget.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/TimeFormat.h"
#include "foundation/VersionInfo.h"
#include "rolling/Ausgangsmaterial.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Querschnitt.h"
#include "rolling/SectionNames.h"
#include "rolling/Walzenabmessung.h"
#include "rolling/Walzposition.h"
#include "rolling/Walzprodukt.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

using Block = std::vector<std::unique_ptr<C2DWidget>>;

std::string Res(std::uint32_t id) { return LoadResString(id).ToUtf8(); }

// The pattern with its first "%d" (or "%<width>d") replaced by the number, "%%" by "%".
std::string FillNumber(const std::string& pattern, int number)
{
    // Only the first number pattern is filled, and a width is skipped without padding: "%2d" with
    // 7 gives "7". A later "%d" or a lone "%" is copied as it stands.
    std::string out;
    bool done = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (!done && pattern[i] == '%') {
            std::size_t j = i + 1;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
                ++j;
            if (j < pattern.size() && pattern[j] == 'd') {
                out += std::to_string(number);
                // Leaves i on the 'd', which the loop's own increment then passes.
                i = j;
                done = true;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string Num(double value, int decimals) { return DoubleToString(value, decimals).ToUtf8(); }
std::string Int(int value) { return IntToString(value).ToUtf8(); }

// Collects the blocks and holds the fonts and margin they share. base, heading and w must be set
// before the first block is made, because they are applied as the widgets are created.
struct SBuilder {
    const gfx2d::CFont* base;
    const gfx2d::CFont* heading;
    double w;
    std::vector<Block> blocks;

    // A non-empty text wins over the heading id, which may then be 0. The returned reference
    // points into the blocks vector, so it holds only until the next NewBlock call, which may move
    // the blocks.
    Block& NewBlock(std::uint32_t headingId, const std::string& text = std::string())
    {
        blocks.emplace_back();
        auto label = std::make_unique<C2DLabel>(text.empty() ? Res(headingId) : text, kBlack, heading);
        label->SetAllMargins(w);
        blocks.back().push_back(std::move(label));
        return blocks.back();
    }
    C2DTable& AddTable(Block& block, std::uint32_t columns, std::uint32_t rows)
    {
        auto table = std::make_unique<C2DTable>(columns, rows);
        table->SetAllMargins(w);
        // Taken before the pointer is moved. The table itself stays in place on the heap, so the
        // reference remains good while the block owns it.
        C2DTable& t = *table;
        block.push_back(std::move(table));
        return t;
    }
    // A given label replaces the label id. The unit is skipped for id 0 and for tables of two
    // columns, so that both table forms can use this method.
    void Row(C2DTable& t, std::uint32_t row, std::uint32_t labelId, const std::string& value,
             std::uint32_t unitId = 0, const std::string& label = std::string())
    {
        t.At(0, row).SetText(label.empty() ? Res(labelId) : label, kBlack, base);
        t.At(1, row).SetText(value, kBlack, base).SetHAlign(C2DTableCell::kFar);
        if (unitId && t.GetColumns() > 2)
            t.At(2, row).SetText(Res(unitId), kBlack, base);
    }
};

// Padding inside the cells of some tables.
void Pad(C2DTable& t)
{
    // Adds to the margins the cells already have and passes over cells without a widget, so it is
    // called once for a table and after its rows are filled.
    t.ForEachCell([](C2DTableCell* cell) {
        if (C2DWidget* w = cell->GetWidget())
            w->SetMargins(w->GetTop(), w->GetBottom(), w->GetLeft() + 5, w->GetRight() + 5);
    });
}

double BlockHeight(Block& block, gfx2d::CGraphics& g)
{
    // The size is read after a layout without limits on width or height, which gives the natural
    // height. Adding the heights up matches the container's layout, which stacks the widgets.
    double h = 0.0;
    for (auto& widget : block) {
        widget->Layout(g, S2DDrawArea{0, DBL_MAX, DBL_MAX});
        h += widget->GetOuterSize().height;
    }
    return h;
}

} // namespace

SInfoPages GenTolmirInfo(CCPOwner* owner, const CString& title, C2DContainer& container, gfx2d::CGraphics& g,
                   const SInfoOutput& info)
{
    // Held until return, because plan, products and sections are read through plain pointers up to
    // the last table.
    CCPOwnerLock lock(owner);
    const CKaliberplan* plan = lock.GetPlan();
    const bool printing = info.printPage.has_value();

    SBuilder b;
    b.base = &GetSetupFont(g, printing);
    b.w = 5.0;
    if (printing && info.heightMm > 0) {
        // Pixels per millimetre times 25.4 is the device's dots per inch, here relative to 96. A
        // page of 7016 pixels on 297 mm has about 600 dpi, so s is about 6.25 and the margin about
        // 31 pixels.
        const double s = double(info.deviceHeight) / info.heightMm * 25.4 / 96.0;
        b.w = 5.0 * s;
        // The font size is divided by the screen's scale before it serves on the printer; a scale
        // of zero or less counts as 1. With s = 6.25 and a screen scale of 1.25 the font grows
        // fivefold.
        const double screen = info.screenScale > 0 ? info.screenScale : 1.0;
        b.base = &gfx2d::GetCachedFontVariant(*b.base, float(b.base->GetSize() * s / screen), -1);
    }
    // Derived after the print scaling above, so the headings keep their 1.3 ratio to the text on
    // both outputs.
    b.heading = &gfx2d::GetCachedFontVariant(*b.base, 1.3f * b.base->GetSize(), gfx2d::kBold);
    container.SetLayoutManager(std::make_unique<C2DFlowLayout>(0));
    container.InvalidateLayout();

    const int P = plan ? plan->GetPassCount() : 0;
    const int prePasses = plan ? plan->GetPrePassCount() : 0;
    // Limits the roll segment rows below. Two pre-passes take one off the pass count and three
    // take two off; other values take nothing. With P = 5 and three pre-passes S is 3, and it
    // never falls below 0.
    const int S = std::max(0, P - (prePasses == 2 ? 1 : prePasses == 3 ? 2 : 0));
    const CWalzprodukt* first = plan ? plan->GetProduct(0) : nullptr;
    const CWalzprodukt* last = plan ? plan->GetLastProduct() : nullptr;
    // The last product decides how many positions are reported; without a plan or product it is 0
    // and the position tables are left out.
    const int N = last ? last->GetSize() : 0;

    // Block 1: the project.
    {
        Block& block = b.NewBlock(31369);
        C2DTable& t = b.AddTable(block, 2, 3);
        b.Row(t, 0, 31384, title.ToUtf8());
        b.Row(t, 1, 31366, plan ? FormatTime(plan->GetTime(), LoadResString(30120)).ToUtf8() : std::string());
        b.Row(t, 2, 31397, FillPattern(LoadResString(31345), GetProductVersion()).ToUtf8());
        Pad(t);
    }
    const CWalzenabmessung* rolls = plan ? plan->GetRollDimensions() : nullptr;
    if (rolls) {
        const STDData& r = rolls->GetData();
        Block& block = b.NewBlock(31396);
        // The cap keeps the index within the segment arrays of the roll data.
        const int segments = std::min(S, int(ROLL_SEGMENT_COUNT));
        // Seven fixed rows, then all widths, then all angles. With 3 segments there are 13 rows: 0
        // to 6 fixed, 7 to 9 widths, 10 to 12 angles.
        C2DTable& t = b.AddTable(block, 3, std::uint32_t(2 * segments + 7));
        b.Row(t, 0, 31395, Num(r.outer_diameter, 1), 31339);
        b.Row(t, 1, 31379, Num(r.outer_diameter - r.flash_size, 1), 31339);
        b.Row(t, 2, 31371, Num(r.inner_diameter, 1), 31339);
        b.Row(t, 3, 31368, Num(r.flash_size, 1), 31339);
        b.Row(t, 4, 31377, Num(r.outer_front_radius, 1), 31339);
        b.Row(t, 5, 31389, Num(r.default_flash_corner_radius, 1), 31339);
        b.Row(t, 6, 31376, Num(r.cutter_radius, 1), 31339);
        for (int i = 0; i < segments; ++i) {
            b.Row(t, std::uint32_t(7 + i), 0, Num(r.segment_width[i], 1), 31339, FillNumber(Res(30596), i + 1));
            b.Row(t, std::uint32_t(7 + segments + i), 0, Num(r.segment_angle[i] * kRadToDeg, 1), 31334,
                  FillNumber(Res(30595), i + 1));
        }
    }
    const CAusgangsmaterial* stock = plan ? plan->GetStock() : nullptr;
    if (stock) {
        const SRMData& m = stock->GetData();
        {
            Block& block = b.NewBlock(31392);
            C2DTable& t = b.AddTable(block, 3, 3);
            b.Row(t, 0, 31380, Num(m.oxide_layer, 2), 31339);
            b.Row(t, 1, 31394, Num(m.thermal_expansion * 100, 2), 31342);
            b.Row(t, 2, 31393, Num(m.thermal_shrinkage * 100, 2), 31342);
        }
        const bool round = m.shape == 1;
        // Cross-section area for a size d: a circle for shape 1, otherwise a square reduced by the
        // fill factor. For d = 20 that is 314.2 for the circle, and 392 for the square with factor
        // 0.98.
        auto area = [&](double d) { return round ? d * d * std::numbers::pi / 4 : d * m.fill_factor * d; };
        if (first) {
            double L0 = 0.0; // position 0 has no length of its own
            for (int i = 1; i < first->GetSize(); ++i)
                L0 += first->GetAt(i)->GetParams().length;
            // The summed length is brought back to the stock's own length by the net change of
            // expansion less shrinkage. With 0.015 and 0.005 u is 1.01, so a sum of 505 gives Lc =
            // 500, and the row with expansion alone shows 507.5.
            const double u = 1 + m.thermal_expansion - m.thermal_shrinkage;
            const double Lc = L0 / u;
            Block& block = b.NewBlock(31388);
            C2DTable& t = b.AddTable(block, 3, 7);
            b.Row(t, 0, round ? 31386 : 31387, Num(m.size, 1), 31339);
            b.Row(t, 1, 31361, Num(area(stock->GetSize(3, 0)), 1), 31340);
            b.Row(t, 2, 31372, Num(Lc, 1), 31339);
            b.Row(t, 3, 31373, Num((1 + m.thermal_expansion) * Lc, 1), 31339);
            b.Row(t, 4, 31367, Num(m.density, 1), 31338);
            b.Row(t, 5, 31398, Num(m.weight_per_metre, 3), 31337);
            b.Row(t, 6, 31399, Num(m.weight_per_metre * Lc, 1), 31336);
            Pad(t);
        }
        if (last && N > 0) {
            // Finds the position of the last product with the smallest area. A position without a
            // section counts as DBL_MAX and cannot win; among equal areas the first is kept. The
            // table shows it counted from 1.
            int narrowest = 0;
            double smallest = DBL_MAX;
            for (int q = 0; q < N; ++q) {
                const CQuerschnitt* section = last->GetAt(q)->GetQuerschnitt();
                const double a = section ? section->GetCSdata().area : DBL_MAX;
                if (a < smallest)
                    smallest = a, narrowest = q;
            }
            Block& block = b.NewBlock(31382);
            C2DTable& t = b.AddTable(block, 3, 4);
            b.Row(t, 0, 31381, Int(P));
            b.Row(t, 1, 31378, Int(narrowest + 1));
            // Reduction of the smallest area against the stock in percent: 100 left of 400 gives
            // 75.0.
            b.Row(t, 2, 31375, Num((1 - smallest / area(stock->GetSize(1, 0))) * 100, 1), 31342);
            b.Row(t, 3, 31374, Num(last->TotalLength(), 1), 31339);
            Pad(t);
        }
    }
    if (plan && first) {
        Block& block = b.NewBlock(31370);
        for (std::uint32_t id : {31385u, 31401u, 31400u}) {
            auto label = std::make_unique<C2DLabel>(Res(id), kBlack, b.base);
            label->SetMargins(0, 0, 5, 0);
            block.push_back(std::move(label));
        }
        C2DTable& t = b.AddTable(block, 4, std::uint32_t(P + 1));
        const std::uint32_t heads[] = {31352, 31402, 31355};
        for (std::uint32_t c = 0; c < 3; ++c)
            t.At(c + 1, 0).SetTextId(heads[c], kBlack, b.base).SetHAlign(C2DTableCell::kCenter);
        // Row 0 holds the column heads, so pass p fills row p. A pass without a product leaves its
        // row blank and the others keep their places.
        for (int p = 1; p <= P; ++p) {
            const CWalzprodukt* product = plan->GetProduct(p);
            if (!product)
                continue;
            const SICData& contact = product->GetInitialContact();
            t.At(0, std::uint32_t(p)).SetText(FillNumber(Res(30952), p), kBlack, b.base);
            t.At(1, std::uint32_t(p)).SetText(Num(contact.contact_segment_angle * kRadToDeg, 2), kBlack, b.base).SetHAlign(2);
            t.At(2, std::uint32_t(p)).SetText(Num(contact.front_stop, 1), kBlack, b.base).SetHAlign(2);
            t.At(3, std::uint32_t(p)).SetText(Num(contact.back_stop, 1), kBlack, b.base).SetHAlign(2);
        }
    }
    for (int q = 0; plan && q < N; ++q) {
        Block& block = b.NewBlock(0, FillNumber(Res(30594), q + 1));
        // Column 0 holds the row labels and pass 0, the stock, takes column 1, hence P + 2
        // columns.
        C2DTable& t = b.AddTable(block, std::uint32_t(P + 2), 14);
        const std::uint32_t labels[] = {31360, 31364, 31357, 31391, 31359, 31365, 31362,
                                        31363, 31358, 31390, 31383, 31353, 31356, 31354};
        for (std::uint32_t r = 0; r < 14; ++r)
            t.At(0, r).SetTextId(labels[r], kBlack, b.base);
        for (int pass = 0; pass <= P; ++pass) {
            const CWalzprodukt* product = plan->GetProduct(pass);
            // Earlier products may have fewer positions than the last one. Such a column shows
            // just its pass number.
            const CWalzposition* position = product && q < product->GetSize() ? product->GetAt(q) : nullptr;
            const CQuerschnitt* section = position ? position->GetQuerschnitt() : nullptr;
            const std::uint32_t c = std::uint32_t(pass + 1);
            auto set = [&](std::uint32_t row, const std::string& text) {
                t.At(c, row).SetText(text, kBlack, b.base).SetHAlign(C2DTableCell::kFar);
            };
            set(0, Int(pass));
            if (!position || !section)
                continue;
            const SCSData& d = section->GetCSdata();
            const SRPParams& params = position->GetParams();
            set(1, GetSectionShapeName(section->GetShape()).ToUtf8());
            set(2, Num(d.area, 1));
            set(3, Num(params.volume * 0.001, 1));
            set(4, Num(2 * d.half_height, 1));
            set(5, Num(2 * d.half_width, 1));
            set(9, Num(params.length, 1));
            set(10, Num(product->LengthUpTo(q), 1));
            // Rows 6 to 8 and 11 to 13 therefore stay empty in the first figure column.
            if (pass == 0)
                continue; // the stock has no reduction, motion, rounding or angles
            set(6, Num(d.reduction * 100, 1));
            set(7, Num(params.relative_motion, 1));
            set(8, Num(params.fillet_radius, 1));
            set(11, Num(product->ImpressionLengthUpTo(q), 1));
            set(12, Num(params.roll_angle * kRadToDeg, 1));
            set(13, Num(params.attack_angle * kRadToDeg, 1));
        }
        Pad(t);
    }

    // Blocks onto the container: all of them on the screen, those of the page when printing.
    std::size_t from = 0, to = b.blocks.size();
    // Keeps its defaults on the screen: one page, with no height measured.
    SInfoPages pages;
    if (printing) {
        const double printable = double(info.deviceHeight - info.topMargin - info.bottomMargin);
        int page = 1;
        double used = 0.0;
        // An empty range to start with, so a page number beyond the last page puts nothing on the
        // container.
        from = to = b.blocks.size();
        bool pageOpen = false;
        // Runs over all blocks whichever page is wanted, since the page count is part of the
        // result. With 1000 printable and heights 600, 300 and 200, the first two share page 1 and
        // the third opens page 2, giving {2, 200}.
        for (std::size_t i = 0; i < b.blocks.size(); ++i) {
            const double h = BlockHeight(b.blocks[i], g);
            // A block taller than a page gets a page of its own (clipped when drawn) rather
            // than none: its content would be lost from the print.
            if (pageOpen && used + h > printable) {
                ++page;
                used = 0.0;
            }
            // Set after the first block, so a first block that is too tall stays on page 1 instead
            // of leaving that page empty.
            pageOpen = true;
            used += h;
            if (page == *info.printPage) {
                // Pages only count upwards, so the blocks of one page are neighbours and a single
                // range describes them.
                from = std::min(from, i);
                to = i + 1;
            }
        }
        if (from > to)
            from = to;
        pages = {page, used};
    }
    // Moves the widgets out of their blocks, which is why measuring has to be finished by now.
    for (std::size_t i = from; i < to; ++i)
        for (auto& widget : b.blocks[i])
            container.AddChild(std::move(widget), 0);
    return pages;
}
