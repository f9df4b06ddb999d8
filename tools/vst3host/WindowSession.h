#pragma once

#include <juce_core/juce_core.h>

namespace corvane::host
{
/** What the window session feeds the plug-in while it runs. */
enum class SessionInput
{
    drums,  // a kick-and-snare pattern, so meters, grid and detection display move
    silence // a stopped transport: the plug-in still processes, on zeros
};

/** Hosts the bundle with its window as a DAW does: a top-level window holding the plug-in's view,
    the message loop on the calling thread, audio on a thread of its own at real-time pace.
    A driver steers it with lines on stdin and learns what happened from lines on stdout:

      open   -> "opened <x11-window-id> <x> <y> <width> <height>" (the plug-in view on screen)
      close  -> "closed open-gestures=<n> gestures=<total> files=<loaded sample files>"
      usage  -> "usage cpu-ms=<process CPU time> wall-ms=<elapsed>" (since the previous usage)
      files  -> "files <name>|<name>|..." (the loaded sample files' names, from the plug-in's state)
      quit   (or the end of stdin) -> leaves the loop

    Every parameter's change gestures are counted; a gesture still open when the window closes
    or at exit is a failure. Commands run from the top-level message loop, never inside another
    callback, and nothing here runs a nested message loop. Returns the exit code. */
int runWindowSession (const juce::File& bundle, SessionInput input);
} // namespace corvane::host
