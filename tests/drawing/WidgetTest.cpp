/*
 * Drives labels, containers and tables through real layout and drawing on a 400 by 200 image
 * surface and compares the resulting positions, sizes, pixels and mouse events with values worked
 * out by hand. CProbe serves as a child of known size, so the expected coordinates don't depend on
 * fonts; only the label tests measure text. The label tests call Layout directly, while the
 * container and table tests mostly go through DrawAt, which lays out first and then draws, and
 * read the positions afterwards. Parents own their children, so the tests keep plain pointers to
 * them.
 */
#include "drawing/widgets/Widget.h"

#include "gfx2d/Caches.h"
#include "gfx2d/Surfaces.h"

#include "gfx2d/ImageHelpers.h"
#include "gfx2d/PinnedFonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A widget of a fixed size that records the mouse events it gets and how often it is drawn.
struct CProbe : C2DWidget {
    S2DSize size;
    // Not owned, and null means nothing is recorded. The vector must outlive every event sent to
    // the probe.
    std::vector<int>* log = nullptr;
    int tag = 0;
    int draws = 0;
    explicit CProbe(S2DSize s, std::vector<int>* l = nullptr, int t = 0) : size(s), log(l), tag(t) {}
    S2DSize GetSize() const override { return size; }
    void Draw(gfx2d::CGraphics&, const S2DDrawArea&) override { ++draws; }
    bool OnMouseEvent(const S2DMouseEvent& e) override
    {
        // Packs receiver and kind into one number: tag 2 getting kind 3 logs 203. This stays
        // unambiguous while kinds are below 100.
        if (log)
            log->push_back(tag * 100 + e.kind);
        return true;
    }
};

// The member order matters: g is built from surface, so surface must be declared first, and it is
// then also destroyed last.
struct WidgetCanvas {
    gfx2d::SurfacePtr surface = gfx2d::MakeImageSurface(400, 200);
    gfx2d::CGraphics g{surface.get()};
};

// Returns a reference because the labels take the font's address, which a returned copy would not
// allow.
const gfx2d::CFont& Font() { return gfx2d::GetCachedFont("Sans", 10.0f, 0); }

} // namespace

TEST(C2DLabel, WrapsAtBlanksToTheAreaWidth)
{
    WidgetCanvas c;
    const std::string text = "Roll gap of the second pass";
    const float full = c.g.MeasureString(text, Font()).width;
    {
        C2DLabel fits(text, 0xFF000000u, &Font());
        fits.Layout(c.g, S2DDrawArea{0, full + 1, DBL_MAX});
        EXPECT_EQ(fits.GetPreparedText(), text) << "no line feed added";
        EXPECT_EQ(fits.GetSize().width, std::trunc(full));
    }
    {
        C2DLabel never(text, 0xFF000000u, &Font());
        never.SetPosition(CVertex(50, 0, 0));
        // The label's x is taken off the area's right limit, 50 - 50 = 0. A width of 0 leaves the
        // text whole instead of breaking it at each blank.
        never.Layout(c.g, S2DDrawArea{0, 50, DBL_MAX}); // wrap width 0
        EXPECT_EQ(never.GetPreparedText(), text);
    }
    {
        C2DLabel wrapped(text, 0xFF000000u, &Font());
        wrapped.SetPosition(CVertex(10, 0, 0));
        const float twoWords = c.g.MeasureString("Roll gap ", Font()).width;
        wrapped.Layout(c.g, S2DDrawArea{0, 10 + twoWords + 1, DBL_MAX});
        // The blank stays in front of the break, and once text is wrapped its last line ends in a
        // line feed too. Unwrapped text gets none, which is how the checks below tell the two
        // apart.
        EXPECT_EQ(wrapped.GetPreparedText(), "Roll gap \nof the \nsecond \npass \n");
        const S2DSize s = wrapped.GetSize();
        EXPECT_EQ(s.width, std::trunc(s.width));
        EXPECT_GT(s.height, 3 * c.g.MeasureString("x", Font()).height);
    }
    {
        // Laid out again for other widths (results are reused only for the same request).
        C2DLabel again(text, 0xFF000000u, &Font());
        const float twoWords = c.g.MeasureString("Roll gap ", Font()).width;
        // The second round asks again for widths that were already used, after others came in
        // between, so a result kept for the wrong width would show up.
        for (int round = 0; round < 2; ++round) {
            again.Layout(c.g, S2DDrawArea{0, twoWords + 1, DBL_MAX});
            EXPECT_EQ(again.GetPreparedText(), "Roll gap \nof the \nsecond \npass \n");
            again.Layout(c.g, S2DDrawArea{0, full + 1, DBL_MAX});
            EXPECT_EQ(again.GetPreparedText(), text);
            again.Layout(c.g, S2DDrawArea{0, full - 1, DBL_MAX}); // just too narrow
            EXPECT_NE(again.GetPreparedText(), text);
            EXPECT_EQ(again.GetPreparedText().back(), '\n');
        }
        C2DLabel otherFont(text, 0xFF000000u, nullptr);
        // Both layouts get the same area and text. Only the printing state changes between them,
        // so a size reused on the strength of the area alone could be wrong.
        otherFont.Layout(c.g, S2DDrawArea{0, DBL_MAX, DBL_MAX});
        c.g.SetPrinting(true); // another default font may measure otherwise; never a stale size
        otherFont.Layout(c.g, S2DDrawArea{0, DBL_MAX, DBL_MAX});
        EXPECT_EQ(otherFont.GetSize().width, std::trunc(c.g.MeasureString(text, gfx2d::DefaultFont(c.g)).width));
    }
    {
        C2DLabel longWord("Reductionroll end", 0xFF000000u, &Font());
        longWord.Layout(c.g, S2DDrawArea{0, 20, DBL_MAX});
        EXPECT_EQ(longWord.GetPreparedText(), "Reductionroll \nend \n") << "the wide word alone, no empty line first";
    }
}

