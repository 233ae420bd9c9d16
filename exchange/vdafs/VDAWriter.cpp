// The VDA-FS writer: the header block, one set, and one statement per element in the layout
// the reader takes (VDAFile.h). Lines hold 72 columns of text and the sequence number (10, 20,
// ...) with "%8u" in columns 73 to 80, upper case, CR LF; pieces are never split, so a statement
// wraps after the comma in front of the piece that does not fit.

#include "exchange/CadJob.h"
#include "exchange/ExportLeftOut.h"
#include "exchange/ExportReadBack.h"
#include "exchange/ExportTolerances.h"
#include "exchange/vdafs/VDAFile.h"
#include "foundation/TimeFormat.h"
#include "foundation/VersionInfo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cnurb.h"
#include "geometry/curves/Conic.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/NurbsSurf.h"
#include "geometry/surfaces/Patch.h"
#include "geometry/surfaces/PatchGrid.h"
#include "platform/CLocaleNumbers.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kColumns = 72;
constexpr std::uint32_t kSequenceStep = 10;
constexpr double kRationalLow = tol::kConfusion; // bounds of the rational conversion tolerance (format rule)
constexpr double kRationalHigh = 1.0;
// How far the written digits of a patch's power-basis coefficients may move a point of it, as
// a share of the loop curve tolerance. High-degree patches have large coefficients of
// alternating sign that cancel; a patch whose rounding would move it further is written with
// more digits, up to kMostDigits.
constexpr double kRoundingShare = 0.1;
constexpr std::int32_t kMostDigits = 17;
constexpr std::int32_t kPlainDigits = 6; // "%G", the form without a digit count

enum EKind : int { K_SET = 0, K_PO = 1, K_PS = 2, K_CI = 4, K_CUR = 5, K_SUR = 6, K_CON = 7, K_FAC = 8, K_GR = 10 };
constexpr const char* kPrefix[] = {"SET", "PO", "PS", "MD", "CI", "CUR", "SUR", "CON", "FAC", "TOP", "GR", "TM", "TL"};

class CVdaWriter {
public:
    CVdaWriter(CCadJob& job, const SWriterNumbers& numbers) : m_job(job), m_numbers(numbers) {}

    bool Run(const CGeo& geometry)
    {
        if (m_job.Path().IsEmpty()) {
            m_job.Report(CADMSG_INVALID_PATH);
            return false;
        }
        if (!m_file.Open(m_job.NativePath().c_str(), 0644, true)) {
            m_job.Report(CADMSG_CANNOT_OPEN);
            return false;
        }
        Header();
        const int set = ++m_counter[K_SET];
        Text(platform::FormatC("SET%d = BEGINSET", set), true);
        if (!Entity(geometry))
            return false;
        Text(platform::FormatC("SET%d = ENDSET", set), true);
        Text("QUORIX = END", true);
        if (!Flush())
            return false;
        if (!m_file.Commit()) {
            m_job.Report(CADMSG_CANNOT_CREATE);
            return false;
        }
        ReadBack();
        m_job.ReportDropped(); // the curves and surfaces left out, by count and total
        return true;
    }

    // The file read back as an import reads it: a face written but not built again, or built
    // with another area, is named now, not first at the next import. The reader builds the
    // statements in file order, so the faces come back in the order written.
    void ReadBack()
    {
        ReadBackAndCheck(m_job, m_faces, &ReadVdaFile);
    }

private:
    // ---- lines
    void Text(std::string piece, bool endLine)
    {
        if (piece.size() > kColumns)
            piece.resize(kColumns); // only a header piece can be this long; it is cut
        if (!piece.empty() && m_line.size() + piece.size() > kColumns)
            EndLine();
        m_line += piece;
        if (endLine)
            EndLine();
    }
    void EndLine()
    {
        m_line.resize(kColumns, ' ');
        m_sequence += kSequenceStep;
        m_line += platform::FormatC("%8u", m_sequence);
        for (char& c : m_line)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        m_out += m_line;
        m_out += "\r\n";
        m_line.clear();
    }
    bool Flush()
    {
        if (m_job.Stopped())
            return false;
        if (!m_out.empty() && !m_file.Write(m_out.data(), m_out.size())) {
            m_job.Report(CADMSG_CANNOT_CREATE);
            return false;
        }
        m_out.clear();
        return true;
    }
    void Numbers(const double* values, std::size_t count, const char* last)
    {
        for (std::size_t i = 0; i < count; ++i)
            Text(FormatWriterNumber(values[i], m_numbers) + (i + 1 < count ? "," : last), false);
    }
    void Number(double value, const char* separator) { Numbers(&value, 1, separator); }

