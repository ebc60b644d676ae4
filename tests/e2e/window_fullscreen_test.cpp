// Fullscreen in the window, judged on pictures of the whole X screen: with
// and without a window manager (openbox), Alt+Enter fills the screen with
// the whole picture and a second Alt+Enter brings back the window and its
// picture as they were. Skipped where Xvfb, xdotool or openbox is missing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/x_session.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>  // the types only: libX11 itself is loaded when needed
#include <X11/Xutil.h>
#define PRISMATOLLO_HAVE_XLIB 1
#endif

namespace prismatollo {
namespace {

#ifdef PRISMATOLLO_HAVE_XLIB

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Clock;
using test::TraceEntry;

constexpr const char* kOpenbox = "/usr/bin/openbox";
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The whole screen as 0xRRGGBB, read from the root window; empty when it
// cannot be read.
std::vector<std::uint32_t> ScreenPixels(const std::string& displayName) {
  std::vector<std::uint32_t> pixels;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return pixels;
  auto open = reinterpret_cast<::Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto root = reinterpret_cast<Window (*)(::Display*, int)>(dlsym(xlib, "XRootWindow"));
  auto get = reinterpret_cast<XImage* (*)(::Display*, Drawable, int, int, unsigned, unsigned,
                                          unsigned long, int)>(dlsym(xlib, "XGetImage"));
  auto close = reinterpret_cast<int (*)(::Display*)>(dlsym(xlib, "XCloseDisplay"));
  if (open != nullptr && root != nullptr && get != nullptr && close != nullptr) {
    if (::Display* display = open(displayName.c_str())) {
      if (XImage* image =
              get(display, root(display, 0), 0, 0, kScreenWidth, kScreenHeight, ~0UL, ZPixmap)) {
        pixels.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        for (int y = 0; y < kScreenHeight; ++y) {
          for (int x = 0; x < kScreenWidth; ++x) {
            pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(image->f.get_pixel(image, x, y) & 0xFFFFFF);
          }
        }
        image->f.destroy_image(image);
      }
      close(display);
    }
  }
  dlclose(xlib);
  return pixels;
}

class WindowFullscreen : public test::XSessionTest {
 protected:
  void SetUp() override {
    test::XSessionTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(kOpenbox)) GTEST_SKIP() << "needs openbox";
  }

  void AltEnterFillsTheScreenAndBringsTheWindowBack();

  void TearDown() override {
    windowManager_.Kill();
    test::XSessionTest::TearDown();
  }

  void StartWindowManager() {
    ASSERT_TRUE(windowManager_.Start({kOpenbox}, test::Environment({"DISPLAY=" + display_}, {}),
                                     dir_ / "openbox.out", dir_ / "openbox.err"));
    // Ready once it manages a window shown to it: openbox names itself on
    // the root window before it handles windows, and a window shown in
    // between was seen never to appear (on a busy machine, 2 runs in 36).
    ASSERT_TRUE(ManagesAProbeWindow())
        << "openbox did not start: " << test::ReadAll(dir_ / "openbox.err");
  }

  // The windows the window manager lists as its clients, as xprop prints
  // them.
  std::string ClientList() const {
    test::RunSettings settings;
    settings.setEnv = {"DISPLAY=" + display_};
    return test::RunBinary("/usr/bin/xprop", {"-root", "_NET_CLIENT_LIST"}, settings).out;
  }

  // Shows a window of no name, waits until the window manager lists it
  // among its clients, then takes it away again and waits until it is no
  // longer listed; false when that took too long.
  bool ManagesAProbeWindow() const {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr) return false;
    auto open = reinterpret_cast<::Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto root = reinterpret_cast<Window (*)(::Display*, int)>(dlsym(xlib, "XRootWindow"));
    auto create = reinterpret_cast<Window (*)(::Display*, Window, int, int, unsigned, unsigned,
                                              unsigned, unsigned long, unsigned long)>(
        dlsym(xlib, "XCreateSimpleWindow"));
    auto map = reinterpret_cast<int (*)(::Display*, Window)>(dlsym(xlib, "XMapWindow"));
    auto destroy = reinterpret_cast<int (*)(::Display*, Window)>(dlsym(xlib, "XDestroyWindow"));
    auto flush = reinterpret_cast<int (*)(::Display*)>(dlsym(xlib, "XFlush"));
    auto close = reinterpret_cast<int (*)(::Display*)>(dlsym(xlib, "XCloseDisplay"));
    bool managed = false;
    if (open != nullptr && root != nullptr && create != nullptr && map != nullptr &&
        destroy != nullptr && flush != nullptr && close != nullptr) {
      if (::Display* display = open(display_.c_str())) {
        const Window probe = create(display, root(display, 0), 0, 0, 10, 10, 0, 0, 0);
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(probe));
        const auto listed = [&] {
          const std::string list = ClientList();
          for (std::size_t at = list.find(id); at != std::string::npos;
               at = list.find(id, at + 1)) {
            const char after = at + std::strlen(id) < list.size() ? list[at + std::strlen(id)] : 0;
            if (!std::isxdigit(static_cast<unsigned char>(after))) return true;
          }
          return false;
        };
        map(display, probe);
        flush(display);
        const auto deadline = Clock::now() + test::kStepLimit;
        while (!managed && Clock::now() < deadline) {
          managed = listed();
          if (!managed) std::this_thread::sleep_for(20ms);
        }
        destroy(display, probe);
        flush(display);
        while (managed && listed() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        managed = managed && !listed();
        close(display);
      }
    }
    dlclose(xlib);
    return managed;
  }

