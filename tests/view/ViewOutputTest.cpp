// Image copy, image export and printing of a view: the page arithmetic from printer metrics,
// page counts, what a printed page draws where, and on EGL the off-screen picture of a small
// window's scene at the configured size, its files and the window's camera afterwards.
#include "view/render/EglFixture.h"

#include "foundation/Clipboard.h"
#include "foundation/StringTable.h"
#include "geometry/core/GroupArray.h"
#include "gfx2d/Caches.h"
#include "gfx2d/Graphics.h"
#include "tests/FileContent.h"
#include "view/CADViewEx.h"
#include "view/PrintLayout.h"
#include "view/ViewImage.h"
#include "view/ViewOutput.h"
#include "view/ViewPrint.h"
#include "view/render/Renderer.h"

#include "testsupport/geometry/FlatPatch.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A headless host for the view. Its client size is fixed at 200 x 150, the renderer size that the
// EGL tests expect again after a normal frame.
class CHost final : public CViewHost {
public:
    void Invalidate() override { ++invalidations; }
    SPoint2 GetClientSize() const override { return size; }
    void SetScrollStyle(bool, bool) override {}
    void DeactivateTooltip() override {}
    void ShowTooltip(const std::string&) override {}
    bool TrackMouseLeave() override { return true; }
    void ShowMessage(const CString&) override {}
    // The passed function is dropped, so work the view puts off this way does not run in these
    // tests.
    void RunLater(std::function<void()>) override {}
    int invalidations = 0;
    SPoint2 size{200, 150};
};

// A view that shows a 3D scene or, as the document view does, a 2D page whose fit moves its
// 2D camera; it records what output asked of it.
class COutputView final : public CCADViewEx, public IViewOutput {
public:
    explicit COutputView(CViewHost& host) : CCADViewEx(host) {}
    // Returns null for a page other than Scene3D even when a scene is set, so a 2D page is handled
    // without geometry. For Scene3D it can also return null until a fixture sets the field.
    CGeo* GetSceneGeometry() override { return page == EOutputPage::Scene3D ? scene : nullptr; }
    // In the 2D case the requested size is written into the camera itself, so a test can read back
    // what output asked for: a width of 800 gives zoom 8.0, and the height lands in offset[0].
    // Overwriting the camera this way also makes a missing restore visible, because the zoom set
    // by the test would be gone.
    void ZoomAllToSize(std::int32_t width, std::int32_t height) override
    {
        if (page == EOutputPage::Scene3D)
            return CCADViewEx::ZoomAllToSize(width, height);
        camera.zoom = float(width) / 100.0f;
        camera.offset[0] = height;
    }

    CCADViewEx& OutputView() override { return *this; }
    EOutputPage GetOutputPage() override { return page; }
    std::int32_t GetSheetPageCount() override { return sheetPages; }
    // Keeps the width it was asked to measure for, and answers with the height the test chose in
    // infoHeight. The page count can then be steered without laying out text.
    double MeasureInformationPage(const SDrawTarget& target) override
    {
        measuredWidth = target.PrintableWidth();
        return infoHeight;
    }
    // The camera is copied along with the target, because output puts the old camera back
    // afterwards and the fitted one could no longer be seen. The copied target outlives the
    // drawing, so tests read its sizes, page number and flags and leave its graphics pointer
    // alone.
    void DrawPage(const SDrawTarget& target) override
    {
        drawn.push_back(target);
        drawnCamera.push_back(camera);
        // Ink everywhere the page may reach: what lands shows the translation and the clip.
        target.graphics->FillRectangle(gfx2d::GetCachedBrush(0xFF000000u), {-10000.0f, -10000.0f, 20000.0f, 20000.0f});
    }
    SCamera2D Get2DCamera() override { return camera; }
    void Set2DCamera(const SCamera2D& c) override { camera = c; }
    std::string GetDocumentPath() override { return {}; }
    std::string GetDocumentTitle() override { return "Sheet"; }
    SSheetPaper GetSheetPaper() override { return {841, 594}; }

    // Not owned. The EGL fixture points it at its own scene in SetUp and clears it in TearDown.
    CGroupArray* scene = nullptr;
    EOutputPage page = EOutputPage::Scene3D;
    std::int32_t sheetPages = 0;
    double infoHeight = 0;
    std::int32_t measuredWidth = 0;
    SCamera2D camera;
    // Filled together with drawnCamera, one entry for each DrawPage call, so equal indexes belong
    // to the same drawn page.
    std::vector<SDrawTarget> drawn;
    std::vector<SCamera2D> drawnCamera;
};

// A4 at 600 dpi: paper 4960 x 7016 pixels, printable area 4760 x 6816 (201 x 288 mm) starting
// 100 pixels in on both axes.
constexpr SPrinterMetrics kA4At600{4760, 6816, 201, 288, 4960, 7016, 100, 100};

// The bounding box and number of inked pixels. The box starts inside out, so the first pixel found
// sets both corners; without ink it stays that way and count is 0. Both corners are inclusive,
// which is why tests expect a right edge of width - margin - 1.
struct SInk {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    long count = 0;
};
// Pixels with any alpha (the surface starts clear).
SInk InkOf(cairo_surface_t* s)
{
    // Cairo requires a flush before the pixels are read directly, or drawing still pending could
    // be missed.
    cairo_surface_flush(s);
    SInk ink;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Rows are reached through the stride, since cairo may pad them. Each pixel is read as a
    // 32-bit word whose top byte is the alpha.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (*reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) +
                                                         4 * x) >> 24) {
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
                ++ink.count;
            }
    return ink;
}

