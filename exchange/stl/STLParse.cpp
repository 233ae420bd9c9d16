#include "exchange/stl/STLParse.h"
#include "exchange/ProgressText.h"
#include "exchange/CadJob.h"
#include "exchange/text/CharClass.h"
#include "exchange/text/ReadNumber.h"
#include "exchange/text/TextLines.h"
#include "foundation/Progress.h"
#include "platform/LargePages.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t kMaxTriangles = 100000000;
constexpr std::size_t kColumns = 80;     // only columns 1 to 80 are parsed
constexpr const char* kDropKind = "facets";

std::uint32_t LoadU32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

template <class T>
void Empty(SStlFacets<T>& out)
{
    out.facets.clear();
    out.chunkEnds.clear();
    out.read = out.dropped = 0;
    out.unitScale = 0.0;
    std::fill(out.lo, out.lo + 3, T(0));
    std::fill(out.hi, out.hi + 3, T(0));
}

template <class T>
void CountFacets(CCadJob& job, const SStlFacets<T>& out)
{
    if (out.read > 0)
        job.CountRead(kDropKind, out.read);
    if (out.dropped > 0)
        job.CountDropped(kDropKind, out.dropped);
}

} // namespace

namespace {

// What checking one chunk of records costs, roughly.
constexpr std::int64_t kNanosPerChunkCheck = 100'000;

// The chunk's records checked and boxed, for a parse that keeps no facets.
// Loads a record into f: false when one of its values is not a finite number or its corners
// span no area, else true with
// lo and hi widened to its corners.
bool LoadFiniteRecord(const char* record, std::array<float, 12>& f, float* lo, float* hi)
{
    LoadStlRecord(record, f);
    for (const float v : f)
        if (!std::isfinite(v))
            return false;
    if (!StlFacetHasArea(f))
        return false;
    for (std::size_t k = 3; k < 12; k += 3)
        for (std::size_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], f[k + a]);
            hi[a] = std::max(hi[a], f[k + a]);
        }
    return true;
}

struct SChunkCheck {
    std::size_t kept = 0;
    std::int64_t dropped = 0;
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::lowest()};
};

// ParseStlBinary without storing: the chunks are checked side by side (platform::ParallelFor),
// each into its own entry, and joined in file order (counts summed, boxes by min and max): the
// same result at every thread count.
bool CheckRecordsInChunks(CCadJob& job, const char* records, std::size_t n, SStlFacets<float>& out)
{
    const std::size_t chunks = (n + kStlChunkRecords - 1) / kStlChunkRecords;
    std::vector<SChunkCheck> checks(chunks);
    platform::ParallelFor(std::int64_t(chunks), platform::ParallelSchedule::kDynamic, platform::ParallelCost{kNanosPerChunkCheck},
                          [&](std::int64_t c, int) {
                              if (job.StopRequested())
                                  return;
                              SChunkCheck& check = checks[std::size_t(c)];
                              const std::size_t begin = std::size_t(c) * kStlChunkRecords;
                              const std::size_t end = std::min<std::size_t>(n, begin + kStlChunkRecords);
                              std::array<float, 12> f;
                              for (std::size_t i = begin; i < end; ++i) {
                                  if (LoadFiniteRecord(records + kStlRecordBytes * i, f, check.lo, check.hi))
                                      ++check.kept;
                                  else
                                      ++check.dropped;
                              }
                          });
    if (job.Stopped())
        return false;
    SChunkCheck all;
    for (const SChunkCheck& check : checks) {
        all.kept += check.kept;
        all.dropped += check.dropped;
        for (std::size_t a = 0; a < 3; ++a) {
            all.lo[a] = std::min(all.lo[a], check.lo[a]);
            all.hi[a] = std::max(all.hi[a], check.hi[a]);
        }
        out.chunkEnds.push_back(all.kept);
    }
    out.dropped = all.dropped;
    out.read = std::int64_t(n);
    std::copy(all.lo, all.lo + 3, out.lo);
    std::copy(all.hi, all.hi + 3, out.hi);
    CountFacets(job, out);
    return true;
}

} // namespace

