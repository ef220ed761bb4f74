#include "platform/gui/X11Dialogs.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/FileChooserModel.h"
#include "platform/gui/FramePlatform.h"
#include "platform/gui/MessageBoxModel.h"
#include "platform/gui/X11DisplayClose.h"
#include "platform/gui/X11ErrorTrap.h"
#include "platform/gui/X11Keys.h"
#include "platform/gui/X11Platform.h"
#include "platform/os/Clock.h"
#include "platform/os/FileDialogBackend.h"
#include "platform/os/MessageSink.h"

namespace gui {

namespace {

// How often a waiting dialog lets the editor under it repaint.
constexpr int kRepaintPollMs = 20;

std::mutex& DialogLock() {
  static std::mutex lock;
  return lock;
}

void Paint(DialogModel_i& model, cairo_surface_t* image, cairo_surface_t* target) {
  {
    CDrawContext context(nullptr, image);
    model.Draw(context);
  }
  cairo_surface_flush(image);
  cairo_t* cr = cairo_create(target);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

// The top-level window that holds w (w itself when the root is its parent);
// 0 when w is no window of the server.
Window TopLevelOf(Display* display, Window w) {
  XErrorTrap trap(display);
  // A host's window tree is shallow; the bound only guards a broken server.
  for (int depth = 0; w != 0 && depth < 64; ++depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &count) == 0 || trap.Failed()) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return 0;
}

class DialogWindow {
 public:
  // parent: the window the dialog belongs to (an editor's), or 0.
  DialogWindow(DialogModel_i& model, Window parent) : model_(model), parent_(parent) {}
  ~DialogWindow() {
    if (image_ != nullptr) cairo_surface_destroy(image_);
    CloseDrawnDisplay(display_, window_, target_);
  }

  bool Open() {
    if (std::getenv("DISPLAY") == nullptr) return false;
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return false;
    const int screen = DefaultScreen(display_);
    const CCoord w = model_.Width();
    const CCoord h = model_.Height();
    // Over the owner's window when there is one, else in the screen's middle.
    int areaX = 0, areaY = 0, areaW = DisplayWidth(display_, screen), areaH = DisplayHeight(display_, screen);
    const Window owner = parent_ != 0 ? TopLevelOf(display_, parent_) : 0;
    if (owner != 0) OwnerArea(owner, areaX, areaY, areaW, areaH);
    const int x = std::clamp(areaX + (areaW - w) / 2, 0, std::max(0, DisplayWidth(display_, screen) - w));
    const int y = std::clamp(areaY + (areaH - h) / 3, 0, std::max(0, DisplayHeight(display_, screen) - h));
    XSetWindowAttributes attributes{};
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | KeyPressMask | StructureNotifyMask;
    window_ =
        XCreateWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                      0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    if (window_ == 0) return false;
    XStoreName(display_, window_, model_.Title());
    // A dialog of fixed size that the window manager closes through us.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize | PPosition;
    hints.min_width = hints.max_width = w;
    hints.min_height = hints.max_height = h;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display_, window_, &hints);
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteAtom_, 1);
    // The window manager keeps the dialog above its owner and with it.
    if (owner != 0) {
      XErrorTrap trap(display_);
      XSetTransientForHint(display_, window_, owner);
      trap.Failed();
    }
    XWindowAttributes own;
    XGetWindowAttributes(display_, window_, &own);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    target_ = cairo_xlib_surface_create(display_, window_, own.visual, w, h);
    XMapRaised(display_, window_);
    XFlush(display_);
    return true;
  }

