// WriteStlFile (declared in STLFile.h; the readers live in STLFile.cpp and STLParse.cpp).
//
// The written facets are the active triangles whose three corners exist, in array order, mesh
// after mesh. The triangles of the meshes are read once: a binary file's count goes into its
// header after the records (in the block when nothing has left it yet, else written at its
// place in the file before the commit), and the checks before the file is opened look at the
// array sizes and stop at the first written facet. Output goes through one block of 1 MB,
// filled in place and written whole: nothing is allocated per facet.

#include "exchange/CadJob.h"
#include "exchange/stl/STLFile.h"
#include "exchange/stl/STLParse.h"
#include "foundation/TimeFormat.h"
#include "foundation/VersionInfo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Tolerances.h"
#include "geometry/mesh/Trirep.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kWriteZeroNormal = tol::kNoDirection; // squared length of a written normal taken as none
constexpr std::uint16_t kAttribute = 10;
constexpr std::size_t kWriteColumns = 80;
constexpr std::size_t kWriteBlock = 1 << 20;
constexpr std::size_t kCountAt = kStlHeaderBytes; // the u32 facet count follows the header

// A triangle the file gets: active, its three corners within the mesh's points.
bool IsWritten(const CTripel& t, std::size_t points)
{
    const std::int32_t a = t.point[0], b = t.point[1], c = t.point[2];
    return t.active && a >= 0 && b >= 0 && c >= 0 && std::size_t(a) < points && std::size_t(b) < points &&
           std::size_t(c) < points;
}

bool HasWrittenFacet(const CTrirep& mesh)
{
    const std::size_t points = mesh.GetPoints().size();
    return std::ranges::any_of(mesh.GetTriangles(), [points](const CTripel& t) { return IsWritten(t, points); });
}

std::uint64_t CountWrittenFacets(const CTrirep& mesh)
{
    const std::size_t points = mesh.GetPoints().size();
    return static_cast<std::uint64_t>(
        std::ranges::count_if(mesh.GetTriangles(), [points](const CTripel& t) { return IsWritten(t, points); }));
}

// The facet's normal as the file gets it: unit (P1 - P0) x (P2 - P1), (0, 0, 1) for none.
CVektor FacetNormal(const CVertex& a, const CVertex& b, const CVertex& c)
{
    const CVektor n = (b - a).Cross(c - b);
    const double sq = n.SquaredLength();
    return sq < kWriteZeroNormal ? CVektor(0.0, 0.0, 1.0) : n / std::sqrt(sq);
}

// Little-endian at any host order (one plain store on a little-endian one).
void StoreU32(char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One record of 50 bytes: normal and corners as floats, the attribute word.
void StoreRecord(char* at, const CVektor& n, const CVertex& a, const CVertex& b, const CVertex& c)
{
    const float values[12] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
                              static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z),
                              static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z),
                              static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, values, sizeof values);
    } else {
        for (int i = 0; i < 12; ++i)
            StoreU32(at + 4 * i, std::bit_cast<std::uint32_t>(values[i]));
    }
    at[48] = static_cast<char>(kAttribute & 0xFF);
    at[49] = static_cast<char>(kAttribute >> 8);
}

// Facets gathered for their records: a facet's square root and three divisions wait on each
// other, so the normals of a batch are made side by side, two to a vector instruction where
// there is one (the same correctly rounded operations as FacetNormal, so the same bits).
constexpr int kBatch = 8;

struct SFacetBatch {
    const CVertex* corner[kBatch][3];
    int size = 0;
};

void StoreBatch(char* at, const SFacetBatch& batch)
{
    double n[3][kBatch], sq[kBatch], length[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        const CVertex* const* c = batch.corner[i];
        const CVektor v = i < batch.size ? (*c[1] - *c[0]).Cross(*c[2] - *c[1]) : CVektor(0.0, 0.0, 1.0);
        n[0][i] = v.x;
        n[1][i] = v.y;
        n[2][i] = v.z;
        sq[i] = v.SquaredLength();
    }
#if defined(__SSE2__)
    for (int i = 0; i < kBatch; i += 2)
        _mm_storeu_pd(length + i, _mm_sqrt_pd(_mm_loadu_pd(sq + i)));
#else
    for (int i = 0; i < kBatch; ++i)
        length[i] = std::sqrt(sq[i]);
#endif
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kBatch; ++i)
            n[k][i] /= length[i];
    for (int i = 0; i < kBatch; ++i)
        if (sq[i] < kWriteZeroNormal) {
            n[0][i] = n[1][i] = 0.0;
            n[2][i] = 1.0;
        }
    for (int i = 0; i < batch.size; ++i)
        StoreRecord(at + kStlRecordBytes * std::size_t(i), CVektor(n[0][i], n[1][i], n[2][i]), *batch.corner[i][0],
                    *batch.corner[i][1], *batch.corner[i][2]);
}

