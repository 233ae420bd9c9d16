/*
 * Turns a sheet layout record into template drawings of lines, polylines and texts: frame with
 * zone markers, title block, page border, staple markers, and cut and bend marks. The Build
 * functions are independent of one another; each starts an element with NewElement, takes its
 * boxes from STemplateLayout, and hands finished geometry and texts to the element it returns. The
 * title block is driven by the three constant tables, with Admits choosing the rows that the
 * layout's switches allow. Zone counts, row labels and fold positions are computed by separate
 * functions that depend only on their arguments.
 */
#include "drawing/sheet/SheetElements.h"

#include "drawing/dimensions/BemText.h"
#include "drawing/templates/Schablone.h"
#include "foundation/entity/Attachments.h"
#include "geometry/core/GroupArray.h"
#include "geometry/curves/Composite.h"
#include "geometry/curves/Edge.h"
#include "platform/Version.h"

#include <algorithm>
#include <string>

// The columns are x0, y0, x1, y1, thick, condition. The main part spans x 210 to 720 and y 0 to
// 90, the revision fields x 0 to 210, and the description fields y 90 to 130. That is 51 or 72
// cells by 9 or 13, the factors GetTitleBlockRect uses, so a change of extent here has to be made
// there too.
const std::array<STitleBlockLine, 35> kTitleBlockLines = {{
    {210, 90, 720, 90, true, kTitleAlways},   {210, 80, 380, 80, false, kTitleAlways},
    {210, 70, 380, 70, false, kTitleAlways},  {210, 60, 380, 60, false, kTitleAlways},
    {210, 50, 380, 50, false, kTitleAlways},  {210, 40, 720, 40, true, kTitleAlways},
    {670, 20, 720, 20, false, kTitleAlways},  {210, 10, 720, 10, false, kTitleAlways},
    {210, 90, 210, 0, true, kTitleAlways},    {250, 90, 250, 50, false, kTitleAlways},
    {310, 90, 310, 40, false, kTitleAlways},  {380, 90, 380, 0, true, kTitleAlways},
    {550, 10, 550, 0, false, kTitleAlways},   {670, 40, 670, 10, true, kTitleAlways},
    {210, 130, 720, 130, true, kTitleDescription}, {380, 115, 720, 115, false, kTitleDescription},
    {210, 130, 210, 90, true, kTitleDescription},  {310, 130, 310, 90, false, kTitleDescription},
    {380, 130, 380, 90, true, kTitleDescription},  {580, 130, 580, 115, false, kTitleDescription},
    {0, 90, 210, 90, true, kTitleRevision},   {0, 80, 210, 80, false, kTitleRevision},
    {0, 70, 210, 70, false, kTitleRevision},  {0, 60, 210, 60, false, kTitleRevision},
    {0, 50, 210, 50, false, kTitleRevision},  {0, 40, 210, 40, false, kTitleRevision},
    {0, 30, 210, 30, false, kTitleRevision},  {0, 20, 210, 20, false, kTitleRevision},
    {0, 10, 210, 10, false, kTitleRevision},  {0, 90, 0, 0, true, kTitleRevision},
    {30, 90, 30, 0, false, kTitleRevision},   {130, 90, 130, 0, false, kTitleRevision},
    {180, 90, 180, 0, false, kTitleRevision}, {0, 130, 210, 130, true, kTitleBoth},
    {0, 130, 0, 90, true, kTitleBoth},
}};

