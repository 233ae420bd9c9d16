// The IGES writer's frame: records, the start, global and terminate sections, directory entries,
// parameter pieces and the file (IgesWriter.h).

#include "exchange/iges/IgesWriter.h"

#include "exchange/CadJob.h"
#include "exchange/ExportReadBack.h"
#include "exchange/iges/IGSFile.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringTable.h"
#include "foundation/TimeFormat.h"
#include "foundation/VersionInfo.h"
#include "geometry/core/GroupArray.h"
#include "geometry/surfaces/Surface.h"
#include "platform/CLocaleNumbers.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdarg>
#include <ctime>

namespace {

// Columns of data in a record. The section letter and a seven-digit number follow, which makes 72
// + 1 + 7 = 80.
constexpr std::size_t kDataWidth = 72;
// Parameter records keep eight of the data columns for a blank and the seven-digit number of their
// directory entry: 64 + 1 + 7 = 72.
constexpr std::size_t kParameterWidth = 64;
// The label in front of the file name takes 20 columns, so 20 + 51 = 71 stays within one record.
constexpr std::size_t kStartNameBytes = 51;
constexpr std::uint32_t kTextDateFormat = 30119;
constexpr std::uint32_t kTextNativeSystem = 31345;
constexpr const char* kSender = "BRUNOK Software";
// Integers are written as such below this magnitude (the range of a 64-bit integer).
constexpr double kIntegerLimit = 9.2e18;
// Significant digits: 10 at the setting 0; more than a double holds add nothing (and would
// overflow the number's buffer).
constexpr int kDefaultDigits = 10;
constexpr int kMaxDigits = 17;

// The place of a section in m_counts. Letters other than S, G, D and P share place 4, which is
// where the terminate record is counted.
int SectionIndex(char letter)
{
    switch (letter) {
    case 'S':
        return 0;
    case 'G':
        return 1;
    case 'D':
        return 2;
    case 'P':
        return 3;
    default:
        return 4;
    }
}

__attribute__((format(printf, 3, 4))) int FormatInto(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = platform::VFormatC(buffer, size, format, args);
    va_end(args);
    // Gives the number of characters really in the buffer, not the length the text would have had:
    // 70 characters for 64 bytes give 63, and a formatting error gives 0. The size must be at
    // least 1.
    return n < 0 ? 0 : (static_cast<std::size_t>(n) < size ? n : static_cast<int>(size) - 1);
}

// "%7u" of a count, into seven bytes.
void Right7(std::uint32_t value, char* out)
{
    // Filled from the right: 123 becomes four blanks and 123, and 0 becomes six blanks and 0.
    // Above 9999999 just the last seven digits remain, so the field keeps its width.
    for (int i = 6; i >= 0; --i) {
        out[i] = value == 0 && i < 6 ? ' ' : static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// At most `bytes` bytes of UTF-8 text, cut in front of a character that does not fit whole.
std::string_view CutUtf8(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t n = bytes;
    // Steps back while the first byte left out is a continuation byte. If a two-byte character
    // takes bytes 7 and 8, a cut at 8 moves to 7 and leaves the character out whole.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u)
        --n;
    return text.substr(0, n);
}

CString ResText(std::uint32_t id, const char* fallback)
{
    const CString text = LoadResString(id);
    return text.IsEmpty() ? CString(fallback) : text;
}

} // namespace

// The time is taken once here, so the start section and both stamps of the global section agree
// however long the export runs.
CIgesWriter::CIgesWriter(CCadJob& job, const SIgesWriteOptions& options)
    : m_job(job), m_options(options), m_time(static_cast<std::int64_t>(std::time(nullptr)))
{
}

bool CIgesWriter::CheckAborted()
{
    return m_job.Stopped();
}

std::int32_t CIgesWriter::RecordCount(char letter) const
{
    return m_counts[SectionIndex(letter)];
}

void CIgesWriter::CRecordBlocks::Append(const char* data, std::size_t n)
{
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    // A block is not grown beyond its capacity; a new one is opened instead, so written records
    // are not copied again. One block of 1048576 bytes holds at least 12787 records of 82 bytes.
    if (m_blocks.empty() || m_blocks.back().size() + n > m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlock, n));
    }
    m_blocks.back().append(data, n);
    m_size += n;
}

