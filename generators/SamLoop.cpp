#include "generators/SamLoop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "framework/DspUtil.h"
#include "framework/ParaSet.h"
#include "framework/SafeDivide.h"
#include "generators/IntegralLanes.h"
#include "generators/IntegralRead.h"
#include "shell/InBuffer2.h"

namespace {

constexpr int kMono = 0;
constexpr int kStereo = 1;
constexpr int kStereoToMono = 2;  // a stereo zone summed into a mono write

constexpr float kMinStep = 0.0001f;
constexpr float kLoopMinSampleRate = 22000.0f;

}  // namespace

// One zone's piece: its data, position, loop and cursors, in locals.
struct SamLoop_c::Run {
  IntegralData left;
  IntegralData right;
  double position;
  double previous;
  double baseStep;
  double modStep;
  float outScale;
  float zoneGain;
  double last;
  double loopStart;  // S
  double loopEnd;    // E
  double range;      // R
  double minLength;
  double smooth;
  LoopPoints loop;
  bool loopOn;
  bool held;
  bool loopStreams;
  int32_t tick;
  int32_t frames;
  float* outLeft;
  float* outRight;
  const float* input;
  const float* amp;
  const float* pitch;
  const float* loopStartStream;
  const float* loopEndStream;
  int32_t loopCursor;
  int32_t* updateCounter;
  bool inCrossfade;
  // The amplitude and pitch values the step and scale were made from.
  bool controlsKnown;
  uint64_t controls;
};

