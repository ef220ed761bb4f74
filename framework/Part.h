#pragma once
// Part_c: base of every engine module. A PartGroup_c with one parameter set
// (owned, or shared by every copy of the module in a module-table row), the
// note and timing state of the current note, the bus and patch links given by
// the signal graph, and the module interface as virtual operations: those from
// GetChunkSize to GetStep forward to the parameter set, the rest are life-cycle,
// note, timing and routing hooks.
//
// Activation handshake with the audio thread: the renderer enters with
// TryEnterProcessing (raises busy, then re-checks active) and leaves with
// LeaveProcessing; Deactivate clears active, then waits for busy to fall. A
// module that owns buffers allocates them before calling Part_c::Activate and
// frees them only after Part_c::Deactivate has returned.
//
// Derived coefficients belong to the audio thread. Recalculate, which any
// thread may call (a parameter change, a tempo or rate change), only raises
// a request; the part's block takes it at its start (ApplyRecalculateRequest)
// and derives the whole set from the parameters (DeriveFromParameters) before
// it reads any of it, so a block runs on the set from before a change or the
// set from after it, never on a mix of both, and no other thread ever writes
// what a block reads. A note start, on the audio thread, derives at once
// (RecalculateNow). The request is one atomic flag: the audio side never
// waits for it.
//
// Routing pointers (patch links) are the audio thread's too: the shell
// changes them only inside the block or while no block can run (see
// SignalGraph::ApplySignalRoutes), so a block keeps the pair it started with.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/Note.h"
#include "framework/NoteValue.h"
#include "framework/ParaSet.h"
#include "framework/PartGroup.h"
#include "framework/RelaxedAtomic.h"
#include "framework/ShellLink.h"

class InBuffer2_c;

// Why Part_c::Recalculate runs (the shell passes it on to every copy of a
// module through ShellLink_c::ApplyToModuleCopies).
enum RecalculateReason : int32_t {
  kRecalcParameter = 1,    // a parameter of the set changed
  kRecalcProgramLoad = 2,  // a program was loaded into the set
  kRecalcUpdate = 3,       // Update: the sample rate, the tempo or the set-up changed
  kRecalcNoteStart = 4,    // a note started
};

class Part_c : public PartGroup_c {
 public:
  // Sets a note can choose from; higher sets are clamped to the last one.
  static constexpr int32_t kMaxNoteSet = 439;
  static constexpr int32_t kPerNoteValues = 16;

  Part_c();
  ~Part_c() override;

  // Group operations with the part's own work added.
  void SetSampleRate(float rate) override;
  void Reset() override;
  void Resume() override;
  void ResetParameters() override;
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;
  void NoteOff(int32_t set, Note_c note) override;
  void FastRelease() override;

  virtual void ResetSets(int32_t first, int32_t last);
  virtual void SetupParameters(ParaSet_c** shared, int32_t sets);
  virtual void SetupGlobalParameters(ParaSet_c** shared);
  virtual void ClearState();

  // Forwarded to the parameter set; 0, false or nothing without one.
  virtual int32_t GetChunkSize(int32_t set);
  virtual int32_t WriteChunk(void* buffer, int32_t bufferBytes, int32_t set);
  // Final: a note start's reads of its parameters call it directly, without
  // the test of the object's table. Measured by bench_product NoteOn.
  virtual Parameter_c* GetParameter(int32_t set, int32_t index) final;
  virtual void SetNormalised(int32_t set, int32_t index, float value);
  virtual float GetNormalised(int32_t set, int32_t index);
  virtual void SetInt(int32_t set, int32_t index, int32_t value);
  virtual void SetMaxOverride(int32_t set, int32_t index, int32_t max);
  virtual void SetMinOverride(int32_t set, int32_t index, int32_t min);
  virtual float GetReal(int32_t set, int32_t index);
  virtual int32_t GetInt(int32_t set, int32_t index);
  virtual bool GetBool(int32_t set, int32_t index);
  virtual void SetBool(int32_t set, int32_t index, bool value);
  virtual float GetDefaultNormalised(int32_t set, int32_t index);
  virtual int32_t FindListValue(int32_t set, int32_t index, const char* text);
  virtual float GetGain(int32_t set, int32_t index);
  virtual void SetText(int32_t set, int32_t index, const char* text);
  virtual void GetText(int32_t set, int32_t index, char* out, int32_t outSize);
  virtual void GetTextString(int32_t set, int32_t index, std::string& out);
  virtual void GetUnit(int32_t set, int32_t index, char* out, int32_t outSize);
  virtual void GetDisplay(int32_t set, int32_t index, char* out, int32_t length);
  virtual void GetName(int32_t set, int32_t index, char* out, int32_t outSize);
  virtual float GetStep(int32_t index, int32_t direction);

