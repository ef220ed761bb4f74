/*
 * Provides the test side of a fake plug-in host for the Synth tests. SynthFixture::SetUp installs
 * its FakeHost in one shared atomic slot, and HostCallback reads that slot on every call, so the
 * synths built by Make see whichever host is installed at the moment of the call. TearDown clears
 * the slot before removing the temporary settings folder.
 */
#include "tests/shell/synth_support.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace synth_test {
namespace {

// Null until a fixture installs a host; the callback then answers every opcode with 0.
std::atomic<FakeHost*> gHost{nullptr};

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
  return remove(path);
}

void CopyOut(void* ptr, const std::string& text) {
  if (ptr == nullptr) return;
  // The host buffer is taken as 64 bytes, so longer text is cut to 63 characters plus the
  // terminator.
  std::snprintf(static_cast<char*>(ptr), 64, "%s", text.c_str());
}

}  // namespace

void InstallHost(FakeHost* host) {
  gHost.store(host);
}

VstIntPtr HostCallback(AEffect* /*effect*/, VstInt32 opcode, VstInt32 index, VstIntPtr /*value*/, void* ptr,
                       float /*opt*/) {
  FakeHost* host = gHost.load();
  if (host == nullptr) return 0;
  switch (opcode) {
    case audioMasterVersion:
      return host->version;
    case audioMasterGetProductString:
      CopyOut(ptr, host->product);
      return 1;
    case audioMasterGetVendorString:
      CopyOut(ptr, host->vendor);
      return 1;
    case audioMasterGetVendorVersion:
      return host->vendorVersion;
    case audioMasterCanDo:
      // Only "supplyIdle" is answered; every other capability query reports no support.
      if (ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "supplyIdle") == 0) {
        return host->supplyIdle.load() ? 1 : 0;
      }
      return 0;
    case audioMasterPinConnected:
      // 0 means connected.
      return index < host->connectedOutputs.load() ? 0 : 1;
    case audioMasterWantMidi:
      host->wantMidiCalls.fetch_add(1);
      return 1;
    case audioMasterUpdateDisplay:
      host->displayUpdates.fetch_add(1);
      return 1;
    default:
      return 0;
  }
}

SynthConfig TestConfig() {
  SynthConfig c;
  c.programSlots = 1;
  c.hostPrograms = 128;
  c.parameterTotal = 967;
  c.hostParameters = 602;
  c.stride = 1024;
  c.instruments = 0;
  c.voices = 4;
  c.stereoPairs = 1;
  c.monoOutputs = 0;
  c.productName = "Velmot3";
  c.acceptedFormats = "Vmt3";
  c.versionText = "3.6.1b";
  c.internalName = "DravoTest";
  return c;
}

void SynthFixture::SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, so pattern becomes the created folder's path.
  std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/dravo_synth_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  setenv("DRAVO_SETTINGS_FILE", (root_ + "/user/settings").c_str(), 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", (root_ + "/machine/settings").c_str(), 1);
  InstallHost(&host_);
}

void SynthFixture::TearDown() {
  // The host goes first, so a callback arriving during cleanup finds no host and gets 0.
  InstallHost(nullptr);
  unsetenv("DRAVO_SETTINGS_FILE");
  unsetenv("DRAVO_SETTINGS_MACHINE_FILE");
  // FTW_DEPTH removes files before their folders, and FTW_PHYS keeps symbolic links from being
  // followed.
  if (!root_.empty()) nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::unique_ptr<TestSynth> SynthFixture::Make(const SynthConfig& config) {
  return std::make_unique<TestSynth>(&HostCallback, config);
}

Outputs::Outputs(int channels, int frames, float fill)
    : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), fill)) {
  // The pointers refer into data's inner buffers, so data must not be resized afterwards.
  for (auto& d : data) pointers.push_back(d.data());
}

}  // namespace synth_test
