// A scripted host and a small product on the shell for the Synth tests. The
// host answers what a real one would (version, names, idle support, pin
// connections); the product counts what the shell hands to its hooks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/HoldData.h"
#include "framework/PartGroup.h"
#include "modulators/Tone.h"
#include "shell/AudioPorts.h"
#include "shell/LifeCycleState.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"
#include "shell/VoiceTable.h"

namespace synth_test {

struct FakeHost {
  std::string product = "vsthost";
  std::string vendor = "Dravo Tools";
  VstInt32 vendorVersion = 1000;
  VstInt32 version = 2400;
  std::atomic<bool> supplyIdle{true};
  std::atomic<int> connectedOutputs{64};
  std::atomic<int> wantMidiCalls{0};
  std::atomic<int> displayUpdates{0};
};

// The host answering the callback; tests install theirs before constructing.
void InstallHost(FakeHost* host);
VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// No instruments, so the block core runs once the rate is valid and resume
// has run.
SynthConfig TestConfig();

// A voice whose reset and resume write state that the audio side reads
// without a lock: only the gate keeps them apart.
class TestVoice : public Tone_c {
 public:
  void Reset() override {
    ++resets;
    state = 1 - state;
  }
  void Resume() override {
    ++resumes;
    state = 1 - state;
  }
  void SetSampleRate(float rate) override {
    Tone_c::SetSampleRate(rate);
    state = 1 - state;
  }
  int resets = 0;
  int resumes = 0;
  int state = 0;
};

class TestSynth : public Synth {
 public:
  explicit TestSynth(audioMasterCallback host, const SynthConfig& config = TestConfig()) : Synth(host, config) {}
  ~TestSynth() override { StopIdleSide(); }

  void open() override {
    Synth::open();
    if (Parts().Life().IsOpened() && voice != nullptr) Parts().VoiceSlots().Set(0, voice);
  }
  void RenderInstruments(int32_t frames) override {
    pieces.push_back(frames);
    if (voice != nullptr) seenState += voice->state;
    if (onRender) onRender();
  }
  void HandleAudioRecord(const HoldData_c& record) override { audioRecords.push_back(record); }
  bool HandleEditorCommand(int32_t code, int32_t a, int32_t b, void* p1) override {
    HoldData_c r;
    r.code = static_cast<char>(code);
    r.a = static_cast<int16_t>(a);
    r.b = static_cast<int16_t>(b);
    r.p1 = p1;
    editorCommands.push_back(r);
    if (onEditorCommand) onEditorCommand();
    return true;
  }
  void HandleProgramRecord(const HoldData_c& record) override { programRecords.push_back(record); }
  void OnOutputBuffersChanged() override { ++bufferChanges; }
  void LoadStartupBank() override {
    ++startupLoads;
    Synth::LoadStartupBank();
  }

  using Synth::GetHostId;
  void SetLayout(int32_t pairs, int32_t mono) { Parts().Ports().SetOutputLayout(pairs, mono, 0); }

  TestVoice* voice = nullptr;
  std::vector<int32_t> pieces;
  std::vector<HoldData_c> audioRecords;
  std::vector<HoldData_c> editorCommands;
  std::vector<HoldData_c> programRecords;
  std::function<void()> onRender;
  std::function<void()> onEditorCommand;
  int bufferChanges = 0;
  int startupLoads = 0;
  long seenState = 0;
};

// Points the settings store at a temporary folder and installs a host.
class SynthFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TestSynth> Make(const SynthConfig& config = TestConfig());

  FakeHost host_;
  std::string root_;
};

// Output buffers for n channels of frames samples.
struct Outputs {
  Outputs(int channels, int frames, float fill = 0.0f);
  float** Pointers() { return pointers.data(); }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

}  // namespace synth_test
