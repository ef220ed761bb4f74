#pragma once
// Envelope_c: a modulator that draws curved stages. A stage from the present
// output level to a target over a number of ticks is cut into at most 32
// straight pieces (one per 12.5 ms at most), each published as one segment of
// the output protocol (Modulator.h). A concrete envelope's NextSegment first
// walks the pieces with NextCurveSegment and moves to its next stage only when
// they run out.
//
// Stage times can be modulated through the part's per-note values: input 0
// scales the attack time, 1 the decay, 2 the release (ModulateStageTime); an
// input of +2 divides a time by about 16, -2 multiplies it by about 16.

#include <cstdint>

#include "modulators/Modulator.h"

class Envelope_c : public Modulator_c {
 public:
  static constexpr int32_t kMaxPieces = 32;
  // Per-note value that scales each stage's time.
  static constexpr int32_t kAttackTimeInput = 0;
  static constexpr int32_t kDecayTimeInput = 1;
  static constexpr int32_t kReleaseTimeInput = 2;

  struct Piece {
    float endLevel;
    float increment;
    int32_t ticks;
  };

  Envelope_c() = default;
  ~Envelope_c() override = default;

  // A note that is not legato restarts the curve.
  void NoteOn(int32_t set, Note_c note, bool flag, bool legato) override;

  // Draws a stage from the present output value to target over `ticks`
  // (shape 1 straight; below 1 fast first, above 1 slow first) and returns its
  // first piece. Nothing is written without a control rate of 80 Hz or more.
  void BuildCurve(float target, int32_t ticks, float shape, float* increment, int32_t* ticksOut);
  // Moves to the next piece: true with its increment and ticks, or false
  // with 0 and 0 once the curve is played out.
  bool NextCurveSegment(float* increment, int32_t* ticks);
  // Continues the curve drawn from `start` at `level`: the output gets that
  // level and the rest of the piece containing it, or holds it for one tick
  // when no piece contains it.
  void ResumeCurveAt(float start, float level);
  // time x 2^(-4 x input / 2) by the octave curve, the input held to -2..2
  // (not-a-number counts as -2); never negative.
  void ModulateStageTime(float* time, int32_t which);

  int32_t GetPieceCount() const { return pieceCount_; }
  int32_t GetPieceIndex() const { return pieceIndex_; }
  // Piece i (0..31), null outside.
  const Piece* GetPiece(int32_t i) const { return i >= 0 && i < kMaxPieces ? &pieces_[i] : nullptr; }

 protected:
  Piece pieces_[kMaxPieces] = {};
  int32_t pieceIndex_ = 0;
  int32_t pieceCount_ = 0;
};
