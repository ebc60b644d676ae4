#include "host/window/window_icon.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/common/icon.h"

namespace prismatollo {

void ShowWindowIcon(SDL_Window* window) {
  std::vector<std::uint8_t> rgba = DrawIcon(kWindowIconSize);
  // The surface only borrows the pixels; SDL copies them into the window.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kWindowIconSize, kWindowIconSize, 32,
                                         kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace prismatollo
