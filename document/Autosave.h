#pragma once
// CAutosave: the recovery copies of the open projects, for one run of the program, and the
// copies that an earlier run left because it did not close cleanly (CRecoveryStore keeps the
// files and says which run owns them).
//
// When a copy is written: a project with changes that its copy does not hold yet gets a copy one
// interval after the first such change was seen (each poll looks at every open project), and
// again one interval after the next change once a copy is written. The copy goes through the
// project's own save (CTolmirDoc::SaveProjectTo, target recoveryCopy) into this run's session
// folder, never beside or over the project's file, and the document stays as it was: modified,
// its path, title and undo marks unchanged, nothing posted.
//
// Only a settled plan is copied: while the rebuild thread holds the document lock (a pass is
// running) or the plan waits for a pass (its dirty word is set), the copy waits for the next
// poll. So no copy holds an edit without what the rebuild derives from it, and the window never
// waits for a pass.
//
// When a copy goes: the project is closed (CDocClosedEvent) or saved (its modified flag is
// clear at the next poll, or CDocDetailChangedEvent 0 arrives); at the clean end of the run all
// go. A failed write is told once on the "Application" output and tried again an interval later.
//
// Every open project is listed in the session's index, with a copy or without (its path and
// title as they are at each poll and save), so that after a run that did not close the saved
// projects are offered to be opened again beside the copies. The list is kept even when the
// interval switches the copies off.
//
// UI thread only: the copy is written on the thread that polls, under the document lock.

#include "foundation/RecoveryStore.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/AutosaveInterval.h"
#include "platform/CString.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <vector>

class CTolmirDoc;

class CAutosave {
public:
    // The interval of the copies in seconds when the setting holds none of its own.
    static constexpr std::int32_t kDefaultIntervalSeconds = kAutosaveDefaultSeconds;

    // The copies live in `folder` (CRecoveryStore::DefaultFolder in the program).
    explicit CAutosave(std::filesystem::path folder);
    // Without End the copies stay, as after a crash.
    ~CAutosave();
    CAutosave(const CAutosave&) = delete;
    CAutosave& operator=(const CAutosave&) = delete;

    // Begins this run's session and finds the copies earlier runs left. The empty code on
    // success; otherwise no copy is written in this run (the left copies are still found when
    // the folder can be read).
    std::error_code Start();
    bool Running() const { return m_store.Running(); }
    // Milliseconds; 0 or less switches the copies off.
    void SetInterval(std::int64_t ms) { m_intervalMs = ms; }
    std::int64_t Interval() const { return m_intervalMs; }

    // Looks at every open project at `nowMs` (a steady clock in milliseconds) and writes the
    // copies that are due. Projects it saw before and that are not in `docs` any more lose
    // their copies. The number of copies written.
    int Poll(const std::vector<CTolmirDoc*>& docs, std::int64_t nowMs);
    // Writes at once the copy of every project with changes its copy lacks (a plan that is not
    // settled keeps the copy it has). The number of copies written.
    int WriteNow(const std::vector<CTolmirDoc*>& docs);
    // The end of the run. Projects still open with changes (a close that could not ask about
    // them) get a fresh copy, which stays for the next start; every other copy goes, and with
    // none left the session folder goes.
    void End(const std::vector<CTolmirDoc*>& stillOpen);
    // Ends the run as a crash would: every copy stays for the next start.
    void Abandon();

    // The recovery copy of a project (empty without one) and how many copies this run holds.
    std::filesystem::path CopyOf(const CTolmirDoc& doc) const;
    std::size_t CopyCount() const { return m_store.CopyCount(); }
    // The open projects the session lists.
    std::size_t ProjectCount() const { return m_store.ProjectCount(); }
    // Tests stop a write at one of its steps as a crash would (CRecoveryStore::SetStepHook).
    void SetStepHook(std::function<bool(CRecoveryStore::EStep)> hook) { m_store.SetStepHook(std::move(hook)); }

    // ---- copies of runs that did not close
    // What Start found and is not decided yet, newest first.
    const std::vector<SRecoveryCopy>& LeftCopies() const { return m_left; }
    // Opens a left copy into a new document (CTolmirDoc::OpenRecoveryCopy); the copy becomes
    // this document's copy in this run. False, with the message naming the project, the copy
    // and the reason, when the copy cannot be read: the copy then stays on offer. (A project to
    // reopen from its own file is opened as any file is; Discard then takes it off the offer.)
    bool Restore(const SRecoveryCopy& copy, CTolmirDoc& doc, CString& message);
    // Deletes a left copy.
    void Discard(const SRecoveryCopy& copy);
    // The copies not decided on are offered again at the next start.
    void LeaveRest();
    // How a left copy is named to the user: its project's title, else its file's name.
    static CString ShownName(const SRecoveryCopy& copy);

private:
    struct SDocCopy {
        std::uint32_t slot = 0;
        std::uint64_t written = 0; // the modification count the copy holds
        bool hasCopy = false;
        std::int64_t dueAt = 0;    // 0: not waiting for a copy
        bool failureTold = false;
        std::int64_t savedAt = 0;  // the time of the copy in place
    };
    enum class EWrite { written, waiting, failed };
    EWrite WriteCopy(CTolmirDoc& doc, SDocCopy& copy);
    void RemoveCopy(const CTolmirDoc* doc);
    // The project was saved: its copy goes, its line follows its path and title.
    void Saved(const CTolmirDoc& doc, SDocCopy& copy);
    SDocCopy& Entry(const CTolmirDoc* doc);

    CRecoveryStore m_store;
    std::int64_t m_intervalMs = std::int64_t(kDefaultIntervalSeconds) * 1000;
    std::map<const CTolmirDoc*, SDocCopy> m_docs;
    std::uint32_t m_nextSlot = 1;
    std::vector<SRecoveryCopy> m_left;
    std::vector<CEventHandlerToken> m_subscriptions;
};
