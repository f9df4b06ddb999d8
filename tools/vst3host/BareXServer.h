#pragma once

namespace corvane::host
{
/** A bare X server (a CI's Xvfb) runs no window manager, and so lacks the atoms one creates. The
    framework's X11 code looks those up only if they exist and passes a missing one on as None,
    which the server refuses with BadAtom; that ends the process. Creating them first makes such a
    server look like a desktop's to the host and to the plug-in. Holds a connection open while it
    lives: a server without clients resets and forgets its atoms. Does nothing without a display. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    void* display = nullptr;
};
} // namespace corvane::host
