// The EDX reader: the whole file in memory, walked byte by byte with the brace depth and the
// line number kept as the scanner passes them (EdxFile.h gives the format).

#include "exchange/CadJob.h"
#include "exchange/ProgressText.h"
#include "exchange/edx/EdxFile.h"
#include "exchange/text/CharClass.h"
#include "exchange/text/ReadNumber.h"
#include "exchange/text/TextLines.h"
#include "foundation/Progress.h"
#include "foundation/StringTable.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/curves/Circle.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Edge.h"
#include "geometry/curves/GroupConversions.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/GeoException.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

constexpr std::size_t kMaxNumber = 100;          // characters of one number (format rule)
constexpr std::size_t kMaxGroupName = 256;       // bytes of a group name (format rule)
constexpr std::size_t kMaxSurfaceName = 512;     // bytes of a surface name (format rule)
constexpr int kArcEntry = 19;                    // degree list entry of a circular arc
constexpr int kMaxDegree = 15;
constexpr std::uint32_t kTextUnnamedGroup = 31344;
constexpr std::uint32_t kYellow = 255u | 255u << 8; // every curve read is yellow (format rule)
// A padded grid may hold this many times the points read: short rows are padded with the
// origin, and a few long rows beside many short ones must not ask for memory no byte backs.
constexpr std::size_t kMaxPadFactor = 16;
// Up to this many cells a padded grid is accepted however few points were read, so a small ragged
// net does not fail the share test.
constexpr std::size_t kMinPadCells = 4096;
constexpr const char* kCurveTag = "UT1024";
constexpr const char* kSurfaceTag = "UT1042";

// Entry 0 is white and also stands for no colour: ReadSurface sets a colour for an index above 0
// and otherwise leaves the surface as it was built.
constexpr std::array<std::uint32_t, 16> kPalette{
    255u | 255u << 8 | 255u << 16, 102u | 255u << 8 | 255u << 16, 255u,
    255u | 0u << 8 | 171u << 16,   0u | 255u << 8,                 128u | 255u << 16,
    255u | 255u << 8,              255u << 16,                     255u | 255u << 16,
    255u | 84u << 16,              255u | 171u << 8,               191u | 255u << 8,
    0u | 255u << 8 | 148u << 16,   0u | 148u << 8 | 255u << 16,    89u | 166u << 8 | 166u << 16,
    156u | 201u << 8 | 201u << 16,
};

// Space, tab and the line ends; a vertical tab or form feed is text to EDX.
bool IsSpaceOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// UTF-8 has to be tested first, since nearly every byte string can be read as Windows-1252 and the
// other order would hardly ever reach it. Plain ASCII gives the same text either way.
CString DecodeName(const std::string& bytes)
{
    return CString::IsValidUtf8(bytes) ? CString::FromUtf8(bytes) : CString::FromCp1252(bytes);
}

// A recursive descent over one buffer: ParseGroup calls itself for nested groups and ReadCurve or
// ReadSurface for records. The record readers remember m_depth on entry and use it to find the end
// of their fields and of the record, so they work only when called just behind the record's
// opening brace.
class CEdxReader {
public:
    CEdxReader(CCadJob& job, std::string_view text) : m_job(job), m_text(text)
    {
        // The text ends at its first zero byte, as a zero-terminated buffer would.
        if (const std::size_t zero = m_text.find('\0'); zero != std::string_view::npos)
            m_text = m_text.substr(0, zero);
    }

