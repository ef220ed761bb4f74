// The surround product object in process: its output probe falls back to
// stereo when the host connects fewer than six outputs, its pins under hosts
// that place them by arrangement, the version text it stores, the members it
// builds, the start-up bank's folder, and open and close cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/os/OsLib.h"
#include "product/Dravo.h"
#include "product/DravoGraphTables.h"
#include "shell/AudioGate.h"
#include "shell/AudioPatchBay.h"
#include "shell/AudioPorts.h"
#include "shell/InstrumentLink.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleTable.h"
#include "shell/SignalGraph.h"
#include "shell/SynGloIns.h"
#include "shell/SynthParts.h"
#include "shell/SysGlo.h"
#include "tests/product/product_support.h"

namespace product_test {
namespace {

using DravoObjectTest = ProductFixture;

void RunOneBlock(Dravo_c& dravo) {
  std::vector<std::vector<float>> buffers(6, std::vector<float>(64));
  std::vector<float*> outputs;
  for (auto& b : buffers) outputs.push_back(b.data());
  dravo.processReplacing(nullptr, outputs.data(), 64);
}

TEST_F(DravoObjectTest, FewerThanSixConnectedOutputsFallBackToStereo) {
  const std::pair<int, int32_t> cases[] = {{6, 6}, {5, 2}, {2, 2}, {0, 2}};
  for (const auto& [connected, active] : cases) {
    host_.connectedOutputs = connected;
    auto dravo = std::make_unique<Dravo_c>(&HostCallback);
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
    dravo->resume();
    EXPECT_EQ(dravo->Parts().Ports().Layout().Active(), 6);
    EXPECT_FALSE(dravo->IsStereoOutput());
    std::vector<std::vector<float>> buffers(6, std::vector<float>(64));
    std::vector<float*> outputs;
    for (auto& b : buffers) outputs.push_back(b.data());
    dravo->processReplacing(nullptr, outputs.data(), 64);
    EXPECT_TRUE(dravo->Parts().Ports().OutputsProbed());
    EXPECT_EQ(dravo->Parts().Ports().Layout().Active(), active) << connected;
    EXPECT_EQ(dravo->IsStereoOutput(), active == 2) << connected;
    // The host still sees the six outputs it was promised.
    EXPECT_EQ(dravo->getAeffect()->numOutputs, 6);
    // The output bus holds the active outputs only, and every 5.1 panner
    // writes what they can carry.
    InBuffer2_c& out = dravo->GetBus(dravo_graph::kOutBuf);
    std::set<float*> held;
    for (int32_t slot = 0; slot < InBuffer2_c::kSlots; ++slot) held.insert(out.GetSlot(slot));
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(held.count(outputs[i]), i < active ? 1u : 0u) << connected << " " << i;
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(dravo->GetVoicePart(0).GetPan51(i).IsStereoFoldDown(), active == 2);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(dravo->GetInstrumentPart().GetEffectPanner(i).IsStereoFoldDown(), active == 2);
    }
    // Closed and opened again, the instance keeps rendering what it found.
    dravo->close();
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
    EXPECT_EQ(dravo->Parts().Ports().Layout().Active(), active) << connected;
  }
}

// The outputs are probed once, and again after the host sets a bank chunk
// (a restored project), never on later blocks alone.
TEST_F(DravoObjectTest, ABankChunkFromTheHostProbesTheOutputsAgain) {
  host_.connectedOutputs = 6;
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->open();
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  dravo->resume();
  RunOneBlock(*dravo);
  ASSERT_EQ(dravo->Parts().Ports().Layout().Active(), 6);
  host_.connectedOutputs = 2;
  RunOneBlock(*dravo);
  EXPECT_EQ(dravo->Parts().Ports().Layout().Active(), 6) << "probed once only";
  void* data = nullptr;
  const VstInt32 bytes = dravo->getChunk(&data, false);
  ASSERT_GT(bytes, 0);
  const std::vector<char> bank(static_cast<char*>(data), static_cast<char*>(data) + bytes);
  ASSERT_GT(dravo->setChunk(const_cast<char*>(bank.data()), bytes, false), 0);
  EXPECT_FALSE(dravo->Parts().Ports().OutputsProbed());
  RunOneBlock(*dravo);
  EXPECT_TRUE(dravo->Parts().Ports().OutputsProbed());
  EXPECT_EQ(dravo->Parts().Ports().Layout().Active(), 2);
  EXPECT_TRUE(dravo->IsStereoOutput());
}

TEST_F(DravoObjectTest, HostsThatPlaceByArrangementGetTheProductNameAndTheSpeakerFlag) {
  host_.product = "Nuendo 4";
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  VstPinProperties pin{};
  ASSERT_TRUE(dravo->getOutputProperties(2, &pin));
  EXPECT_STREQ(pin.label, "Velmot3");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinUseSpeaker);
  EXPECT_EQ(pin.arrangementType, kSpeakerArr51);
  EXPECT_FALSE(dravo->getOutputProperties(6, &pin));
}

