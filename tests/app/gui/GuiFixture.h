#pragma once
// A test of the real windows: private XDG folders, settings at their start values, messages
// recorded instead of shown, and helpers that let the toolkit run for a while.

#include "GtkDiagnostics.h"
#include "ScopedUserFolders.h"
#include "app/core/MainFrameLayout.h"
#include "app/wx/MainFrame.h"
#include "app/wx/TolmirApp.h"
#include "foundation/events/IdleProcessing.h"
#include "foundation/settings/SettingsStartup.h"
#include "massdist/MDSettings.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Lets the toolkit handle what is pending, idle processing included, for at least `ms`.
inline void PumpToolkit(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    do {
        while (loop->Pending())
            loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->ProcessIdle()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// Presses the button `id` of `window` as its click does: the button's own event, from the button.
inline void PressButton(wxWindow& window, int id)
{
    wxWindow* button = window.FindWindow(id);
    if (!button) {
        ADD_FAILURE() << "no button " << id;
        return;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TakeGtkCriticals(); // what an earlier test left is that test's
        m_folders = std::make_unique<ScopedUserFolders>();
        ResetSettingsToStartValues();
        // The process-wide profile lists start as a fresh process has them (a repeated run
        // would otherwise start from the list the last run's first start left).
        GetMDProfiles().Reset();
        App().SetMessageRecorder([this](std::uint32_t id, const wxString& text) {
            m_messages.push_back(id);
            m_messageTexts.push_back(text);
        });
        App().SetConfirmHook([this](std::uint32_t) { return m_confirm; });
        // The windows are tried off the network: no update check starts.
        App().AllowUpdateChecks(false);
        BeforeStart();
        ASSERT_TRUE(App().Start());
        Pump();
    }
    // What a test puts in place before the program starts (its folders are there already).
    virtual void BeforeStart() {}
    void TearDown() override
    {
        Close();
        App().SetMessageRecorder(nullptr);
        App().SetConfirmHook(nullptr);
        ResetSettingsToStartValues();
        m_folders.reset();
        // A widget that asks GTK for a negative or zero size, or any other critical message of
        // the toolkit, is a fault of the window under test.
        for (const std::string& line : TakeGtkCriticals())
            ADD_FAILURE() << line;
    }

    static CTolmirApp& App() { return wxGetApp(); }
    static CMainFrame& Frame() { return *App().MainFrame(); }

    // Lets the toolkit handle what is pending, idle processing included, for at least `ms`.
    static void Pump(int ms = 100) { PumpToolkit(ms); }

    // Until `done` holds or `ms` passed; false on the time-out.
    static bool PumpUntil(const std::function<bool()>& done, int ms = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Pump(10);
        }
        return true;
    }

    static void Close()
    {
        if (!App().MainFrame())
            return;
        App().CloseMainFrame();
        // The frame is deleted in idle time.
        Pump(50);
    }

    static void Restart()
    {
        Close();
        ResetSettingsToStartValues();
        ASSERT_TRUE(App().Start());
        Pump();
    }

    static void SendCommand(std::int32_t command)
    {
        wxCommandEvent event(wxEVT_MENU, ToolkitCommandId(command));
        event.SetEventObject(&Frame());
        Frame().GetEventHandler()->ProcessEvent(event);
    }

    std::unique_ptr<ScopedUserFolders> m_folders;
    std::vector<std::uint32_t> m_messages;
    std::vector<wxString> m_messageTexts;
    bool m_confirm = false;
};
