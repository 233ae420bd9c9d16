/*
 * Finds out whether a display can be reached and, if not, puts the reason into words. WhyNoDisplay
 * really connects to the Wayland socket and, failing that, to the X server; an empty result means
 * one of them answered. NoDisplayLine wraps such a reason in the line for the command line.
 */
#include "app/wx/DisplayCheck.h"

#include "app/core/AppStrings.h"
#include "document/DocStrings.h"
#include "foundation/StringHelpers.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A variable set to an empty string counts as unset.
const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// A compositor answers on its socket: WAYLAND_DISPLAY is a path or a name below XDG_RUNTIME_DIR.
bool WaylandAnswers(const char* display)
{
    std::string path = display;
    if (path[0] != '/') {
        const char* runtime = Env("XDG_RUNTIME_DIR");
        if (!runtime)
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    // The terminating zero must fit too, so a path as long as sun_path is already too long; it
    // counts as no answer rather than being cut off.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting is the whole test: a socket file left behind with no listener refuses it.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool XServerAnswers(const char* display)
{
    Display* connection = XOpenDisplay(display);
    if (!connection)
        return false;
    XCloseDisplay(connection);
    return true;
}

} // namespace

std::string WhyNoDisplay()
{
    // In the interface's language, like the rest of the command line's answers.
    RegisterAppStrings();
    const char* wayland = Env("WAYLAND_DISPLAY");
    const char* x11 = Env("DISPLAY");
    if (!wayland && !x11)
        return LoadResString(IDS_NO_DISPLAY_UNSET).ToUtf8();
    // The toolkit falls back from Wayland to X11, so either one is enough.
    if ((wayland && WaylandAnswers(wayland)) || (x11 && XServerAnswers(x11)))
        return {};
    const CString noCompositor =
        wayland ? FillPattern(LoadResString(IDS_NO_DISPLAY_NO_COMPOSITOR), CString::FromUtf8(wayland)) : CString();
    const CString noServer =
        x11 ? FillPattern(LoadResString(IDS_NO_DISPLAY_NO_X_SERVER), CString::FromUtf8(x11)) : CString();
    // Both texts are filled only when both variables are set; otherwise the one that was tried is
    // reported alone.
    if (wayland && x11)
        return FillArgs(IDS_NO_DISPLAY_NEITHER, {noCompositor, noServer}).ToUtf8();
    return (wayland ? noCompositor : noServer).ToUtf8();
}

std::string NoDisplayLine(const std::string& reason)
{
    RegisterAppStrings();
    return "tolmir: " + FillPattern(LoadResString(IDS_NO_DISPLAY_LINE), CString::FromUtf8(reason)).ToUtf8();
}