namespace {

// A loop stream's value at the cursor; the cursor never leaves the stream.
inline double LoopValue(const float* stream, int32_t cursor) {
  if (!stream) return 0.0;
  return static_cast<double>(dsp::ClampSample(stream[std::min(cursor, Generator_c::kStreamValues - 1)]));
}

template <class R>
inline void RecomputeLoop(R& r) {
  SamLoop_c::LoopInput in;
  in.start = r.loopStart;
  in.end = r.loopEnd;
  in.range = r.range;
  in.startMod = LoopValue(r.loopStartStream, r.loopCursor);
  in.endMod = LoopValue(r.loopEndStream, r.loopCursor);
  in.position = r.position;
  in.last = r.last;
  in.minLength = r.minLength;
  in.smooth = r.smooth;
  in.held = r.held;
  r.loop = SamLoop_c::ComputeLoop(in);
  // A sample too short for any loop plays through.
  if (!(r.loop.length > 0.0)) r.loopOn = false;
}

// The control tick: gain, pitch and output scale; the plain part of a loop
// may also move the loop points (every 16 ticks while held), the crossfade
// only moves the loop-stream cursors on.
template <bool kPlainPart, class R>
inline void LoopTick(R& r) {
  const float amp = *r.amp++;
  const float pitch = *r.pitch++;
  // A held note feeds the same values tick after tick: same bits in, same
  // step and scale out, without the division.
  const uint64_t controls = (uint64_t{std::bit_cast<uint32_t>(amp)} << 32) | std::bit_cast<uint32_t>(pitch);
  if (!r.controlsKnown || controls != r.controls) {
    r.controlsKnown = true;
    r.controls = controls;
    const float gain = r.zoneGain * dsp::ClampSample(amp);
    r.modStep = dsp::OctaveCurve(static_cast<double>(Generator_c::ClampPitch(pitch))) * r.baseStep;
    r.outScale = static_cast<float>(static_cast<double>(gain) / r.modStep);
  }
  if (!(r.loopOn && r.loopStreams)) return;
  if ((*r.updateCounter)++ % SamLoop_c::kLoopUpdateTicks != 0) return;
  if constexpr (kPlainPart) {
    if (!r.held) return;
    RecomputeLoop(r);
  }
  r.loopCursor += SamLoop_c::kLoopUpdateTicks;
}

inline float RateFactor(const float*& input) {
  return dsp::ClampSample(*input++);
}

// The frames of one kernel pass, recorded while the positions are walked
// (the control part, sequential) and read in lanes afterwards; a longer pass
// goes in pieces of this many frames.
constexpr int32_t kChunk = 64;
struct Chunk {
  double at[kChunk];    // read position of each frame
  float scale[kChunk];  // output scale
  float in[kChunk];     // amplitude input
  float w[kChunk];      // crossfade weight of the loop-start side
  // Reads at the positions, after the read before the first frame.
  float yL[kChunk + 1];
  float yR[kChunk + 1];
  float ybL[kChunk + 1];  // one loop length back
  float ybR[kChunk + 1];
};

template <int kLayout, class R>
inline void ReadChunk(const R& r, const double* at, int32_t n, float* yL, float* yR) {
  if constexpr (kLayout != kMono)
    integral::CubicReads(r.left, r.right, at, n, yL + 1, yR + 1);
  else
    integral::CubicReads(r.left, at, n, yL + 1);
}

// Adds the chunk's frames to the output: each frame is the difference of
// two reads (for the crossfade, two such differences weighed) times its
// gains; the last reads stay for the next chunk.
template <int kInput, int kLayout, bool kCrossfade, class R>
inline void AddChunk(R& r, Chunk& c, int32_t n) {
  float* outL = r.outLeft;
  float* outR = r.outRight;
  const auto value = [&c](const float* ya, const float* yb, int32_t k) {
    const float in = kInput == Generator_c::kAmpMod ? c.in[k] : 1.0f;
    if constexpr (kCrossfade)
      return ((ya[k + 1] - ya[k]) * (1.0f - c.w[k]) + (yb[k + 1] - yb[k]) * c.w[k]) * in * c.scale[k];
    else
      return (ya[k + 1] - ya[k]) * in * c.scale[k];
  };
  for (int32_t k = 0; k < n; ++k) {
    const float vL = value(c.yL, c.ybL, k);
    if constexpr (kLayout == kStereo) {
      outL[k] += vL;
      outR[k] += value(c.yR, c.ybR, k);
    } else if constexpr (kLayout == kStereoToMono) {
      outL[k] += vL + value(c.yR, c.ybR, k);
    } else {
      outL[k] += vL;
    }
  }
  r.outLeft += n;
  if constexpr (kLayout == kStereo) r.outRight += n;
  c.yL[0] = c.yL[n];
  if constexpr (kLayout != kMono) c.yR[0] = c.yR[n];
  if constexpr (kCrossfade) {
    c.ybL[0] = c.ybL[n];
    if constexpr (kLayout != kMono) c.ybR[0] = c.ybR[n];
  }
}

// Plays on until the frames are used, the zone's end is reached or (looping)
// the position passes the crossfade start. True while the zone plays on.
template <int kInput, int kLayout, class R>
inline bool PlainKernel(R& r) {
  Chunk c;
  c.yL[0] = r.left.Cubic(r.previous);
  if constexpr (kLayout != kMono) c.yR[0] = r.right.Cubic(r.previous);
  bool more;
  do {
    int32_t n = 0;
    do {
      if ((r.tick & 7) == 0) LoopTick<true>(r);
      // Up to the next tick the step, the scale and the stops hold: the
      // frames run in locals.
      const int32_t run = std::min({8 - (r.tick & 7), r.frames, kChunk - n});
      const double step = r.modStep;
      const float scale = r.outScale;
      const double last = r.last;
      const double stop = r.loopOn && r.held ? r.loop.c : std::numeric_limits<double>::infinity();
      const float* input = r.input;
      double position = r.position;
      double previous = r.previous;
      int32_t k = n;
      do {
        if constexpr (kInput == Generator_c::kAmpMod) c.in[k] = dsp::ClampSample(*input++);
        c.scale[k] = scale;
        c.at[k] = position;
        ++k;
        previous = position;
        if constexpr (kInput == Generator_c::kRateMod)
          position += static_cast<double>(RateFactor(input)) * step;
        else
          position += step;
        more = position < last && !(position > stop);
      } while (more && k < n + run);
      r.tick += k - n;
      r.frames -= k - n;
      n = k;
      r.input = input;
      r.position = position;
      r.previous = previous;
      more = more && r.frames > 0;
    } while (more && n < kChunk);
    ReadChunk<kLayout>(r, c.at, n, c.yL, c.yR);
    AddChunk<kInput, kLayout, false>(r, c, n);
  } while (more);
  return r.position < r.last || (r.loopOn && r.held && r.previous < r.loop.c);
}

// The crossfade from the loop end (read at the position) into the audio
// one loop length back; stops after the frame that passes the loop end,
// having jumped back one loop length.
template <int kInput, int kLayout, class R>
inline void CrossfadeKernel(R& r) {
  const double length = r.loop.length;
  Chunk c;
  c.yL[0] = r.left.Cubic(r.previous);
  c.ybL[0] = r.left.Cubic(r.previous - length);
  if constexpr (kLayout != kMono) {
    c.yR[0] = r.right.Cubic(r.previous);
    c.ybR[0] = r.right.Cubic(r.previous - length);
  }
  float w = 0.0f;
  float dw = 0.0f;
  // The weight follows the share of the crossfade passed, straight from
  // tick to tick: where the position stands now and where it will stand at
  // the next tick.
  auto weights = [&r, &w, &dw]() {
    const int32_t n = std::min(8 - (r.tick & 7), r.frames);
    double moves = n;
    if constexpr (kInput == Generator_c::kRateMod) {
      moves = 0.0;
      for (int32_t i = 0; i < n; ++i) moves += static_cast<double>(dsp::ClampSample(r.input[i]));
    }
    const double ahead = r.position + moves * r.modStep;
    const float w0 = SamLoop_c::CrossfadeWeight(r.position, r.loop.c, r.loop.b);
    const float w1 = SamLoop_c::CrossfadeWeight(ahead, r.loop.c, r.loop.b);
    w = w0;
    dw = (w1 - w0) * SafeDivide(1.0f, static_cast<float>(n));
  };
  if ((r.tick & 7) != 0) weights();
  bool more;
  do {
    int32_t n = 0;
    do {
      if ((r.tick & 7) == 0) {
        LoopTick<false>(r);
        weights();
      }
      const int32_t run = std::min({8 - (r.tick & 7), r.frames, kChunk - n});
      const double step = r.modStep;
      const float scale = r.outScale;
      const double end = r.loop.b;
      const float* input = r.input;
      double position = r.position;
      double previous = r.previous;
      float weight = w;
      bool passed = false;
      int32_t k = n;
      do {
        if constexpr (kInput == Generator_c::kAmpMod) c.in[k] = dsp::ClampSample(*input++);
        c.scale[k] = scale;
        c.w[k] = weight;
        c.at[k] = position;
        ++k;
        weight += dw;
        previous = position;
        if constexpr (kInput == Generator_c::kRateMod)
          position += static_cast<double>(RateFactor(input)) * step;
        else
          position += step;
        if (position > end) {
          position -= length;
          previous -= length;
          passed = true;
        }
      } while (!passed && k < n + run);
      r.tick += k - n;
      r.frames -= k - n;
      n = k;
      w = weight;
      r.input = input;
      r.position = position;
      r.previous = previous;
      more = !passed && r.frames > 0;
    } while (more && n < kChunk);
    ReadChunk<kLayout>(r, c.at, n, c.yL, c.yR);
    for (int32_t k = 0; k < n; ++k) c.at[k] -= length;
    ReadChunk<kLayout>(r, c.at, n, c.ybL, c.ybR);
    AddChunk<kInput, kLayout, true>(r, c, n);
  } while (more);
}

}  // namespace

