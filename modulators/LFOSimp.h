#pragma once
// LFOSimp_c: a low-frequency oscillator at the control rate. Periodic waves
// (sine, triangle, sawtooth, square) are tables of straight segments given in
// percent of a period, so the LFO does work only at segment boundaries; noise
// glides and sample-and-hold steps through a table of 256 random values, eight
// values per cycle. The rate is "Frequency" in Hz or, when the note value is
// not "Off", one cycle per note value at the part's tempo. "Symmetry" shares
// the period between the first and the second half of the wave.
//
// Output: -1..1 through the modulator output protocol (Modulator.h). The
// embedding user (voice, AdvLFO_c, chorus, phaser, filter effect) may change
// the rate mid-segment: LoadWorkingCopies from the outputs, then ChangeRate
// (rate offset: the speed is multiplied by 2^(2 x offset)). The LFO never
// finishes by itself.
//
// Fractions of a tick are carried from one segment to the next, so the
// period stays exact on average even when segments are a few ticks long.

#include <cstdint>

#include "framework/NoteValue.h"
#include "modulators/Modulator.h"

class LFOSimp_c : public Modulator_c {
 public:
  enum Parameter : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kWaveform = 2,
    kFrequency = 3,
    kSync = 4,
    kNoteValue = 5,
    kUnused6 = 6,
    kReserve7 = 7,
    kReserve8 = 8,
    kUnused9 = 9,
    kSymmetry = 10,
    kCount = 11,
  };

  enum Wave : int32_t {
    kSine = 0,
    kTriangle = 1,
    kSawtooth = 2,
    kSquare = 3,
    kNoise = 4,
    kSampleHold = 5,
    kWaveCount = 6,
  };

  // List entries, six characters per wave and five per note value (-13 up).
  static constexpr char kWaveEntries[] = "Sine  TriangSawtooSquareNoise Sam&Ho";
  static constexpr char kNoteEntries[] =
      "Off  16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
      "1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16";
  static constexpr int32_t kMaxSegments = 16;
  static constexpr int32_t kRandomCount = 256;

  // Length in percent of a period (0 = a jump), level in 1/50 of full scale,
  // and whether the segment belongs to the wave's second half.
  struct Segment {
    int32_t length;
    int32_t level;
    int32_t secondHalf;
  };

  LFOSimp_c();
  ~LFOSimp_c() override = default;

  // Refills the random table from the platform's generator.
  void InitSegmentTables();

  int32_t GetTypeId() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  // Not legato: restarts the wave at phase 0 (noise at a random position).
  // flag true leaves the running output segment to finish.
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  // Turning "Sync" off turns the note value off and "Sync" back on, so the
  // note value alone decides between free and tempo-synced rates.
  void ParameterChanged(int32_t set, int32_t index) override;
  void NextSegment() override;

  // Phase advance per control tick for the given set; 0 without it or
  // without a sample rate.
  float PhaseStep(int32_t set);
  // Restarts the wave at phase 0..1 (held there) and writes the outputs.
  void SetPhase(float phase);
  // NoteOn followed by SetPhase(phase), with the cycle's length worked out
  // once for both: nothing the first changes moves it.
  void NoteOnAtPhase(int32_t set, Note_c note, bool flag, bool legato, float phase);
  // Changes the rate offset mid-segment: the segment keeps its end value and
  // reaches it sooner or later.
  void ChangeRate(float rateOffset);
  // Working copies (ticks, value, increment) from the bound outputs.
  void LoadWorkingCopies();

  // Cycle frequency in Hz of a set's parameters at the part's tempo.
  float RateHz(const Parameter_c* p) const;
  uint8_t GetRandom(int32_t i) const { return random_[i & (kRandomCount - 1)]; }
  double GetTickRemainder() const { return remainder_; }

 private:
  // What a periodic note start at a phase depends on, compared bit for bit.
  struct StartKey {
    uint32_t hz;
    uint32_t sampleRate;
    uint32_t rateOffset;
    uint32_t symmetry;
    uint32_t phase;
    int32_t wave;
    bool operator==(const StartKey&) const = default;
  };
  // What that start leaves behind.
  struct StartState {
    int32_t stage;
    int32_t ticks;
    float value;
    float increment;
    float target;
    double remainder;
  };

  int32_t Wave() const;
  // Control ticks of one cycle with rate offset and time scales applied.
  double CycleTicks() const;
  double CycleTicks(float hz) const;
  // Whole ticks of a segment; the fraction is carried in remainder_.
  int32_t SegmentTicks(double cycle, float symmetry, const Segment& segment);
  static float SymmetryScale(float symmetry, const Segment& segment);
  void SegmentStep(int32_t index);
  // True when the stage before the step had a say in where it ended.
  bool SegmentStep(int32_t index, double cycle, int32_t wave, float symmetry);
  // The start of a note: all of NoteOn after the module's own; cycle is
  // filled in when a periodic wave's step has worked it out.
  void StartWave(bool flag, bool legato, double* cycle);
  // SetPhase with the cycle of a periodic wave given, or null to work it out.
  void SetPhase(float phase, const double* knownCycle);
  // The periodic part of SetPhase: phase already held to 0..1.
  void PlacePhase(float phase, int32_t wave, float symmetry, double cycle);
  void RandomStep(bool glide);
  float RandomLevel(int32_t i) const;
  void WriteWorkingCopies();

  uint8_t random_[kRandomCount] = {};
  int32_t ticks_ = 0;
  float value_ = 0.0f;
  float increment_ = 0.0f;
  double remainder_ = 0.0;
  // The last periodic note start at a phase: most notes repeat the one
  // before, and working it out again cost a power of two, a walk of the
  // segment table and a division or two per LFO.
  // Measured by bench_product NoteOn.
  StartKey startKey_ = {};
  StartState startState_ = {};
  bool startKnown_ = false;
  // The stage before the start mattered: it is part of the key.
  bool startByStage_ = false;
  int32_t startOldStage_ = 0;
};
