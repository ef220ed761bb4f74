/*
 * Implements the frame platform for tests without a display. The script is a ring buffer of up to
 * kMaxSteps timed steps. ApplyDue pops each step whose time has come into the current buttons and
 * pointer, and every call that reads input or moves the clock applies the steps due first. Popups
 * are ScriptedPopup objects that draw into image surfaces. Presenting one copies its picture into
 * a ring of kMaxSnapshots snapshots, and creating or destroying one updates the open count.
 */
#include "platform/gui/ScriptedPlatform.h"

#include <new>

#include "platform/gui/CFrame.h"

namespace {

// A popup that only draws into an image surface.
class ScriptedPopup final : public PopupWindow_i {
 public:
  ScriptedPopup(ScriptedPlatform& platform, const CRect& rect)
      : platform_(platform),
        rect_(rect),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width(), rect.height())) {}
  ~ScriptedPopup() override {
    cairo_surface_destroy(surface_);
    // Destroying the window is what lowers popupsOpen_, so the count drops when a popup menu
    // closes a level.
    platform_.PopupClosed();
  }
  cairo_surface_t* GetSurface() override { return surface_; }
  CRect GetRect() const override { return rect_; }
  void Present() override { platform_.PopupPresented(surface_, rect_); }

 private:
  ScriptedPlatform& platform_;
  CRect rect_;
  cairo_surface_t* surface_;
};

// A script that never releases would keep a drag loop polling forever; after
// this many polls without a step the buttons read as released.
constexpr int32_t kStalledPolls = 10000;

}  // namespace

CColor gui::PixelAt(cairo_surface_t* surface, CCoord x, CCoord y) {
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return kTransparentCColor;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) || y >= cairo_image_surface_get_height(surface)) {
    return kTransparentCColor;
  }
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
  const uint32_t alpha = pixel >> 24;
  auto channel = [&](int shift) -> uint8_t {
    const uint32_t c = (pixel >> shift) & 0xFF;
    // Undoes premultiplication with rounding: a channel of 100 at alpha 128 gives (25500 + 64) /
    // 128 = 199. A fully transparent pixel reads as black.
    return static_cast<uint8_t>(alpha == 0 ? 0 : (c * 255 + alpha / 2) / alpha);
  };
  return CColor{channel(16), channel(8), channel(0), static_cast<uint8_t>(alpha)};
}

ScriptedPlatform::ScriptedPlatform() = default;

ScriptedPlatform::~ScriptedPlatform() {
  for (cairo_surface_t* s : snapshots_) {
    if (s != nullptr) cairo_surface_destroy(s);
  }
}

ScriptedPlatform& ScriptedPlatform::Add(uint32_t afterMs, int32_t buttons, const CPoint& where) {
  // Steps beyond kMaxSteps are dropped.
  if (count_ >= kMaxSteps) return *this;
  // Times are relative to the last queued step, or to now_ when none is queued. Example: at now
  // 100, Press after 0 lands at 100 and a Move after 50 at 150.
  const uint32_t base = count_ > 0 ? StepAt(count_ - 1).time : now_;
  steps_[(head_ + count_) % kMaxSteps] = Step{base + afterMs, buttons, where};
  ++count_;
  return *this;
}

ScriptedPlatform& ScriptedPlatform::Press(const CPoint& where, int32_t buttons, uint32_t afterMs) {
  return Add(afterMs, buttons, where);
}

ScriptedPlatform& ScriptedPlatform::Move(const CPoint& where, uint32_t afterMs) {
  // Move keeps the buttons of the last queued step, so a drag stays pressed.
  const int32_t buttons = count_ > 0 ? StepAt(count_ - 1).buttons : buttons_;
  return Add(afterMs, buttons, where);
}

ScriptedPlatform& ScriptedPlatform::Release(uint32_t afterMs) {
  const CPoint where = count_ > 0 ? StepAt(count_ - 1).where : where_;
  return Add(afterMs, 0, where);
}

void ScriptedPlatform::SetPointer(const CPoint& where, int32_t buttons, bool inside) {
  where_ = where;
  buttons_ = buttons;
  inside_ = inside;
}

void ScriptedPlatform::PopFront() {
  buttons_ = steps_[head_].buttons;
  where_ = steps_[head_].where;
  head_ = (head_ + 1) % kMaxSteps;
  --count_;
  // Any applied step resets the stall counter.
  idlePolls_ = 0;
}

void ScriptedPlatform::ApplyDue() {
  while (count_ > 0 && static_cast<int32_t>(now_ - steps_[head_].time) >= 0) PopFront();
}

