/*
 * Keeps copies of open projects in one folder per run, so that a later run can offer what an
 * interrupted one left behind. Begin creates and locks the folder, the recording methods keep an
 * index of its slots, and End deletes it. A lock that can be taken marks a folder whose run is
 * over: FindLeftCopies takes over such folders and holds them in m_adopted, and Adopt or Discard
 * settles each entry through Forget, which removes a folder once nothing in it is left.
 */
#include "foundation/RecoveryStore.h"

#include "platform/RegularFile.h"
#include "platform/SafeWrite.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSessionPrefix = "session-";
constexpr const char* kLockName = "lock";
constexpr const char* kIndexName = "index";
constexpr const char* kCopyExtension = ".prj";
constexpr const char* kCopyKind = "copy";
constexpr const char* kOpenKind = "open";
// Nine digits end at 999,999,999, so an accepted slot fits std::uint32_t.
constexpr std::size_t kMaxSlotDigits = 9;
// An index describes a handful of projects; anything far larger is not one of ours.
constexpr std::uint64_t kMaxIndexBytes = 4u << 20;
// Attempts at a session folder of our own: another run may clear a folder that is not locked
// yet in the moment between its creation and its lock.
constexpr int kBeginAttempts = 3;

// Tabs and line ends separate the index's fields and rows, so a title or path must not contain
// them raw. Doubling the backslash keeps the result reversible.
std::string Escape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Undoes Escape. A backslash at the end or before an unknown letter gives none, and ParseIndex
// then skips the row instead of guessing a path.
std::optional<std::string> Unescape(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i >= field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

// Empty parts are kept, so a row with an empty path still has five fields. Text that ends in the
// separator yields a last empty part.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = line.find(separator, from);
        parts.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// Takes digits only, so signs and blanks are refused. The callers' limits, at most 18 digits, keep
// the value below 10^18 and the multiplication from overflowing.
std::optional<std::int64_t> ParseDecimal(const std::string& text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The whole file when it is a regular one of a sensible size; none otherwise.
std::optional<std::string> ReadSmallFile(const fs::path& path)
{
    const platform::SRegularFile file = platform::OpenRegularFile(path.c_str());
    if (file.fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    if (file.size <= kMaxIndexBytes) {
        std::string bytes(static_cast<std::size_t>(file.size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A file that shrank or a failing read ends the loop; the bytes read so far are still
            // returned.
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        text = std::move(bytes);
    }
    ::close(file.fd);
    return text;
}

// symlink_status does not follow links, so a link to a folder is not taken for a session. A path
// that cannot be examined answers false.
bool IsRealDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

bool IsRealFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Compares the entry's own modification time with the start of this process, seconds first, then
// nanoseconds. An equal time is not older, and a failed lstat answers false, so in doubt the
// folder is kept.
bool OlderThanThisRun(const fs::path& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    const timespec started = platform::ProcessStartTime();
    return info.st_mtim.tv_sec < started.tv_sec ||
           (info.st_mtim.tv_sec == started.tv_sec && info.st_mtim.tv_nsec < started.tv_nsec);
}

void RemoveFolder(const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

fs::path CRecoveryStore::DefaultFolder(std::error_code& error)
{
    error.clear();
    const fs::path state = platform::UserStateFolder(&error);
    if (state.empty())
        return {};
    const fs::path folder = state / "recovery";
    if (std::error_code ec = platform::CreatePrivateFolders(folder)) {
        error = ec;
        return {};
    }
    if (std::error_code ec = platform::SecurePrivateFolder(folder)) {
        error = ec;
        return {};
    }
    return folder;
}

// Reads back the name CopyPath builds: "12.prj" gives 12, while "012.prj", "0.prj" and ".prj" give
// none. With one spelling per slot, two files of a folder cannot claim the same one.
std::optional<std::uint32_t> CRecoveryStore::SlotOfName(const std::string& name)
{
    const std::size_t extension = std::char_traits<char>::length(kCopyExtension);
    if (name.size() <= extension || name.compare(name.size() - extension, extension, kCopyExtension) != 0)
        return std::nullopt;
    const std::string digits = name.substr(0, name.size() - extension);
    const std::optional<std::int64_t> slot = ParseDecimal(digits, kMaxSlotDigits);
    // One spelling per slot: no leading zeros, no slot 0.
    if (!slot || *slot == 0 || digits[0] == '0')
        return std::nullopt;
    return static_cast<std::uint32_t>(*slot);
}

CRecoveryStore::CRecoveryStore(fs::path folder) : m_folder(std::move(folder)) {}

CRecoveryStore::~CRecoveryStore() = default;

// Does nothing when a session is already running. A failure to create the folder is returned at
// once; only a failed lock leads to another attempt, under a new name.
std::error_code CRecoveryStore::Begin()
{
    if (Running())
        return {};
    std::error_code result = std::make_error_code(std::errc::no_such_file_or_directory);
    for (int attempt = 0; attempt < kBeginAttempts; ++attempt) {
        std::string pattern = (m_folder / (std::string(kSessionPrefix) + "XXXXXX")).string();
        // mkdtemp writes the name it chose into the pattern itself, which is why the session path
        // is taken from it afterwards.
        if (!::mkdtemp(pattern.data()))
            return {errno, std::generic_category()};
        const fs::path session(pattern);
        result = m_lock.TryLock(session / kLockName);
        if (!result) {
            m_session = session;
            m_lines.clear();
            return {};
        }
        RemoveFolder(session);
    }
    return result;
}

fs::path CRecoveryStore::CopyPath(std::uint32_t slot) const
{
    return m_session / (std::to_string(slot) + kCopyExtension);
}

// Writes the header, then a row per slot: kind, slot, time, title and original path, separated by
// tabs. A copy in slot 3 saved at 1700 starts with "copy", "3", "1700"; an open project has time
// 0. The map's order makes equal lines give equal text.
std::string CRecoveryStore::FormatIndex(const std::map<std::uint32_t, SLine>& lines)
{
    std::string text = std::string(kIndexHeader) + "\n";
    for (const auto& [slot, line] : lines)
        text += std::string(line.copy ? kCopyKind : kOpenKind) + "\t" + std::to_string(slot) + "\t" +
                std::to_string(line.copy ? line.savedAt : 0) + "\t" + Escape(line.title) + "\t" +
                Escape(line.original) + "\n";
    return text;
}

// A wrong header voids the whole text, a bad row only itself. The empty part after the last line
// end has one field and is dropped by the count. When a slot occurs twice, the later row wins.
std::map<std::uint32_t, CRecoveryStore::SLine> CRecoveryStore::ParseIndex(const std::string& text)
{
    std::map<std::uint32_t, SLine> lines;
    std::vector<std::string> rows = Split(text, '\n');
    if (rows.empty() || rows[0] != kIndexHeader)
        return lines;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> fields = Split(rows[i], '\t');
        if (fields.size() != 5 || (fields[0] != kCopyKind && fields[0] != kOpenKind))
            continue;
        const std::optional<std::int64_t> slot = ParseDecimal(fields[1], kMaxSlotDigits);
        const std::optional<std::int64_t> time = ParseDecimal(fields[2], 18);
        std::optional<std::string> title = Unescape(fields[3]);
        std::optional<std::string> original = Unescape(fields[4]);
        if (!slot || *slot == 0 || !time || !title || !original)
            continue;
        const bool copy = fields[0] == kCopyKind;
        // An "open" line has no copy, so no time of one.
        lines[static_cast<std::uint32_t>(*slot)] = SLine {copy ? *time : 0, std::move(*title), std::move(*original), copy};
    }
    return lines;
}

// Replaces the whole index; there is no appending. Mode 0600 leaves it readable and writable for
// the owner alone.
std::error_code CRecoveryStore::WriteIndex(const fs::path& session, const std::map<std::uint32_t, SLine>& lines)
{
    const std::string text = FormatIndex(lines);
    return platform::WriteFileSafely(session / kIndexName,
                                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0600);
}

std::error_code CRecoveryStore::SetLine(std::uint32_t slot, SLine line)
{
    if (!Running())
        return std::make_error_code(std::errc::operation_not_permitted);
    const auto found = m_lines.find(slot);
    // An unchanged line costs no write, so a caller may record the same state repeatedly.
    if (found != m_lines.end() && found->second.copy == line.copy && found->second.savedAt == line.savedAt &&
        found->second.title == line.title && found->second.original == line.original)
        return {};
    m_lines[slot] = std::move(line);
    return WriteIndex(m_session, m_lines);
}

// Describes a copy without touching its file; the copy itself belongs at CopyPath(slot).
std::error_code CRecoveryStore::Record(std::uint32_t slot, const fs::path& original, const CString& title,
                                       std::int64_t savedAt)
{
    return SetLine(slot, SLine {savedAt, title.ToUtf8(), original.string(), true});
}

std::error_code CRecoveryStore::RecordOpen(std::uint32_t slot, const fs::path& original, const CString& title)
{
    return SetLine(slot, SLine {0, title.ToUtf8(), original.string(), false});
}

// The file goes before its line turns to "open". A run stopped in between leaves a copy line
// without a file, which FindLeftCopies treats like an open project: it offers the original if that
// still exists.
void CRecoveryStore::DropCopy(std::uint32_t slot, const fs::path& original, const CString& title)
{
    if (!Running())
        return;
    std::error_code ignored;
    fs::remove(CopyPath(slot), ignored);
    RecordOpen(slot, original, title);
}

// Forgets the slot altogether, unlike DropCopy, so the project is not offered for reopening
// either. The index is rewritten only if the slot had a line.
void CRecoveryStore::Remove(std::uint32_t slot)
{
    if (!Running())
        return;
    std::error_code ignored;
    fs::remove(CopyPath(slot), ignored);
    if (m_lines.erase(slot) != 0)
        WriteIndex(m_session, m_lines);
}

// Counts the lines recorded as copies, not the files in the folder.
std::size_t CRecoveryStore::CopyCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_lines.begin(), m_lines.end(), [](const auto& line) { return line.second.copy; }));
}

void CRecoveryStore::End()
{
    if (!Running())
        return;
    // Deleted while the lock is still held; released first, the folder could be taken over by
    // another run while it disappears.
    RemoveFolder(m_session);
    m_lock.Release();
    m_lines.clear();
    m_session.clear();
}

// Lets go of the session but leaves its folder and index on disk, so that a later search can offer
// them.
void CRecoveryStore::Abandon()
{
    m_lock.Release();
    m_lines.clear();
    m_session.clear();
}

// Takes over each session folder whose lock it gets, matches its copy files with its index lines,
// and adds the projects that were open without a copy. Sessions adopted by an earlier call are
// scanned again with the lines kept in memory, not locked anew. The merged list is sorted and
// freed of repeated projects. Folders that offer nothing are deleted on the way.
std::vector<SRecoveryCopy> CRecoveryStore::FindLeftCopies()
{
    std::vector<SRecoveryCopy> found;
    std::error_code ec;
    // Gathered before any is handled, because the loop below deletes folders from the directory
    // being listed.
    std::vector<fs::path> sessions;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        if (name.rfind(kSessionPrefix, 0) == 0 && path != m_session && IsRealDirectory(path))
            sessions.push_back(path);
    }
    for (const fs::path& session : sessions) {
        std::vector<SRecoveryCopy> copies;
        if (!m_adopted.count(session)) {
            SAdopted adopted;
            const std::error_code locked = adopted.lock.TryLock(session / kLockName, false);
            if (locked == std::errc::no_such_file_or_directory) {
                // No lock file: a run that is just starting, or one that ended between making
                // the folder and its lock (which left nothing to recover).
                if (OlderThanThisRun(session))
                    RemoveFolder(session);
                continue;
            }
            if (locked)
                continue; // a run that is going on, or a lock we cannot tell about
            // Without a readable index the lines stay empty, and the copies are still offered,
            // titled by their file names.
            if (const std::optional<std::string> text = ReadSmallFile(session / kIndexName))
                adopted.lines = ParseIndex(*text);
            m_adopted.emplace(session, std::move(adopted));
        }
        SAdopted& adopted = m_adopted.at(session);
        // Collects the lines that lead to an entry; the others are dropped below.
        std::map<std::uint32_t, SLine> offered;
        for (fs::directory_iterator it(session, ec), end; !ec && it != end; it.increment(ec)) {
            const std::optional<std::uint32_t> slot = SlotOfName(it->path().filename().string());
            if (!slot || !IsRealFile(it->path()))
                continue;
            SRecoveryCopy copy;
            copy.file = it->path();
            const auto line = adopted.lines.find(*slot);
            if (line != adopted.lines.end()) {
                copy.described = true;
                copy.savedAt = line->second.savedAt;
                copy.title = CString::FromUtf8(line->second.title);
                copy.original = fs::path(line->second.original);
                offered.insert(*line);
            } else {
                copy.title = CString::FromUtf8(copy.file.filename().string());
            }
            copies.push_back(std::move(copy));
        }
        // The saved projects it had open (and those whose copy was not in place yet): their
        // own files, when they are still there.
        for (const auto& [slot, line] : adopted.lines) {
            // Passed over are slots already offered as a copy, projects without a file of their
            // own, and files that are gone.
            if (offered.count(slot) || line.original.empty() || !IsRealFile(fs::path(line.original)))
                continue;
            SRecoveryCopy reopen;
            // No copy need exist at this path. It carries the session and the slot, which
            // AdoptedOf reads back from it.
            reopen.file = session / (std::to_string(slot) + kCopyExtension);
            reopen.original = fs::path(line.original);
            reopen.title = CString::FromUtf8(line.title);
            reopen.described = true;
            reopen.hasCopy = false;
            offered.emplace(slot, line);
            copies.push_back(std::move(reopen));
        }
        // A line with nothing to offer would otherwise count as left over in Forget and keep the
        // folder from ever being removed.
        adopted.lines = std::move(offered);
        if (copies.empty()) {
            // Nothing to offer: a run that crashed with nothing open that could come back.
            RemoveFolder(session);
            // This ends the life of what `adopted` refers to, so nothing may use it afterwards.
            m_adopted.erase(session);
            continue;
        }
        found.insert(found.end(), copies.begin(), copies.end());
    }
    // Copies come first, newest first, with equal times ordered by path. Copies saved at 100 and
    // 200 and one file to reopen give 200, 100, reopen. The pass below relies on this: it compares
    // an entry only with those already kept.
    std::stable_sort(found.begin(), found.end(), [](const SRecoveryCopy& a, const SRecoveryCopy& b) {
        if (a.hasCopy != b.hasCopy)
            return a.hasCopy;
        return a.savedAt != b.savedAt ? a.savedAt > b.savedAt : a.file < b.file;
    });
    // A project once: a file to reopen goes when a copy of it, or an earlier entry for the same
    // file, is on offer.
    std::vector<SRecoveryCopy> once;
    for (const SRecoveryCopy& entry : found) {
        // Copies are never dropped here, even two of the same project, since their contents may
        // differ.
        const bool repeated = !entry.hasCopy && std::any_of(once.begin(), once.end(), [&entry](const SRecoveryCopy& o) {
            return o.original == entry.original;
        });
        // Discarding a reopen entry removes its index line and leaves the project's file alone.
        if (repeated)
            Discard(entry);
        else
            once.push_back(entry);
    }
    return once;
}

// Finds the adopted session and slot from the entry's path alone. Null means that the folder is
// not, or no longer, adopted or that the name holds no slot; `slot` is then unchanged.
CRecoveryStore::SAdopted* CRecoveryStore::AdoptedOf(const SRecoveryCopy& copy, fs::path& session, std::uint32_t& slot)
{
    session = copy.file.parent_path();
    const auto adopted = m_adopted.find(session);
    const std::optional<std::uint32_t> s = SlotOfName(copy.file.filename().string());
    if (adopted == m_adopted.end() || !s)
        return nullptr;
    slot = *s;
    return &adopted->second;
}

// Drops one slot of an adopted session and deletes the folder when that was the last. The session
// must be in m_adopted, as at() throws otherwise.
void CRecoveryStore::Forget(const fs::path& session, std::uint32_t slot)
{
    SAdopted& adopted = m_adopted.at(session);
    adopted.lines.erase(slot);
    std::error_code ec;
    // With lines for slots 2 and 5, forgetting 2 leaves 5 and the folder stays. Without lines the
    // files decide, because a copy may lack a description.
    bool left = !adopted.lines.empty();
    for (fs::directory_iterator it(session, ec), end; !left && !ec && it != end; it.increment(ec))
        if (SlotOfName(it->path().filename().string()) && IsRealFile(it->path()))
            left = true;
    if (left) {
        WriteIndex(session, adopted.lines);
        return;
    }
    RemoveFolder(session);
    m_adopted.erase(session);
}

// Deletes the copy, if the entry has one, but never the original. An entry whose session is no
// longer adopted is ignored.
void CRecoveryStore::Discard(const SRecoveryCopy& copy)
{
    fs::path session;
    std::uint32_t slot = 0;
    if (!AdoptedOf(copy, session, slot))
        return;
    std::error_code ignored;
    if (copy.hasCopy)
        fs::remove(copy.file, ignored);
    Forget(session, slot);
}

// Moves a left copy into this run's session under `slot`, in three steps: describe it here, move
// the file, forget it there. Entries that only reopen a file are refused, having nothing to move.
std::error_code CRecoveryStore::Adopt(const SRecoveryCopy& copy, std::uint32_t slot)
{
    fs::path session;
    std::uint32_t from = 0;
    if (!Running() || !copy.hasCopy || !AdoptedOf(copy, session, from))
        return std::make_error_code(std::errc::operation_not_permitted);
    // Described here before it moves in: a run stopped in between offers the copy where it was,
    // described there too.
    if (std::error_code recorded = Record(slot, copy.original, copy.title, copy.savedAt))
        return recorded;
    if (!GoOn(EStep::described))
        return std::make_error_code(std::errc::interrupted);
    std::error_code ec;
    // A rename replaces a copy already in that slot.
    fs::rename(copy.file, CopyPath(slot), ec);
    if (ec) {
        // The copy did not arrive, so the new line must not claim one. The old session keeps its
        // file and line, and the entry can be adopted again.
        RecordOpen(slot, copy.original, copy.title);
        return ec;
    }
    if (!GoOn(EStep::copyInPlace))
        return std::make_error_code(std::errc::interrupted);
    // Last, because it drops the old description, which the copy still needs while it lies in the
    // old folder.
    Forget(session, from);
    return {};
}

// Gives up the adopted sessions without deleting files. Entries handed out before are then refused
// by Adopt and ignored by Discard, until a new search adopts their folders again.
void CRecoveryStore::ReleaseLeftCopies()
{
    m_adopted.clear();
}