// The output file and its block: bytes gather in the block and leave it whole. The target is
// replaced at Commit; a failed or stopped write leaves it as it was.
class CStlOut {
public:
    explicit CStlOut(CCadJob& job) : m_job(job), m_block(std::make_unique_for_overwrite<char[]>(kWriteBlock)) {}

    bool Open()
    {
        if (!m_file.Open(m_job.NativePath().c_str(), 0644, true)) {
            m_job.ReportAs(m_job.FileName(), CADMSG_CANNOT_OPEN);
            return false;
        }
        return true;
    }

    // Room for n <= kWriteBlock bytes in the block, the block written first when it has less;
    // null when that write failed or the job was stopped.
    char* Room(std::size_t n)
    {
        if (m_used + n > kWriteBlock && !Flush())
            return nullptr;
        char* at = m_block.get() + m_used;
        m_used += n;
        return at;
    }

    bool Put(std::string_view bytes)
    {
        if (bytes.size() > kWriteBlock)
            return Flush() && WriteFile(bytes.data(), bytes.size());
        char* at = Room(bytes.size());
        if (at)
            std::memcpy(at, bytes.data(), bytes.size());
        return at != nullptr;
    }

    // Puts bytes at a place already given out (a count known at the end): in the block while
    // they are still in it, else in the file. The place lies wholly in one of the two.
    bool Patch(std::uint64_t offset, const char* bytes, std::size_t n)
    {
        if (offset >= m_written) {
            std::memcpy(m_block.get() + (offset - m_written), bytes, n);
            return true;
        }
        return m_file.WriteAt(offset, bytes, n) || Failed();
    }

    bool Flush()
    {
        if (m_job.Stopped())
            return false;
        if (m_used > 0 && !WriteFile(m_block.get(), m_used))
            return false;
        m_used = 0;
        return true;
    }

    bool Commit()
    {
        if (!Flush())
            return false;
        if (!m_file.Commit()) {
            m_job.ReportAs(m_job.FileName(), CADMSG_CANNOT_CREATE);
            return false;
        }
        return true;
    }

private:
    bool WriteFile(const char* bytes, std::size_t n)
    {
        if (!m_file.Write(bytes, n))
            return Failed();
        // The disk writes the block while the next ones are made (measured on a file of 1M
        // facets, 52 MB: the commit's flush waited 29 ms instead of 40-53 ms).
        m_file.StartWriteback(m_written, n);
        m_written += n;
        return true;
    }

    bool Failed()
    {
        m_job.ReportAs(m_job.FileName(), CADMSG_CANNOT_CREATE);
        return false;
    }

    CCadJob& m_job;
    platform::CSafeFile m_file;
    std::unique_ptr<char[]> m_block;
    std::size_t m_used = 0;
    std::uint64_t m_written = 0; // bytes that left the block for the file
};

// "<file>, V<version>, <date>, UNITS=mm" as UTF-8 bytes, zero-filled; a long file name is cut
// (between characters) so that the unit mark always stands whole.
std::string BinaryHeader(const CCadJob& job)
{
    const std::string tail =
        CString::Format(", V%s, %s", GetProductVersion(),
                        FormatTime(static_cast<std::int64_t>(std::time(nullptr)), CString("%d.%m.%Y")))
            .ToUtf8() +
        ", " + std::string(kStlUnitMark) + "mm";
    std::string text = job.FileName().ToUtf8();
    const std::size_t room = tail.size() < kStlHeaderBytes ? kStlHeaderBytes - tail.size() : 0;
    if (text.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // not inside a character
        text.resize(cut);
    }
    text = (text + tail).substr(0, kStlHeaderBytes);
    text.resize(kStlHeaderBytes, '\0');
    return text;
}

// The records of one mesh, one pass over its triangles; `count` grows by the records written.
bool PutRecords(CStlOut& out, const CTrirep& mesh, std::uint64_t& count)
{
    const std::span<const CVertex> points = mesh.GetPoints();
    SFacetBatch batch;
    const auto put = [&] {
        char* at = out.Room(kStlRecordBytes * std::size_t(batch.size));
        if (at)
            StoreBatch(at, batch);
        count += std::uint64_t(batch.size);
        batch.size = 0;
        return at != nullptr;
    };
    for (const CTripel& t : mesh.GetTriangles()) {
        if (!IsWritten(t, points.size()))
            continue;
        for (int k = 0; k < 3; ++k)
            batch.corner[batch.size][k] = &points[std::size_t(t.point[k])];
        if (++batch.size == kBatch && !put())
            return false;
    }
    return batch.size == 0 || put();
}