TEST(C2DContainer, SizeFlowAndLazyLayout)
{
    WidgetCanvas c;
    C2DContainer empty;
    EXPECT_EQ(empty.GetSize(), (S2DSize{0, 0}));

    C2DContainer row;
    row.SetPosition(CVertex(5, 7, 0));
    row.SetAllMargins(100); // ignored by the flow
    auto* a = static_cast<CProbe*>(row.AddChild(std::make_unique<CProbe>(S2DSize{10, 20})));
    auto b = std::make_unique<CProbe>(S2DSize{30, 5});
    // The order is top, bottom, left, right, as the sums in the column and table checks show.
    b->SetMargins(1, 2, 3, 4);
    auto* pb = static_cast<CProbe*>(row.AddChild(std::move(b)));
    // Without a layout manager the children stay where they are.
    row.DrawAt(c.g, {});
    EXPECT_EQ(a->GetPosition().x, 0);
    // Both children lie at 0, so the size is the larger of each extent: max(10, 30) by max(20, 5).
    // The margins of the second child are not counted.
    EXPECT_EQ(row.GetSize(), (S2DSize{30, 20}));

    row.SetLayoutManager(std::make_unique<C2DFlowLayout>(1));
    row.InvalidateLayout();
    row.DrawAt(c.g, {});
    EXPECT_EQ(a->GetPosition(), CVertex(5, 7, 0));
    // x is 5 + 10 = 15. The left margin of 3 doesn't move it, because a position names the corner
    // of the outer box.
    EXPECT_EQ(pb->GetPosition(), CVertex(15, 7, 0)) << "side by side at the container's y";
    EXPECT_EQ(pb->draws, 2);

    C2DContainer column;
    column.SetLayoutManager(std::make_unique<C2DFlowLayout>(0));
    auto* top = static_cast<CProbe*>(column.AddChild(std::make_unique<CProbe>(S2DSize{10, 20})));
    top->SetMargins(2, 3, 0, 0);
    auto* under = column.AddChild(std::make_unique<CProbe>(S2DSize{10, 20}));
    column.DrawAt(c.g, {});
    // The outer height of the first child is 20 + 2 + 3 = 25.
    EXPECT_EQ(under->GetPosition(), CVertex(0, 25, 0)) << "stacked by outer heights";

    // Hidden: laid out, not drawn, no debug frame.
    C2DContainer hidden;
    hidden.SetLayoutManager(std::make_unique<C2DFlowLayout>(1));
    hidden.SetHidden(true);
    hidden.SetFlags(C2DWidget::kDebugFrame);
    hidden.SetPosition(CVertex(50, 50, 0));
    auto* h = static_cast<CProbe*>(hidden.AddChild(std::make_unique<CProbe>(S2DSize{10, 20})));
    WidgetCanvas blank;
    hidden.DrawAt(blank.g, {});
    EXPECT_TRUE(hidden.IsLayoutDone());
    // The child took over the container's x, which proves that the layout ran although nothing was
    // drawn.
    EXPECT_EQ(h->GetPosition().x, 50);
    EXPECT_EQ(h->draws, 0);
    EXPECT_TRUE(tolmir_test::InkBox(blank.surface.get(), 0, 0, INT_MAX, INT_MAX, 0).Empty());
}

