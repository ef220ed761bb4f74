/*
 * Support for the product tests. A fixture sends the settings files and the data folder to a fresh
 * temporary folder, and installs a scripted host that the shared host callback answers from.
 * Helpers open a product with that callback, give it host output buffers, render one piece voice
 * by voice, and compare outputs or buses bit for bit. SetUp must run before a product is made, so
 * the product reads the redirected environment and the callback finds a host.
 */
#include "product/DravoGraphTables.h"
#include "product/DravoLadderBatch.h"
#include "shell/InBuffer2.h"
#include "shell/LifeCycleState.h"
#include "shell/ParameterMap.h"
#include "shell/SynthParts.h"
#include "tests/product/product_support.h"

#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace product_test {
namespace {

// Shared by InstallHost and HostCallback; while it is null the callback answers 0 to every opcode.
std::atomic<ScriptedHost*> gHost{nullptr};

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  // A nonzero return from remove makes nftw stop the walk at that entry.
  return remove(path);
}

}  // namespace

void InstallHost(ScriptedHost* host) {
  gHost.store(host);
}

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float) {
  ScriptedHost* host = gHost.load();
  if (host == nullptr) return 0;
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterGetProductString:
      // At most 64 bytes are written, terminator included, so a longer product name is cut short.
      if (ptr != nullptr) std::snprintf(static_cast<char*>(ptr), 64, "%s", host->product.c_str());
      return 1;
    case audioMasterPinConnected:
      // With the default of 64, index 63 answers 0 and index 64 answers 1.
      return index < host->connectedOutputs.load() ? 0 : 1;
    case audioMasterUpdateDisplay:
      host->displayUpdates.fetch_add(1);
      return 1;
    case audioMasterCanDo:
      // Only the "supplyIdle" query gets 1; any other string, or null, gets 0.
      return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "supplyIdle") == 0 ? 1 : 0;
    default:
      return 0;
  }
}

OneMidiEvent::OneMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
  event_.type = kVstMidiType;
  event_.byteSize = sizeof event_;
  event_.midiData[0] = static_cast<char>(status);
  event_.midiData[1] = static_cast<char>(data1);
  event_.midiData[2] = static_cast<char>(data2);
  events_.numEvents = 1;
  // events_ points at this object's own event_, which is why copying is deleted.
  events_.events[0] = reinterpret_cast<VstEvent*>(&event_);
}

void ProductFixture::SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp fills in the X's in place, so pattern
  // then names the folder it made.
  std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/dravo_product_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  setenv("DRAVO_SETTINGS_FILE", (root_ + "/user/settings").c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", (root_ + "/machine/settings").c_str(), 1);
  // Nor the user's data folder: a bank installed there would replace the
  // program an instance starts with, and the instance makes the user's own
  // bank folder there.
  if (const char* data = std::getenv("XDG_DATA_HOME")) dataHome_ = data;
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  InstallHost(&host_);
}

