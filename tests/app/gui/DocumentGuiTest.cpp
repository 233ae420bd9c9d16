// The project documents of the main frame: a tour from a new project through a CAD import, an
// edit with undo and redo, Save As, close and reopen; the save prompt; input disabled while an
// import pumps and a close during the import; projects from the command line and dropped files.

#include "GuiFixture.h"

#include "../../exchange/CadDataFolder.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/OutputWnd.h"
#include "app/wx/ProgressWnd.h"
#include "document/TolmirDoc.h"
#include "foundation/ChangeStamp.h"
#include "exchange/CadImport.h"
#include "exchange/CadJob.h"
#include "foundation/Output.h"
#include "foundation/Progress.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "inspector/SelectedObject.h"
#include "foundation/settings/Tridesign.h"
#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "massdist/Massenverteilung.h"
#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"
#include "rolling/Walzprodukt.h"
#include "tests/document/DensityEdit.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/filehistory.h>

#include <fstream>

namespace {

constexpr std::int32_t kFileClose = 57602;
constexpr std::int32_t kFileSaveAs = 57604;
constexpr std::int32_t kDocumentImportCad = 31447;

std::filesystem::path DocumentStepPart()
{
    const std::filesystem::path folder = cad_data::Folder("step");
    return folder.empty() ? folder : folder / "trj1_t4m-pe.stp";
}

std::vector<std::string> ProjectLines()
{
    const COutputLines& lines = wxGetApp().MainFrame()->OutputPane()->List(OUTPUT_PROJECT)->Lines();
    std::vector<std::string> all;
    for (std::size_t i = 0; i < lines.Count(); ++i)
        all.push_back(lines.Line(i).ToUtf8());
    return all;
}

// The plan record as it is stored: equal records, equal plans.
std::vector<std::uint8_t> PlanBytes(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    CArchive ar(CArchive::store);
    ar.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
    ar.WriteObject(lock.GetPlan());
    ar.Flush();
    return ar.GetData();
}

class DocumentGui : public GuiTest {
protected:
    CDocumentTabs& Docs() { return *Frame().Documents(); }
    std::size_t Tabs() { return Frame().Documents()->GetAllDocuments().size(); }
    std::filesystem::path Temp(const char* name) { return m_folders->Root() / name; }
};

} // namespace