CIgesWriter::CRecordBlocks& CIgesWriter::Target()
{
    // Directory and parameter records are produced in turn, but the file needs the whole directory
    // first. Two stores keep them apart, and the terminate record goes behind the parameters.
    return m_letter == 'P' || m_letter == 'T' ? m_params : m_head;
}

void CIgesWriter::Emit()
{
    const int section = SectionIndex(m_letter);
    ++m_counts[section];
    // The whole record (80 bytes and CR LF) is built here and appended at once. Only a directory
    // field beyond eight digits could be wider than the data columns; it cannot spill over.
    const std::size_t width = m_letter == 'P' ? kParameterWidth : kDataWidth;
    if (m_record.size() > width)
        m_record.resize(width);
    char line[82];
    std::memcpy(line, m_record.data(), m_record.size());
    if (m_letter == 'P') {
        // Blanks run one column past the parameter data, to column 65. The number after them is
        // the one the directory entry will get, since WriteDirEntry comes after the entity's
        // parameters and takes m_counts[2] + 1 as well.
        std::memset(line + m_record.size(), ' ', kParameterWidth + 1 - m_record.size());
        Right7(static_cast<std::uint32_t>(m_counts[2] + 1), line + kParameterWidth + 1);
    } else {
        std::memset(line + m_record.size(), ' ', kDataWidth - m_record.size());
    }
    line[kDataWidth] = m_letter;
    Right7(static_cast<std::uint32_t>(m_counts[section]), line + kDataWidth + 1);
    line[80] = '\r';
    line[81] = '\n';
    Target().Append(line, sizeof line);
    m_record.clear();
}

void CIgesWriter::EmitText(std::string_view text)
{
    // Replaces what is pending in m_record, so callers have to flush with NewRecord first.
    m_record.assign(text);
    Emit();
}

void CIgesWriter::NewRecord()
{
    // An empty record is not written, so repeated calls add no blank lines and do not disturb the
    // count.
    if (!m_record.empty())
        Emit();
}

void CIgesWriter::WritePiece(std::string_view piece, bool close)
{
    const std::size_t width = m_letter == 'P' ? kParameterWidth : kDataWidth;
    // A piece that does not fit moves whole to the next record, and since its delimiter is part of
    // it the two are not parted. With 60 of 64 columns used, a piece of 6 starts a new record. One
    // of 150 gives two full records and leaves 22 pending.
    if (!piece.empty() && m_record.size() + piece.size() > width) {
        NewRecord();
        // Only a long string is wider than a record: it runs on into the next ones.
        while (piece.size() > width) {
            m_record.assign(piece.substr(0, width));
            Emit();
            piece.remove_prefix(width);
        }
    }
    m_record.append(piece);
    if (close)
        NewRecord();
}

namespace {

// The text of a real (IgesWriter.h) into `text` (room for 40 bytes); returns its length.
// std::to_chars gives what printf gives in the "C" locale, without a locale switch per value.
std::size_t FormatRealInto(double value, std::int32_t digits, double integerTolerance, char* text)
{
    constexpr std::size_t kRoom = 40;
    char* const end = text + kRoom;
    std::to_chars_result r{text, std::errc()};
    // Rounds to the nearest whole number, halves away from zero. A value closer to it than the
    // tolerance is written as that number, so 2.9999999999 with a tolerance of 1e-9 gives 3 and
    // then the point. The limit keeps the cast to long long in range.
    const double a = std::trunc(value >= 0.0 ? value + 0.5 : value - 0.5);
    if (std::isfinite(value) && std::fabs(value - a) < integerTolerance && std::fabs(a) < kIntegerLimit)
        r = std::to_chars(text, end, static_cast<long long>(a));
    else if (!std::isfinite(value))
        return static_cast<std::size_t>(FormatInto(text, kRoom, "%G", value));
    else
        r = std::to_chars(text, end, value, std::chars_format::general,
                          digits > 0 ? std::min(static_cast<int>(digits), kMaxDigits) : kDefaultDigits);
    std::size_t n = static_cast<std::size_t>(r.ptr - text);
    bool point = false;
    std::size_t e = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '.')
            point = true;
        else if (text[i] == 'e') {
            text[i] = 'E';
            e = i;
        }
    }
    // A real must carry a decimal point, or it would read as an integer. It goes in front of the
    // exponent, or at the end if there is none: 3 becomes 3. and 1e+20 becomes 1.E+20.
    if (!point) {
        for (std::size_t i = n; i > e; --i)
            text[i] = text[i - 1];
        text[e] = '.';
        ++n;
    }
    return n;
}

} // namespace

