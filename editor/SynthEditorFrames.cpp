// SynthEditor_c, sub-frames and frame-switch rules: the numbered panels the
// pages nest in each other and the rules by which a parameter's integer
// value picks the shown sub-frame of a group.
//
// The sub-frame table holds the one reference of each sub-frame; containers
// hold it only on loan (they are always detached without release), so a
// sub-frame lives until DestroyFrames or a detach with release.
#include <algorithm>
#include <new>

#include "editor/CModulFrameZu.h"
#include "editor/SynthEditor.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

// --- Sub-frames --------------------------------------------------------------------------

CModulFrameZu* SynthEditor_c::GetSubFrame(int32_t number) const {
  // Numbers below 1 or at kSubFrames and above give null, so slot 0 is never used and callers may
  // pass any number unchecked.
  return number >= 1 && number < kSubFrames ? subFrames_[number] : nullptr;
}

bool SynthEditor_c::IsOnScreen(const CView* view) const {
  if (view == nullptr || frame_ == nullptr) return false;
  if (view == frame_) return true;
  // Any view other than the frame and a sub-frame counts as off screen; a sub-frame is asked
  // whether it sits inside the frame.
  if (const auto* panel = dynamic_cast<const CModulFrameZu*>(view)) return panel->IsInside(frame_);
  return false;
}

void SynthEditor_c::AddSubFrame(int32_t number, CCoord x, CCoord y, CBitmap* bitmap, const char* name) {
  // Negative positions, a missing bitmap or a number out of range leave the table unchanged.
  if (number < 1 || number >= kSubFrames || x < 0 || y < 0 || bitmap == nullptr) return;
  // A taken number is never replaced; the panel takes the bitmap's size, so a 200 by 80 bitmap
  // gives a 200 by 80 panel.
  if (bitmap->getWidth() == 0 || bitmap->getHeight() == 0 || subFrames_[number] != nullptr) return;
  // With nothrow a failed allocation leaves the slot null, so the number stays free for a later
  // call.
  subFrames_[number] =
      new (std::nothrow) CModulFrameZu(x, y, bitmap->getWidth(), bitmap->getHeight(), frame_, bitmap, name);
}

void SynthEditor_c::DetachSubFrame(CViewContainer* container, int32_t number, bool release) {
  CModulFrameZu* sub = GetSubFrame(number);
  if (container == nullptr || sub == nullptr || !container->isChild(sub)) return;
  // Without release the sub-frame stays in the table and can be added to a container again.
  container->removeView(sub, false);
  if (!release) return;
  // Sub-frames nested in it stay in the table: they leave it first.
  DetachNestedSubFrames(number, kSubFrames);
  // The slot is cleared before forget, so GetSubFrame never hands out the released panel.
  subFrames_[number] = nullptr;
  sub->forget();
}

void SynthEditor_c::DetachSubFrameFrom(int32_t outer, int32_t inner, bool release) {
  CModulFrameZu* container = GetSubFrame(outer);
  if (container != nullptr && GetSubFrame(inner) != nullptr) DetachSubFrame(container, inner, release);
}

void SynthEditor_c::DetachNestedSubFrames(int32_t number, int32_t count) {
  CModulFrameZu* outer = GetSubFrame(number);
  if (outer == nullptr) return;
  // A count above kSubFrames is cut down, so the table is never read past its end.
  count = std::min(count, kSubFrames);
  for (int32_t inner = 1; inner < count; ++inner) {
    CModulFrameZu* sub = GetSubFrame(inner);
    if (sub == nullptr || !outer->isChild(sub)) continue;
    // Depth first: an inner panel loses its own children before it leaves outer, so a nested tree
    // comes apart from the leaves up, with nothing released.
    DetachNestedSubFrames(inner, count);
    DetachSubFrameFrom(number, inner, false);
  }
}

void SynthEditor_c::DetachAllSubFrames(int32_t count) {
  count = std::min(count, kSubFrames);
  for (int32_t i = 1; i < count; ++i) {
    for (int32_t j = 1; j < count; ++j) {
      CModulFrameZu* outer = GetSubFrame(i);
      CModulFrameZu* inner = GetSubFrame(j);
      if (outer == nullptr || inner == nullptr || !outer->isChild(inner)) continue;
      // Every parent and child pair in the table is broken. Grandchildren go first, so a later
      // pass over the same pair finds it already apart.
      DetachNestedSubFrames(j, count);
      DetachSubFrame(outer, j, false);
    }
  }
  // Panels hung straight on the main container are taken off only after nesting is undone; without
  // a main container only the nesting is undone.
  if (mainContainer_ == nullptr) return;
  for (int32_t i = 1; i < count; ++i) {
    CModulFrameZu* sub = GetSubFrame(i);
    if (sub != nullptr && mainContainer_->isChild(sub)) mainContainer_->removeView(sub, false);
  }
}

