// Shared pieces of the product tests: the settings store pointed at a
// temporary folder, and a scripted host for the product object in process.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vst/VstInterface.h"
#include "product/Dravo.h"
#include "tests/product/sound_bands_support.h"

namespace product_test {

struct ScriptedHost {
  std::string product = "vsthost";
  std::atomic<int> connectedOutputs{64};
  // Display updates the plug-in asked for.
  std::atomic<int> displayUpdates{0};
};

void InstallHost(ScriptedHost* host);

// One MIDI message at frame 0 as a host hands it over.
class OneMidiEvent {
 public:
  OneMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
  OneMidiEvent(const OneMidiEvent&) = delete;
  OneMidiEvent& operator=(const OneMidiEvent&) = delete;
  VstEvents* Events() { return &events_; }

 private:
  VstMidiEvent event_{};
  VstEvents events_{};
};

VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

// A product object made and opened as a host does before its first resume.
std::unique_ptr<Dravo_c> OpenDravo(float sampleRate, int32_t blockSize);

// The host parameter that sets the global part's parameter number; -1 when
// none does.
VstInt32 GlobalHostIndex(Dravo_c& dravo, int32_t number);

// Every bus of two products alike: content flags, write state, capacity and
// every sample a bus can hold, bit for bit (fatal failures; wrap the call in
// ASSERT_NO_FATAL_FAILURE).
void ExpectBusesAlike(Dravo_c& x, Dravo_c& y);

// Six host output channels of 512 frames, zeroed, given to the product's
// output bus: a product rendered in process writes its host outputs there.
std::vector<std::vector<float>> AttachHostOutputs(Dravo_c& dravo);
// One piece of voices 0 to voices-1 rendered whole, one after another, into
// the buses and host outputs (the ladder pairs flushed after the last).
void RenderVoicesPiece(Dravo_c& dravo, int32_t voices, int32_t frames);
// The host outputs of two products alike, bit for bit (fatal failures).
void ExpectHostOutputsAlike(const std::vector<std::vector<float>>& x, const std::vector<std::vector<float>>& y);

class ProductFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string root_;
  ScriptedHost host_;

 private:
  // The data folder the test run had (none: nullopt), put back at the end.
  std::optional<std::string> dataHome_;
};

// The product object opened as a host leaves it before its first resume.
class OpenedProductFixture : public ProductFixture {
 protected:
  void SetUp() override { OpenProduct(44100.0f, 256); }
  void TearDown() override;
  // The settings store set up, then the product created and opened.
  void OpenProduct(float sampleRate, int32_t blockSize);
  std::unique_ptr<Dravo_c> dravo;
};

}  // namespace product_test