TEST(C2DWidget, DebugFrameRedOutsideGreenInside)
{
    WidgetCanvas c;
    c.g.ScaleTransform(10, 10); // pen type 7 is 0.35 wide: 3.5 px
    CProbe p(S2DSize{20, 10});
    p.SetPosition(CVertex(2, 2, 0));
    p.SetAllMargins(2);
    p.SetFlags(C2DWidget::kDebugFrame);
    p.DrawAt(c.g, {});
    using tolmir_test::Pixel;
    // The outer box's left edge at x = 20 px, the content's at 40 px, dashes starting there.
    EXPECT_EQ(Pixel(c.surface.get(), 20, 22), 0xFFFF0000u);
    EXPECT_EQ(Pixel(c.surface.get(), 40, 42), 0xFF00FF00u);
    const auto all = tolmir_test::InkBox(c.surface.get());
    // The outer box ends at 2 + 2 + 20 + 2 = 26 units, or 260 px, and in y at 2 + 2 + 10 + 2 = 16,
    // or 160 px. The tolerance covers half the pen width, 1.75 px.
    EXPECT_NEAR(all.x1, 260, 2);
    EXPECT_NEAR(all.y1, 160, 2);
}

TEST(C2DContainer, MouseRoutingEntersLeavesAndForgetsDeletedChildren)
{
    std::vector<int> log;
    C2DContainer c;
    auto first = std::make_unique<CProbe>(S2DSize{10, 10}, &log, 1);
    auto second = std::make_unique<CProbe>(S2DSize{10, 10}, &log, 2);
    second->SetPosition(CVertex(20, 0, 0));
    c.AddChild(std::move(first));
    c.AddChild(std::move(second));
    const int move = 3;
    EXPECT_TRUE(c.OnMouseEvent({move, 5, 5}));
    EXPECT_TRUE(c.OnMouseEvent({move, 25, 10})); // bounds inclusive
    // Kind 9 is enter and 10 is leave. The first move enters child 1 before reaching it; the
    // second sends child 1 its leave before child 2 gets its enter and the move.
    EXPECT_EQ(log, (std::vector<int>{109, 103, 110, 209, 203}));
    log.clear();
    EXPECT_TRUE(c.OnMouseEvent({S2DMouseEvent::kEnter, 25, 5}));
    EXPECT_EQ(log, std::vector<int>{}) << "an enter event itself is not passed on again";
    // x = 15 lies in the gap between the children (0 to 10 and 20 to 30), so child 2 only gets its
    // leave, and its return value is passed up.
    EXPECT_TRUE(c.OnMouseEvent({move, 15, 5}) == true) << "the hovered child's result";
    EXPECT_EQ(log, (std::vector<int>{210}));
    EXPECT_FALSE(c.OnMouseEvent({S2DMouseEvent::kLeave, 0, 0})) << "nobody hovered";

    c.OnMouseEvent({move, 5, 5});
    ASSERT_NE(c.GetHoveredChild(), nullptr);
    // This destroys the hovered child, so the container has to drop its hover pointer as well, or
    // the next leave would go to freed memory.
    c.RemoveAllChildren();
    EXPECT_EQ(c.GetHoveredChild(), nullptr);
    EXPECT_FALSE(c.OnMouseEvent({S2DMouseEvent::kLeave, 0, 0})) << "no leave to a deleted child";
    EXPECT_FALSE(c.IsLayoutDone());
}

