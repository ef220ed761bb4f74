/*
 * Turns each played note-on into the notes of a stored chord, or records played notes as that
 * chord, and turns each release into note-offs for exactly the keys its note-on produced. The
 * chord, its size and the mode live in the bound parameter set, and Recalculate copies the mode
 * into the atomic mode_ that the note calls read. NextChordNoteOn hands out one note per call and
 * records it as a flag under the played channel and key. NextChordNoteOff later walks those flags.
 * Both walks keep their position in the one outputIndex_, so each runs from its start call to its
 * end with no other walk in between.
 */
#include "shell/ChordMem.h"

#include <algorithm>

namespace {

// Three mode names, each padded to kModeWidth characters, in the order Off, Learn, Play of the
// Mode enum.
constexpr char kModeEntries[] = "Off  LearnPlay ";
constexpr int32_t kModeWidth = 5;
// The list must hold exactly three five-character entries, not counting the terminating zero.
static_assert(sizeof(kModeEntries) - 1 == 3 * kModeWidth);

constexpr int32_t kTopKey = 127;

// Moves a key by whole octaves into 0..127.
int32_t FoldIntoKeys(int64_t key) {
  // Adds as many octaves as needed to reach 0: -5 gets one octave, giving 7.
  if (key < 0) key += 12 * ((-key + 11) / 12);
  // Removes as many octaves as needed to get to 127 or below: 140 loses two, giving 116, and 128
  // loses one, giving 116.
  if (key > kTopKey) key -= 12 * ((key - kTopKey + 11) / 12);
  return static_cast<int32_t>(key);
}

int32_t ClampKey(int32_t key) {
  return std::clamp(key, 0, kTopKey);
}

}  // namespace

ChordMem_c::ChordMem_c(Instrument_c* owner) : owner_(owner) {}

ChordMem_c::~ChordMem_c() = default;

int32_t ChordMem_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("CMM1");
}

void ChordMem_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  // At least one set is asked for; if adopting the set fails, nothing is defined.
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kCount)) return;
  ParaSet_c& s = *paraSet_;
  auto p = [&s](int32_t i) -> Parameter_c& { return *s.GetParameter(0, i); };
  static const char* const kNoteNames[kMaxChordNotes] = {"Note 0", "Note 1", "Note 2", "Note 3",
                                                         "Note 4", "Note 5", "Note 6", "Note 7"};
  static const char* const kVeloNames[kMaxChordNotes] = {"Velo 0", "Velo 1", "Velo 2", "Velo 3",
                                                         "Velo 4", "Velo 5", "Velo 6", "Velo 7"};
  // A major triad on middle C; the other notes sit on the root.
  static constexpr int32_t kDefaultNotes[kMaxChordNotes] = {60, 64, 67, 60, 60, 60, 60, 60};
  p(kVersion).DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
  p(kOnOff).DefineOffOn("On/Off", 0);
  p(kOpMode).DefineList("Op.Mode", "", kModeOff, kModePlay, kModeWidth, kModeOff, kModeEntries, nullptr);
  p(kPolyphony).DefineNumeric("Polyphony", "", 0.0f, 0, kMaxChordNotes, 0, 1, 0);
  for (int32_t i = 0; i < kMaxChordNotes; ++i) {
    // Note i and Velo i are interleaved, so the eighth pair lands on 18 and 19, the last of the
    // kCount parameters.
    p(kNote0 + 2 * i).DefineNote(kNoteNames[i], 0, 127, 0, kDefaultNotes[i]);
    p(kVelo0 + 2 * i).DefineNumeric(kVeloNames[i], "", 0.0f, 0, 127, 0, 100, 0);
  }
  // Only set 0 is defined above; the copy gives every set the same definitions and defaults.
  s.CopyFirstSetToAll();
}

int32_t ChordMem_c::ParamInt(int32_t index) const {
  // Before any set is bound, every parameter reads as 0.
  return currentParameters_ ? currentParameters_[index].GetInt() : 0;
}

Flags128_c& ChordMem_c::Produced(const NoteC_c& played) {
  // Channel is held to 0..15 and key to 0..127, so an out-of-range note shares an edge slot
  // instead of indexing past the table.
  return produced_[std::clamp(played.channel, 0, kChannels - 1)][ClampKey(played.key)];
}