TEST_F(DocumentGui, TourFromNewProjectThroughImportEditSaveAndReopen)
{
    const std::filesystem::path part = DocumentStepPart();
    if (part.empty() || !std::filesystem::exists(part))
        GTEST_SKIP() << "shared CAD files absent";
    const CTridesign savedDesign = GetGlobalTridesign();
    CTridesign coarse = savedDesign;
    coarse.sektol = 2.0;
    SetGlobalTridesign(coarse);

    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Tabs(), 1u);

    Docs().importDialog = [&](SImportFileChoice& choice, bool askReplace) {
        EXPECT_TRUE(askReplace);
        choice = {CString(part.string()), 5, true};
        return 0;
    };
    SendCommand(kDocumentImportCad);
    ASSERT_NE(doc->GetGeometry(), nullptr);
    const auto surfaces = doc->GetGeometry()->Select([](const CGeo& g) { return g.IsSurface(); });
    ASSERT_TRUE(surfaces && surfaces->GetSize() > 0);
    for (std::int32_t i = 0; i < surfaces->GetSize(); ++i) {
        const CTrirep* mesh = surfaces->GetAt(i)->GetTrirep();
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->GetTriangleCount(), 0);
        EXPECT_FALSE(mesh->GetNormals().empty());
    }
    EXPECT_THAT(ProjectLines(), ::testing::Contains(::testing::StartsWith(
                                    "Number of surfaces: " + std::to_string(surfaces->GetSize()) + ",")));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(Frame().IsEnabled()) << "input back after the import";

    // The background rebuild builds the new plan's products.
    EXPECT_TRUE(PumpUntil([doc] {
        CCPOwnerLock lock(doc);
        return (lock.GetPlan()->GetDirty() & 3) == 0;
    }, 120000));

    // A section type changed, undone and redone through the frame's commands. The edit is made
    // under the document lock and the commands run without it, as the window runs them: they
    // update the views, which take the view's lock before the document's. No rebuild pass
    // refits the plan between the edit and the comparisons: the plan is settled (above), and
    // the change stamp is set ten minutes ahead, which the commands' own touches do not move
    // back, so no pass starts however slow the machine is; it is set back after them.
    std::vector<std::uint8_t> original, edited;
    doc->ChangeStampRef().store(ChangeStampNow() + 600000);
    {
        CCPOwnerLock lock(doc);
        original = PlanBytes(*doc);
        lock.GetPlan()->TakeSnapshot();
        const SCPSnapshot before = lock.GetPlan()->GetSnapshot();
        CWalzposition* position = lock.GetPlan()->GetPosition(1, 0);
        ASSERT_NE(position, nullptr);
        const std::uint32_t type = lock.GetPlan()->GetSectionData(1, 0).type;
        position->ChangeSectionType(type == SECTION_ROUND ? SECTION_OVAL : SECTION_ROUND);
        doc->RecordCPChange(CString("Section type"), before);
        doc->Touch();
        edited = PlanBytes(*doc);
    }
    ASSERT_NE(edited, original);
    SendCommand(ID_EDIT_UNDO);
    EXPECT_EQ(PlanBytes(*doc), original);
    SendCommand(ID_EDIT_REDO);
    EXPECT_EQ(PlanBytes(*doc), edited);
    doc->ChangeStampRef().store(ChangeStampNow());

    // The redo's rebuild ends before the save: it refits the plan and turns the finished
    // product's curve into the old one beside a new curve, and the file is to hold that state.
    ASSERT_TRUE(PumpUntil([doc] {
        CCPOwnerLock lock(doc);
        return (lock.GetPlan()->GetDirty() & 3) == 0;
    }, 120000));
    const std::filesystem::path path = Temp("tour.prj");
    Docs().chooseFile = [&](bool save, const wxString&) {
        EXPECT_TRUE(save);
        return wxString::FromUTF8(path.string());
    };
    SendCommand(kFileSaveAs);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(doc->IsModified());
    Pump(); // the save's own events
    const std::vector<std::uint8_t> saved = PlanBytes(*doc);
    const std::size_t curves = std::size_t(doc->GetMassenverteilung()->Curves().GetSize());
    const STemplateLayout layout = doc->GetSheetContainer()->GetLayout();
    SendCommand(kFileClose);
    EXPECT_EQ(Tabs(), 0u);

    Docs().chooseFile = [&](bool save, const wxString&) {
        EXPECT_FALSE(save);
        return wxString::FromUTF8(path.string());
    };
    SendCommand(ID_FILE_OPEN);
    CTolmirDoc* reopened = Frame().GetActiveDocument();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetTitle().ToUtf8(), "tour.prj");
    EXPECT_EQ(PlanBytes(*reopened), saved);
    {
        // The rebuild that follows the open refreshes the plan's curves: read them under the lock.
        CCPOwnerLock lock(reopened);
        EXPECT_EQ(std::size_t(reopened->GetMassenverteilung()->Curves().GetSize()), curves);
    }
    EXPECT_TRUE(reopened->GetSheetContainer()->GetLayout() == layout);
    EXPECT_EQ(reopened->GetGeometry(), nullptr) << "CAD geometry is not stored in the project";
    EXPECT_EQ(App().Workspace().RecentFiles().GetHistoryFile(0), wxString::FromUTF8(path.string()));
    SetGlobalTridesign(savedDesign);
}

TEST_F(DocumentGui, ClosingAModifiedProjectAsksToSaveIt)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsModified());
    testsupport::EditDensity(*doc, 7000.0);
    ASSERT_TRUE(doc->IsModified());
    std::vector<wxString> questions;
    int answer = wxCANCEL;
    Docs().askSave = [&](const wxString& q) {
        questions.push_back(q);
        return answer;
    };
    SendCommand(kFileClose);
    EXPECT_EQ(Tabs(), 1u) << "cancelled";
    Frame().Close();
    Pump();
    ASSERT_NE(App().MainFrame(), nullptr) << "quitting cancelled too";
    EXPECT_EQ(questions.size(), 2u);
    answer = wxNO;
    SendCommand(kFileClose);
    EXPECT_EQ(Tabs(), 0u);
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_TRUE(questions[0].Contains("Untitled"));
}

TEST_F(DocumentGui, InputIsOffWhileAnImportPumpsAndAQuitThenEndsIt)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    // The new plan's first rebuild is not what is measured here.
    ASSERT_TRUE(PumpUntil([doc] {
        CCPOwnerLock lock(doc);
        return (lock.GetPlan()->GetDirty() & 3) == 0;
    }, 120000));
    const std::filesystem::path file = Temp("big.stp");
    std::ofstream(file) << "ISO-10303-21;";
    // A reader that would run for minutes unless stopped.
    SetCadReaderOverride(5, [](CCadJob& job) -> std::unique_ptr<CGeo> {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.StopRequested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return nullptr;
    });
    Docs().importDialog = [&](SImportFileChoice& choice, bool) {
        choice = {CString(file.string()), 5, true};
        return 0;
    };
    bool disabled = false, busy = false;
    std::chrono::steady_clock::time_point asked;
    wxTheApp->CallAfter([&] {
        disabled = !Frame().IsEnabled();
        busy = Frame().Documents()->Busy();
        asked = std::chrono::steady_clock::now();
        Frame().Close(); // as the window's close button
    });
    SendCommand(kDocumentImportCad);
    Pump(50);
    const auto closed = std::chrono::steady_clock::now();
    SetCadReaderOverride(5, {});
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(busy);
    EXPECT_EQ(App().MainFrame(), nullptr) << "the frame closed after the import was dropped";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(closed - asked).count(), 1000);
}

