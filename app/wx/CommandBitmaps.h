#pragma once
// The picture of a command's button at the window's scale: the icon theme's icon where a standard
// one says the same thing, else our own drawing (app/core/CommandIcons.h). A command the table
// forgot shows the toolkit's "missing image", which the window tests look for.

#include <wx/bmpbndl.h>

#include <cstdint>

wxBitmapBundle CommandBitmap(std::int32_t command, const wxSize& size);
