// The voices' high-pass pairs across voices: a voice's pair parked until
// the next voice's pair joins it in four lanes.

#include "product/DravoHighPassBatch.h"

#include <algorithm>

#include "platform/os/Assert.h"

bool DravoHighPassBatch_c::ProcessMonoPair(Filter& a, Filter& b, int32_t frames, DravoHighPassBatch_c* batch) {
  if (batch == nullptr) return Filter::ProcessMonoPair(a, b, frames);
  Lanes::PairIo io;
  const Lanes::PairStart start = Lanes::BeginPair(a, b, frames, io);
  if (start != Lanes::PairStart::kBegun) {
    // Whatever renders now renders after the parked pair.
    batch->Flush();
    if (start == Lanes::PairStart::kRefused) return Filter::ProcessMonoPair(a, b, frames);
    Lanes::RenderFirstAlone(a, b, frames, io);
    return true;
  }
  if (batch->Waiting()) {
    if (batch->JoinsParked(a, b, frames)) {
      batch->RenderQuad(a, b, frames, io);
      return true;
    }
    batch->Flush();
  }
  batch->Park(a, b, frames, io);
  return true;
}

bool DravoHighPassBatch_c::JoinsParked(const Filter& a, const Filter& b, int32_t frames) const {
  // The lanes read both pairs' inputs before they write any output: no
  // input of the new pair may be an output the parked pair still has to
  // write. The parked inputs are copies already.
  const Filter& c = *parked_[0];
  const Filter& d = *parked_[1];
  for (const Filter* f : {&a, &b}) {
    if (Lanes::Input(*f) == Lanes::Output(c) || Lanes::Input(*f) == Lanes::Output(d)) return false;
  }
  return frames == frames_ && Lanes::StoresOutput(a) == Lanes::StoresOutput(c) && &a != &c && &a != &d &&
         &b != &c && &b != &d;
}

void DravoHighPassBatch_c::Park(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io) {
  DRAVO_ASSERT(!Waiting() && frames > 0 && frames <= kMaxFrames);
  parked_[0] = &a;
  parked_[1] = &b;
  frames_ = frames;
  const int32_t steps = (frames + Lanes::kStepFrames - 1) / Lanes::kStepFrames;
  for (int32_t n = 0; n < 2; ++n) {
    std::copy_n(io.in[n], frames, in_[n]);
    io_.in[n] = in_[n];
    io_.out[n][0] = io.out[n][0];
    io_.out[n][1] = io.out[n][1];
    Lanes::CopyStreams(*parked_[n], steps, rows_[n]);
  }
}

void DravoHighPassBatch_c::Flush() {
  if (!Waiting()) return;
  Filter& c = *parked_[0];
  Filter& d = *parked_[1];
  parked_[0] = nullptr;
  parked_[1] = nullptr;
  Lanes::RenderPair(c, d, frames_, io_, rows_);
}

void DravoHighPassBatch_c::RenderQuad(Filter& a, Filter& b, int32_t frames, const Lanes::PairIo& io) {
  Lanes::Quad quad;
  Filter* const filter[4] = {parked_[0], parked_[1], &a, &b};
  const Lanes::PairIo* const pair[2] = {&io_, &io};
  for (int32_t l = 0; l < Lanes::kLanes; ++l) {
    quad.filter[l] = filter[l];
    quad.in[l] = pair[l / 2]->in[l % 2];
    quad.out[l][0] = pair[l / 2]->out[l % 2][0];
    quad.out[l][1] = pair[l / 2]->out[l % 2][1];
  }
  quad.rows[0] = &rows_[0];
  quad.rows[1] = &rows_[1];
  parked_[0] = nullptr;
  parked_[1] = nullptr;
  Lanes::RenderQuad(quad, frames);
}
