// Drawing pages as IGES: the drawing structure by profile, dimensions and their elements, hatching,
// each page read back through our own reader.

#include "exchange/iges/IgesDrawingExport.h"

#include "exchange/CadJob.h"
#include "exchange/iges/IGSFile.h"
#include "exchange/iges/IgesWriter.h"
#include "foundation/settings/DrawingExportSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "tests/exchange/CadScratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exports small drawing pages to IGES in memory and checks the entities that come out. Template
// describes a page's content with pointers to geometry owned by an SFixture, so the fixture has to
// outlive its templates. Export runs the writer's sections in their fixed order, cuts the bytes
// into an SPage through Parse and then feeds the same bytes to the reader. The tests count
// entities by type and form and compare parameter text; one of them goes through a real file
// instead.
struct SEntry {
    int type;
    int form;
    // Sequence number of the entry's first D record, which is what other entities use as pointer.
    // It is odd: 1, 3, 5 and so on.
    int de;
    std::string params;
};

struct SPage {
    std::string bytes;
    std::vector<SEntry> entries;
    int result = 0;

    // A negative form matches each form, so Count(214) would take in the leaders of form 2 and
    // those of form 4.
    int Count(int type, int form = -1) const
    {
        return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const SEntry& e) {
            return e.type == type && (form < 0 || e.form == form);
        }));
    }
    // Searches backwards, so among several entries of one type the one written last wins. The
    // pointer leads into entries and holds only as long as the page is neither changed nor
    // destroyed.
    const SEntry* Last(int type) const
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->type == type)
                return &*it;
        return nullptr;
    }
    std::vector<const SEntry*> All(int type) const
    {
        std::vector<const SEntry*> out;
        for (const SEntry& e : entries)
            if (e.type == type)
                out.push_back(&e);
        return out;
    }
};

// Collects the D and P records first and joins them afterwards, because the parameter data comes
// behind the whole directory in the file.
SPage Parse(const std::string& bytes)
{
    SPage page;
    page.bytes = bytes;
    std::vector<std::string> d, p;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 80)
            continue;
        if (line[72] == 'D')
            d.push_back(line);
        else if (line[72] == 'P')
            p.push_back(line);
    }
    // Two D records make one entry. With i = 0 the pointer is 1, with i = 2 it is 3; a single
    // record left at the end is passed over.
    for (std::size_t i = 0; i + 1 < d.size(); i += 2) {
        SEntry e{std::atoi(d[i].substr(0, 8).c_str()), std::atoi(d[i + 1].substr(32, 8).c_str()), static_cast<int>(i + 1), {}};
        // Columns 66-72 of a P record hold the pointer to its directory entry. Going through the
        // records in file order puts the pieces of a long entity together in the right order.
        for (const std::string& r : p)
            if (std::atoi(r.substr(65, 7).c_str()) == e.de) {
                std::string data = r.substr(0, 64);
                // On a blank field find_last_not_of gives npos, and npos + 1 is 0, so the whole
                // field is erased.
                data.erase(data.find_last_not_of(' ') + 1);
                e.params += data;
            }
        page.entries.push_back(e);
    }
    return page;
}

SIgesDimElement Text(const char* text, const CVertex& anchor)
{
    SIgesDimElement e;
    e.kind = 1;
    e.text = CString(text);
    e.box[0] = 0.0;
    e.box[1] = 6.0;
    e.box[2] = 0.0;
    e.box[3] = 3.0;
    e.anchor = anchor;
    return e;
}

// The size decides the form of the leader: 0 gives form 4, the other sizes used here give form 2.
SIgesDimElement Arrow(const CVertex& tip, const CVertex& tail, double size)
{
    SIgesDimElement e;
    e.kind = 7;
    e.p1 = tip;
    e.p2 = tail;
    e.arrowSize = size;
    return e;
}

SIgesDimElement DimLine(const CVertex& a, const CVertex& b)
{
    SIgesDimElement e;
    e.kind = 11;
    e.p1 = a;
    e.p2 = b;
    return e;
}

