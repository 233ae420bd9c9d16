/*
 * Builds small SVG pictures as strings and hands them out by icon number. Attr writes fill and
 * outline, the motif functions return bare fragments drawn on a grid of 24 by 24 units, and Svg
 * wraps a finished body in its root element. MakeIcons joins fragments, the later ones painted
 * over the earlier ones, into a map from id to picture, and Icons builds that map once, on first
 * use. Both public functions read this one map, so every id that is listed also has a picture.
 */
#include "app/core/ExplorerIcons.h"

#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace {

// Tango colours: the icon theme's own palette, so our drawings sit well beside its icons.
constexpr const char* kInk = "#2e3436";
// Blue, orange, green and grey come in pairs, the light tone for the fill and the dark one for the
// outline, as in Attr(kBlue, kDarkBlue).
constexpr const char* kBlue = "#729fcf";
constexpr const char* kDarkBlue = "#204a87";
constexpr const char* kOrange = "#fcaf3e";
constexpr const char* kDarkOrange = "#ce5c00";
constexpr const char* kGreen = "#8ae234";
constexpr const char* kDarkGreen = "#4e9a06";
constexpr const char* kGrey = "#d3d7cf";
constexpr const char* kDarkGrey = "#555753";
constexpr const char* kRed = "#ef2929";
constexpr const char* kPurple = "#ad7fa8";
constexpr const char* kBrown = "#e9b96e";

// The body goes in as it is, without escaping, so it must already be well-formed SVG elements.
// Motifs use the coordinates of the viewBox, 0 to 24, whatever the size at which the picture is
// shown.
std::string Svg(std::string_view body)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"25\" height=\"25\" viewBox=\"0 0 24 24\">";
    svg += body;
    svg += "</svg>";
    return svg;
}

// The result begins with a space and leaves the element open, so it can directly follow the last
// attribute's closing quote, and the caller adds "/>". All three parameters are plain text:
// swapped arguments compile and show only in the picture.
std::string Attr(const char* fill, const char* stroke = kInk, const char* width = "1")
{
    return std::string(" fill=\"") + fill + "\" stroke=\"" + stroke + "\" stroke-width=\"" + width +
           "\" stroke-linejoin=\"round\"";
}

// --- motifs ---

std::string Sheet(const char* fill = "#ffffff")
{
    return "<path d=\"M4.5 1.5h10l5 5v16h-15z\"" + Attr(fill) + "/><path d=\"M14.5 1.5v5h5\" fill=\"none\" stroke=\"" +
           kInk + "\"/>";
}

// One closed outline from x 1.5 to 22.5, with the tab at the upper left. The outline is always in
// ink; only the fill tells the kinds of folder apart.
std::string Folder(const char* fill)
{
    return "<path d=\"M1.5 5.5v15h21v-12h-11l-2-3z\"" + Attr(fill) + "/>";
}

std::string Lines(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<path d=\"M7 " + std::to_string(from + 3 * i) + "h10\" stroke=\"" + kDarkGrey + "\"/>";
    return s;
}

// A small sign in the lower right corner, on a white disc so it reads over any motif.
std::string Badge(std::string_view inner)
{
    // The group maps a point x, y to 12 + x/2, 12 + y/2, so the disc's centre lands on 18, 18 with
    // a radius of 5.5. The inner sign is drawn on the full grid and shrinks with it, strokes
    // included, so any whole motif can serve as a sign. A badge has to be added after its motif,
    // or the motif would cover it.
    return std::string("<g transform=\"translate(12 12) scale(0.5)\"><circle cx=\"12\" cy=\"12\" r=\"11\"") +
           Attr("#ffffff") + "/>" + std::string(inner) + "</g>";
}

std::string Arrow(const char* colour)
{
    // The first operand has to be a std::string: adding two character pointers does not compile.
    // The same wrapping recurs below wherever a colour directly follows a literal.
    return std::string("<path d=\"M5 12h11M12 7l5 5-5 5\" fill=\"none\" stroke=\"") + colour +
           "\" stroke-width=\"3\" stroke-linecap=\"round\"/>";
}

// The front is a square of 13 units; top and side are the same edges moved 6 units right and 6 up,
// so the three faces share their borders without gaps.
std::string Cube(const char* front, const char* top, const char* side)
{
    return "<path d=\"M2.5 8.5h13v13h-13z\"" + Attr(front) + "/><path d=\"M2.5 8.5l6-6h13l-6 6z\"" + Attr(top) +
           "/><path d=\"M15.5 8.5l6-6v13l-6 6z\"" + Attr(side) + "/>";
}

