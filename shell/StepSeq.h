// StepSeq_c: the arpeggiator and step sequencer of an instrument.
//
// It takes the instrument's (chord-expanded) note-ons and note-offs, keeps
// the held keys sorted, and plays them back in tempo-synced steps: one held
// note per step in a chosen order (up, down, up/down, random, as played), or
// all of them per step (chord), shaped by a 128-step pattern of velocities
// with rests and ties and by an octave range. While it runs the instrument
// renders through Render, which cuts the rendering at the exact frames where
// step notes start and end and calls the owner's StartNote / StopNote there.
//
// Step timing: a step of L frames (the resolution's note length at the
// current tempo, lengthened or shortened by swing on odd and even steps)
// sounds for N = note-length x L frames and rests for the remaining G. The
// first step after the pattern (re)starts is lengthened or shortened by the
// sync offset, which puts the step grid on the host's bar grid (or on the
// grid of another instrument's running pattern).
//
// Threads: the audio thread owns everything that sounds: held notes, the
// sounding list, the step position and timing. It enters through NoteIn,
// NoteOffIn, Render, Stop and AlignToPosition. The parameter side
// (Recalculate, on whichever thread changes a parameter) only stores the
// settings below as atomics and raises stop requests; the audio thread acts
// on a request at the start of its next render or note. So the parameter
// side never touches the sounding list, and what sounds is always ended: the
// sounding list keeps the keys that really started, and a step that is not a
// tie first ends what the previous step left sounding.
//
// The pattern lives in the text parameter "StepData" (StepSeqPatternText).
// Its two header characters (current step, length) are the live values of
// this sequencer: readers through this module see them, and they are written
// into the stored text on the parameter side only (chunk writes and
// recalculations), never from the audio thread.
//
// Files: StepSeq.cpp (note input, rendering, step timing, stop, sync),
// StepSeqOrder.cpp (the note order of each mode), StepSeqParams.cpp
// (parameters, recalculation, the pattern text, module files).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Note.h"
#include "framework/Part.h"
#include "shell/StepSeqShell.h"
#include "shell/StepSeqPatternText.h"

class Instrument_c;

// One held key.
struct StepSeqHeldNote {
  static constexpr uint8_t kEmpty = 255;
  uint8_t note = kEmpty;
  uint8_t velocity = kEmpty;
  int32_t order = -1;  // playing order; -1 = empty
  NoteC_c played;      // the incoming note that produced it
};