    std::unique_ptr<CGroupArray> Read();

private:
    // ---- scanning
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    char PeekAt(std::size_t ahead) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // A brace takes effect once it is passed. A record whose '{' raised m_depth to 3 still has
    // m_depth 3 while the scanner stands on its '}', which is why the end tests below compare with
    // the depth noted inside the record. Moving m_pos in any other way has to keep m_depth and
    // m_line right by hand.
    void Advance()
    {
        if (AtEnd())
            return;
        const char c = m_text[m_pos++];
        if (c == '{')
            ++m_depth;
        else if (c == '}')
            --m_depth;
        else if (c == '\n')
            ++m_line;
    }
    void SkipBlanks()
    {
        while (IsSpaceOrLineEnd(Peek()))
            Advance();
    }
    // Advances to c (not passed); false at the end.
    bool SkipTo(char c)
    {
        while (!AtEnd() && Peek() != c)
            Advance();
        return !AtEnd();
    }
    // Advances to the ',' or '}' that ends the field begun at `depth` (not passed); 0 at the end.
    char SkipField(int depth)
    {
        while (!AtEnd()) {
            const char c = Peek();
            // A comma within a nested list stands deeper than `depth` and is passed: begun in
            // front of "{3,3},{2}", the scan stops at the comma between the two lists.
            if ((c == ',' || c == '}') && m_depth <= depth)
                return c;
            Advance();
        }
        return '\0';
    }
    // Passes the '}' that closes the record begun at `depth`.
    void SkipRecord(int depth)
    {
        while (!AtEnd()) {
            // Judged before Advance, which lowers m_depth as it passes the brace.
            const bool close = Peek() == '}' && m_depth <= depth;
            Advance();
            if (close)
                return;
        }
    }
    // Finds the tag from here (case-insensitive) and passes it; false at the end.
    bool FindTag(const char* tag)
    {
        // Only the text is turned to upper case, so the tag must be given in capitals. Near the
        // end PeekAt gives a zero byte, which matches no tag character, so the comparison needs no
        // bounds test of its own.
        const std::size_t n = std::char_traits<char>::length(tag);
        while (!AtEnd()) {
            std::size_t k = 0;
            while (k < n && Upper(PeekAt(k)) == tag[k])
                ++k;
            if (k == n) {
                for (std::size_t i = 0; i < n; ++i)
                    Advance();
                return true;
            }
            Advance();
        }
        return false;
    }
    // A run of number characters; false for a run longer than kMaxNumber.
    bool NumberRun(std::string_view& run)
    {
        const std::size_t start = m_pos;
        while (IsNumberChar(Peek())) {
            Advance();
            if (m_pos - start > kMaxNumber)
                return false;
        }
        run = m_text.substr(start, m_pos - start);
        return true;
    }
    // Reports the line the scanner stands on at the moment of the call.
    void Syntax() { m_job.ReportAs(m_job.Path(), CADMSG_SYNTAX_EDX, m_line); }

    // ---- records
    bool ParseGroup(CGroupArray& group);
    std::unique_ptr<CGeo> ReadCurve();
    // The pieces of a degree list with arcs joined, or one curve of the whole list; null when
    // the arcs run past the points.
    static std::unique_ptr<CGeo> BuildCurve(std::vector<CVertex>& points, const std::vector<int>& degrees, bool arcs);
    std::unique_ptr<CGeo> ReadSurface();
    bool ReadNumbers(double* values, int n);
    std::int64_t ReadPointList(std::vector<CVertex>& points);
    // Moves past the next '{' of the record; a syntax error when the record ends first.
    bool EnterList();
    bool ReadPointGrid(std::vector<std::vector<CVertex>>& rows);
    bool ReadOrderList(std::vector<int>& degrees);
    bool ReadTrimLoops(CVertexMatrix& loops);
    bool ReadName(CString& name, std::size_t limit, bool surface);
    int ReadColour(int depth);
    void Progress();

    CCadJob& m_job;
    std::string_view m_text;
    std::size_t m_pos = 0;
    // Signed, because stray closing braces between members can take it below zero.
    int m_depth = 0;
    std::int32_t m_line = 1;
    std::int32_t m_surfaces = 0; // surface records of this read, for the progress text
    bool m_halt = false;         // a stop request or nesting too deep ends the whole read
};

void CEdxReader::Progress()
{
    if (!m_job.ProgressDue(static_cast<std::int64_t>(m_pos)))
        return;
    // A stop request is looked at when progress is due, and leaves as m_halt: each ParseGroup on
    // the stack tests it before its next member, so the nested calls unwind one after the other.
    if (m_job.Stopped()) {
        m_halt = true;
        return;
    }
    ReportProgressText(PROGRESS_LABEL2, ProgressText("Read surface: %d", {ProgressCount(m_surfaces)}));
    // The position is capped at the same value as the range set in Read, so a text longer than
    // INT32_MAX bytes leaves the bar at its end instead of wrapping to a negative number.
    ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(std::min<std::size_t>(m_pos, INT32_MAX)));
}