TEST_F(DocumentGui, ARefusedImportBringsTheProjectTabWithItsReasonToTheFront)
{
    SendCommand(ID_FILE_NEW);
    const std::filesystem::path file = Temp("empty.stp");
    std::ofstream(file) << "ISO-10303-21;";
    SetCadReaderOverride(5, [](CCadJob&) -> std::unique_ptr<CGeo> { return nullptr; });
    Docs().importDialog = [&](SImportFileChoice& choice, bool) {
        choice = {CString(file.string()), 5, true};
        return 0;
    };
    wxAuiNotebook* tabs = Frame().OutputPane()->Tabs();
    COutputList* project = Frame().OutputPane()->List(OUTPUT_PROJECT);
    tabs->SetSelection(static_cast<size_t>(tabs->GetPageIndex(Frame().OutputPane()->List(OUTPUT_APPLICATION))));
    const std::size_t before = project->Lines().Count();
    SendCommand(kDocumentImportCad);
    Pump(50);
    SetCadReaderOverride(5, {});
    EXPECT_EQ(Frame().GetActiveDocument()->GetGeometry(), nullptr);
    EXPECT_GT(project->Lines().Count(), before);
    EXPECT_EQ(tabs->GetSelection(), tabs->GetPageIndex(project));
    EXPECT_TRUE(project->IsShownOnScreen());

    WriteOutput(OUTPUT_APPLICATION, CString("back to the application"));
    EXPECT_EQ(tabs->GetSelection(), tabs->GetPageIndex(Frame().OutputPane()->List(OUTPUT_APPLICATION)));
}

TEST_F(DocumentGui, CancelInTheProgressWindowStopsAReadingImport)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    const std::filesystem::path file = Temp("slow.stp");
    std::ofstream(file) << "ISO-10303-21;";
    // A reader with a progress window that would run for a minute unless stopped.
    SetCadReaderOverride(5, [](CCadJob& job) -> std::unique_ptr<CGeo> {
        ReportProgress(PROGRESS_LOAD_CAD, 100);
        ReportProgress(PROGRESS_SHOW, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.StopRequested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ReportProgress(PROGRESS_END, 0);
        return std::make_unique<CGroupArray>();
    });
    Docs().importDialog = [&](SImportFileChoice& choice, bool) {
        choice = {CString(file.string()), 5, true};
        return 0;
    };
    bool clickable = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxButton* cancel = Frame().ProgressWindow()->CancelButton();
        if (!cancel || !cancel->IsShownOnScreen())
            return;
        timer.Stop();
        clickable = cancel->IsEnabled() && cancel->GetParent()->IsEnabled();
        wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
        click.SetEventObject(cancel);
        cancel->ProcessWindowEvent(click);
    });
    timer.Start(20);
    const auto start = std::chrono::steady_clock::now();
    SendCommand(kDocumentImportCad);
    const auto took = std::chrono::steady_clock::now() - start;
    timer.Stop();
    SetCadReaderOverride(5, {});
    EXPECT_TRUE(clickable);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 30) << "stopped, not read to the end";
    EXPECT_EQ(doc->GetGeometry(), nullptr);
    const std::vector<std::string> lines = ProjectLines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("aborted by user") != std::string::npos; }),
              lines.end());
    ASSERT_EQ(App().MainFrame(), &Frame()) << "Cancel ends the import, not the program";
    EXPECT_TRUE(Frame().IsEnabled());
    EXPECT_FALSE(Docs().Busy());
}

TEST_F(DocumentGui, ProjectsFromTheCommandLineAndDroppedFilesOpenInTabs)
{
    SendCommand(ID_FILE_NEW);
    const std::filesystem::path path = Temp("given.prj");
    Docs().chooseFile = [&](bool, const wxString&) { return wxString::FromUTF8(path.string()); };
    SendCommand(kFileSaveAs);
    SendCommand(kFileClose);
    ASSERT_EQ(Tabs(), 0u);

    auto drop = [&] {
        // The event owns its array.
        auto* files = new wxString[2] {wxString::FromUTF8(path.string()), "notes.txt"};
        wxDropFilesEvent event(wxEVT_DROP_FILES, 2, files);
        Frame().GetEventHandler()->ProcessEvent(event);
    };
    drop();
    EXPECT_EQ(Tabs(), 1u) << "the project only";
    drop();
    EXPECT_EQ(Tabs(), 1u) << "an open project is brought to front, not opened twice";

    Close();
    App().SetCommandLineFiles({wxString::FromUTF8(path.string())});
    ResetSettingsToStartValues();
    ASSERT_TRUE(App().Start());
    App().SetCommandLineFiles({});
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().MainFrame()->GetActiveDocument() != nullptr; }));
    EXPECT_EQ(Frame().GetActiveDocument()->GetTitle().ToUtf8(), "given.prj");
}

