/*
 * Turns the text of a VDA-FS file into a group of curves, surfaces, trimmed faces and nested
 * groups. A first pass reads statement after statement into plain items, kept by name for
 * references and in a list for file order. A second pass, run only when reading ended without a
 * stop or a logged error, marks the items held by others and converts the remaining ones. The
 * reader is a cursor: the current line, the position in it and the last sequence number are shared
 * by the token methods, so parameters must be read in file order. Errors go to the job, and a null
 * result means that nothing was produced.
 */
#include "exchange/vdafs/VDAFile.h"
#include "exchange/CadJob.h"
#include "exchange/ProgressText.h"
#include "exchange/text/CharClass.h"
#include "exchange/text/ReadNumber.h"
#include "exchange/text/TextLines.h"
#include "foundation/Progress.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/RefusedGeometry.h"
#include "geometry/core/VertexArray.h"
#include "geometry/curves/Cpoly.h"
#include "geometry/curves/Cseg.h"
#include "geometry/curves/Knotenvektor.h"
#include "geometry/surfaces/BezSurf.h"
#include "geometry/surfaces/GeoException.h"
#include "geometry/surfaces/Patch.h"
#include "geometry/surfaces/PatchGrid.h"
#include "platform/CLocaleNumbers.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Statement text never exceeds this many columns, which also bounds the fixed buffer in ReadReal.
constexpr std::size_t kTextColumns = 72;
// The line window is 179 bytes, so a piece can run past column 80; those further columns are not
// looked at.
constexpr std::size_t kSequenceEnd = 80;
constexpr std::size_t kMaxName = 40;
// An order counts coefficients, so it is the degree plus one: order 15 is degree 14.
constexpr int kMaxCurveOrder = 15;
constexpr int kMaxPatchOrder = 16;
constexpr int kMaxGroupDepth = 256;
constexpr double kFormatLoopJoin = 0.001;      // loop pieces nearer than this join (format rule, mm in the domain)
constexpr double kFormatLoopTolerance = 0.01;  // polyline of a curve on a surface (format rule)
constexpr double kLoopMaxLength = 1000.0;
constexpr std::int32_t kAlignToAxes = 128; // end flag: close by aligning the ends

// VDA_NONE stays on statements that define nothing to refer to (BEGINSET, ENDSET, END, TMAT,
// TLIST); Read does not keep those items.
enum EKind : std::int32_t {
    VDA_POINT = 1, VDA_PSET = 2, VDA_MDI = 3, VDA_CIRCLE = 4, VDA_CURVE = 5, VDA_SURF = 6, VDA_CONS = 7,
    VDA_FACE = 8, VDA_TOP = 9, VDA_GROUP = 10, VDA_HEADER = 13, VDA_NONE = 0,
};

// Kinds that are converted; the others are read and checked only.
bool Imported(std::int32_t kind)
{
    // CONS counts as imported although it gives no element of its own: the marking pass in Read
    // needs it, to keep the curve it holds from being converted a second time.
    return kind == VDA_CURVE || kind == VDA_SURF || kind == VDA_CONS || kind == VDA_FACE || kind == VDA_GROUP;
}

// Pieces lie one after the other in a single coefficient array, and the degrees tell where each
// begins. Two pieces of orders 4 and 2 give 3 breaks, degrees 3 and 1, and 6 coefficients, the
// second piece starting at index 4.
struct SPoly {
    std::vector<double> breaks;
    std::vector<std::uint8_t> degrees;
    std::vector<CVertex> coefficients;
};

// Ownership is shared because an item can outlive its name: a later statement of the same name
// takes the entry in the map while earlier holders keep the old item. References reach only
// statements already read, so no cycle can form.
struct SItem;
using ItemPtr = std::shared_ptr<SItem>;

// One stretch of a face loop: the part of the CONS curve between w1 and w2. The order carries the
// direction, so w2 below w1 means the part is run backwards.
struct SRecord {
    ItemPtr cons;
    double w1 = 0.0;
    double w2 = 0.0;
};

struct SPatchData {
    int ords = 0;
    int ordt = 0;
    std::vector<CVertex> coefficients; // ordt rows of ords, s fastest
};

