#include "view/wx/FirstShowSize.h"

#include <wx/toplevel.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

void AllocateBeforeFirstShow(wxTopLevelWindow& window)
{
#ifdef __WXGTK3__
    GtkWidget* widget = window.GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget) || gtk_widget_get_realized(widget))
        return;
    // What GTK will ask the window manager for: the size set last, without the decoration.
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width < 1 || height < 1)
        return;
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_set_allocation(widget, &allocation);
#else
    (void)window;
#endif
}
