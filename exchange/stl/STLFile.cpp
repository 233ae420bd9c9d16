#include "exchange/stl/STLFile.h"
#include "exchange/CadJob.h"
#include "exchange/text/TextLines.h"
#include "foundation/Progress.h"
#include "foundation/TimeFormat.h"
#include "foundation/VersionInfo.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "platform/CLocaleNumbers.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kDetectBytes = 1024;
constexpr std::int64_t kMaxTriangles = 100000000;
constexpr std::int32_t kChunk = 10000;
constexpr std::size_t kHeaderBytes = 80;
constexpr std::size_t kRecordBytes = 50;
constexpr std::size_t kLineWindow = 179; // the read buffer's 180 characters less the terminator
constexpr std::size_t kColumns = 80;     // only columns 1 to 80 are parsed
constexpr std::size_t kMaxKeyword = 70;
constexpr double kMetreModel = 10.0;     // a binary model smaller than this is in metres (not a tolerance)
constexpr double kMetreScale = 1000.0;
constexpr double kZeroNormal = tol::kRoundOff;        // squared length of a normal to replace
constexpr double kChunkWeld = tol::kConfusion;        // welding inside one chunk
constexpr double kMeshWeld = 0.1;                     // welding of the finished mesh, mm (format rule)
constexpr double kWriteZeroNormal = tol::kNoDirection; // squared length of a written normal taken as none
constexpr const char* kDropKind = "facets";
constexpr std::uint16_t kAttribute = 10;
constexpr std::size_t kHeaderChars = 40;
constexpr std::size_t kWriteColumns = 80;
constexpr std::size_t kWriteBlock = 1 << 20;

// The working mesh's design: chord 0.1, size 1000, 91 degrees, 1, the global criteria.
CTridesign ChunkDesign()
{
    return CTridesign(0.1, 1000.0, 1.5882496193148399, 1, GetGlobalTridesign().criteria);
}

// Chunk cleaning, as every chunk of either form gets it.
void FinishChunk(CTrirep& chunk, CTrirep& result, double scale)
{
    if (chunk.GetElementCount() == 0)
        return;
    if (scale != 1.0)
        chunk.TransformAbout(CVektor(scale, scale, scale), CVertex());
    chunk.WeldVertices(kChunkWeld);
    chunk.MarkDegenerate();
    chunk.LinkTriangleNeighbours();
    // Points left coincident by the tight weld merge at the coarse tolerance.
    chunk.WeldVertices(tol::kCoarse);
    chunk.CompactPoints();
    chunk.Note(ETrirepEvent::Evaluated);
    chunk.Note(ETrirepEvent::IsoReleased);
    result.Append(&chunk);
    chunk.Clear();
}

void FinishMesh(CTrirep& mesh)
{
    mesh.WeldVertices(kMeshWeld);
    mesh.MarkDegenerate();
    mesh.LinkTriangleNeighbours();
    mesh.Note(ETrirepEvent::Evaluated);
    mesh.MarkEdges();
    mesh.Note(ETrirepEvent::IsoReleased);
}

float LoadFloat(const char* p)
{
    std::uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, p, sizeof bits); // the file's order: one load instead of four
    } else {
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(p[i]);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t LoadU32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

struct SFacet {
    CVektor normal;
    CVertex corner[3];
    bool finite = true;
};

SFacet LoadFacet(const char* p)
{
    std::array<double, 12> v;
    bool finite = true;
    for (int i = 0; i < 12; ++i) {
        v[i] = LoadFloat(p + 4 * i);
        finite = finite && std::isfinite(v[i]);
    }
    SFacet f;
    f.finite = finite;
    f.normal = CVektor(v[0], v[1], v[2]);
    for (int k = 0; k < 3; ++k)
        f.corner[k] = CVertex(v[3 + 3 * k], v[4 + 3 * k], v[5 + 3 * k]);
    return f;
}

CVektor UnitNormal(CVektor n, const CVertex* c)
{
    if (n.SquaredLength() < kZeroNormal)
        n = (c[1] - c[0]).Cross(c[2] - c[0]);
    const double length = n.Length();
    return n / (length < tol::kNoDirection ? 1.0 : length);
}

void ReportCount(std::int64_t done)
{
    ReportProgressText(PROGRESS_LABEL2, CString::Format("BINARY format. Triangles processed: %d", static_cast<int>(done)));
    ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(std::min<std::int64_t>(done, INT32_MAX)));
}

