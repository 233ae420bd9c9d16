#pragma once
// CTolmirDoc: one open project. It owns the roll pass plan, the mass distribution, the drawing
// sheet (a C2DTemplateContainer with its layout), the imported CAD geometry (CCADDocEx), the undo
// and redo lists, the document lock, the change stamp and the plan's background rebuild. It is
// the plan's CCPOwner.
//
// Where it lives: TolmirDoc.cpp (lifecycles, lock, sheet, events), ProjectFile.cpp (the ".prj"
// file), UndoRedo.cpp (lists, commands, history), Change.cpp (the records), CadImportDoc.cpp
// (CCADDocEx import), ExportCommands.cpp (exports, spine-line import, plan commands, the
// visibility switch and the document's own CAD message reports).
//
// Lifecycles:
//   new      post CDocChangedEvent 2; stop the rebuild; under the lock a new plan (InitNew)
//            owned by this document, a new mass distribution connected to it; "New project
//            created."; the rebuild started through the platform
//   open     Serialize reads the file; post 2; title from the file name; "Project %s loaded";
//            the rebuild started
//   save     under the lock the pending rebuild pass first (the file never holds records of
//            one state and curves of another), then Serialize writes through a temporary file;
//            the newest undo record marked with the path; CDocDetailChangedEvent 0 posted; not modified any more
//   copy     the autosave's recovery copy: the same write as a save (SaveProjectTo) into a
//            file of its own; nothing of the document changes
//   recover  a recovery copy read as a file is opened, then tied to the project's own path
//            and title, marked modified
//   close    send CDocClosedEvent; delete the plan under the lock and join the rebuild
//            thread; send CDocChangedEvent 3
//   destroy  stop the rebuild (plan deleted under the lock, lock released, thread joined),
//            then everything else. The thread calls the document's virtual functions: owners
//            close the document (or StopUpdateThread) before destroying it, and a subclass
//            stops the thread in its own destructor.
// Threads: the rebuild holds the lock for a whole pass and reads the change stamp without it
// (atomic, steady-clock milliseconds); everything else runs on the user-interface thread.
// Events naming a document are delivered later: handlers ask IsAlive before touching it.

#include "document/CADDocEx.h"
#include "document/Change.h"
#include "drawing/widgets/TemplateContainer.h"
#include "foundation/events/CEventManager.h"
#include "rolling/CPOwner.h"
#include "rolling/UpdateThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CArchive;
class CCadMessageLog;
class CKaliberplan;
struct S3DExportSettingsTolmir;
struct SCadMessage;
struct SImportFileChoice;
class CMassenverteilung;

// The view-update hint the document uses: redraw everything, drop cached scenes.
inline constexpr std::int32_t kDocViewHint = 512;

// One row of the undo history: text, row value (0 cannot be restored) and colour (0x00BBGGRR).
struct SHistoryRow {
    CString text;
    std::int32_t value = 0;
    std::uint32_t color = 0;
};

class CTolmirDoc : public CCADDocEx, public CCPOwner {
public:
    CTolmirDoc();
    ~CTolmirDoc() override;

    CTolmirDoc* AsTolmirDoc() override { return this; }
    // True while a document of that address exists (and has not begun its destruction).
    static bool IsAlive(const CTolmirDoc* doc);