    void Header()
    {
        Text("QUORIX = HEADER/20", true);
        const std::string stars(kColumns, '*');
        const CString date = FormatTime(static_cast<std::int64_t>(std::time(nullptr)), CString("%d.%m.%Y"));
        const std::string lines[] = {
            stars,
            "VDAFS VERSION      : 2.0",
            std::string(23, '-') + "ANGABEN UEBER DEN ABSENDER" + std::string(23, '-'),
            "SENDERFIRMA        :",
            "ANSPRECHPARTNER    :",
            "-TELEFON           :",
            "-ADRESSE           :",
            "ERZEUGENDES SYSTEM : " + CString::Format("Tolmir Version %s", GetProductVersion()).ToUtf8(),
            "ERSTELLUNGSDATUM   : " + date.ToUtf8(),
            "SENDE-FILENAME     : " + m_job.FileName().ToUtf8(),
            std::string(25, '-') + "ANGABEN UEBER DAS TEIL" + std::string(25, '-'),
            "PROJEKT            : QUORIX EXPORT",
            "OBJEKTKENNUNG      : SET1 = SURF1, SET2 = SURF2",
            "VARIANTE           :",
            "VERTRAULICHKEIT    :",
            "GUELTIGKEITSDATUM  :",
            std::string(19, '-') + "ANGABEN UEBER/FUER DEN EMPFAENGER" + std::string(20, '-'),
            "EMPFAENGERFIRMA    :",
            "EMPFAENGERNAME/ABT.:",
            stars,
        };
        for (const std::string& line : lines)
            Text(line, true);
    }

    int Next(int kind) { return ++m_counter[kind]; }
    void Written(int kind, int number)
    {
        if (!m_forced)
            m_written.push_back({kind, number});
    }

    // ---- statements
    bool Entity(const CGeo& geo)
    {
        if (!geo.IsVisible())
            return true;
        if (!Flush())
            return false;
        if (geo.IsVertex()) {
            const int n = Next(K_PO);
            const CVertex p = geo.GetStartPoint();
            Text(platform::FormatC("PO%d = POINT / ", n), false);
            const double v[] = {p.x, p.y, p.z};
            Numbers(v, 3, " ");
            EndLine();
            Written(K_PO, n);
            return true;
        }
        if (geo.IsEdge()) {
            const int n = Next(K_PS);
            const CVertex a = geo.GetStartPoint(), b = geo.GetEndPoint();
            Text(platform::FormatC("PS%d = PSET / 2,", n), false);
            const double v0[] = {a.x, a.y, a.z};
            const double v1[] = {b.x, b.y, b.z};
            Numbers(v0, 3, ",");
            Numbers(v1, 3, " ");
            EndLine();
            Written(K_PS, n);
            return true;
        }
        if (geo.IsCircle()) {
            CountExported(m_job, geo, true);
            return Circle(static_cast<const CCircle&>(geo));
        }
        if (geo.IsConic()) {
            // Through its exact rational form, to polynomial segments as any NURBS curve.
            const std::unique_ptr<CGeo> nurbs = geo.ToNurbs();
            return nurbs && nurbs->IsCnurb() ? Curve(*nurbs, geo) : LeftOut(geo);
        }
        if (geo.IsSpline())
            return Curve(geo, geo);
        if (geo.IsSurface())
            return Surface(geo);
        if (const auto* group = dynamic_cast<const CGroupArray*>(&geo))
            return Group(*group);
        return true;
    }