// Adds members until the '}' that closes the group and returns true only there. On false the
// members read so far stay in `group`. The recursive calls ignore this result: the sub group is
// added with whatever it holds, and the outer loop goes on from where the scanner stands. For the
// root, which has no closing brace of its own, running out of text is the normal end.
bool CEdxReader::ParseGroup(CGroupArray& group)
{
    for (;;) {
        Progress();
        if (m_halt)
            return false;
        SkipBlanks();
        if (Peek() == '}') {
            Advance();
            return true;
        }
        if (!SkipTo('{'))
            return false;
        Advance();
        SkipBlanks();
        // The number in front of a name or tag is optional and its value is not used.
        if (IsDigit(Peek())) {
            while (IsDigit(Peek()))
                Advance();
            if (Peek() == ':')
                Advance();
        }
        SkipBlanks();
        std::unique_ptr<CGeo> member;
        const char c = Peek();
        // Every group nests one call deeper: the depth is bounded before the stack is.
        if ((c == '"' || c == '{') && m_depth > edx::kMaxDepth) {
            Syntax();
            m_halt = true;
            return false;
        }
        if (c == '"') {
            CString name;
            if (!ReadName(name, kMaxGroupName, false))
                return false;
            // ReadName stops at a ',' or a '}'. The '}' is left standing, so that the ParseGroup
            // call below finds it at once and returns an empty group.
            if (Peek() == ',')
                Advance();
            auto sub = std::make_unique<CGroupArray>(name);
            ParseGroup(*sub);
            member = std::move(sub);
        } else if (c == 'U' && PeekAt(1) == 'T') {
            // Tags have four digits; a longer run names no record.
            std::size_t k = 2;
            // The digits are looked at without moving, because the record readers search for their
            // tag themselves. At most six are taken, so `tag` cannot overflow.
            int tag = 0;
            while (IsDigit(PeekAt(k)) && k < 8)
                tag = tag * 10 + (PeekAt(k++) - '0');
            if (IsDigit(PeekAt(k)))
                tag = 0;
            if (tag == 1024) {
                member = ReadCurve();
            } else if (tag == 1042) {
                ++m_surfaces;
                member = ReadSurface();
            }
        } else if (c == '{') {
            // A second brace right behind the first one opens a group without a name. It is not
            // passed here, since it already belongs to the group's first member.
            CString name = LoadResString(kTextUnnamedGroup);
            if (name.IsEmpty())
                name = CString("Unnamed group");
            auto sub = std::make_unique<CGroupArray>(name);
            ParseGroup(*sub);
            member = std::move(sub);
        }
        // An unknown tag, a failed record and a dropped one all end this group here; the members
        // added before are kept.
        if (!member)
            return false;
        group.Add(std::move(member));
    }
}

// Reads the coordinates of a point from behind its '(' and passes the ')'. Fields left out stay 0:
// "(5)" gives 5, 0, 0 and "(,2)" gives 0, 2, 0 for n = 3. One field more than n is a failure, so
// writing past `values` is impossible.
bool CEdxReader::ReadNumbers(double* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = 0.0;
    int index = 0;
    for (;;) {
        const char c = Peek();
        if (c == '\0')
            return false;
        if (c == ')') {
            Advance();
            return true;
        }
        if (c == ',') {
            Advance();
            if (++index >= n)
                return false;
            continue;
        }
        if (IsNumberChar(c)) {
            std::string_view run;
            if (!NumberRun(run))
                return false;
            values[index] = ReadNumberC(run);
            continue;
        }
        if (c == '}')
            return false; // a point never spans a brace; the list's end is not passed
        Advance();
    }
}

std::int64_t CEdxReader::ReadPointList(std::vector<CVertex>& points)
{
    // The list is walked twice, first to count the points and then to read them. Position, depth
    // and line are put back together; with m_pos alone restored, the braces and line feeds of the
    // list would count twice.
    const std::size_t pos = m_pos;
    const int depth = m_depth;
    const std::int32_t line = m_line;
    std::int64_t count = 0;
    while (!AtEnd() && Peek() != '}') {
        if ((Peek() == '.' || Peek() == '\'') && PeekAt(1) == '(')
            ++count;
        Advance();
    }
    // A list without points, or one the text ends in before its '}', gives 0. The callers take 0
    // as failure.
    if (count == 0 || AtEnd())
        return 0;
    m_pos = pos;
    m_depth = depth;
    m_line = line;
    points.clear();
    points.reserve(static_cast<std::size_t>(count)); // each counted point holds two bytes at least
    while (Peek() != '}') {
        if (AtEnd())
            return 0;
        if ((Peek() == '.' || Peek() == '\'') && PeekAt(1) == '(') {
            Advance();
            Advance();
            double v[3];
            if (!ReadNumbers(v, 3))
                return 0;
            points.emplace_back(v[0], v[1], v[2]);
            continue;
        }
        Advance();
    }
    Advance();
    return static_cast<std::int64_t>(points.size());
}

