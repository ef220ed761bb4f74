// A host's state chunk, as setChunk receives it through the VST interface,
// on a small product with a per-program part and a single-set part. The
// first byte chooses program or bank. A bank that was taken must save, load
// and save again to the same bytes; every chunk leaves a block that runs.
// The same bytes also go through the preset-file parser.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ParaSet.h"
#include "framework/Part.h"
#include "platform/os/MessageSink.h"
#include "shell/Instrument.h"
#include "shell/InstrumentLink.h"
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

VstIntPtr FuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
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
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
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
      instruments_[i]->Setup(&Parts().Link(), i, 0, false);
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

bool Accept(void*, int32_t code) {
  return gProduct->Parts().Presets().IsAcceptedFormat(code);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The settings store of the machine is never read or written.
  setenv("DRAVO_SETTINGS_FILE", "/nonexistent/dravo-fuzz/user", 1);
  setenv("DRAVO_SETTINGS_MACHINE_FILE", "/nonexistent/dravo-fuzz/machine", 1);
  static QuietSink sink;
  platform::SetMessageSink(&sink);
  gProduct = new Product();
  gProduct->open();
  gProduct->setSampleRate(44100.0f);
  gProduct->setBlockSize(64);
  gProduct->resume();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool preset = (data[0] & 1) != 0;
  // The plug-in may rely on nothing past the bytes it was given.
  std::vector<uint8_t> chunk(data + 1, data + size);
  const VstInt32 n = static_cast<VstInt32>(chunk.size());
  const VstInt32 result = gProduct->setChunk(chunk.empty() ? nullptr : chunk.data(), n, preset);
  if (result < 0 || result > n) std::abort();
  if (!preset && result > 0) {
    void* saved = nullptr;
    const VstInt32 bytes = gProduct->getChunk(&saved, false);
    if (bytes <= 0) std::abort();
    std::vector<uint8_t> first(static_cast<const uint8_t*>(saved), static_cast<const uint8_t*>(saved) + bytes);
    if (gProduct->setChunk(first.data(), bytes, false) != bytes) std::abort();
    const VstInt32 again = gProduct->getChunk(&saved, false);
    if (again != bytes || std::memcmp(saved, first.data(), static_cast<size_t>(bytes)) != 0) std::abort();
  }
  float left[64];
  float right[64];
  float* outputs[2] = {left, right};
  gProduct->processReplacing(nullptr, outputs, 64);
  gProduct->fxIdle();

  const uint8_t* inside = nullptr;
  int32_t bytes = 0;
  if (presetfile::Parse(data, size, &Accept, nullptr, &inside, &bytes) == presetfile::Result::kOk) {
    if (bytes <= 0 || inside < data || inside + bytes > data + size) std::abort();
  }
  return 0;
}
