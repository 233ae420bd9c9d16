#pragma once
// A small 2D painting interface over cairo and pango: the calls the drawings, the information
// page and the view overlays make, on screen (a caller's cairo context, e.g. the native one of
// a wxGraphicsContext) and headless (image, PDF and SVG surfaces, Surfaces.h).
//
// - Texts are UTF-8.
// - The world transform is a float 3x2 matrix (x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy);
//   "prepend" applies the new matrix before the current one, which is cairo's own order.
// - Failures never throw: each call that fails records its status as the last status, and
//   drawing goes on.
// - Fonts have an absolute size: the em in world units. Texts are laid out by pango on a
//   context with no hinting, unhinted metrics and grey antialiasing, so a measure is the same
//   at every zoom and on every surface. MeasureString gives pango's logical extents and
//   adds no padding of its own (older 2D libraries added about a sixth of the em at each side).
//
// Not thread-safe: one graphics belongs to the thread that paints with it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace gfx2d {

class CFont;
struct CPen;
struct CBrush;

// Status codes, numbered as the 2D library of the Windows versions numbered them.
enum class EStatus : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    FontFamilyNotFound = 14,
};

struct SPointF {
    float x = 0.0f, y = 0.0f;
};
struct SSizeF {
    float width = 0.0f, height = 0.0f;
};
struct SRectF {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

struct SMatrix {
    float m11 = 1.0f, m12 = 0.0f, m21 = 0.0f, m22 = 1.0f, dx = 0.0f, dy = 0.0f;
    friend bool operator==(const SMatrix&, const SMatrix&) = default;
};

// Alignment of a text in its rectangle, horizontally and of its lines vertically.
enum class EAlign : int { Near = 0, Center = 1, Far = 2 };

class CGraphics {
public:
    // Paints on the caller's context, which must outlive the graphics; its state is saved and
    // restored around the graphics' life.
    explicit CGraphics(cairo_t* cr);
    // Paints on a surface through a context of its own.
    explicit CGraphics(cairo_surface_t* surface);
    ~CGraphics();
    CGraphics(const CGraphics&) = delete;
    CGraphics& operator=(const CGraphics&) = delete;

    // The context, with every pending stroke drawn: what is painted on it natively lands on top.
    cairo_t* Native() const
    {
        Flush();
        return m_cr;
    }

    // Printing graphics choose the printer's colour setup and font.
    void SetPrinting(bool printing) { m_printing = printing; }
    bool IsPrinting() const { return m_printing; }

    EStatus GetLastStatus() const { return m_status; }
    void ResetStatus() { m_status = EStatus::Ok; }
    // Records a failure (Ok is ignored, so a later success never hides an earlier failure).
    void Record(EStatus status) const
    {
        if (status != EStatus::Ok)
            m_status = status;
    }

    SMatrix GetTransform() const;
    void SetTransform(const SMatrix& m);
    void ResetTransform() { SetTransform(SMatrix{}); }
    void MultiplyTransform(const SMatrix& m, bool prepend = true);
    void TranslateTransform(float dx, float dy, bool prepend = true);
    void ScaleTransform(float sx, float sy, bool prepend = true);
    // Degrees, clockwise on a y-down device (as the angle of the old library).
    void RotateTransform(float degrees, bool prepend = true);

    void Save();
    void Restore();
    void SetClip(const SRectF& rect);

    // While a batch is open, polylines of opaque pens without arrow heads that follow one
    // another with an equal pen become sub-paths of one path, stroked once: a paged surface
    // (PDF) then records one operation instead of one per segment, which its page analysis
    // needs (its cost grows much faster than the count of small scattered operations). The
    // picture is the same, each sub-path keeping its own caps and dash start, except for the
    // antialiasing where polylines of one pen cross (their edges covered once, not twice; alpha
    // within 1/8 on a few pixels). A polyline of a solid pen that starts or ends where the one
    // before ended goes on in its sub-path: every sub-path costs a PDF writer more than its
    // vertices. Two round caps meeting there cover what a round join covers, so such a path is
    // stroked with round joins, unless a corner of its own polylines is where round and bevel
    // joins differ by more than the vertex tolerance (0.05 device units): then it keeps the
    // bevel joins, and a polyline goes on only where the bevel covers the caps as closely, or it
    // starts a path of its own. Any other drawing, state or transform change, and the end of
    // the batch, stroke what is pending first.
    // Batches nest; CStrokeBatch opens one for a scope.
    void BeginStrokeBatch() { ++m_batchDepth; }
    void EndStrokeBatch()
    {
        if (m_batchDepth > 0 && --m_batchDepth == 0)
            Flush();
    }
    // Strokes the pending polylines now.
    void Flush() const;