// One template: a hatched square outline (a degree-1 spline), a centre line, and dimensions of
// every type (a linear one, radius dimensions with the centre inside and outside the extents,
// an empty text, a guide text with an arrow of size 0, an angular one and a type without form).
SIgesTemplate Template(const CGeo& outline, const CGeo& axis)
{
    SIgesTemplate t;
    t.kind = 1;
    t.name = CString("Pass 1");
    // The sheet position. With y = -200 and a paper height of 594 the instance has to land at y =
    // 394.
    t.x = 100.0;
    t.y = -200.0;
    // The square from 0 to 20 with a margin of 5 on each side. These limits decide which radius
    // centre gets a centre mark.
    t.extents[0] = -5.0;
    t.extents[1] = 25.0;
    t.extents[2] = -5.0;
    t.extents[3] = 25.0;
    SIgesTemplateMember contour;
    // Only the address is kept, so outline and axis must live until the last export of this
    // template.
    contour.geometry = &outline;
    contour.lineMode = 4;
    contour.hatched = true;
    // 45 degrees in radians.
    contour.hatchAngle = 0.785398;
    contour.hatchSpacing = 2.0;
    t.members.push_back(contour);
    SIgesTemplateMember centre;
    centre.geometry = &axis;
    centre.lineMode = 2;
    t.members.push_back(centre);

    SIgesDimension linear;
    linear.type = 2;
    linear.elements = {Text("20", {8, 22, 0}), Arrow({0, 21, 0}, {8, 21, 0}, 2.5), Arrow({20, 21, 0}, {12, 21, 0}, 2.5),
                       DimLine({0, 20, 0}, {0, 23, 0}), DimLine({20, 20, 0}, {20, 23, 0})};
    t.dimensions.push_back(linear);
    // The two radius dimensions differ only in their centre: x = 10 lies within the extents of -5
    // to 25, x = 40 lies outside.
    for (const CVertex& centrePoint : {CVertex{10, 10, 0}, CVertex{40, 10, 0}}) {
        SIgesDimension radius;
        radius.type = 4;
        radius.point = centrePoint;
        radius.elements = {Text("R5", {12, 12, 0}), Arrow({14, 14, 0}, {12, 12, 0}, 2.5)};
        SIgesDimElement arc;
        arc.kind = 10;
        arc.arc = CCircle(centrePoint, 5.0, 0.0, 1.0);
        radius.elements.push_back(arc);
        t.dimensions.push_back(radius);
    }
    SIgesDimension empty;
    empty.type = 1;
    empty.elements = {Text("", {1, 1, 0})};
    t.dimensions.push_back(empty);
    SIgesDimension guide;
    guide.type = 5;
    guide.elements = {Text("Note", {2, -3, 0}), Arrow({0, 0, 0}, {2, -3, 0}, 0.0)};
    t.dimensions.push_back(guide);
    SIgesDimension angular;
    angular.type = 6;
    angular.point = {0, 0, 0};
    // The arrow tips below lie close to this arc about the origin: (8, 0.5) is 8.02 away and (6,
    // 5.5) is 8.14 away.
    angular.arcRadius = 8.0;
    angular.elements = {Text("45", {6, 6, 0}), DimLine({0, 0, 0}, {10, 0, 0}), DimLine({0, 0, 0}, {7, 7, 0}),
                        Arrow({8, 0.5, 0}, {7, 3, 0}, 2.0), Arrow({6, 5.5, 0}, {7, 3, 0}, 2.0)};
    t.dimensions.push_back(angular);
    // Has to stay the last dimension: the notes test takes back() for the one without an entity
    // and expects an entity for each one before it.
    SIgesDimension unknown;
    unknown.type = 9;
    unknown.elements = {Text("x", {0, 0, 0})};
    t.dimensions.push_back(unknown);
    return t;
}

// Owns the geometry that templates point to. Tests create it before their templates, so it is
// destroyed after them.
struct SFixture {
    std::unique_ptr<CCseg> outline;
    CEdge axis{CVertex{10, -2, 0}, CVertex{10, 22, 0}};
    SFixture()
    {
        CVertexArray points;
        for (const CVertex& p : {CVertex(0, 0, 0), CVertex(20, 0, 0), CVertex(20, 20, 0), CVertex(0, 20, 0), CVertex(0, 0, 0)})
            points.Add(p);
        // One degree per segment: four segments of degree 1 need the five points above, the last
        // repeating the first to close the square.
        outline = std::make_unique<CCseg>(points, COrder(std::vector<std::uint8_t>{1, 1, 1, 1}));
    }
};

// The templates are not const because the export stores the entity number of each written
// dimension in them. The terminate record counts the records of the other sections, so it is
// written last, before the bytes are taken.
SPage Export(const S2DexportSettings& profile, std::vector<SIgesTemplate>& templates, const SIgesSheetLayout& layout = {})
{
    CCadJob job{CString("page.igs")};
    CIgesWriter w(job);
    EXPECT_TRUE(w.WriteStartSection() && w.WriteGlobalSection());
    w.BeginParameterSection();
    const int result = ExportDrawingToIges(w, profile, layout, templates);
    EXPECT_TRUE(w.WriteTerminateSection());
    SPage page = Parse(w.FileBytes());
    page.result = result;
    // Read back: no error.
    CCadJob readJob{CString("page.igs")};
    CIGSFile reader(readJob);
    reader.SetBytes(page.bytes);
    EXPECT_TRUE(reader.ReadGlobalSection() && reader.ReadDirectorySection());
    reader.ReadEntitiesAndBuild();
    EXPECT_FALSE(readJob.Log().HasError());
    return page;
}

} // namespace