  virtual void CopyParameterTo(int32_t set, int32_t changedIndex, int32_t index, Part_c* target, int32_t targetIndex);
  virtual int32_t GetTypeId();
  virtual void LockParameters(bool locked);
  virtual float GetControlValue(int32_t which);
  // Not virtual: every effect block asks, and no module answers otherwise.
  bool IsReady() const { return ready_; }
  virtual void PrepareReload();
  virtual void ParameterChanged(int32_t set, int32_t index);
  // reason: a RecalculateReason; index -1 = all.
  // Any thread: asks the next block to derive the coefficients. A module
  // that also keeps parameter-side state does that here, then calls this.
  virtual void Recalculate(int32_t reason, int32_t set, int32_t index);
  virtual void StartNote(int32_t set, Note_c note, bool flag);
  virtual void SpareHook44();
  virtual void NoteHook(int32_t a, int32_t b, Note_c note);
  virtual void Activate();
  virtual void Deactivate();
  virtual void SetTempo(float bpm);
  virtual void SetKeyTrackCentre(int32_t key);
  virtual void ApplyKeyTracking(float* value, float amount);
  virtual void ApplyVelocity(float* value, float amount);
  virtual void SetBusA(InBuffer2_c* bus);
  virtual void SetBusB(InBuffer2_c* bus);
  virtual void SetPatchLinks(InBuffer2_c* a, InBuffer2_c* b);
  virtual void SetPatchLinksForSet(int32_t set, InBuffer2_c* a, InBuffer2_c* b);
  virtual InBuffer2_c* GetBusA();
  virtual InBuffer2_c* GetBus(bool first);
  virtual InBuffer2_c* GetPatchLink(bool first);
  virtual void SpareHook59();
  virtual void MixSample(float*& cursor, float value);
  virtual void StoreSample(float*& cursor, float value);
  virtual void CheckReady();
  virtual void Update();
  // Four characters, most significant byte first, and a terminator.
  virtual std::unique_ptr<char[]> TypeIdToString(int32_t id);

  // Nothing without a shell; the tuning part may be null (then 440 Hz throughout).
  void Attach(ShellLink_c* shell, TuningLink_c* tuning);
  Parameter_c* GetSetParameters(int32_t set);
  // Per-note value i (0..15), null otherwise.
  float* GetModOutput(int32_t i);
  // n + 17 zeroed floats (so a reader may run 16 past the end); free() them.
  // Null for a negative n or a failed allocation.
  static float* AllocBuffer(int32_t n);

  float NoteToFrequency(float note);
  float SixteenthsToSeconds(float sixteenths);
  float BeatsToSeconds(float beats);
  float NoteValueToHz(SyncNoteValue value);
  float NoteValueToSeconds(SyncNoteValue value);
  float NoteValueToSamples(SyncNoteValue value);

  // Audio side of the activation handshake; see the top of this file. Only
  // the raise of busy and the re-check of active need the single total
  // order (against Deactivate's clear of active and its reads of busy): an
  // idle side that reads busy low saw the part as inactive before this side
  // could re-check, or saw it raised. Lowering busy needs only release: the
  // idle side that reads it low then sees every access of the block, and it
  // cannot read an older low value, which comes before the raise.
  bool TryEnterProcessing() {
    busy_.store(true);
    if (active_.load()) return true;
    busy_.store(false, std::memory_order_release);
    return false;
  }
  void LeaveProcessing() { busy_.store(false, std::memory_order_release); }
  // Audio side, at the start of the part's block: derives the coefficients
  // when a recalculation was asked for since the last derivation.
  void ApplyRecalculateRequest() {
    if (recalculateRequest_.load(std::memory_order_relaxed) && recalculateRequest_.exchange(false)) {
      DeriveFromParameters();
    }
  }

  // Where the shell's patch bay lists the part's conditional routes: handed
  // over while the signal graph is built, read at a note start from the
  // part's own lines (a look-up keyed by the part was a fetch from memory at
  // every start). Measured by bench_product NoteOn.
  struct PatchStart {
    uint32_t index = 0;  // the bay's index that wrote it; 0: none
    int32_t first = 0;
    int32_t count = 0;
  };
  void SetPatchStart(const PatchStart& start) { patchStart_ = start; }
  const PatchStart& GetPatchStart() const { return patchStart_; }