// Gives the colour as 0xRRGGBB. The top byte is masked off because cairo leaves it undefined in
// RGB24 surfaces. The coordinates are not checked, so they must lie inside the surface.
std::uint32_t PixelOf(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    return *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x) &
           0xFFFFFFu;
}

// Adds up the differences of the three colour channels and calls more than 30 a difference, so
// slight shading noise is ignored. For example 0x102030 against 0x1A2A3A gives 10 + 10 + 10 = 30
// and still counts as equal.
bool Differs(std::uint32_t a, std::uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
        d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return d > 30;
}

} // namespace

// ---- page arithmetic

TEST(PrintLayout, MarginsAddTheOffsetAndTruncateAsAWhole)
{
    // The margins are in millimetres in the order left, top, right, bottom. The values differ from
    // each other so that a swapped pair would show in the results.
    const SPageLayout l = ComputePageLayout(kA4At600, {10.0, 16.0, 12.5, 20.0});
    EXPECT_NEAR(l.ax, 4760.0 / 201.0, 1e-12);
    EXPECT_NEAR(l.ay, 6816.0 / 288.0, 1e-12);
    // The paper offset is scaled by printable over paper pixels before it is added: 4760 / 4960 x
    // 100 = 95.97, not the plain 100.
    EXPECT_NEAR(l.ox, 4760.0 / 4960.0 * 100.0, 1e-12);
    EXPECT_NEAR(l.oy, 6816.0 / 7016.0 * 100.0, 1e-12);
    // left = 95.97 + trunc(236.82) = 331.97 -> 331 (rounding would give 332); top = 97.15 +
    // trunc(378.67); right = 95.97 + trunc(296.02); bottom = 97.15 + trunc(473.33).
    EXPECT_EQ(l.left, 331);
    EXPECT_EQ(l.top, 475);
    EXPECT_EQ(l.right, 391);
    EXPECT_EQ(l.bottom, 570);
    // What the margins leave of the printable pixels: 4760 - 331 - 391 = 4038 across and 6816 -
    // 475 - 570 = 5771 down.
    EXPECT_EQ(l.PrintableWidth(), 4038);
    EXPECT_EQ(l.PrintableHeight(), 5771);
    // Ten pixels per printable millimetre at whole pixels per millimetre (23): 10 x 175, 10 x 250.
    EXPECT_EQ(SceneFitSize(l), (SSize2{1750, 2500}));
}

