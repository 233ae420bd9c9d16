#pragma once
// The recovery copies of projects with unsaved changes, kept in the user's state folder so that
// a run that ends without closing (a crash, a kill, a power cut) loses at most one autosave
// interval of work. Below the store's folder (normally $XDG_STATE_HOME/Tolmir/recovery):
//     session-XXXXXX/        one folder per run of the program (mode 0700)
//         lock               locked (platform::CFileLock) for as long as the run goes on
//         index              what the copies are; rewritten safely after every change
//         <slot>.prj         a project file, written safely by its writer (temporary + rename)
// The index is UTF-8 text: the line "tolmir-recovery 1", then one line per copy of five fields
// separated by tabs: "copy", the slot (decimal), the autosave time (seconds since 1970 UTC), the
// project's title and its own path (empty before its first save). A backslash, tab, line feed or
// carriage return within a field is written "\\", "\t", "\n", "\r".
//
// A session whose lock can be taken belongs to a run that did not close cleanly: its copies are
// the ones to offer. Taking the lock adopts the session, so that a second program started at the
// same time does not offer the same copies. A clean end removes the session's folder.
//
// Which files are copies is never read from the index: only files named "<slot>.prj" (decimal,
// 1 to 999999999) in a session folder are, so a damaged index can neither name a file outside the
// folder nor hide a copy; a copy the index does not describe is offered under its file name.
// Everything here runs on one thread (the user-interface thread); no call blocks on another run.

#include "platform/CString.h"
#include "platform/FileLock.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

struct SRecoveryCopy {
    std::filesystem::path file;     // the copy
    std::filesystem::path original; // the project's own file; empty before its first save
    CString title;                  // the project's title when the copy was written
    std::int64_t savedAt = 0;       // seconds since 1970 UTC; 0 when not known
    bool described = false;         // the index describes the copy
};

class CRecoveryStore {
public:
    // The line that opens an index.
    static constexpr const char* kIndexHeader = "tolmir-recovery 1";

    // <state folder>/recovery, created (mode 0700) when missing; empty, with the reason in
    // `error`, when it cannot be used.
    static std::filesystem::path DefaultFolder(std::error_code& error);
    // The slot of a copy's file name ("12.prj" is 12); none for any other name.
    static std::optional<std::uint32_t> SlotOfName(const std::string& name);

    explicit CRecoveryStore(std::filesystem::path folder);
    // Releases the locks; the files stay, as after a crash, unless End ran.
    ~CRecoveryStore();
    CRecoveryStore(const CRecoveryStore&) = delete;
    CRecoveryStore& operator=(const CRecoveryStore&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

    // ---- this run's session
    // Creates and locks the session folder. The empty code on success.
    std::error_code Begin();
    bool Running() const { return m_lock.Held(); }
    const std::filesystem::path& SessionFolder() const { return m_session; }
    // Where the slot's copy is written (the writer writes it safely, then Record describes it).
    std::filesystem::path CopyPath(std::uint32_t slot) const;
    // Describes the slot's copy in the index (a line added or replaced) and writes the index.
    std::error_code Record(std::uint32_t slot, const std::filesystem::path& original, const CString& title,
                           std::int64_t savedAt);
    // Removes the slot's copy and its line.
    void Remove(std::uint32_t slot);
    // The copies this session describes.
    std::size_t CopyCount() const { return m_lines.size(); }
    // The clean end: the session's folder and all in it go, the lock with it.
    void End();
    // Ends the session as a crash would: the lock released, the files left for the next start.
    void Abandon();

    // ---- copies of runs that did not close
    // Adopts every session of the folder that no run holds (sessions without a copy are removed
    // at once) and lists their copies, newest first.
    std::vector<SRecoveryCopy> FindLeftCopies();
    // Deletes a copy FindLeftCopies found; a session left without copies goes too.
    void Discard(const SRecoveryCopy& copy);
    // Moves a copy FindLeftCopies found into this run's session as the slot's copy, described as
    // it was. The empty code on success; the copy stays where it was on failure.
    std::error_code Adopt(const SRecoveryCopy& copy, std::uint32_t slot);
    // Lets go of the adopted sessions: the copies not decided on are offered again at a later
    // start (or by another run started meanwhile).
    void ReleaseLeftCopies();

    // One line of an index.
    struct SLine {
        std::int64_t savedAt = 0;
        std::string title;    // UTF-8
        std::string original; // the path's bytes
    };
    // The text of an index and back; lines that cannot be read are left out, a text without the
    // header gives nothing.
    static std::string FormatIndex(const std::map<std::uint32_t, SLine>& lines);
    static std::map<std::uint32_t, SLine> ParseIndex(const std::string& text);

private:
    struct SAdopted {
        platform::CFileLock lock;
        std::map<std::uint32_t, SLine> lines; // as its index had them
    };
    std::error_code WriteIndex(const std::filesystem::path& session, const std::map<std::uint32_t, SLine>& lines);
    // The adopted session holding the copy, or null.
    SAdopted* AdoptedOf(const SRecoveryCopy& copy, std::filesystem::path& session, std::uint32_t& slot);
    // Drops the slot from an adopted session; the session goes when no copy is left in it.
    void Forget(const std::filesystem::path& session, std::uint32_t slot);

    std::filesystem::path m_folder;
    std::filesystem::path m_session;
    platform::CFileLock m_lock;
    std::map<std::uint32_t, SLine> m_lines;
    std::map<std::filesystem::path, SAdopted> m_adopted;
};
