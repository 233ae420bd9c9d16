// The EDX writer: groups, Bezier curves and trimmed Bezier surfaces as records (EdxFile.h), in
// lines of at most 80 bytes. Pieces are never split, except quoted names, which are closed at
// column 80 and reopened on the next line.

#include "exchange/CadJob.h"
#include "exchange/ExportLeftOut.h"
#include "exchange/ExportReadBack.h"
#include "exchange/ExportTolerances.h"
#include "exchange/edx/EdxFile.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Cseg.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/Patch.h"
#include "geometry/surfaces/PatchGrid.h"
#include "geometry/surfaces/Surface.h"
#include "platform/CLocaleNumbers.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <vector>

namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kFlushBytes = std::size_t(1) << 20;
constexpr double kFormatBezierTolerance = 0.001;   // NURBS curves to Bezier form (format rule)
constexpr double kTwoTo31 = 2147483648.0;    // integer form limit, not a tolerance

// In the code page the format's readers expect (Windows-1252; a character it lacks becomes
// '?'), cut to kMaxNameBytes; the characters that would end the quotes, the record or the
// line are blanks.
std::string NameBytes(const CString& name)
{
    std::string bytes = name.ToCp1252();
    for (char& c : bytes)
        if (c == '"' || c == '}' || c == '\n' || c == '\r')
            c = ' ';
    if (bytes.size() > edx::kMaxNameBytes)
        bytes.resize(edx::kMaxNameBytes);
    return bytes;
}

// Room for "%.*G" at the most digits a profile can ask for (255) and its exponent.
constexpr std::size_t kNumberBuffer = 320;

int Format(char (&buffer)[kNumberBuffer], const char* format, ...) __attribute__((format(printf, 2, 3)));
int Format(char (&buffer)[kNumberBuffer], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = platform::VFormatC(buffer, sizeof buffer, format, args);
    va_end(args);
    return n;
}

class CEdxWriter {
public:
    CEdxWriter(CCadJob& job, const SWriterNumbers& numbers, platform::CSafeFile* file)
        : m_job(job), m_numbers(numbers), m_file(file)
    {
    }

    // The text goes into `text` (its room reused), or to the file when there is one.
    bool Run(const CGeo& root, std::string& text)
    {
        m_out = std::move(text);
        m_out.clear();
        if (!Geometry(root))
            return false;
        if (!m_line.empty())
            EndLine();
        if (!Flush(true))
            return false;
        text = std::move(m_out);
        return true;
    }

    // The file read back as an import reads it: a face written but not built again, or built
    // with another area or elsewhere, is named now, not first at the next import. A file that
    // holds meshes (written as triangle faces) is not compared: its triangles are no faces.
    void ReadBack()
    {
        if (m_faces.empty() || m_meshes > 0 || m_job.StopRequested())
            return;
        ReadBackAndCheck(m_job, m_faces, &ReadEdxFile);
    }

private:
    // ---- lines
    void EndLine()
    {
        m_out += m_line;
        m_out += "\r\n";
        m_line.clear();
    }
    void Piece(std::string_view piece)
    {
        if (m_line.size() + piece.size() <= kColumns) {
            m_line += piece;
            return;
        }
        if (piece.empty() || piece.front() != '"') {
            if (!m_line.empty())
                EndLine();
            m_line += piece;
            return;
        }
        // A quoted name: as much as fits before column 80, a closing quote there, and the rest
        // reopened on the next line (the reader joins the parts).
        for (;;) {
            if (m_line.size() + piece.size() <= kColumns) {
                m_line += piece;
                return;
            }
            if (m_line.size() + 2 >= kColumns) {
                EndLine();
                continue;
            }
            const std::size_t room = kColumns - 1 - m_line.size();
            m_line += piece.substr(0, room);
            m_line += '"';
            EndLine();
            m_line += '"';
            piece.remove_prefix(room);
        }
    }
    bool Flush(bool always)
    {
        if (!m_file || (!always && m_out.size() < kFlushBytes))
            return true;
        if (!m_out.empty() && !m_file->Write(m_out.data(), m_out.size())) {
            m_job.Report(CADMSG_CANNOT_CREATE);
            return false;
        }
        m_out.clear();
        return true;
    }

