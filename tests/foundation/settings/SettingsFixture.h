#pragma once
// Settings tests run against a private settings folder ($XDG_CONFIG_HOME in a temporary
// folder) with every record at its start value and the event queue drained before and after.

#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/Archive2.h"
#include "foundation/settings/SettingsStartup.h"
#include "platform/CString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old)
            m_oldConfigHome = old;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_home = std::filesystem::temp_directory_path() /
                 (std::string("tolmir_settings_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_home);
        std::filesystem::create_directories(m_home);
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
        SetOutputCallback([this](std::int32_t, const CString& text) { m_output.push_back(text.ToUtf8()); });
        CEventManager::ProcessEvents();
        ResetSettingsToStartValues();
    }

    void TearDown() override
    {
        CEventManager::ProcessEvents();
        ResetSettingsToStartValues();
        SetOutputCallback(nullptr);
        if (m_oldConfigHome)
            ::setenv("XDG_CONFIG_HOME", m_oldConfigHome->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_home);
    }

    std::filesystem::path Folder() const { return m_home / "Tolmir"; }
    std::filesystem::path File(const std::string& name) const { return Folder() / (name + ".dat"); }

    // A start of the program: start values, every file read, the save handlers installed and
    // the events of the loading delivered. Returns the message ids shown to the user.
    std::vector<std::uint32_t> Restart()
    {
        CEventManager::ProcessEvents();
        ResetSettingsToStartValues();
        std::vector<std::uint32_t> messages;
        LoadSettingsFiles([&messages](std::uint32_t id) { messages.push_back(id); });
        CSettingsSaveHandlers handlers;
        CEventManager::ProcessEvents();
        return messages;
    }

    CArchive2Node ReadFile(const std::string& name) const
    {
        CArchive2Node root;
        CArchive2(File(name)).Load(root);
        return root;
    }

    void WriteFile(const std::string& name, const CArchive2Node& root) const
    {
        std::filesystem::create_directories(Folder());
        CArchive2(File(name)).Save(root);
    }

    std::set<std::string> FilesInFolder() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder()))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::vector<std::string> m_output;

private:
    std::filesystem::path m_home;
    std::optional<std::string> m_oldConfigHome;
};