std::string Bars(const char* fill)
{
    // The bars stand on the base line at y 21.5 and rise 8, 14, 11 and 5 units. They are subpaths
    // of one path, so one Attr colours them all.
    return "<path d=\"M2.5 21.5h19\" stroke=\"" + std::string(kInk) + "\"/><path d=\"M3.5 21.5v-8h4v8zM8.5 21.5v-14h4v14zM13.5 21.5v-11h4v11zM18.5 21.5v-5h3v5z\"" +
           Attr(fill) + "/>";
}

// The hub is no hole but a white disc painted over the wheel, so it stays white on any background.
std::string Gear(const char* fill)
{
    return "<path d=\"M10 1.5h4l.6 3 2.4 1.2 2.6-1.7 2.8 2.8-1.7 2.6 1 2.4 3 .6v4l-3 .6-1 2.4 1.7 2.6-2.8 2.8-2.6-1.7-2.4 1-.6 3h-4l-.6-3-2.4-1-2.6 1.7-2.8-2.8 1.7-2.6-1-2.4-3-.6v-4l3-.6 1-2.4-1.7-2.6 2.8-2.8 2.6 1.7 2.4-1.2z\"" +
           Attr(fill) + "/><circle cx=\"12\" cy=\"12\" r=\"3.5\"" + Attr("#ffffff") + "/>";
}

std::string Eye(bool crossed)
{
    std::string s = "<path d=\"M1.5 12c5-7 16-7 21 0-5 7-16 7-21 0z\"" + Attr("#ffffff") + "/><circle cx=\"12\" cy=\"12\" r=\"4\"" +
                    Attr(kBlue, kDarkBlue) + "/>";
    // Drawn last, so that the stroke runs over the pupil as well.
    if (crossed)
        s += std::string("<path d=\"M3 21L21 3\" stroke=\"") + kRed + "\" stroke-width=\"2.5\"/>";
    return s;
}

// A pass's cross-section: the product's outline as the plan shows it.
std::string Section(std::string_view path)
{
    // The path has to be closed, since it is filled; the outline is thicker than the usual 1 to
    // make the shape stand out.
    return "<path d=\"" + std::string(path) + "\"" + Attr(kBlue, kDarkBlue, "1.5") + "/>";
}

// A curve over axes, in the colour of its kind.
std::string Curve(const char* colour, std::string_view path)
{
    // The axes start at 2.5, 2, run down to y 21.5 and then right to x 22. They come first, so the
    // curve lies over them; with fill "none" an open path stays a line.
    return std::string("<path d=\"M2.5 2v19.5H22\" fill=\"none\" stroke=\"") + kInk + "\"/><path d=\"" + std::string(path) +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2.5\" stroke-linecap=\"round\"/>";
}

// The quadrants of a symmetry: bit 1 upper right, 2 upper left, 4 lower left, 8 lower right.
std::string Symmetry(int quadrants, const char* fill, const char* stroke)
{
    // The entry at index i belongs to bit 1 << i, so this order fixes the meaning of the bits.
    // Each path goes from the centre 10 units out, follows a quarter arc and closes back to the
    // centre.
    static constexpr std::array<const char*, 4> kQuadrant = {"M12 12V2a10 10 0 0 1 10 10z", "M12 12H2a10 10 0 0 1 10-10z",
                                                             "M12 12v10a10 10 0 0 1-10-10z", "M12 12h10a10 10 0 0 1-10 10z"};
    // The white disc lies underneath, so the quadrants that are not covered still complete the
    // circle.
    std::string s = "<circle cx=\"12\" cy=\"12\" r=\"10\"" + Attr("#ffffff", stroke) + "/>";
    // For 6 = 2 + 4 the loop paints entries 1 and 2, upper left and lower left, which together
    // make the left half.
    for (int i = 0; i < 4; ++i)
        if (quadrants & (1 << i))
            s += "<path d=\"" + std::string(kQuadrant[static_cast<std::size_t>(i)]) + "\"" + Attr(fill, stroke) + "/>";
    // The dashed axes come last; painted earlier, the filled quadrants would hide them.
    s += std::string("<path d=\"M12 1v22M1 12h22\" stroke=\"") + stroke + "\" stroke-dasharray=\"2 1\"/>";
    return s;
}