// The product's own answers, reached without the dispatcher's guards (a
// host layer of another kind may call them directly).
TEST_F(DravoObjectTest, ArrangementAndPinCallsWithoutRecordsAnswerFalse) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  VstSpeakerArrangement offer{};
  offer.type = kSpeakerArr51;
  offer.numChannels = 6;
  EXPECT_FALSE(dravo->setSpeakerArrangement(&offer, nullptr));
  EXPECT_TRUE(dravo->setSpeakerArrangement(nullptr, &offer));
  VstSpeakerArrangement* in = nullptr;
  VstSpeakerArrangement* out = nullptr;
  EXPECT_FALSE(dravo->getSpeakerArrangement(nullptr, &out));
  EXPECT_FALSE(dravo->getSpeakerArrangement(&in, nullptr));
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(dravo->getOutputProperties(0, nullptr));
  VstPinProperties pin{};
  EXPECT_FALSE(dravo->getOutputProperties(-1, &pin));
  EXPECT_EQ(pin.flags, 0);
}

TEST_F(DravoObjectTest, OpenStoresTheVersionTextOfTheBuild) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->open();
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  char text[320] = {};
  dravo->Parts().GetSysGlo().GetText(0, SysGlo_c::kVersionText, text, sizeof text);
  EXPECT_STREQ(text, "3.6.1b - 5.1 Surround");
  EXPECT_EQ(dravo->Parts().Life().ConstructionCount(), 0);
  EXPECT_FALSE(dravo->Parts().Life().IsActive());  // open ends suspended
}

TEST_F(DravoObjectTest, ResumeClearsTheInstrumentsNotesOnCounter) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->open();
  dravo->Parts().GetSynGloIns().SetInt(0, SynGloIns_c::kNotesOn, 5);
  ASSERT_EQ(dravo->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kNotesOn), 5);
  dravo->resume();
  EXPECT_EQ(dravo->Parts().GetSynGloIns().GetInt(0, SynGloIns_c::kNotesOn), 0);
  // The instrument is in place: blocks run.
  EXPECT_TRUE(dravo->Parts().Gate().CanProcess());
}

// A fresh object: identity and outputs of the build, no busy counter left,
// wavetables of sine periods, time-sample stores that load their files.
TEST_F(DravoObjectTest, ConstructionBuildsTheMembers) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  EXPECT_EQ(dravo->getAeffect()->uniqueID, VstFourCC("Vmt3"));
  EXPECT_EQ(dravo->getAeffect()->numOutputs, 6);
  EXPECT_EQ(dravo->getAeffect()->numPrograms, 128);
  EXPECT_EQ(dravo->getAeffect()->numParams, 602);
  EXPECT_EQ(dravo->Parts().Life().ConstructionCount(), 0);
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    WaveTable_c& table = dravo->GetWavetableStore(n);
    for (int32_t w : {0, 31, 63}) {
      const float* wave = table.GetWave(w);
      for (int32_t j = 0; j < 128; ++j) EXPECT_NEAR(wave[j], std::sin(j * 0.04908738521234052), 1e-6) << w << " " << j;
    }
    EXPECT_FLOAT_EQ(table.GetSourceLength(), 1.0f);
    EXPECT_TRUE(table.GetLoadFiles());
    EXPECT_TRUE(dravo->GetTimeSampleStore(n).GetLoadFiles());
    EXPECT_TRUE(dravo->GetTimeSampleStore(n).OwnsParaSet());
  }
  for (int32_t v : {0, 31}) EXPECT_EQ(dravo->GetVoicePart(v).GetInstruments(), nullptr) << "bound only at open";
}

