/*
 * Opens a connection of its own to the X display and interns the window-manager atoms on it, so
 * the server holds them before the framework looks them up. The connection stays open until the
 * destructor closes it, so the server never drops to no clients and forgets the atoms. When no
 * display can be opened, the constructor and the destructor both do nothing.
 */
#include "BareXServer.h"

// Kept apart from the framework's headers: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>

namespace corvane::host
{
WindowManagerAtoms::WindowManagerAtoms()
{
    // A null name opens the display that the DISPLAY environment variable names.
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    // The ones the framework asks for only if they exist.
    char* names[] = { const_cast<char*> ("WM_PROTOCOLS"), const_cast<char*> ("WM_TAKE_FOCUS"),
                      const_cast<char*> ("WM_DELETE_WINDOW"), const_cast<char*> ("_NET_WM_PING"),
                      const_cast<char*> ("WM_CHANGE_STATE"), const_cast<char*> ("WM_STATE"),
                      const_cast<char*> ("_NET_WM_WINDOW_TYPE"), const_cast<char*> ("_NET_WM_STATE"),
                      const_cast<char*> ("_NET_WM_STATE_HIDDEN"), const_cast<char*> ("_NET_WM_STATE_FULLSCREEN"),
                      const_cast<char*> ("_NET_FRAME_EXTENTS"), const_cast<char*> ("_NET_WORKAREA"),
                      const_cast<char*> ("_MOTIF_WM_HINTS"), const_cast<char*> ("_NET_WM_ALLOWED_ACTIONS"),
                      const_cast<char*> ("_NET_WM_WINDOW_TYPE_NORMAL"), const_cast<char*> ("_NET_WM_WINDOW_TYPE_COMBO") };
    Atom atoms[sizeof (names) / sizeof (names[0])];
    // Passing False for "only if exists" makes the server create each listed atom that it lacks.
    XInternAtoms (d, names, (int) (sizeof (names) / sizeof (names[0])), False, atoms);
    // Waits until the server has handled the request, so the atoms exist before the host or
    // plug-in opens its own connection.
    XSync (d, False);
    // Set only once the atoms are interned; the destructor closes the connection only when this is
    // set.
    display = d;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace corvane::host