SamLoop_c::SamLoop_c() : Generator_c(true) {}

SamLoop_c::~SamLoop_c() = default;

SamLoop_c::LoopPoints SamLoop_c::ComputeLoop(const LoopInput& in) {
  LoopPoints p;
  // A loop shorter than the minimum is lengthened at its end.
  const double end = std::max(in.end, in.start + in.minLength);
  p.a = std::max(in.start + in.startMod * in.range, 1.0);
  p.a = std::min(p.a, in.last - (in.minLength + 1.0));
  p.b = std::max(end + in.endMod * in.range, p.a + in.minLength);
  if (in.held) p.b = std::max(p.b, in.position + 1.0);
  p.b = std::min(p.b, in.last - 1.0);
  p.length = p.b - p.a;
  p.c = p.a + (1.0 - in.smooth * 0.01) * p.length;
  if (in.held) p.c = std::max(p.c, in.position);
  // The loop-start side reads one loop length back: never before frame 0.
  p.c = std::max(p.c, p.length);
  // A crossfade that began after the loop end would weigh outside 0..1.
  p.c = std::min(p.c, p.b);
  return p;
}

float SamLoop_c::CrossfadeWeight(double p, double c, double b) {
  const float f =
      dsp::ClampFinite(static_cast<float>(p - c) * SafeDivide(1.0f, static_cast<float>(b - c)), 0.0f, 1.0f, 0.0f);
  const float rest = 1.0f - f;
  return 1.0f - rest * rest;
}

const SamLoop_c::ZoneState& SamLoop_c::GetZoneState(int32_t i) const {
  return zones_[std::clamp(i, 0, kZones - 1)];
}

void SamLoop_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (Parameter_c* p = BeginDefinitions(shared, sets, kParameterCount)) {
    DefineVersionAndPitch(p);
    p[kPitchTrack].DefineOffOn("PitchTrack On/Off", 1);
    p[kSmooth].DefineNumeric("Smooth", "%", 0.0f, 1, 999, 1, 200, 0);
    p[kReleaseLoop].DefineOffOn("Release Loop", 0);
    paraSet_->CopyFirstSetToAll();
  }
  Update();
}

