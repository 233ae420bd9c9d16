/*
 * Gathers the toolkit's critical log messages into one process-wide list. The writer function
 * appends to it under a lock, and the take function empties it under the same lock.
 */
#include "GtkDiagnostics.h"

#include <glib.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLMIR_HAS_STACK_PRINTER 1
extern "C" void __sanitizer_print_stack_trace();
#endif
#endif

namespace {

std::mutex g_lock;
std::vector<std::string> g_criticals;

GLogWriterOutput Collect(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    if (level & G_LOG_LEVEL_CRITICAL) {
        std::string domain, message;
        for (gsize i = 0; i < count; ++i) {
            const std::string key = fields[i].key;
            // GLib gives a null-terminated string the length -1. A field with a counted length may
            // lack the terminator, so it is never read as a string.
            if (fields[i].length >= 0)
                continue; // not text
            if (key == "GLIB_DOMAIN")
                domain = static_cast<const char*>(fields[i].value);
            else if (key == "MESSAGE")
                message = static_cast<const char*>(fields[i].value);
        }
        {
            std::lock_guard guard(g_lock);
            // Domain "Gtk" and message "bad size" are stored as "Gtk-CRITICAL: bad size".
            g_criticals.push_back(domain + "-CRITICAL: " + message);
        }
#ifdef TOLMIR_HAS_STACK_PRINTER
        // TOLMIR_GTK_CRITICAL_STACKS=1 shows which of our calls led to it.
        if (std::getenv("TOLMIR_GTK_CRITICAL_STACKS"))
            __sanitizer_print_stack_trace();
#endif
    }
    // Still printed as GLib would, so the run's output shows it where it happened.
    return g_log_writer_default(level, fields, count, data);
}

} // namespace

void CollectGtkCriticals()
{
    g_log_set_writer_func(&Collect, nullptr, nullptr);
}

std::vector<std::string> TakeGtkCriticals()
{
    std::lock_guard guard(g_lock);
    // Swapping under the lock hands each line out once.
    return std::exchange(g_criticals, {});
}
