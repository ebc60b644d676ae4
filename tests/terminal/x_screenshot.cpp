#include "terminal/x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace prismatollo::test {

bool TakeScreenshot(const std::string& display, ScreenPixels& pixels) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, root, &attributes);
  XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    XCloseDisplay(x);
    return false;
  }
  pixels.width = attributes.width;
  pixels.height = attributes.height;
  pixels.rgb.resize(static_cast<std::size_t>(pixels.width * pixels.height));
  for (int y = 0; y < pixels.height; ++y) {
    for (int column = 0; column < pixels.width; ++column) {
      pixels.rgb[static_cast<std::size_t>(y * pixels.width + column)] =
          static_cast<std::uint32_t>(XGetPixel(image, column, y) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(x);
  return true;
}

}  // namespace prismatollo::test