TEST(IgesDrawingExport, WithoutDrawingEachTemplateIsOneSubfigureAtItsPosition)
{
    const SFixture f;
    S2DexportSettings profile;
    profile.use_drawing = 0;
    std::vector<SIgesTemplate> templates{Template(*f.outline, f.axis)};
    const SPage page = Export(profile, templates);
    EXPECT_EQ(page.result, 1);
    // Counts cannot be negative, so a sum of 0 proves that each of the three types is absent.
    EXPECT_EQ(page.Count(406) + page.Count(410) + page.Count(404), 0);
    // The template's 308 is named after it; a hatch 230 and dimensions of the five known types.
    const SEntry* def = page.Last(308);
    ASSERT_NE(def, nullptr);
    // rfind with position 0 looks at the start only and so tests for a prefix. The 6 in 6HPass 1
    // counts the blank too.
    EXPECT_EQ(def->params.rfind("308,0,6HPass 1,", 0), 0u) << def->params;
    EXPECT_EQ(page.Count(230), 1);
    EXPECT_EQ(page.Count(216), 1);
    EXPECT_EQ(page.Count(222), 2);
    EXPECT_EQ(page.Count(210), 1);
    EXPECT_EQ(page.Count(202), 1);
    // At the template's position: x on the sheet, y above the paper height (A1 landscape: 594).
    const SEntry* inst = page.Last(408);
    ASSERT_NE(inst, nullptr);
    // Pointer to the definition, then x, y, z and the scale: y is 594 - 200 = 394.
    EXPECT_EQ(inst->params, "408," + std::to_string(def->de) + ",100.,394.,0.,1.;");
    // Everything but the 408 and the 308 is a member of it.
    EXPECT_EQ(inst->de, page.entries.back().de);
}

TEST(IgesDrawingExport, NotesLeadersAndCentreMarks)
{
    const SFixture f;
    S2DexportSettings profile;
    profile.arcpoint = 1;
    std::vector<SIgesTemplate> templates{Template(*f.outline, f.axis)};
    const SPage page = Export(profile, templates);
    // An empty text: count 1 and the Hollerith "1H ".
    bool emptyNote = false;
    // The note's text is its last parameter, so the prefix and the last four characters are
    // enough; box and position between them are not compared.
    for (const SEntry* e : page.All(212))
        if (e->params.rfind("212,1,1,", 0) == 0 && e->params.size() >= 4 && e->params.substr(e->params.size() - 4) == "1H ;")
            emptyNote = true;
    EXPECT_TRUE(emptyNote);
    // The arrow of size 0 is form 4, the others form 2.
    EXPECT_EQ(page.Count(214, 4), 1);
    // Two arrows of the linear dimension, one in each of the two radius dimensions and two of the
    // angular one.
    EXPECT_EQ(page.Count(214, 2), 6);
    // One centre mark: only the radius centre inside the extents gets one.
    EXPECT_EQ(page.Count(106, 12), 1);
    // The type without an IGES form wrote nothing and stored nothing.
    EXPECT_EQ(templates[0].dimensions.back().entity, 0);
    for (std::size_t i = 0; i + 1 < templates[0].dimensions.size(); ++i)
        EXPECT_GT(templates[0].dimensions[i].entity, 0);
    profile.arcpoint = 0;
    EXPECT_EQ(Export(profile, templates).Count(106, 12), 0);
}

