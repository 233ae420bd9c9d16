/*
 * Stores and loads a tagged binary object stream, in memory or through a file. Storing gives each
 * new class and object the next index in one shared map and writes a bare index when it turns up
 * again; loading rebuilds that numbering in m_loadArray, so both directions must hand out indexes
 * at the same moments: class, then object, then the object's data. Loaded bytes pass through Read
 * and the window m_begin..m_cur..m_end, stored bytes through Write and m_out. A stored file stays
 * temporary until Close commits it, and destroying the archive without Close discards it.
 */
#include "platform/Archive.h"

#include "platform/RegularFile.h"
#include "platform/SafeWrite.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first word of an object record: 0 for null, 0xFFFF for a class written in full, a set top
// bit for a known class, 0x7FFF for an index that follows in 32 bits, and otherwise the index of
// an object already stored.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
// Indexes up to this limit leave the top bit of a 32-bit tag free for kBigClassTag.
constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFEu;
// Class names of 64 characters or more never came from a valid file.
constexpr std::uint16_t kMaxClassNameLength = 64;
// Bytes kept before the read position when the file window moves on (for Unread).
constexpr std::size_t kHistory = 16;

// A write may accept fewer bytes than asked, so the loop goes on from where it stopped; an
// interrupted call is simply repeated.
void WriteAll(int fd, const std::uint8_t* data, std::size_t n, const std::string& name)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException("Cannot write", name, errno);
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
}

} // namespace

CArchive::CArchive(Mode mode) : m_mode(mode) {}

// The span is not copied: the caller must keep the bytes alive while the archive reads. With no
// file behind it, Fill cannot add anything once the span is used up.
CArchive::CArchive(std::span<const std::uint8_t> bytes)
    : m_mode(load), m_begin(bytes.data()), m_cur(bytes.data()), m_end(bytes.data() + bytes.size())
{
}

CArchive::CArchive(const std::filesystem::path& path, Mode mode) : m_mode(mode), m_fileName(path.string())
{
    if (mode == load) {
        // Checked before anything waits on it: a FIFO or a device under a project's name is
        // refused, not read (nor waited for).
        const platform::SRegularFile file = platform::OpenRegularFile(path.c_str());
        if (file.notRegular)
            throw CFileException("Not a readable file:", m_fileName, 0); // no system error to tell
        if (file.fd < 0)
            throw CFileException("Cannot open", m_fileName, file.error);
        // From here the stream owns the descriptor. If fdopen fails it does not, so the descriptor
        // is closed by hand, after errno is saved because close may change it.
        m_in = ::fdopen(file.fd, "rb");
        if (!m_in) {
            const int err = errno;
            ::close(file.fd);
            throw CFileException("Cannot open", m_fileName, err);
        }
        // The size at opening limits all reading: bytes appended to the file later are not seen.
        m_sourceLeft = file.size;
        m_window.resize(kFileBufferSize + kHistory);
        // Three equal pointers mean an empty window, so the first read goes to Fill or straight to
        // the file.
        m_begin = m_cur = m_end = m_window.data();
        return;
    }
    // Project files keep their permission bits; new ones are readable by others, as before.
    m_file = std::make_unique<platform::CSafeFile>();
    if (!m_file->Open(path.c_str(), 0644, true))
        throw CFileException("Cannot create a temporary file for", m_fileName, errno);
    // The descriptor stays the property of m_file; m_fd only borrows it, which is why Abort
    // forgets the number without closing it.
    m_fd = m_file->Descriptor();
    m_out.resize(kFileBufferSize);
}

// Errors cannot be reported from here, so nothing is flushed or committed: a stored file needs an
// explicit Close to be kept.
CArchive::~CArchive()
{
    if (m_in)
        std::fclose(m_in);
    Abort();
}

void CArchive::Close()
{
    if (m_closed)
        return;
    if (m_mode == store && m_fd >= 0) {
        // Buffered bytes must reach the temporary file before Commit. If this throws, m_file is
        // still set and the destructor removes the temporary file.
        FlushToFile();
        m_fd = -1;
        if (!m_file->Commit()) {
            // Saved first, since destroying m_file may make system calls that overwrite errno.
            const int err = errno;
            m_file.reset();
            throw CFileException("Cannot write", m_fileName, err);
        }
        m_file.reset();
    }
    if (m_in) {
        std::fclose(m_in);
        m_in = nullptr;
    }
    m_closed = true;
}