int32_t SamLoop_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("GS03");
}

void SamLoop_c::SetLoopEndStream(const float* loopEnd, bool loopStreamsPresent) {
  loopEndStream_ = loopEnd;
  loopStreamsPresent_ = loopStreamsPresent;
}

void SamLoop_c::CheckReady() {
  Part_c::CheckReady();
  ready_ = ready_ && part_ && ampStream_ && pitchStream_ && paraSet_ && sampleRate_ > kLoopMinSampleRate;
}

void SamLoop_c::StartNote(int32_t set, Note_c note, bool flag) {
  Generator_c::StartNote(set, note, flag);
  CheckReady();
  if (!currentParameters_ || !part_) return;
  loopUpdateCounter_ = 0;
  selection_ = SampleSelection{};
  gains_ = ZoneGains{};
  part_->SelectZones(currentSet_, note_, selection_, gains_);
  const float f = NoteFrequency(note_.key, kPitchTrack, kOctave, kSemitone, kCent);
  int32_t n = 0;
  for (int32_t i = 0; i < kZones && selection_.cells[i]; ++i) {
    WaveSample_c* zone = selection_.cells[i];
    // A zone taken for a load since the selection is left out of the note.
    if (!zone->lock_.TryEnter()) continue;
    const auto zoneRate = static_cast<float>(zone->sampleRate_);
    const float root = zone->rootFrequency_;
    const double playStart = zone->playStart_;
    zone->lock_.Leave();
    ZoneState& z = zones_[n];
    z = ZoneState{};
    z.step = static_cast<double>(std::max(SafeDivide(SafeDivide(f * zoneRate, root), sampleRate_), kMinStep));
    z.start = std::max(playStart, 0.0);
    z.position = z.start;
    z.previous = z.position - z.step;
    selection_.cells[n] = zone;
    gains_.gain[n] = gains_.gain[i];
    ++n;
  }
  selection_.cells[n] = nullptr;
  zoneCount_ = n;
  releaseLoop_ = currentParameters_[kReleaseLoop].IsOn();
}

void SamLoop_c::OffsetZoneStarts(double frames) {
  if (!std::isfinite(frames)) frames = 0.0;
  for (int32_t i = 0; i < zoneCount_; ++i) {
    ZoneState& z = zones_[i];
    z.position = std::max(z.start + frames, 0.0);
    z.previous = z.position - z.step;
  }
}

bool SamLoop_c::RenderPlain(int32_t frames, int32_t copy) {
  return RenderZones(frames, copy, Generator_c::kNoInput);
}
bool SamLoop_c::RenderAmpMod(int32_t frames, int32_t copy) {
  return RenderZones(frames, copy, Generator_c::kAmpMod);
}
bool SamLoop_c::RenderRateMod(int32_t frames, int32_t copy) {
  return RenderZones(frames, copy, Generator_c::kRateMod);
}

bool SamLoop_c::SetUpLoop(Run& r, const WaveSample_c& zone, const ZoneState& state) {
  r.loopStart = zone.loopStart_;
  r.loopEnd = zone.loopEnd_;
  r.range = zone.loopModRange_;
  r.minLength = std::min(SafeDivideDouble(static_cast<double>(sampleRate_), static_cast<double>(zone.rootFrequency_)),
                         static_cast<double>(zone.frameCount_ / 2));
  r.loopOn = r.loopStart < r.loopEnd;
  if (!r.loopOn) return false;
  if (state.inCrossfade) {
    // The pass in progress keeps its loop until its crossfade is done.
    r.loop.a = state.savedA;
    r.loop.b = state.savedB;
    r.loop.c = state.savedC;
    r.loop.length = r.loop.b - r.loop.a;
    if (!(r.loop.length > 0.0)) r.loopOn = false;
  } else {
    RecomputeLoop(r);
  }
  return r.loopOn && state.inCrossfade;
}

template <int kInput, int kLayout>
bool SamLoop_c::PlayZone(Run& r) {
  while (r.frames > 0) {
    if (r.inCrossfade) {
      CrossfadeKernel<kInput, kLayout>(r);
      r.inCrossfade = r.loop.c <= r.position && r.position <= r.loop.b;
      continue;
    }
    if (!PlainKernel<kInput, kLayout>(r)) return false;  // the zone's end
    if (r.loopOn && r.held) {
      if (r.position >= r.loop.b) {
        r.position -= r.loop.length;
        r.previous -= r.loop.length;
      }
      r.inCrossfade = r.position >= r.loop.c;
    }
  }
  return true;
}

