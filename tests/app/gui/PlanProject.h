#pragma once
// Window tests on a designed plan: a new project of the frame that holds a test plan, once its
// products are built, and the print preview the frame opens on it.

#include "GuiFixture.h"

#include "document/TolmirDoc.h"
#include "rolling/CPOwner.h"
#include "rolling/Kaliberplan.h"

#include <wx/prntbase.h>

#include <functional>
#include <memory>

// File > New, its plan replaced by `make`'s (restored as a snapshot, under the document lock),
// then the toolkit pumped until the background rebuild has built the products; null when the
// rebuild did not end in time. The limit only ends a hung rebuild: the fifteen-pass plan's first
// passes took over 20 s under AddressSanitizer on a machine busy with other builds.
inline CTolmirDoc* NewPlanProject(const std::function<std::unique_ptr<CKaliberplan>()>& make)
{
    CMainFrame& frame = *wxGetApp().MainFrame();
    wxCommandEvent event(wxEVT_MENU, ToolkitCommandId(ID_FILE_NEW));
    event.SetEventObject(&frame);
    frame.GetEventHandler()->ProcessEvent(event);
    PumpToolkit(300);
    CTolmirDoc* doc = frame.GetActiveDocument();
    if (!doc)
        return nullptr;
    {
        std::unique_ptr<CKaliberplan> plan = make();
        plan->TakeSnapshot();
        CCPOwnerLock lock(doc);
        lock.GetPlan()->RestoreSnapshot(plan->GetSnapshot());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (;;) {
        {
            CCPOwnerLock lock(doc);
            if (lock.GetPlan()->GetDirty() == 0)
                break;
        }
        if (std::chrono::steady_clock::now() > end)
            return nullptr;
        PumpToolkit(10);
    }
    PumpToolkit(300);
    return doc;
}

// The open print preview's frame (the newest), or null.
inline wxPreviewFrame* OpenPreviewFrame()
{
    wxPreviewFrame* found = nullptr;
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxPreviewFrame*>(top); frame && !frame->IsBeingDeleted())
            found = frame;
    return found;
}

// The preview a preview frame shows, through its control bar, or null.
inline wxPrintPreviewBase* PreviewOf(wxPreviewFrame& frame)
{
    for (wxWindow* child : frame.GetChildren())
        if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child))
            return bar->GetPrintPreview();
    return nullptr;
}
