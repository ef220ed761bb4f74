/*
 * Drives an editor frame on X11 through a display connection of its own. It makes a child window
 * of the host's window and a cairo xlib target, into which Present copies the frame's image, and
 * it serves the pointer, keyboard and popup queries the frame makes during gestures. Popups are
 * override-redirect windows on the root: the first one grabs pointer and keyboard, and the last
 * one to close releases them. Every created platform sits in a process-wide list under a mutex, so
 * dialog loops can repaint uncovered frames and find an owner window, but only through
 * IfDrivenHere.
 */
#include "platform/gui/X11Platform.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/gui/CFrame.h"
#include "platform/gui/X11DisplayClose.h"
#include "platform/gui/X11ErrorTrap.h"
#include "platform/gui/X11Keys.h"
#include "platform/os/Clock.h"
#include "platform/os/Lock.h"
#include "platform/os/OsLib.h"

namespace gui {

namespace {

// Maps an X button and modifier state to the frame's flags. For example, Button1Mask|ShiftMask
// gives kLButton|kShift.
int32_t ButtonsFromState(unsigned int state) {
  int32_t buttons = 0;
  if (state & Button1Mask) buttons |= kLButton;
  if (state & Button2Mask) buttons |= kMButton;
  if (state & Button3Mask) buttons |= kRButton;
  if (state & ShiftMask) buttons |= kShift;
  if (state & ControlMask) buttons |= kControl;
  if (state & Mod1Mask) buttons |= kAlt;
  return buttons;
}

// Busy loops of gestures read the pointer at most this often.
constexpr uint32_t kPointerPollMs = 8;

class X11Platform;

// A popup's pixels live in image_, which callers draw into through GetSurface; Present copies them
// to the window through target_. The constructor registers with the owner only after the server
// has mapped the window, and the destructor unregisters before it destroys anything.
class X11Popup final : public PopupWindow_i {
 public:
  X11Popup(X11Platform& owner, const CRect& rect);
  ~X11Popup() override;
  // False when the window or the image could not be made; CreatePopup deletes such a popup.
  bool IsValid() const { return window_ != 0 && image_ != nullptr; }
  cairo_surface_t* GetSurface() override { return image_; }
  CRect GetRect() const override { return rect_; }
  void Present() override;
  Window GetWindow() const { return window_; }

 private:
  // The platform must outlive the popup, because the destructor calls back into it and uses its
  // display.
  X11Platform& owner_;
  CRect rect_;
  Window window_ = 0;
  cairo_surface_t* image_ = nullptr;
  cairo_surface_t* target_ = nullptr;
};

class X11Platform final : public FramePlatform_i {
 public:
  // guiLock_ may be null; then only the constructing thread counts as driving the frame (see
  // IfDrivenHere).
  explicit X11Platform(Lock_c* guiLock) : guiLock_(guiLock) {}
  ~X11Platform() override;

  bool Create(Window parent, const CRect& size);
  Display* GetDisplay() const { return display_; }
  // The frame's window origin on the root window.
  CPoint RootOrigin();
  void PopupOpened(X11Popup* popup);
  void PopupClosed(X11Popup* popup);

  int32_t GetMouseButtons() override;
  CPoint GetMouseLocation() override;
  bool IsPointerInside() override;
  bool WaitDoubleClick() override;
  void SleepMs(int32_t ms) override { OsLib_c::SleepMs(ms); }
  uint32_t NowMs() override { return platform::NowMs(); }
  bool CancelRequested() override;
  void PumpEvents(CFrame& frame) override;
  void Present(cairo_surface_t* buffer, const CRect& area) override;
  void SetSize(CCoord width, CCoord height) override;
  CRect GetScreenRect() override;
  PopupWindow_i* CreatePopup(const CRect& rect) override;
  void TakeKeyboardFocus() override;
  void* GetSystemHandle() override { return reinterpret_cast<void*>(window_); }
  // Shows the last presented picture where the window was uncovered.
  void RepaintExposed();
  // Runs work when this thread may drive the frame (X11Platform.h); false
  // when it may not.
  template <class Work>
  bool IfDrivenHere(Work work);

 private:
  bool QueryPointer(CPoint* where, unsigned int* mask);
  void HandleEvent(CFrame& frame, XEvent& event);

