#pragma once
// The one way the project document reaches up to the shell that shows it: message boxes, views,
// the properties pane, window titles, the file dialog of the CAD import and the message pump
// an import or a tessellation serves while it waits. The main frame implements it and installs
// itself; headless code and tests run without one (every call then does nothing) or with a fake.
//
// All calls come on the user-interface thread.

#include "foundation/events/CCADEvent.h"
#include "platform/CString.h"

#include <cstdint>
#include <vector>

class CCADDocEx;
class CTolmirDoc;

// A file dialog of the mass-distribution commands: filter "text|pattern|...||", title, folder
// and proposed name.
struct SFileDialogSpec {
    CString filter;
    CString title;
    CString folder;
    CString name;
    std::int32_t filterIndex = 0;
};

struct SImportFileChoice {
    CString path;
    std::int32_t type = 0;  // file type code (GetFileType)
    bool replace = true;    // the "Replace existing geometry" box
};

class IDocumentShell {
public:
    virtual ~IDocumentShell() = default;
    // A message box with one button "OK"; `error` picks the icon.
    virtual void ShowMessage(const CString& text, bool error) = 0;
    // Redraws every view of the document with the view-update hint.
    virtual void UpdateAllViews(CTolmirDoc& doc, std::int32_t hint) = 0;
    // Empties the properties pane (its page is deleted).
    virtual void ClearProperties() = 0;
    // The document's title changed (its tab follows).
    virtual void TitleChanged(CCADDocEx& doc) = 0;
    // Serves the waiting window messages, then idle work, with input disabled; true when the
    // application was asked to quit meanwhile.
    virtual bool PumpWaitingMessages() = 0;
    // The CAD import file dialog: 0 with the choice filled, 8 when cancelled. `askReplace`
    // shows the replace box (ticked at first).
    virtual std::int32_t ImportFileDialog(SImportFileChoice& choice, bool askReplace) = 0;
    // The document of the frame's active view, or none.
    virtual CTolmirDoc* GetActiveViewDocument() { return nullptr; }
    // Makes the document's first view the frame's active view.
    virtual void ActivateFirstView(CTolmirDoc& /*doc*/) {}
    // Switches the frame's active view to the view kind.
    virtual void SetActiveViewMode(const SViewDescriptor& /*desc*/) {}
    // The save dialog of the exports, titled by the string `titleId` (30511 the 3D formats,
    // 30514 IGES drawings) and starting in `folder` (the system's choice when empty): 0 with
    // path and type filled, 8 when cancelled. A shell without it cancels.
    virtual std::int32_t ExportFileDialog(std::uint32_t /*titleId*/, const CString& /*folder*/,
                                          SImportFileChoice& /*choice*/)
    {
        return 8;
    }
    // A question with the buttons "OK" and "Cancel": true for OK. A shell without it cancels.
    virtual bool AskOkCancel(const CString& /*text*/) { return false; }

    // ---- the mass-distribution commands (a shell without them cancels every dialog)
    // Multi-selection open dialog (files must exist); false when cancelled.
    virtual bool OpenFilesDialog(const SFileDialogSpec& /*spec*/, std::vector<CString>& /*paths*/) { return false; }
    // Save dialog asking before it overwrites; false when cancelled.
    virtual bool SaveFileDialog(const SFileDialogSpec& /*spec*/, CString& /*path*/) { return false; }
    // Folder browser; false when cancelled.
    virtual bool PickFolder(const CString& /*title*/, const CString& /*start*/, CString& /*folder*/) { return false; }
    // Makes the curve page of that curve the current property page.
    virtual void ShowCurvePage(CTolmirDoc& /*doc*/, std::int32_t /*curveId*/) {}
    // Switches the document's active view to the mass-distribution diagram, zoomed to fit.
    virtual void ShowMassDistributionView(CTolmirDoc& /*doc*/) {}
    // Redraws every view of every document with the hint.
    virtual void UpdateAllDocumentViews(std::int32_t /*hint*/) {}
    // The default beep.
    virtual void Beep() {}
};

// Process-wide, installed by the main frame (null removes it). The document never owns it.
void SetDocumentShell(IDocumentShell* shell);
IDocumentShell* GetDocumentShell();
