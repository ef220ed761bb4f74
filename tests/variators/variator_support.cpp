/*
 * Test support for running one processing part between buses and measuring what comes out. Rig
 * points its shell at its bay, registers the part in a table and can connect its input and route
 * its outputs. Driver::Render then loops in pieces: it fills the input bus from a generator,
 * begins the output blocks, calls the optional hook, processes, and reads back every output
 * channel. The remaining helpers measure the captured samples (tone amplitude, peak, finiteness),
 * and ExpectResponse compares measured gains in dB with an expected response.
 */
#include "tests/variators/variator_support.h"

#include <algorithm>
#include <cmath>

#include "shell/SharedTables.h"

namespace vartest {

void RigShell::RouteStartingPart(Part_c* part, int32_t set) {
  ++routeRequests;
  if (bay) bay->RouteStartingPart(part, set);
}

bool RigShell::GetValidSampleRate(float* rate) {
  // The negated comparison also rejects NaN, not just zero and negative rates; on failure *rate is
  // left unchanged.
  if (!(sampleRate > 0.0f)) return false;
  *rate = sampleRate;
  return true;
}

Rig::Rig(float rate) {
  shell.bay = &bay;
  shell.sampleRate = rate;
}

int32_t Rig::Add(Part_c& part, InBuffer2_c* input, InBuffer2_c* outA, InBuffer2_c* outB) {
  // Starting at -1 means a registration that never sets the row fails the EXPECT_GE below.
  int32_t row = -1;
  table.RegisterModuleRow(&row, &part, 0, 1, 0);
  EXPECT_GE(row, 0);
  if (input) table.ConnectRowInput(row, input, false);
  // Output routing happens only when outA is given; outB may be null.
  if (outA) bay.AddFixedRoute("under test", row, outA, outB, nullptr, -1, 0);
  return row;
}

void MakeBus(InBuffer2_c& bus, const char* name, int32_t channels) {
  bus.Create(name, kPiece, channels, SilenceTemplate.data(), true, false);
  ASSERT_TRUE(bus.IsValid());
}

void WriteBus(InBuffer2_c& bus, const std::vector<const float*>& channels, int32_t frames) {
  bus.BeginBlock(frames);
  // The vector's size picks the write path: one pointer is mono, two are stereo, and any other
  // size is read as six surround channels, so callers must supply six.
  if (channels.size() == 1) {
    float* d = nullptr;
    ASSERT_TRUE(bus.BeginMonoWrite(&d, false));
    std::copy(channels[0], channels[0] + frames, d);
    bus.EndMonoWrite();
  } else if (channels.size() == 2) {
    float *l = nullptr, *r = nullptr;
    ASSERT_TRUE(bus.BeginStereoWrite(&l, &r));
    std::copy(channels[0], channels[0] + frames, l);
    std::copy(channels[1], channels[1] + frames, r);
    bus.EndStereoWrite();
  } else {
    float* d[6] = {};
    ASSERT_TRUE(bus.BeginSurroundWrite(d));
    for (size_t c = 0; c < 6; ++c) std::copy(channels[c], channels[c] + frames, d[c]);
    bus.EndSurroundWrite();
  }
}

std::array<std::vector<float>, 6> ReadBus(InBuffer2_c& bus, int32_t frames) {
  std::array<std::vector<float>, 6> result;
  float* p[6] = {};
  if (bus.GetChannelCount() >= 6) {
    // When a read fails, every vector comes back empty; channels the read did not set stay null
    // and also stay empty.
    if (!bus.GetSurroundRead(p)) return result;
  } else if (bus.GetChannelCount() == 2) {
    if (!bus.GetStereoRead(&p[0], &p[1])) return result;
  } else {
    if (!bus.GetMonoRead(&p[0], false)) return result;
  }
  for (size_t c = 0; c < 6; ++c)
    if (p[c]) result[c].assign(p[c], p[c] + frames);
  return result;
}

void Driver::Clear() {
  for (auto& c : captured) c.clear();
  for (auto& c : captured2) c.clear();
  allFinite = true;
}

void Driver::Render(int64_t frames, const Input& input, bool stereoInput, bool keep, int32_t piece) {
  std::vector<float> left(static_cast<size_t>(piece)), right(static_cast<size_t>(piece));
  for (int64_t done = 0; done < frames;) {
    // Each pass handles at most piece frames, e.g. 1000 frames in pieces of 256 run as 256, 256,
    // 256, 232.
    const auto n = static_cast<int32_t>(std::min<int64_t>(piece, frames - done));
    for (int32_t i = 0; i < n; ++i) input(done + i, &left[static_cast<size_t>(i)], &right[static_cast<size_t>(i)]);
    if (stereoInput)
      WriteBus(in, {left.data(), right.data()}, n);
    else
      WriteBus(in, {left.data()}, n);
    out.BeginBlock(n);
    if (out2) out2->BeginBlock(n);
    // The hook gets the piece's first frame and size after the input is written but before
    // processing.
    if (beforePiece) beforePiece(done, n);
    p.Process(n);
    auto keepBus = [&](InBuffer2_c& bus, std::array<std::vector<float>, 6>& into) {
      const auto channels = ReadBus(bus, n);
      for (size_t c = 0; c < 6; ++c) {
        // Empty channels are skipped, so a stereo output adds only channels 0 and 1.
        if (channels[c].empty()) continue;
        // Finiteness is tracked even when keep is false and nothing is stored.
        if (!AllFinite(channels[c])) allFinite = false;
        if (keep) into[c].insert(into[c].end(), channels[c].begin(), channels[c].end());
      }
    };
    keepBus(out, captured);
    if (out2) keepBus(*out2, captured2);
    done += n;
  }
}

Driver::Input Sine(double frequency, double amplitude, float rate) {
  const double w = 2.0 * kPi * frequency / rate;
  return [w, amplitude](int64_t frame, float* l, float* r) {
    const auto v = static_cast<float>(amplitude * std::sin(w * static_cast<double>(frame)));
    *l = v;
    *r = v;
  };
}

Driver::Input Constant(float value) {
  return [value](int64_t, float* l, float* r) {
    *l = value;
    *r = value;
  };
}

// Hann-windowed single-bin DFT from first to the end, with phase taken from the absolute frame
// index; doubling and dividing by the window sum turns a sine of amplitude A into about A.
double ToneAmplitude(const std::vector<float>& x, size_t first, double frequency, float rate) {
  if (first >= x.size()) return 0.0;
  const size_t n = x.size() - first;
  const double w = 2.0 * kPi * frequency / rate;
  std::complex<double> sum = 0.0;
  double weight = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n));
    sum += hann * static_cast<double>(x[first + i]) * std::polar(1.0, -w * static_cast<double>(first + i));
    weight += hann;
  }
  return 2.0 * std::abs(sum) / weight;
}