bool WriteBinary(CStlOut& out, const CCadJob& job, const std::vector<const CTrirep*>& meshes)
{
    const char zero[4] = {};
    if (!out.Put(BinaryHeader(job)) || !out.Put(std::string_view(zero, sizeof zero)))
        return false;
    std::uint64_t count = 0;
    for (const CTrirep* mesh : meshes)
        if (!PutRecords(out, *mesh, count))
            return false;
    char bytes[4];
    StoreU32(bytes, static_cast<std::uint32_t>(count)); // checked against the u32 range before
    return out.Patch(kCountAt, bytes, sizeof bytes);
}

// Text lines of at most 80 columns, ending CR LF: pieces gather in a line, one that does not
// fit ends the line first, and a piece longer than a line stands on a line of its own.
class CStlTextOut {
public:
    CStlTextOut(CStlOut& out, const SWriterNumbers& numbers) : m_out(out), m_numbers(numbers)
    {
        m_line.reserve(kWriteColumns + 2);
    }

    bool Mesh(const CTrirep& mesh)
    {
        if (std::ranges::none_of(mesh.GetTriangles(), [](const CTripel& t) { return t.active != 0; }))
            return true;
        CString name = mesh.GetName();
        if (name.IsEmpty())
            name = CString("name");
        Text("solid " + name.ToUtf8(), true);
        const std::span<const CVertex> points = mesh.GetPoints();
        for (const CTripel& t : mesh.GetTriangles()) {
            if (!IsWritten(t, points.size()))
                continue;
            const CVertex c[3] = {points[std::size_t(t.point[0])], points[std::size_t(t.point[1])],
                                  points[std::size_t(t.point[2])]};
            Facet(FacetNormal(c[0], c[1], c[2]), c);
            if (!m_ok)
                return false;
        }
        Text("endsolid " + name.ToUtf8(), true);
        return m_ok;
    }

private:
    void Facet(const CVektor& n, const CVertex* c)
    {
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

    // Each number formatted into a buffer on the stack: nothing allocated per facet.
    void Numbers(double a, double b, double c)
    {
        char text[kWriterNumberRoom + 2];
        const double values[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            std::size_t n = FormatWriterNumber(text, values[k], m_numbers);
            if (k < 2)
                text[n++] = ' ';
            Text(std::string_view(text, n), k == 2);
        }
    }

    void Text(std::string_view piece, bool endLine)
    {
        if (!m_line.empty() && m_line.size() + piece.size() > kWriteColumns)
            EndLine();
        m_line += piece;
        if (endLine)
            EndLine();
    }

    void EndLine()
    {
        m_line += "\r\n";
        m_ok = m_ok && m_out.Put(m_line);
        m_line.clear();
    }

    CStlOut& m_out;
    SWriterNumbers m_numbers;
    std::string m_line;
    bool m_ok = true;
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
    // The triangles bound the count from above; only where they could pass the u32 count are
    // the written facets counted before the file is opened.
    std::uint64_t most = 0;
    bool any = false;
    for (const CTrirep* mesh : meshes) {
        most += mesh->GetTriangles().size();
        any = any || HasWrittenFacet(*mesh);
    }
    if (!any) {
        job.ReportAs(job.FileName(), CADMSG_GEOMETRY_EMPTY);
        return;
    }
    if (job.Path().IsEmpty()) {
        job.ReportAs(job.FileName(), CADMSG_INVALID_PATH);
        return;
    }
    if (most > std::numeric_limits<std::uint32_t>::max()) {
        std::uint64_t count = 0;
        for (const CTrirep* mesh : meshes)
            count += CountWrittenFacets(*mesh);
        if (count > std::numeric_limits<std::uint32_t>::max()) {
            job.ReportAs(job.FileName(), CADMSG_MAX_TRIANGLES);
            return;
        }
    }
    CStlOut out(job);
    if (!out.Open())
        return;
    bool ok = true;
    if (ascii) {
        CStlTextOut text(out, numbers);
        for (std::size_t i = 0; ok && i < meshes.size(); ++i)
            ok = text.Mesh(*meshes[i]);
    } else {
        ok = WriteBinary(out, job, meshes);
    }
    if (ok)
        out.Commit(); // else the file is discarded: the old target stays
}
