#pragma once
// The list of colour setups that the views draw with and the user edits, and the file
// "colors" that keeps it: the file is written from this list and read back into it, so every
// setup, name, colour, font and usage survives a restart.

#include "foundation/settings/Archive2Tree.h"
#include "foundation/settings/ColorSetup.h"
#include "foundation/events/CEventManager.h"

#include <cstddef>
#include <memory>
#include <vector>

// Setups are held by pointer so that a setup stays where it is while others come and go.
using CColorSetupList = std::vector<std::unique_ptr<CColorSetup>>;

// The process-wide list; at program start "Screen" (usage 1) and "Printer" (usage 2).
CColorSetupList& GetColorSetups();

// The setup for a usage (1 screen, 2 printer): the first that has it. An empty list gets the
// built-in setups first; when no setup has the usage, the first setup gets it.
CColorSetup& GetColorSetup(std::int32_t usage);
// Makes the setup the only one with the usage bits (nothing happens when it has one already).
void SetColorSetupUsage(CColorSetup& setup, std::int32_t usage);
// Appends a copy of `source` ("Copy of <name>") or a new setup with the screen defaults
// ("Unnamed color setup"), with a unique name and usage 0; posts kind 0.
CColorSetup& AddColorSetup(const CColorSetup* source = nullptr);
// Erases the setup at `position`; false for a position outside the list.
bool RemoveColorSetup(std::size_t position);
// The position of a setup in the list, or -1.
std::ptrdiff_t FindColorSetup(const CColorSetup& setup);

namespace sarvo {
// The name itself when no setup of the list has exactly that name, else "name (n)".
CString UniqueColorSetupName(const CString& proposed);
} // namespace sarvo

// The file "colors": one child per setup (its name) with the 22 stored colours as dwords and a
// child "font", and the names of the screen and the printer setup.
void ReadColorSetups(const CArchive2Node& root);
void WriteColorSetups(CArchive2Node& root);
void ReadColorSetup(const CArchive2Node& node, CColorSetup& setup);
void WriteColorSetup(CArchive2Node& node, const CColorSetup& setup);
SFontDesc ReadFontSettings(const CArchive2Node& node);
void WriteFontSettings(CArchive2Node& node, const SFontDesc& font);

// Reads "colors" into the list; when the file is missing it is written from the list.
// Raises CArchive2Exception when the file is damaged or cannot be written.
void LoadColorSettingsFile();
// Writes "colors"; a failure is reported on the output.
void SaveColorSettingsFile();

// Back to the program start: the two built-in setups.
void ResetColorSetups();
