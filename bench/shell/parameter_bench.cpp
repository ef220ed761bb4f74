// Cost of a parameter change through the value core: host automation arrives
// for many parameters in every block, and the host reads values back as
// often. The product here has one instrument, one module of 64 values in a
// row of 32 copies (as a voice module would be) and a map over them.

#include <benchmark/benchmark.h>

#include <memory>

#include "framework/Part.h"
#include "shell/Instrument.h"
#include "shell/InstrumentShell.h"
#include "shell/InstrumentSlots.h"
#include "shell/LifeCycleState.h"
#include "shell/ModuleTable.h"
#include "shell/ParameterMap.h"
#include "shell/SignalGraph.h"
#include "shell/Synth.h"
#include "shell/SynthParts.h"

namespace {

constexpr int32_t kValues = 64;
constexpr int32_t kCopies = 32;

class BenchModule : public Part_c {
 public:
  int32_t GetTypeId() override { return ParaSet_c::MakeTypeId("BNCH"); }
  void SetupParameters(ParaSet_c** shared, int32_t sets) override {
    if (!AdoptParameterSet(shared, sets, kValues)) return;
    for (int32_t i = 0; i < kValues; ++i)
      paraSet_->GetParameter(0, i)->DefineNumeric("Value", "", 0.0f, 0, 1000, 0, 0, 0);
    paraSet_->CopyFirstSetToAll();
  }
};

class BenchSynth : public Synth {
 public:
  static SynthConfig Config() {
    SynthConfig c;
    c.parameterTotal = kValues;
    c.hostParameters = kValues;
    c.instruments = 1;
    c.voices = 4;
    c.productName = "Bench";
    c.internalName = "Bench";
    return c;
  }
  BenchSynth() : Synth(nullptr, Config()), instrument_(2) {}
  ~BenchSynth() override {
    StopIdleSide();
    close();
  }
  void open() override {
    Synth::open();
    if (!Parts().Life().IsOpened()) return;
    Parts().Instruments().Set(0, &instrument_);
    instrument_.Setup(Parts().ForInstruments(), 0, 4, false);
    int32_t row = -1;
    Parts().Graph().Table().RegisterModuleRow(&row, &modules_[0], 0, kCopies, 0);
    for (int32_t c = 1; c < kCopies; ++c) Parts().Graph().Table().SetModuleRowEntry(row, c, &modules_[c]);
    for (int32_t m = 0; m < kValues; ++m) Parts().GetParameterMap().Set(m, "Value", false, -1, 0, &modules_[0], m);
  }

 private:
  Instrument_c instrument_;
  BenchModule modules_[kCopies];
};

void BM_HostParameterChange(benchmark::State& state) {
  auto synth = std::make_unique<BenchSynth>();
  synth->open();
  int32_t i = 0;
  for (auto _ : state) {
    synth->setParameter(i % kValues, static_cast<float>(i % 1000) * 0.001f);
    ++i;
  }
}
BENCHMARK(BM_HostParameterChange);

void BM_HostParameterRead(benchmark::State& state) {
  auto synth = std::make_unique<BenchSynth>();
  synth->open();
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(synth->getParameter(i++ % kValues));
}
BENCHMARK(BM_HostParameterRead);

}  // namespace

BENCHMARK_MAIN();
