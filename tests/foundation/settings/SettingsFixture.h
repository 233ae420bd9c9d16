#pragma once
// Settings tests run against a private settings folder ($XDG_CONFIG_HOME in a fresh folder of
// their own) with every record at its start value and the event queue drained before and after.

#include "ScopedUserFolders.h"
#include "foundation/Output.h"
#include "foundation/events/CEventManager.h"
#include "foundation/settings/Archive2.h"
#include "foundation/settings/SettingsStartup.h"
#include "platform/CString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folders = std::make_unique<ScopedUserFolders>();
        SetOutputCallback([this](std::int32_t, const CString& text) { m_output.push_back(text.ToUtf8()); });
        CEventManager::ProcessEvents();
        ResetSettingsToStartValues();
    }

    void TearDown() override
    {
        CEventManager::ProcessEvents();
        ResetSettingsToStartValues();
        SetOutputCallback(nullptr);
        m_folders.reset();
    }

    std::filesystem::path Folder() const { return m_folders->ConfigFolder(); }
    // The private folder that holds the test's whole user tree.
    std::filesystem::path Root() const { return m_folders->Root(); }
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
    std::unique_ptr<ScopedUserFolders> m_folders;
};