// The position in this table is also the row in kTitleBlockLabels, so inserting or moving an entry
// shifts the labels unless both tables change together. Content from 0 up indexes titleTexts
// directly; the negative values select a label or the version text.
const std::array<STitleBlockText, 40> kTitleBlockTexts = {{
    {5, 121, 2.5, false, kTitleBoth, kTitleLabel},
    {214, 121, 2.5, false, kTitleDescription, kTitleLabel},
    {314, 121, 2.5, false, kTitleDescription, kTitleLabel},
    {384, 121, 2.5, false, kTitleDescription, kTitleLabel},
    {583, 121, 2.5, false, kTitleDescription, kTitleLabel},
    {384, 106, 2.5, false, kTitleDescription, kTitleLabel},
    {384, 95, 2.5, false, kTitleDescription, kTitleLabel},
    {583, 106, 2.5, false, kTitleDescription, kTitleLabel},
    {254, 80, 2.5, false, kTitleAlways, kTitleLabel},
    {314, 80, 2.5, false, kTitleAlways, kTitleLabel},
    {214, 71, 2.5, false, kTitleAlways, kTitleLabel},
    {214, 61, 2.5, false, kTitleAlways, kTitleLabel},
    {214, 51, 2.5, false, kTitleAlways, kTitleLabel},
    {674, 31, 2.5, false, kTitleAlways, kTitleLabel},
    {704, 11, 2.5, false, kTitleAlways, kTitleLabel},
    {5, 0, 2.5, false, kTitleRevision, kTitleLabel},
    {38, 0, 2.5, false, kTitleRevision, kTitleLabel},
    {134, 0, 2.5, false, kTitleRevision, kTitleLabel},
    {181, 0, 2.5, false, kTitleRevision, kTitleLabel},
    {295, 0, 2.8, true, kTitleAlways, kTitleVersion},
    {383, 0, 2.5, false, kTitleAlways, kTitleLabel},
    {553, 0, 2.5, false, kTitleAlways, kTitleLabel},
    {314, 70, 3, false, kTitleAlways, 0},
    {550, 64, 7, true, kTitleAlways, 1},
    {550, 42, 7, true, kTitleAlways, 2},
    {295, 25, 4.5, true, kTitleAlways, 3},
    {295, 13, 4.5, true, kTitleAlways, 4},
    {525, 13, 7, true, kTitleAlways, 5},
    {695, 19, 4, true, kTitleAlways, 7},
    {440, 0, 3, false, kTitleAlways, 8},
    {618, 0, 3, false, kTitleAlways, 9},
    {105, 99, 7, true, kTitleBoth, 10},
    {260, 99, 4, true, kTitleDescription, 11},
    {345, 99, 4, true, kTitleDescription, 12},
    {440, 115, 4, false, kTitleDescription, 13},
    {628, 115, 4, false, kTitleDescription, 14},
    {485, 103, 4, false, kTitleDescription, 15},
    {440, 92, 4, false, kTitleDescription, 16},
    {583, 92, 4, false, kTitleDescription, 17},
    {254, 71, 2.5, false, kTitleAlways, 6},
}};

// Row i belongs to entry i of kTitleBlockTexts. Row 19 is null because that entry is the version
// text, and the rows from 22 on are left out of the list and so become null as well; those entries
// take their text from the layout.
const std::array<std::array<const char*, 4>, 40> kTitleBlockLabels = {{
    {"Verwendungsbereich", "Useage", "Domaine d'application", "用途"},
    {"Zul. Abweichung", "Limit Tol.", "Deviation admissible", "极限公差"},
    {"Oberfläche", "Finish", "Traitement", "辊坯"},
    {"Maßstab", "Scale", "Echelle", "比例"},
    {"Gewicht", "Weight", "Poids", "重量"},
    {"Werkstoff, Halbzeug", "Material", "Produits semi-finis", "材料，半成品"},
    {"Rohteil-Nr.", "Blank-no.", "Ebauche n°", "表格号"},
    {"Gesenk-Nr.", "Die-no.", "Matrice n°", "模具号"},
    {"Datum", "Date", "Date", "日期"},
    {"Name", "Name", "Nom", "名字"},
    {"Bear.", "Dr. by", "Auteur", "设计者"},
    {"Gepr.", "Ck. by", "Testé", "审核"},
    {"Norm", "Norm", "Norme", "标准"},
    {"Blatt", "Page", "Feuille", "页"},
    {"Bl.", "Ps.", "F.", "页"},
    {"Zust.", "Org.", "Sit.", "状况"},
    {"Änderung", "Modification", "Modification", "变化"},
    {"Datum", "Date", "Date", "日期"},
    {"Name", "Name", "Nom", "名字"},
    {nullptr, nullptr, nullptr, nullptr},
    {"Ersatz für", "Substitute for", "Substitut pour:", "更改"},
    {"Ersatz d.:", "Substitute by", "Substitut par:", "更改人"},
}};