bool CEdxReader::EnterList()
{
    while (Peek() != '{') {
        if (AtEnd() || Peek() == '}') {
            Syntax();
            return false;
        }
        Advance();
    }
    Advance();
    return true;
}

// Each inner brace list becomes one row, and rows may differ in length, which ReadSurface evens
// out. A row without points fails the whole grid, and so does a grid without rows.
bool CEdxReader::ReadPointGrid(std::vector<std::vector<CVertex>>& rows)
{
    if (!EnterList())
        return false;
    for (;;) {
        const char c = Peek();
        if (c == '\0') {
            Syntax();
            return false;
        }
        if (c == '}') {
            Advance();
            return !rows.empty();
        }
        if (c == '{') {
            std::vector<CVertex> row;
            if (ReadPointList(row) == 0) {
                Syntax();
                return false;
            }
            rows.push_back(std::move(row));
            continue;
        }
        Advance();
    }
}

bool CEdxReader::ReadOrderList(std::vector<int>& degrees)
{
    const int depth = m_depth;
    // An empty list still returns true with nothing added, which is why ReadCurve tests for it
    // separately.
    if (!EnterList())
        return false;
    for (;;) {
        const char c = Peek();
        if (c == '\0') {
            Syntax();
            return false;
        }
        if (c == '}') {
            Advance();
            break;
        }
        if (IsDigit(c) || c == '+' || c == '-') {
            const std::size_t start = m_pos;
            while (IsDigit(Peek()) || Peek() == '+' || Peek() == '-') {
                Advance();
                if (m_pos - start > kMaxNumber) {
                    Syntax();
                    return false;
                }
            }
            // Read wide and judged by the record: a byte would turn 256 into 0.
            long long v = 0;
            // Each '-' flips the sign and the digits around it run together: "2-3" gives -23,
            // which the callers' range test then drops. Capping at INT_MAX keeps the cast to int
            // below exact.
            bool negative = false;
            for (char d : m_text.substr(start, m_pos - start)) {
                if (d == '-')
                    negative = !negative;
                else if (IsDigit(d))
                    v = std::min<long long>(v * 10 + (d - '0'), INT_MAX);
            }
            degrees.push_back(static_cast<int>(negative ? -v : v));
            continue;
        }
        Advance();
    }
    // Leaves the scanner at the end of the field, where the next EnterList can look for its own
    // brace.
    SkipField(depth);
    return true;
}

// Collects the loops as rows of 2D points with z = 0. A loop needs two points or more, and this is
// tested both when a separator starts the next loop and when the list closes, so a separator right
// before the closing brace fails the record.
bool CEdxReader::ReadTrimLoops(CVertexMatrix& loops)
{
    const int depth = m_depth;
    if (!FindTag("UT1034"))
        return false;
    std::vector<CVertexArray>& rows = loops.Rows();
    rows.emplace_back();
    for (;;) {
        const char c = Peek();
        if (c == '\0')
            return false;
        if (c == '}') {
            Advance();
            if (rows.back().GetSize() < 2)
                return false;
            break;
        }
        if ((c == '.' || c == '\'') && PeekAt(1) == '(') {
            Advance();
            Advance();
            double v[2];
            if (!ReadNumbers(v, 2))
                return false;
            rows.back().Add(CVertex(v[0], v[1], 0.0));
            continue;
        }
        if (IsNumberChar(c)) {
            std::string_view run;
            if (!NumberRun(run))
                return false;
            // Numbers of a point are consumed by ReadNumbers, so a run met here stands between
            // points. One that begins with 0 starts the next loop; others are passed over.
            if (!run.empty() && run.front() == '0') {
                if (rows.back().GetSize() < 2)
                    return false;
                rows.emplace_back();
            }
            continue;
        }
        Advance();
    }
    // The loops' own '}' leaves the scan still one brace deeper than `depth`. This passes the
    // rest, such as ",6:}", and stops at the comma in front of the name.
    SkipField(depth);
    return true;
}