    bool Circle(const CCircle& circle)
    {
        double r = circle.GetRadius();
        double a = circle.GetStartAngle(), b = circle.GetEndAngle();
        double v1x = 1.0;
        if (r < 0.0) {
            v1x = -1.0;
            r = -r;
            a -= std::numbers::pi;
            b -= std::numbers::pi;
        }
        const CVertex c = circle.GetCenter();
        const int n = Next(K_CI);
        Text(platform::FormatC("CI%d = CIRCLE / ", n), false);
        const double v[] = {c.x, c.y, c.z, r, v1x, 0.0, 0.0, 0.0, 1.0, 0.0, a * 180.0 / std::numbers::pi,
                            b * 180.0 / std::numbers::pi};
        Numbers(v, 12, " ");
        EndLine();
        Written(K_CI, n);
        return true;
    }

    // `geo` as a CURVE; `source` is what the model holds (the conic a NURBS curve was made of).
    // A NURBS curve without a Bezier form (no spans) is counted as left out.
    bool Curve(const CGeo& geo, const CGeo& source)
    {
        std::unique_ptr<CCpoly> poly;
        if (geo.IsCseg()) {
            poly = std::make_unique<CCpoly>(static_cast<const CCseg&>(geo));
        } else if (geo.IsCnurb()) {
            std::unique_ptr<CGeo> bezier = geo.ToBezier(BezierTolerance(geo));
            if (!bezier || !bezier->IsCseg())
                return LeftOut(source);
            poly = std::make_unique<CCpoly>(static_cast<const CCseg&>(*bezier));
        } else if (geo.IsCpoly()) {
            poly = std::make_unique<CCpoly>(static_cast<const CCpoly&>(geo));
        } else {
            return Refuse();
        }
        CountExported(m_job, source, true);
        return Cpoly(*poly);
    }

    // A class the format has no statement for: the export fails and the old file stays.
    bool Refuse()
    {
        m_job.Report(CADMSG_FAILED);
        return false;
    }

    // A curve or surface with no form the format holds: counted as left out, the rest goes on.
    bool LeftOut(const CGeo& geo)
    {
        CountExported(m_job, geo, false);
        return true;
    }

    static std::vector<double> Breaks(const CKnotenvektor& knots, int spans)
    {
        std::vector<double> values;
        if (!knots.IsUniform())
            values = knots.GetExpandedKnots();
        if (static_cast<int>(values.size()) < spans + 1) {
            values.resize(static_cast<std::size_t>(spans) + 1);
            for (int i = 0; i <= spans; ++i)
                values[static_cast<std::size_t>(i)] = i;
        }
        // Behind any leading repeated knots.
        return std::vector<double>(values.end() - (spans + 1), values.end());
    }

    bool Cpoly(const CCpoly& poly)
    {
        const int segments = poly.GetSegmentCount();
        const int n = Next(K_CUR);
        Text(platform::FormatC("CUR%d = CURVE / %d,", n, segments), false);
        for (double b : Breaks(poly.GetKnots(), segments))
            Number(b, ",");
        EndLine();
        const std::vector<CVertex>& cells = poly.GetControlPoints().Cells();
        std::size_t start = 0;
        for (int s = 0; s < segments; ++s) {
            const int order = poly.GetSegmentDegree(s) + 1;
            Text(platform::FormatC("%d,", order), false);
            for (int d = 0; d < 3; ++d)
                for (int k = 0; k < order; ++k) {
                    const bool last = s + 1 == segments && d == 2 && k + 1 == order;
                    Number(cells.at(start + static_cast<std::size_t>(k))[d], last ? " " : ",");
                }
            start += static_cast<std::size_t>(order);
            EndLine();
        }
        Written(K_CUR, n);
        return true;
    }

