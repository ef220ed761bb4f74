// A small shell for instrument tests: a voice list in place of the voice
// table, a running "input position" in place of the host-input pointers (so a
// test can tell the absolute frame at which a note arrived), and a log of the
// calls an instrument makes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ParaSet.h"
#include "shell/InBuffer2.h"
#include "shell/Instrument.h"
#include "shell/InstrumentShell.h"
#include "shell/SynGloIns.h"

struct FakeVoice {
  int32_t instrument = -1;
  NoteC_c note;
  bool held = false;
  bool used = false;
  int32_t framesToFinish = -1;  // -1: never finishes
  float channelPressure = -1.0f;
  float polyPressure = -1.0f;
};

struct NoteCall {
  char kind = 0;  // 'N' note on, 'F' note off, 'T' trigger
  int32_t instrument = -1;
  int32_t key = -1;
  int32_t velocity = -1;
  int32_t channel = -1;
  int64_t frame = -1;  // absolute frame when the call came
};

class FakeInstrumentShell : public InstrumentNotes_i,
                            public InstrumentVoices_i,
                            public InstrumentBuses_i,
                            public InstrumentInputs_i,
                            public InstrumentZones_i,
                            public InstrumentMessages_i,
                            public IdleRequests_i,
                            public InstrumentClock_i {
 public:
  // More than the instrument renders in one group of halves.
  static constexpr int32_t kVoices = 12;

  FakeInstrumentShell() : settings(128, 3, 2) {
    ParaSet_c* shared = nullptr;
    settings.SetupParameters(&shared, 4);
  }

  // The fake in every part's place, with its settings; no arpeggiator parts.
  InstrumentShell Links() { return {this, this, this, this, this, this, this, this, &settings, {}}; }

  // The test calls this after each block so note frames read absolute.
  void EndBlock(int32_t frames) { blockStart += frames; }
  int64_t Now() const { return blockStart + position; }

  int32_t NoteOn(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override {
    (void)played;
    calls.push_back({'N', instrument, note.key, note.velocity, note.channel, Now()});
    if (onNoteOn) onNoteOn();
    for (int32_t v = 0; v < kVoices; ++v) {
      if (voices[v].used) continue;
      voices[v] = FakeVoice{};
      voices[v].used = true;
      voices[v].held = true;
      voices[v].instrument = instrument;
      voices[v].note = NoteC_c(note.key, note.velocity, note.channel);
      voices[v].framesToFinish = voiceLength;
      ++sounding;
      if (owner) owner->SetSoundingVoices(sounding);
      return v;
    }
    return -1;
  }
  void NoteOff(int32_t instrument, const NoteC_c& note) override {
    calls.push_back({'F', instrument, note.key, note.velocity, note.channel, Now()});
    for (auto& v : voices) {
      if (v.used && v.held && v.instrument == instrument && v.note.key == note.key &&
          (note.channel == 16 || v.note.channel == note.channel)) {
        v.held = false;
        return;
      }
    }
  }
  void TriggerNote(int32_t instrument, const NoteC_c& note, const NoteC_c& played) override {
    (void)played;
    calls.push_back({'T', instrument, note.key, note.velocity, note.channel, Now()});
  }
  bool IsNoteForInstrument(int32_t instrument, const NoteC_c& note) const override {
    (void)instrument;
    return acceptChannel < 0 || note.channel == acceptChannel;
  }
  void FreeVoice(int32_t voice) override {
    if (voice < 0 || voice >= kVoices || !voices[voice].used) return;
    voices[voice].used = false;
    voiceLog.push_back("f" + std::to_string(voice));
    ++freed;
    --sounding;
    if (owner) owner->SetSoundingVoices(sounding);
  }
  void StopInstrumentVoices(int32_t instrument) override {
    // A walk of this table on another thread at the same time is the fault
    // the instrument's locks keep out.
    if (walking.load()) walkRaced.store(true);
    for (int32_t v = 0; v < kVoices; ++v) {
      if (voices[v].used && voices[v].instrument == instrument) FreeVoice(v);
    }
    ++stops;
  }
  void ReleaseInstrumentNotes(int32_t instrument) override {
    ++releaseAll;
    for (auto& v : voices) {
      if (v.used && v.held && v.instrument == instrument) {
        NoteOff(instrument, v.note);
        if (owner) owner->ClearKey(v.note);
      }
    }
  }
  int32_t FirstVoiceOf(int32_t instrument) override {
    walking.store(true);
    cursor = -1;
    const int32_t v = NextVoiceOf(instrument);
    return v == -2 ? -2 : v;
  }
  int32_t NextVoiceOf(int32_t instrument) override {
    for (int32_t v = cursor + 1; v < kVoices; ++v) {
      if (voices[v].used && voices[v].instrument == instrument) {
        cursor = v;
        return v;
      }
    }
    cursor = kVoices;
    walking.store(false);
    return -2;
  }
  int32_t FindVoice(int32_t instrument, int32_t key, int32_t channel) const override {
    for (int32_t v = 0; v < kVoices; ++v) {
      const FakeVoice& f = voices[v];
      if (f.used && f.instrument == instrument && f.note.key == key && f.note.channel == channel) return v;
    }
    return -1;
  }
  void RenderVoiceControl(int32_t voice, int32_t frames) override {
    (void)frames;
    voiceLog.push_back("c" + std::to_string(voice));
  }
  bool RenderVoiceAudio(int32_t voice, int32_t frames) override {
    voiceLog.push_back("a" + std::to_string(voice));
    voiceFrames.push_back(frames);
    FakeVoice& v = voices[voice];
    if (v.framesToFinish < 0) return false;
    v.framesToFinish -= frames;
    return v.framesToFinish <= 0;
  }
  void SetChannelPressure(int32_t voice, float pressure) override { voices[voice].channelPressure = pressure; }
  void SetPolyPressure(int32_t voice, float pressure) override { voices[voice].polyPressure = pressure; }
  void BeginPieceBuses(int32_t frames) override { pieces.push_back(frames); }
  void BeginVoiceBuses(int32_t frames) override {
    (void)frames;
    voiceLog.push_back("b");
  }
  void AdvanceInputPointers(int32_t frames) override { position += frames; }
  bool PostIdleCommand(char code, int16_t a, int16_t b, void* p1, void* p2, int mode) override {
    (void)p1;
    (void)p2;
    (void)mode;
    posted.push_back(std::string(1, code) + ":" + std::to_string(a) + ":" + std::to_string(b));
    return true;
  }
  void HandleControllerInput(uint8_t status, uint8_t controller, uint8_t value) override {
    controllerInput.push_back((status << 16) | (controller << 8) | value);
  }
  int32_t HandleSystemMessage(uint8_t status) override {
    systemMessages.push_back(status);
    return status;
  }
  bool GetBarPosition(int32_t* barFrames, int32_t* pos) override {
    *barFrames = 88200;
    *pos = 1000;
    return transportPlays;
  }

  int32_t CountCalls(char kind) const {
    int32_t n = 0;
    for (const auto& c : calls) n += c.kind == kind ? 1 : 0;
    return n;
  }

  Instrument_c* owner = nullptr;
  // Called at every note start, inside the instrument's event walk.
  std::function<void()> onNoteOn;
  FakeVoice voices[kVoices];
  int32_t cursor = -1;
  int32_t sounding = 0;
  int32_t voiceLength = -1;
  int32_t acceptChannel = -1;
  int32_t freed = 0;
  int32_t stops = 0;
  int32_t releaseAll = 0;
  bool transportPlays = true;
  int64_t blockStart = 0;
  int64_t position = 0;  // running input position inside the block
  std::atomic<bool> walking{false};
  std::atomic<bool> walkRaced{false};
  std::vector<NoteCall> calls;
  std::vector<int32_t> pieces;
  std::vector<int32_t> voiceFrames;
  // The voice calls in order: c<v> control half, b voice buses begun,
  // a<v> audio half, f<v> freed.
  std::vector<std::string> voiceLog;
  std::vector<std::string> posted;
  std::vector<int32_t> controllerInput;
  std::vector<int32_t> systemMessages;
  SynGloIns_c settings;
};

// A bus that only counts the offset moves the instrument makes.
class OffsetProbeBus : public InBuffer2_c {
 public:
  bool AdvanceOffset(int32_t frames) override {
    offset += frames;
    total += frames;
    return true;
  }
  void ResetOffset() override {
    offset = 0;
    ++resets;
  }
  int32_t offset = 0;
  int64_t total = 0;
  int32_t resets = 0;
};

// An instrument with a listener bus on list B, as the product has.
class ListeningInstrument : public Instrument_c {
 public:
  ListeningInstrument() : Instrument_c(6) {}
  InBuffer2_c* GetBlockListenerB(int32_t i) override { return i == 0 ? &bus : nullptr; }
  void SetAlwaysProcess(bool on) { alwaysProcess_ = on; }
  OffsetProbeBus bus;
};

inline void QueueBytes(Instrument_c& ins, int32_t frame, uint8_t s, uint8_t d1, uint8_t d2) {
  const uint8_t midi[3] = {s, d1, d2};
  ins.QueueMidiEvent(frame, midi);
}

inline void SendBytes(Instrument_c& ins, uint8_t s, uint8_t d1, uint8_t d2, bool testZone = true) {
  const uint8_t midi[3] = {s, d1, d2};
  ins.HandleMidiMessage(midi, testZone);
}