std::unique_ptr<CTrirep> ReadBinary(CCadJob& job, std::string_view bytes)
{
    if (bytes.size() < kHeaderBytes + 4) {
        job.Report(CADMSG_UNEXPECTED_END, 1);
        return nullptr;
    }
    const std::uint32_t n = LoadU32(bytes.data() + kHeaderBytes);
    if (n == 0 || n > kMaxTriangles) {
        job.Report(CADMSG_MAX_TRIANGLES, 1);
        return nullptr;
    }
    // A count the file cannot hold would otherwise size the mesh from nothing.
    if (static_cast<std::uint64_t>(n) * kRecordBytes > bytes.size() - kHeaderBytes - 4) {
        job.Report(CADMSG_UNEXPECTED_END, 1);
        return nullptr;
    }
    const char* records = bytes.data() + kHeaderBytes + 4;
    ReportProgress(PROGRESS_LOAD_CAD, 0);
    ReportProgressText(PROGRESS_DESCRIPTION, CString::Format("Reading file: %s", job.FileName()));
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(n));

    // First pass: the box of the finite facets decides the scale.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::lowest()};
    for (std::uint32_t i = 0; i < n; ++i) {
        const SFacet f = LoadFacet(records + kRecordBytes * i);
        if (!f.finite)
            continue;
        for (const CVertex& c : f.corner)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        if ((i & 0xFFFF) == 0 && job.Stopped())
            return nullptr;
    }
    double extent = 0.0;
    for (int a = 0; a < 3; ++a)
        extent = std::max(extent, hi[a] - lo[a]);
    const double scale = extent < kMetreModel ? kMetreScale : 1.0;

    auto result = std::make_unique<CTrirep>(job.FileName());
    // The count is checked against the file: every facet and its normal gets its room once,
    // so the chunks are copied into place and the mesh never moves while it grows.
    result->Reserve(static_cast<std::int32_t>(n), 0, 0, static_cast<std::int32_t>(n));
    const std::int32_t room = static_cast<std::int32_t>(std::min<std::uint32_t>(n, kChunk));
    CTrirep chunk(ChunkDesign(), room, 3 * room, room);
    job.BeginProgress(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const SFacet f = LoadFacet(records + kRecordBytes * i);
        job.CountRead(kDropKind);
        if (f.finite)
            chunk.AddTriangle(f.corner[0], f.corner[1], f.corner[2], UnitNormal(f.normal, f.corner));
        else
            job.CountDropped(kDropKind);
        const std::int64_t done = static_cast<std::int64_t>(i) + 1;
        if (job.ProgressDue(done)) {
            if (job.Stopped())
                return nullptr;
            ReportCount(done);
        }
        if (done % kChunk == 0 || done == n) {
            if (job.Stopped())
                return nullptr;
            FinishChunk(chunk, *result, scale);
        }
    }
    ReportProgress(PROGRESS_END, 0);
    return result;
}

// ---- text scanning ------------------------------------------------------------------------

using Handler = bool (*)(class CStlText&);

struct SKeyword {
    const char* text;
    std::int32_t id;
    Handler handler;
};