namespace {

// A document page of one project.
class CProjectPage final : public CSelectedObject {
public:
    explicit CProjectPage(CTolmirDoc* doc) : m_doc(doc) {}
    CTolmirDoc* GetDocument() const override { return m_doc; }

private:
    CTolmirDoc* m_doc;
};

} // namespace

TEST_F(DocumentGui, ANewViewSetupRefreshesEveryProjectAndClosingAProjectDropsOnlyItsPage)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* first = Frame().GetActiveDocument();
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* second = Frame().GetActiveDocument();
    ASSERT_TRUE(first && second && first != second);
    Frame().SetSelectedObject(std::make_unique<CProjectPage>(first));

    // The events are sent without the document locks, as the window sends them: the refresh
    // updates the views, which take the view's lock before the document's. No rebuild pass
    // clears the bit before it is read: each new project's first pass is waited for (a pass
    // running while the bits are set would take them), and the change stamps are set ten
    // minutes ahead until the bits are read, so no pass starts however slow the machine is.
    const auto dirty = [](CTolmirDoc* doc) {
        CCPOwnerLock lock(doc);
        return lock.GetPlan()->GetDirty();
    };
    for (CTolmirDoc* doc : {first, second}) {
        doc->FinishPendingRebuild();
        for (int i = 0; i < 500 && dirty(doc) != 0; ++i)
            Pump(20); // a pass that let the lock go to mesh puts its groups in place
        ASSERT_EQ(dirty(doc), 0u) << "the first pass did not end";
        doc->ChangeStampRef().store(ChangeStampNow() + 600000);
    }
    CViewSetupsChangedEvent modified(0, CViewSetupsChangedEvent::KIND_MODIFIED);
    CEventManager::SendEvent(modified);
    EXPECT_EQ(dirty(first), 0u);
    CViewSetupsChangedEvent current(0, CViewSetupsChangedEvent::KIND_CURRENT);
    CEventManager::SendEvent(current);
    EXPECT_EQ(dirty(first), std::uint32_t(DIRTY_TOOLS));
    EXPECT_EQ(dirty(second), std::uint32_t(DIRTY_TOOLS));
    for (CTolmirDoc* doc : {first, second})
        doc->ChangeStampRef().store(ChangeStampNow());

    SendCommand(kFileClose); // the second project: the first one's page stays
    ASSERT_EQ(Frame().GetActiveDocument(), first);
    EXPECT_NE(Frame().GetSelectedObject(), nullptr);
    SendCommand(kFileClose);
    EXPECT_EQ(Tabs(), 0u);
    EXPECT_EQ(Frame().GetSelectedObject(), nullptr);
}

TEST_F(DocumentGui, UndoAndRedoNameTheirNewestRecordAndTheHistoryButtonFollowsTheLists)
{
    SendCommand(ID_FILE_NEW);
    CTolmirDoc* doc = Frame().GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    wxMenuItem* undo = Frame().GetMenuBar()->FindItem(ToolkitCommandId(ID_EDIT_UNDO));
    wxMenuItem* redo = Frame().GetMenuBar()->FindItem(ToolkitCommandId(ID_EDIT_REDO));
    ASSERT_TRUE(undo && redo);
    const wxString redoBefore = redo->GetItemLabelText();
    EXPECT_FALSE(Frame().Commands().IsEnabled(31445));

    testsupport::EditDensity(*doc, 7000.0);
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_EQ(undo->GetItemLabelText(), "Undo: Density");
    EXPECT_EQ(redo->GetItemLabelText(), redoBefore) << "an empty list keeps its text";
    EXPECT_TRUE(Frame().Commands().IsEnabled(31445));

    SendCommand(ID_EDIT_UNDO);
    Frame().GetMenuBar()->UpdateMenus();
    EXPECT_EQ(redo->GetItemLabelText(), "Redo: Density");
    EXPECT_TRUE(Frame().Commands().IsEnabled(31445));
    EXPECT_EQ(undo->GetItemLabelText(), "Undo: Density") << "an empty list keeps its text";
    doc->SetModifiedFlag(false);
    SendCommand(kFileClose);
}