TEST(PrintLayout, DegenerateDevicesAndMarginsGiveNoAreaAndNoDivisionByZero)
{
    // Margins wider than the device must be reported as no area. The left and right margins alone
    // decide this case; the next one does the same with 150 + 150 = 300 mm on a height of 288 mm.
    const SPageLayout wide = ComputePageLayout(kA4At600, {110.0, 0.0, 100.0, 0.0});
    EXPECT_FALSE(wide.HasPrintableArea()) << "210 mm of margins on a 201 mm area";
    const SPageLayout tall = ComputePageLayout(kA4At600, {0.0, 150.0, 0.0, 150.0});
    EXPECT_FALSE(tall.HasPrintableArea());

    // Zero millimetres and zero paper pixels would both be divisors. The scale falls back to one
    // pixel a millimetre and the offset to 0 although the device gives 5, so the width is 300 - 1
    // - 1 = 298.
    const SPageLayout blind = ComputePageLayout({300, 200, 0, 0, 0, 0, 5, 5}, {1.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(blind.ax, 1.0);
    EXPECT_EQ(blind.ox, 0.0);
    EXPECT_EQ(blind.PrintableWidth(), 298);
    // Under one pixel per millimetre: whole pixels per millimetre count as one.
    const SPageLayout coarse = ComputePageLayout({150, 100, 200, 200, 150, 100, 0, 0}, {});
    // 150 pixels on 200 mm is 0.75 pixels a millimetre, which truncates to 0 and would divide by
    // zero. Taken as one, it gives 10 x 150 by 10 x 100.
    EXPECT_EQ(SceneFitSize(coarse), (SSize2{1500, 1000}));

    // The tighter side sets one common factor: 2000 / 4000 = 0.5 beats 2000 / 3000, so 3000
    // becomes 1500. In the next case 1000 x 2 / 3 = 666.67 is truncated to 666, and a size that
    // already fits is not enlarged.
    EXPECT_EQ(FitWithin({4000, 3000}, {2000, 2000}), (SSize2{2000, 1500}));
    EXPECT_EQ(FitWithin({1000, 3000}, {2000, 2000}), (SSize2{666, 2000}));
    EXPECT_EQ(FitWithin({100, 100}, {2000, 2000}), (SSize2{100, 100}));
}

TEST(PrintLayout, PrintedSceneFrameIsWhatTheDeviceShowsWithinTheGlAndThePixelBudget)
{
    const SPageLayout a4 = ComputePageLayout(kA4At600, {10.0, 16.0, 12.5, 20.0}); // fit size 1750 x 2500
    // A deviceScale above 0 is the number of raster pixels for each printer pixel; 0 or a negative
    // value leaves the fit size to decide. A glMax of 0 x 0 means that no limit is known.
    struct SCase {
        double deviceScale;
        SSize2 glMax;
        SSize2 frame;
        const char* what;
    };
    // At scale 0.15 the area 4038 x 5771 becomes 605.7 x 865.65, rounded to 606 x 866. At scale 1
    // the area exceeds the fit size, so 1750 x 2500 stays. With a GL limit of 1000 the factor is
    // 1000 / 2500 = 0.4, which gives 700 x 1000.
    const SCase cases[] = {
        {0.0, {16384, 16384}, {1750, 2500}, "a printer: ten pixels a millimetre"},
        {1.0, {16384, 16384}, {1750, 2500}, "a raster at the printer's pixels: no more than the fit size"},
        {0.15, {16384, 16384}, {606, 866}, "the preview's page picture: the 4038 x 5771 area at 0.15"},
        {0.15, {0, 0}, {606, 866}, "no GL limit known"},
        {0.0, {1000, 1000}, {700, 1000}, "within the GL's largest frame"},
        {-1.0, {16384, 16384}, {1750, 2500}, "a scale that says nothing"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PrintSceneFrameSize(a4, c.deviceScale, c.glMax), c.frame) << c.what;

    // A device that tells no millimetres counts one pixel a millimetre: a fit size of 49600 x
    // 70160 pixels, which the GL and then the budget bring down, keeping the proportions.
    const SPageLayout blind = ComputePageLayout({4960, 7016, 0, 0, 0, 0, 0, 0}, {});
    const SSize2 frame = PrintSceneFrameSize(blind, 0.0, {16384, 16384});
    // Widened to 64 bits before multiplying: an unreduced frame of 49600 x 70160 is about 3.48
    // billion pixels, which overflows a 32-bit product and could slip under the budget.
    EXPECT_LE(std::int64_t(frame.width) * frame.height, kMaxPrintScenePixels);
    // The lower bound makes sure that the frame uses nearly the whole budget; a needlessly small
    // picture would pass the upper bound as well.
    EXPECT_GT(std::int64_t(frame.width) * frame.height, kMaxPrintScenePixels * 99 / 100);
    // The tolerance leaves room for bringing the sides to whole pixels, which shifts the ratio
    // slightly.
    EXPECT_NEAR(double(frame.width) / frame.height, 4960.0 / 7016.0, 1e-3);
}

TEST(PrintLayout, PageCountsByPage)
{
    struct SCase {
        EOutputPage page;
        double content;
        std::int32_t printableHeight, sheetPages, pages;
        const char* why;
    };
    // An information page needs its content plus 10, divided by the printable height and rounded
    // up: 2490 + 10 over 1000 gives 3, while 1990 + 10 fits exactly into 2. The sheet goes by
    // sheetPages alone, and scene and drawing ignore both content and sheetPages. The result is at
    // least 1 in each case here.
    const SCase cases[] = {
        {EOutputPage::Information, 2490, 1000, 0, 3, "content + 10 = 2500 takes three pages"},
        {EOutputPage::Information, 1990, 1000, 0, 2, "exactly two pages"},
        {EOutputPage::Information, 0, 1000, 0, 1, "an empty page still prints"},
        {EOutputPage::Information, 2490, 0, 0, 1, "no printable height"},
        {EOutputPage::Sheet, 0, 1000, 3, 3, "one printed page per sheet page"},
        {EOutputPage::Sheet, 0, 1000, 0, 1, "no sheet: one white page"},
        {EOutputPage::Scene3D, 5000, 1000, 3, 1, "a scene is one picture"},
        {EOutputPage::Drawing2D, 5000, 1000, 3, 1, "a drawing is one page"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PrintPageCount(c.page, c.content, c.printableHeight, c.sheetPages), c.pages);
    }
}

// ---- image sizes, texts and the clipboard (no GL)

TEST(ViewImage, SizesOutsideTheRangeOrTheGLAreRefused)
{
    struct SCase {
        SSize2 size;
        SPoint2 glMax;
        bool refused;
        const char* why;
    };
    // The accepted range is 500 to 3840 across and 500 to 2160 down, and the cases sit on the
    // limits or one pixel beyond them. A glMax of 0 x 0 sets no further limit.
    const SCase cases[] = {
        {{1920, 1080}, {0, 0}, false, "the default"},
        {{500, 500}, {16384, 16384}, false, "the smallest"},
        {{3840, 2160}, {16384, 16384}, false, "the largest"},
        {{0, 0}, {0, 0}, true, "zero"},
        {{100000, 100000}, {0, 0}, true, "far too large"},
        {{499, 1080}, {0, 0}, true, "too narrow"},
        {{3841, 1080}, {0, 0}, true, "too wide"},
        {{1920, 2161}, {0, 0}, true, "too tall"},
        {{-1920, 1080}, {0, 0}, true, "negative"},
        {{3000, 2000}, {2048, 2048}, true, "beyond what the GL draws"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The result is the text of the problem, and an empty one means that the size is accepted.
        const std::string problem = ImageSizeProblem(c.size, c.glMax);
        EXPECT_EQ(!problem.empty(), c.refused) << problem;
    }
    // The text names the range that holds on this machine: the upper limits 3840 and 2160 are both
    // lowered to the GL's 2048.
    EXPECT_NE(ImageSizeProblem({3000, 2000}, {2048, 2048}).find("500..2048 x 500..2048"), std::string::npos);
}

TEST(ViewImage, RefusedSizesAllocateNothingAndLeaveTheView)
{
    CHost host;
    COutputView view(host);
    view.page = EOutputPage::Drawing2D;
    view.camera.zoom = 3.0f;
    // 100000 x 100000 would be 40 GB: refused before any surface exists (the sanitizer would
    // stop an allocation of that size).
    for (SSize2 size : {SSize2{0, 0}, SSize2{100000, 100000}}) {
        // The target is default-constructed and has no GL set up, so the refusal has to come
        // before a context is needed.
        CEglSurfacelessTarget unused;
        EXPECT_EQ(RenderViewImage(view, unused, size), nullptr);
    }
    EXPECT_TRUE(view.drawn.empty());
    // A refusal after the fit would have left its mark here, since this view's ZoomAllToSize
    // overwrites the zoom.
    EXPECT_EQ(view.camera.zoom, 3.0f);
}

TEST(ViewImage, TwoDimensionalPageIsPaintedFittedInPrinterColoursAndTheCameraComesBack)
{
    CHost host;
    COutputView view(host);
    view.page = EOutputPage::Sheet;
    view.camera.zoom = 3.0f;
    CEglSurfacelessTarget unused; // a 2D page needs no GL
    const gfx2d::SurfacePtr image = RenderViewImage(view, unused, {800, 600});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(image.get()), CAIRO_FORMAT_RGB24);
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), 800);
    ASSERT_EQ(view.drawn.size(), 1u);
    // An image takes the printer's colours without counting as a print, so the two flags have to
    // be told apart.
    EXPECT_TRUE(view.drawn[0].UsesPrinterColors());
    EXPECT_FALSE(view.drawn[0].IsPrinting());
    EXPECT_EQ(view.drawn[0].width, 800);
    // 800 / 100 = 8, the zoom this view sets for the image's width, recorded while the page was
    // being drawn.
    EXPECT_EQ(view.drawnCamera[0].zoom, 8.0f) << "fitted to the image";
    EXPECT_EQ(view.camera.zoom, 3.0f) << "the window's 2D camera is back";
    EXPECT_EQ(PixelOf(image.get(), 400, 300), 0x000000u);
}

TEST(ViewImage, ClipboardGetsBlueGreenRedRowsAndFailuresTheirMessage)
{
    // Stands in for the system clipboard: it keeps what it is handed, or throws the failure kind
    // that the test has set.
    class CRecordingClipboard final : public sarvo::IClipboard {
    public:
        bool DataToClipboard(const std::vector<std::uint64_t>&, std::uint8_t) override { return false; }
        std::optional<sarvo::SPrivateClipboardData> ReadPrivateData() override { return std::nullopt; }
        void ImageToClipboard(void* w, const sarvo::SClipboardImage& image) override
        {
            // Throws before anything is recorded, so a failed copy leaves the values of the
            // previous one in place.
            if (failKind)
                throw sarvo::CClipboardException(failKind);
            window = w;
            width = image.width, height = image.height, pitch = image.pitch, bits = image.bitsPerPixel;
            // The bytes are copied because the caller's buffer need not outlive the call. The
            // length pitch x height relies on a positive pitch and on rows that follow one
            // another.
            bytes.assign(image.bits, image.bits + image.pitch * image.height);
        }
        int failKind = 0;
        void* window = nullptr;
        int width = 0, height = 0, pitch = 0, bits = 0;
        std::vector<std::uint8_t> bytes;
    } clipboard;
    gfx2d::SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2, 2));
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image.get()));
    // The second row starts one stride after the first, counted here in 32-bit words, and that may
    // be more than the width of 2.
    const int words = cairo_image_surface_get_stride(image.get()) / 4;
    px[0] = 0x112233, px[1] = 0x445566, px[words] = 0x778899, px[words + 1] = 0xAABBCC;
    // Tells cairo that the pixels were written behind its back; without it cairo may go on using
    // older contents.
    cairo_surface_mark_dirty(image.get());
    // The address serves merely as a window handle to compare against; nothing reads the value.
    int owner = 0;
    CopyImageToClipboard(clipboard, &owner, image.get());
    EXPECT_EQ(clipboard.window, &owner);
    EXPECT_EQ(clipboard.bits, 24);
    // Two pixels of three bytes, with no padding up to a multiple of four. The four pixels
    // therefore take exactly 12 bytes, the top row first, and 0x112233 arrives as 33 22 11.
    EXPECT_EQ(clipboard.pitch, 6);
    EXPECT_EQ(clipboard.bytes, (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0xCC,
                                                          0xBB, 0xAA}));

    clipboard.failKind = 2;
    try {
        CopyImageToClipboard(clipboard, &owner, image.get());
        // Reached only when the copy returns normally, so an exception swallowed on the way fails
        // the test.
        ADD_FAILURE() << "the clipboard's failure must reach the command";
    } catch (const sarvo::CClipboardException& e) {
        EXPECT_EQ(ClipboardFailureMessage(e.Kind()), 9682u);
    }
    // Kinds 1 to 4 have a message each, and the unknown kind 0 shares the one of kind 4. The loop
    // also checks that each id has a text in the string table.
    const std::pair<int, std::uint32_t> messages[] = {{1, 9681}, {2, 9682}, {3, 9683}, {4, 9684}, {0, 9684}};
    for (const auto& [kind, id] : messages) {
        EXPECT_EQ(ClipboardFailureMessage(kind), id) << kind;
        EXPECT_FALSE(LoadResString(id).IsEmpty()) << id;
    }
}

