// The window's icon: the picture of the desktop's menu entry.
#pragma once

struct SDL_Window;

namespace prismatollo {

// The size the window's icon is drawn in; the desktop scales it as it needs.
inline constexpr int kWindowIconSize = 64;

// Gives `window` the game's icon (host/common/icon.h). A window manager that
// shows no icons, or a failure to make the picture, leaves the window as it was.
void ShowWindowIcon(SDL_Window* window);

}  // namespace prismatollo