namespace {

constexpr double kInset = 5.0;      // frame inset and title-block margin
constexpr double kTickLength = 5.0; // zone tick length
constexpr double kLabelDrop = 1.34; // label baseline below the centre of its zone
// Length in millimetres of the fold ticks, drawn inwards from the sheet edge.
constexpr double kFoldTick = 4.0;

void SetLineType(CGeo& geo, int type)
{
    geo.GetDrawAttachment()->SetLineType(type);
}

std::unique_ptr<CGeo> Line(double x0, double y0, double x1, double y1, int type)
{
    auto e = std::make_unique<CEdge>(CVertex(x0, y0, 0), CVertex(x1, y1, 0));
    e->SetColor(kSheetElementColor);
    SetLineType(*e, type);
    return e;
}

// The line type is set on the composite itself; with membersToo it is also written to each member
// that GetAt returns, which the thick outer frame asks for.
std::unique_ptr<CGeo> Rect(const SBox2D& box, int type, bool membersToo)
{
    auto c = std::make_unique<CComposite>(box);
    c->SetColor(kSheetElementColor);
    SetLineType(*c, type);
    if (membersToo)
        for (std::int32_t i = 0; i < c->GetSize(); ++i)
            if (CGeo* m = c->GetAt(i))
                SetLineType(*m, type);
    return c;
}

std::unique_ptr<CGeo> Polyline(const std::vector<CVertex>& points, int type)
{
    auto c = std::make_unique<CComposite>(std::span<const CVertex>(points));
    c->SetColor(kSheetElementColor);
    SetLineType(*c, type);
    return c;
}

std::unique_ptr<CSchablone> NewElement(int kind, const char* name)
{
    auto t = std::make_unique<CSchablone>();
    t->kind = kind;
    t->name = CString(name);
    return t;
}

// Fills in the values that all texts of this file share; callers choose only height, alignment and
// gap. The height is in sheet millimetres and does not follow the title-block cell size.
SBemStyle TextStyle(double height, std::int32_t alignment, double gapFactor)
{
    SBemStyle s;
    s.kind = 0;
    s.flags = 0;
    s.color = 0;
    s.lineOffsetFactor = 0.0;
    s.arrowLength = 3.0;
    s.markerSize = 1.0;
    s.textAngle = 0.0;
    s.decimals = 1;
    s.textHeight = height;
    s.alignment = alignment;
    s.textGapFactor = gapFactor;
    return s;
}

// The new text is moved into the template, and x and y are in the template's own frame.
void AddText(CSchablone& t, double x, double y, const CString& text, const SBemStyle& style)
{
    t.AddDimension(std::make_unique<CBemText>(style, CVertex(x, y, 0), text));
}

// The title block's width and height on the sheet (0 when switched off).
void TitleBlockSize(const STemplateLayout& l, double& tw, double& th)
{
    const SBox2D b = l.GetTitleBlockRect();
    tw = b.IsEmpty() ? 0.0 : b.xmax - b.xmin;
    th = b.IsEmpty() ? 0.0 : b.ymax - b.ymin;
}

// Tells whether a table row is drawn under the layout's switches. kTitleBoth needs both field
// groups, since those rows fill the corner where the two meet; any value not listed counts as
// unconditional.
bool Admits(const STemplateLayout& l, int condition)
{
    switch (condition) {
    case kTitleDescription:
        return l.titleDescriptionFields != 0;
    case kTitleRevision:
        return l.titleRevisionFields != 0;
    case kTitleBoth:
        return l.titleDescriptionFields != 0 && l.titleRevisionFields != 0;
    default:
        return true;
    }
}

} // namespace