  // Opened in Create and closed together with window_ and target_ by CloseDrawnDisplay in the
  // destructor, even when Create failed partway.
  Display* display_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  cairo_surface_t* target_ = nullptr;
  // The frame's picture as last presented (a reference of ours).
  cairo_surface_t* shown_ = nullptr;
  Lock_c* const guiLock_;
  // The constructing thread; it is consulted only when guiLock_ is null.
  std::thread::id thread_ = std::this_thread::get_id();
  CCoord width_ = 0;
  CCoord height_ = 0;
  // Time of the last pointer query, used by the throttle in GetMouseButtons.
  uint32_t lastQuery_ = 0;
  // Open popups in opening order; popups_[0] is the one that took the grabs. CreatePopup refuses a
  // ninth.
  static constexpr int kMaxPopups = 8;
  X11Popup* popups_[kMaxPopups] = {};
  int popupCount_ = 0;
};

// The frames of the process, for the dialogs that run while an editor waits.
std::mutex& FramesLock() {
  static std::mutex lock;
  return lock;
}
// Holds every platform whose Create succeeded; the destructor removes it. Each access holds
// FramesLock.
std::vector<X11Platform*>& Frames() {
  static std::vector<X11Platform*> frames;
  return frames;
}

// The platform leaves the list first, under its lock, so a dialog thread walking the list cannot
// reach it while its connection closes.
X11Platform::~X11Platform() {
  {
    std::lock_guard<std::mutex> guard(FramesLock());
    auto& frames = Frames();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  }
  // The buffer kept for repaints is an image surface: only the window's
  // target draws through the connection's device.
  if (shown_ != nullptr) cairo_surface_destroy(shown_);
  CloseDrawnDisplay(display_, window_, target_);
}

bool X11Platform::Create(Window parent, const CRect& size) {
  display_ = XOpenDisplay(nullptr);
  // display_ is kept even when parent or size is unusable; the destructor closes it.
  if (display_ == nullptr || parent == 0 || size.isEmpty()) return false;
  width_ = size.width();
  height_ = size.height();
  // A parent window the host has already destroyed raises an X error; the trap turns it into a
  // false return instead of ending the process.
  XErrorTrap trap(display_);
  XWindowAttributes parentAttributes;
  if (XGetWindowAttributes(display_, parent, &parentAttributes) == 0 || trap.Failed()) return false;
  XSetWindowAttributes attributes{};
  // KeyReleaseMask is requested so the frame also gets onKeyUpEvent; PointerMotion and Enter/Leave
  // are selected but HandleEvent ignores them.
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                          LeaveWindowMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  if (window_ == 0 || trap.Failed()) {
    window_ = 0;
    return false;
  }
  XWindowAttributes own;
  // The window inherits its visual from the parent through CopyFromParent, and the cairo target
  // must be made with that same visual.
  XGetWindowAttributes(display_, window_, &own);
  visual_ = own.visual;
  XMapWindow(display_, window_);
  // Failed syncs, so a failed map is known before cairo is pointed at the window.
  if (trap.Failed()) return false;
  target_ = cairo_xlib_surface_create(display_, window_, visual_, width_, height_);
  // cairo returns an error surface rather than null; it stays in target_ and the destructor
  // destroys it.
  if (cairo_surface_status(target_) != CAIRO_STATUS_SUCCESS) return false;
  // Only a fully made platform joins the list.
  std::lock_guard<std::mutex> guard(FramesLock());
  Frames().push_back(this);
  return true;
}

template <class Work>
bool X11Platform::IfDrivenHere(Work work) {
  // Without a lock, only the constructing thread qualifies. With a lock, whichever thread gets it
  // at once runs work while holding it, and a busy lock gives false.
  if (guiLock_ == nullptr) {
    if (thread_ != std::this_thread::get_id()) return false;
    work();
    return true;
  }
  // Never wait: the lock's holder drives the frame itself, and it may be the
  // thread that closes it and waits for the frames' list that we hold.
  const TryLockGuard_c held(*guiLock_);
  if (!held.Held()) return false;
  work();
  return true;
}

void X11Platform::RepaintExposed() {
  XEvent event;
  // Takes only this window's Expose events and copies each area from the last presented picture;
  // before the first Present the events are simply dropped.
  while (XCheckTypedWindowEvent(display_, window_, Expose, &event)) {
    const XExposeEvent& e = event.xexpose;
    if (shown_ != nullptr) Present(shown_, CRect(e.x, e.y, e.x + e.width, e.y + e.height));
  }
}

// The coordinates are relative to the frame's window and may lie outside it; the result is false
// when the pointer is on another screen.
bool X11Platform::QueryPointer(CPoint* where, unsigned int* mask) {
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int x = 0;
  int y = 0;
  unsigned int state = 0;
  const bool sameScreen = XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &state) != 0;
  if (where != nullptr) *where = CPoint(x, y);
  if (mask != nullptr) *mask = state;
  return sameScreen;
}

int32_t X11Platform::GetMouseButtons() {
  // Throttle: a call 3 ms after the previous query sleeps 5 ms, so queries come at most every 8
  // ms. Unsigned subtraction keeps this right across clock wraparound.
  const uint32_t since = NowMs() - lastQuery_;
  if (since < kPointerPollMs) OsLib_c::SleepMs(static_cast<int>(kPointerPollMs - since));
  lastQuery_ = NowMs();
  unsigned int state = 0;
  QueryPointer(nullptr, &state);
  int32_t buttons = ButtonsFromState(state);
  // While a popup holds the pointer, a press that came and went between two
  // polls (a tap on a touchpad) still counts as one poll with the button down.
  if (popupCount_ > 0) {
    XEvent event;
    // XCheckMaskEvent takes presses from any window of this connection, popups included, and
    // removes them from the queue, so nothing else sees them afterwards.
    while (XCheckMaskEvent(display_, ButtonPressMask, &event)) {
      if (event.xbutton.button == Button1) buttons |= kLButton;
      if (event.xbutton.button == Button3) buttons |= kRButton;
    }
  }
  return buttons;
}

CPoint X11Platform::GetMouseLocation() {
  CPoint where;
  QueryPointer(&where, nullptr);
  return where;
}

// A pointer on another screen counts as outside.
bool X11Platform::IsPointerInside() {
  CPoint where;
  if (!QueryPointer(&where, nullptr)) return false;
  return CRect(0, 0, width_, height_).pointInside(where);
}

// Polls every 5 ms, for up to kDoubleClickMs, for a left, middle or right press on the frame. Any
// press it finds is consumed, so a wheel press arriving meanwhile is taken from the queue and
// dropped.
bool X11Platform::WaitDoubleClick() {
  const uint32_t start = NowMs();
  XEvent event;
  while (NowMs() - start < kDoubleClickMs) {
    if (XCheckTypedWindowEvent(display_, window_, ButtonPress, &event) && event.xbutton.button >= Button1 &&
        event.xbutton.button <= Button3) {
      return true;
    }
    OsLib_c::SleepMs(5);
  }
  return false;
}

// Only Escape in a popup counts as cancel; XLookupKeysym with index 0 ignores Shift. Other popup
// key presses are drained and dropped, while the frame's own keys stay queued.
bool X11Platform::CancelRequested() {
  XEvent event;
  bool cancel = false;
  // The first popup holds the keyboard grab; the popups and the frame redraw
  // when uncovered.
  RepaintExposed();
  for (int i = 0; i < popupCount_; ++i) {
    while (XCheckWindowEvent(display_, popups_[i]->GetWindow(), ExposureMask | KeyPressMask, &event)) {
      if (event.type == Expose) {
        popups_[i]->Present();
      } else if (XLookupKeysym(&event.xkey, 0) == XK_Escape) {
        cancel = true;
      }
    }
  }
  return cancel;
}

void X11Platform::HandleEvent(CFrame& frame, XEvent& event) {
  // What a closed popup left in the queue is not the frame's.
  if (event.xany.window != window_) return;
  switch (event.type) {
    case Expose:
      frame.exposed(CRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                          event.xexpose.y + event.xexpose.height));
      break;
    case ButtonPress: {
      const CPoint where(event.xbutton.x, event.xbutton.y);
      const unsigned int button = event.xbutton.button;
      // Button4 is wheel up (+1) and Button5 wheel down (-1).
      if (button == Button4 || button == Button5) {
        frame.onWheelEvent(where, button == Button4 ? 1.0f : -1.0f);
      } else if (button >= Button1 && button <= Button3) {
        // X reports the state as it was before this press, so the pressed button is added here: a
        // left press with Shift held gives kLButton|kShift.
        int32_t buttons = ButtonsFromState(event.xbutton.state);
        buttons |= button == Button1 ? kLButton : button == Button2 ? kMButton : kRButton;
        frame.onMouseDown(where, buttons);
      }
      break;
    }
    case KeyPress:
    case KeyRelease: {
      VstKeyCode key{};
      if (!TranslateKey(event.xkey, key)) break;
      if (event.type == KeyPress) {
        frame.onKeyDownEvent(key);
      } else {
        frame.onKeyUpEvent(key);
      }
      break;
    }
    default:
      break;
  }
}