// One record serves the different kinds; the notes on the fields tell which kind fills them, and
// the rest stay empty. The keyword points into a static table, so it needs no owner.
struct SItem {
    std::string name;
    std::int32_t kind = VDA_NONE;
    const char* keyword = "";
    std::int32_t line = 0;
    bool referenced = false;
    int depth = 0; // groups: nesting
    SPoly poly;                                  // CURVE, CONS (z = 0)
    std::vector<double> pars, part;              // SURF
    std::vector<SPatchData> patches;             // SURF, nps x npt, t outer
    int nps = 0, npt = 0;
    ItemPtr surface, curve;                      // CONS, FACE
    std::vector<std::vector<SRecord>> loops;     // FACE
    std::vector<ItemPtr> members;                // GROUP
};

bool IsAlnum(char c)
{
    return IsLetter(c) || IsDigit(c);
}

CKnotenvektor Breakpoints(const std::vector<double>& values)
{
    CKnotenvektor knots;
    knots.SetKnots(0, values);
    return knots;
}

// The coefficients become a grid one row high, in the order ReadPoly stored them; the degrees tell
// the curve how to split that row into pieces.
std::unique_ptr<CCpoly> MakePoly(const SPoly& p)
{
    CPointGrid grid(static_cast<std::uint32_t>(p.coefficients.size()), 1);
    for (std::size_t i = 0; i < p.coefficients.size(); ++i)
        grid(static_cast<std::uint32_t>(i), 0) = p.coefficients[i];
    return std::make_unique<CCpoly>(grid, COrder(p.degrees), Breakpoints(p.breaks));
}

// Works for one file only, as the cursor and the sequence number are not reset. The lines are
// views into the caller's bytes, which must outlive the reader.
class CVdaReader {
public:
    CVdaReader(CCadJob& job, std::string_view bytes) : m_job(job), m_lines(bytes, kTextLineWindow) {}

    std::unique_ptr<CGroupArray> Read();

private:
    // ---- lines and tokens
    // Every message names the file line where reading stopped (sequence numbers may be absent).
    bool Fail()
    {
        m_job.Report(CADMSG_SYNTAX_VDA, m_lineNo);
        return false;
    }
    // Columns 73 to 80 hold an optional sequence number. Many systems strip it, or the trailing
    // blanks, so a shorter line reads as if padded with blanks; anything else there must be a
    // number, and a number given must rise.
    bool ReadStatementLine(bool& atEnd)
    {
        // Tells the two false results apart: with atEnd set the bytes ran out and nothing was
        // reported, so the caller decides what that means; without it a bad sequence number has
        // already been reported.
        atEnd = false;
        std::string_view line;
        if (!m_lines.Next(line)) {
            atEnd = true;
            return false;
        }
        m_lineNo = static_cast<std::int32_t>(std::min<std::size_t>(m_lines.LineNumber(), INT32_MAX));
        const std::string_view columns =
            line.size() > kTextColumns ? line.substr(kTextColumns, kSequenceEnd - kTextColumns) : std::string_view();
        const std::size_t first = columns.find_first_not_of(' ');
        if (first != std::string_view::npos) {
            // One run of digits; a number not right-aligned (a line one column short) still reads.
            const std::string_view digits = columns.substr(first, columns.find_last_not_of(' ') + 1 - first);
            if (!std::all_of(digits.begin(), digits.end(), IsDigit))
                return Fail();
            // At most eight columns are read, so the value stays below 100000000 and the sum
            // cannot overflow.
            std::int64_t seq = 0;
            for (const char c : digits)
                seq = seq * 10 + (c - '0');
            // After 10, a 20 passes and gaps are fine, while another 10 or a 5 fails, as does 0. A
            // blank field leaves the last number as it was. Comment lines pass through here too,
            // so their numbers must rise as well.
            if (seq <= 0 || seq <= m_lastSeq || seq > INT32_MAX)
                return Fail();
            m_lastSeq = static_cast<std::int32_t>(seq);
        }
        m_text = line.substr(0, std::min(line.size(), kTextColumns));
        m_pos = 0;
        return true;
    }
    // Counts only in the first two columns; a pair of dollar signs further right is ordinary text.
    static bool IsComment(std::string_view text) { return text.size() >= 2 && text[0] == '$' && text[1] == '$'; }

