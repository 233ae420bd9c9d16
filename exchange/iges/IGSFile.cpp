#include "exchange/iges/IGSFile.h"

#include "exchange/CadJob.h"
#include "exchange/iges/IgesItem.h"
#include "exchange/text/CharClass.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>

namespace {

// A line longer than this is read in pieces, as a fixed record buffer would read it.
constexpr std::size_t kLineWindow = 178;
constexpr std::size_t kRecordLength = 80;
constexpr double kMicroinch = 0.0000254; // mm
constexpr std::size_t kSequenceColumn = 73; // 0-based column 74
constexpr std::size_t kLetterColumn = 72;   // 0-based column 73
constexpr std::size_t kParameterWidth = 64;
constexpr std::size_t kDataWidth = 72;

bool IsIntChar(char c)
{
    return IsDigit(c) || c == '+' || c == '-';
}

// A decimal integer from the start of the text: an optional sign, then digits up to the first
// other character; saturated to 32 bits.
std::int32_t ParseInt(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t v = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > std::int64_t(INT32_MAX) + 1)
            v = std::int64_t(INT32_MAX) + 1;
    }
    if (negative)
        v = -v;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The sequence number of a line: digits from column 74 after leading blanks; 0 when the line is
// too short, has none, or it does not fit.
std::int32_t SequenceNumberOf(std::string_view line)
{
    if (line.size() < kRecordLength)
        return 0;
    std::size_t i = kSequenceColumn;
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::int64_t v = 0;
    for (; i < line.size() && IsDigit(line[i]); ++i) {
        v = v * 10 + (line[i] - '0');
        if (v > INT32_MAX)
            return 0;
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

bool IsSupportedIgesType(std::int32_t type)
{
    switch (type) {
    case 100: case 102: case 104: case 106: case 108: case 110: case 112: case 114: case 116:
    case 118: case 120: case 122: case 123: case 124: case 126: case 128: case 140: case 141:
    case 142: case 143: case 144: case 186: case 190: case 192: case 194: case 196: case 198:
    case 212: case 308: case 314: case 402: case 406: case 408: case 410: case 502: case 504:
    case 508: case 510: case 514:
        return true;
    default:
        return false;
    }
}

double IgesUnitFactor(std::int32_t unitFlag)
{
    switch (unitFlag) {
    case 1: return 25.4;
    case 4: return 304.8;
    case 5: return 1609347.2187;
    case 6: return 1000.0;
    case 7: return 1000000.0;
    case 8: return 0.0254;
    case 9: return 0.001;
    case 10: return 10.0;
    case 11: return kMicroinch;
    default: return 1.0; // 2 millimetre, 3 a named unit that is not interpreted, anything else
    }
}

CString IgesText(std::string_view bytes)
{
    return CString::IsValidUtf8(bytes) ? CString::FromUtf8(bytes) : CString::FromCp1252(bytes);
}

CIGSFile::CIGSFile(CCadJob& job) : m_job(job) {}

std::size_t CIGSFile::EntityBytesLeft() const
{
    if (m_atRecordDelim)
        return 0;
    std::size_t left = m_cursor < m_width ? m_width - m_cursor : 0;
    // The P records that follow and name the same directory entry in columns 66-72; a file
    // whose current record does not name the entry there is bounded by the rest of the file.
    const std::int32_t de = 2 * m_reading + 1;
    const auto pointerOf = [this](const SLine& l) {
        if (l.letter != 'P' || l.seq == 0 || l.length < kLetterColumn)
            return -1;
        return ParseInt(TrimLeft(m_bytes.substr(l.offset + kParameterWidth, kLetterColumn - kParameterWidth)));
    };
    if (!m_hasCurrent || pointerOf(m_lines[m_current]) != de)
        return DataBytesLeft();
    for (std::size_t i = m_next; i < m_lines.size() && pointerOf(m_lines[i]) == de; ++i)
        left += kParameterWidth;
    return left;
}

bool CIGSFile::CountFits(std::int64_t count, std::int64_t perValue) const
{
    if (count < 0 || perValue < 1)
        return false;
    // Every value takes at least its delimiter.
    const std::size_t left = EntityBytesLeft();
    return count <= static_cast<std::int64_t>(left) / perValue;
}

void CIGSFile::SetBytes(std::string_view bytes)
{
    m_bytes = bytes;
    SplitLines();
    m_next = 0;
    m_hasCurrent = false;
    m_seq = 0;
    m_letter = 0;
    m_cursor = 0;
    m_width = kDataWidth;
    m_sectionState = 0;
    m_indexBuilt = false;
    m_seqLines.clear();
}

namespace {

// What may follow the last record of a file of fixed records: a line end, padding blanks, an
// end-of-file mark (^Z) or zero bytes, as copies and transfers through other systems add them.
bool IsRecordTrailer(char c)
{
    return c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '\x1a' || c == '\0';
}

// The bytes of the records without what trails the last one (the last record ends in its
// sequence number, so no byte of it is taken).
std::string_view WithoutTrailer(std::string_view bytes)
{
    std::size_t end = bytes.size();
    while (end > 0 && IsRecordTrailer(bytes[end - 1]))
        --end;
    return bytes.substr(0, end);
}

// A file of fixed 80-byte records without line ends (written record by record, as on
// mainframes and by some exporters): no line feed or carriage return before what trails the
// last record, and the first record ends in the start section's letter and a sequence number.
bool IsFixedRecordFile(std::string_view bytes)
{
    bytes = WithoutTrailer(bytes);
    if (bytes.size() <= kRecordLength || bytes.find_first_of("\r\n") != std::string_view::npos)
        return false;
    if (bytes[kLetterColumn] != 'S')
        return false;
    const std::string_view seq = bytes.substr(kSequenceColumn, kRecordLength - kSequenceColumn);
    return seq.find_first_not_of(" 0123456789") == std::string_view::npos && seq.back() >= '0' && seq.back() <= '9';
}

} // namespace

void CIGSFile::SplitLines()
{
    m_lines.clear();
    if (IsFixedRecordFile(m_bytes)) {
        const std::string_view records = WithoutTrailer(m_bytes);
        for (std::size_t offset = 0; offset < records.size(); offset += kRecordLength) {
            const std::string_view line = records.substr(offset, kRecordLength);
            const char letter = line.size() > kLetterColumn ? line[kLetterColumn] : 0;
            m_lines.push_back({offset, static_cast<std::uint32_t>(line.size()), SequenceNumberOf(line), letter});
        }
        return;
    }
    CTextLines lines(m_bytes, kLineWindow);
    std::string_view line;
    while (lines.Next(line)) {
        const std::int32_t seq = SequenceNumberOf(line);
        const char letter = line.size() > kLetterColumn ? line[kLetterColumn] : 0;
        m_lines.push_back({static_cast<std::size_t>(line.data() - m_bytes.data()), static_cast<std::uint32_t>(line.size()),
                           seq, letter});
    }
}

std::string_view CIGSFile::Line() const
{
    if (!m_hasCurrent)
        return {};
    const SLine& l = m_lines[m_current];
    return m_bytes.substr(l.offset, l.length);
}

char CIGSFile::At(std::size_t column) const
{
    const std::string_view line = Line();
    return column < line.size() ? line[column] : ' ';
}

void CIGSFile::MakeCurrent(std::size_t index)
{
    m_hasCurrent = true;
    m_current = index;
    m_next = index + 1;
    m_seq = m_lines[index].seq;
    m_letter = m_lines[index].letter;
    m_width = m_letter == 'P' ? kParameterWidth : kDataWidth;
    m_cursor = 0;
}

void CIGSFile::LogBadRecord(std::int32_t previousSeq)
{
    std::int32_t code = CADMSG_FAILED;
    switch (m_sectionState) {
    case 2: code = CADMSG_IGES_GLOBAL; break;
    case 3: code = CADMSG_IGES_DIRECTORY; break;
    case 4: code = CADMSG_IGES_PARAMETER; break;
    default: break;
    }
    m_job.Report(code, previousSeq);
}

CIGSFile::ERead CIGSFile::Advance()
{
    if (m_next >= m_lines.size())
        return ERead::End;
    const std::size_t index = m_next++;
    if (m_lines[index].seq == 0) {
        LogBadRecord(m_seq);
        // The record before stays current; the next token reads on behind the rejected line.
        m_cursor = m_width;
        return ERead::Bad;
    }
    MakeCurrent(index);
    return ERead::Ok;
}

int CIGSFile::ReadLine()
{
    return Advance() == ERead::Ok ? 1 : 0;
}

int CIGSFile::SkipBlanks()
{
    for (;;) {
        while (m_cursor < m_width && IsBlank(At(m_cursor)))
            ++m_cursor;
        if (m_cursor < m_width)
            break;
        if (!ReadLine())
            return 0;
    }
    const char c = At(m_cursor);
    // The parameter delimiter wins: between the first two global parameters both may be ';'
    // (a file that separates parameters by ';' before it names its record delimiter).
    m_atParamDelim = c == m_paramDelim;
    m_atRecordDelim = !m_atParamDelim && c == m_recordDelim;
    return 1;
}

int CIGSFile::ReadInt(std::int32_t& value)
{
    value = 0;
    if (!SkipBlanks())
        return 0;
    if (!m_atParamDelim && !m_atRecordDelim) {
        if (!IsIntChar(At(m_cursor)))
            return 0;
        const std::size_t start = m_cursor;
        while (m_cursor < m_width && IsIntChar(At(m_cursor)))
            ++m_cursor;
        value = ParseInt(Line().substr(start, m_cursor - start));
    }
    // The character after the number is taken as the delimiter without looking at it.
    if (SkipBlanks() && !m_atRecordDelim)
        ++m_cursor;
    return 1;
}

int CIGSFile::ReadReal(double& value)
{
    value = 0.0;
    if (!SkipBlanks())
        return 0;
    if (!m_atParamDelim && !m_atRecordDelim) {
        if (!IsNumberChar(At(m_cursor))) {
            m_job.Report(CADMSG_SYNTAX_IGES, m_seq);
            return 0;
        }
        std::string text;
        while (m_cursor < m_width && IsNumberChar(At(m_cursor))) {
            const char c = At(m_cursor++);
            text.push_back(c == 'D' || c == 'd' ? 'E' : c);
        }
        // As far as a decimal conversion accepts: "1.0E+" reads 1.0, a lone "." reads 0.
        std::size_t begin = text.size() > 1 && text[0] == '+' && text[1] != '-' ? 1 : 0;
        double v = 0.0;
        const auto [end, ec] = std::from_chars(text.data() + begin, text.data() + text.size(), v);
        (void)end;
        if (ec == std::errc::result_out_of_range) {
            // Beyond a double: no coordinate of a real part.
            m_job.Report(CADMSG_SYNTAX_IGES, m_seq);
            return 0;
        }
        value = ec == std::errc() ? v : 0.0;
    }
    if (SkipBlanks() && !m_atRecordDelim)
        ++m_cursor;
    return 1;
}

int CIGSFile::ReadString(std::string& value)
{
    std::int32_t n = 0;
    if (!ReadInt(n))
        return 0;
    if (n <= 0) {
        value.clear();
        if (m_atParamDelim || m_atRecordDelim)
            return 1;
    } else {
        if (m_cursor == 0 || At(m_cursor - 1) != 'H')
            return 0;
        // Appended as read: the file's bytes bound the string, not the count.
        std::string text;
        for (std::int32_t i = 0; i < n; ++i) {
            if (m_cursor >= m_width && !ReadLine())
                return 0;
            text.push_back(At(m_cursor++));
        }
        value = std::move(text);
    }
    if (SkipBlanks() && !m_atRecordDelim)
        ++m_cursor;
    return 1;
}

int CIGSFile::ReadPointers(std::int32_t n, std::vector<std::int32_t>& pointers)
{
    pointers.clear();
    if (n < 0 || static_cast<std::size_t>(n) > DataBytesLeft())
        return 0;
    pointers.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t p = 0;
        if (!ReadInt(p) || p <= 0)
            return 0;
        pointers.push_back(p / 2);
    }
    return 1;
}

std::size_t CIGSFile::DataBytesLeft() const
{
    const std::size_t here = m_cursor < m_width ? m_width - m_cursor : 0;
    return here + (m_lines.size() - std::min(m_next, m_lines.size())) * kParameterWidth;
}

void CIGSFile::BuildParameterIndex()
{
    m_indexBuilt = true;
    m_firstP = m_lines.size();
    m_badBeforeP = m_lines.size();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].seq == 0) {
            if (m_badBeforeP == m_lines.size())
                m_badBeforeP = i;
        } else if (m_lines[i].letter == 'P') {
            m_firstP = i;
            break;
        }
    }
    m_cleanEnd = m_lines.size();
    for (std::size_t i = m_firstP; i < m_lines.size(); ++i) {
        if (m_lines[i].seq == 0) {
            m_cleanEnd = i;
            break;
        }
        m_seqLines[m_lines[i].seq].push_back(i);
    }
}