    // ---- CCPOwner
    C2DTemplateContainer* GetTemplateDrawing() override;
    CMassenverteilung* GetMassenverteilung() override { return m_massDist.get(); }
    CKaliberplan* GetKaliberplan() override { return m_plan.get(); }
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }
    bool TryLock() override { return m_lock.try_lock(); }
    // Hint 28 (sheet to be laid out again) empties the sheet; the rest is not the document's.
    void OnPlanChanged(CPChangeHint hint, int pass, int position) override;
    // The sheet container as it is (GetTemplateDrawing fills it first).
    C2DTemplateContainer* GetSheetContainer() { return &m_sheet; }

    // ---- lifecycles
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::filesystem::path& path) override;
    bool OnSaveDocument(const std::filesystem::path& path) override;
    void OnCloseDocument() override;

    enum class ESaveTarget { projectFile, recoveryCopy };
    // The one way the project is written: Save and Save As (projectFile: the document takes the
    // path, is no longer modified, its newest undo record is marked and CDocDetailChangedEvent
    // 0 posted) and the autosave (recoveryCopy: the file is written and nothing else changes).
    // Under the document lock, through Serialize and a temporary file beside the target. The
    // message of a failure is in GetLastError for the project file, in `copyError` for a copy.
    bool SaveProjectTo(const std::filesystem::path& path, ESaveTarget target, CString* copyError = nullptr);
    // Opens a recovery copy as the project it was taken of: read like a project file, then tied
    // to `original` (empty: not saved yet, titled `title`), marked modified, the rebuild started.
    // False with the message in GetLastError when the copy cannot be read.
    bool OpenRecoveryCopy(const std::filesystem::path& copy, const std::filesystem::path& original,
                          const CString& title);
    // Deletes the plan under the lock, releases it, then waits for the rebuild thread's end.
    void StopUpdateThread();
    bool UpdateThreadRunning() const { return m_updater != nullptr; }
    // Runs here, under the lock, the rebuild pass a change still waits for (the builds and the
    // plan's curves), so that what is read next is the plan and its derived data in step; the
    // thread then finds nothing to do. A save does this first. True when a pass ran.
    bool FinishPendingRebuild();

    // ---- project file (ProjectFile.cpp)
    void Serialize(CArchive& ar) override;
    // The header and the plan only; never fails: a file it cannot use leaves no plan.
    static bool ReadPlanFromArchive(CTolmirDoc& doc, CArchive& ar);
    // Off: reading skips the three builds (measuring the read alone).
    void SetBuildOnRead(bool build) { m_buildOnRead = build; }

    // Shows the project in the view kind: its first view becomes the active one when the
    // active view shows another project, then the active view switches to the kind.
    void ShowInView(const SViewDescriptor& desc);

    // ---- change stamp: the last user edit, steady-clock milliseconds (0 when none)
    void Touch();
    std::int64_t GetChangeStamp() const { return m_stamp.load(std::memory_order_relaxed); }
    // The stamp itself, for the frame that stamps after an edit on a page of this project.
    std::atomic<std::int64_t>& ChangeStampRef() { return m_stamp; }

    // ---- undo and redo (UndoRedo.cpp)
    // Appends a record after its edit and drops the redo list; marks the project modified.
    void RecordChange(std::unique_ptr<CChange> change);
    void RecordCPChange(const CString& description, const SCPSnapshot& snapshot);
    // Commands 57643 and 57644; false when the list was empty.
    bool Undo();
    bool Redo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // Menu texts "Undo: %s" and "Redo: %s" of the newest records; empty with an empty list.
    CString GetUndoText() const;
    CString GetRedoText() const;
    const std::vector<std::unique_ptr<CChange>>& GetUndoList() const { return m_undo; }
    const std::vector<std::unique_ptr<CChange>>& GetRedoList() const { return m_redo; }
    // The history as the popup shows it.
    std::vector<SHistoryRow> GetHistoryRows() const;
    // Restores the state of the row with that value, under the lock; a value of 0 does nothing.
    // Stops at the first record that fails (its exception passes on).
    void RestoreHistory(std::int32_t value);

    // ---- export and plan commands (ExportCommands.cpp); dialogs through the document shell
    // Command 31446: asks for the file (title 30511), then ExportRollGeometry with the current
    // 3D export profile.
    void OnExportRollGeometry() override;
    // The 3D export to the path: with "new_file" one file per pass ("_" and "Pass %1d" before
    // the extension), passes without geometry skipped, all under the document lock; else one
    // file of every pass. Reports every writer's log. Returns the number of files written.
    int ExportRollGeometry(const CString& path, std::int32_t type, const S3DExportSettingsTolmir& settings);
    // Command 31449: asks for the file (title 30514), then ExportDrawing.
    void OnExportDrawing();
    // Every page of the sheet as an IGES file (with more than one page "_" and the page number
    // before the extension), under the current 2D export profile. Returns the files written.
    int ExportDrawing(const CString& path);
    // Commands 31430 and 31431: after the shell's OK, the plan operation under the lock and
    // CCPChangedEvent (kind 1, resp. 3). False when cancelled (nothing changed or posted).
    bool OnRelativeMotion();
    bool OnNewCalibrationPlan();
    // Command 19011: the selected surfaces of the CAD geometry all take the visibility
    // opposite to the first one's (members of a selected group keep theirs), then the views
    // are redrawn. False when no surface is selected.
    bool OnCtxMenuCAD();
    // Asks for a CAD file (the import dialog without the replace box), then ImportSpineLineFrom.
    bool ImportSpineLine();
    // Reads the file and hands it to the mass distribution as its spine line (under the lock);
    // "File %s has no valid spineline." when refused. True when the spine line was taken.
    bool ImportSpineLineFrom(const CString& path, std::int32_t type);
    // The shell's save dialog titled by the string, starting in the project's folder.
    std::int32_t ExportFileDialog(std::uint32_t titleId, SImportFileChoice& choice) const;
    // The document's own message texts: the table of CCADDocEx::FormatCADError, but codes 16,
    // 17, 18 and 20 read "Syntax error in %s section line: %d" and 15 is an unknown code.
    static CString FormatCADError(std::int32_t code, const CString& file, std::int32_t line);
    static CString FormatCADMessage(const SCadMessage& message);
    // As CCADDocEx's, and each shown in a message box too: one box per error, one box for a
    // whole log ("One or multiple error(s) found:" and a line per entry).
    void ReportCADError(std::int32_t code, const CString& file) const;
    void ReportCADErrorList(const CCadMessageLog& log) const;

protected:
    // The context of the rebuild thread; tests put their own builds and clocks in.
    virtual SUpdateThreadContext MakeUpdateContext();
    void StartUpdateThread();

private:
    void InstallPlan(std::unique_ptr<CKaliberplan> plan);
    void EmptySheet();
    void ReadProject(CArchive& ar);
    void WriteProject(CArchive& ar);

    std::unique_ptr<CKaliberplan> m_plan;
    std::unique_ptr<CMassenverteilung> m_massDist;
    C2DTemplateContainer m_sheet;
    std::unique_ptr<CPlanUpdater> m_updater;
    std::recursive_mutex m_lock;
    std::atomic<std::int64_t> m_stamp {0};
    std::vector<CEventHandlerToken> m_subscriptions;
    std::vector<std::unique_ptr<CChange>> m_undo;
    std::vector<std::unique_ptr<CChange>> m_redo;
    bool m_buildOnRead = true;
};
