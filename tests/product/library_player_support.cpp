/*
 * Loads a plug-in library through the host, opens it at a fixed rate and block size, and renders
 * it block by block, with MIDI queued through Midi delivered before the next block. Render adds
 * the outputs into one mono vector and keeps each output's samples for Channel. The free helpers
 * find parameters by name and measure the rendered vectors. Midi and Render dereference plugin_,
 * so callers check Ok first.
 */
#include "tests/product/library_player_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace product_test {

LibraryPlayer::LibraryPlayer(const char* path, VstInt32 connectedOutputs) {
  std::string error;
  plugin_ = vsthost::PluginInstance::Load(path, error);
  EXPECT_TRUE(plugin_) << error;
  if (!plugin_) return;
  // Only a count of 0 or more makes the host report fewer connected outputs; the input count stays
  // as the plug-in declares it.
  if (connectedOutputs >= 0) plugin_->Host().SetPins(plugin_->NumInputs(), connectedOutputs);
  plugin_->Open();
  plugin_->SetSampleRate(kRate);
  plugin_->SetBlockSize(kBlock);
  plugin_->Resume();
  buffers_.assign(static_cast<std::size_t>(plugin_->NumOutputs()), std::vector<float>(kBlock));
}

VstInt32 FindParameter(vsthost::PluginInstance& plugin, const std::string& name, bool last) {
  VstInt32 found = -1;
  // With last false the loop stops at the first match; with last true it scans every parameter, so
  // the final match wins.
  for (VstInt32 i = 0; i < plugin.NumParams() && (last || found < 0); ++i)
    if (plugin.Text(effGetParamName, i) == name) found = i;
  if (found < 0) ADD_FAILURE() << "no parameter " << name;
  return found;
}

void LibraryPlayer::Midi(uint8_t status, uint8_t data1, uint8_t data2, VstInt32 frame) {
  const uint8_t bytes[3] = {status, data1, data2};
  EXPECT_TRUE(pending_.AddMidi(frame, bytes, sizeof bytes));
}

std::vector<float> LibraryPlayer::Render(double seconds) {
  // Rounds up to whole blocks: 0.01 s at 48000 Hz is 480 frames, 1.875 blocks, so 2 blocks (512
  // frames) are rendered.
  const auto blocks = static_cast<int>(std::ceil(seconds * kRate / kBlock));
  std::vector<float> mono;
  channels_.assign(buffers_.size(), {});
  std::vector<float*> outputs;
  for (std::size_t c = 0; c < buffers_.size(); ++c) {
    // nullFrom_ starts at 1 << 30, so every output gets its buffer unless PassNullFrom lowered it.
    outputs.push_back(static_cast<VstInt32>(c) < nullFrom_ ? buffers_[c].data() : nullptr);
  }
  for (int i = 0; i < blocks; ++i) {
    if (pending_.Count() > 0) plugin_->SendEvents(pending_.Events());
    for (auto& b : buffers_) std::fill(b.begin(), b.end(), std::nanf(""));
    plugin_->Process(nullptr, outputs.data(), kBlock);
    // Cleared after the first block, so queued MIDI reaches only one block.
    pending_.Clear();
    for (VstInt32 f = 0; f < kBlock; ++f) {
      float sum = 0.0f;
      for (std::size_t c = 0; c < buffers_.size(); ++c) {
        // A null output adds zero to the sum and to its channel.
        const float v = outputs[c] != nullptr ? buffers_[c][static_cast<std::size_t>(f)] : 0.0f;
        sum += v;
        channels_[c].push_back(v);
      }
      mono.push_back(sum);
    }
  }
  return mono;
}

bool AllFinite(const std::vector<float>& s) {
  return std::all_of(s.begin(), s.end(), [](float v) { return std::isfinite(v); });
}

float Peak(const std::vector<float>& s, std::size_t from) {
  float peak = 0.0f;
  for (std::size_t i = from; i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

double KeyHz(double key) {
  return 440.0 * std::pow(2.0, (key - 69.0) / 12.0);
}

}  // namespace product_test