bool CEdxReader::ReadName(CString& name, std::size_t limit, bool surface)
{
    const int depth = m_depth;
    // The name lies within its field: a '}' that closes the record first means there is none.
    while (Peek() != '"') {
        if (AtEnd() || (Peek() == '}' && m_depth <= depth))
            return false;
        Advance();
    }
    std::string bytes;
    for (;;) {
        Advance(); // the opening quote
        // Inside quotes braces are text: they neither open nor close anything.
        for (;;) {
            if (AtEnd())
                return false;
            const char c = m_text[m_pos];
            if (c == '"')
                break;
            // The two kinds of name differ: a group name may hold '}' but no line feed, a surface
            // name may run over a line feed but holds no '}'.
            if ((c == '\n' && !surface) || (c == '}' && surface))
                return false;
            if (bytes.size() >= limit)
                return false;
            bytes += c;
            if (c == '\n')
                ++m_line;
            // Moves without Advance so that braces in a name leave m_depth alone; the line feed is
            // counted by hand just above for the same reason.
            ++m_pos;
        }
        Advance(); // the closing quote
        SkipBlanks();
        // A quote after the blanks reopens the name: "ab", a line break and "cd" give abcd. The
        // limit applies to the joined bytes.
        if (Peek() != '"')
            break;
    }
    name = DecodeName(bytes);
    return SkipField(depth) != '\0';
}

// Looks for the colour index in what follows the name, or returns 0 when the record closes first.
// For ",8:{1:4:7}" the "8:" at the record's depth sets field to 8, "1:" and then "4:" one brace
// deeper set sub to 1 and 4, and the 7 is read. The rest of the record is left for SkipRecord.
int CEdxReader::ReadColour(int depth)
{
    int field = 4;
    int sub = 0;
    char previous = '\0';
    while (!AtEnd()) {
        const char c = Peek();
        if (c == '}' && m_depth <= depth)
            return 0;
        if (c == ',') {
            if (m_depth == depth) {
                ++field;
                sub = 0;
            }
        } else if (c == ':' && IsDigit(previous)) {
            if (m_depth == depth)
                field = previous - '0';
            else if (m_depth == depth + 1)
                sub = previous - '0';
            if (field == 8 && sub == 4 && m_depth == depth + 1) {
                Advance();
                SkipBlanks();
                int index = 0;
                bool negative = false;
                if (Peek() == '-' || Peek() == '+') {
                    negative = Peek() == '-';
                    Advance();
                }
                for (std::size_t n = 0; IsDigit(Peek()) && n < kMaxNumber; ++n) {
                    // The cap keeps a long run of digits from overflowing, and anything above 15
                    // ends as 15 anyway: 300 gives 15.
                    index = std::min(index * 10 + (Peek() - '0'), 1000);
                    Advance();
                }
                return negative ? 0 : std::min(index, 15);
            }
        }
        previous = c;
        Advance();
    }
    return 0;
}

std::unique_ptr<CGeo> CEdxReader::ReadCurve()
{
    const int depth = m_depth;
    m_job.CountRead(kCurveTag);
    if (!FindTag(kCurveTag))
        return nullptr;
    std::vector<CVertex> points;
    std::vector<int> degrees;
    bool ok = ReadPointList(points) > 0 && ReadOrderList(degrees) && !degrees.empty();
    // Done on failure too, and before any judging, so that a record that is dropped further down
    // has already been passed as a whole.
    SkipRecord(depth);
    if (!ok)
        return nullptr;
    const bool arcs = std::find(degrees.begin(), degrees.end(), kArcEntry) != degrees.end();
    // BuildCurve narrows the degrees to bytes and relies on this range having been tested.
    for (int d : degrees)
        if (d < 1 || (d > kMaxDegree && !(arcs && d == kArcEntry))) {
            m_job.CountDropped(kCurveTag);
            return nullptr;
        }
    // Neighbouring pieces share a point, so degrees 3 and 2 need exactly 3 + 2 + 1 = 6 points. A
    // list with arcs is measured piece by piece in BuildCurve, because an arc moves on by 3 points
    // and not by 19.
    if (!arcs) {
        std::int64_t sum = 0;
        for (int k : degrees)
            sum += k;
        if (sum + 1 != static_cast<std::int64_t>(points.size()))
            return nullptr; // no curve and no message: the group ends here
    }
    std::unique_ptr<CGeo> curve;
    // Either kind of refusal by the geometry classes becomes a null curve, which is counted as
    // dropped below; the read goes on.
    try {
        curve = BuildCurve(points, degrees, arcs);
    } catch (const CGeoException&) {
        curve.reset();
    } catch (const CRefusedGeometry&) {
        curve.reset();
    }
    if (!curve) {
        m_job.CountDropped(kCurveTag);
        return nullptr;
    }
    curve->SetColor(kYellow);
    return curve;
}