// Open and close again and again, with a block in between: every open binds
// the voices and builds the graph afresh, every close lets it go.
TEST_F(DravoObjectTest, OpenAndCloseCycles) {
  for (int32_t cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE(cycle);
    auto dravo = std::make_unique<Dravo_c>(&HostCallback);
    dravo->setSampleRate(44100.0f);
    dravo->setBlockSize(64);
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
    const int32_t rows = dravo->Parts().Graph().Table().GetRowCount();
    const int32_t routes = dravo->Parts().Graph().PatchBay().GetFixedCount();
    dravo->resume();
    RunOneBlock(*dravo);
    dravo->suspend();
    dravo->close();
    EXPECT_FALSE(dravo->Parts().Life().IsOpened());
    EXPECT_EQ(dravo->Parts().Graph().Table().GetRowCount(), 0);
    EXPECT_EQ(dravo->Parts().Graph().PatchBay().GetFixedCount(), 0);
    dravo->open();
    ASSERT_TRUE(dravo->Parts().Life().IsOpened());
    EXPECT_EQ(dravo->Parts().Graph().Table().GetRowCount(), rows);
    EXPECT_EQ(dravo->Parts().Graph().PatchBay().GetFixedCount(), routes);
    EXPECT_EQ(dravo->GetVoicePart(31).GetInstruments(), &dravo->Parts().Instruments());
  }
}

// The instrument and its arpeggiator are handed the shell's part for each
// job, every voice the shell's link, never the plug-in object itself.
TEST_F(DravoObjectTest, InstrumentAndVoicesAreHandedTheShellsParts) {
  auto dravo = std::make_unique<Dravo_c>(&HostCallback);
  dravo->setSampleRate(44100.0f);
  dravo->setBlockSize(64);
  dravo->open();
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
  SynthParts& parts = dravo->Parts();
  InstrumentLink& link = parts.Link();
  const InstrumentShell& shell = dravo->GetInstrumentPart().GetShell();
  const struct {
    const char* job;
    const void* handed;
    const void* part;
  } cases[] = {
      {"notes", shell.notes, parts.ForInstruments().notes},
      {"voices", shell.voices, static_cast<InstrumentVoices_i*>(&parts.Voices())},
      {"buses", shell.buses, parts.ForInstruments().buses},
      {"inputs", shell.inputs, static_cast<InstrumentInputs_i*>(&parts.Ports())},
      {"zones", shell.zones, static_cast<InstrumentZones_i*>(&parts.Midi())},
      {"messages", shell.messages, static_cast<InstrumentMessages_i*>(&parts.Controllers())},
      {"requests", shell.requests, static_cast<IdleRequests_i*>(&parts.Post())},
      {"clock", shell.clock, static_cast<InstrumentClock_i*>(&link)},
      {"settings", shell.settings, &parts.GetSynGloIns()},
      {"step clock", shell.seq.clock, static_cast<StepSeqClock_i*>(&link)},
      {"step display", shell.seq.display, static_cast<const StepDisplay_i*>(&parts.Notices())},
      {"module files", shell.seq.files, static_cast<ModuleFileCommands_i*>(&parts.GetModuleManager())},
  };
  for (const auto& c : cases) {
    EXPECT_NE(c.handed, nullptr) << c.job;
    EXPECT_EQ(c.handed, c.part) << c.job;
  }
  for (int32_t v : {0, 17, 31}) EXPECT_EQ(dravo->GetVoicePart(v).GetToneShell(), static_cast<ToneShell_i*>(&link)) << v;
  dravo->close();
}

}  // namespace
}  // namespace product_test