void ProductFixture::TearDown() {
  // The host is removed first, so a callback made during the rest of teardown answers 0.
  InstallHost(nullptr);
  unsetenv("DRAVO_SETTINGS_FILE");
  unsetenv("DRAVO_SETTINGS_MACHINE_FILE");
  if (dataHome_)
    setenv("XDG_DATA_HOME", dataHome_->c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  // FTW_DEPTH visits a folder's entries before the folder, so each folder is already empty when it
  // is removed. FTW_PHYS removes links without following them.
  if (!root_.empty()) nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::unique_ptr<Dravo_c> OpenDravo(float sampleRate, int32_t blockSize) {
  auto d = std::make_unique<Dravo_c>(&HostCallback);
  d->setSampleRate(sampleRate);
  d->setBlockSize(blockSize);
  d->open();
  EXPECT_TRUE(d->Parts().Life().IsOpened());
  return d;
}

void OpenedProductFixture::OpenProduct(float sampleRate, int32_t blockSize) {
  // This replaces SetUp, so it calls the base SetUp itself before the product is made.
  ProductFixture::SetUp();
  dravo = OpenDravo(sampleRate, blockSize);
  ASSERT_TRUE(dravo->Parts().Life().IsOpened());
}

void OpenedProductFixture::TearDown() {
  // The product is destroyed while the host is still installed and the environment still
  // redirected.
  dravo.reset();
  ProductFixture::TearDown();
}

std::vector<std::vector<float>> AttachHostOutputs(Dravo_c& dravo) {
  std::vector<std::vector<float>> outputs(6, std::vector<float>(512, 0.0f));
  float* pointers[6];
  for (size_t c = 0; c < outputs.size(); ++c) pointers[c] = outputs[c].data();
  // The pointers go into each inner vector's heap buffer, and those buffers stay in place when
  // outputs is returned by move.
  dravo.GetBus(dravo_graph::kOutBuf).SetChannelPointers(pointers);
  return outputs;
}

void RenderVoicesPiece(Dravo_c& dravo, int32_t voices, int32_t frames) {
  // The output bus and piece buses begin once per piece. Each voice's buses begin again before
  // that voice renders, and the ladder batch is flushed only after the last voice.
  dravo.GetBus(dravo_graph::kOutBuf).BeginBlock(frames);
  dravo.Parts().ForInstruments().buses->BeginPieceBuses(frames);
  for (int32_t v = 0; v < voices; ++v) {
    dravo.Parts().ForInstruments().buses->BeginVoiceBuses(frames);
    dravo.GetVoicePart(v).Render(frames);
  }
  dravo.GetInstrumentPart().GetLadderBatch().Flush();
}

void ExpectHostOutputsAlike(const std::vector<std::vector<float>>& x, const std::vector<std::vector<float>>& y) {
  ASSERT_EQ(x.size(), y.size());
  for (size_t c = 0; c < x.size(); ++c) {
    ASSERT_EQ(x[c].size(), y[c].size());
    for (size_t i = 0; i < x[c].size(); ++i)
      ASSERT_EQ(std::bit_cast<uint32_t>(x[c][i]), std::bit_cast<uint32_t>(y[c][i])) << "output " << c << " frame " << i;
  }
}

void ExpectBusesAlike(Dravo_c& x, Dravo_c& y) {
  for (int32_t b = 0; b < dravo_graph::kBusCount; ++b) {
    SCOPED_TRACE(testing::Message() << "bus " << b);
    InBuffer2_c& u = x.GetBus(b);
    InBuffer2_c& v = y.GetBus(b);
    ASSERT_EQ(u.HasMonoContent(), v.HasMonoContent());
    ASSERT_EQ(u.HasStereoContent(), v.HasStereoContent());
    ASSERT_EQ(u.HasSurroundContent(), v.HasSurroundContent());
    ASSERT_EQ(u.GetWriteState(), v.GetWriteState());
    ASSERT_EQ(u.GetCapacity(), v.GetCapacity());
    for (int32_t slot = 0; slot < InBuffer2_c::kSlots; ++slot) {
      const float* a = u.GetSlot(slot);
      const float* c = v.GetSlot(slot);
      ASSERT_EQ(a == nullptr, c == nullptr) << "slot " << slot;
      // Every frame up to the capacity is compared, not just the frames of the piece.
      for (int32_t i = 0; a != nullptr && i < u.GetCapacity(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(c[i])) << "slot " << slot << " frame " << i;
    }
  }
}

VstInt32 GlobalHostIndex(Dravo_c& dravo, int32_t number) {
  const ParameterMap& map = dravo.Parts().GetParameterMap();
  // Returns the first host parameter that maps to the global part with this number.
  for (int32_t m = 0; m < dravo.Parts().Config().hostParameters; ++m) {
    const ParameterMap::Target t = map.Lookup(m);
    if (t.owner == &dravo.GetGlobals() && t.number == number) return m;
  }
  return -1;
}

}  // namespace product_test
