// Shared pieces of the check battery's steps (internal to vsthost_core).
#pragma once

#include "tools/vsthost/Checker.h"
#include "tools/vsthost/EventBlock.h"
#include "tools/vsthost/PluginInstance.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vsthost::check {

class Context {
 public:
  Context(std::string path, const CheckOptions& options);

  // A fresh instance of the library (loaded once, shared by all instances).
  std::unique_ptr<PluginInstance> NewInstance(std::string& error);
  std::mt19937& Rng() { return rng_; }
  const CheckOptions& Options() const { return options_; }
  void Warn(const std::string& text);
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // Filled by the steps for the summary.
  std::string name;
  VstInt32 numParams = 0;
  VstInt32 numPrograms = 0;
  VstInt32 numInputs = 0;
  VstInt32 numOutputs = 0;
  bool chunks = false;
  bool synth = false;
  int combinations = 0;
  double secondsRendered = 0.0;
  float peak = 0.0f;

 private:
  std::string path_;
  CheckOptions options_;
  std::mt19937 rng_;
  std::shared_ptr<PluginLibrary> library_;
  std::vector<std::string> warnings_;
};

// Renders blocks with random notes and parameter changes and checks every
// output sample.
class AudioDriver {
 public:
  AudioDriver(PluginInstance& plugin, Context& context, VstInt32 blockSize);

  // Renders frames in blocks; empty, or the reason the output was bad.
  std::string Run(int64_t frames, bool notes, bool parameters);
  // One block with the given events (none when null); checks the output.
  std::string Block(VstInt32 frames, VstEvents* events);
  std::string CheckOutput(VstInt32 frames) const;
  float** Outputs() { return outputPointers_.data(); }
  float** Inputs() { return inputPointers_.data(); }
  void AllNotesOff();
  float Peak() const { return peak_; }
  std::string where;  // added to failure texts ("at 48000 Hz, block 64")

 private:
  PluginInstance& plugin_;
  Context& context_;
  VstInt32 blockSize_;
  std::vector<std::vector<float>> inputs_;
  std::vector<std::vector<float>> outputs_;
  std::vector<float*> inputPointers_;
  std::vector<float*> outputPointers_;
  EventBlock events_;
  std::vector<uint8_t> sounding_;
  float peak_ = 0.0f;
  double inputPhase_ = 0.0;
  bool inputOn_ = false;
  int64_t untilNote_ = 0;
  int64_t untilParameter_ = 0;
};

std::string StepLoad(Context& c);
std::string StepQueriesBeforeOpen(Context& c);
std::string StepQueriesAfterOpen(Context& c);
std::string StepQueriesAfterResume(Context& c);
std::string StepLifecycle(Context& c);
std::string StepPrograms(Context& c);
std::string StepParameters(Context& c);
std::string StepChunks(Context& c);
std::string StepRenderMatrix(Context& c);
std::string StepEdges(Context& c);
std::string StepThreads(Context& c);

}  // namespace vsthost::check
