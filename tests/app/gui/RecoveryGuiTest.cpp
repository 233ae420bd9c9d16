// The recovery copies in the running program: the timer writes the copy of a modified project
// without touching it or its file; after a run that ended without closing, the next start
// offers the copy, and opening it gives the project back in a tab, modified and tied to its file;
// a damaged copy is told and the start goes on; a clean close leaves no copy.

#include "GuiFixture.h"

#include "app/core/AppStrings.h"
#include "app/wx/CommonDialogs.h"
#include "app/wx/DocumentTabs.h"
#include "app/wx/PropertiesWnd.h"
#include "app/wx/RecoveryDialog.h"
#include "app/wx/WxText.h"
#include "document/Autosave.h"
#include "document/TolmirDoc.h"
#include "foundation/RecoveryStore.h"
#include "inspector/SelectedAutosaveSettings.h"
#include "platform/Archive.h"
#include "rolling/Kaliberplan.h"
#include "tests/document/DensityEdit.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The plan as its record, read under the lock. (The mass distribution is left out: the rebuild
// that follows every open refreshes its plan curves.)
std::vector<std::uint8_t> PlanRecord(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    CArchive ar(CArchive::store);
    ar.SetDocumentVersion(CURRENT_DOCUMENT_VERSION);
    ar.WriteObject(lock.GetPlan());
    ar.Flush();
    return ar.GetData();
}

double Density(CTolmirDoc& doc)
{
    CCPOwnerLock lock(&doc);
    return lock.GetPlan()->GetStock()->GetData().density;
}

class RecoveryGui : public GuiTest {
protected:
    void TearDown() override
    {
        App().SetRecoveryHook(nullptr);
        GuiTest::TearDown();
    }
    CDocumentTabs& Docs() { return *Frame().Documents(); }
    fs::path RecoveryFolder() const { return m_folders->StateFolder() / "recovery"; }
    std::size_t Sessions() const
    {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(RecoveryFolder()))
            n += entry.is_directory() ? 1 : 0;
        return n;
    }
    void EditDensity(CTolmirDoc& doc, double density)
    {
        testsupport::EditDensity(doc, density);
        doc.Touch();
    }
    // Starts again and lets the offer of what an earlier run left be decided (it waits for the
    // frame on the screen).
    static void RestartAndDecide()
    {
        Restart();
        ASSERT_TRUE(PumpUntil([] { return !wxGetApp().RecoveryOfferPending(); }, 10000));
    }
    // Closes without saving anything.
    void CloseDiscarding()
    {
        if (App().MainFrame())
            Docs().askSave = [](const wxString&) { return wxNO; };
        Close();
    }
};

} // namespace

TEST_F(RecoveryGui, TimerCopiesTheModifiedProjectAndTheNextStartAfterACrashOpensItAsItWas)
{
    ASSERT_NE(App().Autosave(), nullptr);
    EXPECT_EQ(App().Autosave()->Interval(), 300 * 1000) << "five minutes unless the workspace says otherwise";
    App().Autosave()->SetInterval(200);
    const fs::path user = m_folders->Root() / "user.prj";
    CTolmirDoc* doc = Docs().NewDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->OnSaveDocument(user));
    const std::vector<std::uint8_t> userBytes = FileBytes(user);
    EditDensity(*doc, 7654.0);

    // The copy comes once the interval has passed and the rebuild has followed the edit.
    ASSERT_TRUE(PumpUntil([doc] { return !wxGetApp().Autosave()->CopyOf(*doc).empty(); }, 240000));
    const fs::path copy = App().Autosave()->CopyOf(*doc);
    EXPECT_EQ(copy.parent_path().parent_path(), RecoveryFolder());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), user);
    EXPECT_EQ(FileBytes(user), userBytes) << "the user's file is not touched";
    const std::vector<std::uint8_t> expected = PlanRecord(*doc);
    EXPECT_GT(FileBytes(copy).size(), 100u);

    // The run ends as a crash ends it: nothing is cleaned up.
    App().Autosave()->Abandon();
    CloseDiscarding();
    ASSERT_TRUE(fs::exists(copy));

    std::vector<std::string> offered;
    App().SetRecoveryHook([&offered](const SRecoveryCopy& c) {
        offered.push_back(c.title.ToUtf8() + " " + c.original.string());
        return CTolmirApp::ERecoveryChoice::open;
    });
    RestartAndDecide();
    ASSERT_EQ(offered, (std::vector<std::string> {"user.prj " + user.string()}));
    ASSERT_EQ(Docs().GetAllDocuments().size(), 1u);
    CTolmirDoc* restored = Docs().GetAllDocuments()[0];
    EXPECT_EQ(PlanRecord(*restored), expected);
    EXPECT_EQ(Density(*restored), 7654.0);
    EXPECT_TRUE(restored->IsModified());
    EXPECT_EQ(restored->GetPathName(), user);
    EXPECT_EQ(Docs().GetActiveDocument(), restored);
    EXPECT_EQ(App().Autosave()->CopyCount(), 1u) << "the copy carries on in this run";
    EXPECT_TRUE(m_messages.empty());

    // Save writes the user's file; the copy goes with the "saved" notice.
    SendCommand(ID_FILE_SAVE);
    EXPECT_FALSE(restored->IsModified());
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().Autosave()->CopyCount() == 0; }));
    CTolmirDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(user));
    EXPECT_EQ(Density(reread), 7654.0);
    reread.OnCloseDocument();

    // A clean close leaves no copy and no session behind, a modified project or not.
    App().Autosave()->SetInterval(200);
    EditDensity(*restored, 7000.0);
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().Autosave()->CopyCount() == 1; }, 240000));
    CloseDiscarding();
    EXPECT_EQ(Sessions(), 0u);
}

