#include "app/wx/FocusCommands.h"

#include "app/core/MainFrameLayout.h"

#include <wx/event.h>
#include <wx/window.h>

namespace {

// The first window from the focus up that answers the update of `id`: its answer.
bool AskChain(wxWindow* frame, int id, bool& enabled)
{
    for (wxWindow* w = wxWindow::FindFocus(); w && w != frame; w = w->GetParent()) {
        wxUpdateUIEvent update(id);
        update.SetEventObject(w);
        update.StopPropagation(); // each window on its own: the frame itself is not asked
        if (w->GetEventHandler()->ProcessEvent(update)) {
            enabled = !update.GetSetEnabled() || update.GetEnabled();
            return true;
        }
    }
    return false;
}

bool RunChain(wxWindow* frame, int id)
{
    for (wxWindow* w = wxWindow::FindFocus(); w && w != frame; w = w->GetParent()) {
        wxCommandEvent run(wxEVT_MENU, id);
        run.SetEventObject(w);
        run.StopPropagation();
        if (w->GetEventHandler()->ProcessEvent(run))
            return true;
    }
    return false;
}

} // namespace

bool CanRunOnFocus(wxWindow* frame, int toolkitId, std::int32_t command)
{
    bool enabled = false;
    if (AskChain(frame, toolkitId, enabled))
        return enabled;
    return AskChain(frame, ToolkitCommandId(command), enabled) && enabled;
}

bool RunOnFocus(wxWindow* frame, int toolkitId, std::int32_t command)
{
    bool enabled = false;
    if (AskChain(frame, toolkitId, enabled))
        return enabled && RunChain(frame, toolkitId);
    return AskChain(frame, ToolkitCommandId(command), enabled) && enabled && RunChain(frame, ToolkitCommandId(command));
}
