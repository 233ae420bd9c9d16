#pragma once
// A popup menu read while it is shown, as a user sees it: the action that opens it runs, a timer
// inside the menu's own loop reads its items and presses Escape; a menu that Escape does not
// close is closed by the toolkit's own call (and closedByEscape says so).

#include "GuiFixture.h"

#include "app/core/MainFrameLayout.h"

#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct SShownItem {
    std::int32_t command;
    wxItemKind kind;
    bool checked;
    bool enabled;
};

// What a menu showed while it was open; nothing when it did not open.
struct SShownMenu {
    bool opened = false;
    bool closedByEscape = false;
    std::vector<SShownItem> items;

    std::vector<std::int32_t> Checked() const
    {
        std::vector<std::int32_t> checked;
        for (const SShownItem& item : items)
            if (item.checked)
                checked.push_back(item.command);
        return checked;
    }
};

// `owner` is the window whose PopupMenu shows the menu (its menu events come there).
inline SShownMenu ReadShownMenu(wxWindow& owner, const std::function<void()>& openIt)
{
    SShownMenu shown;
    wxMenu* open = nullptr;
    const auto onOpen = [&open](wxMenuEvent& event) {
        if (event.GetMenu() && event.GetMenu()->m_popupShown)
            open = event.GetMenu();
        event.Skip();
    };
    const auto onClose = [&open](wxMenuEvent& event) {
        if (event.GetMenu() == open)
            open = nullptr;
        event.Skip();
    };
    owner.Bind(wxEVT_MENU_OPEN, onOpen);
    owner.Bind(wxEVT_MENU_CLOSE, onClose);

    // The menu's own loop runs while it is shown: a timer looks at it from inside that loop.
    int ticks = 0;
    int escapeAt = -1;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        if (!open)
            return;
        if (escapeAt < 0) {
            shown.opened = true;
            for (wxMenuItem* item : open->GetMenuItems())
                if (!item->IsSeparator())
                    shown.items.push_back({CommandFromToolkitId(item->GetId()), item->GetKind(),
                                           item->IsCheckable() && item->IsChecked(), item->IsEnabled()});
            wxUIActionSimulator().Char(WXK_ESCAPE);
            escapeAt = ticks;
        } else if (ticks - escapeAt > 100) {
            using Deactivate = void (*)(void* shell);
            if (const auto deactivate = reinterpret_cast<Deactivate>(::dlsym(RTLD_DEFAULT, "gtk_menu_shell_deactivate")))
                deactivate(open->m_menu);
        }
    });
    timer.Start(20);

    openIt();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && !(shown.opened && !open))
        PumpToolkit(20);
    shown.closedByEscape = shown.opened && !open && ticks - escapeAt <= 100;
    timer.Stop();
    owner.Unbind(wxEVT_MENU_OPEN, onOpen);
    owner.Unbind(wxEVT_MENU_CLOSE, onClose);
    PumpToolkit(50);
    return shown;
}