enum : std::int32_t { KW_SOLID = 1, KW_FACET, KW_OUTER, KW_VERTEX, KW_ENDLOOP, KW_ENDFACET, KW_ENDSOLID, KW_END };

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNumberChar(char c)
{
    return IsDigit(c) || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

class CStlText {
public:
    CStlText(CCadJob& job, std::string_view bytes) : m_job(job), m_lines(bytes, kLineWindow) {}

    // The next line; false at the end (no message) or at a line starting with a zero byte (6).
    bool ReadLine()
    {
        std::string_view line;
        if (!m_lines.Next(line))
            return false;
        ++m_lineCount;
        if (!line.empty() && line[0] == '\0') {
            m_zeroLine = true;
            m_job.Report(CADMSG_UNEXPECTED_END, m_lineCount);
            return false;
        }
        // The line as the C library would see it: up to its first zero byte.
        const std::size_t zero = line.find('\0');
        m_line = zero == std::string_view::npos ? line : line.substr(0, zero);
        m_pos = 0;
        return true;
    }

    bool NextKeyword(std::string& token)
    {
        SkipSpace();
        std::size_t end = m_pos;
        while (end < m_line.size() && IsLetter(m_line[end]))
            ++end;
        if (m_pos >= kColumns || end == m_pos || end > kColumns || end - m_pos > kMaxKeyword)
            return Syntax();
        token.assign(m_line.substr(m_pos, end - m_pos));
        for (char& c : token)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        m_pos = end;
        return true;
    }

    std::string NextWord()
    {
        SkipSpace();
        std::size_t end = m_pos;
        while (end < m_line.size() && end < kColumns && (IsLetter(m_line[end]) || IsDigit(m_line[end])))
            ++end;
        if (end == m_pos || m_pos >= kColumns)
            return "NN";
        std::string word(m_line.substr(m_pos, end - m_pos));
        m_pos = end;
        return word;
    }

    bool ReadNumber(double& value)
    {
        SkipSpace();
        if (m_pos >= kColumns || m_pos >= m_line.size() || !IsNumberChar(m_line[m_pos]))
            return Syntax();
        std::size_t end = m_pos;
        while (end < m_line.size() && IsNumberChar(m_line[end]))
            ++end;
        char text[kLineWindow + 1];
        const std::size_t length = end - m_pos;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = m_line[m_pos + i];
            text[i] = c == 'D' || c == 'd' ? 'E' : c;
        }
        value = platform::ParseDoubleC(std::string_view(text, length));
        m_pos = end;
        return true;
    }

    bool Syntax()
    {
        m_job.Report(CADMSG_SYNTAX_STL, m_lineCount);
        return false;
    }

    bool ReadVector(double* v)
    {
        return ReadNumber(v[0]) && ReadNumber(v[1]) && ReadNumber(v[2]);
    }

    CCadJob& m_job;
    CTextLines m_lines;
    std::string_view m_line;
    std::size_t m_pos = 0;
    std::int32_t m_lineCount = 0;
    bool m_zeroLine = false;
    double m_normal[3] = {};
    double m_vertex[3][3] = {};
    double m_scratch[3] = {};
    std::string m_solid = "NN";

private:
    void SkipSpace()
    {
        while (m_pos < m_line.size() && m_pos < kColumns && IsSpace(m_line[m_pos]))
            ++m_pos;
    }
};

bool OnSolid(CStlText& t)
{
    t.m_solid = t.NextWord();
    return true;
}

bool OnFacet(CStlText& t)
{
    t.NextWord();
    return t.ReadVector(t.m_normal);
}

bool OnOuter(CStlText& t)
{
    for (auto& vertex : t.m_vertex) {
        if (!t.ReadLine()) {
            // The end of the file inside a loop: the facet is incomplete.
            if (!t.m_zeroLine)
                t.Syntax();
            return false;
        }
        t.NextWord();
        if (!t.ReadVector(vertex))
            return false;
    }
    return true;
}

bool OnVertex(CStlText& t)
{
    t.NextWord();
    return t.ReadVector(t.m_scratch);
}

bool OnSkipWord(CStlText& t)
{
    t.NextWord();
    return true;
}

bool OnNothing(CStlText&)
{
    return true;
}