class StepSeq_c : public Part_c {
 public:
  enum Param : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kOpMode = 2,
    kResolution = 3,
    kLength = 4,
    kOctaves = 5,
    kSwing = 6,
    kPlayedVeloc = 7,
    kFixNote = 8,
    kFixVelo = 9,
    kStepData = 10,
    kNoteLength = 11,
    kFileIO = 12,
    kRestart = 13,
    kCount = 14,
  };
  enum Mode : int32_t {
    kModeOff = 0,
    kModeModOnly = 1,
    kModeUp = 2,
    kModeDown = 3,
    kModeUpDown = 4,
    kModeUpDownPlus = 5,
    kModeDownUp = 6,
    kModeDownUpPlus = 7,
    kModeRandom = 8,
    kModeChord = 9,
    kModeAsPlayed = 10,
  };
  static constexpr int32_t kMaxHeld = 32;
  static constexpr int32_t kMaxSounding = 48;
  static constexpr int32_t kSteps = StepSeqPatternText::kSteps;
  static constexpr uint8_t kNoNote = 255;
  static constexpr int32_t kMinResolution = 1;
  static constexpr int32_t kMaxResolution = 18;
  static constexpr int32_t kMaxOctaves = 4;
  static constexpr const char* kModuleName = "Arpeggiator";

  // maxSteps is held to 2..128; stepValue (may be null) receives velocity /
  // 127 at the start of every step that is not a tie.
  StepSeq_c(Instrument_c* owner, int32_t maxSteps, float* stepValue = nullptr);
  ~StepSeq_c() override;

  // The shell's parts the arpeggiator asks (unbound: it asks nothing and
  // takes no parameter changes).
  virtual void SetSynth(const StepSeqShell& shell);
  // The offset another instrument's pattern starting now should take to fall
  // on this one's grid (0 when off or when this one's steps are longer).
  // earlier: the asker renders after this instrument in the block.
  virtual float GetStepSyncOffset(bool earlier, int32_t resolution);

  // Part_c. Reset stops (back to step 1) at the audio side's next turn.
  void Reset() override;
  void SetupParameters(ParaSet_c** shared, int32_t sets) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;
  void Recalculate(int32_t reason, int32_t set, int32_t index) override;
  // Step lengths follow the tempo at each step start; nothing to recompute.
  void SetTempo(float bpm) override;
  // "StepData" reads with its live header.
  void GetText(int32_t set, int32_t index, char* out, int32_t outSize) override;
  void GetTextString(int32_t set, int32_t index, std::string& out) override;
  int32_t WriteChunk(void* buffer, int32_t bufferBytes, int32_t set) override;

  // --- Audio thread ----------------------------------------------------------------
  void NoteIn(const NoteC_c& note, const NoteC_c& played);
  void NoteOffIn(const NoteC_c& note);
  void Render(int32_t frames);
  // p: frames into the host's bar.
  void AlignToPosition(float framesIntoBar);
  // No host grid at this key: the next pattern start takes no correction
  // from an earlier position (it asks the other instruments instead).
  void ClearSyncOffset() { syncOffset_ = 0.0f; }
  // Every sounding step note ends, the held keys are forgotten, the pattern
  // stops (with backToStart: at step 1).
  void Stop(bool backToStart);
  // Stop with the restart switch as the flag (all-notes-off of the instrument).
  void ClearHeldNotes();

  // --- Any thread --------------------------------------------------------------
  // The audio side stops (back to step 1) before its next render or note.
  void RequestStop();

  // --- Read back (audio thread, or while no block runs) -------------------------
  int32_t GetHeldCount() const { return heldCount_; }
  const StepSeqHeldNote& GetHeld(int32_t i) const { return held_[i < 0 || i >= kMaxHeld ? 0 : i]; }
  int32_t GetSoundingCount() const { return soundingCount_; }
  int32_t GetSoundingKey(int32_t i) const { return i >= 0 && i < soundingCount_ ? sounding_[i] : -1; }
  int32_t GetCurrentStep() const { return currentStep_; }
  int32_t GetFramesIntoStep() const { return framesIntoStep_; }
  bool IsRunning() const { return framesIntoStep_ >= 0; }
  uint8_t GetCurrentNote() const { return current_.note; }
  int32_t GetOctaveIndex() const { return octave_; }
  int32_t GetSoundingFrames() const { return soundingFrames_; }
  int32_t GetGapFrames() const { return gapFrames_; }
  float GetSyncOffset() const { return syncOffset_; }
  // --- Settings (any thread) ------------------------------------------------------
  int32_t GetMode() const { return mode_.load(std::memory_order_relaxed); }
  int32_t GetPatternLength() const { return patternLength_.load(std::memory_order_relaxed); }
  int32_t GetOctaveCount() const { return octaveCount_.load(std::memory_order_relaxed); }
  int32_t GetMaxSteps() const { return maxSteps_; }
  uint8_t GetStepVelocity(int32_t i) const;
  uint8_t GetStepNote(int32_t i) const;
  // The step the pattern is on, as its header shows it.
  int32_t GetShownStep() const { return shownStep_.load(std::memory_order_relaxed); }
  Instrument_c* GetOwner() const { return owner_; }

 private:
  enum Request : uint32_t {
    kRequestStop = 1u << 0,
    // A mode change: the instrument's notes end and the pattern stops, but
    // only while it runs on a step that is not a rest.
    kRequestModeStopIfRunning = 1u << 1,
    // A mode change that always ends the instrument's notes and stops.
    kRequestModeStop = 1u << 2,
  };

  // Audio side.
  void ServiceRequests();
  void RestartPattern(int32_t mode);
  void StartStep(int32_t mode);
  void TimeStep();
  void ReleaseStepNotes(int32_t mode);
  void AdvanceStep(int32_t mode);
  void NextNote(int32_t mode);
  void NextUpDown(bool repeat, int32_t octaves);
  void NextAsPlayed(int32_t octaves);
  void Select(int32_t heldIndex);
  void StartStepNote(const StepSeqHeldNote& note, int32_t stepVelocity);
  void ReleaseSounding();
  void ClearHeld();
  void SortHeld();
  void ShowStep();
  float StepFrames(int32_t resolution);
  void RenderOwner(int32_t frames);
  int32_t StepVelocity(int32_t step) const;
  // Parameter side.
  void ReadSteps();
  void PublishHeader(int32_t set);
  void PatchHeader(char* text, int32_t length) const;

  Instrument_c* owner_;
  StepSeqShell shell_;
  float* stepValue_;
  int32_t maxSteps_;

  // Timing of the current step (audio side).
  int32_t soundingFrames_ = 5525;
  int32_t gapFrames_ = 5525;

  // Settings: written by Recalculate, read by the audio side.
  std::atomic<int32_t> mode_{kModeOff};
  std::atomic<int32_t> patternLength_{16};
  std::atomic<float> noteFraction_{0.5f};
  std::atomic<float> swing_{0.0f};
  std::atomic<int32_t> octaveCount_{3};
  std::atomic<int32_t> resolution_{13};
  std::atomic<float> playedVelocity_{0.5f};
  std::atomic<bool> restart_{true};
  std::atomic<uint8_t> stepNote_[kSteps];
  std::atomic<uint8_t> stepVelocity_[kSteps];
  std::atomic<uint32_t> requests_{0};

  // Audio side.
  int32_t octave_ = 0;
  StepSeqHeldNote held_[kMaxHeld];
  int32_t sounding_[kMaxSounding] = {};
  int32_t heldCount_ = 0;
  StepSeqHeldNote current_;
  int32_t framesIntoStep_ = -1;
  int32_t framesAtRenderStart_ = -1;
  uint32_t orderCounter_ = 0;
  int32_t soundingCount_ = 0;
  bool falling_ = false;
  int32_t currentStep_ = 0;
  float syncOffset_ = 0.0f;
  bool firstStep_ = false;

  // The header's step, published for every reader.
  std::atomic<int32_t> shownStep_{0};
};
