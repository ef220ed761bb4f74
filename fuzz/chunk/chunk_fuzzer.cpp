// A host's state chunk, as setChunk receives it through the VST interface.
// The first byte chooses program (bit 0) or bank, and the product (bit 1):
// a small one with a per-program part and a single-set part, or the real
// instrument (its stereo build), whose programs are 21 KB runs of many
// blocks. A chunk that is refused must leave the program and the bank
// reading back byte for byte as before; a bank the small product took must
// save, load and save again to the same bytes; every chunk leaves a block
// that runs. The same bytes also go through the preset-file parser.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "product/Dravo.h"
#include "platform/os/MessageSink.h"
#include "shell/Instrument.h"
#include "shell/InstrumentShell.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleTable.h"
#include "shell/PresetFile.h"
#include "shell/PresetFiles.h"
#include "shell/SignalGraph.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

namespace {

class QuietSink : public platform::MessageSink {
 public:
  int ErrorBox(const char*, const char*) override { return 1; }
  bool AskYesNo(const char*, const char*) override { return false; }
};

// The host promises idle calls and makes them between inputs, so no timer
// drains the idle queue while an input is being compared.
VstIntPtr FuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float) {
  if (opcode == audioMasterCanDo) return ptr != nullptr && std::strcmp(static_cast<const char*>(ptr), "supplyIdle") == 0;
  return opcode == audioMasterVersion ? 2400 : 0;
}

class ProgramPart : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("TINY"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, 4)) return;
    Parameter_c* p = paraSet_->GetSet(0);
    p[0].DefineNumeric("Level", "", 0.0f, 0, 100, 0, 50, 0);
    p[1].DefineList("Shape", "", 0, 2, 4, 0, "SineSaw Sqr ", nullptr);
    p[2].DefineText("Label", false, false, nullptr);
    p[3].DefineFloatArray("Curve", 8);
    paraSet_->CopyFirstSetToAll();
  }
};

class SinglePart : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("ONE1"); }
  void SetupParameters(ParaSet_c** shared, int32_t /*sets*/) override {
    if (!AdoptParameterSet(shared, 1, 1)) return;
    paraSet_->GetSet(0)[0].DefineNumeric("Amount", "", 0.0f, 0, 1000, 0, 0, 0);
    paraSet_->CopyFirstSetToAll();
  }
};

SynthConfig FuzzConfig() {
  SynthConfig c;
  c.programSlots = 2;
  c.instruments = 2;
  c.parameterTotal = 8;
  c.hostParameters = 8;
  c.stride = 8;
  c.voices = 0;
  c.productName = "Velmot3";
  c.acceptedFormats = "Vmt3";
  c.internalName = "ChunkFuzz";
  return c;
}

class Product : public Synth {
 public:
  Product() : Synth(&FuzzHost, FuzzConfig()) {
    for (auto& i : instruments_) i = new Instrument_c(2);
  }
  ~Product() override {
    StopIdleSide();
    close();
    for (auto* i : instruments_) delete i;
  }
  void open() override {
    if (Parts().Life().IsOpened()) return;
    Synth::open();
    if (!Parts().Life().IsOpened()) return;
    for (int32_t i = 0; i < 2; ++i) {
      Parts().Instruments().Set(i, instruments_[i]);
      instruments_[i]->Setup(Parts().ForInstruments(), i, 0, false);
    }
    int32_t row = -1;
    Parts().Graph().Table().RegisterModuleRow(&row, &program_, 0, 1, 0);
    Parts().Graph().Table().RegisterModuleRow(&row, &single_, 3, 1, 2);
    InitInstrumentPrograms(0, 2);
    UpdateCanProcess();
  }

 private:
  ProgramPart program_;
  SinglePart single_;
  Instrument_c* instruments_[2] = {};
};

Product* gProduct = nullptr;
Dravo_c* gDravo = nullptr;

bool Accept(void*, int32_t code) {
  return gProduct->Parts().Presets().IsAcceptedFormat(code);
}

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "chunk fuzzer: %s\n", why);
  std::abort();
}

template <typename T>
void Start(T* synth) {
  synth->open();
  synth->setSampleRate(44100.0f);
  synth->setBlockSize(64);
  synth->resume();
}

std::vector<uint8_t> ChunkOf(Synth& synth, bool preset) {
  void* data = nullptr;
  const VstInt32 bytes = synth.getChunk(&data, preset);
  if (bytes <= 0 || data == nullptr) return {};
  return std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The settings store of the machine is never read or written.
  setenv("DRAVO_SETTINGS_FILE", "/dev/null/dravo-fuzz/user", 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", "/dev/null/dravo-fuzz/machine", 1);
  // Nor is a start-up bank of the machine's loaded.
  setenv("XDG_DATA_HOME", "/dev/null/dravo-fuzz/data", 1);
  static QuietSink sink;
  platform::SetMessageSink(&sink);
  gProduct = new Product();
  Start(gProduct);
  gDravo = new Dravo_c(&FuzzHost);
  Start(gDravo);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool preset = (data[0] & 1) != 0;
  Synth& synth = (data[0] & 2) != 0 ? static_cast<Synth&>(*gDravo) : static_cast<Synth&>(*gProduct);
  // Work the last input posted lands before the state is taken.
  synth.fxIdle();
  synth.fxIdle();
  const std::vector<uint8_t> programBefore = ChunkOf(synth, true);
  const std::vector<uint8_t> bankBefore = ChunkOf(synth, false);
  // The plug-in may rely on nothing past the bytes it was given.
  std::vector<uint8_t> chunk(data + 1, data + size);
  const VstInt32 n = static_cast<VstInt32>(chunk.size());
  const VstInt32 result = synth.setChunk(chunk.empty() ? nullptr : chunk.data(), n, preset);
  if (result < 0 || result > n) Fail("setChunk answered a size it was not given");
  if (result == 0 && ChunkOf(synth, true) != programBefore) Fail("a refused chunk changed the program");
  if (result == 0 && ChunkOf(synth, false) != bankBefore) Fail("a refused chunk changed the bank");
  // The instrument's own reactions to a load (effect racks, older
  // programs) are not yet stable over a second load of what the first
  // saved: the round trip is asked of the small product only.
  if (!preset && result > 0 && &synth == gProduct) {
    const std::vector<uint8_t> first = ChunkOf(synth, false);
    if (first.empty()) Fail("a bank was taken but none is given back");
    const auto bytes = static_cast<VstInt32>(first.size());
    std::vector<uint8_t> copy = first;
    if (synth.setChunk(copy.data(), bytes, false) != bytes) Fail("the bank's own chunk was refused");
    if (ChunkOf(synth, false) != first) Fail("the bank's own chunk loads to other bytes");
  }
  float left[64];
  float right[64];
  float* outputs[2] = {left, right};
  synth.processReplacing(nullptr, outputs, 64);
  synth.fxIdle();

  const uint8_t* inside = nullptr;
  int32_t bytes = 0;
  if (presetfile::Parse(data, size, &Accept, nullptr, &inside, &bytes) == presetfile::Result::kOk) {
    if (bytes <= 0 || inside < data || inside + bytes > data + size) Fail("the preset file's chunk lies outside it");
  }
  return 0;
}
