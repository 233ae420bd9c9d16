#include "app/wx/ScrollbarBeside.h"

#include <wx/window.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

void KeepScrollbarBesideContent(wxWindow& window)
{
#ifdef __WXGTK3__
    // wxGTK builds a window with scrollbars as a GtkScrolledWindow around its drawing area.
    GtkWidget* widget = window.GetHandle();
    if (widget && GTK_IS_SCROLLED_WINDOW(widget))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
#else
    (void)window;
#endif
}