std::unique_ptr<CGeo> CEdxReader::BuildCurve(std::vector<CVertex>& points, const std::vector<int>& degrees, bool arcs)
{
    std::unique_ptr<CGeo> curve;
    if (arcs) {
        CGroupArray pieces;
        // Index of the current piece's first point, which is also the last point of the piece
        // before. Degrees 1 and 19 over five points give an edge from point 0 to 1, then an arc
        // from point 1 to 4 with its centre in 2 and its radius in the z of 3.
        std::size_t d = 0;
        for (int k : degrees) {
            const std::size_t need = k == kArcEntry ? 3 : static_cast<std::size_t>(k);
            // A piece uses the points d to d + need inclusive, so its last index must lie below
            // the size.
            if (d + need >= points.size())
                return nullptr;
            if (k == 1) {
                pieces.Add(std::make_unique<CCseg>(points[d], points[d + 1]));
            } else if (k == kArcEntry) {
                pieces.Add(std::make_unique<CCircle>(points[d + 1], points[d], points[d + 3], -points[d + 2].z));
            } else {
                CVertexArray run;
                for (std::size_t i = d; i <= d + need; ++i)
                    run.Add(points[i]);
                pieces.Add(std::make_unique<CCseg>(run, COrder({static_cast<std::uint8_t>(k)})));
            }
            d += need;
        }
        curve = GroupToCseg(pieces);
    } else {
        std::vector<std::uint8_t> bytes(degrees.begin(), degrees.end());
        // The points are moved out of the caller's vector, so their count has to be tested before
        // this call, as ReadCurve does.
        curve = std::make_unique<CCseg>(CVertexArray(std::move(points)), COrder(std::move(bytes)));
    }
    return curve;
}