// Immutable and shared by every reader: nothing to build, nothing to delete.
constexpr std::array<SKeyword, 8> kKeywords{{
    {"SOLID", KW_SOLID, OnSolid},
    {"FACET", KW_FACET, OnFacet},
    {"OUTER", KW_OUTER, OnOuter},
    {"VERTEX", KW_VERTEX, OnVertex},
    {"ENDLOOP", KW_ENDLOOP, OnSkipWord},
    {"ENDFACET", KW_ENDFACET, OnSkipWord},
    {"ENDSOLID", KW_ENDSOLID, OnNothing},
    {"END", KW_END, OnNothing},
}};

const SKeyword* FindKeyword(const std::string& token)
{
    for (const SKeyword& k : kKeywords)
        if (token == k.text)
            return &k;
    return nullptr;
}

std::unique_ptr<CTrirep> ReadText(CCadJob& job, std::string_view bytes)
{
    auto result = std::make_unique<CTrirep>(job.FileName());
    CTrirep chunk(ChunkDesign(), kChunk, 3 * kChunk, kChunk);
    ReportProgress(PROGRESS_LOAD_CAD, 0);
    ReportProgressText(PROGRESS_DESCRIPTION, CString::Format("Reading file: %s", job.FileName()));
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
    job.BeginProgress(static_cast<std::int64_t>(bytes.size()));

    CStlText text(job, bytes);
    std::int64_t total = 0;
    std::string token;
    bool reading = true;
    while (reading) {
        std::int32_t inChunk = 0;
        if (!text.ReadLine())
            break;
        bool more = true;
        while (more) {
            if (job.ProgressDue(static_cast<std::int64_t>(text.m_lines.Consumed()))) {
                if (job.Stopped())
                    return nullptr;
                ReportProgressText(PROGRESS_LABEL2,
                                   CString::Format("ASCII format. Triangles processed: %d", static_cast<int>(total)));
                ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(
                                                     std::min<std::size_t>(text.m_lines.Consumed(), INT32_MAX)));
            }
            const SKeyword* keyword = nullptr;
            while (!keyword) {
                if (!text.NextKeyword(token))
                    break;
                keyword = FindKeyword(token);
            }
            if (!keyword || !keyword->handler(text)) {
                reading = false;
                break;
            }
            if (keyword->id == KW_SOLID) {
                chunk.SetName(CString(text.m_solid));
            } else if (keyword->id == KW_ENDFACET) {
                const double* v = &text.m_vertex[0][0];
                bool finite = std::isfinite(text.m_normal[0]) && std::isfinite(text.m_normal[1]) &&
                              std::isfinite(text.m_normal[2]);
                for (int i = 0; i < 9; ++i)
                    finite = finite && std::isfinite(v[i]);
                job.CountRead(kDropKind);
                if (finite) {
                    const CVertex c[3] = {CVertex(v[0], v[1], v[2]), CVertex(v[3], v[4], v[5]), CVertex(v[6], v[7], v[8])};
                    chunk.AddTriangle(c[0], c[1], c[2], CVektor(text.m_normal[0], text.m_normal[1], text.m_normal[2]));
                    ++inChunk;
                } else {
                    job.CountDropped(kDropKind);
                }
                if (++total > kMaxTriangles) {
                    job.Report(CADMSG_MAX_TRIANGLES, text.m_lineCount);
                    reading = false;
                    break;
                }
                if (inChunk == kChunk)
                    break;
            } else if (keyword->id == KW_ENDSOLID) {
                more = false;
                break;
            } else if (keyword->id == KW_END) {
                reading = false;
                break;
            }
            if (!text.ReadLine())
                more = false;
        }
        if (job.Stopped())
            return nullptr;
        FinishChunk(chunk, *result, 1.0);
        if (inChunk == 0)
            break;
        (void)more;
    }
    ReportProgress(PROGRESS_END, 0);
    return result;
}

} // namespace