void CArchive::Abort()
{
    m_fd = -1;
    m_file.reset(); // removes an unfinished temporary file
}

void CArchive::Flush()
{
    if (m_mode == store && m_fd >= 0)
        FlushToFile();
}

void CArchive::FlushToFile()
{
    if (m_fd < 0 || m_outLength == 0)
        return;
    WriteAll(m_fd, m_out.data(), m_outLength, m_fileName);
    m_outLength = 0;
}

std::vector<std::uint8_t> CArchive::Detach()
{
    // m_out is usually larger than its content because it grows in steps; only the first
    // m_outLength bytes are data.
    m_out.resize(m_outLength);
    std::vector<std::uint8_t> out = std::move(m_out);
    m_out.clear();
    m_outLength = 0;
    return out;
}

void CArchive::ThrowWrongMode() const
{
    Throw(m_mode == load ? CArchiveException::readOnly : CArchiveException::writeOnly);
}

void CArchive::SkipDoubles(int n)
{
    // Read as raw bytes, so the skipped slots are neither checked for finiteness nor counted in
    // m_objectNumbers.
    std::uint8_t ignored[sizeof(double)];
    for (int i = 0; i < n; ++i)
        ReadExact(ignored, sizeof ignored);
}

void CArchive::CheckFinite(const double* values, std::size_t n) const
{
    if (m_finiteDepth == 0)
        return;
    // Places count from 1 across the whole object: with 3 numbers already passed, a bad second
    // element here is reported as value 5. The counter moves on only when the whole block is
    // finite.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            ThrowNotFinite(values[i], m_objectNumbers + i + 1);
    m_objectNumbers += n;
}

void CArchive::WriteSkippedDoubles(int n)
{
    // At depth 0 CheckFinite returns before counting, so the filler does not shift the places of
    // later numbers. The depth is put back on both ways out, as a write can throw.
    const int depth = std::exchange(m_finiteDepth, 0); // reserved slots are no numbers of the object
    try {
        for (int i = 0; i < n; ++i)
            *this << 0.0;
    } catch (...) {
        m_finiteDepth = depth;
        throw;
    }
    m_finiteDepth = depth;
}

CArchive::CPlaceScope::CPlaceScope(CArchive& ar, const char* label, bool numberedByList, std::int64_t first) : m_ar(ar)
{
    // The number -1 means none yet, and ThrowNotFinite then prints the label alone. Only the
    // label's pointer is kept, so the text must outlive the scope.
    m_ar.m_places.push_back({label, -1, numberedByList, first});
}

CArchive::CPlaceScope::~CPlaceScope()
{
    m_ar.m_places.pop_back();
}

void CArchive::CPlaceScope::SetNumber(std::int64_t number)
{
    // Changes the innermost place, so it may be called only while no later scope is open.
    m_ar.m_places.back().number = number;
}

void CArchive::SetListElement(std::uint64_t index)
{
    // Acts only if the innermost scope asked to be numbered by its list; with first = 1, element
    // index 4 is shown as 5.
    if (!m_places.empty() && m_places.back().numberedByList)
        m_places.back().number = m_places.back().first + static_cast<std::int64_t>(index);
}

void CArchive::ThrowNotFinite(double v, std::uint64_t place) const
{
    std::string detail = "value " + std::to_string(place);
    if (m_objectClass)
        detail += std::string(" of ") + m_objectClass->m_lpszClassName;
    if (m_finiteRecord)
        detail += std::string(" in ") + m_finiteRecord;
    // Where the user finds it: the places from the outermost, then the field.
    std::string where;
    for (const SPlace& p : m_places) {
        if (!p.label)
            continue;
        if (!where.empty())
            where += ", ";
        where += p.label;
        if (p.number >= 0)
            where += " " + std::to_string(p.number);
    }
    // Places start at 1 and the name table at 0. A place beyond the table, or a null entry in it,
    // just leaves the field name out.
    const char* field = m_valueNames && place >= 1 && place <= m_valueNameCount ? m_valueNames[place - 1] : nullptr;
    if (field)
        where += (where.empty() ? "" : ": ") + std::string(field);
    if (!where.empty())
        detail += " (" + where + ")";
    detail += std::isnan(v) ? " is NaN" : v > 0 ? " is infinity" : " is -infinity";
    throw CArchiveException(CArchiveException::notFinite, m_fileName, detail);
}

void CArchive::Throw(CArchiveException::Cause cause) const
{
    throw CArchiveException(cause, m_fileName);
}

