#pragma once
// What a view gives to image copy, image export and printing (ViewImage.h, PrintLayout.h and the
// printout of view/wx/): which page it shows, how many printer pages that page takes, its 2D
// pages painted into a caller's graphics, its 2D camera saved and restored around the output,
// and the folder its document lives in. The 3D scene is rendered by the CCADViewEx the view
// is (CCADViewEx::RenderImage); the view's axis-symbol camera and renderer view state are
// saved and restored there.
//
// Output draws the whole page fitted into the target (ZoomAllToSize with the target's size, the
// view's own override deciding between the 3D scene and the 2D page), and the window shows its
// own view again afterwards. UI thread only.

#include <cstdint>
#include <string>

class CCADViewEx;
namespace gfx2d {
class CGraphics;
}

// Flag word bit of a draw target: paint with the printer colours (images set it; printing
// selects the printer colours through the page number alone).
inline constexpr std::uint32_t DRAWTARGET_PRINTER_COLORS = 1;

// Where a 2D page is painted. The graphics' world transform already maps (0, 0) to the top-left
// of the printable area and clips to it; width and height are the whole target in pixels, the
// printable area is that less the margins.
struct SDrawTarget {
    gfx2d::CGraphics* graphics = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The device's size in millimetres when printing, else 0.
    std::int32_t widthMm = 0;
    std::int32_t heightMm = 0;
    std::int32_t marginLeft = 0;
    std::int32_t marginTop = 0;
    std::int32_t marginRight = 0;
    std::int32_t marginBottom = 0;
    // The printed page, from 1; 0 when not printing. The sheet page prints its page
    // printPage - 1, the information page the blocks that fall on that page.
    std::int32_t printPage = 0;
    std::uint32_t flags = 0;

    bool IsPrinting() const { return printPage > 0; }
    bool UsesPrinterColors() const { return IsPrinting() || (flags & DRAWTARGET_PRINTER_COLORS) != 0; }
    std::int32_t PrintableWidth() const { return width - marginLeft - marginRight; }
    std::int32_t PrintableHeight() const { return height - marginTop - marginBottom; }
};

// What the view shows, as output sees it.
enum class EOutputPage : std::int32_t {
    Scene3D = 0,     // rendered by OpenGL (CCADViewEx::RenderImage), a picture on paper
    Drawing2D = 1,   // plan and tool drawings, the diagram: one page of vectors
    Information = 2, // the information page: as many printed pages as its content needs
    Sheet = 3,       // the drawing sheet: one printed page per sheet page
};

// The drawing sheet of a document as it lies on paper: its extent along x and y in millimetres.
// The sheet prints at 1:1, so its prints start from paper of this size and orientation.
struct SSheetPaper {
    double widthMm = 0.0;
    double heightMm = 0.0;
    bool IsLandscape() const { return widthMm > heightMm; }
};

// The 2D camera of the document view's pages (model point p drawn at p x zoom + offset).
struct SCamera2D {
    double offset[3] = {0.0, 0.0, 0.0};
    float zoom = 1.0f;
};

class IViewOutput {
public:
    // The view itself: its ZoomAllToSize fits the current page, RenderImage draws its scene.
    virtual CCADViewEx& OutputView() = 0;
    virtual EOutputPage GetOutputPage() = 0;
    // Pages of the document's sheet container; 0 without one.
    virtual std::int32_t GetSheetPageCount() = 0;
    // The height of the information page as printed on the target (laid out at its printable
    // width, measured with its graphics), in target pixels: the report is cut into pages only
    // between its blocks, so this is the pages its blocks fill, the last one up to its content
    // and short of kInfoScrollExtra (PrintLayout.h) below the page's end. Output draws nothing
    // while it measures.
    virtual double MeasureInformationPage(const SDrawTarget& target) = 0;
    // Paints the current 2D page (white page, then its content) into the target, in the printer
    // colours when the target asks for them. When printing: the sheet its page printPage - 1
    // scaled from millimetres to the target's pixels, the information page the blocks of page
    // printPage laid out at the printable width from the page's top.
    virtual void DrawPage(const SDrawTarget& target) = 0;
    virtual SCamera2D Get2DCamera() = 0;
    // Sets the 2D camera back after output (and invalidates the window).
    virtual void Set2DCamera(const SCamera2D& camera) = 0;
    // The document's file path (UTF-8), empty before it was saved: image export starts in its
    // folder.
    virtual std::string GetDocumentPath() = 0;
    // The document's title (UTF-8): the name a print file is offered under before it was saved.
    virtual std::string GetDocumentTitle() = 0;
    // The paper of the document's drawing sheet: where every print of the document starts from.
    virtual SSheetPaper GetSheetPaper() = 0;

protected:
    ~IViewOutput() = default;
};
