/*
 * Lets a test drive a page by row id: show the page in the frame, edit a row through the pane's
 * grid, then read back the row, the settings and what the frame recorded. Row is the lookup behind
 * the typing, clicking and reading helpers, and it reports a missing row itself. Posted events
 * wait in a queue, so a test calls Idle before it reads an SEventLog. The settings live outside
 * the fixture, which is why they are reset both before and after a test.
 */
#pragma once
// The settings pages run headless: a frame that records what pages ask of it, settings files
// in a private XDG folder, every list at its start value, and idle passes run by the test.

#include "ScopedUserFolders.h"
#include "foundation/events/CCADEvent.h"
#include "foundation/events/CEventManager.h"
#include "foundation/events/UITaskQueue.h"
#include "foundation/settings/SettingsFile.h"
#include "foundation/settings/SettingsStartup.h"
#include "inspector/CadUI.h"
#include "inspector/InspectorStrings.h"
#include "inspector/PropertiesPane.h"
#include "massdist/MDSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

class CRecordingFrame : public CCadUI {
public:
    CRecordingFrame() : pane(*this) {}
    // Drops the page while the pane still exists and while virtual calls still reach this class's
    // overrides. In the base destructor both would be gone.
    ~CRecordingFrame() override { SetSelectedObject(nullptr); }
    CPropertiesPane* GetPropertiesWnd() override { return &pane; }
    CTolmirDoc* GetActiveDocument() override { return nullptr; }
    void Beep() override { ++beeps; }
    std::vector<CTolmirDoc*> GetAllDocuments() override { return documents; }
    void RefreshAllDocuments() override { ++refreshes; }

    CPropertiesPane pane;
    std::vector<CTolmirDoc*> documents;
    std::vector<std::int32_t> hints;
    int beeps = 0;
    int refreshes = 0;

protected:
    void UpdateAllDocumentViews(std::int32_t hint) override { hints.push_back(hint); }
};

// What a test compares of an event: its kind and its index (or entity, or document).
using SEventRecord = std::pair<std::int64_t, std::int64_t>;
// Serves events that have both m_nKind and m_nIndex. The plain overloads below win over the
// template for the classes that lack one of these.
template <class E>
SEventRecord RecordOf(const E& e)
{
    return {e.m_nKind, static_cast<std::int64_t>(e.m_nIndex)};
}
inline SEventRecord RecordOf(const CColorSetupsChangedEvent& e) { return {e.m_nKind, e.m_nEntityId}; }
inline SEventRecord RecordOf(const CGlobalSettingChangedEvent& e) { return {e.m_nSetting, 0}; }
inline SEventRecord RecordOf(const CTemplateChangedEvent& e)
{
    // The address serves as a number, so a test can compare it with the document it expects.
    return {0, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(e.m_pDoc))};
}

// Collects the delivered events of one class while it lives.
template <class E>
struct SEventLog {
    // The handler holds this log's address, so a log must stay where it was made. token is
    // declared last and destroyed first, which ends the subscription before seen goes.
    SEventLog() : token(CEventManager::AddHandler<E>([this](E* e) { seen.push_back(RecordOf(*e)); })) {}
    std::vector<SEventRecord> seen;
    CEventHandlerToken token;
};