TEST(ViewImage, ExportDialogTextsAndFolder)
{
    EXPECT_EQ(LoadResString(IDS_ERROR).ToUtf8(), "Error");
    EXPECT_EQ(LoadResString(IDS_EXPORT_IMAGE_TITLE).ToUtf8(), "Export Image");
    // The wildcard form alternates description and pattern, separated by bars, and the patterns of
    // one entry are joined by semicolons.
    EXPECT_EQ(FilterToWildcard(LoadResString(IDS_EXPORT_IMAGE_FILTER).ToUtf8()),
              "All Supported Formats|*.bmp;*.png;*.jpg;*.gif|BMP Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|JPG Files "
              "(*.jpg)|*.jpg|GIF Files (*.gif)|*.gif");
    // The trailing slash stays, so a file name can be appended directly.
    EXPECT_EQ(DocumentFolder("/home/a/plans/p1.prj"), "/home/a/plans/");
    EXPECT_EQ(DocumentFolder("p1.prj"), "");
    EXPECT_EQ(DocumentFolder(""), "");
}

// ---- printed 2D pages

class PrintedPages : public testing::Test {
protected:
    // A small printer: 400 x 300 pixels for 100 x 75 mm (4 pixels a millimetre), printable area
    // from the paper's (8, 4); margins 5 mm left, 2 top, 3 right, 4 bottom.
    static constexpr SPrinterMetrics kMetrics{400, 300, 100, 75, 416, 312, 8, 4};
    // Margins at 4 pixels a millimetre are 20, 8, 12 and 16 pixels for left, top, right and
    // bottom, before the paper offset is added.
    PrintedPages() : layout(ComputePageLayout(kMetrics, {5.0, 2.0, 3.0, 4.0})) {}
    // Declared before the view, which is constructed with a reference to it; members are destroyed
    // in reverse order, so the host also outlives the view.
    CHost host;
    COutputView view{host};
    SPageLayout layout;
    // As many pixels as the printer's printable area, so one layout pixel is one surface pixel and
    // edges can be compared exactly.
    gfx2d::SurfacePtr paper = gfx2d::MakeImageSurface(400, 300);
};