void LoadStlRecord(const char* p, std::array<float, 12>& f)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(f.data(), p, sizeof f); // the file's order: one copy of 48 bytes
    } else {
        for (int i = 0; i < 12; ++i) {
            std::uint32_t bits = 0;
            for (int b = 3; b >= 0; --b)
                bits = (bits << 8) | static_cast<unsigned char>(p[4 * i + b]);
            std::memcpy(&f[static_cast<std::size_t>(i)], &bits, sizeof bits);
        }
    }
}

double StlHeaderUnitScale(std::string_view header)
{
    const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
    const std::string_view mark = kStlUnitMark;
    for (std::size_t at = 0; at + mark.size() <= header.size(); ++at) {
        std::size_t k = 0;
        while (k < mark.size() && upper(header[at + k]) == mark[k])
            ++k;
        if (k < mark.size())
            continue;
        std::string unit;
        for (std::size_t i = at + mark.size();
             i < header.size() && std::isalpha(static_cast<unsigned char>(header[i])); ++i)
            unit += upper(header[i]);
        static constexpr struct {
            const char* name;
            double mm;
        } kUnits[] = {{"MM", 1.0}, {"CM", 10.0}, {"M", 1000.0}, {"IN", 25.4}, {"INCH", 25.4}};
        for (const auto& u : kUnits)
            if (unit == u.name)
                return u.mm;
        return 0.0;
    }
    return 0.0;
}

bool CheckStlBinaryCount(CCadJob& job, std::string_view head, std::uint64_t fileSize)
{
    if (head.size() < kStlHeaderBytes + 4 || fileSize < kStlHeaderBytes + 4) {
        job.Report(CADMSG_UNEXPECTED_END, 1);
        return false;
    }
    const std::uint32_t n = LoadU32(head.data() + kStlHeaderBytes);
    if (n == 0 || n > kMaxTriangles) {
        job.Report(CADMSG_MAX_TRIANGLES, 1);
        return false;
    }
    // A count the file cannot hold would otherwise size the arrays from nothing.
    if (static_cast<std::uint64_t>(n) * kStlRecordBytes > fileSize - kStlHeaderBytes - 4) {
        job.Report(CADMSG_UNEXPECTED_END, 1);
        return false;
    }
    return true;
}

bool ParseStlBinary(CCadJob& job, std::string_view bytes, SStlFacets<float>& out, bool store)
{
    Empty(out);
    if (!CheckStlBinaryCount(job, bytes, bytes.size()))
        return false;
    const std::uint32_t n = LoadU32(bytes.data() + kStlHeaderBytes);
    // Records beyond the count are not read; the user hears of them.
    if (const std::uint64_t extra = (bytes.size() - kStlHeaderBytes - 4) / kStlRecordBytes - n; extra > 0) {
        SCadMessage beyond;
        beyond.file = job.Path();
        beyond.code = CADMSG_EXTRA_RECORDS;
        beyond.count = static_cast<std::int32_t>(std::min<std::uint64_t>(extra, INT32_MAX));
        beyond.total = static_cast<std::int32_t>(n);
        job.Log().Append(beyond);
    }
    out.unitScale = StlHeaderUnitScale(bytes.substr(0, kStlHeaderBytes));
    const char* records = bytes.data() + kStlHeaderBytes + 4;
    ReportProgress(PROGRESS_LOAD_CAD, 0);
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Reading file: %s", {job.FileName()}));
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(n));

    if (store && out.facets.capacity() < n) {
        out.facets.reserve(n);
        // Filled once right after: large pages save most of its page faults.
        platform::AdviseLargePages(out.facets.data(), out.facets.capacity() * sizeof(out.facets[0]));
    }
    out.chunkEnds.reserve((n + kStlChunkRecords - 1) / kStlChunkRecords);
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::lowest()};
    if (!store)
        return CheckRecordsInChunks(job, records, n, out);
    std::array<float, 12> f;
    std::size_t kept = 0;
    for (std::size_t begin = 0; begin < n; begin += kStlChunkRecords) {
        if (job.Stopped())
            return false;
        const std::size_t end = std::min<std::size_t>(n, begin + kStlChunkRecords);
        for (std::size_t i = begin; i < end; ++i) {
            if (!LoadFiniteRecord(records + kStlRecordBytes * i, f, lo, hi)) {
                ++out.dropped;
                continue;
            }
            if (store)
                out.facets.push_back(f);
            ++kept;
        }
        out.chunkEnds.push_back(kept);
    }
    out.read = n;
    std::copy(lo, lo + 3, out.lo);
    std::copy(hi, hi + 3, out.hi);
    CountFacets(job, out);
    return true;
}