// The first threshold reached from the top decides, so 840 gives 12 zones and 841 gives 16. The
// result is at least 4, which lets callers divide by it, and it is even, so a zone boundary falls
// on the middle of the sheet.
int GetZoneCount(double extent)
{
    if (extent >= 1189)
        return 24;
    if (extent >= 841)
        return 16;
    if (extent >= 594)
        return 12;
    if (extent >= 420)
        return 8;
    if (extent >= 297)
        return 6;
    return 4;
}

CString GetZoneRowLabel(int row)
{
    // The alphabet without I; past its end the labels go on as two letters (24 rows on the
    // largest sheets), so that no row reads beyond the letters.
    static constexpr char kLetters[] = "ABCDEFGHJKLMNOPQRSTUVW";
    // The subtraction drops the terminating zero, leaving 22 letters. Rows 0 to 21 get one letter,
    // row 22 becomes AA and row 23 AB; a negative row is labelled A.
    constexpr int kCount = sizeof kLetters - 1;
    std::string s;
    if (row < kCount) {
        s.push_back(kLetters[std::max(row, 0)]);
    } else {
        s.push_back('A');
        s.push_back(static_cast<char>('A' + (row - kCount) % 26));
    }
    return CString(s);
}

std::vector<double> GetFoldPositions(double xmin, double xmax)
{
    const double w = xmax - xmin;
    const double e = xmin + 210;
    std::vector<double> out;
    // Written as a negation so that a NaN width also leaves without folds, as does a sheet
    // narrower than 250.
    if (!(w >= 250))
        return out;
    if (w < 421) {
        out = {(xmin + 20 + xmax - 190) / 2, xmax - 190};
    } else if (w < 594.1) {
        out = {e, (xmax + e) / 2};
    } else {
        // Here g is the width left to the right of the 210 line. Steps of 190 are taken from the
        // right edge until at most 380 is left and the number of steps is even; the rest is then
        // halved. For a width of 840, g goes 630, 440, 250, giving folds at 650 and 460, then 335
        // and 210. This branch lists folds from right to left, the others from left to right, so
        // callers must not rely on the order.
        double g = xmax - e;
        while (g > 380 || (g > 190 && out.size() % 2 == 1)) {
            g -= 190;
            out.push_back(e + g);
        }
        const double last = out.empty() ? xmax : out.back();
        out.push_back((e + last) / 2);
        out.push_back(e);
    }
    return out;
}