    // Blanks and commas; a comma before column 73 continues the statement on the next line.
    bool SkipToParameter()
    {
        for (;;) {
            // The flag starts afresh for each line, so a comma allows just one step onward: a
            // blank line after it has no comma of its own and fails. Several commas in a row act
            // as one separator.
            bool comma = false;
            while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == ',')) {
                comma = comma || m_text[m_pos] == ',';
                ++m_pos;
            }
            if (m_pos < m_text.size() && m_pos < kTextColumns)
                return true;
            if (!comma)
                return Fail();
            bool atEnd = false;
            // Comment lines may stand between a line and its continuation. The end of the bytes
            // inside a statement is an error, and is reported here because ReadStatementLine
            // leaves it to the caller.
            do {
                if (!ReadStatementLine(atEnd)) {
                    if (atEnd)
                        Fail();
                    return false;
                }
            } while (IsComment(m_text));
        }
    }
    bool ReadInt(std::int64_t& value)
    {
        if (!SkipToParameter())
            return false;
        const char c = m_text[m_pos];
        if (!IsDigit(c) && c != '+' && c != '-')
            return Fail();
        std::size_t end = m_pos;
        while (end < m_text.size() && (IsDigit(m_text[end]) || m_text[end] == '+' || m_text[end] == '-'))
            ++end;
        std::size_t used = 0;
        value = platform::ParseIntegerC(m_text.substr(m_pos, end - m_pos), 10, &used);
        m_pos = end;
        // A run such as a lone sign passes the test of its first character but yields no number,
        // so it fails here.
        if (used == 0)
            return Fail();
        return true;
    }
    // The statement text left on this line and in the lines after it.
    std::int64_t BytesLeft() const
    {
        // With 72 columns of text read up to position 20, and 160 of 1000 bytes consumed, this
        // gives 52 + 840 = 892. It is an upper bound, since sequence columns and line ends count
        // as well.
        return static_cast<std::int64_t>(m_text.size() - std::min(m_pos, m_text.size()) + m_lines.Size() -
                                         m_lines.Consumed());
    }
    // perItem is a low estimate of the bytes one entry takes, for instance 6 for a vertex written
    // as "1,2,3,". With 892 bytes left and 4 per item the largest count taken is 892 / 4 + 1 =
    // 224; the extra one allows for a last entry without its separator.
    bool ReadCount(std::int64_t& value, std::int64_t perItem)
    {
        if (!ReadInt(value))
            return false;
        // A count the rest of the file cannot back fails the statement before anything is sized.
        if (value < 0 || (perItem > 0 && value > BytesLeft() / perItem + 1))
            return Fail();
        return true;
    }
    bool ReadReal(double& value)
    {
        if (!SkipToParameter())
            return false;
        if (!IsNumberChar(m_text[m_pos]))
            return Fail();
        std::size_t end = m_pos;
        // The number lies within one line of at most 72 columns, so the buffer cannot overflow.
        char text[kTextColumns + 1];
        std::size_t n = 0;
        while (end < m_text.size() && IsNumberChar(m_text[end])) {
            const char c = m_text[end++];
            // Exponents may be written with D, which the C number format does not know: 1.5D+02 is
            // handed on as 1.5E+02 and gives 150.
            text[n++] = c == 'D' || c == 'd' ? 'E' : c;
        }
        value = ReadNumberC(std::string_view(text, n));
        m_pos = end;
        return true;
    }
    bool ReadItemName(std::string& name)
    {
        if (!SkipToParameter())
            return false;
        if (!IsLetter(m_text[m_pos]))
            return Fail();
        std::size_t end = m_pos;
        while (end < m_text.size() && IsAlnum(m_text[end]))
            ++end;
        name.assign(m_text.substr(m_pos, end - m_pos));
        m_pos = end;
        return true;
    }
    // Only names defined earlier in the file are found, and of a name defined twice the latest
    // definition so far. The caller gets the item itself, so a later redefinition does not change
    // what it holds.
    bool ReadReference(ItemPtr& item)
    {
        std::string name;
        if (!ReadItemName(name))
            return false;
        auto it = m_items.find(name);
        if (it == m_items.end())
            return Fail();
        item = it->second;
        return true;
    }
    // Looks at the line from its start and leaves m_pos alone; ReadName and SkipToParameters then
    // work on the same line.
    bool ReadKeyword(std::string& keyword)
    {
        const std::size_t eq = m_text.find('=');
        if (eq == std::string_view::npos)
            return Fail();
        std::size_t p = eq + 1;
        while (p < m_text.size() && m_text[p] == ' ')
            ++p;
        std::size_t end = p;
        while (end < m_text.size() && IsLetter(m_text[end]))
            ++end;
        if (end == p || end - p > kTextMaxKeyword)
            return Fail();
        keyword.assign(m_text.substr(p, end - p));
        return true;
    }
    // Needs a line that ReadKeyword has accepted, since the '=' is taken as present; without one
    // the backward walk would start outside the text. It goes left from the '=', over blanks and
    // then over letters and digits, so "P1 = POINT / 1,2,3" gives P1.
    bool ReadName(std::string& name)
    {
        std::size_t eq = m_text.find('=');
        std::size_t end = eq;
        while (end > 0 && m_text[end - 1] == ' ')
            --end;
        std::size_t start = end;
        while (start > 0 && IsAlnum(m_text[start - 1]))
            --start;
        if (end == start || end - start > kMaxName)
            return Fail();
        name.assign(m_text.substr(start, end - start));
        return true;
    }
    // Relies on the '=' as ReadName does, and needs the slash on the same line as the keyword. For
    // "P1 = POINT / 1,2,3" the cursor ends right after the slash.
    bool SkipToParameters()
    {
        std::size_t p = m_text.find('=') + 1;
        while (p < m_text.size() && m_text[p] == ' ')
            ++p;
        while (p < m_text.size() && IsLetter(m_text[p]))
            ++p;
        while (p < m_text.size() && m_text[p] == ' ')
            ++p;
        if (p >= m_text.size() || m_text[p] != '/')
            return Fail();
        m_pos = p + 1;
        return true;
    }

    // ---- statements
    bool ReadVertex(CVertex& v) { return ReadReal(v.x) && ReadReal(v.y) && ReadReal(v.z); }
    // Reads the piece count, the breaks (one more than the pieces), then for each piece its order
    // and coefficients. These come by coordinate, not by point: order 3 in two dimensions reads x0
    // x1 x2 y0 y1 y2. With dims 2 the z of the coefficients is not written.
    bool ReadPoly(SPoly& poly, int dims)
    {
        std::int64_t n = 0;
        if (!ReadCount(n, 4))
            return false;
        poly.breaks.resize(static_cast<std::size_t>(n) + 1);
        for (double& b : poly.breaks)
            if (!ReadReal(b))
                return false;
        for (std::int64_t s = 0; s < n; ++s) {
            std::int64_t order = 0;
            if (!ReadInt(order))
                return false;
            if (order < 1 || order > kMaxCurveOrder)
                return Fail();
            const std::size_t first = poly.coefficients.size();
            // Grows by one checked order at a time, so a piece adds at most 15 coefficients before
            // its text has been read.
            poly.coefficients.resize(first + static_cast<std::size_t>(order));
            for (int d = 0; d < dims; ++d)
                for (std::int64_t k = 0; k < order; ++k)
                    if (!ReadReal(poly.coefficients[first + static_cast<std::size_t>(k)][d]))
                        return false;
            poly.degrees.push_back(static_cast<std::uint8_t>(order - 1));
        }
        return true;
    }
    // Fills the item from the statement at the cursor. The item is not in the map yet, so a
    // statement that names itself finds an earlier item of that name or fails. On false the item
    // is half filled and must be dropped, as Read does.
    bool Statement(const std::string& keyword, SItem& item)
    {
        // Taken before the parameters are read, since those may run over many lines; a later
        // geometry error then names the line where the statement began.
        item.line = m_lineNo;
        // These three take no parameters, so they return before a slash is asked for.
        if (keyword == "BEGINSET" || keyword == "ENDSET" || keyword == "END")
            return true;
        if (!SkipToParameters())
            return false;
        CVertex v;
        double r = 0.0;
        std::int64_t n = 0;
        if (keyword == "POINT") {
            item.kind = VDA_POINT;
            return ReadVertex(v);
        }
        if (keyword == "PSET" || keyword == "MDI") {
            item.kind = keyword == "PSET" ? VDA_PSET : VDA_MDI;
            if (!ReadCount(n, 6))
                return false;
            // An MDI entry holds two vertices and a PSET entry one. The values are read only to
            // check them and to move the cursor on.
            for (std::int64_t i = 0; i < n; ++i)
                if (!ReadVertex(v) || (item.kind == VDA_MDI && !ReadVertex(v)))
                    return false;
            return true;
        }
        if (keyword == "CIRCLE") {
            item.kind = VDA_CIRCLE;
            for (int i = 0; i < 12; ++i)
                if (!ReadReal(r))
                    return false;
            return true;
        }
        if (keyword == "CURVE") {
            item.kind = VDA_CURVE;
            return ReadPoly(item.poly, 3);
        }
        if (keyword == "SURF") {
            item.kind = VDA_SURF;
            std::int64_t nps = 0, npt = 0;
            if (!ReadCount(nps, 2) || !ReadCount(npt, 2))
                return false;
            // A surface has at least one patch each way; one without has no parameter range.
            if (nps < 1 || npt < 1 || nps * npt > BytesLeft() / 8 + 1)
                return Fail();
            item.nps = static_cast<int>(nps);
            item.npt = static_cast<int>(npt);
            item.pars.resize(static_cast<std::size_t>(nps) + 1);
            item.part.resize(static_cast<std::size_t>(npt) + 1);
            for (double& p : item.pars)
                if (!ReadReal(p))
                    return false;
            for (double& p : item.part)
                if (!ReadReal(p))
                    return false;
            item.patches.resize(static_cast<std::size_t>(nps * npt));
            for (SPatchData& patch : item.patches) {
                std::int64_t ords = 0, ordt = 0;
                if (!ReadInt(ords) || !ReadInt(ordt))
                    return false;
                // Both orders are checked before the array is sized, which keeps a patch to at
                // most 16 x 16 = 256 coefficients.
                if (ords < 1 || ords > kMaxPatchOrder || ordt < 1 || ordt > kMaxPatchOrder)
                    return Fail();
                patch.ords = static_cast<int>(ords);
                patch.ordt = static_cast<int>(ordt);
                patch.coefficients.resize(static_cast<std::size_t>(ords * ordt));
                // The file gives all x values of the patch, then all y, then all z, so the array
                // is walked three times.
                for (int d = 0; d < 3; ++d)
                    for (CVertex& c : patch.coefficients)
                        if (!ReadReal(c[d]))
                            return false;
            }
            return true;
        }
        if (keyword == "CONS") {
            item.kind = VDA_CONS;
            double s1 = 0.0, s2 = 0.0;
            // The curve is held only so that Read can mark it as referenced; s1 and s2 are read
            // and dropped. Face loops are built from the two-dimensional polynomial that follows.
            if (!ReadReference(item.surface) || !ReadReference(item.curve) || !ReadReal(s1) || !ReadReal(s2))
                return false;
            return ReadPoly(item.poly, 2);
        }
        if (keyword == "FACE") {
            item.kind = VDA_FACE;
            std::int64_t m = 0;
            if (!ReadReference(item.surface) || !ReadCount(m, 8))
                return false;
            // BuildFace hands this item to BuildSurface, which indexes its patches; another kind
            // would have none.
            if (item.surface->kind != VDA_SURF)
                return Fail();
            item.loops.resize(static_cast<std::size_t>(m));
            for (auto& loop : item.loops) {
                if (!ReadCount(n, 6))
                    return false;
                loop.resize(static_cast<std::size_t>(n));
                for (SRecord& rec : loop) {
                    if (!ReadReference(rec.cons) || !ReadReal(rec.w1) || !ReadReal(rec.w2))
                        return false;
                    // The loop is built from this item's polynomial, which has to be the plane
                    // curve of a CONS.
                    if (rec.cons->kind != VDA_CONS)
                        return Fail();
                }
            }
            return true;
        }
        if (keyword == "TOP") {
            item.kind = VDA_TOP;
            std::int64_t m = 0;
            if (!ReadCount(m, 8))
                return false;
            ItemPtr ref;
            // Nothing of a TOP is kept, but its references must resolve. A pair has two sides,
            // each a name, a count and that many entries of a name with two numbers; one integer
            // closes the pair.
            for (std::int64_t pair = 0; pair < m; ++pair) {
                for (int side = 0; side < 2; ++side) {
                    if (!ReadReference(ref) || !ReadCount(n, 6))
                        return false;
                    for (std::int64_t k = 0; k < n; ++k)
                        if (!ReadReference(ref) || !ReadReal(r) || !ReadReal(r))
                            return false;
                }
                if (!ReadInt(n))
                    return false;
            }
            return true;
        }
        if (keyword == "GROUP") {
            item.kind = VDA_GROUP;
            if (!ReadCount(n, 2))
                return false;
            for (std::int64_t k = 0; k < n; ++k) {
                ItemPtr member;
                if (!ReadReference(member))
                    return false;
                // Items other than groups have depth 0, so a group of curves gets 1 and a group
                // holding that group gets 2. The limit below bounds the recursion in Build.
                item.depth = std::max(item.depth, member->depth + 1);
                item.members.push_back(member);
            }
            if (item.depth > kMaxGroupDepth)
                return Fail();
            return true;
        }
        if (keyword == "HEADER") {
            item.kind = VDA_HEADER;
            if (!ReadCount(n, 80))
                return false;
            bool atEnd = false;
            // Header lines are free text: they are taken as they come, without a test for comments
            // or continuation, though their sequence numbers must still rise.
            for (std::int64_t k = 0; k < n; ++k)
                if (!ReadStatementLine(atEnd)) {
                    if (atEnd)
                        Fail();
                    return false;
                }
            m_pos = m_text.size();
            return true;
        }
        if (keyword == "TMAT") {
            for (int i = 0; i < 12; ++i)
                if (!ReadReal(r))
                    return false;
            return true;
        }
        if (keyword == "TLIST") {
            std::string name;
            if (!ReadItemName(name) || !ReadCount(n, 2))
                return false;
            // These names are not looked up, so a list may hold names that no statement has
            // defined.
            for (std::int64_t k = 0; k < n; ++k)
                if (!ReadItemName(name))
                    return false;
            return true;
        }
        // Read lets only the keywords of its table through, so one added there needs a branch
        // above or it fails here.
        return Fail();
    }

    // ---- conversion
    std::unique_ptr<CGeo> Build(SItem& item);
    std::unique_ptr<CBezSurf> BuildSurface(const SItem& item);
    std::unique_ptr<CGeo> BuildFace(const SItem& item);

    CCadJob& m_job;
    CTextLines m_lines;
    // A view into the file's bytes, replaced by ReadStatementLine; a token to be kept past the
    // next line has to be copied.
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::int32_t m_lastSeq = 0; // last sequence number met
    std::int32_t m_lineNo = 0;  // file line of the text being read
    // By name, for the references; a hash table, as a tree's look-ups (several a statement) miss
    // the cache more the bigger the file grows. Nothing iterates it: file order is m_order's.
    std::unordered_map<std::string, ItemPtr> m_items;
    // Keeps items whose name was defined again later, too; the conversion pass compares them with
    // the map to skip them.
    std::vector<ItemPtr> m_order;
};