  bool IsActive() const { return active_.load(); }
  bool IsBusy() const { return busy_.load(); }
  bool IsNoteActive() const { return noteActive_; }
  ParaSet_c* GetParaSet() const { return paraSet_; }
  bool OwnsParaSet() const { return ownsSet_; }
  int32_t GetCurrentSet() const { return currentSet_; }
  Parameter_c* GetCurrentParameters() const { return currentParameters_; }
  const Note_c& GetNote() const { return note_; }
  float GetTempo() const { return tempo_; }
  float GetTempoRecip() const { return tempoRecip_; }
  float GetTwoOverRate() const { return twoOverRate_; }
  float GetRateFactor() const { return rateFactor_; }
  float GetKeyFactor() const { return keyFactor_; }
  float GetVelocityFactor() const { return velocityFactor_; }
  int32_t GetKeyTrackCentre() const { return keyTrackCentre_; }
  const char* GetTypeIdText() const { return typeIdText_.get(); }
  TuningLink_c* GetTuning() const { return tuning_; }

 protected:
  // The set-up protocol of SetupParameters: creates the set when the shared
  // pointer holds none (this part then owns it; a set it made before in the
  // same shape is kept instead), binds it, and says whether the definitions
  // on set 0 still have to be made. The note's parameters follow to the set.
  bool AdoptParameterSet(ParaSet_c** shared, int32_t sets, int32_t count);
  // Audio side: the part's coefficients from its current parameters. Empty
  // here; a module whose block reads derived values derives them all here.
  virtual void DeriveFromParameters() {}
  // Audio side, outside a block (a note start): derives at once; a pending
  // request is taken with it.
  void RecalculateNow() {
    // The exchange is a locked instruction, a full barrier behind all the
    // stores of the note start so far: only made when a look shows a
    // request (one raised after the look is the next block's to take).
    // Measured by bench_product NoteOn.
    if (recalculateRequest_.load(std::memory_order_relaxed)) recalculateRequest_.exchange(false);
    DeriveFromParameters();
  }

  // Filled into the group's last word, ahead of the buses: a note start
  // reads it with the rest below.
  int32_t keyTrackCentre_ = 60;
  // What a piece reads of every module comes first, next to the vtable
  // pointer: 32 voices' modules do not stay in the first-level cache between
  // two pieces of one voice, so each line a piece touches is a fetch.
  InBuffer2_c* busA_ = nullptr;
  InBuffer2_c* busB_ = nullptr;
  InBuffer2_c* patchLinkA_ = nullptr;
  InBuffer2_c* patchLinkB_ = nullptr;
  // Written at note start on the audio thread, read by parameter changes on
  // whichever thread makes them.
  RelaxedAtomic<Parameter_c*> currentParameters_{nullptr};
  // Set by the side that updates the part (a rate or tempo change, on the
  // audio thread too) and read by parameter changes on any thread.
  RelaxedAtomic<bool> ready_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> recalculateRequest_{false};
  std::atomic<bool> active_{true};
  bool noteActive_ = false;
  bool ownsSet_ = false;
  bool patchLinksSet_ = false;
  bool routeOnNote_ = false;
  // What a note start writes and reads of the part follows, up to
  // perNoteWritable_ (133 bytes from the part's start): a chord starts some
  // forty parts in each of 32 voices that the blocks before have pushed out
  // of the caches, and each line the start touches is a wait.
  // Measured by bench_product NoteOn.
  // Written at note start on the audio thread, read by the shell's value core
  // on whichever thread changes a parameter.
  RelaxedAtomic<int32_t> currentSet_{-1};
  float keyFactor_ = 1.0f;
  ParaSet_c* paraSet_ = nullptr;
  Note_c note_;
  float velocityFactor_ = 1.0f;
  // Raised once a per-note value's address has been handed out (the
  // envelopes', the voice's routes): until then every value is still the
  // zero it was made with, and a start need not clear their line.
  RelaxedAtomic<bool> perNoteWritable_{false};
  PatchStart patchStart_;
  std::unique_ptr<char[]> typeIdText_;
  float twoOverRate_ = -1.0f;
  float rateFactor_ = 1.0f;
  float tempo_ = 120.0f;
  float tempoRecip_ = 1.0f / 120.0f;
  TuningLink_c* tuning_ = nullptr;
  float perNote_[kPerNoteValues] = {};
};
