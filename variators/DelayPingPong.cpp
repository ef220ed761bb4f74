/*
 * Runs the ping-pong insert delay. SetupParameters defines three time/sync pairs with pans,
 * feedback, balance and wet, and DeriveFromParameters turns them into three line lengths and five
 * gains that Kernel reads. AllocateLines sizes four lines at 1.3 x rate, clears them and zeroes
 * the indices and lengths, and CheckReady asks for lines, a set and a rate above 22000 Hz. Process
 * hands Kernel pieces of the block, and Kernel steps the centre, left-loop and right-loop indices,
 * four frames to a vector wherever no index wraps within the run.
 */
#include "variators/DelayPingPong.h"

#include <algorithm>

#include "framework/DspUtil.h"
#include "variators/AudioHandshake.h"
#include "variators/EffectNoteLists.h"
#include "variators/SampleVectors.h"
#include "variators/VariatorBase.h"
#include "variators/VariatorTypeIds.h"

namespace {

// Line numbers as passed to lines_.Line; ClearState walks all four, 0..3.
enum Line : int32_t { kCentreLeft = 0, kCentreRight = 1, kLoopLeft = 2, kLoopRight = 3 };
// Level that ClearState fills every line with through dsp::FillAlternating, in place of zeros.
constexpr float kPingPongFillLevel = 1e-7f;

}  // namespace

DelayPingPong_c::DelayPingPong_c() : LineEffect_c(kMinAllocRate) {
  Part_c::Deactivate();
}

DelayPingPong_c::~DelayPingPong_c() {
  Part_c::Deactivate();
  ready_ = false;
}

int32_t DelayPingPong_c::GetTypeId() {
  return variator_ids::kDelayPingPong;
}

void DelayPingPong_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  if (AdoptParameterSet(shared, sets, kCount)) {
    Parameter_c* p = paraSet_->GetSet(0);
    if (!p) return;
    const auto list = variator::DefineLineNoteList;
    p[kVersion].DefineNumeric("Version", "", 0.0f, 200, 9900, 2, 200, 0);
    p[kTimeCentre].DefineNumeric("Time Center", "msec", 4.0f, 1, 1300, 0, 125, 0);
    list(p[kSyncCentre], "Sync Center", 13);
    p[kTimeLeft].DefineNumeric("Time Left", "msec", 4.0f, 1, 1300, 0, 125, 0);
    list(p[kSyncLeft], "Sync Left", 7);
    p[kPanLeft].DefineNumeric("Pan Left", "", 0.0f, -100, 100, 2, -100, 0);
    p[kTimeRight].DefineNumeric("Time Right", "msec", 4.0f, 1, 1300, 0, 125, 0);
    list(p[kSyncRight], "Sync Right", 10);
    p[kPanRight].DefineNumeric("Pan Right", "", 0.0f, -100, 100, 2, 100, 0);
    p[kFeedback].DefineNumeric("Feedback L+R", "%", 0.0f, 0, 99, 2, 40, 0);
    p[kBalance].DefineNumeric("Balance Pre/LR", "%", 0.0f, 0, 100, 2, 50, 0);
    p[kWet].DefineNumeric("Wet", "%", 0.0f, 0, 100, 2, 15, 0);
    // Only set 0 is defined above, so every other set starts as a copy of it.
    paraSet_->CopyFirstSetToAll();
  }
  // Runs whether the set was defined here or adopted as it stood.
  Update();
}

void DelayPingPong_c::AllocateLines(float rate) {
  // Not ready and no lines from here on, so a refused rate or a failed Resize leaves the part
  // without lines rather than with lines sized for the old rate.
  ready_ = false;
  lines_.Free();
  if (!variator::RateInRange(rate, kMinAllocRate)) return;
  // Line length, e.g. 48000 x 1.3 = 62400 frames, or 57330 at 44100 Hz.
  if (!lines_.Resize(static_cast<int32_t>(static_cast<double>(rate) * 1.3))) return;
  ClearState();
  centreIndex_ = leftIndex_ = rightIndex_ = 0;
  // Lengths stay 0 until DeriveFromParameters sets them; with length 0 Kernel's indices wrap back
  // to 0 each frame.
  centreLength_ = leftLength_ = rightLength_ = 0;
}

void DelayPingPong_c::FreeLines() {
  lines_.Free();
}

void DelayPingPong_c::CheckReady() {
  // Lines exist from 11000 Hz on, but the part runs only above 22000 Hz.
  ready_ = lines_.Present() && paraSet_ && sampleRate_ > kMinRate;
}