// Draws up to three nested outlines: the sheet edge for border style 1, the thick frame 5 mm
// inside it, and the thin inner frame from GetFrameRect. Ticks and zone labels go into the 5 mm
// band between the last two.
std::unique_ptr<CSchablone> BuildFrameTemplate(const STemplateLayout& l)
{
    auto t = NewElement(template_kind::kFrame, "FRAME");
    const SBox2D sheet = l.GetSheetRect();
    const SBox2D f = l.GetFrameRect();
    if (l.borderStyle == 1)
        t->AddGeometry(Rect(sheet, 0, false));
    const SBox2D inset{sheet.xmin + kInset, sheet.xmax - kInset, sheet.ymin + kInset, sheet.ymax - kInset};
    t->AddGeometry(Rect(inset, 4, true));
    const bool anyMarks = l.gridMarkTop || l.gridMarkBottom || l.gridMarkLeft || l.gridMarkRight;
    // With no marks and border style 0, GetFrameRect lies 5 mm inside on every side, just where
    // the thick frame is, so a second outline would only cover it.
    if (!anyMarks && l.borderStyle == 0)
        return t;
    double tw = 0, th = 0;
    TitleBlockSize(l, tw, th);
    // The point (nx, ny) is the upper left corner of the title block in the lower right of the
    // sheet. The inner frame is an open polyline that starts at nx on the bottom and ends at ny on
    // the right, leaving that corner to the title block. On an 840 x 594 sheet with small cells
    // and no extra fields, nx is 705.46 and ny is 43.07.
    const double nx = l.showTitleBlock ? sheet.xmax - kInset - tw : sheet.xmax - kInset;
    const double ny = l.showTitleBlock ? sheet.ymin + kInset + th : sheet.ymin + kInset;
    t->AddGeometry(Polyline({CVertex(nx, f.ymin, 0), CVertex(f.xmin, f.ymin, 0), CVertex(f.xmin, f.ymax, 0),
                             CVertex(f.xmax, f.ymax, 0), CVertex(f.xmax, ny, 0)},
                            0));
    if (!anyMarks)
        return t;

    // The number of zones follows from the full sheet extent, but the zones divide the thick
    // frame. A sheet 840 wide has 12 columns of 830 / 12, about 69.17 mm each.
    const int columns = GetZoneCount(l.GetExtentX());
    const int rows = GetZoneCount(l.GetExtentY());
    const double cx = (inset.xmin + inset.xmax) / 2;
    const double cy = (inset.ymin + inset.ymax) / 2;
    const double pw = (inset.xmax - inset.xmin) / columns;
    const double ph = (inset.ymax - inset.ymin) / rows;
    const SBemStyle labelStyle = TextStyle(4.0, bem_align::kCentreBaseline, 0.25);
    auto ticks = std::make_unique<CGroupArray>();
    for (int i = 0; i < rows; ++i) {
        // Lower edge of row i, counted from the middle of the frame; row 0 is the one at ymin.
        const double y0 = cy + (i - rows / 2.0) * ph;
        const double ly = y0 + ph / 2 - kLabelDrop;
        const CString label = GetZoneRowLabel(i);
        if (l.gridMarkLeft) {
            // The first zone gets no tick because its lower edge is the frame itself.
            if (i > 0)
                ticks->Add(Line(f.xmin - kTickLength, y0, f.xmin, y0, 0));
            AddText(*t, f.xmin - kTickLength / 2, ly, label, labelStyle);
        }
        // On the right, only rows that begin at or above the title block are marked; a row that
        // the block cuts into gets neither tick nor label.
        if (l.gridMarkRight && y0 >= ny) {
            if (i > 0)
                ticks->Add(Line(f.xmax, y0, f.xmax + kTickLength, y0, 0));
            AddText(*t, f.xmax + kTickLength / 2, ly, label, labelStyle);
        }
    }
    for (int j = 0; j < columns; ++j) {
        const double x0 = cx + (j - columns / 2.0) * pw;
        const double centre = x0 + pw / 2;
        const CString label(std::to_string(j + 1));
        if (l.gridMarkTop) {
            if (j > 0)
                ticks->Add(Line(x0, f.ymax, x0, f.ymax + kTickLength, 0));
            AddText(*t, centre, f.ymax + kTickLength / 2 - kLabelDrop, label, labelStyle);
        }
        // Along the bottom, a tick is drawn as long as the column starts no further right than nx.
        // The label needs more room: its centre must lie at least 4 mm left of nx, or the number
        // would run into the title block.
        if (l.gridMarkBottom && x0 <= nx) {
            if (j > 0)
                ticks->Add(Line(x0, f.ymin - kTickLength, x0, f.ymin, 0));
            if (nx >= centre + 4)
                AddText(*t, centre, f.ymin - kTickLength / 2 - kLabelDrop, label, labelStyle);
        }
    }
    SetLineType(*ticks, 0);
    t->AddGeometry(std::move(ticks));
    return t;
}

