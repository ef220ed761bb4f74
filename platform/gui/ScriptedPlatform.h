// ScriptedPlatform: a frame platform without a display, for tests.
//
// The mouse follows a script of steps (buttons and pointer from a given
// time on) on a clock of its own. The clock moves by SleepMs (the gesture
// loops' pauses, the popups' polls) and by kPollTickMs at every reading of
// the buttons, as a real poll takes time, so a drag loop that never pauses
// still reaches the next step. WaitDoubleClick looks
// ahead for a new press within the double-click time. Once the script has
// played out, the buttons read as released and InputEnded answers true, so
// no loop can wait forever.
//
// Drawing stays off-screen: the frame's own picture is what tests read;
// popups draw into image surfaces, and every popup picture that is shown is
// kept as a copy (PopupSnapshot) for tests to compare.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/gui/FramePlatform.h"

class CFrame;

namespace gui {
// The colour of one pixel of an ARGB32 image surface (alpha undone);
// transparent black outside the surface.
CColor PixelAt(cairo_surface_t* surface, CCoord x, CCoord y);
}  // namespace gui

class ScriptedPlatform : public FramePlatform_i {
 public:
  static constexpr int32_t kMaxSteps = 512;
  static constexpr int32_t kMaxSnapshots = 16;
  static constexpr uint32_t kPollTickMs = 1;

  ScriptedPlatform();
  ~ScriptedPlatform() override;
  ScriptedPlatform(const ScriptedPlatform&) = delete;
  ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

  // --- Script (each step afterMs after the previous one, or after now) ---------
  ScriptedPlatform& Press(const CPoint& where, int32_t buttons, uint32_t afterMs = 0);
  ScriptedPlatform& Move(const CPoint& where, uint32_t afterMs);
  ScriptedPlatform& Release(uint32_t afterMs);
  // Sets pointer and buttons now, outside any script.
  void SetPointer(const CPoint& where, int32_t buttons = 0, bool inside = true);
  // Plays the script up to its next press and hands that press to the frame
  // (onMouseDown).
  void Dispatch(CFrame& frame);
  int32_t PendingSteps() const { return count_; }

  uint32_t Now() const { return now_; }
  void Advance(uint32_t ms);
  int32_t SleepCalls() const { return sleepCalls_; }
  uint32_t SleptMs() const { return sleptMs_; }
  void SetScreenRect(const CRect& rect) { screen_ = rect; }
  void RequestCancel() { cancel_ = true; }

  // --- What was shown ---------------------------------------------------------
  int32_t PresentCount() const { return presents_; }
  const CRect& LastPresented() const { return lastPresented_; }
  int32_t PopupSnapshotCount() const { return snapshotCount_; }
  // The i-th popup picture shown, oldest first among the last kMaxSnapshots.
  cairo_surface_t* PopupSnapshot(int32_t i) const;
  CRect PopupSnapshotRect(int32_t i) const;
  int32_t PopupsOpen() const { return popupsOpen_; }
  int32_t PopupsMade() const { return popupsMade_; }

  // --- FramePlatform_i ---------------------------------------------------------
  int32_t GetMouseButtons() override;
  CPoint GetMouseLocation() override;
  bool IsPointerInside() override { return inside_; }
  bool WaitDoubleClick() override;
  void SleepMs(int32_t ms) override;
  uint32_t NowMs() override { return now_; }
  bool InputEnded() override;
  bool CancelRequested() override { return cancel_; }
  void Present(cairo_surface_t* buffer, const CRect& area) override;
  CRect GetScreenRect() override { return screen_; }
  PopupWindow_i* CreatePopup(const CRect& rect) override;

  // Popups report here (for the counts and snapshots).
  void PopupPresented(cairo_surface_t* surface, const CRect& rect);
  void PopupClosed() { --popupsOpen_; }

 private:
  struct Step {
    uint32_t time;
    int32_t buttons;
    CPoint where;
  };
  ScriptedPlatform& Add(uint32_t afterMs, int32_t buttons, const CPoint& where);
  // Applies every step whose time has come.
  void ApplyDue();
  const Step& StepAt(int32_t i) const { return steps_[(head_ + i) % kMaxSteps]; }
  void PopFront();

  Step steps_[kMaxSteps] = {};
  int32_t head_ = 0;
  int32_t count_ = 0;
  uint32_t now_ = 0;
  int32_t buttons_ = 0;
  CPoint where_;
  bool inside_ = true;
  bool cancel_ = false;
  int32_t idlePolls_ = 0;
  int32_t sleepCalls_ = 0;
  uint32_t sleptMs_ = 0;
  CRect screen_{-32768, -32768, 32767, 32767};
  int32_t presents_ = 0;
  CRect lastPresented_;
  cairo_surface_t* snapshots_[kMaxSnapshots] = {};
  CRect snapshotRects_[kMaxSnapshots];
  int32_t snapshotCount_ = 0;
  int32_t popupsOpen_ = 0;
  int32_t popupsMade_ = 0;
};