void DelayPingPong_c::Resume() {
  LineEffect_c::Resume();
  Update();
}

void DelayPingPong_c::ClearState() {
  for (int32_t i = 0; i < 4; ++i)
    if (float* line = lines_.Line(i)) dsp::FillAlternating(line, lines_.Length(), kPingPongFillLevel);
}

double DelayPingPong_c::LineSeconds(int32_t timeIndex, int32_t syncIndex) {
  const Parameter_c* p = currentParameters_;
  const int32_t n = lines_.Length();
  if (!p || n <= kHeadroom) return 0.0;
  const double t =
      variator::NoteOrMsSeconds(*this, p[timeIndex].GetReal(), p[syncIndex].GetInt(), variator::kLineNoteFirst);
  // Halved until it fits n - 16 frames: 1300 ms at 44100 Hz is 57330 frames, more than 57330 - 16,
  // so the result is 650 ms.
  return dsp::HalveToFit(t, static_cast<double>(sampleRate_), n - kHeadroom);
}

void DelayPingPong_c::DeriveFromParameters() {
  const Parameter_c* p = currentParameters_;
  // Without a set or readiness the previous lengths and gains stay.
  if (!p || !ready_) return;
  const int32_t n = lines_.Length();
  const auto lengthOf = [&](int32_t timeIndex, int32_t syncIndex) {
    const double frames = static_cast<double>(sampleRate_) * LineSeconds(timeIndex, syncIndex) + 0.5;
    // Rounded to whole frames, then held to 1..n-1 so an index running 0..length inclusive stays
    // inside the n entries of its line; 125 ms at 48000 Hz gives 6000.
    return std::clamp(dsp::TruncateClamp(frames, 0, n), 1, n - 1);
  };
  centreLength_ = lengthOf(kTimeCentre, kSyncCentre);
  leftLength_ = lengthOf(kTimeLeft, kSyncLeft);
  rightLength_ = lengthOf(kTimeRight, kSyncRight);

  const float b = p[kBalance].GetReal();
  // Maps a pan of -1 to 0 and 1 to 1, so a left pan of -1 sends the whole left loop line to the
  // left output.
  const float panLeft = (p[kPanLeft].GetReal() + 1.0f) * 0.5f;
  const float panRight = (p[kPanRight].GetReal() + 1.0f) * 0.5f;
  centreGain_ = 1.0f - b;
  leftToLeft_ = (1.0f - panLeft) * b;
  leftToRight_ = panLeft * b;
  rightToRight_ = panRight * b;
  rightToLeft_ = (1.0f - panRight) * b;
  wet_ = p[kWet].GetReal();
  feedback_ = p[kFeedback].GetReal();
}

float DelayPingPong_c::TailSeconds() {
  const Parameter_c* p = currentParameters_;
  if (!p) return 0.0f;
  const double echoes = variator::EchoesToFall(static_cast<double>(p[kFeedback].GetReal()), 4.0);
  // One echo round passes both loop lines, so their times add.
  const double loop = LineSeconds(kTimeLeft, kSyncLeft) + LineSeconds(kTimeRight, kSyncRight);
  return static_cast<float>(loop * echoes + 0.1 + LineSeconds(kTimeCentre, kSyncCentre) + 0.1);
}

void DelayPingPong_c::Process(int32_t frames) {
  variator::RunEffectBlock(*this, busA_, patchLinkA_, PieceFrames(frames),
                           [this](int32_t n, const variator::EffectBlock& io) {
                             // The type of the policy object picks the Kernel instance, so
                             // Out::Put and Out::Put4 are fixed at compile time.
                             ForOutputPolicy([&](auto out) { Kernel<decltype(out)>(n, io); });
                           });
}