// Draws the lines and then the texts that the layout admits. Labels and the version are drawn
// whenever their row is admitted, layout texts only when there is something to show.
std::unique_ptr<CSchablone> BuildTitleBlockTemplate(const STemplateLayout& l, int pageIndex)
{
    auto t = NewElement(template_kind::kTitleBlock, "TITLEBLOCK");
    const bool big = l.titleCellSize == 1;
    // The tables count in tenths of a cell, hence the division. The cell sizes repeat those in
    // GetTitleBlockRect and must stay equal to them, or the space left free in the frame no longer
    // fits the block: 720 * 0.254 is 182.88, the same as 72 * 2.54.
    const double cw = (big ? 3.6 : 2.54) / 10;
    const double ch = (big ? 5.6 : 4.23) / 10;
    // In the block's own frame (the sheet layout places it): the revision fields start at
    // x 0, the main part at x 210 tenths of a cell.
    const double ox = 0.0;
    const double oy = 0.0;
    for (const STitleBlockLine& line : kTitleBlockLines)
        if (Admits(l, line.condition))
            t->AddGeometry(Line(ox + line.x0 * cw, oy + line.y0 * ch, ox + line.x1 * cw, oy + line.y1 * ch,
                                line.thick ? 4 : 0));

    // Language codes 2, 4 and 7 select the German, French and Chinese columns; every other code
    // falls back to English.
    const int column = l.titleLanguage == 2 ? 0 : l.titleLanguage == 4 ? 2 : l.titleLanguage == 7 ? 3 : 1;
    for (std::size_t i = 0; i < kTitleBlockTexts.size(); ++i) {
        const STitleBlockText& e = kTitleBlockTexts[i];
        if (!Admits(l, e.condition))
            continue;
        double x = e.x, y = e.y, height = e.height;
        bool centred = e.centred;
        CString text;
        if (e.content == kTitleLabel) {
            text = CString(kTitleBlockLabels[i][static_cast<std::size_t>(column)]);
        } else if (e.content == kTitleVersion) {
            text = CString("Tolmir Version " + std::to_string(TOLMIR_VERSION_MAJOR) + "." +
                           std::to_string(TOLMIR_VERSION_MINOR) + "." + std::to_string(TOLMIR_VERSION_PATCH));
        } else {
            text = l.titleTexts[e.content];
            // Only the entry for text 3 is moved here. Text 4 is empty in this case, so its own
            // entry is skipped below; if text 3 is empty too, nothing is drawn.
            if (e.content == 3 && l.titleTexts[4].IsEmpty()) {
                // A one-line company name takes the middle of both lines.
                x = 295;
                y = 18;
                height = 5.0;
                centred = true;
            } else if (e.content == 7 && text.IsEmpty()) {
                // An empty page text is replaced by the page number counted from 1, so page index
                // 0 prints 1; a text given in the layout takes precedence.
                text = CString(std::to_string(pageIndex + 1));
            }
            if (text.IsEmpty())
                continue;
        }
        const SBemStyle style = TextStyle(height, centred ? 14 : bem_align::kLeftBottom, 0.0);
        AddText(*t, ox + x * cw, oy + y * ch, text, style);
    }
    return t;
}

// Draws the sheet edge as a thin solid line and the frame dashed. With a title block, the dashed
// outline is one closed polyline that steps around the block's corner; without one it is a plain
// rectangle.
std::unique_ptr<CSchablone> BuildPageBorderTemplate(const STemplateLayout& l)
{
    auto t = NewElement(template_kind::kPageBorder, "PAGE_BORDER");
    const SBox2D sheet = l.GetSheetRect();
    const SBox2D f = l.GetFrameRect();
    t->AddGeometry(Rect(sheet, 0, false));
    if (l.showTitleBlock) {
        double tw = 0, th = 0;
        TitleBlockSize(l, tw, th);
        // Only the x position is taken from the title-block box. Its y values are measured from
        // the ymax edge, whereas the outline needs the block at ymin, so ny is built from the
        // height alone.
        const double tx0 = l.GetTitleBlockRect().xmin;
        const double ny = sheet.ymin + kInset + th;
        t->AddGeometry(Polyline({CVertex(f.xmin, f.ymin, 0), CVertex(tx0, f.ymin, 0), CVertex(tx0, ny, 0),
                                 CVertex(f.xmax, ny, 0), CVertex(f.xmax, f.ymax, 0), CVertex(f.xmin, f.ymax, 0),
                                 CVertex(f.xmin, f.ymin, 0)},
                                1));
    } else {
        t->AddGeometry(Rect(f, 1, false));
    }
    return t;
}