// Gives a new surface on each call, so callers may change the result freely. The item must be a
// complete SURF, because the indices below rely on the array sizes its statement set.
std::unique_ptr<CBezSurf> CVdaReader::BuildSurface(const SItem& item)
{
    CPatchGrid grid;
    grid.SetSize(static_cast<std::uint32_t>(item.nps), static_cast<std::uint32_t>(item.npt));
    for (int t = 0; t < item.npt; ++t)
        for (int s = 0; s < item.nps; ++s) {
            // Patches lie with s fastest: with 3 patches along s, the one at s = 2, t = 1 is
            // number 1 * 3 + 2 = 5. The coefficients inside a patch follow the same pattern.
            const SPatchData& data = item.patches[static_cast<std::size_t>(t * item.nps + s)];
            CPointGrid net(static_cast<std::uint32_t>(data.ords), static_cast<std::uint32_t>(data.ordt));
            for (int r = 0; r < data.ordt; ++r)
                for (int c = 0; c < data.ords; ++c)
                    net(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)) =
                        data.coefficients[static_cast<std::size_t>(r * data.ords + c)];
            CPatch patch(std::move(net));
            // The file's coefficients are those of powers of the parameters, so each patch is
            // converted before it goes into the grid.
            patch.FromPowerBasis(1.0, 1.0);
            grid(static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t)) = std::move(patch);
        }
    return std::make_unique<CBezSurf>(grid, Breakpoints(item.pars), Breakpoints(item.part), CString(item.name));
}