    // The text of v appended to out: "%d" for a non-zero integer within the tolerance, else
    // "%.*G" with the digits ("%G" without).
    void AppendReal(std::string& out, double v) const
    {
        char buffer[kNumberBuffer];
        const double a = std::trunc(v >= 0.0 ? v + 0.5 : v - 0.5);
        int n;
        if (a != 0.0 && std::fabs(v - a) < m_numbers.integerTolerance && std::fabs(a) < kTwoTo31)
            n = Format(buffer, "%d", static_cast<int>(a));
        else if (m_numbers.digits > 0)
            n = Format(buffer, "%.*G", static_cast<int>(m_numbers.digits), v);
        else
            n = Format(buffer, "%G", v);
        if (n > 0)
            out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
    }
    // ".(" and the coordinates up to the last one beyond the tolerance, then ')' and `tail`.
    void Point(const double* c, int n, const char* tail)
    {
        int last = n;
        while (last > 0 && std::fabs(c[last - 1]) <= m_numbers.integerTolerance)
            --last;
        m_piece.assign(".(");
        for (int i = 0; i < last; ++i) {
            if (i > 0)
                m_piece += ',';
            AppendReal(m_piece, c[i]);
        }
        m_piece += ')';
        m_piece += tail;
        Piece(m_piece);
    }
    void PointRow(const CVertex* points, std::size_t count)
    {
        Piece("{0:");
        for (std::size_t i = 0; i < count; ++i) {
            const double c[3] = {points[i].x, points[i].y, points[i].z};
            Point(c, 3, i + 1 < count ? "," : "");
        }
        Piece("}");
    }
    void Ints(const std::vector<int>& values)
    {
        Piece("{");
        for (std::size_t i = 0; i < values.size(); ++i) {
            char buffer[kNumberBuffer];
            const int n = Format(buffer, "%d", values[i]);
            m_piece.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
            m_piece += i + 1 < values.size() ? ',' : '}';
            Piece(m_piece);
        }
        if (values.empty())
            Piece("}");
    }
    void Quoted(const CString& name)
    {
        const std::string bytes = NameBytes(name);
        std::string piece;
        piece.reserve(bytes.size() + 2);
        piece += '"';
        piece += bytes;
        piece += '"';
        Piece(piece);
    }

    // ---- records
    bool Geometry(const CGeo& geo)
    {
        if (m_job.StopRequested())
            return false;
        if (!geo.IsVisible())
            return true;
        if (const auto* group = dynamic_cast<const CGroupArray*>(&geo)) {
            if (!Group(*group))
                return false;
        } else if (geo.IsSpline() || geo.IsCircle() || geo.IsConic() || geo.IsComposite()) {
            // Bezier curves and NURBS curves with a Bezier copy are written; any other curve
            // is counted as left out.
            bool written = false;
            if (geo.IsCseg()) {
                written = Curve(static_cast<const CCseg&>(geo));
            } else if (geo.IsCnurb()) {
                std::unique_ptr<CGeo> bezier = geo.ToBezier(kFormatBezierTolerance);
                if (bezier && bezier->IsCseg())
                    written = Curve(static_cast<const CCseg&>(*bezier));
            }
            CountExported(m_job, geo, written);
        } else if (geo.IsSurface()) {
            // A NURBS surface whose knots give no whole Bezier patches has no Bezier copy: it is
            // counted as left out, as is a surface of another kind.
            bool written = false;
            if (geo.IsBezSurf()) {
                written = Surface(static_cast<const CBezSurf&>(geo));
            } else if (geo.IsNurbsSurf()) {
                std::unique_ptr<CGeo> bezier = geo.ToBezier(BezierTolerance(geo));
                if (const auto* surface = dynamic_cast<const CBezSurf*>(bezier.get()))
                    written = Surface(*surface);
            }
            if (written)
                m_faces.push_back(static_cast<const CSurface*>(&geo));
            CountExported(m_job, geo, written);
        } else if (geo.IsEdge()) {
            CCseg line(geo.GetStartPoint(), geo.GetEndPoint());
            line.SetColor(geo.GetColor());
            Curve(line);
        } else if (geo.IsTrirep()) {
            const auto& mesh = static_cast<const CTrirep&>(geo);
            ++m_meshes;
            bool going = true;
            mesh.ForEachActiveFacet([&](const STrirepFacet& f) {
                if (!going || m_job.StopRequested()) {
                    going = false;
                    return;
                }
                CBezSurf triangle(f.corner[0], f.corner[1], f.corner[2], CString("Tri"));
                triangle.SetColor(mesh.GetColor());
                Surface(triangle);
                going = Flush(false);
            });
            if (!going)
                return false;
        }
        return Flush(false);
    }

