// A private X server for a test and a host-like parent window in it: what a
// host gives an editor to open in. Tests skip when Xvfb is not installed.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gui/GuiTypes.h"

namespace xvfbhost {

inline bool FindXvfb(std::string& path) {
  for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb", "/usr/X11R6/bin/Xvfb"}) {
    if (access(candidate, X_OK) == 0) {
      path = candidate;
      return true;
    }
  }
  return false;
}

// The server picks its own display number and reports it on a pipe once it
// accepts connections, so no test waits on a guess.
class XvfbServer {
 public:
  bool Start() {
    std::string binary;
    if (!FindXvfb(binary)) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {binary.c_str(), "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                          "-screen",      "0",          "800x600x24", nullptr};
    // The server must not outlive a test that dies (a sanitizer's halt, an
    // abort): it would keep running and, holding the test's output, keep
    // ctest waiting for its timeout. It dies with the test, and writes its
    // chatter nowhere.
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      close(fds[0]);
      execv(binary.c_str(), const_cast<char* const*>(argv));
      _exit(127);
    }
    if (pid_ < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// What a host does: a top-level window of its own to put the editor in.
class HostWindow {
 public:
  explicit HostWindow(int width = 300, int height = 200) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0);
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~HostWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  bool ok() const { return display_ != nullptr; }
  void* handle() const { return reinterpret_cast<void*>(window_); }
  // A pixel of the parent window as the server shows it (the editor's child
  // window included).
  CColor Pixel(int x, int y) {
    XSync(display_, False);
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return kTransparentCColor;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return CColor{static_cast<uint8_t>((pixel >> 16) & 0xFF), static_cast<uint8_t>((pixel >> 8) & 0xFF),
                  static_cast<uint8_t>(pixel & 0xFF), 255};
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

struct X11Fixture : testing::Test {
  XvfbServer server;
  void SetUp() override {
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not installed";
  }
};

}  // namespace xvfbhost
