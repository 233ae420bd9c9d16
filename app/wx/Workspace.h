#pragma once
// The workspace: the application's own configuration file (the look, the docking layout and
// the window placement, saved when the main window closes and restored at start; the toolbars
// as the user changed them, saved by the customize dialog) and the list of the five recent
// files. Kept in $XDG_CONFIG_HOME/Tolmir/workspace.ini.

#include "app/core/WindowPlacement.h"

#include <wx/string.h>

#include <memory>
#include <optional>

class wxFileConfig;
class wxFileHistory;
class wxMenu;

inline constexpr int kRecentFileCount = 5;

class CWorkspace {
public:
    CWorkspace();
    ~CWorkspace();

    // 20600-20610; 20605 when missing or out of range.
    std::int32_t ReadApplicationLook() const;
    void WriteApplicationLook(std::int32_t look);

    wxString ReadLayout() const;
    std::optional<SWindowPlacement> ReadPlacement() const;
    // Saves the layout and the placement, unless the workspace was reset in this run.
    void WriteFrameState(const wxString& layout, const SWindowPlacement& placement);
    // Removes the stored layout and placement; they are not written again in this run, so the
    // next start opens with the defaults.
    void Reset();

    // Values of other windows under a fixed key ("Settings/CAD Format").
    long ReadNumber(const wxString& key, long fallback) const;
    void WriteNumber(const wxString& key, long value);
    wxString ReadText(const wxString& key) const;
    // The value, or `fallback` when the key is missing (an empty value stays empty).
    wxString ReadTextOr(const wxString& key, const wxString& fallback) const;
    void WriteText(const wxString& key, const wxString& value);
    // The value, or nothing when the key is missing.
    std::optional<wxString> FindText(const wxString& key) const;
    void RemoveKey(const wxString& key);

    wxFileHistory& RecentFiles() { return *m_history; }
    void SaveRecentFiles();

    void Flush();

private:
    std::unique_ptr<wxFileConfig> m_config;
    std::unique_ptr<wxFileHistory> m_history;
    bool m_bReset = false;
    bool m_bUsable = false; // the settings folder can take the file
};