void X11Platform::PumpEvents(CFrame& frame) {
  XEvent event;
  // Only what is queued now: a handler may run a modal loop that lets more in.
  int pending = XPending(display_);
  // XPending is checked again on each turn because a handler's modal loop may already have taken
  // events counted here, and XNextEvent would otherwise block.
  while (pending-- > 0 && XPending(display_) > 0) {
    XNextEvent(display_, &event);
    HandleEvent(frame, event);
  }
}

void X11Platform::Present(cairo_surface_t* buffer, const CRect& area) {
  if (target_ == nullptr || buffer == nullptr || area.isEmpty()) return;
  // A reference to the newest buffer is kept so that RepaintExposed can redraw from it after the
  // frame has moved on.
  if (buffer != shown_) {
    cairo_surface_reference(buffer);
    if (shown_ != nullptr) cairo_surface_destroy(shown_);
    shown_ = buffer;
  }
  // Clipped to area and painted with SOURCE, so the buffer's pixels replace the window's rather
  // than blending with them.
  cairo_t* cr = cairo_create(target_);
  cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, buffer, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target_);
  XFlush(display_);
}

void X11Platform::SetSize(CCoord width, CCoord height) {
  width_ = width;
  height_ = height;
  XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // An xlib surface on a window does not follow the window's size by itself, so cairo is told the
  // new size.
  if (target_ != nullptr) cairo_xlib_surface_set_size(target_, width, height);
  XFlush(display_);
}