TEST_F(PrintedPages, PageIsMovedToThePrintableAreaAndClippedToIt)
{
    // ox = 400 / 416 x 8 = 7.69: left 7.69 + 20 -> 27, right 7.69 + 12 -> 19; oy = 300 / 312 x 4
    // = 3.85: top 3.85 + 8 -> 11, bottom 3.85 + 16 -> 19.
    ASSERT_EQ((std::array{layout.left, layout.top, layout.right, layout.bottom}), (std::array{27, 11, 19, 19}));
    view.page = EOutputPage::Drawing2D;
    view.camera.zoom = 2.0f;
    cairo_t* cr = cairo_create(paper.get());
    // A 2D page is drawn straight onto the cairo context, so no render target is passed.
    ASSERT_TRUE(PrintViewPage(view, nullptr, cr, layout, 1));
    cairo_destroy(cr);
    const SInk ink = InkOf(paper.get());
    EXPECT_EQ(ink.x0, 27);
    EXPECT_EQ(ink.y0, 11);
    EXPECT_EQ(ink.x1, 400 - 19 - 1);
    EXPECT_EQ(ink.y1, 300 - 19 - 1);
    // (400 - 27 - 19) x (300 - 11 - 19) = 354 x 270 = 95580. Together with the box this proves
    // that the area is filled without holes and that the fill, which reaches far beyond it, was
    // clipped.
    EXPECT_EQ(ink.count, long(layout.PrintableWidth()) * layout.PrintableHeight());
    ASSERT_EQ(view.drawn.size(), 1u);
    const SDrawTarget& t = view.drawn[0];
    // The target describes the whole device in pixels and millimetres, not the area between the
    // margins; that area shows up in the fit and in the clip.
    EXPECT_EQ((std::array{t.width, t.height, t.widthMm, t.heightMm, t.printPage}), (std::array{400, 300, 100, 75, 1}));
    EXPECT_TRUE(t.UsesPrinterColors());
    // 354 / 100 = 3.54. The fit uses the width between the margins, although the target's own
    // width is 400.
    EXPECT_EQ(view.drawnCamera[0].zoom, float(layout.PrintableWidth()) / 100.0f) << "fitted to the printable area";
    EXPECT_EQ(view.camera.zoom, 2.0f);
}

TEST_F(PrintedPages, InformationPageContinuesOnEachPageAndTheSheetPrintsPageByPage)
{
    const std::int32_t h = layout.PrintableHeight(); // 270
    view.page = EOutputPage::Information;
    // 2.5 x 270 = 675; with the 10 that the page count adds, 685 / 270 is about 2.54 and takes
    // three pages.
    view.infoHeight = 2.5 * h;
    cairo_t* cr = cairo_create(paper.get());
    const std::int32_t pages = CountPrintPages(view, layout, cr);
    EXPECT_EQ(pages, 3);
    // The content has to be measured at the width it will be printed at, 354, because another
    // width could give another height and so a wrong page count.
    EXPECT_EQ(view.measuredWidth, layout.PrintableWidth());
    // Page numbers start at 1, while the records in drawn start at 0, hence the k + 1 below.
    for (std::int32_t page = 1; page <= pages; ++page)
        ASSERT_TRUE(PrintViewPage(view, nullptr, cr, layout, page));
    ASSERT_EQ(view.drawn.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(view.drawn[k].printPage, k + 1);
    }

    // The records pile up from call to call, so the information pages must go before the sheet's
    // pages are counted.
    view.drawn.clear();
    view.page = EOutputPage::Sheet;
    view.sheetPages = 3;
    EXPECT_EQ(CountPrintPages(view, layout, cr), 3);
    for (std::int32_t page = 1; page <= 3; ++page)
        ASSERT_TRUE(PrintViewPage(view, nullptr, cr, layout, page));
    cairo_destroy(cr);
    ASSERT_EQ(view.drawn.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(view.drawn[k].printPage, k + 1);
    }
}

