#pragma once
// The recovery copies of projects with unsaved changes, kept in the user's state folder so that
// a run that ends without closing (a crash, a kill, a power cut) loses at most one autosave
// interval of work. Below the store's folder (normally $XDG_STATE_HOME/Tolmir/recovery):
//     session-XXXXXX/        one folder per run of the program (mode 0700)
//         lock               locked (platform::CFileLock) for as long as the run goes on
//         index              the open projects and their copies; rewritten safely after every change
//         <slot>.prj         a project file, written safely by its writer (temporary + rename)
// The index is UTF-8 text: the line "tolmir-recovery 1", then one line per open project of five
// fields separated by tabs: the kind ("copy": the project has changes and a copy, or is being
// given one; "open": the project is open without a copy), the slot (decimal), the autosave time
// (seconds since 1970 UTC; 0 on "open" lines), the project's title and its own path (empty
// before its first save). A backslash, tab, line feed or carriage return within a field is
// written "\\", "\t", "\n", "\r". Readers skip lines of a kind they do not know.
//
// A copy is described before it is put in place: the "copy" line is written first, then the
// copy's file; a copy goes before its line. So a run stopped at any point leaves no copy without
// its project's title and path (a "copy" line without its file is a write that did not finish:
// the project is reopened from its own file).
//
// A session whose lock can be taken belongs to a run that did not close cleanly: its copies, and
// the saved projects it had open, are the ones to offer. Taking the lock adopts the session, so
// that a second program started at the same time does not offer the same ones. A clean end
// removes the session's folder.
//
// Which files are copies is never read from the index: only files named "<slot>.prj" (decimal,
// 1 to 999999999) in a session folder are, so a damaged index can neither name a file outside the
// folder nor hide a copy; a copy the index does not describe is offered under its file name.
// Everything here runs on one thread (the user-interface thread); no call blocks on another run.

#include "platform/CString.h"
#include "platform/FileLock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// One project of a run that did not close: its recovery copy, or (`hasCopy` false) a saved
// project that was open, offered to be opened again from its own file.
struct SRecoveryCopy {
    std::filesystem::path file;     // the copy (where it would be when `hasCopy` is false)
    std::filesystem::path original; // the project's own file; empty before its first save
    CString title;                  // the project's title when the copy was written
    std::int64_t savedAt = 0;       // seconds since 1970 UTC; 0 when not known
    bool described = false;         // the index describes the copy
    bool hasCopy = true;            // false: reopened from `original`, nothing of it is kept here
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
    // Where the slot's copy is written (Record describes it first, then the writer writes it
    // safely).
    std::filesystem::path CopyPath(std::uint32_t slot) const;
    // Describes the slot's copy in the index (a "copy" line added or replaced) and writes the
    // index. Called before the copy is written: no copy is ever in place without its line.
    std::error_code Record(std::uint32_t slot, const std::filesystem::path& original, const CString& title,
                           std::int64_t savedAt);
    // Describes the slot's project as open without a copy; the index is written only when the
    // line changes.
    std::error_code RecordOpen(std::uint32_t slot, const std::filesystem::path& original, const CString& title);
    // The project was saved: its copy goes, then its line says it is open without one.
    void DropCopy(std::uint32_t slot, const std::filesystem::path& original, const CString& title);
    // The project was closed: its copy goes, then its line.
    void Remove(std::uint32_t slot);
    // The copies this session describes.
    std::size_t CopyCount() const;
    // The projects it lists, with a copy or without.
    std::size_t ProjectCount() const { return m_lines.size(); }

    // The steps of putting a copy in place, in order. A test stops a write at one of them as a
    // crash would (the hook answers false); without a hook every write goes on.
    enum class EStep { described, copyInPlace };
    void SetStepHook(std::function<bool(EStep)> hook) { m_stepHook = std::move(hook); }
    bool GoOn(EStep step) const { return !m_stepHook || m_stepHook(step); }
    // The clean end: the session's folder and all in it go, the lock with it.
    void End();
    // Ends the session as a crash would: the lock released, the files left for the next start.
    void Abandon();

    // ---- copies of runs that did not close
    // Adopts every session of the folder that no run holds (sessions with nothing to offer are
    // removed at once) and lists their copies, newest first, then the saved projects they had
    // open whose files are still there. A project is offered once: its copy rather than its
    // file, and one file once however many runs had it open.
    std::vector<SRecoveryCopy> FindLeftCopies();
    // Deletes a copy FindLeftCopies found (a project to reopen is only taken off the offer: its
    // file is the user's); a session left with nothing to offer goes too.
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
        bool copy = true;     // a "copy" line; false: "open"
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
    // Drops the slot from an adopted session; the session goes when nothing is left to offer.
    void Forget(const std::filesystem::path& session, std::uint32_t slot);
    std::error_code SetLine(std::uint32_t slot, SLine line);

    std::filesystem::path m_folder;
    std::filesystem::path m_session;
    platform::CFileLock m_lock;
    std::map<std::uint32_t, SLine> m_lines;
    std::map<std::filesystem::path, SAdopted> m_adopted;
    std::function<bool(EStep)> m_stepHook;
};