namespace {

// The input mode and the layout reach the player as types, so each pair
// picks its own compiled copy of the zone loop.
template <int kValue>
using Fixed = std::integral_constant<int, kValue>;

template <int kInput, class Play>
bool ByLayout(int layout, Play&& play) {
  switch (layout) {
    case kStereo:
      return play(Fixed<kInput>{}, Fixed<kStereo>{});
    case kStereoToMono:
      return play(Fixed<kInput>{}, Fixed<kStereoToMono>{});
    default:
      return play(Fixed<kInput>{}, Fixed<kMono>{});
  }
}

}  // namespace

bool SamLoop_c::RenderZones(int32_t frames, int32_t copy, int32_t mode) {
  // Without a note's parameters, a part or the streams nothing plays.
  if (!ready_ || !currentParameters_ || copy != 0) return true;
  frames = std::clamp(frames, 0, kMaxFrames);
  InBuffer2_c* bus = GetPatchLink(true);
  const bool held = noteActive_ || releaseLoop_;
  const double smooth = static_cast<double>(currentParameters_[kSmooth].GetReal());
  bool stillPlaying = false;
  for (int32_t i = 0; i < zoneCount_; ++i) {
    WaveSample_c& zone = *selection_.cells[i];
    ZoneState& z = zones_[i];
    // A zone being loaded or edited is silent for this piece and keeps its
    // place; the note is not over because of it.
    if (!zone.lock_.TryEnter()) {
      stillPlaying = true;
      continue;
    }
    if (!zone.HasData() || z.position >= zone.frameCount_ - 1) {
      zone.lock_.Leave();
      continue;
    }
    const bool stereo = zone.channelCount_ >= 2 && zone.data2_ != nullptr;
    const int layout = stereo ? (monoOutput_ ? kStereoToMono : kStereo) : kMono;
    Run r;
    r.outRight = nullptr;
    const bool open = bus && (layout == kStereo ? bus->BeginStereoWrite(&r.outLeft, &r.outRight)
                                                : bus->BeginMonoWrite(&r.outLeft, false));
    if (!open) {
      zone.lock_.Leave();
      stillPlaying = true;
      continue;
    }
    r.left.x = zone.data1_;
    r.left.last = zone.frameCount_ - 1;
    r.right.x = stereo ? zone.data2_ : zone.data1_;
    r.right.last = r.left.last;
    r.position = z.position;
    r.previous = z.previous;
    r.baseStep = z.step;
    r.modStep = z.step;
    r.outScale = 0.0f;
    r.zoneGain = gains_.gain[i];
    r.last = zone.frameCount_ - 1;
    r.smooth = smooth;
    r.held = held;
    r.loopStreams = loopStreamsPresent_;
    r.tick = 0;
    r.frames = frames;
    r.amp = ampStream_;
    r.pitch = pitchStream_;
    r.loopStartStream = loopStreamsPresent_ ? auxStream_ : nullptr;
    r.loopEndStream = loopStreamsPresent_ ? loopEndStream_ : nullptr;
    r.loopCursor = 0;
    r.updateCounter = &loopUpdateCounter_;
    r.controlsKnown = false;
    r.controls = 0;
    r.inCrossfade = SetUpLoop(r, zone, z);
    // An input bus that cannot be read as mono counts as no input.
    r.input = mode != Generator_c::kNoInput ? OpenMonoInput() : nullptr;
    const int input = r.input ? mode : Generator_c::kNoInput;
    auto play = [this, &r](auto in, auto shape) { return PlayZone<decltype(in)::value, decltype(shape)::value>(r); };
    bool playing;
    switch (input) {
      case Generator_c::kRateMod:
        playing = ByLayout<Generator_c::kRateMod>(layout, play);
        break;
      case Generator_c::kAmpMod:
        playing = ByLayout<Generator_c::kAmpMod>(layout, play);
        break;
      default:
        playing = ByLayout<Generator_c::kNoInput>(layout, play);
        break;
    }
    z.position = r.position;
    z.previous = r.previous;
    z.inCrossfade = r.inCrossfade;
    if (r.inCrossfade) {
      z.savedA = r.loop.a;
      z.savedB = r.loop.b;
      z.savedC = r.loop.c;
    }
    zone.lock_.Leave();
    if (layout == kStereo)
      bus->EndStereoWrite();
    else
      bus->EndMonoWrite();
    stillPlaying = stillPlaying || playing;
  }
  return !stillPlaying;
}
