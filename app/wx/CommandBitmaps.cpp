/*
 * Tries the command's theme icon, then its own SVG drawing, and falls through to the missing image
 * when neither gives a picture.
 */
#include "app/wx/CommandBitmaps.h"

#include "app/core/CommandIcons.h"

#include <wx/artprov.h>

#include <string>

wxBitmapBundle CommandBitmap(std::int32_t command, const wxSize& size)
{
    if (const SCommandIcon* icon = FindCommandIcon(command)) {
        if (icon->themeIcon) {
            wxBitmapBundle bundle = wxArtProvider::GetBitmapBundle(wxString::FromUTF8(icon->themeIcon), wxART_TOOLBAR, size);
            // A theme without this icon gives a bundle that is not OK, so the search goes on.
            if (bundle.IsOk())
                return bundle;
        }
        if (icon->ownIcon) {
            const std::string svg(OwnIconSvg(icon->ownIcon));
            if (!svg.empty())
                return wxBitmapBundle::FromSVG(svg.c_str(), size);
        }
    }
    return wxArtProvider::GetBitmapBundle(wxART_MISSING_IMAGE, wxART_TOOLBAR, size);
}