EStlFormat DetectStlFormat(std::string_view head)
{
    head = head.substr(0, std::min(head.size(), kDetectBytes));
    if (head.empty())
        return EStlFormat::None;
    const std::string_view text = head.substr(0, std::min(head.find('\0'), head.size()));
    if (text.find("vertex") != std::string_view::npos || text.find("VERTEX") != std::string_view::npos)
        return EStlFormat::Text;
    for (const char c : head) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 || b < 32 || b == 127)
            return EStlFormat::Binary;
    }
    return head.size() < kDetectBytes ? EStlFormat::Text : EStlFormat::Binary;
}

std::unique_ptr<CTrirep> ReadStlBytes(CCadJob& job, std::string_view bytes)
{
    const EStlFormat format = DetectStlFormat(bytes);
    if (format == EStlFormat::None) {
        job.Report(CADMSG_UNKNOWN_ERROR);
        return nullptr;
    }
    std::unique_ptr<CTrirep> mesh = format == EStlFormat::Binary ? ReadBinary(job, bytes) : ReadText(job, bytes);
    ReportProgress(PROGRESS_END, 0);
    job.ReportDropped();
    if (!mesh || job.StopRequested() || job.Log().HasError())
        return nullptr;
    FinishMesh(*mesh);
    return mesh;
}

std::unique_ptr<CTrirep> ReadStlFile(CCadJob& job)
{
    SFileBytes bytes;
    if (!ReadJobFile(job, bytes))
        return nullptr;
    return ReadStlBytes(job, bytes.View());
}

std::unique_ptr<CTrirep> ReadStlMesh(const CString& path, CCadMessageLog* log)
{
    CCadJob job(path);
    std::unique_ptr<CTrirep> mesh = ReadStlFile(job);
    if (log)
        log->TakeFrom(job.Log());
    return mesh;
}

// ---- writing ------------------------------------------------------------------------------

namespace {

class CStlWriter {
public:
    CStlWriter(CCadJob& job, bool ascii, const SWriterNumbers& numbers) : m_job(job), m_ascii(ascii), m_numbers(numbers)
    {
    }

    bool Open()
    {
        if (!m_file.Open(m_job.NativePath().c_str(), 0644, true)) {
            m_job.ReportAs(m_job.FileName(), CADMSG_CANNOT_OPEN);
            return false;
        }
        return true;
    }

    bool Commit()
    {
        if (!Flush(true))
            return false;
        if (!m_file.Commit()) {
            m_job.ReportAs(m_job.FileName(), CADMSG_CANNOT_CREATE);
            return false;
        }
        return true;
    }

    void Header(std::uint32_t count)
    {
        const CString text = CString::Format("%s, V%s, %s", m_job.FileName(), GetProductVersion(),
                                             FormatTime(static_cast<std::int64_t>(std::time(nullptr)), CString("%d.%m.%Y")));
        char header[kHeaderBytes] = {};
        const std::u16string& units = text.Str();
        for (std::size_t i = 0; i < std::min(units.size(), kHeaderChars); ++i) {
            header[2 * i] = static_cast<char>(units[i] & 0xFF);
            header[2 * i + 1] = static_cast<char>(units[i] >> 8);
        }
        m_out.append(header, kHeaderBytes);
        PutU32(count);
    }

    bool Mesh(const CTrirep& mesh)
    {
        if (mesh.GetTriangleCount() == 0)
            return true;
        CString name = mesh.GetName();
        if (name.IsEmpty())
            name = CString("name");
        if (m_ascii)
            Text("solid " + name.ToUtf8(), true);
        bool ok = true;
        mesh.ForEachActiveFacet([&](const STrirepFacet& f) {
            if (!ok)
                return;
            const CVertex* c = f.corner;
            CVektor n = (c[1] - c[0]).Cross(c[2] - c[1]);
            const double sq = n.SquaredLength();
            n = sq < kWriteZeroNormal ? CVektor(0.0, 0.0, 1.0) : n / std::sqrt(sq);
            Facet(n, c);
            if (m_out.size() >= kWriteBlock)
                ok = Flush(false);
        });
        if (ok && m_ascii)
            Text("endsolid " + name.ToUtf8(), true);
        return ok;
    }

private:
    void PutU32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    void PutFloat(double v)
    {
        const float f = static_cast<float>(v);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        PutU32(bits);
    }