class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that the later steps find the private folders in place when they ask for
        // a settings path.
        m_folders = std::make_unique<ScopedUserFolders>();
        RegisterInspectorStrings();
        // Delivers anything still queued, so that it cannot act on the values set next.
        Idle();
        ResetSettingsToStartValues();
        std::filesystem::create_directories(SettingsFile("colors").parent_path());
        GetMDProfiles().Reset();
    }
    void TearDown() override
    {
        // The page goes first, so it does not react to the reset. The folders go last, because
        // work done in Idle may still write settings files.
        frame.SetSelectedObject(nullptr);
        Idle();
        ResetSettingsToStartValues();
        GetMDProfiles().Reset();
        m_folders.reset();
    }

    // One idle pass of the application: the queued events, then the UI tasks.
    static void Idle()
    {
        CEventManager::ProcessEvents();
        RunUITasks();
        // UI tasks may post events of their own. Without this second pass they would wait for the
        // next Idle, and a log read now would miss them.
        CEventManager::ProcessEvents();
    }

    CPropertyGrid& Grid() { return frame.pane.GetGrid(); }
    CPropertyItem* Row(std::uint64_t id)
    {
        CPropertyItem* row = Grid().FindItemByData(id);
        EXPECT_NE(row, nullptr) << "row " << id;
        return row;
    }
    template <class R>
    R* RowAs(std::uint64_t id)
    {
        // Null means either a missing row, which Row has reported, or a row of another type, which
        // nothing has reported yet; callers have to check.
        return dynamic_cast<R*>(Row(id));
    }
    // The user typed the text into the row (a refused text changes nothing and notifies nothing).
    bool Type(std::uint64_t id, const CString& text)
    {
        CPropertyItem* row = Row(id);
        // A false result covers a missing row as well as refused text, so callers wrap the call in
        // ASSERT_TRUE.
        if (!row || !row->OnUpdateValue(text))
            return false;
        Grid().OnPropertyChanged(row);
        return true;
    }
    void Click(std::uint64_t id)
    {
        // The grid is not notified from here, unlike in Type; what follows a click comes from the
        // row's own OnEdit.
        if (CPropertyItem* row = Row(id))
            row->OnEdit(std::nullopt, SGridRect{});
    }
    // Chooses the option of that text in a list row.
    void Choose(std::uint64_t id, const CString& text)
    {
        auto* combo = RowAs<CComboBoxExProp>(id);
        // A fatal assertion leaves just this helper. The calling test goes on, and its own checks
        // then fail as well.
        ASSERT_NE(combo, nullptr);
        for (std::int32_t i = 0; i < combo->GetOptionCount(); ++i)
            if (combo->GetOption(i) == text) {
                combo->ChooseOption(i);
                return;
            }
        ADD_FAILURE() << "no option " << text.ToUtf8();
    }
    CString Shown(std::uint64_t id)
    {
        CPropertyItem* row = Row(id);
        return row ? row->FormatValue() : CString();
    }
    bool RadioSet(std::uint64_t id)
    {
        auto* radio = RowAs<CRadioButtonProperty>(id);
        return radio && radio->IsSet();
    }
    std::int32_t Ticked(std::uint64_t id)
    {
        auto* box = RowAs<CCheckboxProperty>(id);
        // -1 cannot be mistaken for the unticked 0 or the ticked 1.
        return box ? box->GetState() : -1;
    }
    double Number(std::uint64_t id)
    {
        auto* number = RowAs<CNumberWithUnitProp>(id);
        // -1.0 stands for a missing row or one that is not a number row.
        return number ? number->GetNumber() : -1.0;
    }
    bool Enabled(std::uint64_t id)
    {
        CPropertyItem* row = Row(id);
        return row && row->IsEnabled();
    }
    bool CommandEnabled(std::uint32_t id)
    {
        SCommandState state;
        state.id = id;
        // The page answers by changing state, so the id has to be set before the call and enabled
        // read after it.
        frame.pane.OnUpdatePageCommand(state);
        return state.enabled;
    }
    void Command(std::uint32_t id) { frame.pane.OnPageCommand(id); }

    std::filesystem::path SettingsFile(const char* name) { return std::filesystem::path(GetSettingsFilePath(CString(name)).ToUtf8()); }
    bool FileExists(const char* name) { return std::filesystem::exists(SettingsFile(name)); }
    void RemoveFile(const char* name) { std::filesystem::remove(SettingsFile(name)); }

    // Declared before m_folders and so destroyed after it; TearDown therefore takes the page out
    // while the folders still exist.
    CRecordingFrame frame;

private:
    std::unique_ptr<ScopedUserFolders> m_folders;
};