TEST(IgesDrawingExport, DrawingWithViewsAndAnnotations)
{
    const SFixture f;
    for (int bemInPart : {1, 0}) {
        SCOPED_TRACE(bemInPart ? "dimensions in the part" : "dimensions as annotations");
        S2DexportSettings profile;
        profile.use_drawing = 1;
        profile.bem_in_part = bemInPart;
        std::vector<SIgesTemplate> templates{Template(*f.outline, f.axis), Template(*f.outline, f.axis)};
        // Kind 12 takes its scale from scales[5] while kind 1 takes scales[1], so the two views
        // must show 5 and 2.
        templates[1].kind = 12;
        SIgesSheetLayout layout;
        layout.scales[1] = 2.0;
        layout.scales[5] = 5.0;
        const SPage page = Export(profile, templates, layout);
        EXPECT_EQ(page.result, 1);
        EXPECT_EQ(page.Count(406, 16), 1);
        EXPECT_EQ(page.Count(406, 17), 1);
        EXPECT_EQ(page.Count(406, 15), 3); // two view names and the page name
        // Four planes for each of the two views.
        EXPECT_EQ(page.Count(108), 8);
        const std::vector<const SEntry*> views = page.All(410);
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[0]->params.rfind("410,1,2.,", 0), 0u) << views[0]->params;
        EXPECT_EQ(views[1]->params.rfind("410,2,5.,", 0), 0u) << views[1]->params;
        const SEntry* drawing = page.Last(404);
        ASSERT_NE(drawing, nullptr);
        // The number of views, then for each view its pointer and two coordinates. Both templates
        // have the same extents, so only the pointers differ.
        const std::string head = "404,2," + std::to_string(views[0]->de) + ",-5.,-5.," + std::to_string(views[1]->de) + ",-5.,-5.,";
        ASSERT_EQ(drawing->params.rfind(head, 0), 0u) << drawing->params;
        const std::string rest = drawing->params.substr(head.size());
        // Annotations: none with the dimensions in the part; else per template its hatch and its six
        // dimensions with a form.
        const int annotations = std::atoi(rest.c_str());
        // Per template one hatch, the linear, two radius, the empty, the guide and the angular
        // dimension: 7, so 14 for both.
        EXPECT_EQ(annotations, bemInPart ? 0 : 2 * 7);
        // No zero pointer among the properties: the count 3 and three pointers close the entity.
        EXPECT_NE(rest.find(",0,3,"), std::string::npos) << rest;
        // The views carry the label "VIEW".
        EXPECT_NE(page.bytes.find("    VIEW"), std::string::npos);
    }
}

TEST(IgesDrawingExport, SingleHatchLinesWithoutEntity230)
{
    const SFixture f;
    S2DexportSettings profile;
    profile.entity_230 = 0;
    std::vector<SIgesTemplate> templates{Template(*f.outline, f.axis)};
    const SPage page = Export(profile, templates);
    EXPECT_EQ(page.Count(230), 0);
    EXPECT_EQ(page.Count(106, 31), 1);
    // A hatch that yields no segment (a spacing of 0) writes nothing.
    templates[0].members[0].hatchSpacing = 0.0;
    EXPECT_EQ(Export(profile, templates).Count(106, 31), 0);
    // A hatched member that is neither a spline nor a composite gets no hatch lines.
    templates[0].members[0].hatchSpacing = 2.0;
    templates[0].members[0].geometry = &f.axis;
    EXPECT_EQ(Export(profile, templates).Count(106, 31), 0);
}

TEST(IgesDrawingExport, TemplateScaleByKind)
{
    SIgesSheetLayout layout;
    // A different value per index makes the result show which scale was picked: 15 means
    // scales[5]. A result of 1 means that the kind uses none of them.
    for (int i = 0; i < 6; ++i)
        layout.scales[i] = 10.0 + i;
    struct SCase {
        int kind;
        double scale;
    };
    const SCase cases[] = {{0, 12}, {4, 10}, {15, 10}, {5, 1}, {9, 1}, {12, 15}, {13, 13}, {14, 13},
                           {1, 11}, {3, 11}, {10, 11}, {11, 11}, {16, 11}, {21, 11}, {22, 1}};
    for (const SCase& c : cases)
        EXPECT_EQ(IgesTemplateScale(layout, c.kind), c.scale) << "kind " << c.kind;
}

TEST(IgesDrawingExport, PageFile)
{
    const SFixture f;
    CCadScratch scratch;
    const std::string path = scratch.Path("page_1.igs");
    std::vector<SIgesTemplate> templates{Template(*f.outline, f.axis)};
    CCadJob job{CString(path)};
    ASSERT_TRUE(WriteIgesDrawingFile(job, S2DexportSettings(), SIgesSheetLayout(), templates));
    EXPECT_TRUE(job.Log().Entries().empty());
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 80), std::string(72, '*') + "S      1");
    EXPECT_EQ(Parse(bytes).Count(308), 1);

    CCadJob noPath{CString("")};
    EXPECT_FALSE(WriteIgesDrawingFile(noPath, S2DexportSettings(), SIgesSheetLayout(), templates));
    // The refused path leaves exactly one message, and no file is needed to see it.
    ASSERT_EQ(noPath.Log().Entries().size(), 1u);
    EXPECT_EQ(noPath.Log().Entries()[0].code, CADMSG_INVALID_PATH);
}