std::unique_ptr<CSchablone> BuildStapleMarkerTemplate(const STemplateLayout& l)
{
    auto t = NewElement(template_kind::kStapleMarkers, "STAPLE_MARKER");
    const SBox2D f = l.GetFrameRect();
    const double sx = std::max(f.xmin + 1, 20.0);
    // The upright line ends at 297 or at the frame's top, whichever is lower. The cross line at
    // 297 therefore appears only if the frame reaches that height: on a sheet 297 high the frame
    // ends lower, and just the one at 148.5 is drawn.
    const double top = std::min(f.ymax, 297.0);
    t->AddGeometry(Line(sx, f.ymin, sx, top, 0));
    for (double y : {148.5, 297.0})
        if (y <= top)
            t->AddGeometry(Line(f.xmin, y, sx, y, 0));
    // The upright line is added unconditionally, so the geometry needs no null test here, unlike
    // in BuildCutAndBendTemplate.
    SetLineType(*t->GetGeometry(), 0);
    return t;
}

std::unique_ptr<CSchablone> BuildCutAndBendTemplate(const STemplateLayout& l)
{
    auto t = NewElement(template_kind::kCutAndBendMarks, "CUT_AND_BEND");
    const SBox2D s = l.GetSheetRect();
    const double h = s.ymax - s.ymin;
    // BuildFrameTemplate already draws the sheet edge for border style 1, so it is left out here
    // when that frame is shown.
    if (!(l.showFrame && l.borderStyle == 1))
        t->AddGeometry(Rect(s, 0, false));
    const std::vector<double> folds = GetFoldPositions(s.xmin, s.xmax);
    for (double x : folds) {
        t->AddGeometry(Line(x, s.ymin, x, s.ymin + kFoldTick, 0));
        t->AddGeometry(Line(x, s.ymax, x, s.ymax - kFoldTick, 0));
    }
    // The margin tick 20 mm from the left edge is wanted only on sheets that are folded at all,
    // and only at the bottom.
    if (!folds.empty())
        t->AddGeometry(Line(s.xmin + 20, s.ymin + kFoldTick, s.xmin + 20, s.ymin, 0));
    // Marks every 297 mm up both sides. The 0.1 keeps a mark from landing on the top edge despite
    // rounding: a height of 594 gets one at 297 and none at 594.
    for (double y = s.ymin + 297; y + 0.1 < s.ymax; y += 297) {
        t->AddGeometry(Line(s.xmin, y, s.xmin + kFoldTick, y, 0));
        t->AddGeometry(Line(s.xmax - kFoldTick, y, s.xmax, y, 0));
    }
    if (h > 297) {
        // The diagonal from (xmin, ymin) to (xmin + 105, ymax): only its two ends are drawn.
        const double slope = h / 105;
        // The lower piece covers 5 mm in x, the upper one 5 mm in y. For a height of 594 the slope
        // is about 5.66, so the lower piece rises about 28.3 mm and the upper one is about 0.9 mm
        // wide.
        t->AddGeometry(Line(s.xmin, s.ymin, s.xmin + 5, s.ymin + 5 * slope, 0));
        t->AddGeometry(Line(s.xmin + 105 - 5 / slope, s.ymax - 5, s.xmin + 105, s.ymax, 0));
    }
    // A small sheet whose edge is drawn by the frame may have added nothing, in which case there
    // is no geometry to set a type on.
    if (t->GetGeometry())
        SetLineType(*t->GetGeometry(), 0);
    return t;
}
