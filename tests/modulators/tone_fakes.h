// Stand-ins for what a voice reaches outside itself: the shell, the instrument
// of its note, and the instrument-global part holding the route parameters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/Part.h"
#include "modulators/Tone.h"
#include "shell/ToneLinks.h"

namespace tonetest {

// Route parameter layout the product uses: sources 8.., amounts 32..,
// destinations 56.., 80 parameters, one set per instrument.
constexpr int32_t kSourceBase = 8;
constexpr int32_t kAmountBase = 32;
constexpr int32_t kDestBase = 56;
constexpr int32_t kParamCount = 80;

class RouteParameters : public Part_c {
 public:
  explicit RouteParameters(int32_t sets = 2) {
    ParaSet_c* shared = nullptr;
    SetupParameters(&shared, sets);
  }
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TGL1"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, kParamCount)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Version", "", 0.0f, 0, 100, 0, 0, 0);
    // Wider than the product's lists so tests can store values beyond the tables.
    for (int32_t i = 1; i < kParamCount; ++i) {
      p[i].DefineNumeric("Route", "", 0.0f, -1000, 1000, 0, -1, 0);
    }
    paraSet_->CopyFirstSetToAll();
  }
  void SetRoute(int32_t set, int32_t route, int32_t source, int32_t destination) {
    GetSetParameters(set)[kSourceBase + route].SetInt(source);
    GetSetParameters(set)[kDestBase + route].SetInt(destination);
  }
};

class FakeInstrument : public ToneInstrument_i {
 public:
  float GetVoicePressure() const override { return pressure; }
  float GetVoiceAlternateSign() const override { return sign; }
  void VoiceControllerStep(int32_t voiceIndex, Tone_c* voice) override {
    ++steps;
    lastVoice = voiceIndex;
    lastTone = voice;
    // Where the voice's clock and pressure stood at each step.
    if (voice != nullptr) seen.push_back({voice->GetControlCounter(), voice->GetSmoothedPressure()});
  }
  struct Seen {
    int32_t counter;
    float smoothed;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  float pressure = 0.0f;
  float sign = -1.0f;
  int32_t steps = 0;
  int32_t lastVoice = -99;
  Tone_c* lastTone = nullptr;
};

class FakeShell : public ToneShell_i {
 public:
  FakeShell() : instruments(2) {}
  ToneNoteSettings NoteSettings(int32_t n) override {
    ToneNoteSettings s;
    if (!instruments.empty()) {
      const int32_t last = static_cast<int32_t>(instruments.size()) - 1;
      s.instrument = &instruments[static_cast<size_t>(std::clamp(n, 0, last))];
    }
    s.velocityCurve = velocityCurve;
    s.bendUpSemitones = bendUp;
    s.bendDownSemitones = bendDown;
    s.tuningStepSemitones = step;
    return s;
  }

  std::vector<FakeInstrument> instruments;
  float velocityCurve = 0.0f;
  float bendUp = 2.0f;
  float bendDown = -1.0f;
  float step = 1.0f;
};

}  // namespace tonetest