bool ChordMem_c::NextChordNoteOn(bool& start, const NoteC_c& played, NoteC_c& out) {
  if (!currentParameters_) return false;
  Flags128_c& produced = Produced(played);
  // The first call of a note-on forgets what this key produced before and restarts the count of
  // handed-out notes.
  if (start) {
    produced.ClearAll();
    outputIndex_ = 0;
    start = false;
  }
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  // Outside Play exactly one note, the played one, passes. In Play a polyphony of 0 still gives
  // one note, which lands on the played key because note 0 minus itself is zero.
  const int32_t due = mode == kModePlay ? std::clamp(ParamInt(kPolyphony), 1, kMaxChordNotes) : 1;
  if (outputIndex_ >= due) return false;

  int32_t key = played.key;
  int32_t velocity = played.velocity;
  if (mode == kModePlay) {
    const int32_t i = outputIndex_;
    // Chord note i moves by its distance from note 0: chord 60, 64, 67 played at 62 gives 62, 66,
    // 69. The sum is widened to 64 bits, then folded back onto the keyboard by octaves.
    key = FoldIntoKeys(static_cast<int64_t>(ParamInt(kNote0 + 2 * i)) - ParamInt(kNote0) + played.key);
    // Velocities keep their distance from Velo 0: Velo 100 and 80 played at 90 give 90 and 70. The
    // clamp below holds them to 1..127, so a chord note-on never has velocity 0.
    velocity = ParamInt(kVelo0 + 2 * i) - ParamInt(kVelo0) + played.velocity;
  }
  out = NoteC_c(key, std::clamp(velocity, 1, 127), played.channel);
  // A key produced twice by one chord is one flag, so its release sends one note-off.
  produced.Set(key);
  ++outputIndex_;
  return true;
}

bool ChordMem_c::NextChordNoteOff(bool& start, const NoteC_c& played, NoteC_c& out) {
  const Flags128_c& produced = Produced(played);
  if (start) {
    outputIndex_ = 0;
    start = false;
  }
  // Resumes after the key handed out last and goes up through the keys, one flagged key per call.
  for (int32_t key = std::max(outputIndex_, 0); key < kKeys; ++key) {
    if (!produced.Test(key)) continue;
    out = NoteC_c(key, 0, played.channel);
    outputIndex_ = key + 1;
    return true;
  }
  // Once every flag has been passed, further calls return false until a new start. The flags stay,
  // so a later release finds them again.
  outputIndex_ = kKeys;
  return false;
}

void ChordMem_c::LearnNote(const NoteC_c& note) {
  if (!currentParameters_) return;
  const int32_t n = ParamInt(kPolyphony);
  // n is the count learnt so far; with eight learnt, further notes are ignored.
  if (n < 0 || n >= kMaxChordNotes) return;
  currentParameters_[kNote0 + 2 * n].SetInt(note.key);
  currentParameters_[kVelo0 + 2 * n].SetInt(note.velocity);
  // Raised last, after the note and velocity are written into slot n.
  currentParameters_[kPolyphony].SetInt(n + 1);
}

void ChordMem_c::Recalculate(int32_t /*reason*/, int32_t /*set*/, int32_t /*index*/) {
  if (!currentParameters_) return;
  // Keeps the mode from before this recalculation, so entering Learn can be told from staying in
  // it.
  previousMode_ = mode_.load(std::memory_order_relaxed);
  // An out-of-range list value is held to Off..Play.
  const int32_t mode = std::clamp(ParamInt(kOpMode), static_cast<int32_t>(kModeOff), static_cast<int32_t>(kModePlay));
  // Learning starts an empty chord.
  if (previousMode_ != kModeLearn && mode == kModeLearn) currentParameters_[kPolyphony].SetInt(0);
  mode_.store(mode, std::memory_order_relaxed);
}

void ChordMem_c::ParameterChanged(int32_t set, int32_t index) {
  // The base class handles the change first.
  Part_c::ParameterChanged(set, index);
  if (!paraSet_) return;
  ParaSet_c& s = *paraSet_;
  // The switch and the mode list show one state; they follow each other.
  if (index == kOnOff) {
    // Switching on chooses Play, never Learn; switching off chooses Off.
    s.SetInt(set, kOpMode, s.GetBool(set, kOnOff) ? kModePlay : kModeOff);
  } else if (index == kOpMode) {
    // Learn and Play both show as switched on.
    s.SetBool(set, kOnOff, s.GetInt(set, kOpMode) != kModeOff);
  } else if (index == -1 && s.GetInt(set, kOpMode) == kModeLearn) {
    // A program stored while learning comes back switched off, not learning.
    s.SetBool(set, kOnOff, false);
    s.SetInt(set, kOpMode, kModeOff);
  }
}