// Checks without consuming anything, so a refused read leaves the position where it was.
void CArchive::EnsureAvailable(std::uint64_t n) const
{
    if (m_mode != load)
        Throw(CArchiveException::writeOnly);
    if (GetBytesLeft() < n)
        Throw(CArchiveException::endOfFile);
}

void CArchive::Unread(std::size_t n)
{
    if (m_mode != load)
        Throw(CArchiveException::writeOnly);
    // Only bytes still held before the read position can be given back. For a file that may be as
    // few as kHistory, or fewer near its start; for a span it is everything read so far.
    if (n > static_cast<std::size_t>(m_cur - m_begin))
        Throw(CArchiveException::genericException);
    m_cur -= n;
}

void CArchive::CheckOpen() const
{
    // After Close a file archive has nowhere to put bytes: silently keeping them would lose them.
    if (m_closed)
        Throw(CArchiveException::genericException);
}

void CArchive::Write(const void* data, std::size_t n)
{
    if (m_mode != store)
        ThrowWrongMode();
    CheckOpen();
    if (n == 0)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (m_fd >= 0) {
        // Flushing before a block that does not fit keeps the bytes in order. Whenever n is at
        // least the buffer size, m_outLength is 0 by now, so the direct write below cannot
        // overtake buffered data.
        if (m_out.size() - m_outLength < n)
            FlushToFile();
        if (n >= m_out.size()) {
            WriteAll(m_fd, bytes, n, m_fileName);
            return;
        }
    } else if (m_out.size() - m_outLength < n) {
        // Doubling keeps the number of reallocations low: a first write of 10 bytes reserves 4096,
        // and one byte beyond a full 4096 gives 8192.
        m_out.resize(std::max(m_outLength + n, std::max<std::size_t>(2 * m_out.size(), 4096)));
    }
    std::memcpy(m_out.data() + m_outLength, bytes, n);
    m_outLength += n;
}

// Makes at least n unread bytes available, or returns false when the source ends first. The window
// must be able to hold n beside the history; Read keeps to this by asking for less than
// kFileBufferSize.
bool CArchive::Fill(std::size_t n)
{
    while (static_cast<std::size_t>(m_end - m_cur) < n) {
        if (!m_in || m_sourceLeft == 0)
            return false;
        const std::size_t history = std::min(kHistory, static_cast<std::size_t>(m_cur - m_begin));
        const std::size_t tail = static_cast<std::size_t>(m_end - m_cur);
        std::uint8_t* base = m_window.data();
        // Moves the history and the unread tail to the front; the ranges may overlap, hence
        // memmove. With 3 unread bytes at position 4000, 19 bytes move, m_cur lands on offset 16
        // and new data starts at offset 19.
        std::memmove(base, m_cur - history, history + tail);
        m_begin = base;
        m_cur = base + history;
        m_end = m_cur + tail;
        const std::size_t space = m_window.size() - history - tail;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(space, m_sourceLeft));
        const std::size_t got = std::fread(base + history + tail, 1, want, m_in);
        m_end += got;
        m_sourceLeft = got < want ? 0 : m_sourceLeft - got; // a file that shrank ends here
    }
    return true;
}

// Returns fewer than n bytes only at the end of the source. It empties the window first, then
// refills it for small remainders or reads large ones directly into the caller's memory.
std::size_t CArchive::Read(void* data, std::size_t n)
{
    if (m_mode != load)
        ThrowWrongMode();
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t avail = static_cast<std::size_t>(m_end - m_cur);
        if (avail > 0) {
            const std::size_t take = std::min(avail, n - done);
            std::memcpy(out + done, m_cur, take);
            m_cur += take;
            done += take;
            continue;
        }
        if (!m_in || m_sourceLeft == 0)
            break;
        const std::size_t rest = n - done;
        if (rest < kFileBufferSize) {
            // The request is capped at what the source still holds, so the last bytes of a file
            // are delivered even if the caller asked for more.
            Fill(std::min<std::uint64_t>(rest, m_sourceLeft));
            continue;
        }
        // A large block goes straight from the file; its last bytes become the history.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(rest, m_sourceLeft));
        const std::size_t got = std::fread(out + done, 1, want, m_in);
        done += got;
        m_sourceLeft = got < want ? 0 : m_sourceLeft - got;
        const std::size_t history = std::min(kHistory, done);
        // The window was bypassed, so the last bytes delivered are copied back into it; otherwise
        // Unread would return to older data.
        std::memcpy(m_window.data(), out + done - history, history);
        m_begin = m_window.data();
        m_cur = m_end = m_begin + history;
        if (got < want)
            break;
    }
    return done;
}