std::string CIgesWriter::FormatReal(double value) const
{
    char text[48];
    return std::string(text, FormatRealInto(value, m_options.digits, m_options.integerTolerance, text));
}

void CIgesWriter::WriteReal(double value, char delimiter)
{
    // Formatted into a local buffer: a real is the most frequent piece and allocates nothing.
    char text[48];
    std::size_t n = FormatRealInto(value, m_options.digits, m_options.integerTolerance, text);
    // The formatter uses at most 40 bytes and may add a point; the delimiter still fits in the 48.
    text[n++] = delimiter;
    WritePiece(std::string_view(text, n), delimiter == ';');
}

void CIgesWriter::WriteReals(const double* values, std::size_t n, char last)
{
    // The last value takes the closing delimiter, the others a comma. With n = 0 nothing is
    // written, not even the delimiter, so the caller must see to it.
    for (std::size_t i = 0; i < n; ++i)
        WriteReal(values[i], i + 1 < n ? ',' : last);
}

void CIgesWriter::WriteInt(std::int64_t value, char delimiter)
{
    char text[32];
    // One byte is held back for the delimiter; a 64-bit integer needs at most 20 characters with
    // its sign.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, static_cast<long long>(value));
    *r.ptr = delimiter;
    WritePiece(std::string_view(text, static_cast<std::size_t>(r.ptr - text) + 1), delimiter == ';');
}

void CIgesWriter::WriteHollerith(std::string_view utf8, char delimiter)
{
    // An empty text is written as one blank with the count 1, so the field still holds a string.
    if (utf8.empty()) {
        char piece[] = {'1', 'H', ' ', delimiter};
        WritePiece(std::string_view(piece, 4), delimiter == ';');
        return;
    }
    // The count is in bytes of UTF-8, not in characters: MM gives 2HMM, and a single two-byte
    // letter also gets the count 2.
    std::string piece = std::to_string(utf8.size()) + "H";
    piece += utf8;
    piece += delimiter;
    WritePiece(piece, delimiter == ';');
}

// ---- sections

int CIgesWriter::WriteStartSection()
{
    m_letter = 'S';
    const std::string stars(kDataWidth, '*');
    const CString version = GetProductVersion();
    const std::string date = FormatTime(m_time, ResText(kTextDateFormat, "%Y/%m/%d %I:%M %p")).ToUtf8();
    const std::string name = m_job.FileName().ToUtf8();
    const std::string lines[] = {
        stars,
        "VDAIS VERSION      :4.3",
        "-------CONTACT DATA FROM SENDER--------",
        "SENDING COMPANY    :",
        "OFFICAL IN CHARGE  :",
        "-TELEFON           :",
        "-ADRESS            :",
        std::string("CREATING SYSTEM    :") + kSender + " Version " + version.ToUtf8(),
        "DATE OF CREATION   :" + date,
        "SENDING FILENAME   :" + std::string(CutUtf8(name, kStartNameBytes)),
        "--------INFORMATION ABOUT THE PART------",
    };
    for (const std::string& line : lines)
        WritePiece(line, true);
    WritePiece("PROJECT            :");
    WritePiece("BRUNOK", true);
    const char* const tail[] = {
        "OBJECT TAGS        :SET1 = SURF1, SET2 = SURF2",
        "VARIANT            :-",
        "CONFIDENCE         :-",
        "DATE OF EXPIRATION :-",
        "---INFORMATION ABOUT/FOR THE RECEIVER---",
        "RECEIVEING COMPANY :-",
        "ADRESSE/DEPARTMENT :-",
    };
    for (const char* line : tail)
        WritePiece(line, true);
    WritePiece(stars, true);
    return CheckAborted() ? 0 : 1;
}

