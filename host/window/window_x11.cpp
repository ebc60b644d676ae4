/*
 * Detects in two ways that one watched X window is gone: an error handler chained in front of the
 * previous one, and DestroyNotify events that SDL passes on. Both compare ids with
 * `watchedWindow`, which is 0 and matches nothing until WatchXWindow finds an X11 window. The
 * window manager query stands apart and uses none of this shared state.
 */
#include "host/window/window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

namespace prismatollo {

namespace {

using XErrorFunction = int (*)(::Display*, XErrorEvent*);

// Xlib keeps one error handler for the whole process, a plain function:
// what it needs lives here. Errors come on whichever thread read them.
std::atomic<XErrorFunction> previousHandler{nullptr};
std::atomic<bool> installed{false};
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> windowGone{false};

bool SaysWindowIsGone(const XErrorEvent& error) {
  const unsigned long window = watchedWindow.load();
  return window != 0 && error.resourceid == window &&
         (error.error_code == BadWindow || error.error_code == BadDrawable);
}

int FilterXError(::Display* display, XErrorEvent* error) {
  if (error != nullptr && SaysWindowIsGone(*error)) {
    windowGone.store(true);
    // Returning here keeps the error from the previous handler; Xlib's default one would end the
    // process. Xlib ignores the returned value.
    return 0;
  }
  const XErrorFunction previous = previousHandler.load();
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void InstallXErrorFilter() {
  // Only the first call may go on. A second XSetErrorHandler would return FilterXError itself, and
  // storing that as the previous handler would make the filter call itself without end.
  if (installed.exchange(true)) return;
  // XSetErrorHandler returns Xlib's default handler when none was set.
  previousHandler.store(XSetErrorHandler(&FilterXError));
}

void WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  watchedWindow.store(static_cast<unsigned long>(info.info.x11.window));
  windowGone.store(false);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool XWindowGone() {
  return windowGone.load();
}

bool IsXWindowDestroyed(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr) return false;
  const SDL_SysWMmsg& message = *event.syswm.msg;
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& xevent = message.msg.x11.event;
  const unsigned long window = watchedWindow.load();
  return window != 0 && xevent.type == DestroyNotify &&
         static_cast<unsigned long>(xevent.xdestroywindow.window) == window;
}

bool WindowManagerRunning(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  ::Display* display = info.info.x11.display;
  // With True the atom is only looked up, not created: None means that no client has named this
  // property on the server, so no window manager can have set it.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool found =
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace prismatollo