void CArchive::ReadExact(void* data, std::size_t n)
{
    EnsureAvailable(n);
    // The count can still fall short after the check above if the file shrank since it was opened.
    if (Read(data, n) != n)
        Throw(CArchiveException::endOfFile);
}

CArchive& CArchive::operator>>(bool& v)
{
    std::uint8_t b = 0;
    Get(b);
    v = b != 0;
    return *this;
}

void CArchive::WriteCount(std::uint64_t count)
{
    // The largest value of each width is the escape to the next one, so 65535 itself already takes
    // the long form. A count of 70000 is written as 0xFFFF followed by 0x00011170, six bytes in
    // all.
    if (count < 0xFFFFu) {
        *this << static_cast<std::uint16_t>(count);
        return;
    }
    *this << static_cast<std::uint16_t>(0xFFFFu);
    if (count < 0xFFFFFFFFu) {
        *this << static_cast<std::uint32_t>(count);
        return;
    }
    *this << static_cast<std::uint32_t>(0xFFFFFFFFu) << count;
}

std::uint64_t CArchive::ReadCount(std::uint64_t minElementBytes)
{
    std::uint16_t w = 0;
    *this >> w;
    std::uint64_t count = w;
    if (w == 0xFFFFu) {
        std::uint32_t d = 0;
        *this >> d;
        count = d;
        if (d == 0xFFFFFFFFu)
            *this >> count;
    }
    // Rejects a count the remaining data cannot hold before a caller allocates for it. Dividing
    // avoids overflow: with 100 bytes left and 8 per element, at most 12 pass. A minimum of 0
    // turns the check off.
    if (minElementBytes > 0 && count > GetBytesLeft() / minElementBytes)
        Throw(CArchiveException::endOfFile);
    return count;
}

void CArchive::WriteCString(const CString& s)
{
    const std::uint64_t n = static_cast<std::uint64_t>(s.GetLength());
    *this << static_cast<std::uint8_t>(0xFF) << static_cast<std::uint16_t>(0xFFFE);
    if (n < 0xFF) {
        *this << static_cast<std::uint8_t>(n);
    } else {
        *this << static_cast<std::uint8_t>(0xFF);
        // The limit is 0xFFFE and not 0xFFFF, because that word is the UTF-16 marker; a length of
        // 65534 therefore goes out in 32 bits.
        if (n < 0xFFFE) {
            *this << static_cast<std::uint16_t>(n);
        } else {
            *this << static_cast<std::uint16_t>(0xFFFF);
            if (n < 0xFFFFFFFFu)
                *this << static_cast<std::uint32_t>(n);
            else
                *this << static_cast<std::uint32_t>(0xFFFFFFFFu) << n;
        }
    }
    if constexpr (std::endian::native == std::endian::little) {
        Write(s.GetString(), static_cast<std::size_t>(n) * 2);
    } else {
        for (char16_t c : s.Str())
            *this << c;
    }
}

// Reads both string forms. A length byte below 0xFF means single-byte text; 0xFF followed by
// 0xFFFE means UTF-16, with its length after the marker. Three UTF-16 characters are thus 0xFF,
// 0xFFFE, 3 and six bytes of text.
CString CArchive::ReadCString()
{
    bool wide = false;
    std::uint64_t length = 0;
    std::uint8_t b = 0;
    *this >> b;
    if (b < 0xFF) {
        length = b;
    } else {
        std::uint16_t w = 0;
        *this >> w;
        bool done = false;
        if (w == 0xFFFE) { // UTF-16 marker; the length follows in the same escapes
            wide = true;
            *this >> b;
            if (b < 0xFF) {
                length = b;
                done = true;
            } else {
                *this >> w;
            }
        }
        if (!done) {
            if (w < 0xFFFF) {
                length = w;
            } else {
                std::uint32_t d = 0;
                *this >> d;
                length = d;
                if (d == 0xFFFFFFFFu)
                    *this >> length;
            }
        }
    }
    const std::uint64_t unit = wide ? 2 : 1;
    // Tested before the buffer is allocated, so a damaged length ends in an exception and not in a
    // huge allocation.
    if (length > GetBytesLeft() / unit || length > static_cast<std::uint64_t>(INT32_MAX))
        Throw(CArchiveException::endOfFile);
    if (!wide) {
        std::string bytes(static_cast<std::size_t>(length), '\0');
        ReadExact(bytes.data(), bytes.size());
        return CString::FromCp1252(bytes);
    }
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    ReadExact(units.data(), units.size() * 2);
    if constexpr (std::endian::native == std::endian::big)
        for (char16_t& c : units)
            c = Swap(c);
    return CString(std::move(units));
}

