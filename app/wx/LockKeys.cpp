#include "app/wx/LockKeys.h"

#include <gtk/gtk.h>

SLockKeys ReadLockKeys()
{
    SLockKeys keys;
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    if (!keymap)
        return keys;
    keys.caps = gdk_keymap_get_caps_lock_state(keymap) != FALSE;
    keys.num = gdk_keymap_get_num_lock_state(keymap) != FALSE;
    keys.scroll = gdk_keymap_get_scroll_lock_state(keymap) != FALSE;
    return keys;
}