int CIgesWriter::WriteGlobalSection()
{
    m_letter = 'G';
    const std::string stamp = FormatTime(m_time, CString("%Y%m%d.%H%M%S")).ToUtf8();
    const CString native = FillPattern(ResText(kTextNativeSystem, "Tolmir Version %s"), GetProductVersion());
    // The first two fields, the delimiters, are left empty, which stands for the standard comma
    // and semicolon. Those are the ones the Write methods put in.
    WritePiece(",,");
    WriteHollerith(kSender, ',');
    WriteHollerith(m_job.FileName().ToUtf8(), ',');
    WriteHollerith(native.ToUtf8(), ',');
    WriteHollerith("BRUNOK-Engineering Preprocessor Version 4.5", ',');
    WritePiece("32,38,6,308,15,");
    WriteHollerith(kSender, ',');
    WritePiece("1.0,2,");
    WriteHollerith("MM", ',');
    WritePiece("32768,10.0,");
    WriteHollerith(stamp, ',');
    WritePiece("0.1E-9,1000.0,"); // the tabled resolution and largest coordinate, not a tolerance
    WritePiece("7HUnknown,");
    WritePiece("7HUnknown,");
    WritePiece("41,0,");
    WriteHollerith(stamp, ',');
    WritePiece("1HA;", true);
    return CheckAborted() ? 0 : 1;
}

void CIgesWriter::BeginSection(char letter)
{
    // The pending record must go out before the letter changes, as Emit takes width, counter and
    // store from the current letter.
    NewRecord();
    m_letter = letter;
}

int CIgesWriter::WriteTerminateSection()
{
    // Flushed before the counts are read, otherwise the last parameter record would be missing
    // from the total.
    NewRecord();
    char text[64];
    FormatInto(text, sizeof text, "S%07uG%07uD%07uP%07u", static_cast<unsigned>(m_counts[0]),
               static_cast<unsigned>(m_counts[1]), static_cast<unsigned>(m_counts[2]), static_cast<unsigned>(m_counts[3]));
    m_letter = 'T';
    EmitText(text);
    return CheckAborted() ? 0 : 1;
}

std::string CIgesWriter::FileBytes() const
{
    std::string bytes;
    bytes.reserve(ByteCount());
    // The same order as in Commit: start, global and directory records first, then parameters and
    // the terminate record.
    for (const CRecordBlocks* part : {&m_head, &m_params})
        for (const std::string& block : part->Blocks())
            bytes += block;
    return bytes;
}

bool CIgesWriter::Commit()
{
    platform::CSafeFile file;
    if (!file.Open(m_job.NativePath().c_str(), 0644, true)) {
        m_job.Report(CADMSG_CANNOT_OPEN);
        return false;
    }
    bool ok = true;
    // After the first failed write the remaining blocks are skipped, and the file is not
    // committed.
    for (const CRecordBlocks* part : {&m_head, &m_params})
        for (const std::string& block : part->Blocks())
            ok = ok && file.Write(block.data(), block.size());
    if (!ok || !file.Commit()) {
        m_job.Report(CADMSG_CANNOT_CREATE);
        return false;
    }
    return true;
}

// ---- directory entries