int CIGSFile::SeekParameterData(std::int32_t sequenceNumber)
{
    if (!m_indexBuilt)
        BuildParameterIndex();
    std::size_t start = 0;
    if (m_hasCurrent && m_letter == 'P' && m_seq <= sequenceNumber) {
        start = m_current;
    } else {
        // Rewind: the records before the first P record are read again.
        if (m_badBeforeP < m_firstP) {
            LogBadRecord(m_badBeforeP > 0 ? m_lines[m_badBeforeP - 1].seq : 0);
            m_next = m_badBeforeP + 1;
            return 0;
        }
        if (m_firstP == m_lines.size()) {
            m_next = m_lines.size();
            return 0;
        }
        start = m_firstP;
    }
    m_sectionState = 4;
    if (start >= m_firstP && start < m_cleanEnd) {
        if (auto it = m_seqLines.find(sequenceNumber); it != m_seqLines.end()) {
            const auto hit = std::lower_bound(it->second.begin(), it->second.end(), start);
            if (hit != it->second.end()) {
                MakeCurrent(*hit);
                return 1;
            }
        }
        // Reading on would stop at the first rejected line or at the end.
        if (m_cleanEnd < m_lines.size()) {
            MakeCurrent(m_cleanEnd - 1);
            Advance();
        } else {
            MakeCurrent(m_lines.size() - 1);
            m_next = m_lines.size();
        }
        return 0;
    }
    // Behind a rejected line: read on record by record.
    MakeCurrent(start);
    while (m_seq != sequenceNumber)
        if (!ReadLine())
            return 0;
    return 1;
}