// ---- text scanning ------------------------------------------------------------------------

namespace {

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

class CStlText {
public:
    CStlText(CCadJob& job, std::string_view bytes) : m_job(job), m_lines(bytes, kTextLineWindow) {}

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

    // The next word of letters, upper case, in `token` (its room is kept from line to line).
    bool NextKeyword(std::string& token)
    {
        SkipSpace();
        std::size_t end = m_pos;
        while (end < m_line.size() && IsLetter(m_line[end]))
            ++end;
        if (m_pos >= kColumns || end == m_pos || end > kColumns || end - m_pos > kTextMaxKeyword)
            return Syntax();
        token.resize(end - m_pos);
        for (std::size_t i = 0; i < token.size(); ++i)
            token[i] = Upper(m_line[m_pos + i]);
        m_pos = end;
        return true;
    }

    std::string_view NextWord()
    {
        SkipSpace();
        std::size_t end = m_pos;
        while (end < m_line.size() && end < kColumns && (IsLetter(m_line[end]) || IsDigit(m_line[end])))
            ++end;
        if (end == m_pos || m_pos >= kColumns)
            return "NN";
        const std::string_view word = m_line.substr(m_pos, end - m_pos);
        m_pos = end;
        return word;
    }

    bool ReadNumber(double& value)
    {
        SkipSpace();
        if (m_pos >= kColumns || m_pos >= m_line.size() || !IsNumberChar(m_line[m_pos]))
            return Syntax();
        std::size_t end = m_pos;
        bool exponentD = false;
        while (end < m_line.size() && IsNumberChar(m_line[end])) {
            exponentD = exponentD || m_line[end] == 'D' || m_line[end] == 'd';
            ++end;
        }
        const std::string_view token = m_line.substr(m_pos, end - m_pos);
        m_pos = end;
        if (!exponentD) {
            value = ReadNumberC(token);
            return true;
        }
        // 'D' exponents read as 'E'.
        char text[kTextLineWindow];
        for (std::size_t i = 0; i < token.size(); ++i)
            text[i] = token[i] == 'D' || token[i] == 'd' ? 'E' : token[i];
        value = ReadNumberC(std::string_view(text, token.size()));
        return true;
    }

    bool Syntax()
    {
        m_job.Report(CADMSG_SYNTAX_STL, m_lineCount);
        return false;
    }

    bool ReadVector(double* v) { return ReadNumber(v[0]) && ReadNumber(v[1]) && ReadNumber(v[2]); }

