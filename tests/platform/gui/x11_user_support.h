// A person at the private X server of a test (XvfbHost.h): the pointer,
// buttons and keys of the server's own test extension, the screen as the
// server shows it, and an eye on the windows that appear (popups, our
// dialogs). Each piece opens a display connection of its own, so a second
// thread can act while the GUI thread is held in a modal popup or dialog.
// Waiting is for X events, under a guard that only ends a fault.
#pragma once

#include <gtest/gtest.h>
// After the test framework: Xlib's macros would rename its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace x11user {

// How long a step may take before the test calls it a fault.
constexpr std::chrono::seconds kGuard{20};

// The server's test extension, loaded at run time: the tests need no headers
// of it to build, and skip where the library is missing.
class FakeInput {
 public:
  FakeInput() {
    library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
    button_ = reinterpret_cast<ButtonFn>(dlsym(library_, "XTestFakeButtonEvent"));
    motion_ = reinterpret_cast<MotionFn>(dlsym(library_, "XTestFakeMotionEvent"));
    key_ = reinterpret_cast<KeyFn>(dlsym(library_, "XTestFakeKeyEvent"));
    display_ = XOpenDisplay(nullptr);
  }
  ~FakeInput() {
    // The library stays mapped to the end, so the leak checker can still
    // name what it loaded.
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;
  bool ok() const { return display_ != nullptr && button_ != nullptr && motion_ != nullptr && key_ != nullptr; }
  void MoveTo(int x, int y) {
    motion_(display_, -1, x, y, 0);
    XSync(display_, False);
  }
  void Button(unsigned int button, bool press) {
    button_(display_, button, press ? True : False, 0);
    XSync(display_, False);
  }
  // A click of the first button where a person would point.
  void Click(int x, int y) {
    MoveTo(x, y);
    Button(1, true);
    Button(1, false);
  }
  // Presses and releases the key of a keysym (with Shift where the keysym
  // sits on the shifted level), into the window that has the keyboard.
  void Key(KeySym keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) return;
    const bool shifted = XkbKeycodeToKeysymOrZero(code, 0) != keysym;
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    if (shifted) key_(display_, shift, True, 0);
    key_(display_, code, True, 0);
    key_(display_, code, False, 0);
    if (shifted) key_(display_, shift, False, 0);
    XSync(display_, False);
  }
  void Type(const std::string& text) {
    for (const char c : text) Key(static_cast<KeySym>(static_cast<unsigned char>(c)));
  }

 private:
  using ButtonFn = int (*)(Display*, unsigned int, int, unsigned long);
  using MotionFn = int (*)(Display*, int, int, int, unsigned long);
  using KeyFn = int (*)(Display*, unsigned int, int, unsigned long);
  KeySym XkbKeycodeToKeysymOrZero(KeyCode code, int level) {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display_, code, 1, &perCode);
    if (syms == nullptr) return NoSymbol;
    const KeySym sym = level < perCode ? syms[level] : NoSymbol;
    XFree(syms);
    return sym;
  }
  void* library_ = nullptr;
  Display* display_ = nullptr;
  ButtonFn button_ = nullptr;
  MotionFn motion_ = nullptr;
  KeyFn key_ = nullptr;
};

// Pixels of a window as the server shows it (0xRRGGBB, rows of width); the
// root window shows every window that lies over another.
class Screen {
 public:
  // window 0: the root window.
  explicit Screen(Window window = 0) : window_(window) {
    display_ = XOpenDisplay(nullptr);
    if (display_ != nullptr && window_ == 0) window_ = DefaultRootWindow(display_);
  }
  ~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  std::vector<uint32_t> Grab(int x, int y, int w, int h) {
    std::vector<uint32_t> pixels;
    XSync(display_, False);
    XImage* image =
        XGetImage(display_, window_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int j = 0; j < h; ++j) {
      const auto* row = reinterpret_cast<const uint32_t*>(image->data + j * image->bytes_per_line);
      for (int i = 0; i < w; ++i) {
        pixels.push_back((direct ? row[i] : static_cast<uint32_t>(XGetPixel(image, i, j))) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return pixels;
  }

 private:
  Display* display_ = nullptr;
  Window window_;
};

// Writes pixels (0xRRGGBB, rows of width) as a PNG.
inline bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) row[x] = pixels[static_cast<size_t>(y * width + x)];
  }
  cairo_surface_mark_dirty(image);
  const bool ok = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  return ok;
}

