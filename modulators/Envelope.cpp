#include "modulators/Envelope.h"

#include <algorithm>
#include <cmath>

#include "framework/DspUtil.h"
#include "framework/SafeDivide.h"

namespace {

// Level changes this small are never worth more than one straight piece.
constexpr float kStraightChange = 0.02f;
// Ticks per piece: one piece per 12.5 ms of the stage.
constexpr double kPieceSeconds = 0.0125;
// The last piece ends a hair short of the target, where t^f is still defined
// for the steepest shapes.
constexpr float kCurveEnd = 0.999999f;

}  // namespace

void Envelope_c::NoteOn(int32_t set, Note_c note, bool flag, bool legato) {
  Modulator_c::NoteOn(set, note, flag, legato);
  if (!legato) {
    pieceIndex_ = 0;
    pieceCount_ = 0;
  }
}

void Envelope_c::BuildCurve(float target, int32_t ticks, float shape, float* increment, int32_t* ticksOut) {
  const bool upper = shape > 1.0f;
  const float f = upper ? 1.0f / (2.0f - shape) : 1.0f / shape;
  const int32_t perPiece = static_cast<int32_t>(static_cast<double>(sampleRate_) * kPieceSeconds);
  if (perPiece <= 0) return;

  const float start = OutputValue();
  const float change = start - target;
  int32_t n = 1;
  if (change > kStraightChange || change < -kStraightChange)
    n = dsp::TruncateClamp(static_cast<double>(static_cast<float>(ticks) / static_cast<float>(perPiece) + 0.5f), 1,
                           kMaxPieces);
  pieceCount_ = n;

  const float step = kCurveEnd / static_cast<float>(n);
  float previous = start;
  int64_t used = 0;
  for (int32_t k = 0; k < n; ++k) {
    const float t = static_cast<float>(k + 1) * step;
    const float u = upper ? std::pow(t, f) : 1.0f - std::pow(1.0f - t, f);
    Piece& piece = pieces_[k];
    piece.endLevel = start + u * (target - start);
    piece.ticks = ClampTicks(static_cast<double>(ticks - used) / static_cast<double>(n - k));
    used += piece.ticks;
    piece.increment = (piece.endLevel - previous) / static_cast<float>(piece.ticks);
    previous = piece.endLevel;
  }
  pieceIndex_ = 0;
  if (increment) *increment = pieces_[0].increment;
  if (ticksOut) *ticksOut = pieces_[0].ticks;
}

bool Envelope_c::NextCurveSegment(float* increment, int32_t* ticks) {
  ++pieceIndex_;
  if (pieceIndex_ < pieceCount_) {
    *increment = pieces_[pieceIndex_].increment;
    *ticks = pieces_[pieceIndex_].ticks;
    return true;
  }
  // Stay on the end so repeated calls cannot run the index away.
  pieceIndex_ = pieceCount_;
  *increment = 0.0f;
  *ticks = 0;
  return false;
}

void Envelope_c::ResumeCurveAt(float start, float level) {
  float a = start;
  for (int32_t k = 0; k < pieceCount_; ++k) {
    Piece& piece = pieces_[k];
    const float c = piece.endLevel;
    if (std::min(a, c) <= level && level <= std::max(a, c)) {
      float d;
      if (a != c)
        d = std::min(SafeDivide(level - a, c - a), 1.0f);
      else
        d = std::fabs(piece.increment) > 1e-10f ? 1.0f : 0.0f;
      const int32_t done =
          dsp::TruncateClamp(static_cast<double>(piece.ticks) * static_cast<double>(d), 0, piece.ticks);
      piece.ticks = std::max(piece.ticks - done, 1);
      pieceIndex_ = k;
      SetOutputValue(level);
      WriteSegment(piece.increment, piece.ticks);
      return;
    }
    a = c;
  }
  // No piece holds the level: hold it one tick, then let the envelope move on.
  const int32_t last = std::max(pieceCount_ - 1, 0);
  pieceIndex_ = last;
  pieces_[last].ticks = 1;
  pieces_[last].increment = 0.0f;
  SetOutputValue(level);
  WriteSegment(0.0f, 1);
}

void Envelope_c::ModulateStageTime(float* time, int32_t which) {
  if (time == nullptr) return;
  const float* input = GetModOutput(which);
  if (input == nullptr) return;
  float x = *input * 0.5f;
  x = std::isnan(x) ? -1.0f : std::clamp(x, -1.0f, 1.0f);
  const double scaled = static_cast<double>(*time) * dsp::OctaveCurve(-static_cast<double>(x));
  *time = scaled > 0.0 ? static_cast<float>(scaled) : 0.0f;
}
