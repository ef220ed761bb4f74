#pragma once
// SamLoop_c: the loop sampler ("GS03"). For each note it plays the zones of
// a multisample part (WaveRAM2_c) that match the note, up to eight at once,
// each from its play start at a pitch set by the note and the zone's root,
// with a sustain loop between the zone's loop points. Two control streams
// can move the loop points; the last part of every loop pass ("Smooth") is
// crossfaded with the audio before the loop start, and after the key is
// released the loop is left unless "Release Loop" is on. The zones hold
// running sums: the output is the difference of two Catmull-Rom reads over
// the distance moved, which averages the sample over each output step.
// Each zone plays at the gain the part chose for this voice (volume and
// velocity crossfade).
//
// Voice binding: AttachVoice, SetControlStreams (amplitude, pitch,
// auxiliary = loop-start modulation), SetLoopEndStream (with whether both
// loop streams exist), then SetMultisamplePart. After a note start the voice
// may move every zone's start with OffsetZoneStarts.
//
// Threads: the render runs on the audio thread and only try-locks each
// zone; a busy zone is silent for the piece, keeps its position and keeps
// the note going. Plain and crossfade parts of a loop, mono, stereo and
// stereo-into-mono zones and the three input modes each have their own
// kernel.

#include <cstdint>

#include "generators/Generator.h"
#include "waves/WaveRAM2.h"
#include "waves/WaveSample.h"

class SamLoop_c : public Generator_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kOctave = 2,
    kSemitone = 3,
    kCent = 4,
    kPitchTrack = 5,
    kSmooth = 6,
    kReleaseLoop = 7,
    kParameterCount = 8,
  };
  static constexpr int32_t kZones = WaveRAM2_c::kMaxSelected;
  // Loop points move at most once per this many control ticks.
  static constexpr int32_t kLoopUpdateTicks = 16;

  // One selected zone's playback, kept between pieces (zone frames).
  struct ZoneState {
    double position = 0.0;
    double previous = 0.0;
    double step = 0.0001;  // zone frames per output frame
    double start = 0.0;    // play start of the note
    bool inCrossfade = false;
    // Loop points frozen while a crossfade runs across pieces; -1 at note start.
    double savedA = -1.0;
    double savedB = -1.0;
    double savedC = -1.0;
  };

  // The loop of one pass: start A, end B, crossfade start C, length L.
  struct LoopPoints {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double length = 0.0;
  };
  // What a loop pass is computed from.
  struct LoopInput {
    double start;      // zone loop start S
    double end;        // zone loop end E
    double range;      // loop modulation range R
    double startMod;   // loop-start stream value
    double endMod;     // loop-end stream value
    double position;   // current play position
    double last;       // last frame of the zone
    double minLength;  // minimum loop length
    double smooth;     // "Smooth" in percent
    bool held;         // key held, or release loop on
  };
  // Loop points for one pass. The crossfade never starts before frame L (it
  // reads one loop length back), nor after the loop end.
  static LoopPoints ComputeLoop(const LoopInput& in);
  // Crossfade weight of the loop-start side at position p: 1 - (1 - f)^2 with
  // f the share of C..B passed, held to 0..1.
  static float CrossfadeWeight(double p, double c, double b);

  SamLoop_c();
  ~SamLoop_c() override;

  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void StartNote(int32_t set, Note_c note, bool flag) override;
  void CheckReady() override;
  bool RenderPlain(int32_t frames, int32_t copy) override;
  bool RenderAmpMod(int32_t frames, int32_t copy) override;
  bool RenderRateMod(int32_t frames, int32_t copy) override;

  void SetMultisamplePart(WaveRAM2_c* part) { part_ = part; }
  // The loop-end stream, and whether both loop streams exist (the loop-start
  // stream is the layer's auxiliary stream).
  void SetLoopEndStream(const float* loopEnd, bool loopStreamsPresent);
  // The voice's sample-start modulation: every zone starts frames later (at
  // frame 0 at the earliest).
  void OffsetZoneStarts(double frames);

  int32_t GetZoneCount() const { return zoneCount_; }
  WaveSample_c* GetZone(int32_t i) const { return i >= 0 && i < zoneCount_ ? selection_.cells[i] : nullptr; }
  float GetZoneGain(int32_t i) const { return i >= 0 && i < zoneCount_ ? gains_.gain[i] : 0.0f; }
  const ZoneState& GetZoneState(int32_t i) const;

 private:
  struct Run;
  bool RenderZones(int32_t frames, int32_t copy, int32_t mode);
  // Plays one zone for the piece; true when it used every frame and goes on.
  template <int kInput, int kLayout>
  bool PlayZone(Run& r);
  bool SetUpLoop(Run& r, const WaveSample_c& zone, const ZoneState& state);

  WaveRAM2_c* part_ = nullptr;
  const float* loopEndStream_ = nullptr;
  bool loopStreamsPresent_ = false;
  SampleSelection selection_;
  ZoneGains gains_;
  ZoneState zones_[kZones];
  int32_t zoneCount_ = 0;
  bool releaseLoop_ = false;
  int32_t loopUpdateCounter_ = 0;
};