// Where a shown window lies on the screen.
struct ShownWindow {
  Window window = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool ok() const { return window != 0; }
};

// Watches the screen for top-level windows as they are mapped. Make it
// before the action that shows the window: only later maps are seen.
class WindowWatcher {
 public:
  WindowWatcher() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~WindowWatcher() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The next window mapped with this title (a dialog); not ok() when none
  // shows within the guard's time.
  ShownWindow WaitForTitled(const std::string& title) {
    return WaitFor([&](const XMapEvent& map) {
      char* name = nullptr;
      if (XFetchName(display_, map.window, &name) == 0 || name == nullptr) return false;
      const bool match = title == name;
      XFree(name);
      return match;
    });
  }
  // The next popup (a window the window manager leaves alone).
  ShownWindow WaitForPopup() {
    return WaitFor([](const XMapEvent& map) { return map.override_redirect != 0; });
  }
  // Whether the window is gone from the screen (unmapped or destroyed)
  // within the guard's time.
  bool WaitForGone(Window window) {
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if ((event.type == UnmapNotify && event.xunmap.window == window) ||
            (event.type == DestroyNotify && event.xdestroywindow.window == window)) {
          return true;
        }
      }
      if (!Await(guard)) return false;
    }
  }

 private:
  ShownWindow WaitFor(const std::function<bool(const XMapEvent&)>& wanted) {
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify && wanted(event.xmap)) return Where(event.xmap.window);
      }
      if (!Await(guard)) return ShownWindow{};
    }
  }
  // Waits for the connection to bring events; false once the guard passed.
  bool Await(std::chrono::steady_clock::time_point guard) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(guard - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
    return true;
  }
  ShownWindow Where(Window window) {
    ShownWindow shown;
    XWindowAttributes attributes;
    Window child = 0;
    if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
        !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &shown.x, &shown.y, &child)) {
      return ShownWindow{};
    }
    shown.window = window;
    shown.width = attributes.width;
    shown.height = attributes.height;
    return shown;
  }

  Display* display_ = nullptr;
};

// Waits until the window shows `colour` (0xRRGGBB) at (x, y) of its own: it
// has been drawn. False when it is not within the guard's time.
inline bool WaitUntilDrawn(const ShownWindow& window, int x, int y, uint32_t colour) {
  Screen root;
  const auto guard = std::chrono::steady_clock::now() + kGuard;
  while (std::chrono::steady_clock::now() < guard) {
    const std::vector<uint32_t> pixel = root.Grab(window.x + x, window.y + y, 1, 1);
    if (pixel.size() == 1 && pixel[0] == colour) return true;
    std::this_thread::yield();
  }
  return false;
}

// Runs idle() (the GUI thread's idle pass, as a host calls it) until done()
// holds; false when it does not within the guard's time (a fault, not a
// measure).
inline bool IdleUntil(const std::function<void()>& idle, const std::function<bool()>& done) {
  const auto guard = std::chrono::steady_clock::now() + kGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    idle();
    std::this_thread::yield();
  }
  return true;
}

// What a person does while the GUI thread goes on idling (and stays inside
// an idle pass while a popup or dialog is open): the steps run on a thread
// of their own; true once they have finished and done() holds. When that
// does not come within the guard's time (a fault), the person presses
// Escape and clicks in the screen's far corner until the GUI thread is free
// again, so a failing test ends instead of hanging in an open popup.
inline bool ByHand(
    const std::function<void()>& idle, FakeInput& user, const std::function<void()>& steps,
    const std::function<bool()>& done = [] { return true; }) {
  std::atomic<bool> finished{false};
  std::atomic<bool> settled{false};
  std::thread hand([&] {
    steps();
    finished.store(true);
    const auto guard = std::chrono::steady_clock::now() + kGuard;
    while (!settled.load()) {
      if (std::chrono::steady_clock::now() < guard) {
        std::this_thread::yield();
        continue;
      }
      user.Key(XK_Escape);
      user.Click(799, 599);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const bool ok = IdleUntil(idle, [&] { return finished.load() && done(); });
  settled.store(true);
  hand.join();
  return ok;
}

}  // namespace x11user