// Asked of the server on each call, so it follows any move of the host's window.
CPoint X11Platform::RootOrigin() {
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return CPoint(x, y);
}

// The default screen in frame coordinates: a frame at root (100, 50) on a 1920x1080 screen gives
// (-100, -50, 1820, 1030).
CRect X11Platform::GetScreenRect() {
  const CPoint origin = RootOrigin();
  const int screen = DefaultScreen(display_);
  return CRect(-origin.h, -origin.v, DisplayWidth(display_, screen) - origin.h,
               DisplayHeight(display_, screen) - origin.v);
}

// Null for an empty rect, when 8 popups are already open, or when the window or image could not be
// made. The caller owns the result, and deleting it unregisters the popup.
PopupWindow_i* X11Platform::CreatePopup(const CRect& rect) {
  if (rect.isEmpty() || popupCount_ >= kMaxPopups) return nullptr;
  auto* popup = new (std::nothrow) X11Popup(*this, rect);
  if (popup == nullptr) return nullptr;
  if (!popup->IsValid()) {
    delete popup;
    return nullptr;
  }
  return popup;
}

void X11Platform::PopupOpened(X11Popup* popup) {
  // Only the first popup grabs. owner_events True keeps delivering events for this client's
  // windows, later popups included, to those windows.
  if (popupCount_ == 0) {
    XGrabPointer(display_, popup->GetWindow(), True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    XGrabKeyboard(display_, popup->GetWindow(), True, GrabModeAsync, GrabModeAsync, CurrentTime);
  }
  popups_[popupCount_++] = popup;
}

// Unknown popups are ignored and the order of the rest is kept. The grabs stay until the last
// popup closes, even when the first one closes earlier.
void X11Platform::PopupClosed(X11Popup* popup) {
  for (int i = 0; i < popupCount_; ++i) {
    if (popups_[i] != popup) continue;
    for (int j = i + 1; j < popupCount_; ++j) popups_[j - 1] = popups_[j];
    --popupCount_;
    break;
  }
  if (popupCount_ == 0) {
    XUngrabPointer(display_, CurrentTime);
    XUngrabKeyboard(display_, CurrentTime);
    XFlush(display_);
  }
}

// A focus change the server refuses, such as for a window not yet viewable, is absorbed by the
// trap.
void X11Platform::TakeKeyboardFocus() {
  XErrorTrap trap(display_);
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  trap.Failed();
}

// XIfEvent predicate: true for the MapNotify of the window whose id the pointer argument holds.
Bool IsMapNotifyOf(Display*, XEvent* event, XPointer window) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(window);
}

