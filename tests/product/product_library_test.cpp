// Both built libraries loaded the way a host loads them: identity, pins,
// speaker arrangements, the prefill they play while no voice sounds, and state
// chunks from elsewhere.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <locale>
#include <cstring>
#include <string>
#include <vector>

#include "tests/product/product_support.h"
#include "tools/vsthost/PluginInstance.h"

namespace product_test {
namespace product_library_test {
namespace {

struct Build {
  const char* path;
  const char* id;
  VstInt32 outputs;
  std::vector<std::string> labels;
  std::vector<VstInt32> pinFlags;
  VstInt32 arrangement;
};

const Build kSurround{
    SURROUND_PATH,      "Vmt3",       6, {"Vmt3 L", "Vmt3 R", "Vmt3 C", "Vmt3 Lfe", "Vmt3 LS", "Vmt3 RS"},
    {3, 3, 1, 1, 3, 3}, kSpeakerArr51};
const Build kStereo{STEREO_PATH, "V2m3", 2, {"Velmot3", "Velmot3"}, {3, 3}, kSpeakerArrStereo};

// The parameter says which build: true for surround.
class ProductLibraryTest : public ProductFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static const Build* Param() { return GetParam() ? &kSurround : &kStereo; }
  std::unique_ptr<vsthost::PluginInstance> Load() {
    std::string error;
    auto p = vsthost::PluginInstance::Load(Param()->path, error);
    EXPECT_TRUE(p) << error;
    return p;
  }
};

TEST_P(ProductLibraryTest, IdentifiesItselfAsTheProduct) {
  // Loading and opening leave the process locale to the host.
  const std::string cLocale = std::setlocale(LC_ALL, nullptr);
  const std::string globalLocale = std::locale().name();
  auto p = Load();
  ASSERT_TRUE(p);
  p->Open();
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), cLocale);
  EXPECT_EQ(std::locale().name(), globalLocale);
  EXPECT_EQ(p->Text(effGetEffectName), "Velmot3");
  EXPECT_EQ(p->Text(effGetVendorString), "Quarnel");
  EXPECT_EQ(p->Text(effGetProductString), "Velmot3");
  EXPECT_EQ(p->Dispatch(effGetVendorVersion), 3610);
  EXPECT_EQ(vsthost::FourCharText(p->Effect()->uniqueID), Param()->id);
  EXPECT_EQ(p->NumInputs(), 0);
  EXPECT_EQ(p->NumOutputs(), Param()->outputs);
  EXPECT_EQ(p->NumPrograms(), 128);
  EXPECT_EQ(p->NumParams(), 602);
  EXPECT_NE(p->Flags() & effFlagsIsSynth, 0);
  EXPECT_NE(p->Flags() & effFlagsProgramChunks, 0);
  EXPECT_EQ(p->Dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_P(ProductLibraryTest, NamesEveryOutputPin) {
  auto p = Load();
  ASSERT_TRUE(p);
  for (VstInt32 i = 0; i < Param()->outputs; ++i) {
    VstPinProperties pin{};
    ASSERT_EQ(p->Dispatch(effGetOutputProperties, i, 0, &pin), 1) << i;
    EXPECT_STREQ(pin.label, Param()->labels[static_cast<size_t>(i)].c_str()) << i;
    EXPECT_EQ(pin.flags, Param()->pinFlags[static_cast<size_t>(i)]) << i;
  }
  VstPinProperties pin{};
  EXPECT_EQ(p->Dispatch(effGetInputProperties, 0, 0, &pin), 0);
}

TEST_P(ProductLibraryTest, AnswersAndAcceptsOnlyItsOwnSpeakerArrangement) {
  auto p = Load();
  ASSERT_TRUE(p);
  VstSpeakerArrangement* in = nullptr;
  VstSpeakerArrangement* out = nullptr;
  ASSERT_EQ(p->Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->type, kSpeakerArrEmpty);
  EXPECT_EQ(in->numChannels, 0);
  EXPECT_EQ(out->type, Param()->arrangement);
  ASSERT_EQ(out->numChannels, Param()->outputs);
  for (VstInt32 i = 0; i < out->numChannels; ++i) EXPECT_EQ(out->speakers[i].type, kSpeakerL + i);

  struct Offer {
    VstInt32 type;
    VstInt32 channels;
  };
  const Offer offers[] = {{kSpeakerArr51, 6}, {kSpeakerArr51, 5}, {kSpeakerArrStereo, 2}, {kSpeakerArrStereo, 6}};
  for (const Offer& o : offers) {
    VstSpeakerArrangement offer{};
    offer.type = o.type;
    offer.numChannels = o.channels;
    const bool expected = o.type == Param()->arrangement && o.channels == Param()->outputs;
    EXPECT_EQ(p->Dispatch(effSetSpeakerArrangement, 0, 0, &offer), expected ? 1 : 0) << o.type << "/" << o.channels;
  }
}

TEST_P(ProductLibraryTest, PlaysInaudiblePrefillOnEveryOutputWhileNoVoiceSounds) {
  auto p = Load();
  ASSERT_TRUE(p);
  p->Open();
  p->SetSampleRate(48000.0);
  p->SetBlockSize(512);
  p->Resume();
  constexpr VstInt32 kFrames = 512;
  std::vector<std::vector<float>> buffers(static_cast<size_t>(p->NumOutputs()), std::vector<float>(kFrames, 1.0f));
  std::vector<float*> outputs;
  for (auto& b : buffers) outputs.push_back(b.data());
  for (int block = 0; block < 4; ++block) {
    p->Process(nullptr, outputs.data(), kFrames);
    for (const auto& b : buffers) {
      float peak = 0.0f;
      for (float v : b) {
        ASSERT_EQ(std::fpclassify(v), FP_NORMAL);  // never zero, never denormal
        peak = std::max(peak, std::fabs(v));
      }
      EXPECT_LE(peak, 1e-6f);  // the effect slots pass it on: below -120 dBFS
    }
  }
}

TEST_P(ProductLibraryTest, RefusesStateChunksThatAreNotItsOwn) {
  auto p = Load();
  ASSERT_TRUE(p);
  p->Open();
  // A mapped parameter moved away from its default; it stores whole steps,
  // so what it reads back is what the chunk must carry.
  const float initial = p->GetParameter(5);
  p->SetParameter(5, 0.75f);
  const float set = p->GetParameter(5);
  ASSERT_NE(set, initial);
  const std::string before = p->GetChunk(false);
  ASSERT_FALSE(before.empty());
  std::string truncated = before.substr(0, before.size() - 4);
  std::string foreign = before;
  foreign[0] ^= 0x5A;
  // A first block whose size word is not a whole number of words.
  std::string misSized = before;
  misSized[4] = static_cast<char>(misSized[4] ^ 0x02);
  for (const std::string& bad : {truncated, foreign, misSized, std::string(64, '\xFF'), std::string(3, '\0')}) {
    EXPECT_EQ(p->SetChunk(false, bad), 0);
    EXPECT_EQ(p->GetChunk(false), before);
  }
  EXPECT_FLOAT_EQ(p->GetParameter(5), set);
  // Its own chunk carries the values into a new instance.
  auto q = Load();
  ASSERT_TRUE(q);
  q->Open();
  ASSERT_EQ(q->GetParameter(5), initial);
  EXPECT_EQ(q->SetChunk(false, before), static_cast<VstIntPtr>(before.size()));
  EXPECT_FLOAT_EQ(q->GetParameter(5), set);
}

// Counts what a host that answers 0 to the version query is asked.
std::atomic<int> gZeroHostVersionCalls{0};
std::atomic<int> gZeroHostOtherCalls{0};
VstIntPtr ZeroVersionHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  (opcode == audioMasterVersion ? gZeroHostVersionCalls : gZeroHostOtherCalls).fetch_add(1);
  return 0;
}

TEST_P(ProductLibraryTest, AHostWithoutAVersionGetsNoPlugin) {
  void* library = dlopen(Param()->path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"VSTPluginMain", "main"}) {
    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry>(dlsym(library, name));
    ASSERT_NE(entry, nullptr) << name;
    gZeroHostVersionCalls = 0;
    gZeroHostOtherCalls = 0;
    EXPECT_EQ(entry(&ZeroVersionHost), nullptr) << name;
    EXPECT_EQ(gZeroHostVersionCalls.load(), 1) << name;
    // No object was built: a constructor would have asked for the host's names.
    EXPECT_EQ(gZeroHostOtherCalls.load(), 0) << name;
  }
  dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(Builds, ProductLibraryTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Surround" : "Stereo");
});

}  // namespace
}  // namespace product_library_test
}  // namespace product_test