int CIGSFile::ReadDirField(int field, std::int32_t& value)
{
    value = 0;
    const std::size_t first = static_cast<std::size_t>(field) * 8;
    std::string digits;
    for (std::size_t c = first; c < first + 8; ++c) {
        const char ch = At(c);
        if (ch == ' ')
            continue;
        if (!IsIntChar(ch)) {
            m_job.Report(CADMSG_SYNTAX_IGES, m_seq);
            return 0;
        }
        digits.push_back(ch);
    }
    value = ParseInt(digits);
    return 1;
}

int CIGSFile::ReadStatusPair(int pair, std::int32_t& value)
{
    value = 0;
    const std::size_t first = 64 + static_cast<std::size_t>(pair) * 2;
    std::string digits;
    for (std::size_t c = first; c < first + 2; ++c) {
        const char ch = At(c);
        if (ch == ' ')
            continue;
        if (!IsIntChar(ch)) {
            m_job.Report(CADMSG_IGES_DIRECTORY, m_seq);
            return 0;
        }
        digits.push_back(ch);
    }
    value = ParseInt(digits);
    return 1;
}

int CIGSFile::ReadGlobalSection()
{
    const auto fail = [this] {
        m_job.Report(CADMSG_IGES_GLOBAL, m_seq);
        return 0;
    };
    do {
        if (!ReadLine())
            return fail();
    } while (m_letter != 'G');
    m_sectionState = 2;

    std::string s;
    std::int32_t i = 0;
    double r = 0.0;
    if (!ReadString(s))
        return fail();
    if (!s.empty())
        m_paramDelim = s[0];
    if (!ReadString(s))
        return fail();
    if (!s.empty())
        m_recordDelim = s[0];
    for (int k = 3; k <= 6; ++k)
        if (!ReadString(s))
            return fail();
    for (int k = 7; k <= 11; ++k)
        if (!ReadInt(i))
            return fail();
    if (!ReadString(s) || !ReadReal(r))
        return fail();
    std::int32_t unitFlag = 0;
    if (!ReadInt(unitFlag))
        return fail();
    m_unitFactor = IgesUnitFactor(unitFlag);
    if (!ReadString(s) || !ReadInt(i) || !ReadReal(r) || !ReadString(s) || !ReadReal(r) || !ReadReal(r) ||
        !ReadString(s) || !ReadString(s))
        return fail();
    const bool complete = m_atRecordDelim || (m_cursor > 0 && At(m_cursor - 1) == m_recordDelim);
    if (!complete) {
        std::int32_t version = 0;
        if (!ReadInt(version))
            return fail();
        if (version >= 5 && !ReadInt(i))
            return fail();
    }
    return 1;
}