    bool Surface(const CGeo& geo)
    {
        std::unique_ptr<CGeo> copy;
        if (geo.IsBezSurf()) {
            copy = CGeo::Clone(&geo);
        } else if (geo.IsNurbsSurf()) {
            double tolerance = 0.0;
            if (geo.IsRational()) {
                tolerance = std::min(std::max(BezierTolerance(geo), kRationalLow), kRationalHigh);
                Text("$$ " + platform::FormatC("Convert from rational to nonrational with Tolerance = %f", tolerance),
                     true);
            }
            copy = geo.ToBezier(tolerance);
        }
        auto* surface = dynamic_cast<CBezSurf*>(copy.get());
        if (!surface)
            return geo.IsNurbsSurf() ? LeftOut(geo) : Refuse();
        CountExported(m_job, geo, true);
        m_faces.push_back(static_cast<const CSurface*>(&geo));
        surface->RefineTrimLoops();
        const std::size_t listed = m_written.size();
        const int conBase = m_counter[K_CON];
        Surf(*surface);
        const int sur = m_counter[K_SUR];
        const TrimType trim = surface->GetTrimType();
        // Every loop is written, the one round the domain too: a surface read back has the
        // loops it was written with.
        if (trim == TRIM_NONE)
            return true;
        const int loops = surface->GetTrimLoopCount();
        std::vector<std::int64_t> points;
        for (int i = 0; i < loops; ++i) {
            m_forced = true;
            std::unique_ptr<CCseg> curve = surface->GetLoopCurve(i, kFormatLoopCurveTolerance);
            const CVertexArray* loop = surface->GetTrimLoop(i);
            const bool ok = curve && loop && Cpoly(CCpoly(*curve)) && Cons(*loop);
            m_forced = false;
            if (!ok)
                return Refuse();
            points.push_back(loop->GetSize());
        }
        const int fac = Next(K_FAC);
        Text(platform::FormatC("FAC%d = FACE / SUR%d, %d,", fac, sur, loops), false);
        EndLine();
        for (int i = 0; i < loops; ++i)
            Text(platform::FormatC("1, CON%d, 0., %d.", conBase + i + 1, static_cast<int>(points[static_cast<std::size_t>(i)] - 1)) +
                     (i + 1 < loops ? "," : ""),
                 i + 1 == loops);
        m_written.resize(listed);
        m_written.push_back({K_FAC, fac});
        return true;
    }

    // How far the written digits move a point of the power-basis patch at most: every
    // coefficient is multiplied by powers of parameters within [0, 1].
    static double Rounding(const CPointGrid& net, const SWriterNumbers& numbers)
    {
        double sum[3] = {};
        char text[kWriterNumberRoom + 1];
        for (const CVertex& c : net.Cells())
            for (int d = 0; d < 3; ++d) {
                const std::size_t n = FormatWriterNumber(text, c[d], numbers);
                double written = c[d];
                std::from_chars(text, text + n, written); // the C locale's form, as written
                sum[d] += std::fabs(written - c[d]);
            }
        return std::hypot(sum[0], sum[1], sum[2]);
    }

    // The number format for the patch's coefficients: the export's, with more digits where its
    // digits would move the patch further than the tolerance.
    SWriterNumbers PatchNumbers(const CPointGrid& net) const
    {
        const double tolerance = kRoundingShare * kFormatLoopCurveTolerance;
        SWriterNumbers numbers = m_numbers;
        while (numbers.digits < kMostDigits && Rounding(net, numbers) > tolerance)
            numbers.digits = std::max(numbers.digits, kPlainDigits) + 1;
        return numbers;
    }

