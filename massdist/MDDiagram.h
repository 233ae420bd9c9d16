#pragma once
// The mass-distribution diagram: the curves of a distribution drawn as area (mm², upward) over
// position (mm, to the right), with the finished product's sections, axes, legend, section
// values, leader and measurement labels, and the measuring and digitizing tools.
//
// The view owns one diagram per shown distribution, sets its outer rectangle (pixels), routes
// the mouse to it and paints it through gfx2d. The diagram keeps only its ranges, transform and
// tool state; the curves stay in the distribution (not owned) and are read and changed under
// the document lock the view holds. UI thread only.
//
// Screen and values: screen x = sx * x + ox, screen y = sy * y + oy, mapping [x0, x1] onto the
// plot's left..right and [y0, y1] onto its bottom..top (pixel y grows downwards, so sy < 0).
// The plot rectangle is the outer rectangle less room for the texts; it is laid out when the
// outer rectangle is set and again by every Draw with the font measured there.
//
// Where the parts live: MDDiagram.cpp (ranges, ticks, zoom, pan, picking and the tools,
// CMasListArray::PickCurve), MDDiagramDraw.cpp (Draw).

#include "geometry/core/Point2D.h"

#include <cstdint>

namespace gfx2d {
class CGraphics;
}
class CMassenverteilung;
class CMasListItem;

// Command codes of the diagram tools; 0 is no tool.
enum EMDTool : std::int32_t {
    MDTOOL_NONE = 0,
    MDTOOL_DIGITIZE = 20400,
    MDTOOL_LABEL_CIRCLE = 20402,
    MDTOOL_LABEL_SQUARE = 20403,
    MDTOOL_DISTANCE_X = 20404,
    MDTOOL_DISTANCE_Y = 20405,
};

// What the view passes with a tool call.
enum EMDToolEvent : int { MDEVENT_MOVE = 0, MDEVENT_CLICK = 1, MDEVENT_CANCEL = 2 };

class CMDDiagram {
public:
    struct SRect {
        std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    struct SRanges {
        double x0 = 0.0, y0 = 0.0, x1 = 1000.0, y1 = 1000.0;
    };

    // Derives every curve and fits the ranges to the visible ones (see FitToData).
    explicit CMDDiagram(CMassenverteilung* distribution);
    CMDDiagram(const CMDDiagram&) = delete;
    CMDDiagram& operator=(const CMDDiagram&) = delete;

    CMassenverteilung* GetDistribution() const { return m_pDistribution; }

    // The drawing area in pixels; lays the plot out with the last measured text sizes.
    void SetOuterRect(const SRect& outer);
    const SRect& GetOuterRect() const { return m_outer; }
    const SRect& GetPlotRect() const { return m_plot; }

    // ---- ranges
    // The bounding box of the derived points of the visible curves with at least 2 points
    // (derived when missing), each bound moved out by 1 where it is thinner than kThinRange;
    // false when no curve contributes.
    bool GetDataBounds(SRanges& bounds);
    // Data bounds widened to [bx0, bx1 x 1.01] x [by0, by1 x 1.02], or [0, 100]² without data.
    void FitToData();
    // Orders each pair, widens to 0 where the flags ask; an empty, inverted or non-finite
    // range leaves everything as it was. Computes the tick steps, stores the ranges and
    // updates the transform; the first fit that applies clears the include-zero flag of y.
    void FitRange(double x0, double x1, double y0, double y1);
    const SRanges& GetRanges() const { return m_ranges; }
    double GetTickStepX() const { return m_tickX; }
    double GetTickStepY() const { return m_tickY; }
    void SetIncludeZero(bool inX, bool inY)
    {
        m_includeZeroX = inX;
        m_includeZeroY = inY;
    }
    // The tick step of a range width: a tenth of it rounded up to 1, 2, 2.5 or 5 times a power
    // of ten.
    static double TickStep(double width);

    // ---- screen and values
    void UpdateTransform();
    CPoint2D ToValues(CPoint2D screen) const;
    CPoint2D ToScreen(CPoint2D value) const;

    // The ranges shrink toward the point by f of their distance to it (grow for f < 0).
    void ZoomAt(CPoint2D screen, double f);
    // Moves the ranges by the pixel offsets; 0 when both are 0 (nothing to repaint), else 1.
    int Pan(double dx, double dy);
    // Selects the curve at the point (and deselects all others); its id, or -1 when there is
    // none, in which case no flag changes.
    std::int32_t SelectCurveAt(CPoint2D screen);

    // ---- tools: each records its code as the active tool and the point as the current point;
    // the answer says whether the view should repaint.
    int OnDigitizeTargetCurve(CPoint2D screen, int event);
    int OnPointLabelCircle(CPoint2D screen, int event);
    int OnPointLabelSquare(CPoint2D screen, int event);
    int OnHorizontalDistance(CPoint2D screen, int event);
    int OnVerticalDistance(CPoint2D screen, int event);
    // Ends any tool operation, as when the view chooses another tool.
    void ResetTool();
    std::int32_t GetActiveTool() const { return m_activeTool; }
    // -1 when no operation is in progress, else the curve the operation works on. A digitizing
    // started at its first click has no curve yet: IsDigitizeStarted tells it apart.
    std::int32_t GetToolCurve() const { return m_toolCurve; }
    bool IsDigitizeStarted() const { return m_digitize == EDigitize::Started; }
    CPoint2D GetAnchor() const { return m_anchor; }
    CPoint2D GetCurrent() const { return m_current; }

    // Paints the diagram. Printing takes the printer setup's font scaled by `resolutionRatio`
    // (printer over screen resolution, the view knows both); the screen setup's otherwise.
    void Draw(gfx2d::CGraphics& g, bool printing, double resolutionRatio = 1.0);
    int GetDigitWidth() const { return m_digitWidth; }
    int GetTextHeight() const { return m_textHeight; }

private:
    enum class EDigitize { Idle, Started, Drawing };

    void LayoutPlot();
    void BeginTool(std::int32_t code, CPoint2D screen);
    int OnPointLabel(std::int32_t code, std::int32_t kind, CPoint2D screen, int event);
    // Cancel, moves and the first click of the tools that anchor on one curve (at the click's
    // x, or at the curve's closest point); -1 when the event is the tool's second click.
    int AnchorStep(CPoint2D screen, int event, bool closestPoint);
    // The tool's first click: selects the curve at the point; null when there is none.
    CMasListItem* PickFirstCurve(CPoint2D screen);
    CMasListItem* PickCurveAt(CPoint2D value);
    CMasListItem* ToolCurve();
    void FinishLabel(std::int32_t kind);
    bool RejectsDigitizedPoint() const;

    CMassenverteilung* m_pDistribution = nullptr;
    SRect m_outer;
    bool m_includeZeroX = false;
    bool m_includeZeroY = true;
    SRect m_plot;
    SRanges m_ranges;
    double m_sx = 1.0, m_sy = 1.0, m_ox = 0.0, m_oy = 0.0;
    double m_tickX = 100.0, m_tickY = 100.0;
    CPoint2D m_anchor;
    CPoint2D m_current;
    std::int32_t m_toolCurve = -1;
    std::int32_t m_activeTool = MDTOOL_NONE;
    EDigitize m_digitize = EDigitize::Idle;
    int m_digitWidth = 0;
    int m_textHeight = 0;
};