    CCadJob& m_job;
    CTextLines m_lines;
    std::string_view m_line;
    std::size_t m_pos = 0;
    std::int32_t m_lineCount = 0;
    bool m_zeroLine = false;
    std::array<double, 12> m_facet = {}; // the normal, then the corners
    double m_scratch[3] = {};

private:
    void SkipSpace()
    {
        while (m_pos < m_line.size() && m_pos < kColumns && IsSpace(m_line[m_pos]))
            ++m_pos;
    }
};

bool OnSolid(CStlText& t)
{
    t.NextWord(); // the solid's name names nothing: the mesh is named after the file
    return true;
}

bool OnFacet(CStlText& t)
{
    t.NextWord();
    return t.ReadVector(&t.m_facet[0]);
}

bool OnOuter(CStlText& t)
{
    for (std::size_t k = 0; k < 3; ++k) {
        if (!t.ReadLine()) {
            // The end of the file inside a loop: the facet is incomplete.
            if (!t.m_zeroLine)
                t.Syntax();
            return false;
        }
        t.NextWord();
        if (!t.ReadVector(&t.m_facet[3 + 3 * k]))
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

} // namespace

bool ParseStlText(CCadJob& job, std::string_view bytes, SStlFacets<double>& out)
{
    Empty(out);
    ReportProgress(PROGRESS_LOAD_CAD, 0);
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Reading file: %s", {job.FileName()}));
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
    job.BeginProgress(static_cast<std::int64_t>(bytes.size()));

    CStlText text(job, bytes);
    std::string token;
    bool reading = true;
    bool endOfFile = false; // reading ended because the lines ran out
    // Where the file stands: inside a solid, and how far the facet under construction got.
    bool inSolid = false;
    enum { NO_FACET, NORMAL_READ, CORNERS_READ } facet = NO_FACET;
    const auto keep = [&out, &text]() {
        bool finite = true;
        for (const double v : text.m_facet)
            finite = finite && std::isfinite(v);
        finite = finite && StlFacetHasArea(text.m_facet);
        if (finite)
            out.facets.push_back(text.m_facet);
        else
            ++out.dropped;
        ++out.read;
        return finite;
    };
    // A chunk ends after 10,000 facets kept, at "endsolid" and where reading ends. A chunk
    // that ends empty (an "endsolid" just after a full chunk, or a solid of dropped facets)
    // adds nothing, and the solids after it are still read.
    while (reading) {
        std::size_t inChunk = 0;
        if (!text.ReadLine()) {
            // Between chunks no facet is open; a solid may be.
            if (!text.m_zeroLine && inSolid)
                text.Syntax();
            break;
        }
        bool more = true;
        while (more) {
            if (job.ProgressDue(static_cast<std::int64_t>(text.m_lines.Consumed()))) {
                if (job.Stopped()) {
                    CountFacets(job, out);
                    return false;
                }
                ReportProgressText(PROGRESS_LABEL2,
                                   ProgressText("ASCII format. Triangles processed: %d", {ProgressCount(static_cast<std::int64_t>(out.read))}));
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
                inSolid = true;
            } else if (keyword->id == KW_FACET) {
                facet = NORMAL_READ;
            } else if (keyword->id == KW_OUTER) {
                facet = CORNERS_READ;
            } else if (keyword->id == KW_ENDFACET) {
                facet = NO_FACET;
                if (keep())
                    ++inChunk;
                if (out.read > kMaxTriangles) {
                    job.Report(CADMSG_MAX_TRIANGLES, text.m_lineCount);
                    reading = false;
                    break;
                }
                if (inChunk == kStlChunkRecords)
                    break;
            } else if (keyword->id == KW_ENDSOLID) {
                inSolid = false;
                facet = NO_FACET;
                break;
            } else if (keyword->id == KW_END) {
                reading = false;
                break;
            }
            if (!text.ReadLine()) {
                endOfFile = !text.m_zeroLine;
                more = false;
                reading = false;
            }
        }
        if (job.Stopped()) {
            CountFacets(job, out);
            return false;
        }
        // A file cut short: the facet whose corners are all read is kept, and the cut is
        // reported at the last line, whatever part of the facet or solid it fell in.
        if (endOfFile && (inSolid || facet != NO_FACET)) {
            if (facet == CORNERS_READ && keep())
                ++inChunk;
            text.Syntax();
        }
        if (inChunk > 0)
            out.chunkEnds.push_back(out.facets.size());
    }
    CountFacets(job, out);
    return true;
}
