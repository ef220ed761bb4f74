/*
 * Shared machinery for the check steps. Context opens the plug-in library on first demand and
 * creates instances from it, holds a seeded generator, and keeps a warning list without repeats.
 * AudioDriver owns one block of input and output buffers per channel. Run splits a frame count
 * into blocks and spreads random notes and parameter changes across block boundaries; each Block
 * sends the events, processes, records the peak and rejects NaN, infinite or denormal output.
 * sounding_ records which pitches Run left on, so AllNotesOff releases exactly those.
 */
#include "tools/vsthost/CheckSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vsthost::check {
namespace {

// Largest event list one checked block sends.
constexpr std::size_t kEventCapacity = 1100;

}  // namespace

// The generator is seeded from the options, so a given seed replays the same random choices as
// long as the steps draw in the same order.
Context::Context(std::string path, const CheckOptions& options)
    : path_(std::move(path)), options_(options), rng_(options.seed) {}

// The library is opened once and shared by every instance; a failed open leaves library_ empty, so
// the next call tries again.
std::unique_ptr<PluginInstance> Context::NewInstance(std::string& error) {
  if (!library_) {
    library_ = PluginLibrary::Open(path_, error);
    if (!library_) return nullptr;
  }
  return PluginInstance::Create(library_, error);
}

void Context::Warn(const std::string& text) {
  // Each text is kept once, in the order it first arrived.
  if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warnings_.push_back(text);
}

AudioDriver::AudioDriver(PluginInstance& plugin, Context& context, VstInt32 blockSize)
    : plugin_(plugin), context_(context), blockSize_(blockSize), events_(kEventCapacity), sounding_(128, 0) {
  const auto block = static_cast<std::size_t>(blockSize);
  // At least one channel each way even when the plug-in reports none, so the pointer arrays are
  // never empty. The pointers are taken after the buffers are sized, and nothing resizes them
  // later.
  inputs_.assign(static_cast<std::size_t>(std::max<VstInt32>(plugin.NumInputs(), 1)), std::vector<float>(block));
  outputs_.assign(static_cast<std::size_t>(std::max<VstInt32>(plugin.NumOutputs(), 1)), std::vector<float>(block));
  for (auto& b : inputs_) inputPointers_.push_back(b.data());
  for (auto& b : outputs_) outputPointers_.push_back(b.data());
}

std::string AudioDriver::CheckOutput(VstInt32 frames) const {
  for (std::size_t c = 0; c < outputs_.size(); ++c) {
    for (VstInt32 f = 0; f < frames; ++f) {
      const float x = outputs_[c][static_cast<std::size_t>(f)];
      const int kind = std::fpclassify(x);
      // Subnormals fail like NaN and infinity; only the first bad sample is reported, e.g. "output
      // 0 frame 12 is denormal (1e-40) at 44100 Hz, block 64".
      if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) {
        char text[160];
        std::snprintf(text, sizeof text, "output %zu frame %d is %s (%g)%s%s", c, f,
                      kind == FP_SUBNORMAL ? "denormal" : "not finite", static_cast<double>(x),
                      where.empty() ? "" : " ", where.c_str());
        return text;
      }
    }
  }
  return {};
}

std::string AudioDriver::Block(VstInt32 frames, VstEvents* events) {
  if (events != nullptr) plugin_.SendEvents(events);
  // Outputs are zeroed first, so samples the plug-in leaves unwritten read as zeros instead of the
  // last block's data.
  for (auto& b : outputs_) std::fill(b.begin(), b.end(), 0.0f);
  // Effects hear a tone while notes play and silence after, where their
  // tails decay towards the denormal range.
  for (VstInt32 f = 0; f < frames; ++f) {
    const float v = inputOn_ ? 0.5f * static_cast<float>(std::sin(inputPhase_)) : 0.0f;
    inputPhase_ += 0.0628;  // about 440 Hz at 44.1 kHz
    if (inputPhase_ > 6.283185307179586) inputPhase_ -= 6.283185307179586;
    for (auto& b : inputs_) b[static_cast<std::size_t>(f)] = v;
  }
  plugin_.Process(inputPointers_.data(), outputPointers_.data(), frames);
  for (const auto& b : outputs_) {
    // peak_ keeps the largest absolute sample seen over the driver's whole life, not only this
    // block.
    for (VstInt32 f = 0; f < frames; ++f) peak_ = std::max(peak_, std::fabs(b[static_cast<std::size_t>(f)]));
  }
  return CheckOutput(frames);
}

void AudioDriver::AllNotesOff() {
  events_.Clear();
  for (uint8_t note = 0; note < 128; ++note) {
    if (sounding_[note] == 0) continue;
    const uint8_t off[3] = {0x80, note, 0};
    events_.AddMidi(0, off, 3);
    sounding_[note] = 0;
  }
  if (events_.Count() > 0) plugin_.SendEvents(events_.Events());
}

std::string AudioDriver::Run(int64_t frames, bool notes, bool parameters) {
  std::mt19937& rng = context_.Rng();
  const double rate = plugin_.Host().TimeInfo().sampleRate;
  // A new note about every 40 ms and a parameter change about every 15 ms.
  const auto noteGap = static_cast<int64_t>(std::max(1.0, rate * 0.04));
  const auto parameterGap = static_cast<int64_t>(std::max(1.0, rate * 0.015));
  const VstInt32 numParams = plugin_.NumParams();
  inputOn_ = notes;
  for (int64_t done = 0; done < frames; done += blockSize_) {
    const auto n = static_cast<VstInt32>(std::min<int64_t>(blockSize_, frames - done));
    events_.Clear();
    if (notes) {
      // untilNote_ is the next note's frame relative to this Run's start; a time before the block
      // gets delta 0. An event for a pitch that is already sounding becomes its note-off, so each
      // event flips one pitch.
      for (int64_t at = untilNote_; at < done + n; at += noteGap) {
        const auto delta = static_cast<VstInt32>(std::max<int64_t>(at - done, 0));
        const auto note = static_cast<uint8_t>(std::uniform_int_distribution<int>(36, 96)(rng));
        if (sounding_[note] != 0) {
          const uint8_t off[3] = {0x80, note, 64};
          events_.AddMidi(delta, off, 3);
          sounding_[note] = 0;
        } else {
          const auto velocity = static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 127)(rng));
          const uint8_t on[3] = {0x90, note, velocity};
          events_.AddMidi(delta, on, 3);
          sounding_[note] = 1;
        }
        untilNote_ = at + noteGap;
      }
    }
    if (parameters && numParams > 0) {
      for (int64_t at = untilParameter_; at < done + n; at += parameterGap) {
        const auto index = std::uniform_int_distribution<VstInt32>(0, numParams - 1)(rng);
        plugin_.SetParameter(index, std::uniform_real_distribution<float>(0.0f, 1.0f)(rng));
        untilParameter_ = at + parameterGap;
      }
    }
    // The input tone stops halfway, so effects spend the second half on a decaying tail.
    if (notes && done >= frames / 2) inputOn_ = false;
    std::string error = Block(n, events_.Count() > 0 ? events_.Events() : nullptr);
    if (!error.empty()) return error;
  }
  inputOn_ = false;
  // Rebases both schedules so the next Run keeps the same spacing from its own frame 0; e.g. 2048
  // frames with a 1764-frame gap leave untilNote_ at 3528 − 2048 = 1480.
  untilNote_ -= frames;
  untilParameter_ -= frames;
  return {};
}

}  // namespace vsthost::check