    void Facet(const CVektor& n, const CVertex* c)
    {
        if (!m_ascii) {
            PutFloat(n.x);
            PutFloat(n.y);
            PutFloat(n.z);
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    PutFloat(c[k][a]);
            m_out.push_back(static_cast<char>(kAttribute & 0xFF));
            m_out.push_back(static_cast<char>(kAttribute >> 8));
            return;
        }
        Text("facet normal ", false);
        Numbers(n.x, n.y, n.z);
        Text("outer loop", true);
        for (int k = 0; k < 3; ++k) {
            Text("vertex ", false);
            Numbers(c[k].x, c[k].y, c[k].z);
        }
        Text("endloop", true);
        Text("endfacet", true);
    }

    void Numbers(double a, double b, double c)
    {
        Text(FormatWriterNumber(a, m_numbers) + " ", false);
        Text(FormatWriterNumber(b, m_numbers) + " ", false);
        Text(FormatWriterNumber(c, m_numbers), true);
    }

    // Pieces gather in an 80-column line; one that does not fit ends the line first. A piece
    // longer than a line stands on a line of its own.
    void Text(const std::string& piece, bool endLine)
    {
        if (!m_line.empty() && m_line.size() + piece.size() > kWriteColumns)
            EndLine();
        m_line += piece;
        if (endLine)
            EndLine();
    }

    void EndLine()
    {
        m_out += m_line;
        m_out += "\r\n";
        m_line.clear();
    }

    bool Flush(bool all)
    {
        if (all && !m_line.empty())
            EndLine();
        if (m_job.Stopped())
            return false;
        if (!m_out.empty() && !m_file.Write(m_out.data(), m_out.size())) {
            m_job.ReportAs(m_job.FileName(), CADMSG_CANNOT_CREATE);
            return false;
        }
        m_out.clear();
        return true;
    }

    CCadJob& m_job;
    bool m_ascii;
    SWriterNumbers m_numbers;
    platform::CSafeFile m_file;
    std::string m_out;
    std::string m_line;
};

void CollectMeshes(const CGeo* geo, std::vector<const CTrirep*>& meshes)
{
    if (!geo)
        return;
    if (geo->IsTrirep()) {
        meshes.push_back(static_cast<const CTrirep*>(geo));
    } else if (geo->IsSurface()) {
        if (const CTrirep* mesh = geo->GetTrirep<CTrirep>())
            meshes.push_back(mesh);
    } else if (const auto* group = dynamic_cast<const CGroupArray*>(geo)) {
        for (std::int32_t i = 0; i < group->GetSize(); ++i)
            CollectMeshes(group->GetAt(i), meshes);
    }
}

} // namespace

void WriteStlFile(CCadJob& job, const CGeo& geometry, bool ascii, const SWriterNumbers& numbers)
{
    std::vector<const CTrirep*> meshes;
    CollectMeshes(&geometry, meshes);
    std::uint64_t count = 0;
    for (const CTrirep* mesh : meshes)
        mesh->ForEachActiveFacet([&count](const STrirepFacet&) { ++count; });
    if (count == 0) {
        job.ReportAs(job.FileName(), CADMSG_GEOMETRY_EMPTY);
        return;
    }
    if (job.Path().IsEmpty()) {
        job.ReportAs(job.FileName(), CADMSG_INVALID_PATH);
        return;
    }
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        job.ReportAs(job.FileName(), CADMSG_MAX_TRIANGLES);
        return;
    }
    CStlWriter writer(job, ascii, numbers);
    if (!writer.Open())
        return;
    if (!ascii)
        writer.Header(static_cast<std::uint32_t>(count));
    for (const CTrirep* mesh : meshes)
        if (!writer.Mesh(*mesh))
            return; // the writer's file is discarded: the old target stays
    writer.Commit();
}