TEST_F(RecoveryGui, DamagedCopyIsToldAndTheStartGoesOnWithTheCopyKeptUntilDiscarded)
{
    fs::path copy;
    {
        CRecoveryStore crashed(RecoveryFolder());
        ASSERT_FALSE(crashed.Begin());
        copy = crashed.CopyPath(1);
        std::ofstream(copy, std::ios::binary) << "not a project";
        ASSERT_FALSE(crashed.Record(1, m_folders->Root() / "broken.prj", CString("broken.prj"), 1700000000));
        crashed.Abandon();
    }
    App().SetRecoveryHook([](const SRecoveryCopy&) { return CTolmirApp::ERecoveryChoice::open; });
    RestartAndDecide();
    ASSERT_NE(App().MainFrame(), nullptr) << "the start went on";
    EXPECT_TRUE(Docs().GetAllDocuments().empty());
    ASSERT_EQ(m_messageTexts.size(), 1u);
    const std::string text(m_messageTexts[0].utf8_str());
    EXPECT_NE(text.find("The recovery copy of broken.prj cannot be opened"), std::string::npos) << text;
    EXPECT_NE(text.find(copy.string()), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(copy));

    App().SetRecoveryHook([](const SRecoveryCopy&) { return CTolmirApp::ERecoveryChoice::later; });
    RestartAndDecide();
    EXPECT_TRUE(fs::exists(copy)) << "left for a later start";
    App().SetRecoveryHook([](const SRecoveryCopy&) { return CTolmirApp::ERecoveryChoice::discard; });
    RestartAndDecide();
    EXPECT_FALSE(fs::exists(copy));
    Close();
    EXPECT_EQ(Sessions(), 0u);
}

TEST_F(RecoveryGui, DialogListsTheCopiesAndItsButtonsOpenAndDiscardThemUntilNoneIsLeft)
{
    const fs::path original = m_folders->Root() / "a.prj";
    {
        CRecoveryStore crashed(RecoveryFolder());
        ASSERT_FALSE(crashed.Begin());
        std::ofstream(crashed.CopyPath(1)) << "first";
        ASSERT_FALSE(crashed.Record(1, original, CString("a.prj"), 1700000000));
        std::ofstream(crashed.CopyPath(2)) << "one the index lost";
        crashed.Abandon();
    }
    CAutosave autosave(RecoveryFolder());
    ASSERT_FALSE(autosave.Start());
    ASSERT_EQ(autosave.LeftCopies().size(), 2u);
    std::vector<std::string> opened;
    CRecoveryDialog dialog(&Frame(), autosave, [&](const SRecoveryCopy& copy) {
        opened.push_back(copy.title.ToUtf8());
        autosave.Discard(copy); // what a restore does to the list
    });
    wxListCtrl* list = nullptr;
    std::map<wxString, wxButton*> buttons;
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* l = dynamic_cast<wxListCtrl*>(child))
            list = l;
        if (auto* b = dynamic_cast<wxButton*>(child))
            buttons[b->GetLabel()] = b;
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), "a.prj");
    EXPECT_EQ(list->GetItemText(0, 1), wxString::FromUTF8(original.string()));
    EXPECT_EQ(list->GetItemText(1, 0), "2.prj");
    EXPECT_EQ(list->GetItemText(1, 1), ResText(IDS_RECOVERY_UNKNOWN));
    const auto click = [&buttons](std::uint32_t id) {
        wxButton* button = buttons[ResText(id)];
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsEnabled());
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    };
    wxTheApp->CallAfter([&] {
        click(IDS_RECOVERY_OPEN); // the newest copy is selected at first
        if (list->GetItemCount() == 1) {
            list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            click(IDS_RECOVERY_DISCARD);
        }
        if (dialog.IsModal())
            dialog.EndModal(wxID_ABORT); // never left waiting for a click
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK) << "closes by itself once every copy is decided";
    EXPECT_EQ(opened, (std::vector<std::string> {"a.prj"}));
    EXPECT_TRUE(autosave.LeftCopies().empty());
    autosave.End({});
}

