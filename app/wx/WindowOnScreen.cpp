#include "app/wx/WindowOnScreen.h"

#include <wx/toplevel.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

#ifdef __WXGTK3__
namespace {

void Present(GtkWidget* widget)
{
    gtk_window_present(GTK_WINDOW(widget));
    // GTK asks with the time of the program's last input event, which is older than any focus
    // change another program has made since: without a window manager the display would keep
    // the focus where it is. The request as of now is taken.
    if (GdkWindow* gdk = gtk_widget_get_window(widget))
        gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

gboolean PresentOnMap(GtkWidget* widget, GdkEvent*, gpointer)
{
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&PresentOnMap), nullptr);
    Present(widget);
    return FALSE;
}

} // namespace
#endif

bool MappedOnDisplay(wxTopLevelWindow& window)
{
#ifdef __WXGTK3__
    GtkWidget* widget = window.GetHandle();
    if (!widget || !window.IsShown() || !gtk_widget_get_mapped(widget))
        return false;
    // GDK clears "withdrawn" when the server's map notification arrives.
    GdkWindow* gdk = gtk_widget_get_window(widget);
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_WITHDRAWN) == 0;
#else
    return window.IsShown();
#endif
}

void PresentWhenMapped(wxTopLevelWindow& window)
{
#ifdef __WXGTK3__
    GtkWidget* widget = window.GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    if (MappedOnDisplay(window)) {
        Present(widget);
        return;
    }
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&PresentOnMap), nullptr);
    g_signal_connect(widget, "map-event", G_CALLBACK(PresentOnMap), nullptr);
#else
    window.Raise();
#endif
}