    void Clear(std::uint32_t argb);
    // Ends the page of a paged surface (PDF) and starts the next one.
    void ShowPage();
    void DrawLine(const CPen& pen, SPointF a, SPointF b);
    // An open polyline; at least two points, else nothing is drawn and InvalidParameter kept.
    // Inner vertices within 0.05 device units (pixels, PDF points) of the chord that skips
    // them are left out: the ends and every visible corner stay.
    void DrawLines(const CPen& pen, const SPointF* points, std::size_t count);
    void DrawPolygon(const CPen& pen, const SPointF* points, std::size_t count);
    // Filled with the even-odd rule: a ring inside another is a hole.
    void FillPolygon(const CBrush& brush, const SPointF* points, std::size_t count);
    void FillPolygons(const CBrush& brush, const std::vector<std::vector<SPointF>>& rings);
    void DrawRectangle(const CPen& pen, const SRectF& rect);
    void FillRectangle(const CBrush& brush, const SRectF& rect);
    void DrawEllipse(const CPen& pen, const SRectF& rect);

    // The text's top-left at the point; lines break only at "\n".
    void DrawString(std::string_view text, const CFont& font, const CBrush& brush, SPointF at);
    // In the rectangle: lines wrap at its width, aligned horizontally and vertically; a
    // rectangle of width and height 0 is a point.
    void DrawString(std::string_view text, const CFont& font, const CBrush& brush, const SRectF& rect,
                    EAlign horizontal, EAlign vertical);
    // Logical extents of the text laid out as DrawString at a point lays it out.
    SSizeF MeasureString(std::string_view text, const CFont& font);
    // Ascent of the font over its em (for baseline placement).
    float GetAscentRatio(const CFont& font);
    // Glyphs the font map had no glyph for in the last text laid out (0 when all were found).
    int LastUnknownGlyphs() const;

private:
    PangoLayout* LayoutFor(std::string_view text, const CFont& font, int width);
    // How a polyline joins the current path.
    enum class EAppend { NewSubPath, GoOn, GoOnReversed };
    // Adds an open polyline (two points or more) to the current path, as a sub-path of its own
    // or going on in the open one; see kVertexTolerance. EndSubPath passes the open sub-path's
    // last vertex to cairo: the current path is complete only after it.
    void AppendPolyline(const SPointF* points, std::size_t count, EAppend how = EAppend::NewSubPath) const;
    void AddVertex(SPointF point) const;
    void EndSubPath() const;
    // Takes the context's matrix for the polylines that follow.
    void LoadDeviceMatrix() const;
    // How far round and bevel joins differ where the device direction (inX, inY) turns into
    // (outX, outY), for a pen of half the given device width; directions of length 0 count as
    // a turn back.
    static double JoinDifference(double halfWidth, double inX, double inY, double outX, double outY);
    // Whether a corner of the polyline is where round and bevel joins differ visibly.
    bool HasSharpCorner(const SPointF* points, std::size_t count, double halfWidth) const;
    // Adds a polyline of a solid pen to the pending path, going on in its open sub-path where
    // the joins allow.
    void AppendSolid(const SPointF* points, std::size_t count, float width);
    void Stroke(const CPen& pen, bool roundJoins = false) const;
    void Arrow(const CPen& pen, SPointF tip, SPointF from);
    void Check() const;

    cairo_t* m_cr = nullptr;
    double m_base[6] = {1, 0, 0, 1, 0, 0}; // the caller's matrix when the graphics began
    bool m_owned = false;
    bool m_printing = false;
    mutable EStatus m_status = EStatus::Ok;
    int m_batchDepth = 0;
    mutable bool m_pending = false; // the current path holds polylines not yet stroked
    std::uint32_t m_pendingArgb = 0; // the pen of the pending polylines (CPen is not complete here)
    float m_pendingWidth = 0.0f;
    int m_pendingDash = 0;
    // The open sub-path: the vertices from the last one given to cairo (m_run[0]) to the newest,
    // in world and in device units; the vertices between wait for the next one to tell whether
    // they are seen (at most kMaxLeftOut of them go for one chord).
    struct SVertex {
        SPointF world;
        double x = 0.0, y = 0.0;
    };
    static constexpr std::size_t kMaxLeftOut = 16;
    mutable SVertex m_run[kMaxLeftOut + 2];
    mutable std::size_t m_runCount = 0; // 0: no open sub-path
    mutable double m_beforeLast[2] = {0, 0}; // the device point given before the newest one
    mutable double m_device[6] = {1, 0, 0, 1, 0, 0}; // the matrix of the open sub-path
    mutable double m_deviceScale = 1; // the most it stretches a length
    // The joins of the pending path: either may be chosen while none differs visibly.
    enum class EJoins { Either, Round, Bevel };
    EJoins m_pendingJoins = EJoins::Either;
    PangoContext* m_pango = nullptr;
    PangoLayout* m_layout = nullptr; // reused for every text
};

// Opens a stroke batch on the graphics for the scope.
class CStrokeBatch {
public:
    explicit CStrokeBatch(CGraphics& g) : m_g(g) { m_g.BeginStrokeBatch(); }
    ~CStrokeBatch() { m_g.EndStrokeBatch(); }
    CStrokeBatch(const CStrokeBatch&) = delete;
    CStrokeBatch& operator=(const CStrokeBatch&) = delete;

private:
    CGraphics& m_g;
};

} // namespace gfx2d