void CArchive::WriteTag(std::uint32_t index, bool isClass)
{
    // Index 5 is written as 0x0005 for an object and 0x8005 for a class. Index 40000 needs the
    // escape: 0x7FFF, then 0x00009C40 or 0x80009C40. The largest short class tag is 0xFFFE, so it
    // cannot be mistaken for kNewClassTag.
    if (index < kBigObjectTag) {
        *this << static_cast<std::uint16_t>(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
    }
}

// Writes a short tag for a class already in the map, and otherwise its schema, name length and
// name. The refusals match those of ReadObjectImpl for name length and serializability, so such a
// class fails on storing and not first on loading.
void CArchive::WriteClass(const CRuntimeClass* cls)
{
    const std::string_view name(cls->m_lpszClassName);
    if (!cls->IsSerializable() || cls->GetSchema() == 0xFFFFu || name.size() >= kMaxClassNameLength)
        Throw(CArchiveException::badClass);
    const auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        WriteTag(it->second, true);
        return;
    }
    *this << kNewClassTag << cls->GetSchema() << static_cast<std::uint16_t>(name.size());
    Write(name.data(), name.size());
    if (m_nextIndex > kMaxMapCount)
        Throw(CArchiveException::badIndex);
    m_storeMap.emplace(cls, m_nextIndex++);
}

void CArchive::WriteObject(const CObject* obj)
{
    if (m_mode != store)
        ThrowWrongMode();
    if (!obj) {
        *this << kNullTag;
        return;
    }
    const auto it = m_storeMap.find(obj);
    if (it != m_storeMap.end()) {
        WriteTag(it->second, false);
        return;
    }
    WriteClass(obj->GetRuntimeClass());
    if (m_nextIndex > kMaxMapCount)
        Throw(CArchiveException::badIndex);
    // Entered before Serialize runs, so an object that refers back to itself, directly or through
    // others, is written as a tag and does not recurse forever.
    m_storeMap.emplace(obj, m_nextIndex++);
    // Messages name the object whose value they refuse; the outer one's count goes on after it.
    struct SObjectFrame {
        CArchive& ar;
        const CRuntimeClass* outerClass;
        std::uint64_t outerNumbers;
        const char* const* outerNames;
        std::size_t outerNameCount;
        // Runs on an exception too. If the outer object had passed 3 numbers, its next one is
        // value 4 again, however many the inner object held.
        ~SObjectFrame()
        {
            ar.m_objectClass = outerClass;
            ar.m_objectNumbers = outerNumbers;
            ar.m_valueNames = outerNames;
            ar.m_valueNameCount = outerNameCount;
        }
    } frame{*this, m_objectClass, m_objectNumbers, m_valueNames, m_valueNameCount};
    m_objectClass = obj->GetRuntimeClass();
    m_objectNumbers = 0;
    m_valueNames = nullptr;
    m_valueNameCount = 0;
    // Serialize is not const in the object model; storing does not change the object.
    const_cast<CObject*>(obj)->Serialize(*this);
}

// Appends an empty entry that the caller fills in. It returns an index and not a reference,
// because a later push_back may move the array.
std::uint32_t CArchive::NewLoadIndex()
{
    if (m_loadArray.empty())
        m_loadArray.push_back({EntryKind::null, 0, nullptr}); // index 0 is the null object
    if (m_loadArray.size() > kMaxMapCount)
        Throw(CArchiveException::badIndex);
    m_loadArray.push_back({EntryKind::null, 0, nullptr});
    return static_cast<std::uint32_t>(m_loadArray.size() - 1);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected)
{
    return ReadObjectImpl(expected, false);
}

std::unique_ptr<CObject> CArchive::ReadOwnedObject(const CRuntimeClass* expected)
{
    return std::unique_ptr<CObject>(ReadObjectImpl(expected, true));
}

