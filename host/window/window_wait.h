// Waiting for the window's events with no timer of its own: on X, one
// poll on the connection and on the stop-signal pipe, which wakes only for
// input, a signal, or the time asked for; elsewhere SDL's timed wait,
// woken at least every 50 ms to notice a stop signal.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace prismatollo {

class EventWait {
 public:
  // Finds the window's X connection, if it has one.
  void Attach(SDL_Window* window);

  // Returns once an event may be waiting, a stop signal came, or
  // `timeoutUs` passed (kNoTime: no limit). Events already read are
  // moved to SDL's queue first.
  void Wait(std::int64_t timeoutUs);

 private:
  int connection_ = -1;
};

}  // namespace prismatollo