TEST_F(PrintedPages, MarginsLeavingNoAreaPrintNothing)
{
    view.page = EOutputPage::Sheet;
    // 60 + 50 = 110 mm of side margins on a width of 100 mm leave nothing to print on.
    const SPageLayout none = ComputePageLayout(kMetrics, {60.0, 2.0, 50.0, 4.0});
    cairo_t* cr = cairo_create(paper.get());
    EXPECT_FALSE(PrintViewPage(view, nullptr, cr, none, 1));
    cairo_destroy(cr);
    // The refusal comes before DrawPage, so the view is not asked to draw a page that nobody would
    // see.
    EXPECT_TRUE(view.drawn.empty());
    EXPECT_EQ(InkOf(paper.get()).count, 0);
}

// ---- on EGL: the scene rendered off screen

class ViewOutputFrames : public RendererSuite {
protected:
    // One view serves the whole suite. The base goes first because it provides s_renderer and
    // s_target; if there is no renderer, s_created stays false and SetUp stops each test at its
    // assertion.
    static void SetUpTestSuite()
    {
        RendererSuite::SetUpTestSuite();
        s_host = new CHost;
        s_view = new COutputView(*s_host);
        s_created = s_renderer && s_view->OnCreate(s_target);
    }
    // Undoes the setup in reverse: the view lets go of its target while that still exists, the
    // view is deleted before the host it refers to, and the base comes last. OnDestroy is called
    // only if OnCreate succeeded.
    static void TearDownTestSuite()
    {
        if (s_created)
            s_view->OnDestroy(s_target);
        delete s_view;
        delete s_host;
        RendererSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        RendererSuite::SetUp();
        ASSERT_TRUE(s_created);
        // Two patches with a gap between them: x -40..-10 and 10..40, y -20..20.
        for (int i = 0; i < 2; ++i)
            scene.Add(testsupport::FlatPatch(-40 + 50 * i, -20, -10 + 50 * i, 20));
        // The view is shared but the scene belongs to this one test. Scene and page are set before
        // the camera is fitted, because GetSceneGeometry looks at both.
        view.scene = &scene;
        view.page = EOutputPage::Scene3D;
        view.OnSize();
        view.ZoomAll();
        // The window looks closely at the left patch only.
        for (int i = 0; i < 8; ++i)
            view.OnMouseWheel(120, {60, 75});
    }
    // The scene is a member of the test object and is destroyed with it, while the view lives on;
    // without this the view would keep a dangling pointer between tests.
    void TearDown() override { view.scene = nullptr; }
    static inline CHost* s_host = nullptr;
    static inline COutputView* s_view = nullptr;
    static inline bool s_created = false;
    // Bound when the test object is constructed, which is after SetUpTestSuite has created the
    // view.
    COutputView& view = *s_view;
    CGroupArray scene;
};

TEST_F(ViewOutputFrames, CopyImageOfASmallWindowIsTheWholeSceneAtTheConfiguredSizeAndTheCameraStays)
{
    // Has to be a copy. A reference would follow the camera, and the comparisons at the end would
    // check the state against itself.
    const SViewState before = view.Camera().state;
    const gfx2d::SurfacePtr image = RenderViewImage(view, s_target, {1920, 1080});
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(cairo_image_surface_get_width(image.get()), 1920);
    ASSERT_EQ(cairo_image_surface_get_height(image.get()), 1080);
    // Along the middle row: background at both edges, both patches, the gap between them.
    const int y = 540;
    // The leftmost pixel is taken as the background, which holds only while the fitted scene
    // leaves a border; the check that first is above 0 depends on it.
    const std::uint32_t bg = PixelOf(image.get(), 0, y);
    std::vector<bool> ink(1920);
    for (int x = 0; x < 1920; ++x)
        ink[x] = Differs(PixelOf(image.get(), x, y), bg);
    // Without a single inked pixel first becomes 1920 and last -1, so the width check below fails
    // with -1921, and the indexes used after it still fall inside the row.
    const int first = int(std::find(ink.begin(), ink.end(), true) - ink.begin());
    const int last = 1919 - int(std::find(ink.rbegin(), ink.rend(), true) - ink.rbegin());
    EXPECT_GT(first, 0);
    EXPECT_LT(last, 1919);
    EXPECT_GT(last - first, 1920 / 2) << "the scene fills the image, not the window's zoom";
    // The patches span -40 to 40 in x, so the middle is at 0, inside the gap from -10 to 10.
    EXPECT_FALSE(ink[(first + last) / 2]) << "the gap between the patches";
    // A sixth of the 80 units is about 13, which puts the probe near -27, well inside the left
    // patch from -40 to -10. The next line mirrors it on the right.
    EXPECT_TRUE(ink[first + (last - first) / 6]);
    EXPECT_TRUE(ink[last - (last - first) / 6]);

    const SViewState& after = view.Camera().state;
    EXPECT_EQ(after.zoom, before.zoom);
    EXPECT_EQ((std::array{after.pan[0], after.pan[1], after.pan[2]}), (std::array{before.pan[0], before.pan[1], before.pan[2]}));
    EXPECT_EQ(after.projection, before.projection);
    // The window's next frame has the window's size again.
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(view.GetRenderer()->GetWidth(), 200);
    EXPECT_EQ(view.GetRenderer()->GetHeight(), 150);
    EXPECT_EQ(view.Camera().state.zoom, before.zoom);
}

