// EditorLinkRelay_c: the editor link the engine keeps for its whole life.
//
// The engine calls the editor from any thread, the audio thread included,
// while the host may delete the editor on its own thread. The relay stands
// between them: it forwards each notice to the attached editor and counts
// the calls in flight; Detach clears the target atomically and then waits
// until no forwarded call is still running, so the editor can be deleted the
// moment Detach returns. (Both sides use sequentially consistent operations:
// a caller that saw the editor has already been counted.)
#pragma once

#include <atomic>
#include <thread>

#include "shell/EditorLink.h"

class EditorLinkRelay_c final : public EditorLink_i {
 public:
  void Attach(EditorLink_i* target) { target_.store(target); }
  void Detach() {
    target_.store(nullptr);
    while (inFlight_.load() != 0) std::this_thread::yield();
  }
  EditorLink_i* Target() const { return target_.load(); }

  void ParameterChanged(int32_t mapIndex, bool flag) override {
    Call([&](EditorLink_i& e) { e.ParameterChanged(mapIndex, flag); });
  }
  void RequestFullRefresh() override {
    Call([](EditorLink_i& e) { e.RequestFullRefresh(); });
  }
  void EditInstrumentChanged(int32_t instrument) override {
    Call([&](EditorLink_i& e) { e.EditInstrumentChanged(instrument); });
  }
  void FlipFrame(int32_t instrument) override {
    Call([&](EditorLink_i& e) { e.FlipFrame(instrument); });
  }
  void SpareHook2(bool flag) override {
    Call([&](EditorLink_i& e) { e.SpareHook2(flag); });
  }
  void ApplyTextColour(int32_t ignored) override {
    Call([&](EditorLink_i& e) { e.ApplyTextColour(ignored); });
  }
  void ShowNoteEvent(bool allDisplays, const NoteC_c& note) override {
    Call([&](EditorLink_i& e) { e.ShowNoteEvent(allDisplays, note); });
  }
  void ClearNoteDisplays() override {
    Call([](EditorLink_i& e) { e.ClearNoteDisplays(); });
  }

 private:
  template <typename F>
  void Call(F&& f) {
    // Most notices find no editor: a plain look first, as the count's two
    // locked operations drain the store buffer, and a note start leaves it
    // full. A caller that sees an editor still counts itself before the
    // look that decides the call. Measured by bench_product NoteOn.
    if (target_.load() == nullptr) return;
    inFlight_.fetch_add(1);
    if (EditorLink_i* target = target_.load()) f(*target);
    inFlight_.fetch_sub(1);
  }

  std::atomic<EditorLink_i*> target_{nullptr};
  std::atomic<int32_t> inFlight_{0};
};