// The interval on the Autosave page of View > Settings: shown in minutes, a value above 1440
// minutes refused with a message (the editor takes no minus sign), a good one in force at once
// and stored in the workspace, and Cancel takes it back.
TEST_F(RecoveryGui, SettingsDialogShowsTheIntervalRefusesBadValuesAndCancelTakesItBack)
{
    ASSERT_NE(App().Autosave(), nullptr);
    struct SStep {
        wxString shown;
        std::int64_t intervalMs = -1;
        long stored = -1;
        std::size_t messages = 0;
    };
    std::vector<SStep> steps;
    wxTheApp->CallAfter([&] {
        auto* dialog = dynamic_cast<CDlgSettings*>(wxWindow::FindWindowById(1527));
        if (!dialog) {
            ADD_FAILURE() << "the settings dialog did not open";
            return;
        }
        wxTreeCtrl* tree = dialog->Tree();
        wxTreeItemIdValue cookie, inner;
        for (wxTreeItemId group = tree->GetFirstChild(tree->GetRootItem(), cookie); group.IsOk();
             group = tree->GetNextChild(tree->GetRootItem(), cookie))
            for (wxTreeItemId item = tree->GetFirstChild(group, inner); item.IsOk(); item = tree->GetNextChild(group, inner))
                if (tree->GetItemText(item) == "Autosave")
                    tree->SelectItem(item);
        Pump(100);
        CPropertyItem* row = dialog->Pane().GetGrid().FindItemByData(CSelectedAutosaveSettings::ROW_INTERVAL);
        wxPGProperty* property = row ? dialog->Pane().FindMirror(row) : nullptr;
        const auto record = [&] {
            steps.push_back({property ? property->GetValueAsString() : wxString(), App().Autosave()->Interval(),
                             App().Workspace().ReadNumber(CTolmirApp::kAutosaveIntervalKey, -1), m_messageTexts.size()});
        };
        record();
        for (const char* typed : {"1500", "10"}) {
            if (!property)
                break;
            dialog->Grid()->SelectProperty(property, true);
            Pump(50);
            if (auto* editor = dynamic_cast<wxTextCtrl*>(dialog->Grid()->GetEditorControl())) {
                editor->SetValue(typed);
                dialog->Grid()->CommitChangesFromEditor();
            }
            Pump(100);
            record();
        }
        PressButton(*dialog, wxID_CANCEL);
    });
    SendCommand(ID_SETTINGS);
    Pump(100);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].shown, "5 min");
    EXPECT_EQ(steps[0].intervalMs, 300000);
    EXPECT_EQ(steps[1].intervalMs, 300000) << "1500 minutes refused";
    EXPECT_EQ(steps[1].shown, "5 min");
    ASSERT_EQ(steps[1].messages, 1u) << "a refusal says so";
    EXPECT_NE(m_messageTexts[0].Find("from 0 (off) to 1440"), wxNOT_FOUND) << m_messageTexts[0];
    EXPECT_EQ(steps[2].intervalMs, 600000) << "10 minutes in force at once";
    EXPECT_EQ(steps[2].stored, 600);
    EXPECT_EQ(App().Autosave()->Interval(), 300000) << "Cancel takes it back";
    EXPECT_EQ(App().Workspace().ReadNumber(CTolmirApp::kAutosaveIntervalKey, -1), 300);
}