TEST_F(ViewOutputFrames, ExportedFilesCarryTheirFormatAndSize)
{
    const gfx2d::SurfacePtr image = RenderViewImage(view, s_target, {640, 500});
    ASSERT_NE(image, nullptr);
    // The process id keeps test runs that happen at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tolmir-export-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The casts to unsigned matter where char is signed: 640 is the bytes 02 80, and a
    // sign-extended 80 would set all the upper bits of the result. The little-endian reader beside
    // it finds the same number as 80 02.
    auto be16 = [](const std::string& b, std::size_t at) { return int(std::uint8_t(b[at])) << 8 | std::uint8_t(b[at + 1]); };
    auto le16 = [](const std::string& b, std::size_t at) { return int(std::uint8_t(b[at + 1])) << 8 | std::uint8_t(b[at]); };
    struct SCase {
        const char* name;
        std::string magic;
        std::function<std::pair<int, int>(const std::string&)> size;
    };
    // Each reader takes the size from the format's own header. PNG and BMP store 32-bit values, of
    // which the low halves are read: at 18 and 22 for big-endian PNG, and at the same offsets for
    // little-endian BMP. GIF has 16-bit values at 6 and 8. A BMP stored top-down has a negative
    // height and would not match 500.
    const SCase cases[] = {
        {"view.png", std::string("\x89PNG\r\n\x1a\n", 8), [&](const std::string& b) { return std::pair{be16(b, 18), be16(b, 22)}; }},
        {"view.jpg", std::string("\xFF\xD8\xFF", 3),
         [&](const std::string& b) {
             // Starts behind the two-byte start marker. The bound keeps the farthest byte read, at
             // + 8, inside the file.
             for (std::size_t at = 2; at + 9 < b.size();) { // markers up to the frame header
                 const auto marker = std::uint8_t(b[at + 1]);
                 // These markers open baseline, extended and progressive frames. Behind the marker
                 // come two bytes of length and one of precision, then the height at 5 and the
                 // width at 7, so the pair is read in swapped order.
                 if (marker >= 0xC0 && marker <= 0xC2)
                     return std::pair{be16(b, at + 7), be16(b, at + 5)};
                 // The stored length counts its own two bytes but not the marker's, hence the
                 // extra 2.
                 at += 2 + be16(b, at + 2);
             }
             // No frame header was found; 0 x 0 cannot equal the expected size, so the case fails.
             return std::pair{0, 0};
         }},
        {"view.gif", "GIF8", [&](const std::string& b) { return std::pair{le16(b, 6), le16(b, 8)}; }},
        {"view.bmp", "BM", [&](const std::string& b) { return std::pair{le16(b, 18), le16(b, 22)}; }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        ASSERT_TRUE(SaveViewImage(image.get(), path.string()));
        const std::string bytes = FileContent(path);
        // Makes the fixed offsets readable, the highest of which is 23, and stops the test before
        // a reader runs past the end of a stub file.
        ASSERT_GT(bytes.size(), 32u);
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
        EXPECT_EQ(c.size(bytes), (std::pair{640, 500}));
    }
    fs::remove_all(folder);
}

TEST_F(ViewOutputFrames, FailedSaveWritesNothingAndKeepsTheOldFile)
{
    const gfx2d::SurfacePtr image = RenderViewImage(view, s_target, {640, 500});
    ASSERT_NE(image, nullptr);
    const fs::path folder = fs::temp_directory_path() / ("tolmir-export-fail-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path old = folder / "old.bmp";
    // The temporary stream is closed at the end of this statement, so the old content is on file
    // before the size limit is lowered.
    std::ofstream(old, std::ios::binary) << "the old picture";

    // The disk refuses the bytes midway (a file-size limit stands in for a full or read-only
    // disk, which would not stop a test run as root).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, because an unprivileged process could not raise a lowered
    // hard limit again. 4096 bytes is far less than a 640 x 500 bitmap takes, so writing starts
    // and then fails.
    small.rlim_cur = 4096;
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns an error instead, and that is what the save has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved640 = SaveViewImage(image.get(), old.string());
    // Limit and signal handling apply to the whole process, so both are put back before the result
    // is checked; a failed expectation may itself write to a log file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved640);

    if (geteuid() != 0) { // a folder without write permission stops everyone but root
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(SaveViewImage(image.get(), old.string()));
        // Write permission has to return, or the folder's contents could not be removed at the
        // end.
        fs::permissions(folder, fs::perms::owner_all);
    }
    // A missing folder is a failure; the save does not create it.
    EXPECT_FALSE(SaveViewImage(image.get(), (folder / "no folder" / "view.png").string()));
    EXPECT_FALSE(SaveViewImage(image.get(), (folder / "view.tif").string())) << "no encoder for the extension";
    // Checked after all the failed attempts, so none of those aimed at this file may have
    // truncated or replaced it.
    EXPECT_EQ(FileContent(old), "the old picture");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // With one expected name the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(left, std::vector<std::string>{"old.bmp"}) << "no temporary file stays behind";
    fs::remove_all(folder);
}

TEST_F(ViewOutputFrames, PrintedSceneFillsThePrintableAreaOnly)
{
    const SViewState before = view.Camera().state;
    // Paper and printable area are equal and the offset is 0, so the margins are plain multiples
    // of 4 pixels: 20, 8, 12 and 16. That leaves 368 x 276.
    const SPageLayout layout = ComputePageLayout({400, 300, 100, 75, 400, 300, 0, 0}, {5.0, 2.0, 3.0, 4.0});
    gfx2d::SurfacePtr paper = gfx2d::MakeImageSurface(400, 300);
    cairo_t* cr = cairo_create(paper.get());
    ASSERT_TRUE(PrintViewPage(view, &s_target, cr, layout, 1));
    cairo_destroy(cr);
    const SInk ink = InkOf(paper.get());
    EXPECT_EQ((std::array{ink.x0, ink.y0, ink.x1, ink.y1}), (std::array{20, 8, 400 - 12 - 1, 300 - 16 - 1}));
    // The count covers the whole printable area, so the scene's background is printed too and not
    // just the two patches.
    EXPECT_EQ(ink.count, long(layout.PrintableWidth()) * layout.PrintableHeight()) << "an opaque picture";
    EXPECT_EQ(view.Camera().state.zoom, before.zoom);
    EXPECT_TRUE(view.drawn.empty()) << "the scene is no 2D page";
    // On a raster at the printer's pixels the frame is the printable area, not 920 x 690.
    EXPECT_EQ(view.GetRenderer()->GetWidth(), 368);
    EXPECT_EQ(view.GetRenderer()->GetHeight(), 276);

    // The preview's page picture at half the printer's pixels: a frame of that many pixels,
    // still filling the printable area of the picture.
    gfx2d::SurfacePtr preview = gfx2d::MakeImageSurface(200, 150);
    cr = cairo_create(preview.get());
    // The layout stays in printer pixels, and the context's scale maps it onto the smaller
    // picture. The frame size follows that scale: 368 x 0.5 = 184 and 276 x 0.5 = 138.
    cairo_scale(cr, 0.5, 0.5);
    ASSERT_TRUE(PrintViewPage(view, &s_target, cr, layout, 1));
    cairo_destroy(cr);
    EXPECT_EQ(view.GetRenderer()->GetWidth(), 184);
    EXPECT_EQ(view.GetRenderer()->GetHeight(), 138);
    const SInk half = InkOf(preview.get());
    // The margins shrink with the scale, from 20, 8, 12 and 16 to 10, 4, 6 and 8 pixels.
    EXPECT_EQ((std::array{half.x0, half.y0, half.x1, half.y1}), (std::array{10, 4, 200 - 6 - 1, 150 - 8 - 1}));
    // The window's next frame has the window's size again.
    ASSERT_TRUE(view.Render(s_target));
    EXPECT_EQ(view.GetRenderer()->GetWidth(), 200);
}

// The preview's progress: every step of a 3D page is told in order, and a stop before a step
// leaves the page as it was and gives false; the camera comes back either way.
TEST_F(ViewOutputFrames, PrintedSceneTellsItsStepsAndStopsWhenAsked)
{
    const SViewState before = view.Camera().state;
    const SPageLayout layout = ComputePageLayout({400, 300, 100, 75, 400, 300, 0, 0}, {5.0, 2.0, 3.0, 4.0});
    // No step has the number -1, so that round runs to the end; the others stop at the first,
    // second and third step.
    for (const std::int32_t stopAt : {-1, 0, 1, 2}) {
        SCOPED_TRACE(stopAt);
        // A new, clear surface for each round, so that ink from the completed round cannot hide in
        // the check for an untouched page.
        gfx2d::SurfacePtr paper = gfx2d::MakeImageSurface(400, 300);
        cairo_t* cr = cairo_create(paper.get());
        std::vector<std::int32_t> told;
        const bool printed = PrintViewPage(view, &s_target, cr, layout, 1, [&](std::int32_t step, std::int32_t steps) {
            EXPECT_EQ(steps, kPrintSceneSteps);
            told.push_back(step);
            // Returning false is the request to stop; the step just told is then not carried out.
            return step != stopAt;
        });
        cairo_destroy(cr);
        const SInk ink = InkOf(paper.get());
        if (stopAt < 0) {
            EXPECT_TRUE(printed);
            EXPECT_EQ(told, (std::vector<std::int32_t>{0, 1, 2, 3}));
            EXPECT_EQ(ink.count, long(layout.PrintableWidth()) * layout.PrintableHeight());
        } else {
            EXPECT_FALSE(printed);
            std::vector<std::int32_t> upTo;
            // The refused step is itself among those told, because the question comes before the
            // work: stopping at 1 gives 0, 1.
            for (std::int32_t i = 0; i <= stopAt; ++i)
                upTo.push_back(i);
            EXPECT_EQ(told, upTo);
            EXPECT_EQ(ink.count, 0) << "nothing drawn onto a stopped page";
        }
        // Checked for completed and stopped pages alike. The view is shared, so a camera left
        // fitted to the page would also carry over into the next round.
        EXPECT_EQ(view.Camera().state.zoom, before.zoom);
    }
}
