// The IGES records of a sheet page: each template's place, line modes and hatching of its
// members, its dimensions with their display elements, text boxes measured at the scale the
// sheet gives the template's kind, and the layout's scales read back as the writer reads them.

#include "drawing/sheet/IgesPageRecords.h"

#include "SheetFixtures.h"
#include "drawing/dimensions/BemGde.h"
#include "drawing/dimensions/BemRadius.h"
#include "drawing/sheet/TemplateLayout.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A box template of that kind with a radius note (arc point (10, 0), centre (0, 0)) and an
// angle between the legs through (5, 5) along x and along y.
std::unique_ptr<CSchablone> Annotated(int kind)
{
    auto t = sheet_test::Box(kind, 40, 20);
    t->name = CString("T");
    t->AddDimension(CreateRadiusDimension(SBemStyle(), CVertex(10, 0, 0), CVertex(20, 5, 0), CVertex(0, 0, 0)));
    auto angle = std::make_unique<CBemAngular>();
    angle->points = {CVertex(5, 5, 0), CVertex(15, 5, 0), CVertex(5, 5, 0), CVertex(5, 25, 0), CVertex(12, 12, 0)};
    t->AddDimension(std::move(angle));
    return t;
}

} // namespace

TEST(IgesPageRecords, LayoutScalesAreReadAsTheSheetGivesThem)
{
    STemplateLayout layout;
    layout.productSideViewScale = 2;
    layout.productSectionScale = 3;
    layout.toolCenterSectionScale = 5;
    layout.toolFrontViewScale = 7;
    layout.toolSideViewScale = 11;
    layout.toolSectionScale = 13;
    layout.landscape = 0;
    const SIgesSheetLayout s = IgesSheetLayout(layout);
    EXPECT_FALSE(s.landscape);
    EXPECT_EQ(s.paperWidth, layout.paperWidth);
    EXPECT_EQ(s.paperHeight, layout.paperHeight);
    for (int kind = 0; kind <= 25; ++kind)
        EXPECT_EQ(IgesTemplateScale(s, kind), layout.GetScaleForKind(kind)) << "kind " << kind;
}

TEST(IgesPageRecords, TemplatesWithTheirMembersDimensionsAndPlaces)
{
    C2DTemplateContainer sheet;
    STemplateLayout layout = sheet.GetLayout();
    layout.toolSectionScale = 2.0; // kind 12
    sheet.BeginGroup();
    auto* first = static_cast<C2DTemplate*>(sheet.AddChild(std::make_unique<C2DTemplate>(*Annotated(12), 1.0), 12));
    auto* second = static_cast<C2DTemplate*>(sheet.AddChild(std::make_unique<C2DTemplate>(*Annotated(4), 1.0), 4));
    first->GetTemplate().sheetOffset = CVertex(100, -50, 0);
    CGroupArray* members = first->GetTemplate().GetGeometry();
    CDrawAttachment* centre = members->GetAt(0)->GetDrawAttachment();
    centre->SetLineType(2);
    CDrawAttachment* hatched = members->GetAt(1)->GetDrawAttachment();
    hatched->SetDrawMode(1);
    hatched->SetHatch({0, 0, 0.5, 3.0});

    const std::vector<SIgesTemplate> page = IgesPageRecords({first, second}, layout);
    ASSERT_EQ(page.size(), 2u);
    const SIgesTemplate& t = page[0];
    EXPECT_EQ(t.kind, 12);
    EXPECT_EQ(t.name, CString("T"));
    EXPECT_EQ(t.x, 100);
    EXPECT_EQ(t.y, -50);
    const SBox2D e = first->GetTemplate().GetExtents(1);
    EXPECT_EQ(t.extents[0], e.xmin);
    EXPECT_EQ(t.extents[1], e.xmax);
    EXPECT_EQ(t.extents[2], e.ymin);
    EXPECT_EQ(t.extents[3], e.ymax);

    ASSERT_EQ(t.members.size(), 4u);
    EXPECT_EQ(t.members[0].geometry, members->GetAt(0));
    EXPECT_EQ(t.members[0].lineMode, 2);
    EXPECT_FALSE(t.members[0].hatched);
    EXPECT_TRUE(t.members[1].hatched);
    EXPECT_EQ(t.members[1].hatchAngle, 0.5);
    EXPECT_EQ(t.members[1].hatchSpacing, 3.0);

    ASSERT_EQ(t.dimensions.size(), 2u);
    const SIgesDimension& radius = t.dimensions[0];
    EXPECT_EQ(radius.type, BEM_TYPE_RADIUS);
    EXPECT_EQ(radius.point, CVertex(0, 0, 0));
    ASSERT_EQ(radius.elements.size(), 2u);
    const SIgesDimElement& text = radius.elements[0];
    const auto& source = static_cast<const CBemGde&>(*first->GetTemplate().GetDimensions()[0]->Elements()[0]);
    EXPECT_EQ(text.kind, BEM_KIND_TEXT);
    EXPECT_EQ(text.text, CString("R10"));
    EXPECT_EQ(text.anchor, source.GetA());
    const SIgesDimElement& leader = radius.elements[1];
    EXPECT_EQ(leader.kind, BEM_KIND_DIMENSION_LINE);
    EXPECT_EQ(leader.arrowSize, SBemStyle().arrowLength);

    const SIgesDimension& angle = t.dimensions[1];
    EXPECT_EQ(angle.type, BEM_TYPE_ANGULAR);
    EXPECT_NEAR(angle.point.x, 5, 1e-12);
    EXPECT_NEAR(angle.point.y, 5, 1e-12);
    const SBemStyle& style = first->GetTemplate().GetDimensions()[1]->Style();
    EXPECT_NEAR(angle.arcRadius, std::hypot(7.0, 7.0) + style.lineOffsetFactor * style.textHeight, 1e-12);

    // The same text in a template of scale 1: its box is twice as large.
    const SIgesDimElement& unscaled = page[1].dimensions[0].elements[0];
    EXPECT_NEAR(unscaled.box[1] - unscaled.box[0], 2 * (text.box[1] - text.box[0]), 1e-12);
    EXPECT_NEAR(unscaled.box[3] - unscaled.box[2], 2 * (text.box[3] - text.box[2]), 1e-12);
    EXPECT_GT(text.box[1] - text.box[0], 0.0);
}