void SynthEditor_c::SwapSubFrames(int32_t outer, int32_t inner) {
  CModulFrameZu* container = GetSubFrame(outer);
  CModulFrameZu* sub = GetSubFrame(inner);
  if (container == nullptr || sub == nullptr) return;
  // The sub-frame is removed before the screen check, so a container off screen loses it and does
  // not get it back.
  if (container->isChild(sub)) container->removeView(sub, false);
  if (!IsOnScreen(container)) return;
  container->addView(sub);
  sub->setDirty();
}

// --- Groups ------------------------------------------------------------------------------

void SynthEditor_c::ShowFrameOfGroup(CViewContainer* group, const int32_t* list, int32_t position, bool& changed) {
  // list is a run of positive sub-frame numbers that ends at a value of 0 or less, or after
  // kFrames entries.
  if (group == nullptr || list == nullptr || list[0] <= 0) return;
  int32_t n = 0;
  while (n < FrameSwitchRule::kFrames && list[n] > 0) ++n;
  // position is clamped into the list: with list {4, 7, 9, 0} a value of 5 picks 9 and -2 picks 4.
  CModulFrameZu* target = GetSubFrame(list[std::clamp(position, 0, n - 1)]);
  if (target == nullptr) return;
  const bool shown = group->isChild(target);
  if (shown) {
    // Taken out and put back on top below.
    group->removeView(target, false);
  } else {
    // Only the first member found in the group is taken out, since one member at a time is shown.
    for (int32_t i = 0; i < n; ++i) {
      CModulFrameZu* sub = GetSubFrame(list[i]);
      if (sub == nullptr) return;
      if (!group->isChild(sub)) continue;
      group->removeView(sub, false);
      changed = true;
      break;
    }
  }
  // Off screen the target is not put back; changed is set only if the target had been shown and
  // has now been removed.
  if (IsOnScreen(group)) {
    group->addView(target);
    // Putting back an already shown target only raises it to the top and does not count as a
    // change.
    if (!shown) changed = true;
    RequestFullRefresh();
    target->setDirty();
  } else if (shown) {
    changed = true;
  }
}

void SynthEditor_c::ShowViewOfGroup(CViewContainer* group, CView* const* views, int32_t position) {
  if (group == nullptr || views == nullptr || views[0] == nullptr) return;
  int32_t n = 0;
  while (views[n] != nullptr) ++n;
  CView* chosen = views[std::clamp(position, 0, n - 1)];
  // When the chosen view is already in the group nothing moves.
  if (group->isChild(chosen)) return;
  for (int32_t i = 0; i < n; ++i) {
    if (group->isChild(views[i])) group->removeView(views[i], false);
  }
  group->addView(chosen);
  RequestFullRefresh();
  chosen->setDirty();
}

// --- Rules -------------------------------------------------------------------------------

void SynthEditor_c::AddFrameSwitchRule(int32_t parameter, int32_t groupFrame, const int32_t* frames, int32_t count) {
  // Rules beyond kMaxRules are dropped without notice.
  if (ruleCount_ >= kMaxRules) return;
  rules_[ruleCount_].Set(parameter, groupFrame, frames, count);
  ++ruleCount_;
}

void SynthEditor_c::ClearFrameSwitchRules() {
  for (FrameSwitchRule& rule : rules_) rule.Clear();
}

bool SynthEditor_c::RunRulePass() {
  EditorEngine_i* engine = engine_.load();
  bool changed = false;
  // Without an engine no rule runs and the pass reports no change.
  for (int32_t i = 0; i < ruleCount_ && engine != nullptr; ++i) {
    const FrameSwitchRule& rule = rules_[i];
    // A parameter of 0 or less marks an empty rule slot.
    if (rule.GetParameter() <= 0) continue;
    const int32_t value = engine->GetParameterInt(rule.GetParameter());
    // The parameter's value is the position in the list, so 0 shows the first sub-frame.
    ShowFrameOfGroup(GetSubFrame(rule.GetGroupFrame()), rule.GetFrameList(), value, changed);
  }
  return changed;
}

void SynthEditor_c::ApplyFrameSwitchRules(int32_t parameter) {
  EditorEngine_i* engine = engine_.load();
  if (engine == nullptr || !open_.load()) return;
  // -1 runs every rule; otherwise the rules run only if one of them watches this parameter.
  bool run = parameter == -1;
  for (int32_t i = 0; i < ruleCount_ && !run; ++i) run = rules_[i].GetParameter() == parameter;
  if (run) {
    // A change can put another rule's group on screen, which the next pass
    // fills; rules that fight would go on for ever, so the passes stop after
    // one more than there are rules.
    for (int32_t pass = 0; pass <= ruleCount_; ++pass) {
      // The passes stop at the first pass with no change: with 3 rules there are at most 4 passes,
      // and OnFramesSwitched follows each pass that changed something.
      if (!RunRulePass()) break;
      OnFramesSwitched();
    }
  }
  // The host's redraw demand is checked even when no rule ran.
  if (engine->HostNeedsWholeRedraw()) RequestFullRefresh();
}