// rect is in frame coordinates, and the root origin is added: a frame at (100, 50) and a rect with
// left 10 and top 20 place the popup at (110, 70). override_redirect keeps the window manager from
// placing or decorating it.
X11Popup::X11Popup(X11Platform& owner, const CRect& rect) : owner_(owner), rect_(rect) {
  Display* display = owner_.GetDisplay();
  const CPoint origin = owner_.RootOrigin();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.save_under = True;
  // Presses are its own from the moment it shows, before the pointer grab
  // that follows the map (GetMouseButtons counts them).
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask;
  window_ = XCreateWindow(display, DefaultRootWindow(display), origin.h + rect.left, origin.v + rect.top,
                          static_cast<unsigned>(rect.width()), static_cast<unsigned>(rect.height()), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
  if (window_ == 0) return;
  XWindowAttributes own;
  XGetWindowAttributes(display, window_, &own);
  image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width(), rect.height());
  target_ = cairo_xlib_surface_create(display, window_, own.visual, rect.width(), rect.height());
  XMapRaised(display, window_);
  // Drawing into a window before the server has mapped it is lost.
  XEvent event;
  // XIfEvent blocks until this MapNotify arrives and leaves other events in the queue.
  XIfEvent(display, &event, &IsMapNotifyOf, reinterpret_cast<XPointer>(&window_));
  owner_.PopupOpened(this);
}

X11Popup::~X11Popup() {
  // A popup whose window was never made never registered, so it has nothing to undo.
  if (window_ == 0) return;
  owner_.PopupClosed(this);
  if (target_ != nullptr) cairo_surface_destroy(target_);
  if (image_ != nullptr) cairo_surface_destroy(image_);
  XDestroyWindow(owner_.GetDisplay(), window_);
  XFlush(owner_.GetDisplay());
}

// Copies the whole image; CancelRequested calls it when the popup is exposed.
void X11Popup::Present() {
  if (target_ == nullptr || image_ == nullptr) return;
  cairo_t* cr = cairo_create(target_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target_);
  XFlush(owner_.GetDisplay());
}

}  // namespace

// Null without a host window, without DISPLAY, or when Create fails. The host's window handle
// arrives as void* and is read back as an X Window id.
FramePlatform_i* CreateX11Platform(void* systemWindow, const CRect& size, Lock_c* guiLock) {
  if (systemWindow == nullptr || std::getenv("DISPLAY") == nullptr) return nullptr;
  auto* platform = new (std::nothrow) X11Platform(guiLock);
  if (platform == nullptr) return nullptr;
  if (!platform->Create(static_cast<Window>(reinterpret_cast<uintptr_t>(systemWindow)), size)) {
    delete platform;
    return nullptr;
  }
  return platform;
}

void RepaintFramesUnderDialog() {
  // Holding FramesLock keeps each listed frame alive during the pass. Frames driven from another
  // thread, or whose lock is busy, are skipped.
  std::lock_guard<std::mutex> guard(FramesLock());
  for (X11Platform* frame : Frames()) frame->IfDrivenHere([frame] { frame->RepaintExposed(); });
}

void* DialogOwnerWindow() {
  std::lock_guard<std::mutex> guard(FramesLock());
  const auto& frames = Frames();
  // The newest frame this thread may drive wins, searched from the back; null when there is none.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    X11Platform* frame = *it;
    void* window = nullptr;
    if (frame->IfDrivenHere([frame, &window] { window = frame->GetSystemHandle(); })) return window;
  }
  return nullptr;
}

}  // namespace gui