    bool Group(const CGroupArray& group)
    {
        if (group.GetSize() == 0)
            return true;
        Piece("{0:");
        Quoted(group.GetName());
        Piece(",");
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* member = group.GetAt(i))
                if (!Geometry(*member))
                    return false;
        Piece("}");
        return true;
    }

    bool Curve(const CCseg& source)
    {
        CCseg curve(source);
        curve.ResetKnots();
        const std::vector<CVertex>& points = curve.GetControlPoints().Cells();
        Piece("{0:UT1024,");
        PointRow(points.data(), points.size());
        Piece(",");
        const std::vector<std::uint8_t>& d = curve.GetOrder().Degrees();
        Ints(std::vector<int>(d.begin(), d.end()));
        Piece("}");
        return true;
    }

    // False, with nothing written, for a surface without patches.
    bool Surface(const CBezSurf& source)
    {
        CBezSurf s(source);
        s.RefineTrimLoops();
        s.UnifyDegreesU();
        s.UnifyDegreesV();
        if (s.GetTrimType() == TRIM_NONE)
            s.ResetTrim();
        const CPatchGrid& patches = s.GetPatches();
        const std::uint32_t nu = patches.GetColumns();
        const std::uint32_t nv = nu ? static_cast<std::uint32_t>(patches.GetCellCount() / nu) : 0;
        if (nu == 0 || nv == 0)
            return false;
        std::vector<int> du, dv;
        for (std::uint32_t i = 0; i < nu; ++i)
            du.push_back(static_cast<int>(patches(i, 0).GetNet().GetColumns()) - 1);
        for (std::uint32_t j = 0; j < nv; ++j)
            dv.push_back(static_cast<int>(patches(0, j).GetNet().GetRows()) - 1);

        const CPointGrid grid = s.GetControlGrid();
        Piece("{0:UT1042,");
        Piece("{0:");
        for (std::uint32_t r = 0; r < grid.GetRows(); ++r) {
            if (r > 0)
                Piece(",");
            PointRow(&grid(0, r), grid.GetColumns());
        }
        Piece("}");
        Piece(",");
        Ints(du);
        Piece(",");
        Ints(dv);
        Piece(",");
        Piece("{{0:UT1034,");
        const std::int32_t loops = s.GetTrimLoopCount();
        for (std::int32_t l = 0; l < loops; ++l) {
            if (l > 0)
                Piece(",0,");
            const CVertexArray* loop = s.GetTrimLoop(l);
            const std::int64_t n = loop ? loop->GetSize() : 0;
            for (std::int64_t k = n - 1; k >= 0; --k) {
                const CVertex& p = loop->GetAt(k);
                const double c[2] = {p.x, p.y};
                Point(c, 2, k > 0 ? "," : "");
            }
        }
        Piece("},6:}");
        Piece(",");
        Piece("{");
        Quoted(s.GetName());
        Piece(",3:}");
        if (const int index = EdxPaletteIndex(s.GetColor()); index > 0)
            Piece(platform::FormatC(",8:{1:4:%d}", index));
        Piece("}");
        return true;
    }

    CCadJob& m_job;
    SWriterNumbers m_numbers;
    platform::CSafeFile* m_file;
    std::string m_out;
    std::string m_line;
    std::string m_piece; // reused, so a number costs no allocation
    std::vector<const CSurface*> m_faces; // the surfaces written, in file order
    std::size_t m_meshes = 0;
};

} // namespace

bool WriteEdxText(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers, std::string& text)
{
    if (geometry.GetElementCount() == 0) {
        job.Report(CADMSG_GEOMETRY_EMPTY);
        return false;
    }
    CEdxWriter writer(job, numbers, nullptr);
    if (!writer.Run(geometry, text)) {
        text.clear();
        job.Stopped();
        return false;
    }
    job.ReportDropped(); // the curves and surfaces left out, by count and total
    return true;
}

void WriteEdxFile(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers)
{
    if (geometry.GetElementCount() == 0) {
        job.Report(CADMSG_GEOMETRY_EMPTY);
        return;
    }
    if (job.Path().IsEmpty()) {
        job.Report(CADMSG_INVALID_PATH);
        return;
    }
    platform::CSafeFile file;
    if (!file.Open(job.NativePath().c_str(), 0644, true)) {
        job.Report(CADMSG_CANNOT_OPEN);
        return;
    }
    CEdxWriter writer(job, numbers, &file);
    std::string rest;
    if (!writer.Run(geometry, rest)) {
        job.Stopped(); // logs code 8 when the job was asked to end; the old target stays
        return;
    }
    if (!file.Commit()) {
        job.Report(CADMSG_CANNOT_CREATE);
        return;
    }
    writer.ReadBack();
    job.ReportDropped(); // the curves and surfaces left out and the faces not read back
}