TEST(C2DTable, AlignsByContentAndNeverShrinks)
{
    WidgetCanvas c;
    // Columns come first, then rows, both here and in At.
    C2DTable t(2, 2);
    t.SetPosition(CVertex(10, 20, 3));
    t.SetMargins(1, 0, 2, 0);
    auto wide = std::make_unique<CProbe>(S2DSize{40, 10});
    wide->SetMargins(0, 0, 5, 5); // outer width 50
    t.At(0, 0).SetWidget(std::move(wide));
    auto* small = static_cast<CProbe*>(t.At(0, 1).SetWidget(std::make_unique<CProbe>(S2DSize{10, 4})).SetHAlign(2).GetWidget());
    auto* mid = static_cast<CProbe*>(t.At(1, 1).SetWidget(std::make_unique<CProbe>(S2DSize{6, 6})).GetWidget());
    t.At(1, 1).SetHAlign(1).SetVAlign(1);
    t.At(1, 0).SetWidget(std::make_unique<CProbe>(S2DSize{20, 12}));
    t.DrawAt(c.g, {});
    // Column 0 takes the outer width 40 + 5 + 5 = 50, column 1 the larger of 20 and 6. The table's
    // own margins shift the cells but don't count in its size.
    EXPECT_EQ(t.GetColumnWidths(), (std::vector<double>{50, 20}));
    EXPECT_EQ(t.GetRowHeights(), (std::vector<double>{12, 6}));
    EXPECT_EQ(t.GetSize(), (S2DSize{70, 18}));
    EXPECT_EQ(small->GetPosition(), CVertex(12 + 50 - 10, 21 + 12, 3)) << "right by its content width";
    // Centred in column 1: (20 - 6) / 2 = 7. Vertically the widget fills its row of 6, so the
    // offset is 0.
    EXPECT_EQ(mid->GetPosition(), CVertex(12 + 50 + 7, 21 + 12, 3));

    // An empty cell still advances the rows.
    C2DTable gaps(1, 3);
    gaps.At(0, 0).SetWidget(std::make_unique<CProbe>(S2DSize{5, 8}));
    auto* last = gaps.At(0, 2).SetWidget(std::make_unique<CProbe>(S2DSize{5, 8})).GetWidget();
    gaps.DrawAt(c.g, {});
    EXPECT_EQ(last->GetPosition().y, 8);

    // Smaller content later: the widths stay.
    t.At(1, 0).SetWidget(std::make_unique<CProbe>(S2DSize{1, 1}));
    EXPECT_FALSE(t.IsLayoutDone());
    t.DrawAt(c.g, {});
    EXPECT_EQ(t.GetColumnWidths(), (std::vector<double>{50, 20}));

    int cells = 0;
    t.ForEachCell([&](C2DTableCell* cell) { cells += cell->GetWidget() ? 1 : 0; });
    EXPECT_EQ(cells, 4);
}

TEST(C2DTable, TextCellsDrawTheirLabels)
{
    WidgetCanvas c;
    C2DTable t(1, 1);
    t.At(0, 0).SetText("Pass 3", 0xFF000000u, &Font());
    t.At(0, 0).SetTextId(0, 0xFF000000u, &Font());
    EXPECT_EQ(static_cast<C2DLabel*>(t.At(0, 0).GetWidget())->GetText(), "") << "id 0 is the empty text";
    t.At(0, 0).SetText("Pass 3", 0xFF000000u, nullptr); // the default font
    t.SetPosition(CVertex(10, 10, 0));
    t.DrawAt(c.g, {});
    const auto ink = tolmir_test::InkBox(c.surface.get());
    // Checked first, as the bounds of an empty box would say nothing about where the text landed.
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.x0, 10);
    EXPECT_GE(ink.y0, 10);
    // The extra 1 allows for the label's width being cut to a whole number.
    EXPECT_LE(ink.x1, 10 + t.GetSize().width + 1);
}