int CIGSFile::ReadDirectorySection()
{
    m_items.clear();
    m_entries.clear();
    m_entries.reserve(1000);
    const auto fail = [this] {
        m_job.Report(CADMSG_IGES_DIRECTORY, m_seq);
        return 0;
    };
    do {
        if (!ReadLine())
            return fail();
    } while (m_letter != 'D' && m_letter != 'P');
    m_sectionState = 3;

    while (m_letter == 'D') {
        if (m_seq % 2 == 0)
            break;
        CIgesDirEntry e;
        const std::int32_t firstSeq = m_seq;
        std::int32_t f[8] = {};
        for (int k = 0; k < 8; ++k)
            if (!ReadDirField(k, f[k]))
                return fail();
        std::int32_t status[4] = {};
        for (int k = 0; k < 4; ++k)
            if (!ReadStatusPair(k, status[k]))
                return fail();
        if (!ReadLine() || m_letter != 'D' || m_seq % 2 != 0)
            return fail();
        std::int32_t type2 = 0;
        if (!ReadDirField(0, type2) || type2 != f[0])
            return fail();
        std::int32_t g[4] = {};
        for (int k = 0; k < 4; ++k)
            if (!ReadDirField(k + 1, g[k]))
                return fail();
        std::int32_t subscript = 0;
        if (!ReadDirField(8, subscript))
            return fail();
        e.type = f[0];
        e.parameterPointer = f[1];
        e.structure = f[2];
        e.lineFont = f[3];
        e.level = f[4];
        e.view = f[5];
        e.transformation = f[6] == 0 ? -1 : f[6] / 2;
        e.labelDisplay = f[7];
        e.blankStatus = status[0];
        e.subordinate = status[1];
        e.entityUse = status[2];
        e.hierarchy = status[3];
        e.ordinal = m_seq / 2;
        e.lineWeight = g[0];
        e.colour = g[1];
        e.parameterLineCount = g[2] == 0 ? 1 : g[2];
        e.form = g[3];
        std::string_view label = Line().substr(56, 8);
        while (!label.empty() && label.front() == ' ')
            label.remove_prefix(1);
        while (!label.empty() && label.back() == ' ')
            label.remove_suffix(1);
        e.label = std::string(label);
        e.subscript = subscript == 0 ? firstSeq : subscript;
        m_entries.push_back(std::move(e));

        const ERead next = Advance();
        if (next == ERead::End)
            break;
        if (next == ERead::Bad)
            return fail();
    }
    if (m_entries.empty())
        return fail();
    return 1;
}

bool CIGSFile::ReadSections()
{
    if (!ReadJobFile(m_job, m_file))
        return false;
    SetBytes(m_file.View());
    return ReadGlobalSection() && ReadDirectorySection();
}
