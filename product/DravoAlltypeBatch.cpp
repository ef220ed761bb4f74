// The voices' alltype pairs across voices: a voice's pair rendered at once,
// or with four lanes parked until the next voice's pair joins it.

#include "product/DravoAlltypeBatch.h"

#include <algorithm>

#include "platform/os/Assert.h"

bool DravoAlltypeBatch_c::ProcessPair(Filter& a, Filter& b, int32_t frames, DravoAlltypeBatch_c* batch) {
  if (batch == nullptr || (!batch->Waiting() && !Lanes::FourLanes())) return Filter::ProcessPair(a, b, frames);
  Lanes::PairIo io;
  switch (Lanes::BeginPair(a, b, frames, io)) {
    case Lanes::PairStart::kRefused:
      return false;
    case Lanes::PairStart::kRendered:
      return true;
    case Lanes::PairStart::kBegun:
      break;
  }
  if (batch->Waiting()) {
    if (batch->JoinsParked(a, b, frames)) {
      batch->RenderQuad(a, b, frames, io);
      return true;
    }
    batch->Flush();
  }
  if (!Lanes::FourLanes()) {
    Lanes::RenderPair(a, b, frames, io);
    return true;
  }
  batch->Park(a, b, frames, io);
  return true;
}

bool DravoAlltypeBatch_c::JoinsParked(const Filter& a, const Filter& b, int32_t frames) const {
  return Lanes::JoinsPair(a, b, *parked_[0], *parked_[1]) && frames == frames_;
}

void DravoAlltypeBatch_c::Park(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io) {
  DRAVO_ASSERT(!Waiting() && frames > 0 && frames <= kMaxFrames);
  parked_[0] = &a;
  parked_[1] = &b;
  frames_ = frames;
  const int32_t steps = (frames + Lanes::kStepFrames - 1) / Lanes::kStepFrames;
  for (int32_t n = 0; n < 2; ++n) {
    std::copy_n(io.in[n], frames, in_[n]);
    out_[n][0] = io.out[n][0];
    out_[n][1] = io.out[n][1];
    Lanes::CopyStreams(*parked_[n], steps, streams_[n]);
  }
}

template <class Fn>
void DravoAlltypeBatch_c::WithParkedStreams(Fn&& fn) {
  const float* streams[2][kStreams];
  for (int32_t n = 0; n < 2; ++n) {
    for (int32_t s = 0; s < kStreams; ++s) streams[n][s] = streams_[n][s];
    Lanes::ExchangeStreams(*parked_[n], streams[n]);
  }
  fn();
  for (int32_t n = 0; n < 2; ++n) Lanes::ExchangeStreams(*parked_[n], streams[n]);
  parked_[0] = nullptr;
  parked_[1] = nullptr;
}

void DravoAlltypeBatch_c::Flush() {
  if (!Waiting()) return;
  Lanes::PairIo io;
  for (int32_t n = 0; n < 2; ++n) {
    io.in[n] = in_[n];
    io.out[n][0] = out_[n][0];
    io.out[n][1] = out_[n][1];
  }
  Filter& c = *parked_[0];
  Filter& d = *parked_[1];
  WithParkedStreams([&] { Lanes::RenderPair(c, d, frames_, io); });
}

void DravoAlltypeBatch_c::RenderQuad(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io) {
  Filter* const f[4] = {parked_[0], parked_[1], &a, &b};
  const float* const in[4] = {in_[0], in_[1], io.in[0], io.in[1]};
  float* const out[4][2] = {{out_[0][0], out_[0][1]},
                            {out_[1][0], out_[1][1]},
                            {io.out[0][0], io.out[0][1]},
                            {io.out[1][0], io.out[1][1]}};
  Lanes::QuadStep steps[kSteps];
  WithParkedStreams([&] { Lanes::StepsOf(f, frames, steps); });
  Lanes::RenderQuad(f, frames, in, out, steps, lanes_);
}
