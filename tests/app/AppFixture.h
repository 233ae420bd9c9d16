/*
 * AppTest gives each start-up test a fresh environment, and its Start hands the fake toolkit to
 * RunStartup. The toolkit writes the calls it receives as text lines into one list, so a test can
 * compare both their order and their arguments. The log sink is shared by all tests of the run, so
 * SetUp empties it. TearDown ends the run before it resets the shared state and removes the
 * folders.
 */
#pragma once
// Start-up tests run against a fake toolkit, private XDG folders and a recording log sink; the
// settings, the event hub and the output routing are back at their start values around each.

#include "ScopedUserFolders.h"
#include "app/core/AppStartup.h"
#include "foundation/Log.h"
#include "foundation/Output.h"
#include "foundation/OutputRouting.h"
#include "foundation/events/IdleProcessing.h"
#include "foundation/settings/SettingsStartup.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Level-1 lines of the log, recorded for the test that runs.
class CRecordingLogSink : public CLogSink {
public:
    static CRecordingLogSink& Get()
    {
        // Registered once: the sink list lives for the whole run.
        static CRecordingLogSink* sink = [] {
            auto owned = std::make_unique<CRecordingLogSink>();
            // The raw pointer is taken before the move, since the sink list owns the object from
            // then on.
            CRecordingLogSink* raw = owned.get();
            LogSinks().Add(LOG_DEBUG, std::move(owned));
            return raw;
        }();
        return *sink;
    }
    void Write(std::int32_t level, std::string_view text) override
    {
        // Write and Take share the lock, so a line logged from another thread cannot collide with
        // a test collecting the lines.
        std::lock_guard guard(m_lock);
        if (level == LOG_VERBOSE)
            m_lines.emplace_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard guard(m_lock);
        // The exchange leaves the list empty, so the next Take gives just the lines written since
        // this one.
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// A test sets the three result flags before Start to make a step report failure; the step is still
// recorded. ScreenScale and OutputSink leave no entry in `calls`.
class CFakeToolkit : public IAppToolkit, public IOutputSink {
public:
    void ShowMessage(std::uint32_t stringId, EMessageIcon icon) override
    {
        calls.push_back("message " + std::to_string(stringId) + (icon == EMessageIcon::warning ? " warning" : ""));
    }
    void ShowMessageText(const CString& text, EMessageIcon icon) override
    {
        calls.push_back("message text" + std::string(icon == EMessageIcon::warning ? " warning" : "") + ": " + text.ToUtf8());
    }
    bool SetPreferredUILanguages(const std::vector<std::string>& locales) override
    {
        std::string joined;
        for (const std::string& l : locales)
            joined += (joined.empty() ? "" : ",") + l;
        // Two locales "de" and "en" are recorded as "languages de,en".
        calls.push_back("languages " + joined);
        return languagesWork;
    }
    void OpenWorkspace() override { calls.push_back("workspace"); }
    bool CreateMainFrame() override
    {
        calls.push_back("frame");
        return frameWorks;
    }
    double ScreenScale() override { return 1.25; }
    bool ProcessCommandLine() override
    {
        calls.push_back("command line");
        return true;
    }
    void ShowMainFrame() override { calls.push_back("show"); }
    void InstallProgressCallbacks() override { calls.push_back("progress"); }
    void StartIdleTimer() override { calls.push_back("timer"); }
    // The toolkit is its own output sink, so lines sent to it end up in `output`, as the channel
    // number, a space and the text.
    IOutputSink* OutputSink() override { return this; }
    bool StartUpdateCheck() override
    {
        calls.push_back("update check");
        return updateCheckRuns;
    }

    void AddOutputLine(std::int32_t channel, const CString& text) override
    {
        output.push_back(std::to_string(channel) + " " + text.ToUtf8());
    }

    bool frameWorks = true;
    bool languagesWork = true;
    bool updateCheckRuns = true;
    std::vector<std::string> calls;
    std::vector<std::string> output;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folders = std::make_unique<ScopedUserFolders>();
        Reset();
        // Drops the lines left by earlier tests and by the Reset just above.
        CRecordingLogSink::Get().Take();
    }
    void TearDown() override
    {
        m_run.reset();
        Reset();
        m_folders.reset();
    }
    static void Reset()
    {
        PrepareFrameClose();
        RunIdleProcessing();
        ResetSettingsToStartValues();
    }

    // False when RunStartup gives no run. Otherwise the run stays alive in m_run until TearDown,
    // so a test can look at the started state.
    bool Start()
    {
        m_run = RunStartup(m_toolkit);
        return m_run != nullptr;
    }

    std::unique_ptr<ScopedUserFolders> m_folders;
    CFakeToolkit m_toolkit;
    std::unique_ptr<CAppRun> m_run;
};
