// Small owners of SDL things for the window host: each is given back when
// its owner goes, in the order the owners were declared.
#pragma once

#include <SDL.h>

#include <memory>

#include "host/common/quiet_standard_error.h"

namespace prismatollo {

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// SDL_Init paired with SDL_Quit.
class SdlLibrary {
 public:
  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary() {
    if (started_) SDL_Quit();
  }
  bool Start(Uint32 subsystems) {
    started_ = true;  // SDL_Quit is safe after a failed SDL_Init too
    return SDL_Init(subsystems) == 0;
  }

 private:
  bool started_ = false;
};

}  // namespace prismatollo