std::string Roll()
{
    // The axle is one line across the whole picture, and the body painted over it leaves only the
    // two ends visible. The circle in the middle consists of two half arcs.
    return "<path d=\"M1 12h22\" stroke=\"" + std::string(kInk) + "\" stroke-width=\"2\"/><rect x=\"5.5\" y=\"2.5\" width=\"13\" height=\"19\" rx=\"2\"" +
           Attr(kGrey, kDarkGrey) + "/><path d=\"M9 12a3 3 0 0 0 6 0 3 3 0 0 0-6 0z\"" + Attr(kBlue, kDarkBlue) + "/>";
}

// Fills the map once; the order of the calls does not matter to the result, as the map sorts by
// id.
std::map<std::int32_t, std::string> MakeIcons()
{
    std::map<std::int32_t, std::string> icons;
    // emplace keeps an existing entry, so a second drawing for the same id would be dropped
    // without notice. Every id must therefore be used only once, in the tables below too.
    auto add = [&icons](std::int32_t id, const std::string& body) { icons.emplace(id, Svg(body)); };

    // A row that never had an image of its own.
    add(961, "<rect x=\"8.5\" y=\"8.5\" width=\"7\" height=\"7\" rx=\"1\"" + Attr(kGrey, kDarkGrey) + "/>");

    // The project and its parts.
    add(947, Sheet() + "<circle cx=\"9\" cy=\"16\" r=\"3.5\"" + Attr(kGrey, kDarkGrey) + "/><circle cx=\"15\" cy=\"16\" r=\"3.5\"" +
                 Attr(kGrey, kDarkGrey) + "/>" + Lines(6, 2));
    // The three blocks are 13, 9 and 5 units high and all centred on y 12; moving one means
    // changing its y and its height together.
    add(912, "<rect x=\"1.5\" y=\"5.5\" width=\"8\" height=\"13\" rx=\"1.5\"" + Attr(kBlue, kDarkBlue) +
                 "/><rect x=\"11.5\" y=\"7.5\" width=\"6\" height=\"9\" rx=\"1.5\"" + Attr(kBlue, kDarkBlue) +
                 "/><rect x=\"19.5\" y=\"9.5\" width=\"3\" height=\"5\" rx=\"1\"" + Attr(kBlue, kDarkBlue) + "/>");
    add(949, "<path d=\"M4 8.5h15a2.5 3.5 0 0 1 0 7H4z\"" + Attr(kBrown, kDarkOrange) + "/><ellipse cx=\"4\" cy=\"12\" rx=\"2.5\" ry=\"3.5\"" +
                 Attr(kOrange, kDarkOrange) + "/>");
    add(957, Roll());
    add(946, "<path d=\"M5 3v18M12 3v18M19 3v18\" stroke=\"" + std::string(kDarkGrey) + "\" stroke-width=\"1.5\"/><rect x=\"2.5\" y=\"13.5\" width=\"5\" height=\"4\"" +
                 Attr(kOrange, kDarkOrange) + "/><rect x=\"9.5\" y=\"5.5\" width=\"5\" height=\"4\"" + Attr(kOrange, kDarkOrange) +
                 "/><rect x=\"16.5\" y=\"10.5\" width=\"5\" height=\"4\"" + Attr(kOrange, kDarkOrange) + "/>");
    // The circles touch at x 14, since 8 + 6 = 17.5 - 3.5, and the red dot marks that point.
    add(915, "<circle cx=\"8\" cy=\"12\" r=\"6\"" + Attr(kGrey, kDarkGrey) + "/><circle cx=\"17.5\" cy=\"12\" r=\"3.5\"" + Attr(kBlue, kDarkBlue) +
                 "/><circle cx=\"14\" cy=\"12\" r=\"1.5\" fill=\"" + kRed + "\"/>");
    // The dot sits where the circle meets the line, at x 12 + 6 = 18.
    add(922, "<circle cx=\"12\" cy=\"12\" r=\"6\"" + Attr(kBlue, kDarkBlue) + "/><path d=\"M18 3v18\" stroke=\"" + kDarkGrey +
                 "\" stroke-width=\"2\"/><circle cx=\"18\" cy=\"12\" r=\"1.8\" fill=\"" + kRed + "\"/>");
    add(919, "<path d=\"M1.5 9.5h5v-3h6v-2h10v15h-10v-2h-6v-3h-5z\"" + Attr(kBlue, kDarkBlue) + "/>");
    // The widths 19, 15 and 11 shrink by 4 while x grows by 2, which keeps the bars centred on x
    // 12.
    add(952, "<rect x=\"2.5\" y=\"3.5\" width=\"19\" height=\"5\" rx=\"2\"" + Attr(kBlue, kDarkBlue) +
                 "/><rect x=\"4.5\" y=\"10.5\" width=\"15\" height=\"4\" rx=\"2\"" + Attr(kBlue, kDarkBlue) +
                 "/><rect x=\"6.5\" y=\"16.5\" width=\"11\" height=\"4\" rx=\"2\"" + Attr(kBlue, kDarkBlue) + "/>");
    add(941, Bars(kGreen));
    add(955, Sheet() + "<path d=\"M7 16h10M7 14v4M17 14v4\" stroke=\"" + kDarkBlue + "\"/><circle cx=\"12\" cy=\"9.5\" r=\"2.5\"" +
                 Attr("none", kDarkBlue) + "/>");
    add(925, Sheet() + "<path d=\"M6.5 8.5h11v12h-11zM12 8.5v12M6.5 14.5h11\"" + Attr(kGrey, kDarkGrey) + "/>");
    add(956, Sheet() + Lines(6, 2) + "<path d=\"M9.5 15.5h8v5h-8zM9.5 18h8M13.5 15.5v5\"" + Attr(kOrange, kDarkOrange) + "/>");
    add(953, "<path d=\"M3 20C6 6 14 20 21 4\" fill=\"none\" stroke=\"" + std::string(kDarkGreen) + "\" stroke-width=\"2\"/>" +
                 "<circle cx=\"3\" cy=\"20\" r=\"2\" fill=\"" + kInk + "\"/><circle cx=\"12\" cy=\"13\" r=\"2\" fill=\"" + kInk +
                 "\"/><circle cx=\"21\" cy=\"4\" r=\"2\" fill=\"" + kInk + "\"/>");
    add(616, Cube(kBlue, "#ffffff", "#3465a4"));

    // Pass shapes.
    add(913, Section("M12 3a9 9 0 1 1 0 18 9 9 0 1 1 0-18z"));
    add(954, Section("M12 2l10 10-10 10-10-10z"));
    add(926, Section("M2 12C6 4 18 4 22 12 18 20 6 20 2 12z"));
    add(918, Section("M4.5 4.5h15v15h-15z"));
    add(950, Section("M1.5 7.5h21v9h-21z"));
    add(951, Section("M12 6l11 6-11 6-11-6z"));
    // An ellipse from two half arcs, because an SVG arc that ends at its starting point draws
    // nothing.
    add(944, Section("M12 5.5a10 6.5 0 1 1 0 13 10 6.5 0 1 1 0-13z"));

    // Mass distribution curves, one colour and course per kind.
    struct SCurve {
        std::int32_t id;
        const char* colour;
        const char* path;
    };
    // Paths must stay right of x 2.5 and above y 21.5, where Curve draws the axes. Id 941 is left
    // out of the row of numbers because it has its bar picture above.
    static constexpr SCurve kCurves[] = {
        {929, "#cc0000", "M4 18C8 6 14 6 21 12"},   {930, "#f57900", "M4 12C8 4 14 20 21 8"},
        {931, "#c4a000", "M4 6L10 16 15 10 21 18"},  {932, "#4e9a06", "M4 16h6V8h6v6h5"},
        {933, "#3465a4", "M4 18L21 5"},              {934, "#75507b", "M4 8C10 20 15 20 21 8"},
        {935, "#8f5902", "M4 14C8 8 10 8 12 14S17 20 21 8"}, {936, "#06989a", "M4 10h17"},
        {937, "#a40000", "M4 18C12 18 12 4 21 4"},   {938, "#204a87", "M4 5C12 5 12 18 21 18"},
        {939, "#ce5c00", "M4 18L9 8 14 14 21 6"},    {940, "#5c3566", "M4 12L8 6 12 18 16 6 21 12"},
        {942, "#555753", "M4 14C9 9 15 15 21 10"},
    };
    for (const SCurve& curve : kCurves)
        add(curve.id, Curve(curve.colour, curve.path));

    // Settings.
    add(617, Gear(kGrey));
    add(924, "<path d=\"M2.5 3.5h19v13h-10l-5 5v-5h-4z\"" + Attr("#ffffff") + "/><path d=\"M8 13l4-8 4 8M9.5 10h5\" fill=\"none\" stroke=\"" +
                 kDarkBlue + "\" stroke-width=\"1.8\"/>");
    add(945, "<path d=\"M6.5 9.5v-7h11v7\"" + Attr("#ffffff") + "/><rect x=\"2.5\" y=\"9.5\" width=\"19\" height=\"8\" rx=\"1.5\"" +
                 Attr(kGrey, kDarkGrey) + "/><path d=\"M6.5 14.5h11v7h-11z\"" + Attr("#ffffff") + "/>");
    add(623, "<path d=\"M2 20C6 8 18 8 22 20\" fill=\"none\" stroke=\"#cc0000\" stroke-width=\"2.5\"/><path d=\"M5 20C8 12 16 12 19 20\" fill=\"none\" stroke=\"#edd400\" stroke-width=\"2.5\"/><path d=\"M8.5 20C10 16 14 16 15.5 20\" fill=\"none\" stroke=\"#3465a4\" stroke-width=\"2.5\"/>");
    add(921, "<rect x=\"1.5\" y=\"3.5\" width=\"21\" height=\"17\" rx=\"1\"" + Attr("#ffffff") + "/><path d=\"M2 20l6-8 5 5 3-3 6 6z\" fill=\"" +
                 kDarkGreen + "\"/><circle cx=\"17\" cy=\"8\" r=\"2.5\" fill=\"" + kOrange + "\"/>");

    // Profiles: the lists are folders, their elements sheets, each kind with its sign.
    add(962, Folder(kOrange) + "<path d=\"M5 10.5h14M5 13.5h14M5 16.5h14\" stroke=\"" + kDarkOrange + "\"/>");
    add(620, "<rect x=\"1.5\" y=\"2.5\" width=\"21\" height=\"15\" rx=\"1\"" + Attr(kGrey, kDarkGrey) + "/><rect x=\"3.5\" y=\"4.5\" width=\"17\" height=\"11\"" +
                 Attr(kBlue, kDarkBlue) + "/><path d=\"M8 21.5h8M12 17.5v4\" stroke=\"" + kInk + "\" stroke-width=\"1.5\"/>");
    // The same shape as 945, told apart only by its orange body.
    add(622, "<path d=\"M6.5 9.5v-7h11v7\"" + Attr("#ffffff") + "/><rect x=\"2.5\" y=\"9.5\" width=\"19\" height=\"8\" rx=\"1.5\"" +
                 Attr(kOrange, kDarkOrange) + "/><path d=\"M6.5 14.5h11v7h-11z\"" + Attr("#ffffff") + "/>");
    add(621, "<path d=\"M12 2C5 2 1.5 7 1.5 12S5 22 11 22c2 0 2-2 1-3.5S12 15 15 15h3c3 0 4.5-2 4.5-4C22.5 6 18 2 12 2z\"" +
                 Attr(kBrown, kDarkOrange) + "/><circle cx=\"7\" cy=\"9\" r=\"2\" fill=\"#cc0000\"/><circle cx=\"12\" cy=\"6.5\" r=\"2\" fill=\"#4e9a06\"/><circle cx=\"17\" cy=\"9\" r=\"2\" fill=\"#3465a4\"/>");
    // The folder carries the eye as a small sign, while the next entry shows the same eye at full
    // size.
    add(960, Folder(kBlue) + Badge(Eye(false)));
    add(959, Eye(false));
    add(943, Folder(kGreen) + Badge(Bars(kGreen)));
    add(965, Sheet() + Badge(Bars(kGreen)));
    add(964, Folder(kGrey) + Badge(Arrow(kDarkBlue)));
    add(963, Sheet() + "<path d=\"M7 16h8M7 14v4M15 14v4\" stroke=\"" + kDarkBlue + "\"/>" + Badge(Arrow(kDarkBlue)));
    // Differs from 610 below only in the folder's colour; both signs are the cube that 616 shows
    // at full size.
    add(909, Folder(kGrey) + Badge(Cube(kBlue, "#ffffff", "#3465a4")));
    add(989, Cube(kBlue, "#ffffff", "#3465a4") + Badge(Arrow(kDarkGreen)));
    add(988, std::string("<path d=\"M3 13l6 6L21 5\" fill=\"none\" stroke=\"") + kDarkGreen + "\" stroke-width=\"3.5\" stroke-linecap=\"round\"/>");
    // The derivation's modes: along the main axis, along the spine line, along the spine line's
    // sections.
    add(985, std::string("<path d=\"M2 12h17M15 7l5 5-5 5\" fill=\"none\" stroke=\"") + kDarkGreen + "\" stroke-width=\"2.5\"/>");
    add(986, std::string("<path d=\"M3 19C6 6 14 18 19 6M15 5l4 1 1-4\" fill=\"none\" stroke=\"") + kDarkGreen + "\" stroke-width=\"2.5\"/>");
    add(987, std::string("<path d=\"M3 19C6 6 14 18 19 6\" fill=\"none\" stroke=\"") + kDarkGreen +
                 "\" stroke-width=\"2\"/><path d=\"M2 14l5 -2M9 14l4 1M14 9l5 3\" stroke=\"" + kInk + "\" stroke-width=\"1.5\"/>");

    // Symmetries of tools (orange) and products (blue), by the quadrants they cover.
    struct SSym {
        // The sum of the quadrant bits that Symmetry expects.
        int quadrants;
        std::int32_t tool;
        std::int32_t product;
    };
    // The rows cover the four single quadrants, the four pairs of neighbours (3 upper, 6 left, 9
    // right, 12 lower half) and the full circle, 15. In each row the tool's id is the product's id
    // plus 9, as in 979 and 970.
    static constexpr SSym kSymmetries[] = {{1, 979, 970}, {2, 981, 972}, {3, 983, 974}, {4, 980, 971}, {6, 982, 973},
                                           {8, 978, 969}, {9, 977, 968}, {12, 975, 966}, {15, 976, 967}};
    // Each row yields two pictures of the same shape, so nine rows give eighteen icons.
    for (const SSym& s : kSymmetries) {
        add(s.tool, Symmetry(s.quadrants, kOrange, kDarkOrange));
        add(s.product, Symmetry(s.quadrants, kBlue, kDarkBlue));
    }

    // CAD geometry.
    add(610, Folder(kBlue) + Badge(Cube(kBlue, "#ffffff", "#3465a4")));
    add(611, std::string("<path d=\"M3 19C5 4 12 4 13 12S20 20 21 5\" fill=\"none\" stroke=\"") + kDarkBlue +
                 "\" stroke-width=\"2.5\"/><path d=\"M3 19L6 6M13 12l6 9\" stroke=\"" + kDarkGrey + "\" stroke-dasharray=\"2 1\"/>");
    add(612, "<path d=\"M2.5 20.5l5-17 14 7zM7.5 3.5l3 17M2.5 20.5l19-10\"" + Attr(kGreen, kDarkGreen) + "/>");
    add(613, "<path d=\"M2.5 18.5C6 14 9 14 12 17s7 3 9.5-2l-2-10C17 10 13 10 10 7S5 4 2.5 7z\"" + Attr(kBlue, kDarkBlue) +
                 "/><path d=\"M6 6.5l0.5 11M12 8.5v8.5M17 9.5l.5 8.5\" stroke=\"" + kDarkBlue + "\"/>");
    add(614, Folder(kBrown));
    add(615, std::string("<path d=\"M4 4l16 16M20 4L4 20\" stroke=\"") + kPurple + "\" stroke-width=\"3\" stroke-linecap=\"round\"/><circle cx=\"12\" cy=\"12\" r=\"3\"" +
                 Attr("#ffffff", kInk) + "/>");
    // The crossed form of the eye that 959 shows open.
    add(624, Eye(true));
    return icons;
}

const std::map<std::int32_t, std::string>& Icons()
{
    // A local static is built at the first call, and the language makes that safe even when
    // threads race for it. The map is const afterwards, so references to it stay valid.
    static const std::map<std::int32_t, std::string> icons = MakeIcons();
    return icons;
}

} // namespace

// Returns a copy of the text, which the caller may keep; an unknown id gives an empty string, so
// that has to be checked before drawing.
std::string ExplorerIconSvg(std::int32_t iconId)
{
    const auto it = Icons().find(iconId);
    return it == Icons().end() ? std::string() : it->second;
}

std::span<const std::int32_t> ExplorerIconIds()
{
    // Collected once from the map, and therefore in ascending order. The vector has to be static,
    // because the returned span only points into it and would dangle if the vector ended with the
    // call.
    static const std::vector<std::int32_t> ids = [] {
        std::vector<std::int32_t> all;
        for (const auto& [id, svg] : Icons())
            all.push_back(id);
        return all;
    }();
    return ids;
}