// Several faces may lie on one SURF, so each builds its own copy and trims that. The loops are
// polylines joined from the CONS parts; the first is the outer boundary, the others are holes.
std::unique_ptr<CGeo> CVdaReader::BuildFace(const SItem& item)
{
    std::unique_ptr<CBezSurf> surface = BuildSurface(*item.surface);
    std::vector<CVertexArray> loops;
    for (const auto& records : item.loops) {
        CVertexArray loop;
        for (const SRecord& rec : records) {
            std::unique_ptr<CCpoly> piece = MakePoly(rec.cons->poly);
            // The part is cut with its bounds in rising order, and the direction is restored on
            // the points: w1 = 1, w2 = 0 cuts 0 to 1 and then reverses the polyline.
            piece->GetPart(std::min(rec.w1, rec.w2), std::max(rec.w1, rec.w2));
            std::unique_ptr<CVertexArray> points = piece->GetPolyline(0, kFormatLoopTolerance, kLoopMaxLength);
            if (!points)
                continue;
            if (rec.w2 < rec.w1)
                points->Reverse();
            for (std::int64_t i = 0; i < points->GetSize(); ++i) {
                const CVertex p = points->GetAt(i);
                // Only the first point of a piece is tested against the end of the loop. A start
                // 0.0004 away replaces the last point, so the joint is not doubled; one 0.5 away
                // is added, and the loop bridges the gap with a straight step.
                if (i == 0 && loop.GetSize() > 0 && loop.GetAt(loop.GetSize() - 1).DistanceTo(p) < kFormatLoopJoin)
                    loop.SetAt(loop.GetSize() - 1, p);
                else
                    loop.Add(p);
            }
        }
        if (loop.GetSize() >= 2) {
            // Ends that nearly meet are aligned with each other; ends further apart are closed
            // explicitly. A loop of fewer than two points is left as it is.
            if (loop.GetAt(0).DistanceTo(loop.GetAt(loop.GetSize() - 1)) < kFormatLoopJoin)
                loop.ApplyEndActions(kAlignToAxes);
            else
                loop.CloseEnds();
        }
        // Added even when no piece gave points, so the first loop of the statement stays at index
        // 0 and a hole cannot move up to become the outer boundary.
        loops.push_back(std::move(loop));
    }
    surface->ClearDerivedData();
    if (!loops.empty()) {
        surface->SetOuterTrimLoop(&loops[0]);
        for (std::size_t i = 1; i < loops.size(); ++i)
            surface->AddInnerTrimLoop(&loops[i]);
        surface->NormalizeTrimLoops();
    }
    // BuildSurface named the result after the SURF; the face's own name replaces it.
    surface->SetName(CString(item.name));
    return surface;
}

