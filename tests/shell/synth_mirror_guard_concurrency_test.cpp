// The guard that keeps a mirror walk from bouncing back belongs to the thread
// that walks: a change on another thread, made while the first thread is
// still inside its walk, reaches its own mirror targets.
#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <thread>

#include "shell/EditorNotices.h"
#include "shell/ParameterValueCore.h"
#include "shell/SynthParts.h"
#include "tests/shell/mapsynth_support.h"

namespace map_test {
namespace {

// Holds the parking thread inside its first report of the mirror target,
// which the value core makes while that thread's walk is under way.
class ParkingEditor : public EditorLink_i {
 public:
  explicit ParkingEditor(int32_t target) : target_(target) {}
  void ParameterChanged(int32_t mapIndex, bool) override {
    if (mapIndex != target_ || std::this_thread::get_id() != parker.load()) return;
    if (parked_.exchange(true)) return;
    arrived.release();
    resume.acquire();
  }
  void RequestFullRefresh() override {}
  void EditInstrumentChanged(int32_t) override {}
  void FlipFrame(int32_t) override {}
  void SpareHook2(bool) override {}
  void ApplyTextColour(int32_t) override {}
  void ShowNoteEvent(bool, const NoteC_c&) override {}
  void ClearNoteDisplays() override {}

  std::atomic<std::thread::id> parker{};
  std::binary_semaphore arrived{0};
  std::binary_semaphore resume{0};

 private:
  const int32_t target_;
  std::atomic<bool> parked_{false};
};

using MirrorGuardThreadTest = MapFixture;

TEST_F(MirrorGuardThreadTest, AnotherThreadsWalkIsNotStoppedByThisOne) {
  auto synth = MakeMap();
  ParkingEditor editor(kResoCopy);
  synth->Parts().Notices().SetLink(&editor);
  std::thread first([&] {
    editor.parker.store(std::this_thread::get_id());
    synth->Parts().ValueCore().SetParameterValue(kReso, 0.2f);
  });
  editor.arrived.acquire();
  // The first thread is inside its walk, its copy already at 0.2.
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kResoCopyNumber), 20);
  synth->Parts().ValueCore().SetParameterValue(kReso, 0.8f);
  const int32_t copyWhileParked = synth->Values().GetInt(0, ValuePart::kResoCopyNumber);
  editor.resume.release();
  first.join();
  synth->Parts().Notices().SetLink(nullptr);
  EXPECT_EQ(copyWhileParked, 80);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kResoNumber), 80);
  EXPECT_EQ(synth->Values().GetInt(0, ValuePart::kResoCopyNumber), 80);
}

}  // namespace
}  // namespace map_test