template <class Out>
void DelayPingPong_c::Kernel(int32_t frames, const variator::EffectBlock& io) {
  float* const centreL = lines_.Line(kCentreLeft);
  float* const centreR = lines_.Line(kCentreRight);
  float* const loopL = lines_.Line(kLoopLeft);
  float* const loopR = lines_.Line(kLoopRight);
  const int32_t centreLength = centreLength_;
  const int32_t leftLength = leftLength_;
  const int32_t rightLength = rightLength_;
  const float centreGain = centreGain_;
  const float leftToLeft = leftToLeft_;
  const float leftToRight = leftToRight_;
  const float rightToRight = rightToRight_;
  const float rightToLeft = rightToLeft_;
  const float feedback = feedback_;
  const float wet = wet_;
  const float* inL = io.inLeft;
  const float* inR = io.inRight;
  float* outL = io.outLeft;
  float* outR = io.outRight;
  // Indices are stepped in locals and stored back once at the end of the block.
  int32_t ci = centreIndex_;
  int32_t li = leftIndex_;
  int32_t ri = rightIndex_;

  // One frame as the loop steps it; the indices move on outside.
  const auto frame = [&](int32_t k) {
    const float xL = dsp::ClampSample(inL[k]);
    const float xR = dsp::ClampSample(inR[k]);
    const float cL = centreL[ci];
    const float cR = centreR[ci];
    // Each slot is read before it is overwritten, so a line returns a sample after length + 1
    // frames.
    centreL[ci] = xL;
    centreR[ci] = xR;
    const float m = (cL + cR) * 0.5f;
    const float yR = loopR[ri];
    const float yL = loopL[li];
    // The left loop line takes the centre's mono sum plus the right line's output times the
    // feedback.
    loopL[li] = dsp::FlushDenormal(m + yR * feedback);
    // The right line takes the left line's output unscaled, so one round of the loop applies the
    // feedback once.
    loopR[ri] = yL;
    Out::Put(outL, xL + (yR * rightToLeft + yL * leftToLeft + cL * centreGain) * wet);
    Out::Put(outR, xR + (yR * rightToRight + yL * leftToRight + cR * centreGain) * wet);
  };
  // Frames before an index next wraps, at least the one at the index (an
  // index past a length that just shrank takes one frame, then wraps).
  const auto untilWrap = [](int32_t index, int32_t length) { return std::max(length - index + 1, 1); };
  using variator::Float4;
  const Float4 half{_mm_set1_ps(0.5f)};
  const Float4 feedback4{_mm_set1_ps(feedback)};
  const Float4 centreGain4{_mm_set1_ps(centreGain)};
  const Float4 leftToLeft4{_mm_set1_ps(leftToLeft)};
  const Float4 leftToRight4{_mm_set1_ps(leftToRight)};
  const Float4 rightToRight4{_mm_set1_ps(rightToRight)};
  const Float4 rightToLeft4{_mm_set1_ps(rightToLeft)};
  const Float4 wet4{_mm_set1_ps(wet)};

  int32_t k = 0;
  while (k < frames) {
    // Within a run no index wraps, so each line is read and written at
    // consecutive places no other frame of the run touches: four frames at
    // once read before they write, as the frames one by one would.
    const int32_t run = std::min({frames - k, untilWrap(ci, centreLength), untilWrap(li, leftLength),
                                  untilWrap(ri, rightLength)});
    const int32_t end = k + run;
    // Within a run, index + 3 stays at or below its length, at most n - 1, so four consecutive
    // entries lie inside the line.
    for (; k + 4 <= end; k += 4) {
      const Float4 xL{variator::ClampSample4(_mm_loadu_ps(inL + k))};
      const Float4 xR{variator::ClampSample4(_mm_loadu_ps(inR + k))};
      const Float4 cL{_mm_loadu_ps(centreL + ci)};
      const Float4 cR{_mm_loadu_ps(centreR + ci)};
      _mm_storeu_ps(centreL + ci, xL.v);
      _mm_storeu_ps(centreR + ci, xR.v);
      const Float4 m = (cL + cR) * half;
      const Float4 yR{_mm_loadu_ps(loopR + ri)};
      const Float4 yL{_mm_loadu_ps(loopL + li)};
      _mm_storeu_ps(loopL + li, variator::FlushDenormal4((m + yR * feedback4).v));
      _mm_storeu_ps(loopR + ri, yL.v);
      Out::Put4(outL, (xL + (yR * rightToLeft4 + yL * leftToLeft4 + cL * centreGain4) * wet4).v);
      Out::Put4(outR, (xR + (yR * rightToRight4 + yL * leftToRight4 + cR * centreGain4) * wet4).v);
      ci += 4;
      li += 4;
      ri += 4;
    }
    for (; k < end; ++k) {
      frame(k);
      // An index wraps only after it has passed its length, which keeps the length + 1 frame
      // delay.
      ci = ci + 1 > centreLength ? 0 : ci + 1;
      li = li + 1 > leftLength ? 0 : li + 1;
      ri = ri + 1 > rightLength ? 0 : ri + 1;
    }
    // Vector steps leave an index one past its length where the run ended
    // there; frame steps have already wrapped it.
    ci = ci > centreLength ? 0 : ci;
    li = li > leftLength ? 0 : li;
    ri = ri > rightLength ? 0 : ri;
  }

  // A length that changes before the next block takes effect only when its index next wraps.
  centreIndex_ = ci;
  leftIndex_ = li;
  rightIndex_ = ri;
}