  void Run() {
    uint32_t lastPress = 0;
    bool pressed = false;
    CPoint lastPoint;
    while (!model_.Done()) {
      // The editor under the dialog shows itself again where the dialog
      // uncovered it, while the dialog waits for the user.
      if (XPending(display_) == 0) {
        RepaintFramesUnderDialog();
        pollfd fd{ConnectionNumber(display_), POLLIN, 0};
        poll(&fd, 1, kRepaintPollMs);
        if (XPending(display_) == 0) continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      switch (event.type) {
        case Expose:
          // Focus first: whoever sees the dialog drawn may type into it.
          TakeFocus();
          if (event.xexpose.count == 0) Paint(model_, image_, target_);
          break;
        case ButtonPress: {
          if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
            model_.OnWheel(event.xbutton.button == Button4 ? 1 : -1);
            Paint(model_, image_, target_);
            break;
          }
          if (event.xbutton.button != Button1 && event.xbutton.button != Button3) break;
          const CPoint where(event.xbutton.x, event.xbutton.y);
          const uint32_t now = platform::NowMs();
          const bool doubleClick = pressed && now - lastPress < FramePlatform_i::kDoubleClickMs && where == lastPoint;
          pressed = true;
          lastPress = now;
          lastPoint = where;
          model_.OnPress(where, doubleClick);
          Paint(model_, image_, target_);
          break;
        }
        case MotionNotify:
          // Only the latest place of a drag matters.
          while (XCheckTypedWindowEvent(display_, window_, MotionNotify, &event)) {
          }
          if ((event.xmotion.state & Button1Mask) == 0) break;
          model_.OnDrag(CPoint(event.xmotion.x, event.xmotion.y));
          Paint(model_, image_, target_);
          break;
        case ButtonRelease:
          if (event.xbutton.button != Button1) break;
          model_.OnRelease();
          break;
        case KeyPress: {
          VstKeyCode key{};
          if (!TranslateKey(event.xkey, key)) break;
          model_.OnKey(key);
          Paint(model_, image_, target_);
          break;
        }
        case ClientMessage:
          if (static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom_) model_.Cancel();
          break;
        default:
          break;
      }
      XFlush(display_);
    }
  }

 private:
  // Where the owner's window lies on the screen; unchanged when it is gone.
  void OwnerArea(Window owner, int& x, int& y, int& w, int& h) {
    XErrorTrap trap(display_);
    XWindowAttributes attributes;
    Window child = 0;
    int rootX = 0, rootY = 0;
    if (XGetWindowAttributes(display_, owner, &attributes) == 0 ||
        !XTranslateCoordinates(display_, owner, DefaultRootWindow(display_), 0, 0, &rootX, &rootY, &child) ||
        trap.Failed()) {
      return;
    }
    x = rootX;
    y = rootY;
    w = attributes.width;
    h = attributes.height;
  }

  // The editor that opened the dialog may hold the keyboard; typing goes to
  // the dialog once it shows.
  void TakeFocus() {
    if (focused_) return;
    focused_ = true;
    XErrorTrap trap(display_);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    trap.Failed();
  }

  DialogModel_i& model_;
  Window parent_;
  bool focused_ = false;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom deleteAtom_ = 0;
  cairo_surface_t* image_ = nullptr;
  cairo_surface_t* target_ = nullptr;
};

class X11MessageSink final : public platform::MessageSink {
 public:
  platform::MessageSink* previous = nullptr;

  int ErrorBox(const char* caption, const char* text) override {
    MessageBoxModel model(caption, text, false);
    if (!RunDialogWindow(model, DialogOwnerWindow())) return previous->ErrorBox(caption, text);
    return 1;
  }
  bool AskYesNo(const char* text, const char* caption) override {
    MessageBoxModel model(caption, text, true);
    if (!RunDialogWindow(model, DialogOwnerWindow())) return previous->AskYesNo(text, caption);
    return model.Answer();
  }
};

class X11FileChooser final : public FileDialogBackend {
 public:
  FileDialogBackend* previous = nullptr;

  bool Choose(const FileDialogRequest& request, std::string& chosen) override {
    FileChooserModel model(request);
    void* parent = request.owner != nullptr ? request.owner->GetDialogParentWindow() : nullptr;
    if (parent == nullptr) parent = DialogOwnerWindow();
    if (!RunDialogWindow(model, parent)) return previous->Choose(request, chosen);
    chosen = model.Chosen();
    return !chosen.empty();
  }
};

X11MessageSink gSink;
X11FileChooser gChooser;
std::atomic<bool> gInstalled{false};

}  // namespace

bool RunDialogWindow(DialogModel_i& model, void* parent) {
  try {
    std::lock_guard<std::mutex> guard(DialogLock());
    DialogWindow window(model, static_cast<Window>(reinterpret_cast<uintptr_t>(parent)));
    if (!window.Open()) return false;
    window.Run();
    return true;
  } catch (...) {
    // Nothing may escape into the host; without a dialog the caller falls back.
    return false;
  }
}

void InstallX11Dialogs() {
  if (gInstalled.exchange(true)) return;
  gSink.previous = platform::SetMessageSink(&gSink);
  gChooser.previous = SetFileDialogBackend(&gChooser);
}

bool X11DialogsInstalled() {
  return gInstalled.load();
}

}  // namespace gui