  // The headless host's picture of the menu as 0xRRGGBB.
  std::vector<std::uint32_t> HeadlessMenuColours(int& width, int& height) {
    const test::PngPicture png = HeadlessMenu();
    width = png.width;
    height = png.height;
    std::vector<std::uint32_t> rgb;
    for (const std::uint8_t index : png.pixels) {
      const test::Rgb8& colour = png.palette.at(index);
      rgb.push_back(static_cast<std::uint32_t>(colour.red) << 16 |
                    static_cast<std::uint32_t>(colour.green) << 8 | colour.blue);
    }
    return rgb;
  }

  // Share of the menu's inner pixels (their neighbours of the same colour,
  // so that filtering leaves them alone) that show at their place in the
  // rectangle `left, top, width x height` of the screen.
  double Match(const std::vector<std::uint32_t>& screen, int left, int top, int width, int height) {
    int menuWidth = 0;
    int menuHeight = 0;
    const std::vector<std::uint32_t> menu = HeadlessMenuColours(menuWidth, menuHeight);
    if (menu.empty() || screen.empty()) return 0;
    auto at = [&](int x, int y) { return menu[static_cast<std::size_t>(y) * menuWidth + x]; };
    int tried = 0;
    int matched = 0;
    for (int y = 1; y + 1 < menuHeight; y += 3) {
      for (int x = 1; x + 1 < menuWidth; x += 3) {
        const std::uint32_t colour = at(x, y);
        if (at(x - 1, y) != colour || at(x + 1, y) != colour || at(x, y - 1) != colour ||
            at(x, y + 1) != colour) {
          continue;
        }
        const int sx = left + (2 * x + 1) * width / (2 * menuWidth);
        const int sy = top + (2 * y + 1) * height / (2 * menuHeight);
        if (sx < 0 || sy < 0 || sx >= kScreenWidth || sy >= kScreenHeight) continue;
        ++tried;
        matched += screen[static_cast<std::size_t>(sy) * kScreenWidth + sx] == colour ? 1 : 0;
      }
    }
    return tried == 0 ? 0 : static_cast<double>(matched) / tried;
  }

  // The window's place on the screen (its inside, where the picture is),
  // from xwininfo.
  bool Geometry(unsigned long window, int& x, int& y, int& width, int& height) {
    test::RunSettings settings;
    settings.setEnv = {"DISPLAY=" + display_};
    const std::string out =
        test::RunBinary("/usr/bin/xwininfo", {"-id", std::to_string(window)}, settings).out;
    auto number = [&out](const char* label, int& value) {
      const std::size_t at = out.find(label);
      return at != std::string::npos &&
             std::sscanf(out.c_str() + at + std::strlen(label), "%d", &value) == 1;
    };
    return number("Absolute upper-left X:", x) && number("Absolute upper-left Y:", y) &&
           number("Width:", width) && number("Height:", height);
  }

  // Waits until the window stands at that size.
  bool WaitForSize(unsigned long window, int width, int height) {
    const auto deadline = Clock::now() + test::kStepLimit;
    int x = 0, y = 0, w = 0, h = 0;
    while (Clock::now() < deadline) {
      if (Geometry(window, x, y, w, h) && w == width && h == height) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Waits until the window stands at that place, with its place in `x`
  // and `y` as last read: a window manager may move it back after it has
  // given it its size.
  bool WaitForPlace(unsigned long window, int placeX, int placeY, int& x, int& y) {
    const auto deadline = Clock::now() + test::kStepLimit;
    int w = 0, h = 0;
    while (Clock::now() < deadline) {
      if (Geometry(window, x, y, w, h) && x == placeX && y == placeY) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Waits until the screen shows the menu in that rectangle.
  double WaitForPicture(int left, int top, int width, int height) {
    const auto deadline = Clock::now() + test::kStepLimit;
    double match = 0;
    while (Clock::now() < deadline) {
      match = Match(ScreenPixels(display_), left, top, width, height);
      if (match >= 0.98) break;
      std::this_thread::sleep_for(50ms);
    }
    return match;
  }

  test::Child windowManager_;
};

void WindowFullscreen::AltEnterFillsTheScreenAndBringsTheWindowBack() {
  StartProgram({"--count-us", "1", "--scale", "1"}, "dummy");
  const unsigned long window = WaitForWindow();
  ASSERT_NE(window, 0u) << Err();
  ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
    return std::any_of(trace.begin(), trace.end(),
                       [](const TraceEntry& entry) { return entry.word == "idle"; });
  })) << Err();
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(Geometry(window, x, y, width, height));
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_GE(WaitForPicture(x, y, 640, 480), 0.98);

  Type(window, {"alt+Return"});
  ASSERT_TRUE(WaitForSize(window, kScreenWidth, kScreenHeight));
  EXPECT_GE(WaitForPicture(0, 0, kScreenWidth, kScreenHeight), 0.98);

  Type(window, {"alt+Return"});
  ASSERT_TRUE(WaitForSize(window, 640, 480));
  int backX = 0, backY = 0;
  WaitForPlace(window, x, y, backX, backY);
  ASSERT_TRUE(Geometry(window, backX, backY, width, height));
  EXPECT_EQ(backX, x);
  EXPECT_EQ(backY, y);
  EXPECT_GE(WaitForPicture(backX, backY, 640, 480), 0.98);

  QuitWithCtrlQ(window);
}

TEST_F(WindowFullscreen, WithoutAWindowManagerAltEnterFillsTheScreenAndBringsTheWindowBack) {
  AltEnterFillsTheScreenAndBringsTheWindowBack();
}

TEST_F(WindowFullscreen, WithOpenboxAltEnterFillsTheScreenAndBringsTheWindowBack) {
  StartWindowManager();
  AltEnterFillsTheScreenAndBringsTheWindowBack();
}

#endif

}  // namespace
}  // namespace prismatollo
