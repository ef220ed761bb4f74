/*
 * Builds a rig for one kind of generator: the constructor binds the chosen generator and gives it
 * what it plays, Sample hands back a sampler's sample, and SetAllParameters drives every numeric,
 * switch and list parameter of set 0 to one limit. Both samplers play one half-second sine file
 * made with sox on first use and shared by every rig. A rig whose file could not be made or loaded
 * reports itself unusable instead of failing.
 */
#include "tests/generators/kinds_support.h"

#include "shell/SharedTables.h"

namespace gen_test {

namespace {

// One half-second sine at the root pitch, made once for every rig.
const std::string& SharedSine() {
  // Function-local statics: the directory and the file are made on the first call and kept for the
  // whole run, so every later rig reuses the same file.
  static TempDir dir;
  static const std::string path = [] {
    const std::string file = dir.File("sine.wav");
    // An empty path stands for "no sample": sox missing or failing to write the file.
    return HaveSox() && MakeSoxSine(file, 44100, 261.6255653, 0.5) ? file : std::string();
  }();
  return path;
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kOscillator:
      return "Oscillator";
    case Kind::kTimeSampler:
      return "TimeSampler";
    case Kind::kLoopSampler:
      return "LoopSampler";
    // Covers kWavetable and any value outside the enum.
    default:
      return "Wavetable";
  }
}

KindRig::KindRig(Kind kind) : kind_(kind) {
  switch (kind) {
    case Kind::kOscillator:
      generator_ = &osc;
      Bind(osc);
      osc.BuildEdgeTable();
      break;
    case Kind::kTimeSampler: {
      generator_ = &timeSampler;
      Bind(timeSampler);
      // The slot gets this rig's shell, tuning and one parameter set before the sampler is pointed
      // at it.
      slot.Attach(&shell, &tuning);
      slot.SetupParameters(nullptr, 1);
      timeSampler.SetSamplePart(&slot);
      const std::string& path = SharedSine();
      usable_ = !path.empty();
      if (usable_) slot.SetText(0, WaveRAM_c::kFilename, path.c_str());
      // Usable only when a path exists and setting the file name left exactly one sample loaded.
      usable_ = usable_ && slot.GetLoadedCount() == 1;
      break;
    }
    case Kind::kLoopSampler: {
      generator_ = &loopSampler;
      Bind(loopSampler);
      loopSampler.SetLoopEndStream(streams.loopEnd, true);
      multisample.SetupParameters(nullptr, 1);
      multisample.SetSampleRate(44100.0f);
      loopSampler.SetMultisamplePart(&multisample);
      const std::string& path = SharedSine();
      usable_ = !path.empty();
      if (usable_) {
        multisample.SetText(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kFilename), path.c_str());
        // The loop runs from frame 5000 to 20000 of the 22050-frame sine (half a second at 44100
        // Hz).
        multisample.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kSuppressAutoXCross), 1);
        multisample.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopEndFrame), 20000);
        multisample.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopStartFrame), 5000);
        multisample.SetInt(0, WaveRAM2_c::ZoneParam(0, WaveRAM2_c::kLoopModRange), 4000);
      }
      // Usable only when a path exists and zone 0 ended up holding data.
      usable_ = usable_ && multisample.GetZone(0).HasData();
      break;
    }
    default:
      generator_ = &wavetable;
      Bind(wavetable);
      table.SetupParameters(nullptr, 1);
      wavetable.SetWavetablePart(&table);
      wavetable.SetDefaultInput(UnityTable.data());
      break;
  }
}

WaveSample_c* KindRig::Sample() {
  switch (kind_) {
    case Kind::kTimeSampler:
      return &slot.GetSample();
    case Kind::kLoopSampler:
      return &multisample.GetZone(0);
    default:
      // The oscillator and the wavetable generator play no sample.
      return nullptr;
  }
}

void KindRig::SetAllParameters(bool maximum) {
  ParaSet_c* set = generator_->GetParaSet();
  // A generator without a parameter set leaves the loop at once; only set 0 is written.
  for (int32_t i = 0; set && i < set->GetCount(); ++i) {
    const Parameter_c* p = generator_->GetParameter(0, i);
    if (!p) continue;
    const ParamType type = p->GetType();
    // Parameters of any other type, such as text, keep their values.
    if (type == ParamType::Numeric || type == ParamType::OffOn || type == ParamType::List)
      generator_->SetInt(0, i, maximum ? p->GetMax() : p->GetMin());
  }
}

}  // namespace gen_test
