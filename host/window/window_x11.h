// The window's own X11 window, where SDL draws it on an X server: telling
// when it is gone, and keeping X errors about it from ending the run.
//
// When the window is destroyed from outside (`xdotool windowclose`), or
// while it closes and requests still in flight name it (SDL wakes its event
// wait with a message to the window from a second connection), the server
// answers with BadWindow or BadDrawable about that window. Such an answer
// means only that the window is gone: the run ends as after a close. Every
// other X error keeps its usual message and outcome.
#pragma once

#include <SDL.h>

namespace prismatollo {

// Puts the filter in front of the process's X error handler. Called before
// SDL opens its connections, so that SDL's own handler, which passes each
// error on to the one it found, leads to it. Safe to call more than once.
void InstallXErrorFilter();

// Names the window whose errors mean that it is gone, and asks SDL to hand
// over the X events, so that its destruction is seen at once. Does nothing
// where the window is not on X11.
void WatchXWindow(SDL_Window* window);

// Whether an error about the watched window said that it no longer exists.
bool XWindowGone();

// Whether `event` (an SDL_SYSWMEVENT) says the watched window was destroyed.
bool IsXWindowDestroyed(const SDL_Event& event);

// Whether a window manager runs on the window's X screen (one that says so
// on the root window, as the desktop's standards ask). True where the window
// is not on X11, where the compositor is also the window manager.
bool WindowManagerRunning(SDL_Window* window);

}  // namespace prismatollo