float PeakAbs(const std::vector<float>& x, size_t first, size_t last) {
  float peak = 0.0f;
  // last is clamped, so an oversized end is allowed; first at or past last gives 0.
  last = std::min(last, x.size());
  for (size_t i = first; i < last; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

bool AllFinite(const std::vector<float>& x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

double ToDb(double ratio) {
  return 20.0 * std::log10(ratio);
}

std::complex<double> Delay(double w) {
  // Unit-magnitude factor of a one-frame delay at angular step w.
  return std::polar(1.0, -w);
}

void ExpectResponse(Driver& drive, float rate, const std::vector<double>& frequencies,
                    const std::function<double(double w)>& expected, double amplitude, const std::string& label,
                    int64_t settle, int64_t measure) {
  std::vector<double> steps;
  for (double f : frequencies) steps.push_back(2.0 * kPi * f / rate);
  const auto input = [&](int64_t frame, float* l, float* r) {
    double v = 0.0;
    for (double w : steps) v += amplitude * std::sin(w * static_cast<double>(frame));
    *l = static_cast<float>(v);
    *r = *l;
  };
  drive.Clear();
  drive.Render(settle + measure, input, false);
  ASSERT_TRUE(drive.allFinite) << label;
  for (size_t i = 0; i < frequencies.size(); ++i) {
    const double want = ToDb(expected(steps[i]));
    const double got =
        ToDb(ToneAmplitude(drive.captured[0], static_cast<size_t>(settle), frequencies[i], rate) / amplitude);
    // Expectations under -70 dB only need to land below -60 dB, the measurement floor; elsewhere
    // the tolerance is 0.25 dB above -40 dB and 1 dB below.
    if (want < -70.0) {
      EXPECT_LT(got, -60.0) << label << " at " << frequencies[i] << " Hz";
    } else {
      EXPECT_NEAR(got, want, want > -40.0 ? 0.25 : 1.0) << label << " at " << frequencies[i] << " Hz";
    }
  }
}

std::vector<double> AroundCutoff(double fcHz, float rate) {
  std::vector<double> result;
  for (double m : {0.25, 0.5, 1.0, 2.0, 4.0}) {
    const double f = fcHz * m;
    // At a 10 kHz cutoff and 44.1 kHz this keeps 2.5, 5 and 10 kHz; 20 kHz exceeds 0.45 × 44100 =
    // 19845 and is dropped.
    if (f > 30.0 && f < 0.45 * rate) result.push_back(f);
  }
  return result;
}

}  // namespace vartest