// Reads one tag and returns null, an object loaded before, or a new object of a class that is
// either described here or referred to by index. For the first object in a stream the class takes
// index 1 and the object 2; a second object of that class starts with 0x8001 and takes index 3.
CObject* CArchive::ReadObjectImpl(const CRuntimeClass* expected, bool owned)
{
    if (m_mode != load)
        ThrowWrongMode();
    if (m_loadArray.empty())
        m_loadArray.push_back({EntryKind::null, 0, nullptr});

    std::uint16_t word = 0;
    *this >> word;
    const bool newClass = word == kNewClassTag;
    std::uint32_t tag = 0;
    // Both forms end up as one 32-bit tag with the class flag in the top bit: the word 0x8005
    // becomes 0x80000005.
    if (word == kBigObjectTag)
        *this >> tag;
    else
        tag = (static_cast<std::uint32_t>(word & kClassTag) << 16) | (word & ~kClassTag & 0xFFFFu);

    if (!newClass && !(tag & kBigClassTag)) {
        // A reference to an object loaded before, or null.
        if (tag >= m_loadArray.size())
            Throw(CArchiveException::badIndex);
        const LoadEntry& entry = m_loadArray[tag];
        if (entry.kind == EntryKind::null)
            return nullptr;
        // Turns away indexes of classes, of objects that failed to load and of owned objects. A
        // caller that wants ownership gets no back reference either, since the object was already
        // handed out once.
        if (entry.kind != EntryKind::object || owned)
            Throw(CArchiveException::badIndex);
        auto* obj = static_cast<CObject*>(const_cast<void*>(entry.ptr));
        if (expected && !obj->IsKindOf(expected))
            Throw(CArchiveException::badClass);
        return obj;
    }

    const CRuntimeClass* cls = nullptr;
    std::uint16_t schema = 0;
    if (newClass) {
        std::uint16_t length = 0;
        *this >> schema >> length;
        if (length >= kMaxClassNameLength)
            Throw(CArchiveException::badClass);
        char name[kMaxClassNameLength];
        ReadExact(name, length);
        cls = CRuntimeClass::FromName(std::string_view(name, length));
        if (!cls || !cls->IsSerializable())
            Throw(CArchiveException::badClass);
        // A versionable class accepts another schema and can tell the layouts apart by
        // m_objectSchema, which is set to the stored value before Serialize.
        if (schema != cls->GetSchema() && !cls->IsVersionable())
            Throw(CArchiveException::badSchema);
        const std::uint32_t index = NewLoadIndex();
        m_loadArray[index] = {EntryKind::cls, schema, cls};
    } else {
        const std::uint32_t index = tag & ~kBigClassTag;
        if (index == 0 || index >= m_loadArray.size() || m_loadArray[index].kind != EntryKind::cls)
            Throw(CArchiveException::badIndex);
        cls = static_cast<const CRuntimeClass*>(m_loadArray[index].ptr);
        schema = m_loadArray[index].schema;
    }
    if (expected && !cls->IsDerivedFrom(expected))
        Throw(CArchiveException::badClass);
    // Nested objects recurse through Serialize, so the limit keeps a damaged stream from
    // exhausting the stack.
    if (m_depth >= kMaxObjectDepth)
        Throw(CArchiveException::genericException);

    // Held here until release, so an exception from NewLoadIndex or Serialize deletes the object.
    std::unique_ptr<CObject> obj(cls->CreateObject());
    const std::uint32_t index = NewLoadIndex();
    // Entered before its data is read; an owned object can never be referred to again.
    m_loadArray[index] = {owned ? EntryKind::owned : EntryKind::object, 0, obj.get()};
    const std::uint32_t savedSchema = m_objectSchema;
    const CRuntimeClass* const outerClass = m_objectClass;
    const std::uint64_t outerNumbers = m_objectNumbers;
    const char* const* const outerNames = m_valueNames;
    const std::size_t outerNameCount = m_valueNameCount;
    // Used on both ways out, so after a nested object the outer one finds its own schema, number
    // count and value names again.
    const auto restore = [&] {
        m_objectSchema = savedSchema;
        m_objectClass = outerClass;
        m_objectNumbers = outerNumbers;
        m_valueNames = outerNames;
        m_valueNameCount = outerNameCount;
    };
    m_objectSchema = schema;
    m_objectClass = cls;
    m_objectNumbers = 0;
    m_valueNames = nullptr;
    m_valueNameCount = 0;
    ++m_depth;
    try {
        obj->Serialize(*this);
    } catch (...) {
        --m_depth;
        restore();
        m_loadArray[index].kind = EntryKind::dead; // deleted below; references fail from now on
        throw;
    }
    --m_depth;
    restore();
    // The caller takes over the object. For a shared one m_loadArray keeps the bare pointer, so it
    // must stay alive while later reads may refer to it.
    return obj.release();
}