void ScriptedPlatform::Dispatch(CFrame& frame) {
  // Steps left over from an earlier gesture play out up to the next press.
  while (count_ > 0) {
    const bool press = (steps_[head_].buttons & kAnyMouseButton) != 0;
    // The clock only jumps forward, to each step's time, so the frame sees the time of the press.
    if (static_cast<int32_t>(steps_[head_].time - now_) > 0) now_ = steps_[head_].time;
    PopFront();
    // Moves and releases before the press are applied without being dispatched. With no press
    // left, the whole script plays out and nothing is dispatched.
    if (press) {
      frame.onMouseDown(where_, buttons_);
      return;
    }
  }
}

void ScriptedPlatform::Advance(uint32_t ms) {
  now_ += ms;
  ApplyDue();
}

int32_t ScriptedPlatform::GetMouseButtons() {
  // Every poll costs one tick, so loops that only poll still reach future steps.
  now_ += kPollTickMs;
  ApplyDue();
  // Only the button bits are cleared, once the script has been empty for more than kStalledPolls
  // polls.
  if (count_ == 0 && ++idlePolls_ > kStalledPolls) buttons_ &= ~kAnyMouseButton;
  return buttons_;
}

CPoint ScriptedPlatform::GetMouseLocation() {
  ApplyDue();
  return where_;
}

bool ScriptedPlatform::WaitDoubleClick() {
  const uint32_t until = now_ + kDoubleClickMs;
  // A double click needs a release, either now or a queued step, followed by a queued press within
  // kDoubleClickMs. When one is found, the clock jumps to that press and true is returned;
  // otherwise the clock moves to the end of the window and false is returned.
  bool released = (buttons_ & kAnyMouseButton) == 0;
  for (int32_t i = 0; i < count_; ++i) {
    const Step& step = StepAt(i);
    // Steps are queued in time order, so the first late step ends the search.
    if (static_cast<int32_t>(step.time - until) > 0) break;
    const bool pressed = (step.buttons & kAnyMouseButton) != 0;
    if (!pressed) {
      released = true;
    } else if (released) {
      if (static_cast<int32_t>(step.time - now_) > 0) now_ = step.time;
      ApplyDue();
      return true;
    }
  }
  now_ = until;
  ApplyDue();
  return false;
}

void ScriptedPlatform::SleepMs(int32_t ms) {
  if (ms > 0) now_ += static_cast<uint32_t>(ms);
  ++sleepCalls_;
  // A sleep of zero or less counts as a call but adds no time.
  sleptMs_ += ms > 0 ? static_cast<uint32_t>(ms) : 0;
  ApplyDue();
}

bool ScriptedPlatform::InputEnded() {
  ApplyDue();
  // Input has ended when the script is empty and no button is held.
  return count_ == 0 && (buttons_ & kAnyMouseButton) == 0;
}

void ScriptedPlatform::Present(cairo_surface_t*, const CRect& area) {
  ++presents_;
  lastPresented_ = area;
}

PopupWindow_i* ScriptedPlatform::CreatePopup(const CRect& rect) {
  // An empty rectangle gets no popup, which makes PopupMenu::Open fail.
  if (rect.isEmpty()) return nullptr;
  auto* popup = new (std::nothrow) ScriptedPopup(*this, rect);
  if (popup == nullptr) return nullptr;
  ++popupsOpen_;
  ++popupsMade_;
  return popup;
}

void ScriptedPlatform::PopupPresented(cairo_surface_t* surface, const CRect& rect) {
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width(), rect.height());
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, surface, 0, 0);
  // SOURCE replaces the copy's pixels rather than blending, so the snapshot equals the popup's
  // picture and later drawing cannot change it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  // The ring overwrites the oldest snapshot. After 20 presents, the slots hold presents 4 to 19.
  const int32_t slot = snapshotCount_ % kMaxSnapshots;
  if (snapshots_[slot] != nullptr) cairo_surface_destroy(snapshots_[slot]);
  snapshots_[slot] = copy;
  snapshotRects_[slot] = rect;
  ++snapshotCount_;
}

cairo_surface_t* ScriptedPlatform::PopupSnapshot(int32_t i) const {
  // Indexes count from the oldest snapshot kept: after 20 presents, PopupSnapshot(0) is present 4.
  const int32_t first = snapshotCount_ > kMaxSnapshots ? snapshotCount_ - kMaxSnapshots : 0;
  if (i < 0 || first + i >= snapshotCount_) return nullptr;
  return snapshots_[(first + i) % kMaxSnapshots];
}

CRect ScriptedPlatform::PopupSnapshotRect(int32_t i) const {
  const int32_t first = snapshotCount_ > kMaxSnapshots ? snapshotCount_ - kMaxSnapshots : 0;
  if (i < 0 || first + i >= snapshotCount_) return CRect();
  return snapshotRects_[(first + i) % kMaxSnapshots];
}
