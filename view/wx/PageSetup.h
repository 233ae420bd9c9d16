#pragma once
// The page setup that Print, Quick Print and Print Preview start from, one for the process.
//
// A drawing sheet prints at 1:1 in millimetres, so the paper starts as the sheet's own: its
// size and orientation are taken from the document's sheet whenever that paper changes. Print
// Setup (File > Print Setup...) and the print dialog may choose another paper; that choice is
// kept until the sheet's paper changes. "Print to File" offers the project's name beside the
// project file, or in the user's documents folder before the project was saved; the file chosen
// in the dialog is kept for the same project. UI thread only.

#include "view/ViewOutput.h"

#include <string>

class CTolmirDoc;
class IViewOutput;
class wxPrintData;
class wxPrintDialogData;
class wxWindow;

// What a print of a document starts from.
struct SPrintSource {
    SSheetPaper sheet;
    std::string documentPath;  // UTF-8, empty before the project was saved
    std::string documentTitle; // UTF-8
};

SPrintSource PrintSourceOf(IViewOutput& output);
// The active document's; without one, a new project's sheet.
SPrintSource PrintSourceOf(CTolmirDoc* document);

// The folder and name (without extension) "Print to File" offers.
struct SPrintFile {
    std::string folder;
    std::string baseName;
    friend bool operator==(const SPrintFile&, const SPrintFile&) = default;
};
SPrintFile DefaultPrintFile(const SPrintSource& source);

// The paper of the print data along x and y in millimetres, orientation applied; 0 x 0 when
// the data names no paper the toolkit knows.
SSheetPaper PaperOf(const wxPrintData& data);
// Sets the print data's paper and orientation to the sheet's.
void SetPaperToSheet(wxPrintData& data, const SSheetPaper& sheet);
// The file "Print to File" offers for the data: the one chosen last, else its folder and name.
// Empty when the toolkit keeps none.
std::string PrintFileOf(const wxPrintData& data);

// The page setup for a print of `source` (see above); the reference stays valid.
wxPrintDialogData& PrintSetupFor(const SPrintSource& source);
// Keeps what a print dialog chose: its paper, orientation, printer and file.
void KeepPrintSetup(const wxPrintData& data);
// Print Setup: the page setup dialog over PrintSetupFor(source); OK keeps the paper and the
// orientation chosen. False when cancelled.
bool RunPrintSetupDialog(wxWindow* owner, const SPrintSource& source);
// Forgets every choice (tests).
void ResetPrintSetup();