std::unique_ptr<CGeo> CEdxReader::ReadSurface()
{
    const int depth = m_depth;
    m_job.CountRead(kSurfaceTag);
    if (!FindTag(kSurfaceTag))
        return nullptr;
    // Kept for the messages about refused geometry: by then the scanner has passed the whole
    // record, and m_line would name its end.
    const std::int32_t line = m_line;
    std::vector<std::vector<CVertex>> rows;
    std::vector<int> du, dv;
    CVertexMatrix loops;
    CString name;
    int colour = 0;
    // The calls stand in the order of the fields in the text and each starts where the one before
    // stopped, so they cannot be swapped.
    bool ok = ReadPointGrid(rows) && ReadOrderList(du) && ReadOrderList(dv) && ReadTrimLoops(loops) &&
              ReadName(name, kMaxSurfaceName, true);
    // The colour is optional: a record without one stays valid with colour 0.
    if (ok)
        colour = ReadColour(depth);
    SkipRecord(depth);
    if (!ok) {
        Syntax();
        return nullptr;
    }
    // Must come before the degrees are narrowed to bytes further down, where 256 would turn into
    // 0.
    auto outside = [](int d) { return d < 1 || d > kMaxDegree; };
    if (std::any_of(du.begin(), du.end(), outside) || std::any_of(dv.begin(), dv.end(), outside)) {
        m_job.CountDropped(kSurfaceTag);
        return nullptr;
    }
    // Only the points the degrees use go into the net; a smaller grid is the kernel's to refuse.
    std::size_t width = 0, points = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.size());
        points += row.size();
    }
    // Patches side by side share their border points, so u degrees 3 and 3 use 3 + 3 + 1 = 7
    // columns. Points beyond that are left out of the net.
    std::int64_t needU = 1, needV = 1;
    for (int d : du)
        needU += d;
    for (int d : dv)
        needV += d;
    const std::int64_t patches = std::int64_t(du.size()) * std::int64_t(dv.size());
    const std::size_t columns = std::min<std::size_t>(width, static_cast<std::size_t>(needU));
    const std::size_t height = std::min<std::size_t>(rows.size(), static_cast<std::size_t>(needV));
    std::unique_ptr<CBezSurf> surface;
    try {
        // Thrown here, before the net is allocated, to end in the handler below with the same
        // message as a refusal by the kernel.
        if (patches > CBezSurf::kMaxPatches)
            throw CGeoException("too many patches");
        // With one row of 1000 points, 999 rows of one point and degrees that use them all, the
        // net would have 1,000,000 cells for 1999 points. The limit is 16 * 1999 = 31984, so the
        // record is refused.
        if (columns * height > std::max(kMinPadCells, kMaxPadFactor * points)) {
            Syntax();
            return nullptr;
        }
        CPointGrid net(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(height));
        // A row of the text runs along u and the rows follow each other along v. Cells beyond the
        // end of a short row keep the net's initial point.
        for (std::size_t j = 0; j < height; ++j)
            for (std::size_t i = 0; i < columns && i < rows[j].size(); ++i)
                net(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) = rows[j][i];
        const std::vector<std::uint8_t> bu(du.begin(), du.end()), bv(dv.begin(), dv.end());
        surface = std::make_unique<CBezSurf>(net, std::span<const std::uint8_t>(bu), std::span<const std::uint8_t>(bv),
                                             &loops, name);
        surface->NormalizeTrimLoops();
    } catch (const CGeoException&) {
        m_job.ReportAs(m_job.Path(), CADMSG_INVALID_GEOMETRY, line);
        return nullptr;
    } catch (const CRefusedGeometry&) {
        m_job.ReportAs(m_job.Path(), CADMSG_INVALID_GEOMETRY, line);
        return nullptr;
    }
    if (colour > 0)
        surface->SetColor(EdxPaletteColour(colour));
    return surface;
}

// The result of ParseGroup is not used: after a syntax error or nesting too deep the root is
// returned with what was read until then, possibly empty. Only a stop request gives null.
std::unique_ptr<CGroupArray> CEdxReader::Read()
{
    ReportProgress(PROGRESS_LOAD_CAD, static_cast<std::int32_t>(std::min<std::size_t>(m_text.size(), INT32_MAX)));
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Reading file: %s", {m_job.FileName()}));
    m_job.BeginProgress(static_cast<std::int64_t>(m_text.size()));
    auto root = std::make_unique<CGroupArray>(m_job.FileName());
    ParseGroup(*root);
    ReportProgress(PROGRESS_END, 0);
    // Logged before the stop test, so a stopped read still reports what it had dropped.
    m_job.ReportDropped();
    // Asks the job and not m_halt, which is also set when the nesting is too deep, a case that
    // keeps its result.
    if (m_job.Stopped())
        return nullptr;
    root->CleanUp();
    root->AssignUniqueName(CString());
    return root;
}

} // namespace

std::uint32_t EdxPaletteColour(int index)
{
    return kPalette[static_cast<std::size_t>(std::clamp(index, 0, 15))];
}

int EdxPaletteIndex(std::uint32_t colour)
{
    if (colour & 0x1000000u)
        return 0;
    auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xffu); };
    int best = 0;
    long long bestDistance = LLONG_MAX;
    // The strict comparison keeps the lower index on a tie. Red 250, green 250, blue 0 is 25 + 25
    // + 0 = 50 away from entry 6, nearer than to any other entry, and gives 6.
    for (int i = 0; i < 16; ++i) {
        long long d = 0;
        for (int shift : {0, 8, 16}) {
            const long long e = channel(colour, shift) - channel(kPalette[static_cast<std::size_t>(i)], shift);
            d += e * e;
        }
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// The reader works on a view of `bytes`, so the buffer must stay in place until this returns.
std::unique_ptr<CGroupArray> ReadEdxBytes(CCadJob& job, std::string_view bytes)
{
    CEdxReader reader(job, bytes);
    return reader.Read();
}

std::unique_ptr<CGroupArray> ReadEdxFile(CCadJob& job)
{
    SFileBytes bytes;
    if (!ReadJobFile(job, bytes))
        return nullptr;
    return ReadEdxBytes(job, bytes.View());
}
