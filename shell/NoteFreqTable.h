#pragma once
// NoteFreqTable_c: the shell's one tuning table, the frequency of MIDI notes
// 0..128 that every attached part turns notes into frequencies with. It starts
// as 12-tone equal temperament and can load a microtuning definition (.TUN
// text: "note <n> = <cents>" lines, cents absolute from MIDI note 0). The table
// is the storage of the float-array parameter "Frequencies", so it travels in
// the bank chunk block "TUN0". After a load it derives the notes per octave and
// the semitones per table step that generators and voices use.
//
// .TUN files and chunk blocks are outside input: a note line whose number or
// frequency cannot be right is refused (its entry kept), and entries read from
// a chunk that are not a usable frequency become equal temperament.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "framework/Part.h"
#include "framework/ShellLink.h"

class NoteFreqTable_c : public Part_c, public TuningLink_c {
 public:
  enum : int32_t {
    kVersion = 0,
    kOnOff = 1,
    kFrequencies = 2,
    kTunFilePath = 3,
    kLoadCommand = 4,
    kCount = 5,
  };
  // Lines are read into a buffer of this size; a note line longer than
  // kLineBufferSize - 1 characters is refused, a longer comment ignored.
  static constexpr int32_t kLineBufferSize = 320;
  // Frequencies a table entry may hold; anything else is refused.
  static constexpr double kMinFrequency = 0.001;
  static constexpr double kMaxFrequency = 1000000.0;
  // MIDI note 0 in Hz: cents in a .TUN file count from here.
  static constexpr double kNoteZeroHz = 8.175798915643707;

  // What one line of a .TUN text is.
  enum class LineKind { Ignored, Accepted, Rejected };

  NoteFreqTable_c();
  ~NoteFreqTable_c() override;

  // Built-in 12-tone equal table and "12 Tone Equal" as the file path.
  virtual void SetPresetTuning();

  void SetupGlobalParameters(ParaSet_c** shared) override;
  int32_t GetTypeId() override;
  void ParameterChanged(int32_t set, int32_t index) override;

  // False without a table, with an empty path, when the file does not open,
  // or when any note line was refused; accepted lines load in every case.
  bool LoadTunFile(const char* path);
  // The same from bytes already in memory (same line rules as the file).
  bool LoadTunData(const char* data, size_t size);
  // Notes per octave and step size from the table.
  void Analyse();
  // Entries that are not a usable frequency become equal temperament;
  // returns how many were replaced.
  int32_t RepairTable();

  // Read by voices on the audio thread while a load may run elsewhere.
  int32_t GetNotesPerOctave() const override { return notesPerOctave_.load(std::memory_order_relaxed); }
  float GetStepSize() const { return stepSize_.load(std::memory_order_relaxed); }
  const float* GetFrequencyTable() const override { return table_; }
  // Frequency of a fractional note between the entries of its whole note
  // (held to 0 .. 126, so notes past 127 extend the last segment); 0
  // without a table or for a note that is not finite.
  float InterpolateNoteFrequency(float note) const;

  // One line (without its line end): Accepted gives the note and frequency.
  static LineKind ParseLine(const char* line, int32_t* note, float* frequency);
  // Equal-temperament frequency of note n (0..128).
  static float EqualTemperament(int32_t n);
  static bool IsUsableFrequency(float f);

 private:
  // Reads one line piece as Disk_c::ReadLine gives it (n = its length).
  struct LineFeed;

  float* table_ = nullptr;
  std::atomic<int32_t> notesPerOctave_{12};
  std::atomic<float> stepSize_{1.0f};
};