    void Surf(const CBezSurf& surface)
    {
        std::unique_ptr<CBezSurf> power = surface.CopyToPowerBasis();
        const CPatchGrid& patches = power->GetPatches();
        const int nps = static_cast<int>(patches.GetColumns());
        const int npt = static_cast<int>(patches.GetRows());
        const int n = Next(K_SUR);
        Text(platform::FormatC("SUR%d = SURF / %d,%d,", n, nps, npt), false);
        for (double k : Breaks(power->GetKnotsU(), nps))
            Number(k, ",");
        for (double k : Breaks(power->GetKnotsV(), npt))
            Number(k, ",");
        EndLine();
        for (int t = 0; t < npt; ++t)
            for (int s = 0; s < nps; ++s) {
                const CPointGrid& net = patches(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t)).GetNet();
                const int ords = static_cast<int>(net.GetColumns());
                const int ordt = static_cast<int>(net.GetRows());
                Text(platform::FormatC("%d,%d,", ords, ordt), false);
                const bool lastPatch = t + 1 == npt && s + 1 == nps;
                const SWriterNumbers numbers = PatchNumbers(net);
                for (int d = 0; d < 3; ++d)
                    for (int r = 0; r < ordt; ++r)
                        for (int c = 0; c < ords; ++c) {
                            const bool last = lastPatch && d == 2 && r + 1 == ordt && c + 1 == ords;
                            Text(FormatWriterNumber(net(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r))[d],
                                                    numbers) +
                                     (last ? " " : ","),
                                 false);
                        }
                EndLine();
            }
        Written(K_SUR, n);
    }

    bool Cons(const CVertexArray& loop)
    {
        const std::int64_t m = loop.GetSize();
        if (m < 2)
            return false;
        const int n = Next(K_CON);
        Text(platform::FormatC("CON%d = CONS / SUR%d, CUR%d, 0.,%d.,", n, m_counter[K_SUR], m_counter[K_CUR],
                               static_cast<int>(m - 1)),
             false);
        Text(platform::FormatC("%d,", static_cast<int>(m - 1)), false);
        for (std::int64_t k = 0; k < m; ++k)
            Number(static_cast<double>(k), ",");
        EndLine();
        for (std::int64_t k = 1; k < m; ++k) {
            const CVertex a = loop.GetAt(k - 1), b = loop.GetAt(k);
            Text("2, ", false);
            const double v[] = {a.x, b.x - a.x, a.y, b.y - a.y};
            Numbers(v, 4, k + 1 < m ? "," : " ");
        }
        EndLine();
        Written(K_CON, n);
        return true;
    }

    bool Group(const CGroupArray& group)
    {
        const std::size_t listed = m_written.size();
        for (std::int32_t i = 0; i < group.GetSize(); ++i)
            if (const CGeo* member = group.GetAt(i))
                if (!Entity(*member))
                    return false;
        if (m_written.size() == listed)
            return true;
        // Every entry the members added is listed, so the count always equals the names.
        const int n = Next(K_GR);
        const std::size_t k = m_written.size() - listed;
        Text(platform::FormatC("GR%d = GROUP / %d,", n, static_cast<int>(k)), false);
        for (std::size_t i = listed; i < m_written.size(); ++i)
            Text(platform::FormatC("%s%d", kPrefix[m_written[i].first], m_written[i].second) +
                     (i + 1 < m_written.size() ? "," : ""),
                 i + 1 == m_written.size());
        m_written.resize(listed);
        m_written.push_back({K_GR, n});
        return true;
    }

    CCadJob& m_job;
    SWriterNumbers m_numbers;
    platform::CSafeFile m_file;
    std::string m_out;
    std::string m_line;
    std::uint32_t m_sequence = 0;
    int m_counter[11] = {};
    bool m_forced = false;
    std::vector<std::pair<int, int>> m_written;
    std::vector<const CSurface*> m_faces; // the surfaces written, in the file's order
};

} // namespace

void WriteVdaFile(CCadJob& job, const CGeo& geometry, const SWriterNumbers& numbers)
{
    CVdaWriter writer(job, numbers);
    writer.Run(geometry); // a failed run discards its temporary file: the old target stays
}