void CIgesWriter::BeginDirEntry(std::int32_t type, std::int32_t form)
{
    // Ends the previous entity's record first, so that m_start names the first record of this one.
    // There is one set of entry fields, so an entity must be finished with WriteDirEntry before
    // the next begins.
    NewRecord();
    m_type = type;
    m_form = form;
    m_start = m_counts[3] + 1;
    m_entryAttr = m_attr;
    // Four two-digit fields in one number: blank, dependence, use and hierarchy. Blanked,
    // physically and logically dependent, use 5 and hierarchy 1 give 1000000 + 10000 + 20000 + 500
    // + 1 = 1030501.
    m_entryStatus = 1000000 * (m_status.blank != 0 ? 1 : 0) + (m_status.physical > 0 ? 10000 : 0) +
                    (m_status.logical > 0 ? 20000 : 0) + 100 * m_status.entityUse + m_status.hierarchy;
    m_label.clear();
}

std::int32_t CIgesWriter::WriteDirEntry()
{
    // The last parameters must be out before the records are counted and before the letter changes
    // to D.
    NewRecord();
    const char saved = m_letter;
    m_letter = 'D';
    // An entry takes two records, so the numbers are odd: 1, 3, 5, with the subscripts 1, 2, 3.
    // This is also the number already printed on the entity's parameter records.
    const std::int32_t number = m_counts[2] + 1;
    const std::int32_t subscript = (m_counts[2] + 1) / 2 + 1;
    // With the first record 5 and the last 7 this gives 3.
    const std::int32_t lines = m_counts[3] - m_start + 1;
    char text[128];
    FormatInto(text, sizeof text, "%8d%8d%8d%8d%8d%8d%8d%8d%8d", m_type, m_start, 0, m_entryAttr.lineFont, m_entryAttr.level,
               m_entryAttr.view, m_entryAttr.matrix, 0, m_entryStatus);
    EmitText(text);
    const std::string label(CutUtf8(m_label, 8));
    FormatInto(text, sizeof text, "%8d%8d%8d%8d%8d%16s%8s%8d", m_type, 0, m_entryAttr.colour, lines, m_form, "",
               label.c_str(), subscript);
    EmitText(text);
    // Back to the section that was being written, so the next entity's parameters follow without a
    // new BeginSection.
    m_letter = saved;
    ++m_entities;
    m_lastEntry = number;
    return number;
}

// ---- the driver's export

void WriteIgesFile(CCadJob& job, const CGeo& geometry, const SIgesWriteOptions& options)
{
    if (job.Path().IsEmpty()) {
        job.Report(CADMSG_INVALID_PATH);
        return;
    }
    CIgesWriter writer(job, options);
    // Everything is gathered in memory and the target is opened in Commit, so a stop or a failure
    // before that leaves an existing file as it was.
    bool ok = writer.WriteStartSection() && writer.WriteGlobalSection();
    if (ok) {
        writer.BeginParameterSection();
        ok = writer.WriteGeometry(&geometry) && writer.WriteTerminateSection();
    }
    if (!ok) {
        // A stop asked for by the user also ends in a failed step, but it is not reported as an
        // error.
        if (!job.StopRequested())
            job.Report(CADMSG_FAILED);
        return;
    }
    if (!writer.Commit())
        return;
    // The file read back as an import reads it: a face written but not built again, or built
    // with another area, is named now, not first at the next import. The reader builds the
    // entities that no other uses in file order, a group's members in the group's, so the
    // surfaces come back in the order written.
    if (!writer.FacesWritten().empty() && !job.StopRequested()) {
        // The reading runs under a job of its own with the same stop token, so the user can still
        // end it, while the comparison reports to the export's job.
        CCadJob again(job.Path(), job.StopToken());
        const std::unique_ptr<CGeo> back = ReadIgesFile(again);
        std::vector<const CSurface*> faces;
        if (const auto* group = dynamic_cast<const CGroupArray*>(back.get()))
            CollectFaces(*group, faces);
        else if (const auto* surface = dynamic_cast<const CSurface*>(back.get()))
            faces.push_back(surface);
        // A reading that was stopped is incomplete, and comparing it would name faces as lost that
        // were merely not read.
        if (!again.StopRequested())
            CheckFacesReadBack(job, writer.FacesWritten(), faces);
    }
    job.ReportDropped(); // the curves and surfaces left out, by count and total
}
