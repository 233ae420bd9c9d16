#pragma once
// The output commands of a view window: Copy Image, Export Image, Print, Quick Print and Print
// Preview. Images are rendered off screen at the configured size with the shared context made
// current on the canvas; prints go through a wxPrintout whose pages follow PrintLayout.h.
// Failures are told to the user (clipboard kinds 1, 2, 3 and others by messages 9681-9684,
// a failed save by 30483 "Error", a size outside the allowed range or margins leaving no
// printable area by messages of their own); nothing is written then. UI thread only.

#include <cstdint>

class CCadCanvas;
class IViewOutput;
class wxWindow;
namespace sarvo {
class IClipboard;
}

enum : std::uint32_t {
    ID_VIEW_COPYIMAGE = 31435,
    ID_VIEW_EXPORTIMAGE = 31437,
    ID_VIEW_FILE_PRINT = 57607,
    ID_VIEW_FILE_PRINT_DIRECT = 57608,
    ID_VIEW_FILE_PRINT_PREVIEW = 57609,
};

bool IsViewOutputCommand(std::uint32_t id);
// Runs the output command `id` for the view the canvas shows; `owner` parents the dialogs (the
// main window). The clipboard is the shell's (Copy Image only). False for other ids.
bool RunViewOutputCommand(std::uint32_t id, wxWindow* owner, CCadCanvas& canvas, IViewOutput& output,
                          sarvo::IClipboard* clipboard);
