// The effect slots switched while the audio thread renders: every type in
// every slot, each slot on and off, from a parameter thread. A slot change
// activates the joining module before its pointer moves and deactivates the
// leaving one after, so the audio thread never runs a module that is being
// rebuilt or freed; the thread sanitizer run reports any overlap, and the
// output stays finite throughout.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "product/Dravo.h"
#include "product/DravoGloIndex.h"
#include "shell/LifeCycleState.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

constexpr int32_t kFrames = 128;

using RackRaceTest = ProductFixture;

TEST_F(RackRaceTest, EverySlotTypeSwitchedWhileAudioRuns) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->setSampleRate(44100.0f);
  dravo->setBlockSize(kFrames);
  dravo->open();
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  dravo->resume();
  DravoInst_c& inst = dravo->GetInstrumentPart();
  DravoGlo_c& globals = dravo->GetGlobals();

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  Dravo_c& plugin = *dravo;
  std::thread audio([&] {
    std::vector<std::vector<float>> buffers(6, std::vector<float>(kFrames));
    std::vector<float*> outputs;
    for (auto& b : buffers) outputs.push_back(b.data());
    VstMidiEvent notes[2]{};
    for (VstMidiEvent& e : notes) {
      e.type = kVstMidiType;
      e.byteSize = sizeof(VstMidiEvent);
    }
    long n = 0;
    while (!stop.load()) {
      // A key held and released in turn keeps the instrument's input alive.
      VstMidiEvent& e = notes[n % 2];
      e.midiData[0] = static_cast<char>(n % 2 == 0 ? 0x90 : 0x80);
      e.midiData[1] = 60;
      e.midiData[2] = 100;
      VstEvents events{};
      events.numEvents = 1;
      events.events[0] = reinterpret_cast<VstEvent*>(&e);
      plugin.processEvents(&events);
      plugin.processReplacing(nullptr, outputs.data(), kFrames);
      for (const auto& b : buffers) {
        for (float x : b) {
          if (!std::isfinite(x)) finite.store(false);
        }
      }
      ++n;
      blocks.fetch_add(1);
    }
  });
  while (blocks.load() < 4) std::this_thread::yield();

  // Slots 2 to 5 share rack X and so never hold one type twice: slot s of
  // those takes type (t + s) mod 12.
  for (int32_t t = 0; t < dravo_glo::kEffectTypes; ++t) {
    for (int32_t on : {1, 0, 1}) {
      {
        // Values change as a program load changes them: under lock A.
        LockGuard_c guard(inst.GetRenderLockA());
        for (int32_t s = 0; s < dravo_glo::kEffectSlots; ++s) {
          globals.SetInt(0, dravo_glo::kSlotType[s], (t + (s < 2 ? 0 : s)) % dravo_glo::kEffectTypes);
          globals.SetInt(0, dravo_glo::kSlotOn[s], on);
        }
      }
      inst.AssignSlots();
      const long seen = blocks.load();
      while (blocks.load() < seen + 2) std::this_thread::yield();
    }
  }
  stop.store(true);
  audio.join();
  EXPECT_TRUE(finite.load());
  for (int32_t s = 0; s < dravo_glo::kEffectSlots; ++s) {
    VariatorInst_c* module = inst.GetSlotModule(s);
    const int32_t type = (dravo_glo::kEffectTypes - 1 + (s < 2 ? 0 : s)) % dravo_glo::kEffectTypes;
    EXPECT_EQ(module, inst.GetRack(s < 2 ? s : 2).Module(type)) << "slot " << s;
  }
  dravo->suspend();
  dravo.reset();
}

}  // namespace
}  // namespace product_test