// Calls itself for group members, to a depth limited when the GROUP was read. A null result means
// the kind gives no element, as for a CONS inside a group, and callers skip it. Geometry
// exceptions pass through to Read.
std::unique_ptr<CGeo> CVdaReader::Build(SItem& item)
{
    switch (item.kind) {
    case VDA_CURVE: {
        std::unique_ptr<CCpoly> poly = MakePoly(item.poly);
        auto curve = std::make_unique<CCseg>(*poly);
        curve->SetName(CString(item.name));
        return curve;
    }
    case VDA_SURF:
        return BuildSurface(item);
    case VDA_FACE:
        return BuildFace(item);
    case VDA_GROUP: {
        auto group = std::make_unique<CGroupArray>();
        group->SetName(CString(item.name));
        // Members are reached through the held items, not by name, so a group keeps the definition
        // that was valid where it was written.
        for (const ItemPtr& member : item.members)
            if (Imported(member->kind))
                if (std::unique_ptr<CGeo> geo = Build(*member))
                    group->Add(std::move(geo));
        return group;
    }
    default:
        return nullptr;
    }
}

std::unique_ptr<CGroupArray> CVdaReader::Read()
{
    ReportProgress(PROGRESS_LOAD_CAD, 0);
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Reading file: %s", {m_job.FileName()}));
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(std::min<std::size_t>(m_lines.Size(), INT32_MAX)));
    m_job.BeginProgress(static_cast<std::int64_t>(m_lines.Size()));
    std::int32_t lineCount = 0;
    std::string keyword, name;
    for (;;) {
        bool atEnd = false;
        if (!ReadStatementLine(atEnd)) {
            // A file ends with its END statement: one that stops before it was cut short, its
            // last statement maybe with it, and what it holds is named as damaged.
            if (atEnd)
                m_job.Report(CADMSG_NO_END_STATEMENT);
            break;
        }
        ++lineCount;
        if (IsComment(m_text))
            continue;
        if (!ReadKeyword(keyword))
            break;
        static constexpr std::array<const char*, 16> kStatements{"POINT", "PSET", "MDI", "CIRCLE", "CURVE", "SURF",
                                                                 "CONS", "FACE", "TOP", "HEADER", "BEGINSET",
                                                                 "ENDSET", "GROUP", "TMAT", "TLIST", "END"};
        const auto known = std::find_if(kStatements.begin(), kStatements.end(),
                                        [&keyword](const char* k) { return keyword == k; });
        if (known == kStatements.end()) {
            Fail();
            break;
        }
        auto item = std::make_shared<SItem>();
        // Points to the table's string, not to the local keyword, which the next statement
        // overwrites.
        item->keyword = *known;
        if (!ReadName(name) || !Statement(keyword, *item)) {
            Fail();
            break;
        }
        item->name = name;
        if (item->kind != VDA_NONE) {
            // A repeated name replaces the entry, and references from here on mean the new item;
            // the old one lives on in m_order and with its holders.
            m_items[name] = item;
            m_order.push_back(item);
        }
        // Whatever follows the END statement is not read.
        if (keyword == "END")
            break;
        if (m_job.ProgressDue(static_cast<std::int64_t>(m_lines.Consumed()))) {
            if (m_job.Stopped())
                return nullptr;
            ReportProgressText(PROGRESS_LABEL2, ProgressText("Lines processed: %d", {ProgressCount(static_cast<std::int64_t>(lineCount))}));
            ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(std::min<std::size_t>(m_lines.Consumed(), INT32_MAX)));
        }
    }
    // One logged error is enough to give no result at all, even when many statements before it
    // were read.
    if (m_job.Stopped() || m_job.Log().HasError())
        return nullptr;

    auto result = std::make_unique<CGroupArray>();
    result->SetName(m_job.FileName());
    // Marking waits until the whole file is read, since the holder comes after what it holds. With
    // a SURF and a FACE on it only the face becomes an element of the result; the surface is
    // converted as part of it.
    for (const ItemPtr& item : m_order)
        if (Imported(item->kind)) {
            if (item->kind == VDA_CONS && item->curve)
                item->curve->referenced = true;
            if (item->kind == VDA_FACE && item->surface)
                item->surface->referenced = true;
            if (item->kind == VDA_GROUP)
                for (const ItemPtr& member : item->members)
                    member->referenced = true;
        }
    ReportProgressText(PROGRESS_DESCRIPTION, ProgressText("Convert Elements ..."));
    const std::int64_t total = static_cast<std::int64_t>(m_order.size());
    ReportProgress(PROGRESS_SET_UPPER, static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX)));
    m_job.BeginProgress(total);
    std::int64_t i = 0;
    for (const ItemPtr& item : m_order) {
        ++i;
        // Replaced names are converted only through the items that hold them.
        const auto current = m_items.find(item->name);
        // With two curves of the same name the map holds the second, so the first is skipped here
        // unless a group builds it as a member.
        if (current == m_items.end() || current->second != item || item->referenced || !Imported(item->kind))
            continue;
        // Placed before the count, so a CONS is not counted as an element read.
        if (item->kind == VDA_CONS)
            continue;
        m_job.CountRead(item->keyword);
        // A failure costs the whole element of this level but not the file: a group with one
        // refused member is dropped entirely, and the loop goes on with the next item.
        try {
            if (std::unique_ptr<CGeo> geo = Build(*item)) {
                geo->CleanUp();
                result->Add(std::move(geo));
            }
        } catch (const CGeoException&) {
            m_job.ReportAs(m_job.Path(), CADMSG_INVALID_GEOMETRY, item->line);
            m_job.CountDropped(item->keyword);
        } catch (const CRefusedGeometry&) {
            m_job.ReportAs(m_job.Path(), CADMSG_INVALID_GEOMETRY, item->line);
            m_job.CountDropped(item->keyword);
        }
        if (m_job.ProgressDue(i)) {
            if (m_job.Stopped())
                return nullptr;
            ReportProgressText(PROGRESS_LABEL2, ProgressText("VDA element: %d / %d", {ProgressCount(static_cast<std::int64_t>(i)),
                                                                                     ProgressCount(static_cast<std::int64_t>(total))}));
            ReportProgress(PROGRESS_SET_POS, static_cast<std::int32_t>(std::min<std::int64_t>(i, INT32_MAX)));
        }
    }
    ReportProgress(PROGRESS_END, 0);
    m_job.ReportDropped();
    return result;
}

} // namespace

// The bytes are only viewed, not copied, so they must stay valid until the call returns.
std::unique_ptr<CGroupArray> ReadVdaBytes(CCadJob& job, std::string_view bytes)
{
    CVdaReader reader(job, bytes);
    std::unique_ptr<CGroupArray> result = reader.Read();
    // Read returns early after a stop or an error without ending the progress display, so it is
    // ended here for those paths too.
    ReportProgress(PROGRESS_END, 0);
    return result;
}

std::unique_ptr<CGroupArray> ReadVdaFile(CCadJob& job)
{
    // Owns the buffer that the reader's views point into, so it has to live until ReadVdaBytes has
    // returned.
    SFileBytes bytes;
    if (!ReadJobFile(job, bytes))
        return nullptr;
    return ReadVdaBytes(job, bytes.View());
}

